// Building the InChI library's input records from a molecule.
#include <inchi_api.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "descriptors/inchi_wrapper.h"
#include "molecule/element.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace
    {
        // The bond's stored direction counts from its first atom; read by index rather than
        // by looking the bond up from its two atoms again.
        int stereoCode(Molecule& mol, int atom, int bond)
        {
            if (mol.cisTrans.isIgnored(bond))
                return INCHI_BOND_STEREO_DOUBLE_EITHER;
            const int direction = mol.getBondDirection(bond);
            if (direction == 0)
                return INCHI_BOND_STEREO_NONE;
            const bool fromAtom = mol.getEdge(bond).beg == atom;
            switch (direction)
            {
            case 3:
                return fromAtom ? INCHI_BOND_STEREO_SINGLE_1EITHER : INCHI_BOND_STEREO_SINGLE_2EITHER;
            case 1:
                return fromAtom ? INCHI_BOND_STEREO_SINGLE_1UP : INCHI_BOND_STEREO_SINGLE_2UP;
            case 2:
                return fromAtom ? INCHI_BOND_STEREO_SINGLE_1DOWN : INCHI_BOND_STEREO_SINGLE_2DOWN;
            default:
                return INCHI_BOND_STEREO_NONE;
            }
        }

        // aromaticity and connectivity as the record filling read them from the atom's bonds.
        int implicitHydrogens(Molecule& mol, int atom, int aromaticity, int connectivity)
        {
            const int number = mol.getAtomNumber(atom);
            if (number == 16 && mol.getAtomValence_NoThrow(atom, -1) == 4)
                return mol.getImplicitH_NoThrow(atom, -1);
            // The cheap tests first: shouldWriteHCount looks at the whole neighbourhood.
            const bool plainAromaticCarbon = number == 6 && aromaticity == 1 && mol.getAtomCharge(atom) == 0 &&
                                             mol.getAtomRadical_NoThrow(atom, 0) == 0;
            if (plainAromaticCarbon)
                return -1;
            if (mol.isExplicitValenceSet(atom) || mol.isImplicitHSet(atom) ||
                Molecule::shouldWriteHCountFor(mol, atom, aromaticity, connectivity))
                return mol.getImplicitH_NoThrow(atom, -1);
            return -1;
        }
    }

    void InchiWrapper::generateInchiInput(Molecule& mol, tagINCHI_Input& input, Array<tagInchiAtom>& atoms,
                                          Array<tagINCHIStereo0D>& stereo, const char* options)
    {
        // Template atoms stand for their full structures: the identifier is that of the
        // expanded molecule, computed on a private copy. Template atoms without template
        // groups go by their names.
        std::unique_ptr<Molecule> expanded;
        if (mol.tgroups.getTGroupCount() > 0)
        {
            expanded = std::make_unique<Molecule>();
            expanded->clone_KeepIndices(mol);
            expanded->transformSCSRtoFullCTAB();
        }
        Molecule& source = expanded ? *expanded : mol;

        if (source.vertexCount() > MAX_ATOMS)
            throw Error("Molecule with %d atoms cannot be converted into InChI (at most %d)", source.vertexCount(),
                        MAX_ATOMS);

        _fillAtoms(source, _atomNumbers, atoms);
        const char* groupSwitch = _fillStereo(source, _atomNumbers, stereo);

        // A call's own options are taken as they are. Without them the call works on a copy of
        // the wrapper's options, so that the enhanced-stereo switch (which replaces them, as
        // the library reads one option set) never outlives the call.
        char* libraryOptions = nullptr;
        if (options != nullptr)
        {
            _setOptionText(_callOptionText, options);
            _toLibraryOptions(_callOptionText.ptr());
            libraryOptions = _callOptionText.ptr();
        }
        else
            libraryOptions = _defaultLibraryOptions(groupSwitch != nullptr ? groupSwitch : this->options());

        std::memset(&input, 0, sizeof(input));
        input.atom = atoms.ptr();
        input.stereo0D = stereo.size() > 0 ? stereo.ptr() : nullptr;
        input.num_atoms = static_cast<AT_NUM>(atoms.size());
        input.num_stereo0D = static_cast<AT_NUM>(stereo.size());
        input.szOptions = libraryOptions;
    }

    void InchiWrapper::_fillAtoms(Molecule& mol, Array<int>& numbers, Array<tagInchiAtom>& atoms)
    {
        // Sized in one step: growing it element by element was a run of reallocations.
        numbers.resize(mol.vertexEnd());
        for (int v = 0; v < numbers.size(); v++)
            numbers[v] = -1;
        int count = 0;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            numbers[v] = count++;

        atoms.clear();
        atoms.resize(count);
        if (count > 0)
            std::memset(atoms.ptr(), 0, sizeof(inchi_Atom) * count);

        const bool attachments = mol.attachmentPointCount() > 0;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            inchi_Atom& record = atoms[numbers[v]];
            const int number = mol.getAtomNumber(v);
            if (number == Molecule::ELEM_PSEUDO)
                throw Error("Molecule with pseudoatom (%s) cannot be converted into InChI", mol.getPseudoAtom(v));
            if (number == Molecule::ELEM_RSITE)
                throw Error("Molecule with RGroups cannot be converted into InChI");

            const char* name = number == Molecule::ELEM_TEMPLATE ? mol.getTemplateAtom(v) : Element::toString(number);
            // Element symbols have at most two letters: only a template name can be too long.
            if (number == Molecule::ELEM_TEMPLATE && std::strlen(name) > MAX_ELEMENT_NAME)
                throw Error("element name %s is too long for InChI (at most %d characters)", name, MAX_ELEMENT_NAME);
            std::strcpy(record.elname, name);

            const Vec3f& xyz = mol.getAtomXyz(v);
            record.x = xyz.x;
            record.y = xyz.y;
            record.z = xyz.z;

            const Vertex& vertex = mol.getVertex(v);
            if (vertex.degree() > MAX_NEIGHBOURS)
                throw Error("atom %d has %d neighbours; InChI takes at most %d", v, vertex.degree(), MAX_NEIGHBOURS);
            int k = 0;
            // The atom's aromaticity and bond connectivity, read here rather than by walking
            // the bonds again for the hydrogen count.
            bool aromatic = false;
            int connectivity = 0;
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i), k++)
            {
                const int neighbour = vertex.neiVertex(i);
                const int bond = vertex.neiEdge(i);
                const int order = mol.getBondOrder(bond);
                if (order < 1 || order > 4)
                    throw Error("unexpected bond order %d", order);
                aromatic = aromatic || order == Molecule::BOND_AROMATIC;
                connectivity += order;
                record.neighbor[k] = static_cast<AT_NUM>(numbers[neighbour]);
                record.bond_type[k] = static_cast<S_CHAR>(order);
                record.bond_stereo[k] = static_cast<S_CHAR>(stereoCode(mol, v, bond));
            }
            record.num_bonds = static_cast<AT_NUM>(vertex.degree());
            // The library keeps a mass as its distance from the element's mass and mangles
            // one beyond ISOTOPIC_SHIFT_MAX, writing an AuxInfo it cannot read back.
            const int isotope = mol.getAtomIsotope(v);
            if (isotope > 0 && number != Molecule::ELEM_TEMPLATE &&
                std::abs(isotope - Element::getDefaultIsotope(number)) > ISOTOPIC_SHIFT_MAX)
                throw Error("isotope %d of atom %d is too far from the mass of %s for InChI", isotope, v, name);
            record.isotopic_mass = static_cast<AT_NUM>(isotope);
            try
            {
                record.radical = static_cast<S_CHAR>(mol.getAtomRadical(v));
            }
            catch (BaseMolecule::Error&)
            {
                record.radical = 0;
            }
            record.charge = static_cast<S_CHAR>(mol.getAtomCharge(v));
            if (aromatic)
                connectivity = -1;
            else if (attachments)
                connectivity = mol.getAtomConnectivity_noImplH(v);
            const int hydrogens = implicitHydrogens(mol, v, aromatic ? 1 : 2, connectivity);
            // The library gives hydrogens a neighbour slot each as it disconnects them from a
            // metal, past its record's end when there are more than it holds.
            if (hydrogens > 0 && vertex.degree() + hydrogens > MAX_NEIGHBOURS)
                throw Error("atom %d has %d hydrogens; InChI takes at most %d neighbours", v, hydrogens,
                            MAX_NEIGHBOURS);
            record.num_iso_H[0] = static_cast<S_CHAR>(hydrogens);
        }
    }

    const char* InchiWrapper::_fillStereo(Molecule& mol, const Array<int>& numbers, Array<tagINCHIStereo0D>& stereo)
    {
        stereo.clear();
        const char* groupSwitch = nullptr;

        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            const int parity = mol.cisTrans.getParity(e);
            if (parity == 0)
                continue;
            int substituents[4];
            mol.getSubstituents_All(e, substituents);
            const Edge& edge = mol.getEdge(e);
            inchi_Stereo0D& record = stereo.push();
            std::memset(&record, 0, sizeof(record));
            record.neighbor[0] = static_cast<AT_NUM>(numbers[substituents[0]]);
            record.neighbor[1] = static_cast<AT_NUM>(numbers[edge.beg]);
            record.neighbor[2] = static_cast<AT_NUM>(numbers[edge.end]);
            record.neighbor[3] = static_cast<AT_NUM>(numbers[substituents[2]]);
            record.central_atom = NO_ATOM;
            record.type = INCHI_StereoType_DoubleBond;
            record.parity = parity == 1 ? INCHI_PARITY_ODD : INCHI_PARITY_EVEN;
        }

        for (int i = mol.stereocenters.begin(); i != mol.stereocenters.end(); i = mol.stereocenters.next(i))
        {
            const int atom = mol.stereocenters.getAtomIndex(i);
            if (!mol.stereocenters.isTetrahydral(atom))
                continue;
            int type = 0;
            int group = 0;
            int pyramid[4];
            mol.stereocenters.get(atom, type, group, pyramid);
            if (type == 1)
                continue;
            if (type == 2)
                groupSwitch = "/SRac";
            else if (type == 3)
                groupSwitch = "/SRel";

            inchi_Stereo0D& record = stereo.push();
            std::memset(&record, 0, sizeof(record));
            record.central_atom = static_cast<AT_NUM>(numbers[atom]);
            record.type = INCHI_StereoType_Tetrahedral;
            if (pyramid[3] == -1)
            {
                record.neighbor[0] = static_cast<AT_NUM>(numbers[atom]);
                for (int k = 0; k < 3; k++)
                    record.neighbor[k + 1] = static_cast<AT_NUM>(numbers[pyramid[k]]);
                record.parity = INCHI_PARITY_ODD;
            }
            else
            {
                for (int k = 0; k < 4; k++)
                    record.neighbor[k] = static_cast<AT_NUM>(numbers[pyramid[k]]);
                record.parity = INCHI_PARITY_EVEN;
            }
        }
        return groupSwitch;
    }
}
