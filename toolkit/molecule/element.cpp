/*
 * Answers questions about chemical elements from one table built on first use. The constructor
 * registers symbols, periods and groups, then loads the isotopes, then picks each element's
 * default, most abundant, lowest and highest isotope from them. The public static functions reach
 * the table through _instance(), and the code here only reads it after the build. Electron,
 * orbital and connectivity counts are computed from group and period, aromatic valences come from
 * a constant rule list, and the general valence calculation is handed to ValenceModel. The valence
 * mode provider is shared state apart from the table and can change at run time.
 */
#include "molecule/element.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/scanner.h"
#include "molecule/element_isotope_table.h"
#include "molecule/valence_model.h"

namespace velmor
{
    namespace
    {
        // Indexed by atomic number; these texts are the keys of the symbol index.
        const char* const SYMBOLS[] = {
            "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
            "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga",
            "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag",
            "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu",
            "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au",
            "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am",
            "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg",
            "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

        // A dropped or doubled symbol would shift all later elements to wrong numbers; the count
        // catches that at compile time.
        static_assert(sizeof(SYMBOLS) / sizeof(SYMBOLS[0]) == 119, "one symbol per element 0-118");

        // Atomic number of the last element of each period 1-7.
        const int PERIOD_ENDS[] = {2, 10, 18, 36, 54, 86, 118};

        // Where an element stands in the long-form table.
        struct Position
        {
            int period;
            int column;      // IUPAC group 1-18; 0 for the lanthanides and actinides
            int indexInPeriod; // 1-based
        };

        // Moves start to the first element of each period until the period holds the element. Iron
        // (26) moves start through 3, 11 and 19, which gives period 4, index 8 and column 8. The
        // element must be 1 to 118, since a larger one would run past PERIOD_ENDS.
        Position positionOf(int element)
        {
            int period = 1;
            int start = 1;
            while (element > PERIOD_ENDS[period - 1])
            {
                start = PERIOD_ENDS[period - 1] + 1;
                period++;
            }
            const int index = element - start + 1;
            // Periods 2 and 3 have no d-block, so boron with index 3 stands in column 13. Periods
            // 6 and 7 hold 15 extra f-block elements, so hafnium with index 18 stands in column 4.
            int column;
            if (period == 1)
                column = index == 1 ? 1 : 18;
            else if (period <= 3)
                column = index <= 2 ? index : index + 10;
            else if (period <= 5)
                column = index;
            else if (index <= 2)
                column = index;
            else if (index <= 17)
                column = 0; // La-Lu, Ac-Lr
            else
                column = index - 14;
            return {period, column, index};
        }

        // The short-form group of the valence and aromaticity rules.
        int shortGroup(int column)
        {
            // The lanthanides and actinides all count as group 3.
            if (column == 0)
                return 3;
            if (column <= 7)
                return column;
            // Columns 8 to 10 fold into one group, so iron, cobalt and nickel are all 8.
            if (column <= 10)
                return 8;
            return column - 10; // 11-12 give 1-2, 13-18 give 3-8
        }

        // Outer electrons of the neutral atom as the bonding rules count them.
        int outerElectrons(int element)
        {
            // Must come before positionOf, which would put 0 in column 18 and so lead to 8
            // electrons.
            if (element == 0)
                return 0;
            const Position p = positionOf(element);
            // Helium stands in column 18 but has two electrons, not the eight its column would
            // give.
            if (element == 2)
                return 2;
            if (p.column == 0)
            {
                // f-block: La 3, Ce 4 ... Tm 15, then Yb 2, Lu 3 (and alike for Ac-Lr).
                if (p.indexInPeriod <= 15)
                    return p.indexInPeriod;
                return p.indexInPeriod == 16 ? 2 : 3;
            }
            // Unlike shortGroup, columns 9 and 10 keep their own count: nickel has 10 here but
            // belongs to group 8.
            if (p.column <= 10)
                return p.column;
            return p.column - 10; // 11-12 give 1-2, 13-18 give 3-8
        }

        const int ELEM_H = 1;
        const int ELEM_He = 2;
        const int ELEM_B = 5;
        const int ELEM_C = 6;
        const int ELEM_N = 7;
        const int ELEM_O = 8;
        const int ELEM_Al = 13;
        const int ELEM_Si = 14;
        const int ELEM_P = 15;
        const int ELEM_S = 16;
        const int ELEM_Cl = 17;
        const int ELEM_Ga = 31;
        const int ELEM_As = 33;
        const int ELEM_Se = 34;
        const int ELEM_Br = 35;
        const int ELEM_In = 49;
        const int ELEM_Te = 52;
        const int ELEM_I = 53;
        const int ELEM_Po = 84;
        const int ELEM_At = 85;

        // A rule of calcValenceOfAromaticAtom; charge ANY_CHARGE matches every charge.
        const int ANY_CHARGE = INT_MIN;

        // One row applies when element, charge and number of aromatic bonds agree and the
        // connectivity lies in the range, both ends included.
        struct AromaticValenceRule
        {
            int element;
            int charge;
            int aromaticBonds;
            int connectivityFrom;
            int connectivityTo; // inclusive
            int valence;
        };

        // Searched from the top, and the first match wins. Order matters where ranges overlap:
        // sulfur with four aromatic bonds gives 4 at connectivity 4, and any other connectivity
        // falls to the wider row below and gives 6. Put a narrow row before the wide one.
        const AromaticValenceRule AROMATIC_VALENCE_RULES[] = {
            {ELEM_S, 0, 2, 2, 2, 2},
            {ELEM_S, 0, 2, 3, 4, 4},
            {ELEM_S, 0, 2, 5, INT_MAX, 6},
            {ELEM_S, 0, 3, 0, 4, 4},
            {ELEM_S, 0, 3, 5, INT_MAX, 6},
            {ELEM_S, 0, 4, 4, 4, 4},
            {ELEM_S, 0, 4, 0, INT_MAX, 6},
            {ELEM_S, 1, 2, 2, 2, 3},
            {ELEM_S, 1, 2, 3, 4, 5},
            {ELEM_P, 0, 2, 2, 3, 3},
            {ELEM_P, 0, 2, 4, 4, 5},
            {ELEM_P, 0, 3, 3, 3, 3},
            {ELEM_P, 0, 3, 5, 5, 5},
            {ELEM_P, 0, 4, 4, 4, 5},
            {ELEM_P, 1, 2, 3, 3, 4},
            {ELEM_P, -1, 2, 2, 2, 2},
            {ELEM_Se, 0, 2, 2, 2, 2},
            {ELEM_Se, 0, 2, 3, 4, 4},
            {ELEM_Se, 1, 2, 2, 3, 3},
            {ELEM_As, 0, 2, 2, 3, 3},
            // Divalent aromatic tellurium counts as 3, unlike sulfur and selenium.
            {ELEM_Te, 0, 2, 2, 2, 3},
            {ELEM_Te, 0, 2, 4, 4, 4},
            {ELEM_Te, 0, 4, 4, 4, 4},
            {ELEM_Te, 1, 2, 3, 3, 3},
            {ELEM_B, ANY_CHARGE, 2, 3, 3, 3},
            {ELEM_Si, ANY_CHARGE, 2, 3, 3, 4},
        };
    }

    // While this is null, calcValence falls back to ValenceMode::DEFAULT.
    Element::ValenceModeProvider Element::_defaultValenceModeProvider = nullptr;

    // Sorts by element, then by isotope, so the isotopes of an element come in rising mass number
    // with its -1 entry first. _initDefaultIsotopes relies on this order to settle ties.
    bool Element::IsotopeKey::operator<(const IsotopeKey& other) const
    {
        if (element != other.element)
            return element < other.element;
        return isotope < other.isotope;
    }

    // Compares the characters. Comparing the pointers would find a name only when the caller
    // passed the very pointer that was registered.
    bool Element::_SymbolLess::operator()(const char* a, const char* b) const
    {
        return std::strcmp(a, b) < 0;
    }

    Element::Element() : _records{}
    {
        // Has to run before the isotopes are loaded: the error for a missing mass names the
        // element by its registered symbol.
        _initAllPeriodic();
        _initAllIsotopes();
    }

    // Members go in reverse order of declaration: the isotope table, then the symbol index.
    Element::~Element() = default;

    Element& Element::_instance()
    {
        // A constructor that throws leaves the static uninitialised, so the next caller
        // retries the build.
        static Element instance;
        return instance;
    }

    // Serves the build, which writes records; the const form below serves queries. Both throw
    // std::out_of_range for a bad number, so group(-1) fails that way, while toString(-1) throws
    // Error.
    Element::_Record& Element::_record(int element)
    {
        if (element < 0 || element >= _RECORD_COUNT)
            throw std::out_of_range("invalid array<T, N> subscript");
        return _records[element];
    }

    const Element::_Record& Element::_record(int element) const
    {
        if (element < 0 || element >= _RECORD_COUNT)
            throw std::out_of_range("invalid array<T, N> subscript");
        return _records[element];
    }

    void Element::_registerElement(int element, const char* symbol, int period, int group)
    {
        _Record& record = _record(element);
        std::strncpy(record.symbol, symbol, sizeof(record.symbol) - 1);
        // strncpy writes no terminator when the text fills the space it is given, so the last byte
        // is set by hand.
        record.symbol[sizeof(record.symbol) - 1] = '\0';
        record.group = group;
        record.period = period;
        // The map keeps the pointer and not a copy of the text, so symbol must outlive the table;
        // the literals in SYMBOLS do.
        _symbols[symbol] = element;
    }

    void Element::_initAllPeriodic()
    {
        // Starts at 1 because positionOf has no place for 0.
        for (int element = 1; element < _RECORD_COUNT; element++)
        {
            const Position p = positionOf(element);
            _registerElement(element, SYMBOLS[element], p.period, shortGroup(p.column));
        }
    }

    void Element::_addElementIsotope(int element, int isotope, double mass, double abundance)
    {
        // A repeated element and isotope pair replaces the earlier values.
        _isotopes[IsotopeKey{element, isotope}] = _IsotopeValue{mass, abundance};
    }

    // Settles where each element's standard weight is found. The nuclide list names an isotope
    // whose mass serves as the weight; a table row with isotope -1 holds the weight itself. The
    // rows come second, so an element found in both uses its -1 row.
    void Element::_initAllIsotopes()
    {
        for (int i = 0; i < ELEMENT_WEIGHT_NUCLIDE_COUNT; i++)
            _record(ELEMENT_WEIGHT_NUCLIDES[i].element).naturalIsotope = ELEMENT_WEIGHT_NUCLIDES[i].isotope;

        for (int i = 0; i < ELEMENT_ISOTOPE_ROW_COUNT; i++)
        {
            const ElementIsotopeRow& row = ELEMENT_ISOTOPE_ROWS[i];
            if (row.isotope == -1)
                _record(row.element).naturalIsotope = -1;
            _addElementIsotope(row.element, row.isotope, row.mass, row.abundance);
        }
        // Must come last: the choice measures every isotope against the standard weight, which
        // needs the rows and naturalIsotope in place.
        _initDefaultIsotopes();
    }

    // Chooses in three passes: reset the records, scan the isotope map once, then apply overrides
    // and fallbacks. The two arrays hold the smallest distance and the largest abundance met so
    // far for each element.
    void Element::_initDefaultIsotopes()
    {
        double bestDistance[_RECORD_COUNT];
        double bestAbundance[_RECORD_COUNT];
        for (int element = 1; element < _RECORD_COUNT; element++)
        {
            _Record& record = _records[element];
            record.defaultIsotope = -1;
            record.mostAbundantIsotope = -1;
            // The limits start on the wrong side of any real mass number, so the first isotope
            // replaces both.
            record.lowestIsotope = 10000;
            record.highestIsotope = 0;
            bestDistance[element] = 1000000;
            bestAbundance[element] = 0;
        }

        for (const auto& entry : _isotopes)
        {
            const int element = entry.first.element;
            const int isotope = entry.first.isotope;
            // The -1 entry is a weight and no nuclide. Left in, it would lie at distance 0 from
            // the standard weight and win.
            if (isotope == -1)
                continue;
            _Record& record = _record(element);
            // The default is the isotope nearest in mass to the standard weight: for 35.45, masses
            // 34.97 and 36.97 lie 0.48 and 1.52 away, so the first is taken.
            const double distance = std::fabs(entry.second.mass - _getStandardAtomicWeight(element));
            // Strictly smaller: on a tie the lower mass number, seen first, stays.
            if (distance < bestDistance[element])
            {
                bestDistance[element] = distance;
                record.defaultIsotope = isotope;
            }
            if (isotope < record.lowestIsotope)
                record.lowestIsotope = isotope;
            if (isotope > record.highestIsotope)
                record.highestIsotope = isotope;
            // The best value starts at 0 and the test is strict, so an isotope of abundance 0 is
            // never chosen here.
            if (entry.second.abundance > bestAbundance[element])
            {
                bestAbundance[element] = entry.second.abundance;
                record.mostAbundantIsotope = isotope;
            }
        }

        for (int element = 1; element < _RECORD_COUNT; element++)
        {
            _Record& record = _records[element];
            // A nuclide named as the source of the weight takes precedence over the nearest mass.
            if (record.naturalIsotope != -1)
                record.defaultIsotope = record.naturalIsotope;
            // Runs after the override above so that an element without abundances gets its final
            // default.
            if (record.mostAbundantIsotope == -1)
                record.mostAbundantIsotope = record.defaultIsotope;
            // Reached with -1 when an element has neither an isotope row nor a named nuclide. The
            // throw leaves the constructor, so no half-built table is ever handed out.
            if (record.defaultIsotope == -1)
                throw Error("default isotope is not set on element #%d", element);
        }
    }

    // Isotope -1 is a valid argument for elements that have a row of that number, and gives the
    // standard weight. _getStandardAtomicWeight depends on this.
    double Element::_getRelativeIsotopicMass(int element, int isotope) const
    {
        const auto it = _isotopes.find(IsotopeKey{element, isotope});
        if (it == _isotopes.end())
            throw Error("getRelativeIsotopicMass: isotope (%s, %d) not found", _toString(element), isotope);
        return it->second.mass;
    }

    // naturalIsotope is either -1, which finds the weight row, or the nuclide whose mass stands
    // for the weight; one lookup serves both.
    double Element::_getStandardAtomicWeight(int element) const
    {
        return _getRelativeIsotopicMass(element, _record(element).naturalIsotope);
    }

    // The match is exact and case-sensitive: "Cl" is found, "CL" gives -1.
    int Element::_lookup(const char* name) const
    {
        const auto it = _symbols.find(name);
        return it == _symbols.end() ? -1 : it->second;
    }

    // The build itself reports through this form: going through _instance() while the
    // instance is being constructed would re-enter its initialisation.
    const char* Element::_toString(int element) const
    {
        if (element < 0 || element >= _RECORD_COUNT)
            throw Error("bad element number: %d", element);
        return _records[element].symbol;
    }

    const char* Element::toString(int element)
    {
        return _instance()._toString(element);
    }

    // Works one way only. "D" and "T" are not in the symbol index, so fromString("D") throws.
    const char* Element::toString(int element, int isotope)
    {
        if (element == ELEM_H && isotope == 2)
            return "D";
        if (element == ELEM_H && isotope == 3)
            return "T";
        return toString(element);
    }

    // Throws for an unknown name; fromString2 reports the same case as -1, for callers that are
    // only trying a name.
    int Element::fromString(const char* name)
    {
        const int element = fromString2(name);
        if (element == -1)
            throw Error("fromString(): element %s not supported", name);
        return element;
    }

    int Element::fromString2(const char* name)
    {
        return _instance()._lookup(name);
    }

    int Element::fromChar(char c)
    {
        const char name[2] = {c, '\0'};
        return fromString(name);
    }

    int Element::fromTwoChars(char c1, char c2)
    {
        const char name[3] = {c1, c2, '\0'};
        return fromString(name);
    }

    int Element::fromTwoChars2(char c1, char c2)
    {
        const char name[3] = {c1, c2, '\0'};
        return fromString2(name);
    }

    int Element::fromTwoChars2(char c1, int c2)
    {
        // A negative c2 means there is no second character; the cast below would turn it into an
        // ordinary char.
        if (c2 < 0)
            return -1;
        return fromTwoChars2(c1, static_cast<char>(c2));
    }

    // Consumes a second character only if it is a lower-case letter. "Cl" is read whole, while
    // "CO" gives carbon and leaves the O. There is no retry with one letter, so "Cc" throws.
    int Element::read(Scanner& scanner)
    {
        const char c1 = scanner.readChar();
        const int next = scanner.lookNext();
        // Lower case by the "C" locale, independent of the process locale.
        if (next >= 'a' && next <= 'z')
            return fromTwoChars(c1, scanner.readChar());
        return fromChar(c1);
    }

    // The short-form group 1 to 8 and not the IUPAC column: chlorine gives 7, copper 1, iron 8.
    int Element::group(int element)
    {
        return _instance()._record(element).group;
    }

    int Element::period(int element)
    {
        return _instance()._record(element).period;
    }

    // Ends at astatine; element 117 is not counted.
    bool Element::isHalogen(int element)
    {
        return element == 9 || element == ELEM_Cl || element == ELEM_Br || element == ELEM_I || element == ELEM_At;
    }

    // Covers columns 1 to 12 with the f-block, hydrogen excepted. The metals of later columns,
    // such as aluminium (13), tin (50) and lead (82), give false.
    bool Element::isMetal(int element)
    {
        return (element >= 3 && element <= 4) || (element >= 11 && element <= 12) ||
               (element >= 19 && element <= 30) || (element >= 37 && element <= 48) ||
               (element >= 55 && element <= 80) || (element >= 87 && element <= 112);
    }

    bool Element::canBeAromatic(int element)
    {
        // Groups 13-17 of periods 2-6.
        return (element >= 5 && element <= 9) || (element >= 13 && element <= 17) ||
               (element >= 31 && element <= 35) || (element >= 49 && element <= 53) ||
               (element >= 81 && element <= 85);
    }

    // Up to four electrons can all bond; from five on, the gaps in the octet count: 4 gives 4, 5
    // gives 3, 7 gives 1.
    int Element::baseValence(int electrons)
    {
        return electrons < 5 ? electrons : 8 - electrons;
    }

    int Element::electrons(int element, int charge)
    {
        const int g = group(element);
        // Helium is in group 8 of the table but has only two electrons.
        if (element == ELEM_He)
            return 2 - charge;
        return g - charge;
    }

    // One s orbital, two for group 2, four for s and p, or nine with d. Group comes from the short
    // form, so copper gets 1 and zinc 2 like the main-group metals. The d orbitals need period 3
    // or later and group 4 or higher.
    int Element::orbitals(int element, bool useDOrbitals)
    {
        const _Record& record = _instance()._record(element);
        if (record.group == 1)
            return 1;
        if (record.group == 2)
            return 2;
        if (useDOrbitals && record.period > 2 && record.group >= 4)
            return 9;
        return 4;
    }

    // A code outside 1 to 3 adds no electrons, although radicalOrbitals still counts one orbital
    // for any nonzero code.
    int Element::radicalElectrons(int radical)
    {
        if (radical == 2)
            return 1;
        if (radical == 1 || radical == 3)
            return 2;
        return 0;
    }

    int Element::radicalOrbitals(int radical)
    {
        return radical != 0 ? 1 : 0;
    }

    // Each orbital takes one bonding electron, and electrons beyond the orbitals form lone pairs
    // that each cost a bond. Carbon has 4 electrons in 4 orbitals and gives 4; nitrogen has 5 in 4
    // and gives 2 * 4 - 5 = 3. Sulfur gives 2 without d orbitals and 6 with them. A radical takes
    // away its electrons and one orbital.
    int Element::getMaximumConnectivity(int element, int charge, int radical, bool useDOrbitals)
    {
        const int g = element == ELEM_He ? 2 : group(element);
        const int e = g - charge - radicalElectrons(radical);
        const int o = orbitals(element, useDOrbitals) - (radical != 0 ? 1 : 0);
        return e <= o ? e : 2 * o - e;
    }

    bool Element::calcValence(int element, int charge, int radical, int connectivity, int& valence, int& hydrogens,
                              bool toThrow, bool* failed, std::optional<ValenceMode> mode)
    {
        // An explicit mode wins, then the provider, then DEFAULT. The provider is asked on each
        // call without a mode, so a change in its answer takes effect at once.
        ValenceMode chosen = ValenceMode::DEFAULT;
        if (mode.has_value())
            chosen = *mode;
        else if (_defaultValenceModeProvider != nullptr)
            chosen = _defaultValenceModeProvider();
        return ValenceModel::instance(chosen).calcValence(element, charge, radical, connectivity, valence, hydrogens,
                                                          toThrow, failed);
    }

    ValenceResult Element::calcValenceResult(int element, int charge, int radical, int connectivity,
                                             std::optional<ValenceMode> mode)
    {
        ValenceResult result;
        // Passes false for toThrow so that a failure is reported in the fields of the result.
        result.valid = calcValence(element, charge, radical, connectivity, result.valence, result.hydrogens, false,
                                   &result.failed, mode);
        return result;
    }

    // Counts connections and radical electrons, and adds the size of the charge unless one of the
    // cases below applies. A carbon of charge 1 with three connections gives 4, and so does a
    // nitrogen of charge 1 with four, because group 5 cations add nothing.
    int Element::calcValenceMinusHyd(int element, int charge, int radical, int connectivity)
    {
        const int g = group(element);
        const int base = connectivity + radicalElectrons(radical);

        // Such an anion can hold four bonds without the charge adding to them. With five, the test
        // fails and the general rule gives 5 + 1 = 6.
        if (g == 3 && (element == ELEM_B || element == ELEM_Al || element == ELEM_Ga || element == ELEM_In) &&
            charge == -1 && base <= 4)
            return base;
        if (g == 5 && (charge == 1 || charge == 2))
            return base;
        if (element == ELEM_O && charge >= 1)
            return base;
        if ((element == ELEM_S || element == ELEM_Se || element == ELEM_Po) && (charge == -1 || charge == 1))
            return base;
        if ((element == ELEM_Cl || element == ELEM_Br || element == ELEM_I || element == ELEM_At) && charge == 1)
            return base;
        // Chloride with no connection ends here and gives 0 + 1 = 1.
        return base + std::abs(charge);
    }

    // Carbon, nitrogen and oxygen are settled from element and charge alone; other elements need a
    // matching rule. Neutral sulfur with two aromatic bonds gives 2 at connectivity 2, 4 at 3 or
    // 4, and 6 above that. The result -1 means no rule fits and must not be used as a valence.
    int Element::calcValenceOfAromaticAtom(int element, int charge, int aromaticBonds, int minConnectivity)
    {
        if (element == ELEM_C)
            return 4;
        if (element == ELEM_N)
            return charge == 1 ? 4 : 3;
        if (element == ELEM_O)
            return charge >= 1 ? 3 : 2;

        for (const AromaticValenceRule& rule : AROMATIC_VALENCE_RULES)
        {
            if (rule.element == element && (rule.charge == ANY_CHARGE || rule.charge == charge) &&
                rule.aromaticBonds == aromaticBonds && minConnectivity >= rule.connectivityFrom &&
                minConnectivity <= rule.connectivityTo)
                return rule.valence;
        }
        return -1;
    }

    int Element::getNumOuterElectrons(int element)
    {
        // Checked here because outerElectrons does no range check of its own and positionOf needs
        // a number within the table.
        if (element < 0 || element >= _RECORD_COUNT)
            throw Error("element number %d out of valid range for outer electrons", element);
        return outerElectrons(element);
    }

    int Element::getDefaultIsotope(int element)
    {
        return _instance()._record(element).defaultIsotope;
    }

    int Element::getMostAbundantIsotope(int element)
    {
        return _instance()._record(element).mostAbundantIsotope;
    }

    // The range covers every isotope listed for the element, including those of abundance 0.
    void Element::getMinMaxIsotopeIndex(int element, int& lowest, int& highest)
    {
        const _Record& record = _instance()._record(element);
        lowest = record.lowestIsotope;
        highest = record.highestIsotope;
    }

    double Element::getRelativeIsotopicMass(int element, int isotope)
    {
        return _instance()._getRelativeIsotopicMass(element, isotope);
    }

    double Element::getStandardAtomicWeight(int element)
    {
        return _instance()._getStandardAtomicWeight(element);
    }

    // An unknown isotope returns false and leaves abundance untouched; a listed one with abundance
    // 0 returns true and sets it to 0.
    bool Element::getIsotopicComposition(int element, int isotope, double& abundance)
    {
        const Element& table = _instance();
        const auto it = table._isotopes.find(IsotopeKey{element, isotope});
        if (it == table._isotopes.end())
            return false;
        abundance = it->second.abundance;
        return true;
    }

    // Affects later calcValence calls that name no mode, for all callers. Null restores
    // ValenceMode::DEFAULT.
    void Element::setDefaultValenceModeProvider(ValenceModeProvider provider)
    {
        _defaultValenceModeProvider = provider;
    }
}
