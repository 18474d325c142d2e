// A small line-notation reader for tests and benchmarks: organic-subset atoms (B C N O P S
// F Cl Br I), bracket atoms with a hydrogen count and a charge ([NH+], [O-], [CH2-]), bonds
// - = # and : (aromatic), branches, ring closures 1-9 and %nn, and '.' between components.
// Atoms are never lower-case: rings are written in Kekule form or with ':' bonds.
#pragma once

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "molecule/element.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace test
    {
        // Replaces the contents of mol in a single pass from left to right. The state is the atom
        // to bond to next and the pending bond order; each new atom is bonded to the former with
        // the latter. The text must be well formed.
        inline void readMiniSmiles(const char* text, Molecule& mol)
        {
            mol.clear();
            std::vector<int> branches;
            std::vector<std::pair<int, int>> hydrogenCounts;
            // Indexed by ring number, up to 99 for the %nn form. An entry of -1 means the number
            // is free, and ringOrder is read only while it is taken.
            int ringAtom[100];
            int ringOrder[100];
            for (int i = 0; i < 100; i++)
                ringAtom[i] = -1;
            // -1 means that the next atom has nothing to bond to, as at the start and after a '.'.
            int prev = -1;
            int order = 1;
            const char* p = text;
            while (*p != 0)
            {
                const char c = *p;
                if (c == '(')
                {
                    // In C(O)N the carbon is saved here and restored at ')', so N bonds to C and
                    // not to O.
                    branches.push_back(prev);
                    p++;
                    continue;
                }
                if (c == ')')
                {
                    // Each ')' needs an earlier '(', since back() requires a non-empty stack.
                    prev = branches.back();
                    branches.pop_back();
                    p++;
                    continue;
                }
                if (c == '-' || c == '=' || c == '#' || c == ':')
                {
                    order = c == '-' ? 1 : c == '=' ? 2 : c == '#' ? 3 : 4;
                    p++;
                    continue;
                }
                if (c == '.')
                {
                    prev = -1;
                    p++;
                    continue;
                }
                if (std::isdigit(static_cast<unsigned char>(c)) || c == '%')
                {
                    int number = 0;
                    if (c == '%')
                    {
                        // "%12" gives ring number 12 and takes up three characters.
                        number = (p[1] - '0') * 10 + (p[2] - '0');
                        p += 3;
                    }
                    else
                    {
                        number = c - '0';
                        p++;
                    }
                    // The first use of a number opens a ring at the previous atom; the second
                    // closes it with a bond.
                    if (ringAtom[number] < 0)
                    {
                        ringAtom[number] = prev;
                        ringOrder[number] = order;
                    }
                    else
                    {
                        // A bond sign may stand at either end. C=1CC1 opens with 2 and closes with
                        // the default 1, so the opening order is used.
                        const int o = order != 1 ? order : ringOrder[number];
                        mol.addBond(ringAtom[number], prev, o);
                        // Freeing the number lets a later ring use it again.
                        ringAtom[number] = -1;
                    }
                    // The bond sign belonged to the ring bond and must not carry over to the next
                    // atom.
                    order = 1;
                    continue;
                }
                int atom = -1;
                if (c == '[')
                {
                    p++;
                    char symbol[3] = {*p++, 0, 0};
                    if (std::islower(static_cast<unsigned char>(*p)) && *p != 'h')
                        symbol[1] = *p++;
                    atom = mol.addAtom(Element::fromString(symbol));
                    int hydrogens = 0;
                    if (*p == 'H')
                    {
                        p++;
                        // A bare H means one hydrogen; a single digit replaces it, so [NH3+] gives
                        // 3.
                        hydrogens = 1;
                        if (std::isdigit(static_cast<unsigned char>(*p)))
                            hydrogens = *p++ - '0';
                    }
                    int charge = 0;
                    // Repeated signs add up, and a digit multiplies: both "++" and "+2" give 2.
                    while (*p == '+' || *p == '-')
                    {
                        charge += *p == '+' ? 1 : -1;
                        p++;
                    }
                    if (std::isdigit(static_cast<unsigned char>(*p)))
                        charge *= *p++ - '0';
                    if (*p != ']')
                        throw std::runtime_error(std::string("bad bracket atom in ") + text);
                    p++;
                    if (charge != 0)
                        mol.setAtomCharge(atom, charge);
                    // Recorded even when it is zero, so a bracket atom without H gets an explicit
                    // count of 0.
                    hydrogenCounts.emplace_back(atom, hydrogens);
                }
                else
                {
                    char symbol[3] = {c, 0, 0};
                    p++;
                    // Only Cl and Br have two letters outside brackets.
                    if ((c == 'C' && *p == 'l') || (c == 'B' && *p == 'r'))
                        symbol[1] = *p++;
                    atom = mol.addAtom(Element::fromString(symbol));
                }
                if (prev >= 0)
                    mol.addBond(prev, atom, order);
                order = 1;
                prev = atom;
            }
            // Counts are stored after the bonds so that no bond edit drops them.
            for (const auto& entry : hydrogenCounts)
                mol.setImplicitH(entry.first, entry.second);
        }
    }
}
