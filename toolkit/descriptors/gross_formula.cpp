// Counting and comparing gross formulas, and reading them from text. The printers are in
// gross_formula_text.cpp.
#include "descriptors/gross_formula.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include "base/buffer_scanner.h"
#include "base/cancellation_poll.h"
#include "base/scanner.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // The implicit hydrogens an atom adds to the formula; -1 when they cannot be told.
    int implicitHydrogens(BaseMolecule& mol, int atom)
    {
        // Query atoms need their own call, since asMolecule is for plain molecules; both branches
        // give a negative result when the count is unknown.
        if (mol.isQueryMolecule())
            return mol.asQueryMolecule().getImplicitH(atom, true);
        return mol.asMolecule().getImplicitH_NoThrow(atom, -1);
    }

    // Pseudo and template atoms stand for no element and are left out. R-sites are not among them:
    // they are counted under their own number.
    bool skippedKind(BaseMolecule& mol, int atom)
    {
        return mol.isPseudoAtom(atom) || mol.isTemplateAtom(atom);
    }
}

// Splits the atoms into one list per unit, then counts each list by the same rules. Aromatic
// hydrogens are restored on the molecule itself, so the call can change its argument.
std::unique_ptr<PtrArray<GrossFormulaUnit>> MoleculeGrossFormula::collect(BaseMolecule& mol, bool add_isotopes)
{
    std::set<int> selection;
    mol.getAtomSelection(selection);
    mol.restoreAromaticHydrogens(true);

    const int repeatingUnits = mol.sgroups.getSGroupCount(SGroup::SG_TYPE_SRU);
    auto units = std::make_unique<PtrArray<GrossFormulaUnit>>();
    // List 0 takes the atoms outside repeating units, and list i + 1 belongs to S-group i,
    // matching the order of the units. An atom shared by two S-groups is counted in both.
    std::vector<std::vector<int>> lists(repeatingUnits + 1);

    GrossFormulaUnit& first = units->add();
    first.subscript_text.push(' ');
    first.subscript_text.push(0);

    Array<char> inRepeatingUnit;
    inRepeatingUnit.expandFill(mol.vertexEnd(), 0);
    for (int i = 0; i < repeatingUnits; i++)
    {
        SGroup& group = mol.sgroups.getSGroup(i, SGroup::SG_TYPE_SRU);
        GrossFormulaUnit& unit = units->add();
        // The label is stored zero-terminated; the unit keeps the bare text.
        for (int c = 0; c < group.label.size() && group.label[c] != 0; c++)
            unit.subscript_text.push(group.label[c]);
        for (int k = 0; k < group.atoms.size(); k++)
        {
            const int atom = group.atoms[k];
            lists[i + 1].push_back(atom);
            if (atom >= 0 && atom < inRepeatingUnit.size())
                inRepeatingUnit[atom] = 1;
        }
    }
    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        if (!inRepeatingUnit[v])
            lists[0].push_back(v);

    for (int u = 0; u <= repeatingUnits; u++)
    {
        std::map<int, int>& counts = units->at(u).element_counts;
        for (int atom : lists[u])
        {
            if (skippedKind(mol, atom))
                continue;
            // An empty selection means that nothing is selected, and then every atom counts.
            if (!selection.empty() && selection.count(atom) == 0)
                continue;
            const int number = mol.getAtomNumber(atom);
            const int isotope = add_isotopes ? mol.getAtomIsotope(atom) : 0;
            if (number <= 0)
                continue;
            // The key joins isotope and element: carbon-13 gives 13 * 256 + 6 = 3334, ordinary
            // carbon just 6. Element numbers stay below 256, so the two parts cannot run together.
            counts[isotope > 0 ? isotope * 256 + number : number]++;
            if (number == RSITE_ENTRY)
                continue;
            // Implicit hydrogens go under key 1, apart from deuterium atoms at 2 * 256 + 1 = 513.
            // An unknown count adds none but the atom itself stays counted; a count of 0 still
            // creates the entry for key 1.
            const int hydrogens = implicitHydrogens(mol, atom);
            if (hydrogens >= 0)
                counts[1] += hydrogens;
        }
    }
    return units;
}

// The cartridge calls this once per indexed record, so it counts straight into the array
// instead of building the unit list: without isotopes every key is the element number.
void MoleculeGrossFormula::collect(BaseMolecule& mol, Array<int>& gross)
{
    if (mol.isQueryMolecule())
    {
        _collectQuery(mol, gross);
        return;
    }
    Molecule& plain = mol.asMolecule();
    const bool selection = _hasSelection(plain);

    const int repeatingUnits = plain.sgroups.getSGroupCount(SGroup::SG_TYPE_SRU);
    Array<char> inRepeatingUnit;
    if (repeatingUnits > 0)
        _markRepeatingUnits(plain, repeatingUnits, inRepeatingUnit);

    // The counting pass also makes the test of restoreAromaticHydrogens, which finds
    // nothing to do unless an aromatic atom has no hydrogen count: only then are the
    // hydrogens restored and the atoms counted again. One pass over the atoms is saved in
    // the common case, and the counts are the same.
    for (int pass = 0; pass < 2; pass++)
    {
        // Cleared at the start of each pass, since the first may stop halfway and leave partial
        // counts. Ethanol ends with entry 6 at 2, entry 8 at 1 and entry 1 at 3 + 2 + 1 = 6.
        gross.resize(COLLECTED_SIZE);
        std::fill(gross.ptr(), gross.ptr() + COLLECTED_SIZE, 0);
        bool openAromaticAtom = false;
        for (int v = plain.vertexBegin(); v != plain.vertexEnd(); v = plain.vertexNext(v))
        {
            const int number = plain.getAtomNumber(v);
            if (number == Molecule::ELEM_PSEUDO || number == Molecule::ELEM_TEMPLATE)
                continue;
            // Asked before the repeating-unit and selection tests, because an open aromatic atom
            // calls for the restoring even when it is not itself counted.
            const int hydrogens = number == Molecule::ELEM_RSITE ? 0 : plain.getImplicitH_NoThrow(v, -1);
            // Restricted to the first pass: an atom still without a hydrogen count after the
            // restoring is counted without hydrogens, instead of stopping the loop again.
            if (pass == 0 && hydrogens < 0 && number != Molecule::ELEM_RSITE && plain.getAtomAromaticity(v) == 1)
            {
                openAromaticAtom = true;
                break;
            }
            if (repeatingUnits > 0 && inRepeatingUnit[v])
                continue;
            if (selection && !plain.isAtomSelected(v))
                continue;
            if (number <= 0)
                continue;
            gross[number]++;
            if (hydrogens > 0)
                gross[1] += hydrogens;
        }
        // The second pass never sets the flag, so it always leaves here, and the restoring below
        // runs at most once.
        if (!openAromaticAtom)
            return;
        plain.restoreAromaticHydrogens(true);
    }
}

// The query counterpart of the loop above. It restores aromatic hydrogens without testing first
// and makes a single pass, with the same exclusions and the same array layout.
void MoleculeGrossFormula::_collectQuery(BaseMolecule& mol, Array<int>& gross)
{
    std::set<int> selection;
    mol.getAtomSelection(selection);
    mol.restoreAromaticHydrogens(true);

    gross.clear();
    gross.expandFill(COLLECTED_SIZE, 0);
    const int repeatingUnits = mol.sgroups.getSGroupCount(SGroup::SG_TYPE_SRU);
    Array<char> inRepeatingUnit;
    if (repeatingUnits > 0)
        _markRepeatingUnits(mol, repeatingUnits, inRepeatingUnit);

    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
    {
        if (repeatingUnits > 0 && inRepeatingUnit[v])
            continue;
        if (skippedKind(mol, v))
            continue;
        if (!selection.empty() && selection.count(v) == 0)
            continue;
        const int number = mol.getAtomNumber(v);
        if (number <= 0)
            continue;
        if (number < COLLECTED_SIZE)
            gross[number]++;
        if (number == RSITE_ENTRY)
            continue;
        const int hydrogens = implicitHydrogens(mol, v);
        if (hydrogens > 0)
            gross[1] += hydrogens;
    }
}

bool MoleculeGrossFormula::_hasSelection(BaseMolecule& mol)
{
    // An empty flag array settles the question without a walk. A filled one may have every flag
    // clear, so the atoms must still be looked at.
    if (mol.selectedAtoms.size() == 0)
        return false;
    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        if (mol.isAtomSelected(v))
            return true;
    return false;
}

void MoleculeGrossFormula::_markRepeatingUnits(BaseMolecule& mol, int count, Array<char>& marks)
{
    marks.clear();
    // Sized by vertexEnd rather than by the number of atoms, because atom indices can have gaps
    // and the marks are read by index. Indices outside that range are ignored.
    marks.expandFill(mol.vertexEnd(), 0);
    for (int i = 0; i < count; i++)
    {
        const Array<int>& atoms = mol.sgroups.getSGroup(i, SGroup::SG_TYPE_SRU).atoms;
        for (int k = 0; k < atoms.size(); k++)
            if (atoms[k] >= 0 && atoms[k] < marks.size())
                marks[atoms[k]] = 1;
    }
}

int MoleculeGrossFormula::_isotopeCount(BaseMolecule& mol)
{
    // Uses the same key as collect, so one ordinary carbon and two carbon-13 atoms give the keys 6
    // and 3334, hence 2. Implicit hydrogens do not take part.
    std::set<int> keys;
    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
    {
        if (mol.isPseudoAtom(v) || mol.isRSite(v) || mol.isTemplateAtom(v))
            continue;
        const int number = mol.getAtomNumber(v);
        if (number <= 0)
            continue;
        const int isotope = mol.getAtomIsotope(v);
        keys.insert(isotope > 0 ? isotope * 256 + number : number);
    }
    return static_cast<int>(keys.size());
}

void MoleculeGrossFormula::fromString(Scanner& scanner, Array<int>& gross)
{
    // Empty or blank text yields all zeros. The counts are written in place, so after an error the
    // array holds what was read up to then.
    gross.clear();
    gross.expandFill(PARSED_SIZE, 0);
    scanner.skipSpace();
    // A query formula is as long as its text: a cancel must reach this loop.
    CancellationPoll cancellation;
    while (!scanner.isEOF())
    {
        if (cancellation.cancelled())
            throw Error("reading the formula has been cancelled: %s", cancellation.message());
        const int element = Element::read(scanner);
        scanner.skipSpace();
        // A symbol without digits counts once: "C2H6O" sets entry 6 to 2, entry 1 to 6 and entry 8
        // to 1. Blanks may also separate a symbol from its count, so "C 2" reads as "C2".
        int count = 1;
        if (!scanner.isEOF() && std::isdigit(scanner.lookNext()))
        {
            count = scanner.readUnsigned();
            scanner.skipSpace();
        }
        // Tested by subtraction, since the sum itself could overflow. With 5 left below the limit,
        // a count of 6 is refused and 5 is accepted.
        if (count > std::numeric_limits<int>::max() - gross[element])
            throw Error("fromString(): the count of %s is too large", Element::toString(element));
        gross[element] += count;
    }
}

void MoleculeGrossFormula::fromString(const char* text, Array<int>& gross)
{
    BufferScanner scanner(text);
    fromString(scanner, gross);
}

bool MoleculeGrossFormula::equal(const Array<int>& a, const Array<int>& b)
{
    // Both arrays need at least 119 entries. Stopping there lets a collected array of 122 be
    // compared with a parsed one, and leaves R-sites out of the comparison.
    for (int i = 1; i < PARSED_SIZE; i++)
        if (a[i] != b[i])
            return false;
    return true;
}

bool MoleculeGrossFormula::leq(const Array<int>& a, const Array<int>& b)
{
    // An element missing from b has the count 0 there, so a single nitrogen in a fails against a
    // formula without nitrogen.
    for (int i = 1; i < PARSED_SIZE; i++)
        if (a[i] > b[i])
            return false;
    return true;
}

bool MoleculeGrossFormula::geq(const Array<int>& a, const Array<int>& b)
{
    for (int i = 1; i < PARSED_SIZE; i++)
        if (b[i] > 0 && a[i] < b[i])
            return false;
    return true;
}
