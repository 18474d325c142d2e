// The gross-formula printers: plain order (hydrogen last), Hill order and the IUPAC style.
#include <cstring>

#include "base/array_output.h"
#include "descriptors/gross_formula.h"
#include "molecule/element.h"

using namespace velmor;

namespace
{
    constexpr int HYDROGEN = 1;
    constexpr int CARBON = 6;

    // Count 0 sorts after everything else; 0 when neither or both are empty.
    int emptyLast(int countA, int countB)
    {
        // Counts 0 and 3 give 1, so the empty record goes behind the filled one.
        if (countA == 0 && countB != 0)
            return 1;
        if (countA != 0 && countB == 0)
            return -1;
        return 0;
    }

    // No isotope first, then ascending mass number.
    int byIsotope(int a, int b)
    {
        if (a == b)
            return 0;
        if (a == 0)
            return -1;
        if (b == 0)
            return 1;
        return a < b ? -1 : 1;
    }
}

// Ascending element number with hydrogen moved to the end: six carbons, six hydrogens and one
// oxygen print as "C6 O H6".
int MoleculeGrossFormula::_cmp(const _ElemCounter& a, const _ElemCounter& b, void*)
{
    // The counts must be compared before the elements, because the printers stop at the first
    // record whose count is below 1: an empty record among the filled ones would cut the formula
    // short. Two empty records are equal whatever their elements.
    const int empty = emptyLast(a.count, b.count);
    if (empty != 0 || (a.count == 0 && b.count == 0))
        return empty;
    if (a.elem != b.elem)
    {
        if (a.elem == HYDROGEN)
            return 1;
        if (b.elem == HYDROGEN)
            return -1;
        return a.elem < b.elem ? -1 : 1;
    }
    return byIsotope(a.isotope, b.isotope);
}

int MoleculeGrossFormula::_cmp_hill(const _ElemCounter& a, const _ElemCounter& b, void* context)
{
    const int empty = emptyLast(a.count, b.count);
    if (empty != 0 || (a.count == 0 && b.count == 0))
        return empty;
    // Carbon, hydrogen and the R-site entry each have a rank to themselves, so two records of
    // equal rank other than 2 share their element and only the isotope is left to compare. Rank 2
    // holds the other elements, which go by symbol.
    auto rank = [](int elem) { return elem == CARBON ? 0 : elem == HYDROGEN ? 1 : elem == RSITE_ENTRY ? 3 : 2; };
    const int rankA = rank(a.elem);
    const int rankB = rank(b.elem);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    if (rankA == 2)
        return _cmp_hill_no_carbon(a, b, context);
    return byIsotope(a.isotope, b.isotope);
}

// Byte order of the symbols puts upper-case letters before lower-case ones and a symbol
// before the longer ones it begins (B, Br, C, Cl, H).
int MoleculeGrossFormula::_cmp_hill_no_carbon(const _ElemCounter& a, const _ElemCounter& b, void*)
{
    const int empty = emptyLast(a.count, b.count);
    if (empty != 0 || (a.count == 0 && b.count == 0))
        return empty;
    if (a.elem != b.elem)
    {
        // Hydrogen has no special place here: with chlorine it gives "Cl H", with oxygen "H2 O".
        // Only the sign of the result counts, since strncmp promises no particular value.
        const int order = std::strncmp(Element::toString(a.elem), Element::toString(b.elem), 3);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return byIsotope(a.isotope, b.isotope);
}

void MoleculeGrossFormula::_writeCount(Output& out, int count)
{
    // A 32-bit value has at most 10 digits, so 12 bytes are enough; the length is passed to write,
    // so no terminator is stored.
    char digits[12];
    int length = 0;
    unsigned value = static_cast<unsigned>(count);
    // Digits come out lowest first: 120 is stored as 0, 2, 1 and reversed below. Testing at the
    // end lets 0 yield one digit.
    do
    {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[12];
    for (int i = 0; i < length; i++)
        text[i] = digits[length - 1 - i];
    out.write(text, length);
}

// Records of count 0 sort last under every ordering and end the walk, so only the others
// are sorted: the output is the same and the common case sorts a handful of records.
void MoleculeGrossFormula::_toString(const Array<int>& gross, ArrayOutput& out, _Ordering ordering, bool add_rsites)
{
    _ElemCounter records[PARSED_SIZE];
    int count = 0;
    // The index is the element number, and slot 0 is passed over. This form of the counts carries
    // no isotopes, hence the 0 in each record.
    for (int i = 1; i < PARSED_SIZE; i++)
    {
        const int n = gross[i];
        if (n != 0)
            records[count++] = _ElemCounter{i, 0, n};
    }
    // Insertion sort: few records, and already in element order apart from hydrogen.
    for (int i = 1; i < count; i++)
    {
        const _ElemCounter moving = records[i];
        int j = i;
        // Strictly greater, so equal records keep their order. With hydrogen, carbon and oxygen
        // under _cmp, carbon steps over hydrogen and then oxygen does.
        while (j > 0 && ordering(records[j - 1], moving, nullptr) > 0)
        {
            records[j] = records[j - 1];
            j--;
        }
        records[j] = moving;
    }
    bool first = true;
    for (int i = 0; i < count && records[i].count >= 1; i++)
    {
        if (!first)
            out.writeByte(' ');
        first = false;
        out.writeString(Element::toString(records[i].elem));
        if (records[i].count > 1)
            _writeCount(out, records[i].count);
    }
    if (add_rsites && gross[RSITE_ENTRY] > 0)
    {
        out.writeString(" R#");
        if (gross[RSITE_ENTRY] > 1)
            _writeCount(out, gross[RSITE_ENTRY]);
    }
}

void MoleculeGrossFormula::_records(const std::map<int, int>& counts, Array<_ElemCounter>& records, _Ordering ordering)
{
    records.clear();
    // The low 8 bits of the key are the element and the rest is the isotope: 3334 = 13 * 256 + 6
    // is carbon of mass 13. R-sites are left out, and _toString looks them up in the map itself.
    for (const auto& entry : counts)
        if (entry.first != RSITE_ENTRY)
            records.push(_ElemCounter{entry.first & 255, entry.first >> 8, entry.second});
    records.qsort(ordering, nullptr);
}

void MoleculeGrossFormula::_toString(const std::map<int, int>& counts, ArrayOutput& out, _Ordering ordering,
                                     bool add_rsites)
{
    Array<_ElemCounter> records;
    _records(counts, records, ordering);
    bool first = true;
    for (int i = 0; i < records.size() && records[i].count >= 1; i++)
    {
        const _ElemCounter& record = records[i];
        if (!first)
            out.writeByte(' ');
        first = false;
        // The mass number goes before the symbol, as in "13C". For hydrogen of mass 2 or 3 Element
        // supplies the text and no number is added; another mass gives text such as "4H".
        if (record.isotope == 0)
            out.writeString(Element::toString(record.elem));
        else if (record.elem != HYDROGEN)
            out.printf("%d%s", record.isotope, Element::toString(record.elem));
        else if (record.isotope == 2 || record.isotope == 3)
            out.writeString(Element::toString(HYDROGEN, record.isotope));
        else
            out.printf("%dH", record.isotope);
        if (record.count > 1)
            _writeCount(out, record.count);
    }
    const auto rsites = counts.find(RSITE_ENTRY);
    if (add_rsites && rsites != counts.end())
    {
        out.writeString(" R#");
        if (rsites->second > 1)
            _writeCount(out, rsites->second);
    }
}

// Unlike _toString, this puts no blanks between records, encloses a labelled record with its count
// in brackets and leaves R-sites out. Four plain carbons, two of mass 13 and six hydrogens give
// "C4[13C2]H6" under _cmp_hill.
void MoleculeGrossFormula::_toStringIUPAC(const std::map<int, int>& counts, ArrayOutput& out, _Ordering ordering)
{
    Array<_ElemCounter> records;
    _records(counts, records, ordering);
    for (int i = 0; i < records.size() && records[i].count >= 1; i++)
    {
        const _ElemCounter& record = records[i];
        if (record.isotope == 0)
        {
            out.writeString(Element::toString(record.elem));
            if (record.count > 1)
                _writeCount(out, record.count);
            continue;
        }
        out.writeByte('[');
        if (record.elem == HYDROGEN && (record.isotope == 2 || record.isotope == 3))
            out.writeString(Element::toString(HYDROGEN, record.isotope));
        else
            out.printf("%d%s", record.isotope, Element::toString(record.elem));
        if (record.count > 1)
            _writeCount(out, record.count);
        out.writeByte(']');
    }
}

void MoleculeGrossFormula::toString(const Array<int>& gross, Array<char>& out, bool add_rsites)
{
    ArrayOutput output(out);
    _toString(gross, output, _cmp, add_rsites);
    // The printers write no terminator because their callers may go on writing after them; the
    // outermost function closes the text.
    output.writeByte(0);
}

void MoleculeGrossFormula::toString(PtrArray<GrossFormulaUnit>& units, Array<char>& out, bool add_rsites)
{
    ArrayOutput output(out);
    for (int i = 0; i < units.size(); i++)
        _toString(units[i].element_counts, output, _cmp, add_rsites);
    output.writeByte(0);
}

void MoleculeGrossFormula::toStringType(const GrossFormulaUnit& unit, ArrayOutput& out, bool add_rsites, bool iupac)
{
    // Chosen for each unit on its own: with an entry under key 6 carbon and hydrogen lead,
    // otherwise hydrogen takes its alphabetical place.
    const _Ordering ordering = unit.element_counts.count(CARBON) != 0 ? _cmp_hill : _cmp_hill_no_carbon;
    if (iupac)
        _toStringIUPAC(unit.element_counts, out, ordering);
    else
        _toString(unit.element_counts, out, ordering, add_rsites);
}

void MoleculeGrossFormula::toString_Hill(PtrArray<GrossFormulaUnit>& units, Array<char>& out, bool add_rsites,
                                         bool iupac)
{
    ArrayOutput output(out);
    if (units.size() == 0)
        return;
    toStringType(units[0], output, add_rsites, iupac);
    for (int i = 1; i < units.size(); i++)
    {
        output.writeByte('(');
        toStringType(units[i], output, add_rsites, iupac);
        output.writeByte(')');
        // A subscript has no terminator, so the text runs on, as in "C2 H6(C2 H4)n". The first
        // unit's subscript is not written; its zero byte would end the text early.
        output.writeArray(units[i].subscript_text);
    }
    output.writeByte(0);
}
