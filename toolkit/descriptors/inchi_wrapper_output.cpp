// Building a molecule from the InChI library's atom and 0D-stereo records.
#include <inchi_api.h>

#include "descriptors/inchi_wrapper.h"
#include "molecule/element.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace
    {
        // Hydrogens of an atom that a stereocentre cannot tell apart: plain hydrogen atoms
        // bonded to it and its implicit ones. A centre holds one at most.
        int plainHydrogens(Molecule& mol, int atom)
        {
            // An implicit count that cannot be worked out is taken as 0 here, so only hydrogens
            // that are certain count against the centre.
            int count = mol.getImplicitH_NoThrow(atom, 0);
            const Vertex& vertex = mol.getVertex(atom);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int nei = vertex.neiVertex(i);
                // A labelled hydrogen is told apart by its mass and is not counted: a carbon with
                // one implicit H and one deuterium gives 1 and can still be a centre, one with two
                // implicit H gives 2 and cannot.
                if (mol.getAtomNumber(nei) == 1 && mol.getAtomIsotope(nei) == 0)
                    count++;
            }
            return count;
        }

        // Sets the parity of one double bond from a record that lists substituent, bond atom, bond
        // atom, substituent, the order _fillStereo writes. The record may run along the bond
        // either way and name either substituent of each end, so its parity is translated to the
        // molecule's own reference pair.
        void readCisTrans(Molecule& mol, const inchi_Stereo0D& record)
        {
            if (record.parity != INCHI_PARITY_ODD && record.parity != INCHI_PARITY_EVEN)
                return;
            int n[4];
            for (int k = 0; k < 4; k++)
                n[k] = record.neighbor[k];
            // A record whose middle atoms share no double bond is skipped without an error.
            // neutralizeV5Nitrogen has run by now and may have made a double bond single.
            const int bond = mol.findEdgeIndex(n[1], n[2]);
            if (bond < 0 || mol.getBondOrder(bond) != 2)
                return;
            if (!mol.registerBondAndSubstituentsCisTrans(bond))
                throw InchiWrapper::Error("Velmor-InChI: Unsupported cis-trans configuration for bond %d (atoms %d-%d-%d-%d)",
                                          bond, n[0], n[1], n[2], n[3]);
            // Turns the record to the bond's own direction: d becomes the substituent at the
            // bond's first atom and c the one at its second.
            const Edge& edge = mol.getEdge(bond);
            int d, c;
            if (edge.beg == n[1])
            {
                d = n[0];
                c = n[3];
            }
            else if (edge.beg == n[2])
            {
                d = n[3];
                c = n[0];
            }
            else
                throw InchiWrapper::Error("Velmor-InChI: Internal error: cannot find cis-trans bond indices");
            // The substituents of the first atom are s[0] and s[1], those of the second s[2] and
            // s[3]. e is the one that pairs with d: s[2] for s[0], s[3] for s[1].
            const int* s = mol.cisTrans.getSubstituents(bond);
            int e;
            if (d == s[0])
                e = s[2];
            else if (d == s[1])
                e = s[3];
            else
                throw InchiWrapper::Error("Velmor-InChI: Internal error: cannot find cis-trans bond indices (#2)");
            // Odd with c equal to e gives 1, matching _fillStereo, which writes parity 1 as odd.
            // Naming the other substituent of the second atom flips the result: with s = {5, -1,
            // 7, 8}, d = 5 and c = 8, e is 7, so an even record gives 1 and an odd one 2.
            const bool even = record.parity == INCHI_PARITY_EVEN;
            mol.cisTrans.setParity(bond, even != (c == e) ? 1 : 2);
        }
    }

    // Rebuilds mol in dependent steps: atoms, bonds, isotopic hydrogens, atom properties, nitrogen
    // charges, then stereo, which needs the final bonds and hydrogen counts. What mol held before
    // is lost, and an exception leaves it partly built.
    void InchiWrapper::parseInchiOutput(const InchiOutput& output, Molecule& mol)
    {
        mol.clear();
        const int count = output.atomCount;
        // All atoms go in before any bond, in record order, since the record numbers serve as atom
        // indices from here on.
        for (int i = 0; i < count; i++)
            mol.addAtom(Element::fromString(output.atoms[i].elname));

        for (int i = 0; i < count; i++)
        {
            const inchi_Atom& record = output.atoms[i];
            // Checked before the loop below, which indexes the record's fixed arrays of MAXVAL
            // entries.
            if (record.num_bonds < 0 || record.num_bonds > MAXVAL)
                throw Error("Velmor-InChI: atom %d has %d bonds", i, record.num_bonds);
            for (int k = 0; k < record.num_bonds; k++)
            {
                const int j = record.neighbor[k];
                if (j < 0 || j >= count)
                    throw Error("Velmor-InChI: atom %d has no neighbour %d", i, j);
                // A bond stands in the records of both its atoms and is added from the
                // lower-numbered one: 2-5 is added at i = 2 and passed over at i = 5.
                if (j < i)
                    continue;
                const int type = record.bond_type[k];
                if (type == INCHI_BOND_TYPE_NONE)
                    throw BaseMolecule::Error("Velmor-InChI: NONE-typed bonds are not supported");
                // The types left, single to triple, have the values 1 to 3 and serve directly as
                // bond orders.
                if (type > INCHI_BOND_TYPE_TRIPLE || type < 0)
                    throw BaseMolecule::Error("Velmor-InChI: ALTERN-typed bonds are not supported");
                const int bond = mol.addBond(i, j, type);
                const int stereo = record.bond_stereo[k] < 0 ? -record.bond_stereo[k] : record.bond_stereo[k];
                // Directions 1, 2 and 3 are the codes that stereoCode reads back as up, down and
                // either; an "either" double bond becomes an ignored cis-trans bond, as it is
                // there too.
                switch (stereo)
                {
                case 0:
                    break;
                case INCHI_BOND_STEREO_SINGLE_1UP:
                    mol.setBondDirection(bond, 1);
                    break;
                case INCHI_BOND_STEREO_SINGLE_1DOWN:
                    mol.setBondDirection(bond, 2);
                    break;
                case INCHI_BOND_STEREO_SINGLE_1EITHER:
                    mol.setBondDirection(bond, 3);
                    break;
                case INCHI_BOND_STEREO_DOUBLE_EITHER:
                    mol.cisTrans.ignore(bond);
                    break;
                default:
                    throw Error("unknown number for bond stereo: %d", record.bond_stereo[k]);
                }
            }
        }

        // Slot k of num_iso_H counts hydrogens of mass k, so 2 in slot 2 adds two deuterium atoms.
        // They become real atoms numbered from count on, which leaves the record numbers valid.
        for (int i = 0; i < count; i++)
            for (int k = 1; k <= NUM_H_ISOTOPES; k++)
                for (int h = 0; h < output.atoms[i].num_iso_H[k]; h++)
                {
                    const int hydrogen = mol.addAtom(1);
                    mol.setAtomIsotope(hydrogen, k);
                    mol.addBond(i, hydrogen, 1);
                }

        for (int i = 0; i < count; i++)
        {
            const inchi_Atom& record = output.atoms[i];
            mol.setAtomCharge(i, record.charge);
            mol.setAtomXyz(i, static_cast<float>(record.x), static_cast<float>(record.y), static_cast<float>(record.z));
            // The library writes a mass as a shift from the flag (structures from InChI) or,
            // from AuxInfo, as the mass number itself.
            if (record.isotopic_mass >= ISOTOPIC_SHIFT_FLAG - ISOTOPIC_SHIFT_MAX)
                mol.setAtomIsotope(i, Element::getDefaultIsotope(mol.getAtomNumber(i)) - ISOTOPIC_SHIFT_FLAG +
                                          record.isotopic_mass);
            else if (record.isotopic_mass > 0)
                mol.setAtomIsotope(i, record.isotopic_mass);
            if (record.radical != 0)
                mol.setAtomRadical(i, record.radical);
            // Slot 0 holds the hydrogens without a mass; the isotopic ones are already atoms and
            // must not be counted again.
            mol.setImplicitH(i, record.num_iso_H[0]);
        }

        // Has to come before the stereo records: it changes bond orders and charges, which the
        // tests on double bonds and possible centres look at.
        neutralizeV5Nitrogen(mol);

        for (int r = 0; r < output.stereoCount; r++)
        {
            const inchi_Stereo0D& record = output.stereo[r];
            // Applies to records of every type, before a number is used as an index. A missing
            // fourth neighbour is no exception: the record names the centre itself in its place.
            for (int k = 0; k < 4; k++)
                if (record.neighbor[k] < 0 || record.neighbor[k] >= count)
                    throw Error("Velmor-InChI: stereo element %d names no atom (%d)", r, record.neighbor[k]);
            if (record.type == INCHI_StereoType_DoubleBond)
                readCisTrans(mol, record);
            else if (record.type == INCHI_StereoType_Tetrahedral && record.parity != INCHI_PARITY_NONE)
            {
                const int z = record.central_atom;
                // The library keeps a parity that the text puts on any atom (an sp2 or
                // allene carbon): one that our writers could not give back, nor our readers
                // take, is dropped.
                if (z < 0 || z >= count || !mol.isPossibleStereocenter(z) || plainHydrogens(mol, z) > 1)
                    continue;
                int w[4];
                bool neighbours = true;
                for (int k = 0; k < 4; k++)
                {
                    w[k] = record.neighbor[k];
                    neighbours = neighbours && (w[k] == z || mol.findEdgeIndex(z, w[k]) >= 0);
                }
                // Allene parities name the far neighbours: no tetrahedral centre carries them.
                if (!neighbours)
                    continue;
                int pyramid[4];
                // The centre in the first place stands for its hydrogen or lone pair, which the
                // pyramid keeps last as -1. Moving it there reverses the sense, hence the exchange
                // of w[1] and w[2]. _fillStereo writes {a, b, c, -1} as centre, a, b, c with odd
                // parity; here that gives {b, a, c, -1}, and the swap for odd restores {a, b, c,
                // -1}.
                if (z == w[0])
                {
                    pyramid[0] = w[2];
                    pyramid[1] = w[1];
                    pyramid[2] = w[3];
                    pyramid[3] = -1;
                }
                else
                    for (int k = 0; k < 4; k++)
                        pyramid[k] = w[k];
                if (record.parity == INCHI_PARITY_ODD || record.parity == INCHI_PARITY_EVEN)
                {
                    if (record.parity == INCHI_PARITY_ODD)
                        std::swap(pyramid[0], pyramid[1]);
                    // Types 3 and 2 are those for which _fillStereo asks for "/SRel" and "/SRac";
                    // type 4 needs no switch. Unknown and undefined parities get type 1 below,
                    // which _fillStereo does not write out.
                    const int type = _stereoKind == 1 ? 4 : _stereoKind == 2 ? 3 : 2;
                    mol.addStereocenters(z, type, 0, pyramid);
                }
                else if (record.parity == INCHI_PARITY_UNKNOWN || record.parity == INCHI_PARITY_UNDEFINED)
                    mol.addStereocenters(z, 1, 0, pyramid);
            }
        }
    }

    // Turns a five-valent nitrogen's double bond to oxygen or sulphur into a single bond with
    // charges +1 and -1, so the total charge stays the same: CN(=O)=O becomes C[N+](=O)[O-]. A
    // nitrogen with no such neighbour is left as it is.
    void InchiWrapper::neutralizeV5Nitrogen(Molecule& mol)
    {
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            if (!mol.isNitrogenV5(v))
                continue;
            const Vertex& vertex = mol.getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int neighbour = vertex.neiVertex(i);
                const int bond = vertex.neiEdge(i);
                const int number = mol.getAtomNumber(neighbour);
                // The neighbour must be neutral and no radical, because its charge is overwritten
                // rather than added to.
                if (mol.getBondOrder(bond) == 2 && (number == 8 || number == 16) && mol.getAtomCharge(neighbour) == 0 &&
                    mol.getAtomRadical_NoThrow(neighbour, 0) == 0)
                {
                    mol.setAtomCharge(v, 1);
                    mol.setAtomCharge(neighbour, -1);
                    mol.setBondOrder(bond, 1, false);
                    // One bond per nitrogen: going on would give the second oxygen of a nitro
                    // group a -1 as well, with the nitrogen still at +1.
                    break;
                }
            }
        }
    }
}
