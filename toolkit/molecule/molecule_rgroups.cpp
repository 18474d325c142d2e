/*
 * Keeps numbered R-groups, each with its fragments and the ranges that say how often it may occur.
 * Occurrence text is parsed into inclusive ranges packed into single ints, which the check and the
 * writer later unpack. The comparison signs are exclusive in text, so reading and writing shift
 * those bounds by one in opposite directions. The outer list maps group n to slot n - 1 and grows
 * on non-const access.
 */
#include "molecule/molecule_rgroups.h"

#include <cctype>

#include "base/output.h"
#include "molecule/base_molecule.h"

namespace velmor
{
    namespace
    {
        // Keeps a bound within the 16 bits it gets in a packed range: -1 becomes 0 and 70000
        // becomes 65535.
        int clampBound(int value)
        {
            if (value < 0)
                return 0;
            if (value > RGroup::OCCURRENCE_UNBOUNDED)
                return RGroup::OCCURRENCE_UNBOUNDED;
            return value;
        }
    }

    // ---------------------------------------------------------------- RGroup

    RGroup::RGroup() : if_then(0), rest_h(0)
    {
    }

    RGroup::~RGroup() = default;

    BaseMolecule& RGroup::addFragment(const PtrReusablePool<BaseMolecule>::Factory& factory)
    {
        return fragments.at(fragments.add_t(factory));
    }

    void RGroup::clear()
    {
        if_then = 0;
        rest_h = 0;
        occurrence.clear();
        fragments.clear();
    }

    void RGroup::copy(RGroup& other)
    {
        // Without this check, clearing the fragments below would destroy the source before it is
        // cloned.
        if (&other == this)
            return;
        if_then = other.if_then;
        rest_h = other.rest_h;
        occurrence.copy(other.occurrence);
        fragments.clear();
        for (int i = other.fragments.begin(); i != other.fragments.end(); i = other.fragments.next(i))
        {
            BaseMolecule& source = other.fragments.at(i);
            // The factory is taken from each source fragment, so the new one matches its source
            // rather than one fixed class.
            BaseMolecule& fragment = addFragment(BaseMolecule::poolFactoryLike(source));
            fragment.clone(source, nullptr, nullptr);
        }
    }

    int RGroup::packOccurrence(int low, int high)
    {
        // The range 3-5 packs to 3 * 65536 + 5 = 196613. The shift is done unsigned because a low
        // bound from 32768 up would overflow a signed int.
        const unsigned packed = (static_cast<unsigned>(clampBound(low)) << 16) | static_cast<unsigned>(clampBound(high));
        return static_cast<int>(packed);
    }

    int RGroup::occurrenceLow(int packed)
    {
        // The stored int can be negative for large low bounds; going through unsigned keeps the
        // shift from dragging the sign bit in.
        return static_cast<int>((static_cast<unsigned>(packed) >> 16) & 0xFFFFu);
    }

    int RGroup::occurrenceHigh(int packed)
    {
        return static_cast<int>(static_cast<unsigned>(packed) & 0xFFFFu);
    }

    bool RGroup::occurrenceSatisfied(int count) const
    {
        if (occurrence.size() == 0)
            return true;
        // The ranges are alternatives, so the first one that holds the count settles it; order and
        // overlap do not matter.
        for (int i = 0; i < occurrence.size(); i++)
            if (occurrenceLow(occurrence[i]) <= count && count <= occurrenceHigh(occurrence[i]))
                return true;
        return false;
    }

    // Works character by character. Anything other than a sign, digit or comma is skipped, so the
    // dash in "3-5" has no effect of its own: the first number fills low and the second fills
    // high.
    void RGroup::readOccurrence(const char* text)
    {
        // Items: n, <n, >n, a-b, separated by commas. -1 marks a bound not read yet.
        int low = -1;
        int high = -1;
        bool lowRead = false;
        bool highRead = false;
        bool greater = false;
        bool less = false;

        auto endItem = [&]() {
            // An item without any bound (",," or a leading comma) adds nothing.
            if (!lowRead && !highRead)
                return;
            // A lone number gives both bounds, so "4" becomes 4-4. Signs exclude their number:
            // ">7" becomes 8-65535 and "<4" becomes 0-3.
            if (!highRead)
                occurrence.push(packOccurrence(low, low));
            else
                occurrence.push(packOccurrence(greater ? low + 1 : low, less ? high - 1 : high));
        };

        for (const char* p = text; *p != 0; p++)
        {
            const char c = *p;
            // p[1] is readable because *p is not the terminator; p > text guards the look back.
            const bool negative = c == '-' && p > text && p[-1] == '>' && std::isdigit(static_cast<unsigned char>(p[1]));
            if (c == '>')
            {
                // With high already taken, the number that follows lands in low.
                high = OCCURRENCE_UNBOUNDED;
                highRead = true;
                greater = true;
            }
            else if (c == '<')
            {
                // With low already taken, the number that follows lands in high.
                low = 0;
                lowRead = true;
                less = true;
            }
            else if (std::isdigit(static_cast<unsigned char>(c)) || negative)
            {
                // ">-1" is what the writer prints for the range 0..65535: the minus right
                // after '>' is a sign, not the dash of a-b.
                if (negative)
                    p++;
                int value = 0;
                while (std::isdigit(static_cast<unsigned char>(*p)))
                {
                    // Stops accumulating once the value reaches 655350, so long digit runs cannot
                    // overflow an int. The remaining digits are still consumed, and packing clamps
                    // the result to 65535.
                    if (value < 10 * OCCURRENCE_UNBOUNDED)
                        value = value * 10 + (*p - '0');
                    p++;
                }
                // Steps back onto the last digit, since the for loop advances p again.
                p--;
                if (negative)
                    value = -value;
                if (!lowRead)
                {
                    low = value;
                    lowRead = true;
                }
                else
                {
                    high = value;
                    highRead = true;
                }
            }
            else if (c == ',')
            {
                endItem();
                low = high = -1;
                lowRead = highRead = greater = less = false;
            }
        }
        // The last item has no comma after it to close it.
        endItem();
    }

    void RGroup::writeOccurrence(Output& output) const
    {
        for (int i = 0; i < occurrence.size(); i++)
        {
            if (i > 0)
                output.writeChar(',');
            const int low = occurrenceLow(occurrence[i]);
            const int high = occurrenceHigh(occurrence[i]);
            // The order of the tests matters: 8-65535 must print as ">7", and 0-0 as "0" before
            // the "<" form can claim it. 0-3 prints as "<4", which reads back as the same range.
            if (high == OCCURRENCE_UNBOUNDED)
                output.printf(">%d", low - 1);
            else if (low == high)
                output.printf("%d", low);
            else if (low == 0)
                output.printf("<%d", high + 1);
            else
                output.printf("%d-%d", low, high);
        }
    }

    // ---------------------------------------------------------------- MoleculeRGroups

    MoleculeRGroups::MoleculeRGroups() = default;

    MoleculeRGroups::~MoleculeRGroups() = default;

    RGroup& MoleculeRGroups::getRGroup(int n)
    {
        // Asking for group 5 in a list of two appends three groups; an existing number adds none.
        while (_rgroups.size() < n)
            _rgroups.add();
        return _rgroups.at(n - 1);
    }

    const RGroup& MoleculeRGroups::getRGroup(int n) const
    {
        return _rgroups.at(n - 1);
    }

    int MoleculeRGroups::getRGroupCount() const
    {
        return _rgroups.size();
    }

    void MoleculeRGroups::clear()
    {
        _rgroups.clear();
    }

    void MoleculeRGroups::copyRGroupsFromMolecule(MoleculeRGroups& other)
    {
        if (&other == this)
            return;
        // A group without fragments is skipped along with its logic fields, leaving the one here
        // untouched. Numbers are kept: if only group 3 has fragments, an empty list here grows to
        // three.
        for (int n = 1; n <= other.getRGroupCount(); n++)
        {
            RGroup& source = other._rgroups.at(n - 1);
            if (source.fragments.size() > 0)
                getRGroup(n).copy(source);
        }
    }
}
