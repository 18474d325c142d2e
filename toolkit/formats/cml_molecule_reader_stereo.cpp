// The stereochemistry of the CML molecule reader: atom parities, stereocentres from
// wedges, and cis-trans marks on double bonds.
#include <cstring>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "formats/cml_loader.h"
#include "formats/cml_molecule_reader.h"
#include "molecule/base_molecule.h"

using namespace velmor;
using tinyxml2::XMLElement;
using Error = CmlLoader::Error;

// Returns true once at least one stereocentre was added; parities that are skipped do not count.
// An atom without an id is an error even when it has no parity.
bool CmlMoleculeReader::_readAtomParities(const XMLElement& atomArray)
{
    bool added = false;
    for (const XMLElement* atom = atomArray.FirstChildElement(); atom != nullptr; atom = atom->NextSiblingElement())
    {
        const char* id = atom->Attribute("id");
        if (id == nullptr)
            throw Error("atom without an id");
        const int centre = _atomIndexById(id);
        const XMLElement* parity = atom->FirstChildElement("atomParity");
        // A star atom is no atom, so its parity has nothing to describe.
        if (centre < 0 || parity == nullptr || parity->GetText() == nullptr)
            continue;
        int value = 0;
        if (!parseInt(parity->GetText(), value))
            throw Error("error parsing atomParity");
        const char* refs = parity->Attribute("atomRefs4");
        if (refs == nullptr)
            continue;

        // The list is cut or padded with empty ids to exactly four, so the loop below can index it
        // without a length check.
        std::vector<std::string> ids = splitWords(refs);
        ids.resize(4);
        int pyramid[4];
        bool star = false;
        for (int k = 0; k < 4; k++)
        {
            const int index = _atomIndexById(ids[static_cast<size_t>(k)]);
            star = star || index < 0;
            // The centre's own id in the list stands for a neighbour that is not drawn and becomes
            // -1. With the centre at index 0 and the others at 1, 2 and 3, the array is -1, 1, 2,
            // 3. Dropped star atoms are also negative, so they are caught by the flag and cannot
            // be mistaken for this case.
            pyramid[k] = index == centre ? -1 : index;
        }
        if (star)
            continue;
        // A parity on an atom that cannot be a stereocentre (a double bond, too few
        // neighbours) would be written out as chirality no reader takes back.
        if (!_bmol.isPossibleStereocenter(centre))
        {
            if (_options.ignore_errors)
                continue;
            throw Error("chirality not possible on atom #%d", centre);
        }
        // Exchanging two neighbours gives the mirror image. The sign of the parity thus ends up in
        // the order of the pyramid, and nothing else has to store it.
        if (value < 0)
            std::swap(pyramid[0], pyramid[1]);
        MoleculeStereocenters::moveMinimalToEnd(pyramid);
        _bmol.addStereocenters(centre, MoleculeStereocenters::ATOM_ABS, 0, pyramid);
        added = true;
    }
    return added;
}

// Both builders write to one array, with a slot for each edge index, to mark the wedges they could
// use. The check has to wait for both, because a wedge that means nothing to a tetrahedral centre
// may belong to an allene.
void CmlMoleculeReader::_buildStereocentersFromWedges()
{
    Array<int> sensible;
    sensible.expandFill(_bmol.edgeEnd(), 0);
    _bmol.stereocenters.buildFromBonds(_bmol, _options, sensible.ptr());
    _bmol.alleneStereo.buildFromBonds(_bmol, _options.ignore_errors, sensible.ptr());
    if (_options.ignore_errors)
        return;
    // A bond with a direction that neither builder marked is an error, unless errors are ignored.
    for (int b = _bmol.edgeBegin(); b != _bmol.edgeEnd(); b = _bmol.edgeNext(b))
        if (_bmol.getBondDirection(b) > 0 && sensible[b] == 0)
            throw Error("direction of bond #%d makes no sense", b);
}

// Each mark lands on the bond its element made, so bonds to dropped star atoms earlier in
// the list shift nothing.
void CmlMoleculeReader::_readCisTrans()
{
    // The element pointers belong to the parsed XML document, which must still exist when this
    // runs.
    for (const auto& [element, bond] : _bondElements)
    {
        if (bond < 0)
            continue;
        if (const XMLElement* stereo = element->FirstChildElement("bondStereo"))
            _readCisTransBond(*stereo, bond);
    }
}

// Handles two independent marks: an MDL convention value of 3 makes cisTrans ignore the bond, and
// a text of exactly "C" or "T" gives it a parity. Other text ends the method without an error.
void CmlMoleculeReader::_readCisTransBond(const XMLElement& stereo, int bond)
{
    const char* convention = stereo.Attribute("convention");
    const char* conventionValue = stereo.Attribute("conventionValue");
    if (convention != nullptr && conventionValue != nullptr && std::strncmp(convention, "MDL", 3) == 0)
    {
        int value = 0;
        if (!parseInt(conventionValue, value))
            throw Error("error conventionValue attribute");
        if (value == 3)
            _bmol.cisTrans.ignore(bond);
    }

    const char* text = stereo.GetText();
    if (text == nullptr || (std::strcmp(text, "C") != 0 && std::strcmp(text, "T") != 0))
        return;
    int parity = text[0] == 'C' ? MoleculeCisTrans::CIS : MoleculeCisTrans::TRANS;

    // The first call fills subst and the second sorts it, so their order matters. Entries 0 and 1
    // belong to the bond's begin atom, 2 and 3 to its end atom; the stored parity relates entries
    // 0 and 2.
    int subst[4];
    if (!MoleculeCisTrans::isGeomStereoBond(_bmol, bond, subst, false) ||
        !MoleculeCisTrans::sortSubstituents(_bmol, bond, subst, nullptr))
        throw Error("cis-trans notation on a non cis-trans bond #%d", bond);

    if (const char* refs = stereo.Attribute("atomRefs4"))
    {
        std::vector<std::string> ids = splitWords(refs);
        ids.resize(4);
        int a[4];
        for (int k = 0; k < 4; k++)
            a[k] = _atomIndexById(ids[static_cast<size_t>(k)]);
        const Edge& edge = _bmol.getEdge(bond);
        // The references run substituent, bond end, bond end, substituent, and may be written from
        // either end. For a bond 2-3, the references 5, 3, 2, 1 become 1, 2, 3, 5, which describes
        // the same geometry.
        if (a[1] == edge.end && a[2] == edge.beg)
        {
            std::swap(a[0], a[3]);
            std::swap(a[1], a[2]);
        }
        else if (a[1] != edge.beg || a[2] != edge.end)
        {
            throw Error("atomRefs4 in bondStereo do not match the bond ends");
        }
        // The test for a negative index keeps a dropped star atom from matching a negative entry
        // in subst.
        const bool beginSide = a[0] >= 0 && (a[0] == subst[0] || a[0] == subst[1]);
        const bool endSide = a[3] >= 0 && (a[3] == subst[2] || a[3] == subst[3]);
        if (!beginSide || !endSide)
            throw Error("atomRefs4 in bondStereo do not match the substituents");
        // The file's parity is about the atoms it names, so it flips once for each side where that
        // is the second substituent. "C" given for entries 1 and 2 becomes TRANS; for entries 1
        // and 3 the two flips cancel and it stays CIS.
        if (a[0] == subst[1])
            parity = parity == MoleculeCisTrans::CIS ? MoleculeCisTrans::TRANS : MoleculeCisTrans::CIS;
        if (a[3] == subst[3])
            parity = parity == MoleculeCisTrans::CIS ? MoleculeCisTrans::TRANS : MoleculeCisTrans::CIS;
    }
    _bmol.cisTrans.add(bond, subst, parity);
}
