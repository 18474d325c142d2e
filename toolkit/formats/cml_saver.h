// CmlSaver: writes one molecule as a Chemical Markup Language document (atoms, bonds,
// stereochemistry, S-groups and R-group definitions). Used by the cartridge's CML
// conversion and, without the document header, for every component of a CML reaction.
#pragma once

#include "base/exception.h"

namespace tinyxml2
{
    class XMLDocument;
    class XMLElement;
    class XMLNode;
}

namespace velmor
{
    class Molecule;
    class Output;
    struct SGroupInfo;

    class CmlSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CML saver: ");

        explicit CmlSaver(Output& output);

        CmlSaver(const CmlSaver&) = delete;
        CmlSaver& operator=(const CmlSaver&) = delete;

        // Nothing reaches the output unless the whole document could be built.
        void saveMolecule(Molecule& mol);

        // The S-group role names, indexed by S-group type code; the reader takes the same.
        static const char* sgroupRole(int type);

        // Without the XML declaration and the "cml" root: the "molecule" element (and its
        // "Rgroup" elements) stand at the top of the document.
        bool no_header = false;

    private:
        void _saveMolecule(Molecule& mol);
        void _writeMolecule(tinyxml2::XMLNode& parent, Molecule& mol);
        void _writeAtoms(tinyxml2::XMLElement& molecule, Molecule& mol);
        void _writeBonds(tinyxml2::XMLElement& molecule, Molecule& mol);
        void _writeSGroups(tinyxml2::XMLElement& molecule, Molecule& mol);
        void _writeRGroups(tinyxml2::XMLNode& parent, Molecule& mol);
        tinyxml2::XMLElement* _writeSGroup(tinyxml2::XMLElement& parent, const SGroupInfo& record);

        Output& _output;
        tinyxml2::XMLDocument* _doc = nullptr;
    };
}
