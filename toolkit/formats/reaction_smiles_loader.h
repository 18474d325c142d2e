// RSmilesLoader: reads one reaction written as reaction SMILES or SMARTS ("reactants >
// agents > products", then the reaction-level extended block and a name) into a Reaction or
// a QueryReaction. Each part is read by its own SmilesLoader and split into molecules by
// connected fragments, joined again where the block's "f:" field groups them. Used by the
// reaction format detection and the reaction searches.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "formats/loader_options.h"
#include "graph/graph.h"
#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"

namespace velmor
{
    class BaseMolecule;
    class BaseReaction;
    class QueryReaction;
    class Reaction;
    class Scanner;

    class RSmilesLoader : private LoaderOptions
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction SMILES loader: ");

        explicit RSmilesLoader(Scanner& scanner);
        ~RSmilesLoader();

        RSmilesLoader(const RSmilesLoader&) = delete;
        RSmilesLoader& operator=(const RSmilesLoader&) = delete;

        void loadReaction(Reaction& reaction);
        void loadQueryReaction(QueryReaction& reaction);

        // The record's members that reaction SMILES takes; the others stay at their defaults.
        static constexpr int OPTION_MEMBERS = STEREOCENTERS_OPTIONS | VALENCE_MODE | IGNORE_BAD_VALENCE;
        LoaderOptions getOptions() const;
        void setOptions(const LoaderOptions& options);

        using LoaderOptions::ignore_bad_valence;
        using LoaderOptions::stereocenters_options;
        using LoaderOptions::valence_mode;

        bool ignore_closing_bond_direction_mismatch = false;
        bool smarts_mode = false;
        bool ignore_cistrans_errors = false;

    protected:
        // Turns a reaction-level number into (part, number within the part).
        int _selectGroup(int& index, int count0, int count1, int count2) const;
        // The same choice made on lead, with every subtraction applied to other too.
        int _selectGroupByPair(int& lead, int& other, int count0, int count1, int count2) const;

    private:
        // One of the three parts (reactants, agents, products) while it is read.
        struct _Part
        {
            std::unique_ptr<BaseMolecule> mol;
            Array<int> aam;
            Array<int> ignorable;
            Array<int> bondPositions;
            Graph::VertexGroups componentGroups;
            // Per fragment: the fragment whose molecule it joins (itself at first), -1 done.
            Array<int> fragmentGroup;
            int fragments = 0;
        };

        void _loadReaction();
        void _readPart(const Array<char>& text, _Part& part, bool withIgnorable, bool readName);
        void _readBlock();
        void _readAtomStereo(char c);
        void _readRadicals();
        void _readFragments();
        void _readPseudoAtoms();
        void _readHighlighting();
        void _readRingCisTrans(char c);
        void _buildMolecules();
        bool _takeWholePart(_Part& part, int side, int atomOffset, int bondOffset);

        // Reads numbers while a digit follows, skipping one "," after each.
        template <typename Handler> void _readList(Handler handle);
        int _readNumber();

        // The part and the atom (bond) within it of a reaction-level atom (bond) number.
        BaseMolecule& _atomOf(int& atom);
        BaseMolecule& _bondOf(int& bond);

        int _atomCount(int part) const;
        int _bondCount(int part) const;

        Scanner& _scanner;
        BaseReaction* _brxn = nullptr;
        Reaction* _rxn = nullptr;
        QueryReaction* _qrxn = nullptr;

        _Part _parts[3];
        Array<int> _atomHighlight;
        Array<int> _bondHighlight;
        bool _highlighting = false;
    };
}
