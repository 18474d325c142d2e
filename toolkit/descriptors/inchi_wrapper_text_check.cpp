// The InChI texts that the InChI library is handed. The library (1.03) reads and frees stray
// memory on malformed texts and sizes its arrays by the counts it reads, so a text reaches it
// only when its formula stays within the library's atom limit and its main layers fit the
// formula: every atom number names an atom of its component, every component of more than
// one atom has its connections, and no layer is written twice or out of order.
#include <cstring>
#include <vector>

#include "descriptors/inchi_text_chars.h"
#include "descriptors/inchi_wrapper.h"

namespace velmor
{
    namespace
    {
        using inchi_text::isDigit;
        using inchi_text::isLower;
        using inchi_text::isUpper;

        // Digits read as a number; the text's numbers were bounded before.
        long readNumber(const char*& q)
        {
            long value = 0;
            while (isDigit(*q))
                value = value * 10 + (*q++ - '0');
            return value;
        }

        // The layers of the main part in the order the format writes them, and those of its
        // isotopic part (after "/i"); the fixed-hydrogen ("/f") and reconnected ("/r") parts
        // repeat layers and are read by the library as they come.
        constexpr const char MAIN_LAYERS[] = "chqpbtmsi";
        constexpr const char ISOTOPIC_LAYERS[] = "hbtms";
        constexpr const char FIXED_H_LAYERS[] = "hqbtmsio";

        // The heavy atoms of a formula (multipliers applied) up to the next '/' or the end;
        // false when it is no formula or passes the library's limit.
        bool heavyAtomsOf(const char*& p, long& total)
        {
            total = 0;
            for (;;)
            {
                const long multiplier = isDigit(*p) ? readNumber(p) : 1;
                if (!isUpper(*p) || multiplier < 1)
                    return false;
                long heavy = 0;
                while (isUpper(*p))
                {
                    const bool hydrogen = p[0] == 'H' && !isLower(p[1]);
                    p++;
                    while (isLower(*p))
                        p++;
                    const long count = isDigit(*p) ? readNumber(p) : 1;
                    if (!hydrogen)
                        heavy += count;
                    if (heavy > InchiWrapper::LIBRARY_MAX_ATOMS)
                        return false;
                }
                total += multiplier * heavy;
                if (total > InchiWrapper::LIBRARY_MAX_ATOMS)
                    return false;
                if (*p == '.')
                {
                    p++;
                    continue;
                }
                return *p == 0 || *p == '/';
            }
        }

        // The components a layer's entries stand for (';' between entries, "n*" for n equal
        // ones): no more than the formula has.
        bool entriesFit(const char* p, const char* end, size_t components)
        {
            size_t entries = 0;
            while (p <= end)
            {
                long copies = 1;
                const char* q = p;
                if (q < end && isDigit(*q))
                {
                    const long value = readNumber(q);
                    if (q < end && *q == '*')
                        copies = value;
                }
                entries += static_cast<size_t>(copies);
                if (entries > components)
                    return false;
                while (p < end && *p != ';')
                    p++;
                p++;
            }
            return true;
        }

        // Of one formula component: its atoms that the layers must name (its heavy atoms, or
        // the one atom of a component of hydrogen only) and the highest number they may use.
        struct Component
        {
            long heavy;
            long mostNumbered;
        };

        // The connection layer, one entry per component (';' between them, "n*" for n equal
        // ones), against the components' heavy-atom counts: each atom number within its
        // component, and each atom of a component of several atoms named.
        bool connectionsFit(const char* p, const char* end, const std::vector<Component>& components)
        {
            size_t component = 0;
            std::vector<char> named;
            while (p <= end)
            {
                const char* entry = p;
                while (p < end && *p != ';')
                    p++;
                const char* entryEnd = p;
                long copies = 1;
                const char* q = entry;
                if (isDigit(*q))
                {
                    const char* digits = q;
                    const long value = readNumber(q);
                    if (q < entryEnd && *q == '*')
                    {
                        copies = value;
                        q++;
                    }
                    else
                        q = digits;
                }
                for (long copy = 0; copy < copies; copy++)
                {
                    if (component >= components.size())
                        return false;
                    const long atoms = components[component].heavy;
                    const long most = components[component].mostNumbered;
                    component++;
                    named.assign(static_cast<size_t>(most) + 1, 0);
                    for (const char* r = q; r < entryEnd;)
                    {
                        if (!isDigit(*r))
                        {
                            if (std::strchr("-(),", *r) == nullptr)
                                return false;
                            r++;
                            continue;
                        }
                        const long atom = readNumber(r);
                        if (atom < 1 || atom > most)
                            return false;
                        named[static_cast<size_t>(atom)] = 1;
                    }
                    // The named atoms run from 1 without a gap, past every heavy atom of a
                    // component of several: a hydrogen numbered after them is bonded to one.
                    long highest = 0;
                    for (long atom = 1; atom <= most; atom++)
                        if (named[static_cast<size_t>(atom)])
                            highest = atom;
                    if (atoms > 1 && highest < atoms)
                        return false;
                    for (long atom = 1; atom <= highest; atom++)
                        if (!named[static_cast<size_t>(atom)])
                            return false;
                }
                p++;
            }
            // Components after the last entry have no connections: single atoms only.
            for (; component < components.size(); component++)
                if (components[component].heavy > 1)
                    return false;
            return true;
        }
    }

    bool InchiWrapper::_isSafeForLibrary(const char* inchi)
    {
        // The library sizes its arrays by the numbers of the text (atom counts, multipliers,
        // hydrogen counts): none of a structure it can take comes near the 16-bit range.
        long run = 0;
        for (const char* q = inchi; *q != 0; q++)
        {
            run = isDigit(*q) ? run * 10 + (*q - '0') : 0;
            if (run > MAX_ATOMS)
                return false;
        }
        const char* p = std::strchr(inchi, '/');
        if (p == nullptr)
            return true;
        p++;
        // A text without a formula is a bare proton ("/p+1") or no structure at all.
        if (!isUpper(*p) && !isDigit(*p))
        {
            if (*p == 0)
                return true;
            if (p[0] != 'p' || (p[1] != '+' && p[1] != '-') || !isDigit(p[2]))
                return false;
            p += 2;
            readNumber(p);
            return *p == 0;
        }

        // Numbered atoms per component, multipliers expanded: its heavy atoms, or one for a
        // component of hydrogen only.
        std::vector<Component> components;
        long atoms = 0;
        long totalHydrogens = 0;
        long heavyAtoms = 0;
        for (;;)
        {
            const long multiplier = isDigit(*p) ? readNumber(p) : 1;
            if (!isUpper(*p) || multiplier < 1)
                return false;
            long heavy = 0;
            long hydrogens = 0;
            while (isUpper(*p))
            {
                const bool hydrogen = p[0] == 'H' && !isLower(p[1]);
                p++;
                while (isLower(*p))
                    p++;
                const long count = isDigit(*p) ? readNumber(p) : 1;
                if (hydrogen)
                    hydrogens += count;
                else
                    heavy += count;
                if (heavy > LIBRARY_MAX_ATOMS || hydrogens > MAX_ATOMS)
                    return false;
            }
            // The library numbers the hydrogen of such a component as its one atom.
            const long numbered = heavy > 0 ? heavy : 1;
            atoms += multiplier * numbered;
            heavyAtoms += multiplier * heavy;
            totalHydrogens += multiplier * hydrogens;
            if (atoms > LIBRARY_MAX_ATOMS || totalHydrogens > MAX_ATOMS)
                return false;
            components.insert(components.end(), static_cast<size_t>(multiplier), Component{numbered, heavy + hydrogens});
            if (*p == '.')
            {
                p++;
                continue;
            }
            if (*p != 0 && *p != '/')
                return false;
            break;
        }
        // A hydrogen atom that is no terminal one (bridging, or in H2 bonded to another
        // hydrogen) is numbered after the heavy atoms of its component.
        long numberedAtoms = 0;
        for (const Component& component : components)
            numberedAtoms += component.mostNumbered;


        // Atom numbers of the main layers must name atoms of the formula; counts after 'H'
        // and multipliers before '*' are not atom numbers.
        const char* order = MAIN_LAYERS;
        bool connections = false;
        bool fixedPart = false;
        while (*p == '/')
        {
            p++;
            const char layer = *p;
            // Reconnected layers repeat a structure that this check does not read.
            if (layer == 'r')
                return false;
            if (layer == 'f' && !fixedPart)
            {
                // The fixed-hydrogen part: its formula, when written, has the main one's
                // heavy atoms, and its layers are numbered like the main ones.
                p++;
                if (*p != 0 && *p != '/')
                {
                    long fixedHeavy = 0;
                    if (!heavyAtomsOf(p, fixedHeavy) || fixedHeavy != heavyAtoms)
                        return false;
                }
                fixedPart = true;
                order = FIXED_H_LAYERS;
                continue;
            }
            const char* next = layer != 0 ? std::strchr(order, layer) : nullptr;
            if (next == nullptr)
                return false;
            order = layer == 'i' && !fixedPart ? ISOTOPIC_LAYERS : next + 1;
            const char* begin = p + 1;
            const bool numbered = layer == 'c' || layer == 'h' || layer == 'b' || layer == 't';
            while (*p != 0 && *p != '/')
            {
                if (!isDigit(*p))
                {
                    p++;
                    continue;
                }
                const bool count = p > inchi && p[-1] == 'H';
                const long value = readNumber(p);
                // "n*" stands for n equal entries; the library takes no zero copies.
                if (*p == '*' && value < 1)
                    return false;
                if (numbered && !count && *p != '*' && value > numberedAtoms)
                    return false;
            }
            if (std::strchr("chqbti", layer) != nullptr && !entriesFit(begin, p, components.size()))
                return false;
            if (layer == 'c' && !fixedPart)
            {
                connections = true;
                if (!connectionsFit(begin, p, components))
                    return false;
            }
        }
        if (!connections)
            for (const Component& component : components)
                if (component.heavy > 1)
                    return false;
        return true;
    }
}
