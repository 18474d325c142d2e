// CmlMoleculeReader: reads one CML "molecule" element (atoms, bonds, hydrogen counts,
// stereochemistry and S-groups) into a Molecule or a QueryMolecule. The working state of
// one element lives here, so that every R-group fragment gets its own ids. Used by
// CmlLoader only; its failures are CmlLoader errors.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "formats/cml_atom_record.h"
#include "molecule/stereocenters_options.h"

namespace tinyxml2
{
    class XMLElement;
}

namespace velmor
{
    class BaseMolecule;
    class Molecule;
    class QueryMolecule;

    class CmlMoleculeReader
    {
    public:
        CmlMoleculeReader(BaseMolecule& mol, const StereocentersOptions& options);

        void read(const tinyxml2::XMLElement& element);

        // Leading white space, an optional sign and digits; trailing text is ignored.
        // False when no integer is there or it does not fit an int.
        static bool parseInt(const std::string& text, int& value);
        // A coordinate as the scanner reads it; a value beyond the float range fails.
        static float parseCoordinate(const char* text);
        // The words of a white-space separated list (runs of blanks, tabs and line breaks).
        static std::vector<std::string> splitWords(const char* text);

    private:
        // What an atom record becomes; a star atom becomes nothing.
        enum _AtomKind
        {
            KIND_ELEMENT,
            KIND_PSEUDO,
            KIND_RSITE,
            KIND_STAR
        };

        // Reading the element.
        void _readRecords(const tinyxml2::XMLElement& atomArray);
        void _splitAttributeList(const tinyxml2::XMLElement& atomArray, const char* name,
                                 std::string CmlAtomRecord::*field);
        void _readAtomElement(const tinyxml2::XMLElement& atom);
        void _createAtoms();
        int _addPlainAtom(const CmlAtomRecord& record, int kind, int element);
        int _addQueryAtom(const CmlAtomRecord& record, int kind, int element);
        void _setCommonAtomFields(const CmlAtomRecord& record, int atom);
        void _readBonds(const tinyxml2::XMLElement& bondArray);
        int _addQueryBond(const tinyxml2::XMLElement& bond, int begin, int end, int order);
        void _setHydrogenCounts();
        void _setQueryHydrogenCounts();
        void _addAsDrawnConstraints();
        int _hydrogenNeighbours(int atom);
        bool _readAtomParities(const tinyxml2::XMLElement& atomArray);
        void _buildStereocentersFromWedges();
        void _readCisTrans();
        void _readCisTransBond(const tinyxml2::XMLElement& stereo, int bond);
        void _loadSGroupElement(const tinyxml2::XMLElement& element, int parent, int depth);

        int _atomIndexById(const std::string& id) const;

        BaseMolecule& _bmol;
        Molecule* _mol;
        QueryMolecule* _qmol;
        const StereocentersOptions& _options;

        std::vector<CmlAtomRecord> _records;
        std::map<std::string, int> _recordById;
        std::map<std::string, int> _atomById;
        // Per atom: the total hydrogen count given (plain) or the "H" property (query); -1 none.
        Array<int> _hcount;
        // Per "bond" element read: its element and its bond, -1 when a star atom dropped it.
        std::vector<std::pair<const tinyxml2::XMLElement*, int>> _bondElements;
        bool _hasCisTrans = false;
        // Query atoms whose substituent or ring-bond count is "as drawn": (atom, leaf kind),
        // known only once the bonds are in.
        std::vector<std::pair<int, int>> _asDrawn;
    };
}
