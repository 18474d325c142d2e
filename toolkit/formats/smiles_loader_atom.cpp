// Atom texts of SMILES and SMARTS: bracket contents or the organic-subset symbols, read
// into the atom description and, for a query, into the atom's constraint tree.

#include "formats/smiles_loader.h"

#include <climits>
#include <cstring>

#include "base/buffer_scanner.h"
#include "base/scanner.h"
#include "molecule/element.h"

using namespace velmor;

namespace
{
    using QAtom = QueryMolecule::Atom;

    // Compares ASCII codes directly, so the result does not depend on the locale, and a char with
    // a negative value simply is no digit.
    bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    // A zero byte is not lower case. _readAtom uses 0 for "no next character", so a capital at the
    // end of the text falls through to the one-letter look-up.
    bool isLower(char c)
    {
        return c >= 'a' && c <= 'z';
    }

    // The element of a one-letter symbol, as Element::fromChar gives it; the symbol table's
    // look-up is the costliest step of an organic-subset atom, and these letters are almost
    // all of them. Any other letter takes the table's way, and its message.
    int oneLetterElement(char c)
    {
        switch (c)
        {
        case 'H': return 1;
        case 'B': return 5;
        case 'C': return 6;
        case 'N': return 7;
        case 'O': return 8;
        case 'F': return 9;
        case 'P': return 15;
        case 'S': return 16;
        case 'K': return 19;
        case 'V': return 23;
        case 'Y': return 39;
        case 'I': return 53;
        case 'W': return 74;
        case 'U': return 92;
        default: return Element::fromChar(c);
        }
    }

    // Reads decimal digits at pos; -1 (nothing consumed) when there are none. A value above
    // max is refused, not cut to fewer digits; what names the number in the message.
    int readNumber(const char* text, int length, int& pos, int max, const char* what)
    {
        // With no digits pos stays where it was, and -1 lets the caller tell a missing number from
        // a written 0: "H" means one hydrogen, "H0" none.
        if (pos >= length || !isDigit(text[pos]))
            return -1;
        // Wider than int because the bound is tested after the digit is added: with max =
        // 2147483647 the value can reach 21474836479 before it is refused.
        long long value = 0;
        while (pos < length && isDigit(text[pos]))
        {
            value = value * 10 + (text[pos] - '0');
            // Tested at each digit, so a long run of digits cannot overflow. With max 999, "1000"
            // passes 1, 10 and 100 and throws at 1000, while "007" is simply 7.
            if (value > max)
                throw SmilesLoader::Error("%s is too large (more than %d)", what, max);
            pos++;
        }
        return static_cast<int>(value);
    }

    // Row n - 1 lists the atomic numbers that "#Gn" accepts. The reader stops at the first 0, so
    // unused places must stay at the end of a row.
    const int GROUP_ELEMENTS[8][8] = {
        {1, 3, 11, 19, 37, 55, 87, 0},  {4, 12, 20, 38, 56, 88, 0, 0},  {5, 13, 31, 49, 81, 113, 0, 0},
        {6, 14, 32, 50, 82, 114, 0, 0}, {7, 15, 33, 51, 83, 115, 0, 0}, {8, 16, 34, 52, 84, 116, 0, 0},
        {9, 17, 35, 53, 85, 117, 0, 0}, {2, 10, 18, 36, 54, 86, 118, 0}};

    std::unique_ptr<QAtom> leaf(int kind, int value)
    {
        return std::make_unique<QAtom>(kind, value);
    }

    // Carries a pair of numbers. For counts they are the lower and upper end; the '@' branch of
    // _readAtom passes the chirality class and number instead.
    std::unique_ptr<QAtom> rangeLeaf(int kind, int min, int max)
    {
        return std::make_unique<QAtom>(kind, min, max);
    }

    // Index just past the ')' that closes the '(' at open, or -1 when it is not closed.
    int matchingParenthesis(const char* text, int length, int open)
    {
        // The character at open must be the '(' itself, which raises depth to 1. For "$(C(C)N)"
        // with open = 1, depth goes 1, 2, 1, 0 and the result is 8, one past the last ')'.
        int depth = 0;
        for (int i = open; i < length; i++)
        {
            if (text[i] == '(')
                depth++;
            else if (text[i] == ')' && --depth == 0)
                return i + 1;
        }
        return -1;
    }

    // The upper end of an open range ("or more") in a query leaf.
    constexpr int MAX_ATOM_VALUE = 100;

    // Elements whose capital symbol means "aliphatic" in SMARTS. For elements outside this list
    // setElement leaves aromaticity open, so adding one here narrows what its symbol matches.
    bool aliphaticInSmarts(int element)
    {
        return element == 6 || element == 7 || element == 8 || element == 15 || element == 16 || element == 14 ||
               element == 34 || element == 52;
    }
}

// Reads the text between the parentheses of '$(...)' with a loader of its own and returns a single
// leaf that owns the resulting fragment. _readAtom then joins or negates that leaf like any other
// constraint.
std::unique_ptr<QueryMolecule::Atom> SmilesLoader::_readRecursiveSmarts(const char* text, int length,
                                                                        int recursion_depth)
{
    // Checked before the nested loader is built, so refused text costs no further stack. From a
    // context at depth 0 the first '$(' arrives here as 1, so level 32 is still read and level 33
    // throws.
    if (recursion_depth > MAX_RECURSIVE_SMARTS_DEPTH)
        throw Error("recursive SMARTS is nested too deeply (more than %d levels)", MAX_RECURSIVE_SMARTS_DEPTH);
    // The fragment keeps its text zero-terminated for the writers: a zero byte inside would
    // cut what they write back.
    if (std::memchr(text, 0, static_cast<size_t>(length)) != nullptr)
        throw Error("recursive SMARTS holds a zero byte");
    BufferScanner scanner(text, length);
    SmilesLoader loader(scanner);
    // Has to be set before loadSMARTS, which reads the nested text: a '$(' inside the fragment
    // must go on counting from this level, or the depth limit would not hold.
    loader._recursion_depth = recursion_depth;
    std::unique_ptr<QueryMolecule> fragment = std::make_unique<QueryMolecule>();
    loader.loadSMARTS(*fragment);
    fragment->fragment_smarts.copy(text, length);
    fragment->fragment_smarts.push(0);
    return std::make_unique<QAtom>(QueryMolecule::OP_ATOM_FRAGMENT, std::move(fragment));
}

// Splits the text at its loosest operator and hands each piece back to _readAtom, which calls this
// method again for the tighter ones. "C,N;H1" is cut at ';' first, then "C,N" at ',', giving (C or
// N) and H1. Returns true when no operator stands at this level and the caller must read the
// tokens itself, false when the pieces have already gone into the tree.
bool SmilesLoader::_readAtomLogic(const char* text, int length, bool first_in_brackets, _AtomDesc& desc,
                                  std::unique_ptr<QueryMolecule::Atom>* tree, const _ReadContext& context)
{
    // Reached for "[]", whose contents have length 0. Empty pieces between operators are caught in
    // the loop below.
    if (length == 0)
        throw Error("empty atom?");

    // Operators inside '$(...)' belong to the recursive text, not to this level.
    bool has_and_low = false, has_or = false, has_and_high = false;
    for (int i = 0; i < length; i++)
    {
        if (text[i] == '$' && i + 1 < length && text[i + 1] == '(')
        {
            const int after = matchingParenthesis(text, length, i + 1);
            // An unclosed '$(' swallows the rest of the text, so no operator after it counts. The
            // error itself is raised when _readAtom reaches the '$'.
            if (after < 0)
                break;
            // The loop's own increment then lands on the character after the ')'.
            i = after - 1;
            continue;
        }
        if (text[i] == ';')
            has_and_low = true;
        else if (text[i] == ',')
            has_or = true;
        else if (text[i] == '&')
            has_and_high = true;
    }

    // Loosest binding first: ';', then ',', then '&'. One call splits at one operator; the others
    // stay inside the pieces. Constraints written side by side need no operator, since _readAtom
    // joins them with "and".
    char op;
    if (has_and_low)
        op = ';';
    else if (has_or)
        op = ',';
    else if (has_and_high)
        op = '&';
    else
        return true;

    // The pieces are combined in a constraint tree, which a plain molecule does not have, so an
    // operator there is an error and not something to skip.
    if (tree == nullptr || !context.smarts_mode)
    {
        if (op == ';')
            throw Error("';' is allowed only for query molecules with smarts_mode");
        if (op == ',')
            throw Error("',' is allowed only for query molecules with smarts_mode");
        throw Error("'&' is allowed only for query molecules with smarts_mode");
    }

    _ReadContext piece_context = context;
    // Inside a logical expression 'A' means an aliphatic atom, even when the loader reads a lone
    // 'A' as any atom but hydrogen.
    piece_context.a_means_any_non_hydrogen = false;
    // The method is static and has no loader whose poll it could use.
    CancellationPoll cancellation;
    bool first_piece = true;
    int start = 0;
    // Runs one step past the last character so that the end of the text closes the last piece:
    // "C,N" yields pieces at i = 1 and i = 3.
    for (int i = 0; i <= length; i++)
    {
        if (i < length && text[i] == '$' && i + 1 < length && text[i + 1] == '(')
        {
            const int after = matchingParenthesis(text, length, i + 1);
            // The increment makes i equal to length, so the unclosed text still goes to _readAtom
            // as the last piece and is refused there.
            if (after < 0)
                i = length - 1;
            else
                i = after - 1;
            continue;
        }
        if (i < length && text[i] != op)
            continue;
        // Catches a leading, doubled or trailing operator: in "C,,N" the second ',' is met with i
        // and start both 2.
        if (i == start)
            throw Error("empty atom?");
        // One bracket atom may hold any number of pieces, each maybe a recursive SMARTS
        // read by a loader of its own.
        if (cancellation.cancelled())
            throw Error("loading has been cancelled: %s", cancellation.message());
        // Each piece gets a fresh tree, so a '!' or a "#G" inside it cannot touch its neighbours.
        // The description is shared, however: after "C,N" desc.label is 7, the last element read.
        std::unique_ptr<QAtom> piece = std::make_unique<QAtom>();
        // Just the first piece can count as first in the brackets. In "[H,C]" the H is the element
        // hydrogen; in "[C,H]" it is a hydrogen count of 1.
        _readAtom(text + start, i - start, first_piece && first_in_brackets, desc, &piece, piece_context);
        first_piece = false;
        if (op == ',')
        {
            // The first alternative takes the place of an empty start tree, so that just the
            // written pieces become alternatives. A tree that came in with content is kept, and
            // the pieces are added to it as further alternatives.
            if ((*tree)->type == QueryMolecule::OP_NONE)
                *tree = std::move(piece);
            else
                *tree = QAtom::oder(std::move(*tree), std::move(piece));
        }
        else
            *tree = QAtom::und(std::move(*tree), std::move(piece));
        start = i + 1;
    }
    return false;
}

// Reads the atom's tokens from left to right in one pass. Plain values go into desc; for a query
// each constraint is also joined by "and" to *tree, which must already hold a node. A null tree
// means a plain molecule. For "13CH3" the passes set isotope 13, label 6 and hydrogens 3.
void SmilesLoader::_readAtom(const char* text, int length, bool first_in_brackets, _AtomDesc& desc,
                             std::unique_ptr<QueryMolecule::Atom>* tree, const _ReadContext& context)
{
    if (!_readAtomLogic(text, length, first_in_brackets, desc, tree, context))
        return;

    const bool query = tree != nullptr;
    const bool smarts = context.smarts_mode;
    // Set by '!' and used up by the next constraint, in add or replaceTree, so "!CH1" negates the
    // carbon and leaves the hydrogen count as written.
    bool negate = false;
    bool first = first_in_brackets;
    int pos = 0;

    // A node is negated as a whole: in SMARTS "!C" is not (carbon and aliphatic), which an
    // aromatic carbon fulfils. For a plain molecule nothing is stored.
    auto add = [&](std::unique_ptr<QAtom> node) {
        if (!query)
            return;
        if (negate)
        {
            node = QAtom::nicht(std::move(node));
            negate = false;
        }
        *tree = QAtom::und(std::move(*tree), std::move(node));
    };

    // Label 0 stands for "no element yet", so a plain atom may be given one element. A query may
    // name several, as in "C,N" or "!C!N"; its tree holds them all and desc.label the last one.
    auto setElement = [&](int element, bool aromatic, bool aliphatic) {
        if (!query && desc.label != 0)
            throw Error("two element labels for one atom");
        desc.label = element;
        if (aromatic)
            desc.aromatic = 1;
        if (!query)
            return;
        // Aromaticity 1 is aromatic and 2 aliphatic. In a query 'c' gives element 6 with
        // aromaticity 1; 'C' gives 6 with 2 in SMARTS, but element 6 alone outside it.
        std::unique_ptr<QAtom> node = leaf(QueryMolecule::OP_ATOM_ELEMENT, element);
        if (aromatic)
            node = QAtom::und(std::move(node), leaf(QueryMolecule::OP_ATOM_AROMATICITY, 1));
        else if (aliphatic && smarts && aliphaticInSmarts(element))
            node = QAtom::und(std::move(node), leaf(QueryMolecule::OP_ATOM_AROMATICITY, 2));
        add(std::move(node));
    };

    // The tree built by '#G', '#X' and '#N' replaces what the piece held so far.
    auto replaceTree = [&](std::unique_ptr<QAtom> node) {
        // A pending '!' applies to the replacement, so "!#X" becomes the negation of the whole
        // group.
        if (!query)
            return;
        if (negate)
        {
            node = QAtom::nicht(std::move(node));
            negate = false;
        }
        *tree = std::move(node);
    };

    auto queryOnly = [&](const char* message) {
        if (!query)
            throw Error("%s", message);
    };

    // Stands for counts whose letter alone has a meaning: "D" is D1, while a written "D0" stays 0.
    auto countOr = [&](int fallback, const char* what) {
        const int n = readNumber(text, length, pos, MAX_ATOM_COUNT, what);
        return n < 0 ? fallback : n;
    };

    while (pos < length)
    {
        const char c = text[pos];
        // Taken before pos moves on, so next is the character that pos points to in the branches
        // below; a branch that uses it must advance pos once more. The 0 at the end matches none
        // of the letters tested.
        const char next = pos + 1 < length ? text[pos + 1] : 0;

        // Digits met here are an isotope, because the counts after H, D, X, a charge sign and the
        // like are consumed in the branch of their own symbol.
        if (isDigit(c))
        {
            const int n = readNumber(text, length, pos, MAX_ISOTOPE, "isotope");
            desc.isotope = n;
            // A plain molecule's atom gets no tree: the leaf would be an allocation dropped.
            if (query)
                add(leaf(QueryMolecule::OP_ATOM_ISOTOPE, n));
            // Skips the reset of first at the end of the loop: the H in "[2H]" must still be read
            // as the element, not as a hydrogen count.
            continue;
        }

        pos++;
        if (c == '!')
        {
            if (!query || !smarts)
                throw Error("'!' is allowed only with smarts_mode queries");
            // Toggles, so that "!!" cancels out.
            negate = !negate;
        }
        else if (c == '$')
        {
            if (next != '(')
                throw Error("'$' must be followed by '('");
            if (!query || !smarts)
                throw Error("$( notation can be used only with smarts_mode");
            // pos now stands on the '('. For "$(CN)" it is 1 and after is 5, so the inner text
            // starts at 2 and has 5 - 1 - 2 = 2 characters.
            const int after = matchingParenthesis(text, length, pos);
            if (after < 0)
                throw Scanner::Error("BufferScanner::read() error");
            add(_readRecursiveSmarts(text + pos + 1, after - pos - 2, context.recursion_depth + 1));
            pos = after;
        }
        else if (c == 'H')
        {
            // Two-letter symbols come first, then the position decides: "[H]" and "[H+]" are the
            // element, "[CH]" is one hydrogen and "[CH3]" three.
            if (next == 'e' || next == 's' || next == 'f' || next == 'o' || next == 'g')
            {
                pos++;
                setElement(Element::fromTwoChars(c, next), false, false);
            }
            else if (first)
                setElement(1, false, false);
            else
            {
                const int n = countOr(1, "hydrogen count");
                desc.hydrogens = n;
                if (query)
                    add(leaf(QueryMolecule::OP_ATOM_TOTAL_H, n));
            }
        }
        else if (c == 'A')
        {
            // The element symbols take precedence over the 'A' specifier, so "[As]" is arsenic and
            // not an aliphatic atom followed by 's'.
            if (next == 'l' || next == 'r' || next == 's' || next == 'g' || next == 'u' || next == 't' ||
                next == 'c' || next == 'm')
            {
                pos++;
                setElement(Element::fromTwoChars(c, next), false, false);
            }
            else
            {
                queryOnly("'A' specifier is allowed only for query molecules");
                // The first meaning leaves out hydrogen and also 120, the label that a plain
                // molecule's '*' gets below.
                if (context.a_means_any_non_hydrogen)
                    add(QAtom::und(QAtom::nicht(leaf(QueryMolecule::OP_ATOM_ELEMENT, 1)),
                                   QAtom::nicht(leaf(QueryMolecule::OP_ATOM_ELEMENT, 120))));
                else
                    add(leaf(QueryMolecule::OP_ATOM_AROMATICITY, 2));
            }
        }
        else if (c == 'D')
        {
            if (next == 'b' || next == 's' || next == 'y')
            {
                pos++;
                setElement(Element::fromTwoChars(c, next), false, false);
            }
            else
            {
                queryOnly("'D' specifier is allowed only for query molecules");
                add(leaf(QueryMolecule::OP_ATOM_SUBSTITUENTS, countOr(1, "substituent count")));
            }
        }
        else if (c == 'R')
        {
            if (next == 'b' || next == 'u' || next == 'h' || next == 'e' || next == 'n' || next == 'a' ||
                next == 'f' || next == 'g')
            {
                pos++;
                setElement(Element::fromTwoChars(c, next), false, false);
            }
            else
            {
                // The same digits mean different things: a number of rings in a query, an R-group
                // number in a plain molecule.
                const int n = readNumber(text, length, pos, MAX_ATOM_COUNT,
                                         query ? "ring membership count" : "R-group number");
                // "R0" is a written number and asks for exactly no rings. A bare 'R' gives -1 and
                // asks a query for at least one ring bond instead.
                if (n >= 0)
                {
                    if (!query)
                    {
                        desc.label = 121;
                        desc.rsite_number = n;
                    }
                    add(leaf(QueryMolecule::OP_ATOM_RING_COUNT, n));
                }
                else
                    add(rangeLeaf(QueryMolecule::OP_ATOM_RING_BONDS, 1, MAX_ATOM_VALUE));
            }
        }
        else if (c == 'X')
        {
            if (next == 'e')
            {
                pos++;
                setElement(54, false, false);
            }
            else
            {
                queryOnly("'X' specifier is allowed only for query molecules");
                add(leaf(QueryMolecule::OP_ATOM_CONNECTIVITY, countOr(1, "connectivity")));
            }
        }
        else if (c == '#')
        {
            if (next == 'G')
            {
                pos++;
                const int n = readNumber(text, length, pos, MAX_ATOM_COUNT, "element group number");
                // Also refuses "#G" without digits, which gives -1, and keeps the row index n - 1
                // within 0 to 7.
                if (n < 1 || n > 8)
                    throw Error("Unknown group %d", n);
                std::unique_ptr<QAtom> node;
                for (int k = 0; k < 8 && GROUP_ELEMENTS[n - 1][k] != 0; k++)
                {
                    std::unique_ptr<QAtom> element = leaf(QueryMolecule::OP_ATOM_ELEMENT, GROUP_ELEMENTS[n - 1][k]);
                    // The empty node marks the first element, which starts the chain; the rest are
                    // joined by "or". "#G3" becomes 5 or 13 or 31 or 49 or 81 or 113.
                    node = node ? QAtom::oder(std::move(node), std::move(element)) : std::move(element);
                }
                replaceTree(std::move(node));
            }
            else if (next == 'X')
            {
                pos++;
                replaceTree(QAtom::und(QAtom::nicht(leaf(QueryMolecule::OP_ATOM_ELEMENT, 1)),
                                       QAtom::nicht(leaf(QueryMolecule::OP_ATOM_ELEMENT, 6))));
            }
            else if (next == 'N')
            {
                pos++;
                static const int hetero[] = {8, 7, 9, 17, 35};
                std::unique_ptr<QAtom> node;
                for (int element : hetero)
                {
                    std::unique_ptr<QAtom> e = leaf(QueryMolecule::OP_ATOM_ELEMENT, element);
                    node = node ? QAtom::oder(std::move(node), std::move(e)) : std::move(e);
                }
                replaceTree(std::move(node));
            }
            else
            {
                // Missing digits count as 0, and 0 adds no constraint and sets no label. The
                // number is read before the mode checks because their message quotes it.
                int n = readNumber(text, length, pos, MAX_ELEMENT_NUMBER, "element number");
                if (n < 0)
                    n = 0;
                if (!query)
                    throw Error("'#%d' atom representation allowed only for query molecules", n);
                if (!smarts)
                    throw Error("#num notation can be used only with smarts_mode");
                if (n > 0)
                {
                    desc.label = n;
                    // No aromaticity goes with the element: "#6" matches aliphatic and aromatic
                    // carbon alike, unlike 'C' or 'c' in SMARTS.
                    add(leaf(QueryMolecule::OP_ATOM_ELEMENT, n));
                }
            }
        }
        else if (c == '*')
        {
            desc.star = true;
            // Label 121 is taken when the bracket holds a lone '*' outside SMARTS, or begins with
            // "*:" outside a reaction; "[*:1]" then gets label 121 and map number 1. No constraint
            // is added in that case. Otherwise a query gets "not hydrogen" and a plain atom label
            // 120.
            if (first && ((length == 1 && !smarts) || (next == ':' && !context.inside_reaction)))
                desc.label = 121;
            else if (query)
                add(QAtom::nicht(leaf(QueryMolecule::OP_ATOM_ELEMENT, 1)));
            else
                desc.label = 120;
        }
        else if (c == 'a')
        {
            if (next == 's')
            {
                pos++;
                setElement(33, true, false);
            }
            else
            {
                queryOnly("'a' specifier is allowed only for query molecules");
                add(leaf(QueryMolecule::OP_ATOM_AROMATICITY, 1));
            }
        }
        else if (c == 'b')
            setElement(5, true, false);
        else if (c == 'c')
            setElement(6, true, false);
        else if (c == 'n')
            setElement(7, true, false);
        else if (c == 'o')
            setElement(8, true, false);
        else if (c == 'p')
            setElement(15, true, false);
        else if (c == 's')
        {
            // The longer symbols "se" and "si" are tried before 's', which would otherwise leave
            // their second letter to be read as a token of its own.
            if (next == 'e')
            {
                pos++;
                setElement(34, true, false);
            }
            else if (next == 'i')
            {
                pos++;
                setElement(14, true, false);
            }
            else
                setElement(16, true, false);
        }
        else if (c == 't')
        {
            if (next != 'e')
                throw Error("invalid character within atom description: '%c'", c);
            pos++;
            setElement(52, true, false);
        }
        else if (c == 'h')
        {
            queryOnly("'h' specifier is allowed only for query molecules");
            const int n = readNumber(text, length, pos, MAX_ATOM_COUNT, "implicit hydrogen count");
            // Unlike 'H', which alone means exactly one, a bare 'h' means one or more. "h0" is a
            // written number and asks for none.
            if (n >= 0)
                add(leaf(QueryMolecule::OP_ATOM_IMPLICIT_H, n));
            else
                add(rangeLeaf(QueryMolecule::OP_ATOM_IMPLICIT_H, 1, MAX_ATOM_VALUE));
        }
        else if (c == 'i')
            add(leaf(QueryMolecule::OP_ATOM_PI_BONDED, 1));
        else if (c == 'q' || c == 'x')
        {
            queryOnly("'x' specifier is allowed only for query molecules");
            const int n = readNumber(text, length, pos, MAX_ATOM_COUNT, "ring bond count");
            if (n >= 0)
                add(leaf(QueryMolecule::OP_ATOM_RING_BONDS, n));
            else
                add(rangeLeaf(QueryMolecule::OP_ATOM_RING_BONDS, 1, MAX_ATOM_VALUE));
        }
        else if (c == 'r')
        {
            queryOnly("'r' specifier is allowed only for query molecules");
            const int n = readNumber(text, length, pos, MAX_ATOM_COUNT, "ring size");
            // A bare 'r' asks for membership in some ring: through the smallest ring size in
            // SMARTS, through the ring bond count in other queries.
            if (n >= 0)
                add(leaf(QueryMolecule::OP_ATOM_SMALLEST_RING, n));
            else if (smarts)
                add(rangeLeaf(QueryMolecule::OP_ATOM_SMALLEST_RING, 1, MAX_ATOM_VALUE));
            else
                add(rangeLeaf(QueryMolecule::OP_ATOM_RING_BONDS, 1, MAX_ATOM_VALUE));
        }
        else if (c == 'v')
        {
            queryOnly("'v' specifier is allowed only for query molecules");
            add(leaf(QueryMolecule::OP_ATOM_BOND_ORDER_SUM, countOr(1, "valence")));
        }
        else if (c == 'w')
        {
            queryOnly("'w' specifier is allowed only for query molecules");
            // Builds the same constraint as 'D'.
            add(leaf(QueryMolecule::OP_ATOM_SUBSTITUENTS, countOr(1, "substituent count")));
        }
        else if (isLower(c))
            throw Error("unrecognized lowercase symbol: %c", c);
        else if (c >= 'A' && c <= 'Z')
        {
            // The two-letter symbol is tried first: "Cl" is chlorine and pos moves past the 'l'.
            // Where the pair is no element, as in "Nr5", the capital is read alone and the
            // lower-case letter becomes the next token, here a smallest ring of 5.
            int element = -1;
            if (isLower(next))
            {
                const int two = Element::fromTwoChars2(c, next);
                // 112 is held back because "Cn" can also be a carbon followed by an aromatic 'n'.
                // It counts as the element when it opens the bracket.
                if (two > 0 && two != 112)
                    element = two;
                else if (c == 'C' && next == 'n' && first)
                    element = 112;
                if (element > 0)
                    pos++;
            }
            if (element < 0)
                element = oneLetterElement(c);
            // Of the setElement calls this one alone asks for the aliphatic constraint, which
            // SMARTS attaches to the elements of aliphaticInSmarts.
            setElement(element, false, true);
        }
        else if (c == '@')
        {
            // A bare '@' is class 0, number 1, and "@@" number 2. A class is consumed together
            // with a valid number; otherwise pos stays put, the mark counts as a bare '@', and the
            // letters are read as the next tokens.
            int number = 1;
            int chirality_class = 0;
            const char* rest = text + pos;
            const int left = length - pos;
            auto at = [&](int k) { return k < left ? rest[k] : 0; };
            if (at(0) == '@')
            {
                number = 2;
                pos++;
            }
            else if ((at(0) == 'T' && at(1) == 'H') || (at(0) == 'A' && at(1) == 'L'))
            {
                if (at(2) == '1' || at(2) == '2')
                {
                    number = at(2) - '0';
                    chirality_class = at(0) == 'T' ? 1 : 2;
                    pos += 3;
                }
            }
            else if (at(0) == 'S' && at(1) == 'P' && at(2) >= '1' && at(2) <= '3')
            {
                number = at(2) - '0';
                chirality_class = 3;
                pos += 3;
            }
            else if (((at(0) == 'T' && at(1) == 'B') || (at(0) == 'O' && at(1) == 'H')) && isDigit(at(2)))
            {
                const int limit = at(0) == 'T' ? 20 : 30;
                int value = at(2) - '0';
                int used = 3;
                if (isDigit(at(3)))
                {
                    value = value * 10 + (at(3) - '0');
                    used = 4;
                }
                // At most two digits belong to the number, and a third one rules the class out.
                // "@OH25" gives class 5 and number 25, while "@TB21" exceeds 20 and is not taken
                // as a class.
                if (value >= 1 && value <= limit && !isDigit(at(used)))
                {
                    number = value;
                    chirality_class = at(0) == 'T' ? 4 : 5;
                    pos += used;
                }
            }
            // Outside SMARTS the mark goes into the description and not into the tree. chirality
            // is reduced to 1 or 2, while chirality_number keeps what was written: "@SP3" gives
            // chirality 1 and number 3, "@TB2" gives 2 and 2.
            if (!smarts)
            {
                desc.chirality_class = chirality_class;
                desc.chirality_number = number;
                desc.chirality = 1;
                if (chirality_class == 0 || chirality_class == 1 || chirality_class == 2 ||
                    ((chirality_class == 4 || chirality_class == 5) && number <= 2))
                    desc.chirality = number;
            }
            if (pos < length && text[pos] == '?')
            {
                if (!smarts)
                    throw Error("@? can be used only with smarts_mode");
                pos++;
                // The numbers above reach at most 30, so adding 256 marks the '?' without mixing
                // with them: "@@?" is stored as 258.
                number += 256;
            }
            if (smarts)
                add(rangeLeaf(QueryMolecule::OP_ATOM_CHIRALITY, chirality_class, number));
        }
        else if (c == '+' || c == '-')
        {
            const int sign = c == '+' ? 1 : -1;
            int charge = sign;
            const int n = readNumber(text, length, pos, MAX_CHARGE, "charge");
            // A number replaces the repeated signs, so "+2" and "++" both give 2, and "-0" gives
            // 0.
            if (n >= 0)
                charge = sign * n;
            else
                while (pos < length && text[pos] == c)
                {
                    // Tested before the step, so a run of signs is held to the same limit as a
                    // written number: the 100th '+' throws.
                    if (charge == sign * MAX_CHARGE)
                        throw Error("charge is too large (more than %d)", MAX_CHARGE);
                    charge += sign;
                    pos++;
                }
            desc.charge = charge;
            if (query)
                add(leaf(QueryMolecule::OP_ATOM_CHARGE, charge));
        }
        else if (c == ':')
        {
            // Map numbers live in the description alone; no constraint for them enters the tree.
            if (pos < length && text[pos] == '?')
            {
                if (!query)
                    throw Error("ignorable AAM numbers are allowed only for queries");
                desc.ignorable_aam = true;
                pos++;
            }
            const int n = readNumber(text, length, pos, MAX_ATOM_MAP, "atom map number");
            // Digits are required after ':', though a written 0 is accepted.
            if (n < 0)
                throw Scanner::Error("readUnsigned(): no digits");
            desc.aam = n;
        }
        else
            throw Error("invalid character within atom description: '%c'", c);

        // Any token but an isotope ends the first position, '!' included: in "[!H]" the H is a
        // hydrogen count, negated.
        first = false;
    }
}

// Reads one SMARTS atom, with or without brackets, into tree. The brackets matter: "[H]" is the
// element hydrogen, while a bare "H" is a hydrogen count of 1.
void SmilesLoader::readSmartsAtomStr(const std::string& text, std::unique_ptr<QueryMolecule::Atom>& tree)
{
    // Scratch space that _readAtom needs. It is dropped on return, so a map number in the text has
    // no effect on the result.
    _AtomDesc desc;
    desc.reset();
    const _ReadContext context{true, false, false, 0};
    // _readAtom works on the node that tree points to, so an empty pointer needs one first. A tree
    // that already has content is built upon, not cleared.
    if (!tree)
        tree = std::make_unique<QAtom>();
    if (!text.empty() && text[0] == '[')
    {
        // Guarantees that size - 2 below is not negative. "[]" passes with length 0 and is refused
        // as an empty atom.
        if (text.size() < 2 || text.back() != ']')
            throw Error("%s", "Error: '[' without corrsponding ']'");
        _readAtom(text.data() + 1, (int)text.size() - 2, true, desc, &tree, context);
    }
    else
        _readAtom(text.data(), (int)text.size(), false, desc, &tree, context);
}
