// Element: the toolkit's periodic table. Symbols, periods and groups of the elements
// 1-118, their isotopes with relative masses, natural abundances and standard atomic
// weights, and the small valence rules that implicit-hydrogen counting, the dative-bond
// model and the aromatizer share. Also the one entry point from molecule code to the
// valence models.
#pragma once

#include <array>
#include <map>
#include <optional>

#include "base/exception.h"
#include "molecule/valence_mode.h"
#include "molecule/valence_result.h"

namespace velmor
{
    class Scanner;

    // One process-wide object, built completely on first use (thread-safe) and read-only
    // afterwards; every public operation is static and may run on any thread. Element
    // number 0 stands for "no element": its record is all zero and its symbol empty.
    class Element
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "element: ");

        // Key of the isotope table. Isotope -1 is the natural composition of the element,
        // which therefore sorts before all of its nuclides.
        struct IsotopeKey
        {
            int element;
            int isotope;

            bool operator<(const IsotopeKey& other) const;
        };

        using ValenceModeProvider = ValenceMode (*)();

        Element(const Element&) = delete;
        Element& operator=(const Element&) = delete;

        // Symbols. "D" and "T" are output only: no lookup accepts them.
        static const char* toString(int element);
        static const char* toString(int element, int isotope);
        static int fromString(const char* name);
        static int fromString2(const char* name); // -1 when unknown
        static int fromChar(char c);
        static int fromTwoChars(char c1, char c2);
        static int fromTwoChars2(char c1, char c2);
        // c2 < 0 means there is no second character.
        static int fromTwoChars2(char c1, int c2);
        // Reads one letter, and a following lower-case letter too.
        static int read(Scanner& scanner);

        // Short-form group 1-8 (main-group column) and period 1-7.
        static int group(int element);
        static int period(int element);

        static bool isHalogen(int element);
        static bool isMetal(int element);
        static bool canBeAromatic(int element);

        static int baseValence(int electrons);
        static int electrons(int element, int charge);
        static int orbitals(int element, bool useDOrbitals);
        static int radicalElectrons(int radical);
        static int radicalOrbitals(int radical);
        static int getMaximumConnectivity(int element, int charge, int radical, bool useDOrbitals);

        // Delegates to ValenceModel::calcValence of the mode; without a mode, of the
        // installed provider's mode, or the default rules when none is installed.
        static bool calcValence(int element, int charge, int radical, int connectivity, int& valence,
                                int& hydrogens, bool toThrow, bool* failed = nullptr,
                                std::optional<ValenceMode> mode = std::nullopt);
        // calcValence with the throw flag clear, as a record.
        static ValenceResult calcValenceResult(int element, int charge, int radical, int connectivity,
                                               std::optional<ValenceMode> mode = std::nullopt);
        // The valence used up by the drawn bonds, the charge and the radical.
        static int calcValenceMinusHyd(int element, int charge, int radical, int connectivity);
        // -1 when no rule applies.
        static int calcValenceOfAromaticAtom(int element, int charge, int aromaticBonds, int minConnectivity);
        static int getNumOuterElectrons(int element);

        static int getDefaultIsotope(int element);
        static int getMostAbundantIsotope(int element);
        static void getMinMaxIsotopeIndex(int element, int& lowest, int& highest);
        // Isotope -1: the natural composition, i.e. the standard atomic weight.
        static double getRelativeIsotopicMass(int element, int isotope);
        static double getStandardAtomicWeight(int element);
        // False when the table has no such entry.
        static bool getIsotopicComposition(int element, int isotope, double& abundance);

        // Meant to be installed once, before any valence calculation; not synchronised.
        static void setDefaultValenceModeProvider(ValenceModeProvider provider);

    private:
        friend class ElementTestAccess;

        struct _Record
        {
            char symbol[3];
            int group;
            int period;
            int naturalIsotope;      // the standard-weight isotope: -1 natural composition, else mass number
            int defaultIsotope;      // mass number
            int mostAbundantIsotope; // mass number
            int lowestIsotope;       // smallest listed mass number
            int highestIsotope;      // largest listed mass number
        };

        struct _IsotopeValue
        {
            double mass;      // unified atomic mass units
            double abundance; // percent; 0 for no natural occurrence and for the natural composition
        };

        struct _SymbolLess
        {
            bool operator()(const char* a, const char* b) const;
        };

        static constexpr int _RECORD_COUNT = 119;

        Element();
        ~Element();

        static Element& _instance();

        void _initAllPeriodic();
        void _initAllIsotopes();
        void _initDefaultIsotopes();
        void _registerElement(int element, const char* symbol, int period, int group);
        void _addElementIsotope(int element, int isotope, double mass, double abundance);
        double _getRelativeIsotopicMass(int element, int isotope) const;
        double _getStandardAtomicWeight(int element) const;

        // Checked access: an index outside 0..118 throws std::out_of_range.
        _Record& _record(int element);
        const _Record& _record(int element) const;

        const char* _toString(int element) const;
        int _lookup(const char* name) const; // -1 when unknown

        // Keys point to static symbol texts, compared byte-wise.
        std::map<const char*, int, _SymbolLess> _symbols;
        std::array<_Record, _RECORD_COUNT> _records;
        std::map<IsotopeKey, _IsotopeValue> _isotopes;

        static ValenceModeProvider _defaultValenceModeProvider;
    };
}
