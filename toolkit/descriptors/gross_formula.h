// MoleculeGrossFormula: counts the atoms of a molecule by element (the gross formula),
// prints such counts in plain, Hill or IUPAC order, reads a formula back from text and
// compares two counts. The cartridge stores the plain text of every record and runs its
// gross-formula search (exact, at most, at least) through fromString and the comparisons.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "base/ptr_array.h"
#include "descriptors/gross_formula_unit.h"

namespace velmor
{
    class ArrayOutput;
    class BaseMolecule;
    class Output;
    class Scanner;

    // A gross array is indexed by element number (1 to 118, implicit hydrogens counted as
    // element 1); collect makes 122 entries, entry 121 counting R-sites.
    class MoleculeGrossFormula
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "gross formula: ");

        static constexpr int RSITE_ENTRY = 121;
        static constexpr int COLLECTED_SIZE = 122;
        static constexpr int PARSED_SIZE = 119;

        // One unit for the atoms outside repeating units, then one per SRU S-group. Only
        // selected atoms count when some are selected.
        static std::unique_ptr<PtrArray<GrossFormulaUnit>> collect(BaseMolecule& mol, bool add_isotopes);
        // The first unit as a gross array: atoms of repeating units are left out.
        static void collect(BaseMolecule& mol, Array<int>& gross);

        // Hydrogen last ("C2 O H6"): the cartridge appends to this text, so it must keep
        // this order rather than Hill's. Zero-terminated.
        static void toString(const Array<int>& gross, Array<char>& out, bool add_rsites);
        static void toString(PtrArray<GrossFormulaUnit>& units, Array<char>& out, bool add_rsites);
        // Hill order ("C2 H6 O"), or the IUPAC style without blanks ("C2H6O"); repeating
        // units follow in parentheses with their subscripts.
        static void toString_Hill(PtrArray<GrossFormulaUnit>& units, Array<char>& out, bool add_rsites, bool iupac);
        static void toStringType(const GrossFormulaUnit& unit, ArrayOutput& out, bool add_rsites, bool iupac);

        // Element symbols, each with an optional count, blanks between them allowed; the
        // counts of a repeated element add up. 119 entries.
        static void fromString(Scanner& scanner, Array<int>& gross);
        static void fromString(const char* text, Array<int>& gross);

        // Entries 1 to 118 only; geq looks only where b is positive.
        static bool equal(const Array<int>& a, const Array<int>& b);
        static bool leq(const Array<int>& a, const Array<int>& b);
        static bool geq(const Array<int>& a, const Array<int>& b);

    protected:
        struct _ElemCounter
        {
            int elem;
            int isotope; // 0: none
            int count;
        };

        using _Ordering = int (*)(const _ElemCounter&, const _ElemCounter&, void*);

        // Distinct element-and-isotope keys over the real atoms.
        static int _isotopeCount(BaseMolecule& mol);

        // Negative when the first record comes first; records with count 0 go last.
        static int _cmp(const _ElemCounter& a, const _ElemCounter& b, void* context);
        static int _cmp_hill(const _ElemCounter& a, const _ElemCounter& b, void* context);
        static int _cmp_hill_no_carbon(const _ElemCounter& a, const _ElemCounter& b, void* context);

        static void _toString(const Array<int>& gross, ArrayOutput& out, _Ordering ordering, bool add_rsites);
        static void _toString(const std::map<int, int>& counts, ArrayOutput& out, _Ordering ordering, bool add_rsites);
        static void _toStringIUPAC(const std::map<int, int>& counts, ArrayOutput& out, _Ordering ordering);

    private:
        static void _collectQuery(BaseMolecule& mol, Array<int>& gross);
        static bool _hasSelection(BaseMolecule& mol);
        // Marks the atoms of the first count SRU S-groups.
        static void _markRepeatingUnits(BaseMolecule& mol, int count, Array<char>& marks);
        static void _records(const std::map<int, int>& counts, Array<_ElemCounter>& records, _Ordering ordering);
        static void _writeCount(Output& out, int count);
    };
}
