// The AuxInfo text that the InChI library is handed: only the three reversibility layers
// (atoms, bonds, coordinates), each read here first to the last byte. The library (1.03)
// overruns its buffers on malformed AuxInfo and allocates by the atom count it is told, so
// nothing reaches it that this reading cannot vouch for.
#include <cstdlib>
#include <cstring>
#include <string>

#include "descriptors/inchi_text_chars.h"
#include "descriptors/inchi_wrapper.h"

namespace velmor
{
    namespace
    {
        using inchi_text::isDigit;
        using inchi_text::isLower;
        using inchi_text::isUpper;

        // A run of digits as a number no larger than limit; false when there is none or it
        // is larger.
        bool readNumber(const char*& p, const char* end, long limit, long& value)
        {
            if (p == end || !isDigit(*p))
                return false;
            value = 0;
            while (p != end && isDigit(*p))
            {
                value = value * 10 + (*p - '0');
                if (value > limit)
                    return false;
                p++;
            }
            return true;
        }

        // The content of layer name ("rA", ...) in the text: the bytes after "/name:" up to
        // the next '/' or the end. False when the layer is missing or written twice.
        bool findLayer(const char* text, const char* name, const char*& begin, const char*& end)
        {
            const std::string key = std::string("/") + name + ":";
            const char* at = std::strstr(text, key.c_str());
            if (at == nullptr || std::strstr(at + 1, key.c_str()) != nullptr)
                return false;
            begin = at + key.size();
            end = begin;
            while (*end != 0 && *end != '/')
                end++;
            return true;
        }

        // Element modifiers (hydrogen counts, charge, isotope, parity) are short and their
        // numbers small; longer ones are no AuxInfo of a structure the library can take.
        constexpr int MAX_MODIFIER_LENGTH = 16;
        constexpr long MAX_MODIFIER_NUMBER = 999;
        constexpr int MAX_COORDINATE_LENGTH = 24;
        constexpr double MAX_COORDINATE = 1e7;

        // "rA:<count><atom>...": each atom an element symbol (upper-case letter and at most
        // two lower-case ones) and its modifiers; count atoms, at least one.
        bool checkAtoms(const char* p, const char* end, int maxAtoms, int& count)
        {
            long declared = 0;
            if (!readNumber(p, end, maxAtoms, declared))
                return false;
            count = 0;
            while (p != end)
            {
                if (!isUpper(*p))
                    return false;
                p++;
                int letters = 0;
                while (p != end && isLower(*p) && letters < 2)
                {
                    p++;
                    letters++;
                }
                const char* modifiers = p;
                while (p != end && !isUpper(*p))
                {
                    if (p - modifiers >= MAX_MODIFIER_LENGTH)
                        return false;
                    if (isDigit(*p))
                    {
                        long value = 0;
                        if (!readNumber(p, end, MAX_MODIFIER_NUMBER, value))
                            return false;
                        continue;
                    }
                    if (!isLower(*p) && std::strchr("+-.?", *p) == nullptr)
                        return false;
                    p++;
                }
                count++;
            }
            return count == declared;
        }

        // "rB:" then one group per atom from the second on, each ended by ';': the bonds of
        // that atom to atoms numbered before it, each a bond letter, an optional stereo mark
        // and the other atom's number.
        bool checkBonds(const char* p, const char* end, int atoms, std::string& degrees)
        {
            degrees.assign(static_cast<size_t>(atoms), 0);
            int atom = 2;
            while (p != end)
            {
                if (atom > atoms)
                    return false;
                // The atoms this one is bonded to so far: no more than its degree.
                long others[InchiWrapper::MAX_NEIGHBOURS];
                int bonds = 0;
                while (p != end && *p != ';')
                {
                    if (std::strchr("sdt", *p) == nullptr)
                        return false;
                    p++;
                    if (p != end && std::strchr("+-?", *p) != nullptr)
                        p++;
                    long other = 0;
                    if (!readNumber(p, end, atom - 1, other) || other < 1)
                        return false;
                    for (int k = 0; k < bonds; k++)
                        if (others[k] == other)
                            return false;
                    char& mine = degrees[static_cast<size_t>(atom - 1)];
                    char& theirs = degrees[static_cast<size_t>(other - 1)];
                    if (mine >= InchiWrapper::MAX_NEIGHBOURS || theirs >= InchiWrapper::MAX_NEIGHBOURS)
                        return false;
                    mine++;
                    theirs++;
                    others[bonds++] = other;
                }
                if (p == end)
                    return false;
                p++;
                atom++;
            }
            // Every atom from the second has its group.
            return atom == atoms + 1;
        }

        // A coordinate: optional sign, digits with at most one point, an optional exponent.
        bool checkCoordinate(const char*& p, const char* end)
        {
            const char* start = p;
            if (p != end && (*p == '-' || *p == '+'))
                p++;
            bool digits = false;
            bool point = false;
            while (p != end && (isDigit(*p) || (*p == '.' && !point)))
            {
                digits = digits || isDigit(*p);
                point = point || *p == '.';
                p++;
            }
            if (!digits)
                return false;
            if (p != end && (*p == 'e' || *p == 'E'))
            {
                p++;
                if (p != end && (*p == '-' || *p == '+'))
                    p++;
                long exponent = 0;
                if (!readNumber(p, end, 99, exponent))
                    return false;
            }
            if (p - start > MAX_COORDINATE_LENGTH)
                return false;
            // The molecule keeps coordinates as floats: a value past them would come back
            // as a text no reader takes ("inf").
            char text[MAX_COORDINATE_LENGTH + 1];
            std::memcpy(text, start, static_cast<size_t>(p - start));
            text[p - start] = 0;
            const double value = std::strtod(text, nullptr);
            return value >= -MAX_COORDINATE && value <= MAX_COORDINATE;
        }

        // "rC:" then one group per atom, each ended by ';': empty, or x,y,z.
        bool checkCoordinates(const char* p, const char* end, int atoms)
        {
            int groups = 0;
            while (p != end)
            {
                if (*p != ';')
                {
                    for (int k = 0; k < 3; k++)
                    {
                        if (k > 0)
                        {
                            if (p == end || *p != ',')
                                return false;
                            p++;
                        }
                        if (!checkCoordinate(p, end))
                            return false;
                    }
                }
                if (p == end || *p != ';')
                    return false;
                p++;
                groups++;
                if (groups > atoms)
                    return false;
            }
            return groups == atoms;
        }
    }

    InchiWrapper::AuxCheck InchiWrapper::_auxInfoForLibrary(const char* auxInfo, std::string& text)
    {
        static const char PREFIX[] = "AuxInfo=1/";
        if (std::strncmp(auxInfo, PREFIX, 8) != 0)
            return AuxCheck::malformed;
        // A text without the atom layer describes no structure ("AuxInfo=//").
        if (std::strstr(auxInfo, "/rA:") == nullptr)
            return AuxCheck::empty;
        if (std::strncmp(auxInfo, PREFIX, sizeof(PREFIX) - 1) != 0)
            return AuxCheck::malformed;
        // The library writes one digit of flags there (not only 0 and 1).
        const char flags = auxInfo[sizeof(PREFIX) - 1];
        if (!isDigit(flags) || auxInfo[sizeof(PREFIX)] != '/')
            return AuxCheck::malformed;
        const char* atomsBegin = nullptr;
        const char* atomsEnd = nullptr;
        const char* bondsBegin = nullptr;
        const char* bondsEnd = nullptr;
        const char* xyzBegin = nullptr;
        const char* xyzEnd = nullptr;
        if (!findLayer(auxInfo, "rA", atomsBegin, atomsEnd))
            return AuxCheck::malformed;
        if (atomsBegin + 1 == atomsEnd && *atomsBegin == '0')
            return AuxCheck::empty;
        if (!findLayer(auxInfo, "rB", bondsBegin, bondsEnd) || !findLayer(auxInfo, "rC", xyzBegin, xyzEnd))
            return AuxCheck::malformed;
        // The layers stand in this order in every AuxInfo the library writes.
        if (!(atomsEnd < bondsBegin && bondsEnd < xyzBegin))
            return AuxCheck::malformed;
        int atoms = 0;
        if (!checkAtoms(atomsBegin, atomsEnd, LIBRARY_MAX_ATOMS, atoms))
            return AuxCheck::malformed;
        std::string degrees;
        if (!checkBonds(bondsBegin, bondsEnd, atoms, degrees))
            return AuxCheck::malformed;
        if (!checkCoordinates(xyzBegin, xyzEnd, atoms))
            return AuxCheck::malformed;
        text.assign(auxInfo, sizeof(PREFIX) + 1);
        text.append("/rA:").append(atomsBegin, atomsEnd);
        text.append("/rB:").append(bondsBegin, bondsEnd);
        text.append("/rC:").append(xyzBegin, xyzEnd);
        return AuxCheck::safe;
    }
}
