#include "formats/canonical_smiles_saver.h"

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
    _ring_cis_trans_in_body = true;
}

CanonicalSmilesSaver::~CanonicalSmilesSaver() = default;

void CanonicalSmilesSaver::copyAAM(CanonicalSmilesSaver& other)
{
    _aam.copy(other._aam);
    if (_aam_to_second_side)
        _aam_to_second_side->clear();
    if (other._aam_to_second_side)
    {
        if (!_aam_to_second_side)
            _aam_to_second_side = std::make_unique<RedBlackMap<int, int>>();
        const RedBlackMap<int, int>& map = *other._aam_to_second_side;
        for (int i = map.begin(); i != map.end(); i = map.next(i))
            _aam_to_second_side->insert(map.key(i), map.value(i));
    }
    _initial_to_aam = other._initial_to_aam;
}

Molecule& CanonicalSmilesSaver::_workingCopy(Molecule& molecule)
{
    if (!_mol_copy)
        _mol_copy = std::make_unique<Molecule>();
    Molecule& copy = *_mol_copy;
    copy.clone(molecule, nullptr, nullptr, 0);
    copy.alleneStereo.clear();
    return copy;
}

void CanonicalSmilesSaver::_markHydrogens(Molecule& mol)
{
    // The ranks take the second half: one allocation for both.
    const int vertexEnd = mol.vertexEnd();
    _hydrogens = _atomFlags.take(2 * vertexEnd);
    _ranks = _hydrogens + vertexEnd;
    for (int i = 0; i < vertexEnd; i++)
        _hydrogens[i] = 0;
    for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        if (mol.convertableToImplicitHydrogen(i))
            _hydrogens[i] = 1;
}

void CanonicalSmilesSaver::saveMolecule(Molecule& molecule)
{
    if (molecule.vertexCount() == 0)
        return;
    if (molecule.sgroups.isPolimer())
        throw Error("can not canonicalize a polymer");

    molecule.restoreAromaticHydrogens(true);

    // The text is written from the caller's molecule itself unless something has to be
    // taken out of it first (allene stereo, parities the writer cannot express, stereo
    // that symmetry makes meaningless, renumbered atom maps); only then is a working copy
    // made. A copy packs the atom and bond indices, so a molecule with holes in them is
    // always copied up front: the ranks and the written orders then index the copy.
    // Everything read from the molecule before a late copy (ranks, the search's verdicts)
    // stays valid on that copy because its indices are the same.
    Molecule* target = &molecule;
    const bool packed = molecule.vertexCount() == molecule.vertexEnd() && molecule.edgeCount() == molecule.edgeEnd();
    if (!packed || molecule.alleneStereo.size() > 0)
        target = &_workingCopy(molecule);

    _markHydrogens(*target);

    // Parities the plain writer would not express (no single bonds to carry slashes, or a
    // small ring) must not take part in the canonical numbering either.
    const bool cisTrans = target->cisTrans.count() > 0;
    if (cisTrans)
    {
        _dropped.clear();
        for (int b = target->edgeBegin(); b != target->edgeEnd(); b = target->edgeNext(b))
            if (target->cisTrans.getParity(b) != 0 && !_cisTransExpressible(*target, b, _hydrogens))
                _dropped.push(b);
        if (_dropped.size() > 0)
        {
            if (target == &molecule)
                target = &_workingCopy(molecule);
            for (int k = 0; k < _dropped.size(); k++)
                target->cisTrans.setParity(_dropped[k], 0);
        }
    }

    MoleculeAutomorphismSearch search;
    search.excluded_vertices = _hydrogens;
    search.want_canonical_order = true;
    search.mark_invalid_stereocenters = find_invalid_stereo;
    search.mark_invalid_cis_trans = find_invalid_stereo;
    search.process(*target);
    search.getCanonicalOrder(_order);

    if (find_invalid_stereo)
    {
        _dropped.clear();
        if (cisTrans)
            for (int b = target->edgeBegin(); b != target->edgeEnd(); b = target->edgeNext(b))
                if (target->cisTrans.getParity(b) != 0 && search.cisTransBondIsInvalid(b))
                    _dropped.push(b);
        _invalid_centres.clear();
        MoleculeStereocenters& centres = target->stereocenters;
        for (int s = centres.begin(); s != centres.end(); s = centres.next(s))
        {
            const int atom = centres.getAtomIndex(s);
            if (centres.getType(atom) > MoleculeStereocenters::ATOM_ANY && search.stereocenterIsInvalid(atom))
                _invalid_centres.push(atom);
        }
        if ((_dropped.size() > 0 || _invalid_centres.size() > 0) && target == &molecule)
            target = &_workingCopy(molecule);
        for (int k = 0; k < _dropped.size(); k++)
            target->cisTrans.setParity(_dropped[k], 0);
        for (int k = 0; k < _invalid_centres.size(); k++)
            target->stereocenters.remove(_invalid_centres[k]);
    }

    Molecule* mol = target;
    const int vertexEnd = mol->vertexEnd();
    for (int i = 0; i < vertexEnd; i++)
        _ranks[i] = vertexEnd + i;
    for (int k = 0; k < _order.size(); k++)
        _ranks[_order[k]] = k;

    _aam.resize(vertexEnd);
    for (int i = 0; i < vertexEnd; i++)
        _aam[i] = 0;
    const int aamSize = mol->aamArray.size();
    for (int k = 0; k < _order.size(); k++)
    {
        const int atom = _order[k];
        const int number = atom < aamSize ? mol->aamArray[atom] : 0;
        if (number == 0)
            continue;
        if (!_aam_to_second_side)
            _aam_to_second_side = std::make_unique<RedBlackMap<int, int>>();
        const int* mapped = _aam_to_second_side->findValue(number);
        if (mapped != nullptr)
            _aam[atom] = *mapped;
        else
        {
            _initial_to_aam++;
            _aam_to_second_side->insert(number, _initial_to_aam);
            _aam[atom] = _initial_to_aam;
        }
    }
    // The writer reads mapping numbers only when it writes them, so only then must the
    // renumbered ones stand in the molecule written.
    const int aamCount = aamSize < vertexEnd ? aamSize : vertexEnd;
    bool renumber = false;
    for (int i = 0; i < aamCount && !renumber; i++)
        renumber = mol->aamArray[i] != _aam[i];
    if (renumber && (write_atom_maps || mol != &molecule))
    {
        if (mol == &molecule)
            mol = &_workingCopy(molecule);
        for (int i = 0; i < aamCount; i++)
            mol->aamArray[i] = _aam[i];
    }

    vertex_ranks = _ranks;
    try
    {
        SmilesSaver::saveMolecule(*mol);
    }
    catch (...)
    {
        vertex_ranks = nullptr;
        throw;
    }
    vertex_ranks = nullptr;
}
