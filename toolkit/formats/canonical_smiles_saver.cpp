#include "formats/canonical_smiles_saver.h"

#include "base/null_output.h"
#include "molecule/molecule.h"
#include "molecule/molecule_automorphism_search.h"
#include "molecule/molecule_stereocenters.h"

using namespace velmor;

CanonicalSmilesSaver::CanonicalSmilesSaver(Output& output) : SmilesSaver(output)
{
    ignore_hydrogens = true;
    normalize_stereo_groups = true;
    extended_block_allowed = false;
    tolerate_unknown_hcount = false;
    _aam_to_second_side.insert(0, 0);
}

CanonicalSmilesSaver::~CanonicalSmilesSaver() = default;

void CanonicalSmilesSaver::copyAAM(CanonicalSmilesSaver& other)
{
    _aam.copy(other._aam);
    _aam_to_second_side.clear();
    const RedBlackMap<int, int>& map = other._aam_to_second_side;
    for (int i = map.begin(); i != map.end(); i = map.next(i))
        _aam_to_second_side.insert(map.key(i), map.value(i));
    _initial_to_aam = other._initial_to_aam;
}

void CanonicalSmilesSaver::saveMolecule(Molecule& molecule)
{
    if (molecule.vertexCount() == 0)
        return;
    if (molecule.sgroups.isPolimer())
        throw Error("can not canonicalize a polymer");

    molecule.restoreAromaticHydrogens(true);

    if (!_mol_copy)
        _mol_copy = std::make_unique<Molecule>();
    Molecule& mol = *_mol_copy;
    mol.clone(molecule, nullptr, nullptr, 0);
    mol.alleneStereo.clear();

    _hydrogens.resize(mol.vertexEnd());
    for (int i = 0; i < _hydrogens.size(); i++)
        _hydrogens[i] = 0;
    for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        if (mol.convertableToImplicitHydrogen(i))
            _hydrogens[i] = 1;

    // Parities the plain writer would not express (no single bonds to carry slashes, or a
    // small ring) must not take part in the canonical numbering either.
    if (mol.cisTrans.count() > 0)
    {
        NullOutput discard;
        SmilesSaver prerun(discard);
        prerun.ignore_hydrogens = true;
        // Only the kept parities are wanted; the block adds nothing to them. Attachment
        // points fail the final write with the same message either way.
        prerun.extended_block_allowed = false;
        prerun.saveMolecule(mol);
        const Array<int>& kept = prerun.getSavedCisTransParities();
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            if (mol.cisTrans.getParity(b) != 0 && (b >= kept.size() || kept[b] == 0))
                mol.cisTrans.setParity(b, 0);
    }

    MoleculeAutomorphismSearch search;
    search.excluded_vertices = _hydrogens.ptr();
    search.want_canonical_order = true;
    search.mark_invalid_stereocenters = find_invalid_stereo;
    search.mark_invalid_cis_trans = find_invalid_stereo;
    search.process(mol);
    search.getCanonicalOrder(_order);

    if (find_invalid_stereo)
    {
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            if (mol.cisTrans.getParity(b) != 0 && search.cisTransBondIsInvalid(b))
                mol.cisTrans.setParity(b, 0);
        Array<int> invalid;
        for (int s = mol.stereocenters.begin(); s != mol.stereocenters.end(); s = mol.stereocenters.next(s))
        {
            const int atom = mol.stereocenters.getAtomIndex(s);
            if (mol.stereocenters.getType(atom) > MoleculeStereocenters::ATOM_ANY && search.stereocenterIsInvalid(atom))
                invalid.push(atom);
        }
        for (int k = 0; k < invalid.size(); k++)
            mol.stereocenters.remove(invalid[k]);
    }

    _ranks.resize(mol.vertexEnd());
    for (int i = 0; i < _ranks.size(); i++)
        _ranks[i] = mol.vertexEnd() + i;
    for (int k = 0; k < _order.size(); k++)
        _ranks[_order[k]] = k;

    _aam.resize(mol.vertexEnd());
    for (int i = 0; i < _aam.size(); i++)
        _aam[i] = 0;
    for (int k = 0; k < _order.size(); k++)
    {
        const int atom = _order[k];
        const int number = atom < mol.aamArray.size() ? mol.aamArray[atom] : 0;
        if (number == 0)
            continue;
        const int* mapped = _aam_to_second_side.findValue(number);
        if (mapped != nullptr)
            _aam[atom] = *mapped;
        else
        {
            _initial_to_aam++;
            _aam_to_second_side.insert(number, _initial_to_aam);
            _aam[atom] = _initial_to_aam;
        }
    }
    for (int i = 0; i < mol.aamArray.size() && i < _aam.size(); i++)
        mol.aamArray[i] = _aam[i];

    vertex_ranks = _ranks.ptr();
    try
    {
        SmilesSaver::saveMolecule(mol);
    }
    catch (...)
    {
        vertex_ranks = nullptr;
        throw;
    }
    vertex_ranks = nullptr;
}
