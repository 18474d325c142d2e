/*
 * Works out an atom's valence and implicit hydrogens from its element, charge, radical and drawn
 * bonds. instance() picks one of two shared rule sets, and calcValence() is the entry point. It
 * accepts transition elements, and metals claimed by interceptMainGroupMetal(), as drawn; other
 * elements go through _applyElementRules(), which hands bonded noble gases to
 * _applyNobleGasRules(). A rule reports an impossible atom by returning false, often because the
 * hydrogen count came out negative, and calcValence() turns that into an exception or a fallback.
 */
#include "molecule/valence_model.h"

#include <cstdlib>

#include "molecule/biovia2017_valence_model.h"
#include "molecule/default_valence_model.h"
#include "molecule/element.h"

namespace velmor
{
    namespace
    {
        enum
        {
            ELEM_H = 1,
            ELEM_He = 2,
            ELEM_Li = 3,
            ELEM_Be = 4,
            ELEM_B = 5,
            ELEM_C = 6,
            ELEM_N = 7,
            ELEM_O = 8,
            ELEM_F = 9,
            ELEM_Ne = 10,
            ELEM_Na = 11,
            ELEM_Mg = 12,
            ELEM_Al = 13,
            ELEM_Si = 14,
            ELEM_P = 15,
            ELEM_S = 16,
            ELEM_Cl = 17,
            ELEM_Ar = 18,
            ELEM_K = 19,
            ELEM_Ca = 20,
            ELEM_Ga = 31,
            ELEM_Ge = 32,
            ELEM_As = 33,
            ELEM_Se = 34,
            ELEM_Br = 35,
            ELEM_Kr = 36,
            ELEM_Rb = 37,
            ELEM_Sr = 38,
            ELEM_In = 49,
            ELEM_Sn = 50,
            ELEM_Sb = 51,
            ELEM_Te = 52,
            ELEM_I = 53,
            ELEM_Xe = 54,
            ELEM_Cs = 55,
            ELEM_Ba = 56,
            ELEM_Tl = 81,
            ELEM_Pb = 82,
            ELEM_Bi = 83,
            ELEM_Po = 84,
            ELEM_At = 85,
            ELEM_Rn = 86,
            ELEM_Fr = 87,
            ELEM_Ra = 88,
            ELEM_Og = 118
        };

        // d-block and f-block: their valence is whatever is drawn.
        bool isTransitionOrInnerTransition(int element)
        {
            return (element >= 21 && element <= 30) || (element >= 39 && element <= 48) ||
                   (element >= 57 && element <= 80) || (element >= 89 && element <= 112);
        }

        bool isAlkaliMetalOrFluorine(int element)
        {
            return element == ELEM_Li || element == ELEM_Na || element == ELEM_K || element == ELEM_Rb ||
                   element == ELEM_Cs || element == ELEM_Fr || element == ELEM_F;
        }

        bool isAlkalineEarthMetal(int element)
        {
            return element == ELEM_Be || element == ELEM_Mg || element == ELEM_Ca || element == ELEM_Sr ||
                   element == ELEM_Ba || element == ELEM_Ra;
        }

        bool isNobleGas(int element)
        {
            return element == ELEM_He || element == ELEM_Ne || element == ELEM_Ar || element == ELEM_Kr ||
                   element == ELEM_Xe || element == ELEM_Rn || element == ELEM_Og;
        }

        // Valences 2, 4, 6 of the neutral chalcogens by the electrons used.
        int evenValence(int used)
        {
            // Three electrons used give valence 4, which leaves room for one hydrogen. Above 6 the
            // answer stays 6, so the caller's subtraction goes negative and the atom is rejected.
            return used <= 2 ? 2 : (used <= 4 ? 4 : 6);
        }
    }

    ValenceModel::~ValenceModel() = default;

    const ValenceModel& ValenceModel::instance(ValenceMode mode)
    {
        if (mode == ValenceMode::BIOVIA_2017)
        {
            // Function-local statics are built on the first call that needs them, thread-safely,
            // and live until the program ends, so callers may keep the reference.
            static const Biovia2017ValenceModel biovia2017;
            return biovia2017;
        }
        static const DefaultValenceModel defaultModel;
        return defaultModel;
    }

    bool ValenceModel::calcValence(int element, int charge, int radical, int connectivity, int& valence,
                                   int& hydrogens, bool toThrow, bool* failed) const
    {
        // Only the range check of the group lookup is needed here; the rules name the
        // elements directly.
        Element::group(element);
        // The rules count unpaired electrons, not radical codes, so the code is converted once
        // here.
        const int radicalElectrons = Element::radicalElectrons(radical);

        // These values stand for atoms that skip the rules: the valence is the drawn bond count
        // and no hydrogens are added.
        valence = connectivity;
        hydrogens = 0;

        bool ok = true;
        if (!isTransitionOrInnerTransition(element) && !interceptMainGroupMetal(element, charge))
            ok = _applyElementRules(element, charge, radicalElectrons, connectivity, valence, hydrogens);

        if (ok)
        {
            if (failed != nullptr)
                *failed = false;
            return true;
        }

        // Set before the throw, so a caller that catches the exception still finds the flag
        // raised.
        if (failed != nullptr)
            *failed = true;
        if (toThrow)
            throw Element::Error("bad valence on %s having %d drawn bonds, charge %d, and %d radical electrons",
                                 Element::toString(element), connectivity, charge, radicalElectrons);
        // Overwrites what the failed rule left behind, which may include a negative hydrogen
        // count.
        valence = connectivity;
        hydrogens = 0;
        return false;
    }

    bool ValenceModel::_applyElementRules(int element, int charge, int rad, int conn, int& valence, int& hydrogens)
    {
        // Rows are tried from top to bottom and the first that returns decides, so special cases
        // must stay above the general row of their element. The usual row subtracts radical
        // electrons, bonds and the size of the charge, of either sign, from the valence.
        const int absCharge = std::abs(charge);
        // The common outcome of a row: valence v, hydrogens h, success when h >= 0.
        auto result = [&](int v, int h) {
            valence = v;
            hydrogens = h;
            return h >= 0;
        };
        // A row that succeeds (or fails) whatever the hydrogen count it writes.
        auto fixed = [&](int v, int h, bool ok) {
            valence = v;
            hydrogens = h;
            return ok;
        };

        if (element == ELEM_H)
        {
            // An ion of either sign must be unbonded. A neutral atom without bonds gets one
            // hydrogen and so stands for H2, and one with a single bond gets none. Two bonds or a
            // larger charge fail.
            if (charge == 1 || charge == -1)
                return fixed(1, 0, conn == 0);
            if (charge == 0)
            {
                if (conn == 0)
                    return fixed(1, 1, true);
                if (conn == 1)
                    return fixed(1, 0, true);
            }
            return false;
        }

        // Fluoride gives 1 - 0 - 0 - 1 = 0 hydrogens, and a bare neutral fluorine gives 1. A
        // second bond makes the count -1 and fails.
        if (isAlkaliMetalOrFluorine(element))
            return result(1, 1 - rad - conn - absCharge);

        if (isAlkalineEarthMetal(element))
        {
            // Hydrogens are never added here. An unbonded atom must be neutral without radical
            // electrons, or have charge and radical electrons adding up to 2; a bonded one needs
            // exactly two bonds and neither.
            if (conn == 0)
                return fixed(2, 0, absCharge + rad == 0 || absCharge + rad == 2);
            return fixed(2, 0, conn == 2 && charge == 0 && rad == 0);
        }

        if (element == ELEM_B || element == ELEM_Al || element == ELEM_Ga || element == ELEM_In)
        {
            // A single negative charge raises the valence to 4, so a bare B- gets four hydrogens.
            // The more negative complexes must be caught before the last row, which would subtract
            // their charge: Al with charge -3 and six bonds would give 3 - 6 - 3 = -6.
            if (charge == -1)
                return result(4, 4 - rad - conn);
            if (charge == -3 && element != ELEM_B && rad + conn <= 6)
                return fixed(rad + conn, 0, true);
            if (element == ELEM_Al && charge == -2)
                return fixed(5, 0, rad + conn == 5);
            return result(3, 3 - rad - conn - absCharge);
        }

        if (element == ELEM_Tl)
        {
            if (charge == -1)
            {
                // Thallium takes the lower valence while the electrons used fit it, and the higher
                // one otherwise. In the last row, one bond on a neutral atom gives valence 1
                // without hydrogens, while two bonds give valence 3 and one hydrogen.
                const int v = rad + conn <= 2 ? 2 : 4;
                return result(v, v - rad - conn);
            }
            if (charge == -2)
            {
                const int v = rad + conn <= 3 ? 3 : 5;
                return result(v, v - rad - conn);
            }
            if (charge == -3 && rad + conn == 6)
                return fixed(6, 0, true);
            const int v = absCharge + rad + conn <= 1 ? 1 : 3;
            return result(v, v - absCharge - rad - conn);
        }

        if (element == ELEM_C)
            return result(4, 4 - rad - conn - absCharge);

        if (element == ELEM_Si || element == ELEM_Ge || element == ELEM_Sn || element == ELEM_Pb)
        {
            // These anions exceed valence 4 and must come before the general row: six bonds at
            // charge -2 would give 4 - 6 - 2 = -4 there.
            if (charge == -2 && conn == 6 && rad == 0)
                return fixed(6, 0, true);
            if (charge == -2 && rad + conn == 5)
                return fixed(5, 0, true);
            if (charge == -1 && rad + conn == 5)
                return fixed(5, 0, true);
            if (element == ELEM_Si && charge == -1 && rad + conn == 4)
                return fixed(5, 1, true);
            // Tin and lead stay divalent while no more than two electrons are used: with two bonds
            // they get no hydrogens, where silicon gets two. A third bond moves them to valence 4
            // with one hydrogen.
            if ((element == ELEM_Sn || element == ELEM_Pb) && absCharge + rad + conn <= 2)
                return result(2, 2 - absCharge - rad - conn);
            return result(4, 4 - rad - conn - absCharge);
        }

        if (element == ELEM_N || element == ELEM_P)
        {
            // A charge of +1 adds a bonding place instead of using one, so a bare N+ gets four
            // hydrogens.
            if (charge == 1)
                return result(4, 4 - rad - conn);
            if (charge == 2)
                return result(3, 3 - rad - conn);
            if (element == ELEM_P && charge == -1)
            {
                // Six bonds on P- are accepted with no hydrogens, and five get one. A sum of 3 or
                // above 6 matches no case and fails.
                const int s = rad + conn;
                if (s <= 2)
                    return result(2, 2 - s);
                if (s == 4)
                    return result(4, 0);
                if (s == 5 || s == 6)
                    return result(6, 6 - s);
                return false;
            }
            if (element == ELEM_N)
                return result(3, 3 - rad - conn - absCharge);
            // Only phosphorus gets this far. Three bonds fit valence 3, four move it to 5 and add
            // one hydrogen, and six give 5 - 6 = -1.
            const int v = absCharge + rad + conn <= 3 ? 3 : 5;
            return result(v, v - absCharge - rad - conn);
        }

        if (element == ELEM_As || element == ELEM_Sb || element == ELEM_Bi)
        {
            if (charge == -1 && rad + conn == 6)
                return fixed(6, 0, true);
            if (charge == 1)
            {
                // With +1 and at most two electrons used, antimony and bismuth take valence 2;
                // arsenic goes straight to 4.
                const int v = (rad + conn <= 2 && element != ELEM_As) ? 2 : 4;
                return result(v, v - rad - conn);
            }
            if (charge == 2)
                return result(3, 3 - rad - conn);
            if (charge == -2 && rad + conn == 5)
                return fixed(5, 0, true);
            const int v = absCharge + rad + conn <= 3 ? 3 : 5;
            return result(v, v - absCharge - rad - conn);
        }

        if (element == ELEM_O)
        {
            // A bare O+ gets three hydrogens, whereas a bare O- gets 2 - 1 = 1, because only the
            // negative charge is subtracted.
            if (charge >= 1)
                return result(3, 3 - rad - conn);
            return result(2, 2 - rad - conn - absCharge);
        }

        if (element == ELEM_S || element == ELEM_Se || element == ELEM_Po)
        {
            if (charge == 1)
            {
                const int v = conn <= 3 ? 3 : 5;
                return result(v, v - rad - conn);
            }
            if (charge == -1)
            {
                const int s = rad + conn;
                // With charge -1 the valences are odd: no bonds give valence 1 and one hydrogen,
                // two bonds give valence 3 and one hydrogen. Other charges except +1 count as
                // electrons used, on the even steps below.
                const int v = s <= 1 ? 1 : (s <= 3 ? 3 : (s <= 5 ? 5 : 7));
                return result(v, v - s);
            }
            const int t = absCharge + rad + conn;
            const int v = evenValence(t);
            return result(v, v - t);
        }

        if (element == ELEM_Te)
        {
            const int s = rad + conn;
            if (charge == -1)
            {
                // Five or seven electrons used are accepted as they are; otherwise Te- has valence
                // 1, so two bonds fail.
                if (s == 7 || s == 5)
                    return fixed(s, 0, true);
                return result(1, 1 - s);
            }
            if (charge == 1)
                return result(3, 3 - rad - conn);
            if (charge == 2)
            {
                if (s == 4)
                    return result(4, 0);
                return result(2, 2 - s);
            }
            if (charge == 0)
            {
                const int v = evenValence(s);
                return result(v, v - s);
            }
            // Charges other than -1, 0, +1 and +2 are accepted as drawn, without hydrogens.
            return fixed(conn, 0, true);
        }

        if (element == ELEM_Cl || element == ELEM_Br || element == ELEM_I || element == ELEM_At)
        {
            if (charge == 1)
            {
                // Up to two bonds are filled to valence 2, so a bare cation gets two hydrogens.
                // Four or six bonds need an atom without radical electrons; three, five or more
                // than six fail.
                if (conn <= 2)
                    return result(2, 2 - rad - conn);
                if (conn == 4 || conn == 6)
                    return fixed(conn, 0, rad == 0);
                return false;
            }
            if (charge == 0)
            {
                if (conn <= 1)
                    return result(1, 1 - rad - conn);
                // Must come before the parity test, which would otherwise accept nine bonds as an
                // odd count.
                if (conn >= 8)
                    return false;
                // Odd connectivities are the closed-shell hypervalent states; even ones
                // leave one electron unpaired.
                if (conn % 2 == 1)
                    return fixed(conn, 0, true);
                return fixed(conn, 0, rad == 1);
            }
            // Any charge other than 0 and +1 is accepted as drawn, so a bare chloride ion gets no
            // hydrogens.
            return fixed(conn, 0, true);
        }

        if (isNobleGas(element))
        {
            if (conn == 0)
                return fixed(0, 0, charge == 0 && rad == 0);
            return _applyNobleGasRules(element, charge, rad, conn, valence, hydrogens);
        }

        // Only element 0, which is no chemical element, reaches here: nothing is a valid
        // valence for it.
        return false;
    }

    bool ValenceModel::_applyNobleGasRules(int element, int charge, int rad, int conn, int& valence,
                                           int& hydrogens)
    {
        const int n = Element::electrons(element, charge);
        // Counts outside 1 to 8 are rejected before a base valence is looked up for them.
        if (n < 1 || n > 8)
            return false;
        const int base = Element::baseValence(n);
        if (base >= n)
            return false;
        // Bonds and radical electrons together must equal the base valence or exceed it by an even
        // number, up to n. With n = 8 and base 0, two bonds and no radical electrons match at v =
        // 2, while three bonds match nothing and fail. Hydrogens are never added.
        for (int v = base; v <= n; v += 2)
        {
            if (v - rad == conn)
            {
                valence = v;
                hydrogens = 0;
                return true;
            }
        }
        return false;
    }
}
