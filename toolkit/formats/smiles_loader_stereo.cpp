// Stereo steps of the SMILES reader: "@"/"@@" marks become tetrahedral or allene
// centres, "/" and "\" marks become cis-trans parities. The neighbour order they read is
// the text order kept in the atom descriptions.

#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "molecule/molecule_allene_stereo.h"

using namespace velmor;

namespace
{
    // Completes the neighbours of marked atoms and converts the marks into stereo data on the
    // molecule. _addExplicitHForStereo does the first step for plain molecules and
    // _addLigandsForStereo for queries; both extend the atom descriptions, bond descriptions and
    // molecule in parallel, so indices must stay aligned. _calcStereocenters reads the resulting
    // neighbour lists, so the added ligands have to be in place before it runs. _calcCisTrans
    // works separately, from the bond descriptions, and _validateStereoCenters checks the centres
    // once they are stored. With ignore_errors set, marks that fit no centre are mostly skipped
    // instead of raising an error.
    struct ChiralityClass
    {
        const char* symbol;
        const char* name;
    };

    // The classes 3 to 5 of a written mark, which the stereo steps read only as "@" or "@@".
    const ChiralityClass NON_TETRAHEDRAL[] = {
        {"SP", "square planar"}, {"TB", "trigonal bipyramidal"}, {"OH", "octahedral"}};
}

// A marked atom with two bonds and one hydrogen gets that hydrogen as a real atom, which brings it
// to the three neighbours a tetrahedral centre needs here.
void SmilesLoader::_addExplicitHForStereo()
{
    // The count is taken before the loop so that the hydrogens appended inside it are not visited.
    const int count = _atoms.size();
    for (int i = 0; i < count; i++)
    {
        if (_atoms[i].chirality <= 0 || _atoms[i].hydrogens != 1 || _mol->getVertex(i).degree() != 2)
            continue;
        // The new description and the new molecule atom must receive the same index, because h is
        // used for both in the bond below.
        const int h = _addAtomDesc();
        _atoms[h].label = 1;
        _atoms[h].parent = i;
        _mol->addAtom(1);
        const int b = _addBondDesc();
        _bonds[b].begin = i;
        _bonds[b].end = h;
        _bonds[b].order = 1;
        _bonds[b].index = _mol->addBond_Silent(i, h, 1);
        _addNeighbour(i, h);
        _addNeighbour(h, i);
        // The hydrogen is now an atom of its own and would be counted twice if the number stayed
        // at 1.
        _atoms[i].hydrogens = 0;
    }
}

// Appends a single-bonded query atom and its description under one shared index. The constraint
// tree passes to the query molecule, and a label of 0 marks the ligand as a star.
void SmilesLoader::_addStereoLigand(int atom, std::unique_ptr<QueryMolecule::Atom> tree, int label)
{
    const int ligand = _addAtomDesc();
    _atoms[ligand].star = label == 0;
    _atoms[ligand].label = label;
    _atoms[ligand].parent = atom;
    _qmol->addAtom(std::move(tree));
    const int b = _addBondDesc();
    _bonds[b].begin = atom;
    _bonds[b].end = ligand;
    _bonds[b].order = 1;
    _bonds[b].index =
        _qmol->addBond(atom, ligand, std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, 1));
    _addNeighbour(atom, ligand);
    _addNeighbour(ligand, atom);
}

bool SmilesLoader::_isAlleneLike(int atom)
{
    if (_bmol->getVertex(atom).degree() != 2)
        return false;
    int left, right, substituents[4];
    bool plain_h[4];
    return MoleculeAlleneStereo::possibleCenter(*_bmol, atom, left, right, substituents, plain_h);
}

// Fills a marked query atom up to three neighbours. Allene-like atoms are left alone because they
// are valid centres with two bonds.
void SmilesLoader::_addLigandsForStereo()
{
    using QAtom = QueryMolecule::Atom;
    const int count = _atoms.size();
    for (int i = 0; i < count; i++)
    {
        if (_atoms[i].chirality <= 0)
            continue;
        const int degree = _qmol->getVertex(i).degree();
        if (degree >= 3 || _isAlleneLike(i))
            continue;
        const bool with_h = _atoms[i].hydrogens == 1;
        // One place is kept for the hydrogen if there is one. At degree 1 an atom with hydrogen
        // gets one open ligand plus the hydrogen, and an atom without gets two open ligands; both
        // end at three.
        const int n = (with_h ? 2 : 3) - degree;
        for (int k = 0; k < n; k++)
        {
            std::unique_ptr<QAtom> tree;
            if (with_h)
                tree = QAtom::nicht(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 1));
            else
                tree = QAtom::oder(QAtom::nicht(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 1)),
                                   std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 1));
            _addStereoLigand(i, std::move(tree), 0);
        }
        if (with_h)
        {
            _addStereoLigand(i, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 1), 1);
            _atoms[i].hydrogens = 0;
            // The hydrogen requirement now sits in the ligand atom, so the constraint on the
            // centre is taken off.
            _qmol->getAtom(i).removeConstraints(QueryMolecule::OP_ATOM_TOTAL_H);
        }
    }
}

void SmilesLoader::_calcStereocenters()
{
    const bool ignore = stereocenters_options.ignore_errors;
    for (int i = 0; i < _atoms.size(); i++)
    {
        const _AtomDesc& desc = _atoms[i];
        if (desc.chirality == 0)
            continue;
        // A square-planar, trigonal-bipyramidal or octahedral mark is read as "@" or "@@";
        // where the atom is no tetrahedral or allene centre, its own class is named.
        auto refuseClass = [&desc, i]() {
            if (desc.chirality_class < 3 || desc.chirality_class > 5)
                return;
            const ChiralityClass& written = NON_TETRAHEDRAL[desc.chirality_class - 3];
            throw Error("chirality @%s%d (%s) on atom #%d is not supported", written.symbol, desc.chirality_number,
                        written.name, i);
        };

        if (_bmol->getVertex(i).degree() == 2)
        {
            int left, right, subst[4];
            bool plain_h[4];
            if (!MoleculeAlleneStereo::possibleCenter(*_bmol, i, left, right, subst, plain_h))
            {
                if (ignore)
                    continue;
                refuseClass();
                throw Error("chirality on atom %d makes no sense", i);
            }
            // Allene parity is 1 or 2, and 3 - parity switches between them: "@" starts as 2, "@@"
            // as 1.
            int parity = 3 - desc.chirality;
            const int p0 = subst[0];
            // Atom indices stand for text order here, with the neighbouring chain atom filling in
            // for an absent substituent. For "@" and substituents 5, 3, 7, 8 the parity starts at
            // 2, flips to 1 because 3 < 5, and stays there because 7 < 8.
            const int p1 = subst[1] >= 0 ? subst[1] : left;
            const int p2 = subst[2];
            const int p3 = subst[3] >= 0 ? subst[3] : right;
            if (p1 < p0)
                parity = 3 - parity;
            if (p3 < p2)
                parity = 3 - parity;
            // A plain hydrogen must not occupy the first slot of its end. Exchanging the two slots
            // mirrors the centre, so the parity flips along with it.
            if (plain_h[0])
            {
                if (subst[1] == -1)
                    throw Error("unexpected: subst[1] = -1");
                std::swap(subst[0], subst[1]);
                parity = 3 - parity;
            }
            if (plain_h[2])
            {
                if (subst[3] == -1)
                    throw Error("unexpected: subst[3] = -1");
                std::swap(subst[2], subst[3]);
                parity = 3 - parity;
            }
            _bmol->alleneStereo.add(i, left, right, subst, parity);
            continue;
        }

        int pyramid[4] = {-1, -1, -1, -1};
        int count = 0;
        bool failed = false;
        // A fifth entry ends the collection: it throws, or with ignore_errors sets failed so that
        // the atom is skipped.
        auto push = [&](int value) {
            if (count == 4)
            {
                if (!ignore)
                {
                    refuseClass();
                    throw Error("too many bonds for chiral atom %d", i);
                }
                failed = true;
                return;
            }
            pyramid[count++] = value;
        };
        // Order matters: the atom written before the centre comes first, then -1 for a ligand
        // without an atom, then the rest. SMILES places an implicit hydrogen directly after the
        // preceding atom.
        if (desc.parent >= 0)
            push(desc.parent);
        if (desc.nei_count == 3)
            push(-1);
        for (int k = desc.nei_head; k >= 0 && !failed; k = _neighbour_pool[k].next)
            if (_neighbour_pool[k].value != desc.parent)
                push(_neighbour_pool[k].value);
        if (failed)
            continue;
        if (count < 3)
        {
            if (ignore)
                continue;
            refuseClass();
            throw Error("only %d bonds for chiral atom %d", count, i);
        }
        if (count == 4)
        {
            // The first neighbour moves to the back, then any -1 is pushed into the last slot. An
            // odd number of exchanges reverses the handedness, which one more swap restores. For
            // neighbours 2, -1, 4, 5 the rotation gives -1, 4, 5, 2; three swaps give 4, 5, 2, -1;
            // the correction gives 5, 4, 2, -1.
            const int head = pyramid[0];
            pyramid[0] = pyramid[1];
            pyramid[1] = pyramid[2];
            pyramid[2] = pyramid[3];
            pyramid[3] = head;
            int swaps = 0;
            for (int k = 0; k < 3; k++)
                if (pyramid[k] == -1)
                {
                    std::swap(pyramid[k], pyramid[k + 1]);
                    swaps++;
                }
            if (swaps % 2 == 1)
                std::swap(pyramid[0], pyramid[1]);
        }
        else
        {
            // With three entries the fourth slot is still -1, so another -1 among them would leave
            // two ligands unknown.
            bool implicit = false;
            for (int k = 0; k < 3; k++)
                implicit = implicit || pyramid[k] == -1;
            if (implicit)
            {
                if (ignore)
                    continue;
                refuseClass();
                throw Error("implicit hydrogen not allowed with %d neighbor atoms", count - 1);
            }
        }
        // "@@" is the mirror image of "@", and exchanging two neighbours mirrors the pyramid.
        if (desc.chirality == 2)
            std::swap(pyramid[0], pyramid[1]);
        if (!_bmol->isPossibleStereocenter(i))
        {
            if (ignore)
                continue;
            refuseClass();
            throw Error("chirality not possible on atom #%d", i);
        }
        _bmol->addStereocenters(i, 4, 0, pyramid);
    }
}

void SmilesLoader::_calcCisTrans()
{
    bool any = false;
    for (int i = 0; i < _bonds.size() && !any; i++)
        any = _bonds[i].dir != 0;
    // Without a single mark no double bond can get a parity.
    if (!any)
        return;
    // buildFromSmiles expects marks by molecule bond index, whereas the descriptions are in
    // reading order. Descriptions with no molecule bond have a negative index and are passed over.
    _marks.clear();
    _marks.expandFill(_bmol->edgeEnd(), 0);
    for (int i = 0; i < _bonds.size(); i++)
        if (_bonds[i].index >= 0)
            _marks[_bonds[i].index] = _bonds[i].dir;
    _bmol->cisTrans.buildFromSmiles(*_bmol, _marks.ptr());
    if (_qmol != nullptr)
    {
        // Parities exist only after buildFromSmiles, so the query flags have to be set in this
        // second pass.
        for (int i = 0; i < _bonds.size(); i++)
        {
            const int index = _bonds[i].index;
            if (index >= 0 && index < _bonds.size() && _bmol->cisTrans.getParity(index) != 0)
                _qmol->setBondStereoCare(index, true);
        }
    }
}

void SmilesLoader::_validateStereoCenters()
{
    MoleculeStereocenters& centres = _bmol->stereocenters;
    if (centres.size() == 0)
        return;
    // Invalid centres are gathered first and removed afterwards, so the walk over the container is
    // not disturbed by removals.
    Array<int> invalid;
    for (int k = centres.begin(); k != centres.end(); k = centres.next(k))
    {
        const int atom = centres.getAtomIndex(k);
        if (!_bmol->isPossibleStereocenter(atom) && !centres.isAtropisomeric(atom))
        {
            if (!stereocenters_options.ignore_errors)
                throw Error("atom %d is not a stereocenter", atom);
            invalid.push(atom);
        }
    }
    for (int i = 0; i < invalid.size(); i++)
        centres.remove(invalid[i]);
}
