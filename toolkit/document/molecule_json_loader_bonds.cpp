// The "bonds" array of a molecule node.
#include <memory>
#include <string>

#include "base/cancellation_poll.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_loader_nodes.h"
#include "formats/smiles_loader.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;
using namespace velmor::json_access;

namespace
{
    // An end of bond number bond: an atom of the node.
    int bondEnd(const BaseMolecule& mol, const Value& value, int bond)
    {
        // The range is tested first, so hasVertex is asked just for numbers inside the vertex
        // range. It then refuses a number whose slot holds no atom. The bond number serves the
        // error message.
        const int atom = asInt(value, "atoms");
        if (atom < 0 || atom >= mol.vertexEnd() || !mol.hasVertex(atom))
            throw MoleculeJsonLoader::Error("bond %d refers to a non-existent atom %d", bond, atom);
        return atom;
    }

    // Two ends that the graph takes: distinct atoms not joined yet.
    void checkBondEnds(const BaseMolecule& mol, int beg, int end, int bond)
    {
        // Both tests must come before the bond is added. A negative result of findEdgeIndex means
        // that the two atoms are not joined yet.
        if (beg == end)
            throw MoleculeJsonLoader::Error("bond %d joins atom %d to itself", bond, beg);
        if (mol.findEdgeIndex(beg, end) >= 0)
            throw MoleculeJsonLoader::Error("bond %d joins atoms %d and %d, which an earlier bond joins", bond, beg,
                                            end);
    }
}

// Sorts the type codes for a plain molecule: 1 to 4, 9 and 10 pass, 5 to 8 get a message that
// names the query bond, and the rest are unknown. A bond without a "type" arrives as 0 and is
// refused as unknown.
void MoleculeJsonLoader::_validateMoleculeBond(int type)
{
    switch (type)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 9:
    case 10:
        return;
    case 5:
        throw Error("'single or double' bonds are allowed only for queries");
    case 6:
        throw Error("'single or aromatic' bonds are allowed only for queries");
    case 7:
        throw Error("'double or aromatic' bonds are allowed only for queries");
    case 8:
        throw Error("'any' bonds are allowed only for queries");
    default:
        throw Error("unknown bond type: %d", type);
    }
}

// Adds the bonds between atoms that are already in the molecule, so it has to follow _parseAtoms.
// An entry either carries a "customQuery", whose SMARTS text defines the whole bond, or is
// described by type, stereo, topology and reacting center.
void MoleculeJsonLoader::_parseBonds(const rapidjson::Value& bonds, BaseMolecule& mol)
{
    const int count = static_cast<int>(bonds.Size());
    // Sized before the loop and filled with 0, so that bonds without a "center" need no write of
    // their own.
    Array<int>& centers = mol.getReactingCenterArray();
    centers.clear();
    centers.expandFill(count, 0);

    CancellationPoll poll(256);
    for (int i = 0; i < count; i++)
    {
        if (poll.cancelled())
            throw Error("loading has been cancelled: %s", poll.message());
        const Value& b = requireObject(bonds[static_cast<rapidjson::SizeType>(i)], "a bond");
        // Stays -1 when the entry adds no bond, and the selection at the end of the loop depends
        // on that.
        int idx = -1;

        if (const Value* custom = find(b, "customQuery"))
        {
            if (_pmol != nullptr)
                throw Error("customQuery is allowed only for queries");
            std::unique_ptr<QueryMolecule::Bond> tree;
            SmilesLoader::readSmartsBondStr(asString(*custom, "customQuery"), tree);
            const Value& atoms = asArray(member(b, "atoms"), "atoms");
            // Stricter than the ordinary branch below, which passes over an entry with fewer than
            // two atoms and ignores any after the second.
            if (atoms.Size() != 2)
                throw Error("Wrong bond atoms count");
            const int beg = bondEnd(mol, atoms[0], i);
            const int end = bondEnd(mol, atoms[1], i);
            checkBondEnds(mol, beg, end, i);
            idx = _qmol->addBond(beg, end, std::move(tree));
        }
        else
        {
            const int stereo = getInt(b, "stereo", 0);
            const int topology = getInt(b, "topology", 0);
            const int center = getInt(b, "center", 0);
            const int type = getInt(b, "type", 0);
            if (topology != 0 && _pmol != nullptr)
                _queryFeatureDropped("bond topology is allowed only for queries");
            // Runs before the atoms are read, so a plain molecule reports a bad type even for an
            // entry that would add no bond.
            if (_pmol != nullptr)
                _validateMoleculeBond(type);

            const Value& atoms = asArray(member(b, "atoms"), "atoms");
            if (atoms.Size() >= 2)
            {
                const int beg = bondEnd(mol, atoms[0], i);
                const int end = bondEnd(mol, atoms[1], i);
                checkBondEnds(mol, beg, end, i);
                if (_pmol != nullptr)
                    idx = _pmol->addBond_Silent(beg, end, type);
                else
                {
                    // The query bond gets a direction just for single bonds: type 1 with stereo 1
                    // gives 1, type 1 with stereo 6 gives 2, and type 2 with stereo 1 gives 0.
                    const int direction = type == 1 && stereo == 1 ? 1 : type == 1 && stereo == 6 ? 2 : 0;
                    idx = _qmol->addBond(beg, end, QueryMolecule::createQueryMoleculeBond(type, topology, direction));
                }

                // Translates the file's stereo codes into bond directions: 1 to 1, 6 to 2, and
                // both 3 and 4 to 3. Code 3 in addition takes the bond out of cis-trans handling.
                // Other codes leave the direction alone.
                switch (stereo)
                {
                case 1:
                    mol.setBondDirection(idx, 1);
                    break;
                case 3:
                    mol.cisTrans.ignore(idx);
                    mol.setBondDirection(idx, 3);
                    break;
                case 4:
                    mol.setBondDirection(idx, 3);
                    break;
                case 6:
                    mol.setBondDirection(idx, 2);
                    break;
                default:
                    break;
                }
                if (const Value* cip = find(b, "cip"))
                {
                    const CIPDesc desc = stringToCIP(asString(*cip, "cip"));
                    // The descriptor is set just when the text maps to one; otherwise the bond is
                    // left as it is.
                    if (desc != CIPDesc::NONE)
                        mol.setBondCIP(idx, desc);
                }
                // Indexed by the bond's index in the molecule, not by its position in the array.
                // The two differ once an entry has been passed over.
                if (center != 0)
                    centers[idx] = center;
            }
        }

        // Applies to both branches. The index test keeps an entry that added no bond from
        // selecting anything.
        if (idx >= 0 && getBool(b, "selected", false))
            mol.selectBond(idx);
    }
}
