// Query atoms and bonds as text: SMARTS, the extended SMARTS of query Molfile atoms,
// descriptions for messages, and the generic atom labels.
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/array_output.h"
#include "base/output.h"
#include "molecule/element.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    using Atom = QueryMolecule::Atom;
    using Bond = QueryMolecule::Bond;

    // Formats for which an element leaf carries no chirality mark. They are compared with the
    // source_format argument, which getMolMrvSmaExtension takes from the molecule's own
    // sourceFormat, so the numbers must stay in step with that field.
    constexpr int SOURCE_SMARTS = 7;
    constexpr int SOURCE_EDITOR_JSON = 10;

    // B, F, Cl, Br, I: the organic subset without the aromatic-by-case elements.
    bool isBareSymbolElement(int element)
    {
        return QueryMolecule::isOrganicSubset(element) && !QueryMolecule::isAromaticByCaseAtom(element);
    }

    // Radicals and valences have no case in writeSmartsLeaf, whose default branch throws. The AND
    // and OR loops of writeSmartsAtom therefore ask here first and pass over such children.
    bool isSkippedInSmarts(const QueryMolecule::Node* node)
    {
        return node->type == QueryMolecule::OP_ATOM_RADICAL || node->type == QueryMolecule::OP_ATOM_VALENCE;
    }

    // The range 1 to 100 stands for "at least one". For h, R, r and x the bare SMARTS letter
    // carries that meaning, so callers leave out the digit only for this range and still write an
    // exact count of one as "h1" or "R1".
    bool isOneOrMore(const Atom* atom)
    {
        return atom->min_value == 1 && atom->max_value == 100;
    }

    // The text of an array that may or may not carry its terminator.
    void writeText(Output& out, const Array<char>& text)
    {
        int length = 0;
        while (length < text.size() && text[length] != 0)
            length++;
        if (length > 0)
            out.write(text.ptr(), length);
    }

    // The length comes from the array's size, not from a terminator. A null pointer is swapped for
    // an empty literal because std::string must not be built from null.
    std::string toString(const Array<char>& buffer)
    {
        return std::string(buffer.ptr() != nullptr ? buffer.ptr() : "", static_cast<size_t>(buffer.size()));
    }

    void writeFragmentSmarts(Output& out, const Atom* atom)
    {
        // An empty fragment would come out as "$()", which is not valid SMARTS, so it is an error
        // here. _getAtomDescription tolerates the same state because its text is only meant to be
        // read.
        if (!atom->fragment || atom->fragment->fragment_smarts.size() == 0)
            throw BaseMolecule::Error("fragment_smarts has unexpectedly gone");
        out.writeString("$(");
        writeText(out, atom->fragment->fragment_smarts);
        out.writeString(")");
    }

    // Writes one constraint with no brackets and no separators; writeSmartsAtom supplies both. A
    // map number or chirality mark is added only by the element case, and an aam of 0 or below
    // writes no number.
    void writeSmartsLeaf(Output& out, Atom* atom, int aam, int chirality, int sourceFormat)
    {
        switch (atom->type)
        {
        case QueryMolecule::OP_ATOM_ANY:
            out.writeString("*,H");
            break;
        case QueryMolecule::OP_ATOM_ELEMENT:
        {
            const int element = atom->max_value;
            // In SMARTS "C" means aliphatic carbon only, so an element whose letter case implies
            // aromaticity is written by number: carbon gives "#6", which matches both kinds.
            // Chlorine has no such reading and gives "Cl".
            if (QueryMolecule::isAromaticByCaseAtom(element))
                out.printf("#%d", element);
            else
                out.writeString(Element::toString(element));
            // needsBrackets repeats this condition to decide whether a mark will appear. Change
            // both together, or a bare symbol could be followed by "@" outside brackets.
            if (sourceFormat != SOURCE_SMARTS && sourceFormat != SOURCE_EDITOR_JSON)
            {
                if (chirality == 1)
                    out.writeString("@");
                else if (chirality == 2)
                    out.writeString("@@");
            }
            if (aam > 0)
                out.printf(":%d", aam);
            break;
        }
        case QueryMolecule::OP_ATOM_RSITE:
        {
            // min_value is a bit mask of R-group numbers, and only the lowest set bit is reported,
            // counted from one. A mask of binary 1100 stops at k = 2 and gives "*:3"; an empty
            // mask gives "*:0". The unsigned type keeps the test of bit 31 well defined.
            const unsigned bits = static_cast<unsigned>(atom->min_value);
            int position = 0;
            for (int k = 0; k < 32; k++)
                if (bits & (1u << k))
                {
                    position = k + 1;
                    break;
                }
            out.printf("*:%d", position);
            break;
        }
        case QueryMolecule::OP_ATOM_CHARGE:
        {
            const int charge = atom->max_value;
            // A single charge is a bare sign and larger ones carry the magnitude, so -2 is negated
            // and written as "-2". Zero needs an explicit "+0", since writing nothing would leave
            // the charge unconstrained.
            if (charge >= 2)
                out.printf("+%d", charge);
            else if (charge <= -2)
                out.printf("-%d", -charge);
            else if (charge == 1)
                out.writeString("+");
            else if (charge == -1)
                out.writeString("-");
            else
                out.writeString("+0");
            break;
        }
        case QueryMolecule::OP_ATOM_ISOTOPE:
            out.printf("%d", atom->max_value);
            break;
        case QueryMolecule::OP_ATOM_CONNECTIVITY:
            out.printf("X%d", atom->min_value);
            break;
        case QueryMolecule::OP_ATOM_BOND_ORDER_SUM:
            out.writeString("v");
            // In SMARTS a bare "v" already means exactly 1, and so does the bare "H" of the next
            // case, so the digit is dropped for one. This differs from "h", where the bare letter
            // means at least one.
            if (atom->min_value != 1)
                out.printf("%d", atom->min_value);
            break;
        case QueryMolecule::OP_ATOM_TOTAL_H:
            out.writeString("H");
            if (atom->min_value != 1)
                out.printf("%d", atom->min_value);
            break;
        case QueryMolecule::OP_ATOM_IMPLICIT_H:
            out.writeString("h");
            if (!isOneOrMore(atom))
                out.printf("%d", atom->min_value);
            break;
        case QueryMolecule::OP_ATOM_SUBSTITUENTS:
        case QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN:
            out.printf("D%d", atom->min_value);
            break;
        case QueryMolecule::OP_ATOM_RING_COUNT:
        case QueryMolecule::OP_ATOM_SMALLEST_RING:
        case QueryMolecule::OP_ATOM_RING_BONDS:
        {
            const char* letter =
                atom->type == QueryMolecule::OP_ATOM_RING_COUNT ? "R"
                : atom->type == QueryMolecule::OP_ATOM_SMALLEST_RING ? "r"
                                                                      : "x";
            out.writeString(letter);
            if (!isOneOrMore(atom))
                out.printf("%d", atom->min_value);
            break;
        }
        case QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN:
            out.writeString("x0");
            break;
        case QueryMolecule::OP_ATOM_UNSATURATION:
            // A recursive pattern for an atom with at least one double, triple or aromatic bond.
            // "#1" is listed beside "*" at both ends so that hydrogens are covered explicitly.
            out.writeString("$([*,#1]=,#,:[*,#1])");
            break;
        case QueryMolecule::OP_ATOM_FRAGMENT:
            writeFragmentSmarts(out, atom);
            break;
        case QueryMolecule::OP_ATOM_AROMATICITY:
            out.writeString(atom->min_value == 1 ? "a" : "A");
            break;
        case QueryMolecule::OP_ATOM_TEMPLATE:
            writeText(out, atom->text);
            break;
        case QueryMolecule::OP_ATOM_CHIRALITY:
            QueryMolecule::_getAtomChiralityDescription(atom, out);
            break;
        default:
            throw BaseMolecule::Error("Unknown atom attribute %d", atom->type);
        }
    }

    // Asked only for the outermost node. The answer has to agree with what writeSmartsAtom then
    // writes: text such as "#6", or a symbol with a map number, is valid only inside brackets.
    bool needsBrackets(Atom* atom, int aam, int chirality, int sourceFormat)
    {
        // Carbon alone does not qualify, because its leaf is written as "#6". Chlorine without a
        // map number stays "Cl", while with map number 4 it becomes "[Cl:4]".
        if (atom->type == QueryMolecule::OP_ATOM_ELEMENT && isBareSymbolElement(atom->max_value))
        {
            // A mapping number or chirality mark is only valid SMARTS inside brackets.
            const bool chiralityWritten = (chirality == 1 || chirality == 2) && sourceFormat != SOURCE_SMARTS &&
                                          sourceFormat != SOURCE_EDITOR_JSON;
            return aam > 0 || chiralityWritten;
        }
        // An element paired with an aromaticity flag is folded by writeSmartsAtom into one symbol,
        // such as "c" or "N". With a third child there is more text to write, so the node falls
        // through and gets brackets.
        if (atom->type == QueryMolecule::OP_AND && atom->children.size() == 2)
        {
            const Atom* a = atom->child(0);
            const Atom* b = atom->child(1);
            // Only the organic subset stands bare ("Se", "si" and "as" need brackets).
            auto bareByCase = [](Atom* node) {
                return QueryMolecule::isAromaticByCaseAtom(node) && QueryMolecule::isOrganicSubset(node->max_value);
            };
            const bool hasSymbol = bareByCase(atom->child(0)) || bareByCase(atom->child(1));
            const bool hasAromaticity =
                a->type == QueryMolecule::OP_ATOM_AROMATICITY || b->type == QueryMolecule::OP_ATOM_AROMATICITY;
            // A bare symbol needs no brackets, but its map number does.
            if (hasSymbol && hasAromaticity)
                return aam > 0;
        }
        return true;
    }
}

// ---------------------------------------------------------------- element sets

bool QueryMolecule::isOrganicSubset(int element)
{
    // The elements that SMARTS allows outside brackets. needsBrackets relies on this set, so an
    // element added here may lose its brackets.
    switch (element)
    {
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 15:
    case 16:
    case 17:
    case 35:
    case 53:
        return true;
    default:
        return false;
    }
}

// A null atom or a node that is not an element yields false, so callers can pass a child of any
// type.
bool QueryMolecule::isOrganicSubset(Atom* atom)
{
    return atom != nullptr && atom->type == OP_ATOM_ELEMENT && isOrganicSubset(atom->max_value);
}

// Elements whose symbol tells aromatic from aliphatic by its case. Silicon, arsenic, selenium and
// tellurium belong here although they are outside the organic subset. Boron is left out, so a lone
// boron leaf is written as "B" and not as "#5".
bool QueryMolecule::isAromaticByCaseAtom(int element)
{
    switch (element)
    {
    case 6:
    case 7:
    case 8:
    case 14:
    case 15:
    case 16:
    case 33:
    case 34:
    case 52:
        return true;
    default:
        return false;
    }
}

// The type test has to come before the cast, because max_value is read through Atom and has
// meaning here only for an element node.
bool QueryMolecule::isAromaticByCaseAtom(Node* node)
{
    return node != nullptr && node->type == OP_ATOM_ELEMENT &&
           isAromaticByCaseAtom(static_cast<Atom*>(node)->max_value);
}

// ---------------------------------------------------------------- labels

void QueryMolecule::getQueryAtomLabel(int code, Array<char>& label)
{
    // This numbering is not the one getAtomType returns: "A" is 1 here but 2 there, since that
    // table also holds "R". The two cannot be used as inverses. A code outside 0 to 8 leaves the
    // caller's label untouched.
    static const std::unordered_map<int, const char*> labels = {{0, "*"},  {1, "A"},  {2, "X"},  {3, "Q"}, {4, "M"},
                                                                {5, "AH"}, {6, "XH"}, {7, "QH"}, {8, "MH"}};
    auto found = labels.find(code);
    if (found != labels.end())
        label.readString(found->second, true);
}

// Returns 12 for a null or unknown label. Null is tested before the lookup because the lookup
// builds a std::string from the pointer. The match is exact and case-sensitive.
int QueryMolecule::getAtomType(const char* label)
{
    static const std::unordered_map<std::string, int> types = {{"*", 0},  {"R", 1},  {"A", 2},  {"X", 3},
                                                               {"Q", 4},  {"M", 5},  {"AH", 6}, {"XH", 7},
                                                               {"QH", 8}, {"MH", 9}};
    if (label == nullptr)
        return 12;
    auto found = types.find(label);
    return found != types.end() ? found->second : 12;
}

// ---------------------------------------------------------------- SMARTS

void QueryMolecule::writeSmartsAtom(Output& out, Atom* atom, int aam, int chirality, int depth, bool has_or_parent,
                                    bool has_not_parent, int source_format)
{
    // Only the outermost call may open brackets; nested calls pass depth + 1 and share that one
    // pair. A caller that wants the text without brackets starts at depth 1.
    const bool brackets = depth == 0 && needsBrackets(atom, aam, chirality, source_format);
    if (brackets)
        out.writeString("[");

    switch (atom->type)
    {
    case OP_NONE:
    case OP_ATOM_PSEUDO:
        out.writeString("*");
        break;
    case OP_AND:
    {
        // start marks where this node's text begins and shows at the end whether anything was
        // written. position marks the end of the last separator, so a separator follows only when
        // a child has added text since then.
        const long long start = out.tell();
        long long position = start;
        // At most 10 characters are copied into these 11 zeroed bytes, so the symbol always ends
        // in a terminator.
        char symbol[11] = {0};
        bool haveSymbol = false;
        bool haveAromaticity = false;
        bool aromatic = false;
        // The first pass only gathers the element and the aromaticity flag, which may stand in
        // either order among the children. Nothing can be written until both are known, because
        // the flag decides the case of the symbol.
        for (int i = 0; i < atom->children.size(); i++)
        {
            Atom* c = atom->child(i);
            if (isAromaticByCaseAtom(c))
            {
                std::strncpy(symbol, Element::toString(c->max_value), 10);
                haveSymbol = true;
            }
            else if (c->type == OP_ATOM_AROMATICITY)
            {
                haveAromaticity = true;
                aromatic = c->min_value == 1;
            }
        }
        // Carbon, aromatic and charge +1 with map number 2 give "[c;+:2]": the first two children
        // fold into "c", the charge follows a separator and the number closes the list. Without
        // the flag, carbon is written as "#6" by its own leaf.
        const bool symbolWritten = haveSymbol && haveAromaticity;
        if (symbolWritten)
        {
            if (aromatic)
                symbol[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(symbol[0])));
            out.writeString(symbol);
        }
        for (int i = 0; i < atom->children.size(); i++)
        {
            Atom* c = atom->child(i);
            if (symbolWritten && (c->type == OP_ATOM_ELEMENT || c->type == OP_ATOM_AROMATICITY))
                continue;
            if (isSkippedInSmarts(c))
                continue;
            // A separator only after something was written, so empty children leave no
            // doubled separators.
            if (out.tell() > position)
            {
                // "&" binds tighter than "," and ";" binds looser, so the choice replaces
                // parentheses, which SMARTS lacks here. Carbon with charge +1, or nitrogen, gives
                // "#6&+,#7"; carbon or nitrogen, with charge +1, gives "#6,#7;+".
                out.writeString(has_or_parent ? "&" : ";");
                position = out.tell();
            }
            writeSmartsAtom(out, c, aam, chirality, depth + 1, has_or_parent, has_not_parent, source_format);
        }
        // The element leaf that would carry the map number was folded into the symbol.
        if (symbolWritten && depth == 0 && aam > 0)
            out.printf(":%d", aam);
        // Only skipped constraints (radicals, valences): none is left, which "[]" would
        // not say to a reader.
        if (out.tell() == start)
            out.writeString("*");
        break;
    }
    case OP_OR:
    {
        // Comparing with this position, rather than testing the index, shows whether an earlier
        // alternative has really been written, as the first children may all be skipped.
        const long long start = out.tell();
        for (int i = 0; i < atom->children.size(); i++)
        {
            Atom* c = atom->child(i);
            if (isSkippedInSmarts(c))
                continue;
            // Under NOT the alternatives become a run of negated terms. A skipped first
            // alternative leaves no separator before the next.
            if (out.tell() > start)
                out.writeString(has_not_parent ? "!" : ",");
            writeSmartsAtom(out, c, aam, chirality, depth + 1, true, has_not_parent, source_format);
        }
        if (out.tell() == start)
            out.writeString("*");
        break;
    }
    case OP_NOT:
    {
        Atom* c = atom->child(0);
        // Exactly "not hydrogen" is written as a plain "*", the counterpart of OP_ATOM_ANY, which
        // adds ",H" to take hydrogen in.
        if (c->type == OP_ATOM_ELEMENT && c->min_value == 1 && c->max_value == 1)
            out.writeString("*");
        else
        {
            // The flag passed down makes an OR below use "!" as its separator. Not (nitrogen or
            // oxygen) becomes "!#7!#8", where adjacent terms mean AND, so both are excluded.
            out.writeString("!");
            writeSmartsAtom(out, c, aam, chirality, depth + 1, has_or_parent, true, source_format);
        }
        break;
    }
    default:
        writeSmartsLeaf(out, atom, aam, chirality, source_format);
        break;
    }

    if (brackets)
        out.writeString("]");
}

// Bond expressions take no brackets, so grouping rests on operator precedence alone. An unknown
// node type throws, and whatever was already written stays in the output.
void QueryMolecule::writeSmartsBond(Output& out, Bond* bond, bool has_or_parent)
{
    switch (bond->type)
    {
    case OP_NONE:
    case OP_BOND_ANY:
        out.writeString("~");
        break;
    case OP_NOT:
        out.writeString("!");
        writeSmartsBond(out, bond->child(0), has_or_parent);
        break;
    case OP_OR:
    {
        if (bond->children.size() == 2)
        {
            // Single-or-aromatic is the SMARTS default bond: nothing is written.
            const Bond* a = bond->child(0);
            const Bond* b = bond->child(1);
            // Only a single bond without direction counts. A "/" or "\" bond paired with an
            // aromatic one goes on to the loop, since omitting it would lose the direction.
            auto isSingle = [](const Bond* x) {
                return x->type == OP_BOND_ORDER && x->value == 1 && x->direction == 0;
            };
            auto isAromatic = [](const Bond* x) { return x->type == OP_BOND_ORDER && x->value == 4; };
            if ((isSingle(a) || isSingle(b)) && (isAromatic(a) || isAromatic(b)))
                break;
        }
        for (int i = 0; i < bond->children.size(); i++)
        {
            if (i > 0)
                out.writeString(",");
            // Passing true makes an AND below join its parts with "&". A single ring bond, or a
            // double bond, gives "-&@,="; with ";" the ring test would apply to both alternatives.
            writeSmartsBond(out, bond->child(i), true);
        }
        break;
    }
    case OP_AND:
        for (int i = 0; i < bond->children.size(); i++)
        {
            if (i > 0)
                out.writeString(has_or_parent ? "&" : ";");
            writeSmartsBond(out, bond->child(i), has_or_parent);
        }
        break;
    case OP_BOND_ORDER:
        switch (bond->value)
        {
        case 1:
            // Directions 4 and 5 add "?", which in SMARTS also accepts a bond whose direction is
            // unspecified.
            switch (bond->direction)
            {
            case 1:
                out.writeString("/");
                break;
            case 2:
                out.writeString("\\");
                break;
            case 4:
                out.writeString("/?");
                break;
            case 5:
                out.writeString("\\?");
                break;
            default:
                out.writeString("-");
                break;
            }
            break;
        case 2:
            out.writeString("=");
            break;
        case 3:
            out.writeString("#");
            break;
        case 4:
            out.writeString(":");
            break;
        default:
            break;
        }
        break;
    case OP_BOND_TOPOLOGY:
        out.writeString(bond->value == 1 ? "@" : "!@");
        break;
    default:
        throw BaseMolecule::Error("Unexpected bond type: %d", bond->type);
    }
}

// The map number -1 and chirality 0 suppress both marks. Starting at depth 1 for no_brackets
// suppresses the outer brackets, and the caller must then place the text inside a pair of its own.
std::string QueryMolecule::getSmartsAtomStr(Atom* atom, int source_format, bool no_brackets)
{
    Array<char> buffer;
    ArrayOutput out(buffer);
    writeSmartsAtom(out, atom, -1, 0, no_brackets ? 1 : 0, false, false, source_format);
    return toString(buffer);
}

// The result may be empty: a single-or-aromatic bond is the SMARTS default and writes nothing.
// Callers must not take an empty string for a failure.
std::string QueryMolecule::getSmartsBondStr(Bond* bond)
{
    Array<char> buffer;
    ArrayOutput out(buffer);
    writeSmartsBond(out, bond, false);
    return toString(buffer);
}

// Builds the bracket-free text from an atom's element list and selected properties. Carbon or
// nitrogen with connectivity 3 and ring count 2 gives "#6,#7;X3R2"; the negated list gives
// "!#6;!#7;X3R2". The result is empty if the atom cannot be split into a list and properties, or
// has none of the kinds below.
std::string QueryMolecule::getMolMrvSmaExtension(QueryMolecule& qm, int atom)
{
    std::vector<std::unique_ptr<Atom>> list;
    std::map<int, std::unique_ptr<Atom>> properties;
    bool negated = false;
    if (!_isAtomOrListAndProps(&qm.getAtom(atom), list, negated, properties))
        return std::string();

    // The order of this array fixes the order of the output, whatever the order of the map.
    // Properties of other kinds are left out.
    static const int kinds[] = {OP_ATOM_IMPLICIT_H, OP_ATOM_CONNECTIVITY, OP_ATOM_RING_COUNT, OP_ATOM_SMALLEST_RING,
                                OP_ATOM_AROMATICITY};
    Array<char> buffer;
    ArrayOutput out(buffer);
    bool listWritten = false;
    for (int kind : kinds)
    {
        auto found = properties.find(kind);
        if (found == properties.end())
            continue;
        // The list is written once, just before the first property found, so an atom with only a
        // list yields an empty string.
        if (!listWritten)
        {
            for (size_t k = 0; k < list.size(); k++)
            {
                // Excluding several elements means all the negations must hold, hence ";" between
                // them, while plain alternatives are joined with ",".
                if (k > 0)
                    out.writeString(negated ? ";" : ",");
                if (negated)
                    out.writeString("!");
                if (list[k]->type == OP_ATOM_ELEMENT)
                    out.printf("#%d", list[k]->max_value);
                else
                    writeText(out, list[k]->text);
            }
            if (!list.empty())
                out.writeString(";");
            listWritten = true;
        }
        // Properties follow each other without a separator, which SMARTS reads as AND. Depth 1
        // keeps brackets out, and the map keeps ownership of the atom.
        writeSmartsAtom(out, found->second.get(), -1, 0, 1, false, false, qm.sourceFormat);
    }
    return toString(buffer);
}

// ---------------------------------------------------------------- descriptions

void QueryMolecule::_getAtomChiralityDescription(Atom* atom, Output& out)
{
    const int chiralityClass = atom->min_value;
    // Bit 256 is a flag stored beside the number and must be masked off before the range checks.
    // Class 0 with max_value 257 gives number 1, so "@" is written and the flag then adds "?", for
    // "@?".
    const int number = atom->max_value & ~256;
    switch (chiralityClass)
    {
    case 0:
        if (number == 1)
            out.writeString("@");
        else if (number == 2)
            out.writeString("@@");
        else
            throw BaseMolecule::Error("Wrong chirality value %d.", number);
        break;
    case 1:
        // Each class has its own upper limit, the count of arrangements SMARTS defines for it: 2
        // for TH and AL, 3 for SP, 20 for TB and 30 for OH.
        if (number > 2)
            throw BaseMolecule::Error("Wrong TH chirality value %d", number);
        out.printf("@TH%d", number);
        break;
    case 2:
        if (number > 2)
            throw BaseMolecule::Error("Wrong AL chirality value %d", number);
        out.printf("@AL%d", number);
        break;
    case 3:
        if (number > 3)
            throw BaseMolecule::Error("Wrong SP chirality value %d", number);
        out.printf("@SP%d", number);
        break;
    case 4:
        if (number > 20)
            throw BaseMolecule::Error("Wrong TB chirality value %d", number);
        out.printf("@TB%d", number);
        break;
    case 5:
        if (number > 30)
            throw BaseMolecule::Error("Wrong OH chirality value %d", number);
        out.printf("@OH%d", number);
        break;
    default:
        throw BaseMolecule::Error("Wrong chirality type value %d.", chiralityClass);
    }
    if (atom->max_value & 256)
        out.writeString("?");
}

// Renders the tree for messages, not for parsing: substituent counts read "s" and ring bonds "rb",
// where the SMARTS writer uses "D" and "x". Radicals, which that writer skips, do appear here.
void QueryMolecule::_getAtomDescription(Atom* atom, Output& out, int depth)
{
    switch (atom->type)
    {
    case OP_NONE:
        out.writeString("*");
        return;
    case OP_AND:
    case OP_OR:
    {
        // Parentheses show the grouping that SMARTS leaves to precedence. The outermost list goes
        // without them, and since NOT also raises the depth, a negated list reads "!(N,O)".
        if (depth > 0)
            out.writeString("(");
        for (int i = 0; i < atom->children.size(); i++)
        {
            if (i > 0)
                out.writeString(atom->type == OP_AND ? ";" : ",");
            _getAtomDescription(atom->child(i), out, depth + 1);
        }
        if (depth > 0)
            out.writeString(")");
        return;
    }
    case OP_NOT:
        out.writeString("!");
        _getAtomDescription(atom->child(0), out, depth + 1);
        return;
    case OP_ATOM_ELEMENT:
        out.writeString(Element::toString(atom->min_value));
        return;
    case OP_ATOM_PSEUDO:
    case OP_ATOM_TEMPLATE:
        writeText(out, atom->text);
        return;
    case OP_ATOM_CHARGE:
        // The "+" flag prints the sign for zero and positive values too, so 1 gives "+1", 0 gives
        // "+0" and -1 gives "-1".
        out.printf("%+d", atom->min_value);
        return;
    case OP_ATOM_ISOTOPE:
        out.printf("i%d", atom->min_value);
        return;
    case OP_ATOM_RADICAL:
        out.printf("^%d", atom->min_value);
        return;
    case OP_ATOM_VALENCE:
        return;
    case OP_ATOM_CONNECTIVITY:
        out.printf("X%d", atom->min_value);
        return;
    case OP_ATOM_BOND_ORDER_SUM:
        out.printf("v%d", atom->min_value);
        return;
    case OP_ATOM_TOTAL_H:
        out.printf("H%d", atom->min_value);
        return;
    case OP_ATOM_IMPLICIT_H:
        if (isOneOrMore(atom))
            out.writeString("h");
        else
            out.printf("h%d", atom->min_value);
        return;
    case OP_ATOM_SUBSTITUENTS:
        out.printf("s%d", atom->min_value);
        return;
    case OP_ATOM_SUBSTITUENTS_AS_DRAWN:
        out.writeString("s*");
        return;
    case OP_ATOM_RING_COUNT:
        out.printf("R%d", atom->min_value);
        return;
    case OP_ATOM_SMALLEST_RING:
        out.printf("r%d", atom->min_value);
        return;
    case OP_ATOM_RING_BONDS:
        out.printf("rb%d", atom->min_value);
        return;
    case OP_ATOM_RING_BONDS_AS_DRAWN:
        out.writeString("rb*");
        return;
    case OP_ATOM_UNSATURATION:
        out.writeString("u");
        return;
    case OP_ATOM_FRAGMENT:
        out.writeString("$(");
        if (atom->fragment)
            writeText(out, atom->fragment->fragment_smarts);
        out.writeString(")");
        return;
    case OP_ATOM_AROMATICITY:
        out.writeString(atom->min_value == 1 ? "a" : "A");
        return;
    case OP_ATOM_CHIRALITY:
        _getAtomChiralityDescription(atom, out);
        return;
    default:
        throw BaseMolecule::Error("Unrecognized constraint type %d", atom->type);
    }
}

// Every AND and OR is parenthesized, even the outermost, as no depth is tracked. A ring bond of
// order 1 reads "(order = 1 & ring)". Direction is not shown.
void QueryMolecule::_getBondDescription(Bond* bond, Output& out)
{
    switch (bond->type)
    {
    case OP_NONE:
    case OP_BOND_ANY:
        out.writeString("~");
        return;
    case OP_AND:
    case OP_OR:
        out.writeString("(");
        for (int i = 0; i < bond->children.size(); i++)
        {
            if (i > 0)
                out.writeString(bond->type == OP_AND ? " & " : " | ");
            _getBondDescription(bond->child(i), out);
        }
        out.writeString(")");
        return;
    case OP_NOT:
        out.writeString("!(");
        _getBondDescription(bond->child(0), out);
        out.writeString(")");
        return;
    case OP_BOND_ORDER:
        out.printf("order = %d", bond->value);
        return;
    case OP_BOND_TOPOLOGY:
        out.writeString(bond->value == 1 ? "ring" : "chain");
        return;
    default:
        // An unknown type is written as a placeholder instead of thrown, unlike in
        // writeSmartsBond, so that a message can still be completed.
        out.printf("<constraint of type %d>", bond->type);
        return;
    }
}
