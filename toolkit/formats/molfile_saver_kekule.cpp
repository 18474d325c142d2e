// MolfileSaver: the Kekule copy that a molecule with aromatic bonds is written from, and
// the hydrogen counts a file must carry so that it reads back with the same hydrogens.
#include <memory>
#include <vector>

#include "formats/molfile_saver.h"
#include "molecule/aromaticity_options.h"
#include "molecule/dearomatization_exceptions.h"
#include "molecule/molecule.h"
#include "molecule/molecule_dearomatizer.h"

namespace velmor
{
    namespace
    {
        bool hasHydrogenRule(Molecule& mol, int atom)
        {
            return !mol.isPseudoAtom(atom) && !mol.isRSite(atom) && !mol.isTemplateAtom(atom);
        }

        bool hasAromaticBond(Molecule& mol, int atom)
        {
            const Vertex& vertex = mol.getVertex(atom);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (mol.getBondOrder(vertex.neiEdge(i)) == Molecule::BOND_AROMATIC)
                    return true;
            return false;
        }
    }

    std::unique_ptr<Molecule> MolfileSaver::_kekuleCopy(Molecule& mol)
    {
        bool aromatic = false;
        for (int i = mol.edgeBegin(); i != mol.edgeEnd() && !aromatic; i = mol.edgeNext(i))
            aromatic = mol.getBondOrder(i) == Molecule::BOND_AROMATIC;
        if (!aromatic)
            return nullptr;

        auto copy = std::make_unique<Molecule>();
        copy->clone_KeepIndices(mol);

        // The hydrogens and radicals that aromaticity gave an atom are fixed on the copy
        // before its bonds change: the valence rules applied to a Kekule structure may
        // give another count (a charged ring oxygen, a ring atom with an unusual valence).
        std::vector<int> radicals(mol.vertexEnd(), -1);
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            if (!hasHydrogenRule(mol, i) || !hasAromaticBond(mol, i))
                continue;
            const int hydrogens = mol.getImplicitH_NoThrow(i, -1);
            if (hydrogens >= 0)
                copy->setImplicitH(i, hydrogens);
            radicals[i] = mol.getAtomRadical_NoThrow(i, -1);
        }

        // Any Kekule structure of a group will do: the perception of aromatic rings gives
        // one answer whichever structure it starts from, so the file aromatizes to what the
        // molecule aromatizes to. A group without a structure keeps its aromatic bonds.
        try
        {
            MoleculeDearomatizer::kekulizeAromaticBonds(*copy, AromaticityOptions());
        }
        catch (const DearomatizationException&)
        {
            // The molecule is written as it is, aromatic bonds and all.
            return nullptr;
        }

        for (int i = copy->vertexBegin(); i != copy->vertexEnd(); i = copy->vertexNext(i))
            if (radicals[i] >= 0 && copy->getAtomRadical_NoThrow(i, -1) != radicals[i])
                copy->setAtomRadical(i, radicals[i]);
        return copy;
    }

    int MolfileSaver::_hydrogensToWrite(Molecule& mol, int atom)
    {
        if (!hasHydrogenRule(mol, atom))
            return -1;
        const int hydrogens = mol.getImplicitH_NoThrow(atom, -1);
        if (hydrogens < 0)
            return -1;
        // What a reader derives from the bonds, charge, radical and valence written.
        const int derived = mol.calcImplicitHForConnectivity(atom, mol.getAtomConnectivity_noImplH(atom));
        return derived == hydrogens ? -1 : hydrogens;
    }
}
