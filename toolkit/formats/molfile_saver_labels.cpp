// MolfileSaver: pseudo-atom labels and aliases in the forms that read back as written, the
// refusal of those no form holds, and the wedges a reader accepts.
#include <cstring>

#include "base/output.h"
#include "formats/molfile_saver.h"
#include "molecule/molecule_stereocenters.h"
#include "molecule/base_molecule.h"
#include "molecule/element.h"
#include "molecule/molecule_cis_trans.h"

namespace velmor
{
    namespace
    {
        // Words a reader takes for something other than a pseudo atom, in either dialect
        // ("*" is a pseudo atom in both).
        bool isReservedWord(const char* text)
        {
            static const char* const words[] = {"A", "AH", "X", "XH", "Q", "QH", "M", "MH", "L", "D", "T", "R"};
            for (const char* word : words)
                if (std::strcmp(text, word) == 0)
                    return true;
            return text[0] == 'R' && text[1] == '#';
        }

        bool isBlank(char c)
        {
            return c == ' ' || c == '\t';
        }

        bool hasLineBreak(const char* text)
        {
            return std::strpbrk(text, "\n\r") != nullptr;
        }

        bool enclosedInQuotes(const char* text, size_t length)
        {
            return length > 1 && text[0] == '\'' && text[length - 1] == '\'';
        }

        bool isElementSymbol(const char* text)
        {
            return Element::fromString2(text) >= 0;
        }
    }

    void MolfileSaver::_checkLabels(BaseMolecule& mol, bool v2000)
    {
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            if (mol.isPseudoAtom(i) && !mol.isRSite(i))
            {
                const char* label = mol.getPseudoAtom(i);
                // A reader refuses an empty label, so it would write a file nothing reads.
                if (label[0] == 0)
                    throw Error("pseudo-atom label of atom %d is empty", i);
                if (hasLineBreak(label))
                    throw Error("pseudo-atom label of atom %d contains a line break", i);
                // The V3000 atom word ends at a blank or "[", and its reader knows no quoting
                // that would hold them.
                if (!v2000 && std::strpbrk(label, " \t[") != nullptr)
                    throw Error("pseudo-atom label of atom %d contains a blank or '[' and cannot be written in V3000 "
                                "format",
                                i);
                // The V3000 reader takes byte 0xFF for the end of its line.
                if (!v2000 && std::strchr(label, '\xff') != nullptr)
                    throw Error("pseudo-atom label of atom %d contains byte 0xFF and cannot be written in V3000 format",
                                i);
            }
            if (v2000 && mol.isAlias(i))
            {
                const char* alias = mol.getAlias(i);
                if (alias[0] == 0)
                    throw Error("alias of atom %d is empty", i);
                if (hasLineBreak(alias))
                    throw Error("alias of atom %d contains a line break", i);
            }
        }
    }

    bool MolfileSaver::_fitsSymbolField(const char* label)
    {
        const size_t length = std::strlen(label);
        if (length == 0 || length > 3 || isReservedWord(label))
            return false;
        bool letters = true;
        for (size_t k = 0; k < length; k++)
        {
            const unsigned char c = static_cast<unsigned char>(label[k]);
            // Blanks would be trimmed away, other bytes are left to the text line.
            if (c <= ' ' || c >= 0x7F || c == '\'')
                return false;
            letters = letters && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        }
        // Letters alone are looked up as an element symbol.
        return !letters || !isElementSymbol(label);
    }

    void MolfileSaver::_writeTextLine2000(Output& out, const char* text)
    {
        // A reader takes the whole line, less one pair of enclosing single quotes; the quotes
        // keep blanks at the ends, a text that has such quotes of its own, and a text that
        // an SD reader would take for its record separator or for a data item header.
        const size_t length = std::strlen(text);
        const bool quote = isBlank(text[0]) || isBlank(text[length - 1]) || enclosedInQuotes(text, length) ||
                           std::strncmp(text, "$$$$", 4) == 0 || text[0] == '>';
        if (quote)
            out.writeChar('\'');
        out.write(text, static_cast<int>(length));
        if (quote)
            out.writeChar('\'');
        out.writeCR();
    }

    void MolfileSaver::_checkValue3000(const char* text)
    {
        if (std::strchr(text, '"') != nullptr)
            throw Error("a V3000 value cannot hold a double quote: %s", text);
    }

    void MolfileSaver::_writeLabel3000(Output& out, const char* label)
    {
        // The reader removes one pair of enclosing single quotes from a pseudo-atom word, so
        // quotes keep a label that would otherwise read as an element or a query symbol.
        const size_t length = std::strlen(label);
        const bool quote = isReservedWord(label) || isElementSymbol(label) || enclosedInQuotes(label, length);
        if (quote)
            out.writeChar('\'');
        out.write(label, static_cast<int>(length));
        if (quote)
            out.writeChar('\'');
    }

    bool MolfileSaver::_isStereocentreRead(BaseMolecule& mol, int atom)
    {
        if (mol.isQueryMolecule() || mol.hasBondsOutsideTheGraph(atom))
            return true;
        // Without coordinates a reader builds the centre from its parity, so a centre
        // without one (a group member whose configuration is not given) is not read back.
        if (!BaseMolecule::hasCoord(mol))
            return MoleculeStereocenters::getMdlParity(mol, atom) != 0;
        const Vertex& vertex = mol.getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int bond = vertex.neiEdge(i);
            if (mol.getEdge(bond).beg == atom && mol.getBondDirection(bond) != 0 && _isWedgeRead(mol, bond))
                return true;
        }
        return false;
    }

    bool MolfileSaver::_isWedgeRead(BaseMolecule& mol, int bond)
    {
        // Without coordinates every atom sits at the origin: a reader cannot place an up or
        // down wedge, and the stereocentre it marks would fail to build.
        const int direction = mol.getBondDirection(bond);
        if ((direction == 1 || direction == 2) && !BaseMolecule::hasCoord(mol))
            return false;
        // A query reader keeps every direction.
        if (mol.isQueryMolecule())
            return true;
        const Edge& edge = mol.getEdge(bond);
        if (mol.hasBondsOutsideTheGraph(edge.beg) || mol.hasBondsOutsideTheGraph(edge.end))
            return true;
        if (mol.stereocenters.exists(edge.beg))
            return true;
        for (int p = mol.alleneStereo.begin(); p != mol.alleneStereo.end(); p = mol.alleneStereo.next(p))
        {
            int center = 0;
            int left = 0;
            int right = 0;
            int substituents[4];
            int parity = 0;
            mol.alleneStereo.get(p, center, left, right, substituents, parity);
            if (edge.beg == left || edge.beg == right)
                return true;
        }
        if (mol.getBondDirection(bond) != 3)
            return false;
        // An either bond marks a double bond as of unknown configuration: itself, or one
        // that starts at its first atom.
        if (MoleculeCisTrans::isGeomStereoBond(mol, bond, nullptr, false))
            return true;
        const Vertex& vertex = mol.getVertex(edge.beg);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (MoleculeCisTrans::isGeomStereoBond(mol, vertex.neiEdge(i), nullptr, false))
                return true;
        return false;
    }
}
