// The query side of the CML molecule reader: constraint trees of atoms and bonds, the
// "mrvQueryProps" text and the query hydrogen counts.
#include <cstring>
#include <memory>
#include <string>

#include <tinyxml2.h>

#include "base/buffer_scanner.h"
#include "formats/cml_loader.h"
#include "formats/cml_molecule_reader.h"
#include "molecule/element.h"
#include "search/query_molecule.h"

using namespace velmor;
using tinyxml2::XMLElement;
using Error = CmlLoader::Error;
using QAtom = QueryMolecule::Atom;
using QBond = QueryMolecule::Bond;

namespace
{
    // Upper bound that stands for "or more" in a range leaf: a count of at least 4 is written as 4
    // to 100.
    constexpr int QUERY_RANGE_MAX = 100;
    constexpr int HYDROGEN = 1;
    constexpr int CARBON = 6;

    // A prefix test, so longer text passes too; callers must test a longer keyword before a
    // shorter one that begins it. Text shorter than the prefix gives false.
    bool startsWith(const std::string& text, const char* prefix)
    {
        return text.compare(0, std::strlen(prefix), prefix) == 0;
    }

    // Turns parseInt's false into a loader error with the given message. Trailing text is
    // accepted, so "2+" gives 2.
    int parseField(const std::string& text, const char* error)
    {
        int value = 0;
        if (!CmlMoleculeReader::parseInt(text, value))
            throw Error("%s", error);
        return value;
    }

    std::unique_ptr<QAtom> elementLeaf(int element)
    {
        return std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, element);
    }

    std::unique_ptr<QAtom> notElement(int element)
    {
        return QAtom::nicht(elementLeaf(element));
    }

    // Chains the leaves with OR, the first leaf standing alone as the start of the chain. The
    // count is passed apart from the table so that a caller can use just its leading entries; a
    // count of 0 would give null.
    std::unique_ptr<QAtom> anyOf(const char* const* symbols, int count)
    {
        std::unique_ptr<QAtom> tree;
        for (int i = 0; i < count; i++)
        {
            auto leaf = elementLeaf(Element::fromString(symbols[i]));
            tree = tree ? QAtom::oder(std::move(tree), std::move(leaf)) : std::move(leaf);
        }
        return tree;
    }

    // The counterpart of anyOf: NOT leaves chained with AND, because an atom must differ from all
    // the listed elements at once.
    std::unique_ptr<QAtom> noneOf(const char* const* symbols, int count)
    {
        std::unique_ptr<QAtom> tree;
        for (int i = 0; i < count; i++)
        {
            auto leaf = notElement(Element::fromString(symbols[i]));
            tree = tree ? QAtom::und(std::move(tree), std::move(leaf)) : std::move(leaf);
        }
        return tree;
    }

    // The generic atoms written as carbon with a pseudo label; null when the label is
    // none of them.
    std::unique_ptr<QAtom> genericTree(const std::string& label)
    {
        // Hydrogen must stay last in both tables. The callers leave it out by passing a count one
        // short of the full length: 5 of 6 halogens, 17 of 18 non-metals.
        static const char* const halogens[] = {"F", "Cl", "Br", "I", "At", "H"};
        static const char* const nonMetals[] = {"C",  "N",  "O",  "F",  "P",  "S",  "Cl", "Se", "Br",
                                                "I",  "At", "He", "Ne", "Ar", "Kr", "Xe", "Rn", "H"};
        // The labels ending in H come before "X" and "M", since "XH" also starts with "X". "XH"
        // takes 6 entries and so admits hydrogen; "MH" excludes just 17, which lets hydrogen
        // through, while "M" excludes it as the 18th.
        if (startsWith(label, "AH"))
            return std::make_unique<QAtom>();
        if (startsWith(label, "QH"))
            return notElement(CARBON);
        if (startsWith(label, "XH"))
            return anyOf(halogens, 6);
        if (startsWith(label, "X"))
            return anyOf(halogens, 5);
        if (startsWith(label, "MH"))
            return noneOf(nonMetals, 17);
        if (startsWith(label, "M"))
            return noneOf(nonMetals, 18);
        return nullptr;
    }

    // "L" + separator + members, each ended by the separator or ":", the list by ":".
    std::unique_ptr<QAtom> elementList(const std::string& props)
    {
        // Example: "L,C,N:" skips the L, takes the comma as separator and gives C OR N; "L!C!N:"
        // gives NOT (C OR N). Reading stops at the colon.
        BufferScanner scanner(props.c_str());
        scanner.skip(1);
        const char separator = scanner.readChar();
        std::unique_ptr<QAtom> tree;
        std::string member;
        while (true)
        {
            const char c = scanner.readChar();
            if (c != separator && c != ':')
            {
                member += c;
                continue;
            }
            // Two separators in a row add no member. A list with no members, such as "L,:",
            // returns null, and the caller then keeps the atom's own element.
            if (!member.empty())
            {
                // A member that is no element symbol is kept as a pseudo atom leaf, so a list may
                // mix both.
                const int element = Element::fromString2(member.c_str());
                std::unique_ptr<QAtom> leaf = element > 0
                                                  ? elementLeaf(element)
                                                  : std::make_unique<QAtom>(QueryMolecule::OP_ATOM_PSEUDO, member.c_str());
                tree = tree ? QAtom::oder(std::move(tree), std::move(leaf)) : std::move(leaf);
            }
            member.clear();
            if (c == ':')
                break;
        }
        // The negation goes around the finished OR chain, not around each member.
        if (tree && separator == '!')
            tree = QAtom::nicht(std::move(tree));
        return tree;
    }

    // "divalent1" has to be tested before the bare "divalent", which is its prefix and means 3. An
    // unknown word gives 0, and the caller still adds that 0 as a radical constraint.
    int radicalOfWord(const std::string& word)
    {
        if (startsWith(word, "divalent1"))
            return 1;
        if (startsWith(word, "monovalent"))
            return 2;
        if (startsWith(word, "divalent3") || startsWith(word, "divalent") || startsWith(word, "triplet"))
            return 3;
        return 0;
    }

    std::unique_ptr<QBond> orderLeaf(int order)
    {
        return std::make_unique<QBond>(QueryMolecule::OP_BOND_ORDER, order);
    }
}

// Builds the constraint tree in layers: a base from the kind, perhaps replaced by a list or
// generic atom, then further constraints joined with AND. Returns the index of the new atom.
// Counts that depend on bonds are noted in _asDrawn and _hcount, for _addAsDrawnConstraints and
// _setQueryHydrogenCounts to apply.
int CmlMoleculeReader::_addQueryAtom(const CmlAtomRecord& record, int kind, int element)
{
    std::unique_ptr<QAtom> tree;
    if (kind == KIND_PSEUDO)
        tree = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_PSEUDO,
                                       record.mrvPseudo.empty() ? record.elementType.c_str() : record.mrvPseudo.c_str());
    else if (kind == KIND_RSITE)
        tree = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RSITE, 0);
    else
        tree = elementLeaf(element);

    // The first letter of the properties can replace the base tree: L by a list, A by anything but
    // hydrogen, Q by anything but carbon and hydrogen. Other first letters leave it alone.
    const std::string& props = record.mrvQueryProps;
    if (!props.empty())
    {
        if (props[0] == 'L')
        {
            std::unique_ptr<QAtom> list = elementList(props);
            if (list)
                tree = std::move(list);
        }
        else if (props[0] == 'A')
        {
            tree = notElement(HYDROGEN);
        }
        else if (props[0] == 'Q')
        {
            tree = QAtom::und(notElement(CARBON), notElement(HYDROGEN));
        }
    }

    // Stays -1 unless an "H" word with a number is found, so that H0 can be told from no word.
    int queryH = -1;
    std::unique_ptr<QAtom> generic;
    // A pseudo label is taken as generic only on a carbon element record; on other elements it
    // does not change the tree.
    if (kind == KIND_ELEMENT && element == CARBON && !record.mrvPseudo.empty())
        generic = genericTree(record.mrvPseudo);
    // Moves the current tree into a new AND node and stores that node back in tree, so it must not
    // be called after tree has been handed to addAtom.
    const auto add = [&tree](std::unique_ptr<QAtom> leaf) { tree = QAtom::und(std::move(tree), std::move(leaf)); };
    // Held back here because the atom has no index until addAtom.
    std::vector<int> asDrawn;

    // A generic atom drops the base tree and also skips the property words below; charge, isotope,
    // radical and valence are still added to it.
    if (generic)
    {
        tree = std::move(generic);
    }
    else if (!props.empty())
    {
        // Example: "A;rb2;s*;H1" gives four words. "A" is passed over, having been handled above;
        // "rb2" demands exactly 2 ring bonds, "s*" is noted as drawn, and "H1" sets queryH to 1.
        // The last word ends at the text's end, which puts start past the size and stops the loop.
        size_t start = 0;
        while (start <= props.size())
        {
            size_t stop = props.find(';', start);
            if (stop == std::string::npos)
                stop = props.size();
            const std::string word = props.substr(start, stop - start);
            start = stop + 1;

            const bool ringBonds = startsWith(word, "rb");
            const size_t skip = ringBonds ? 2 : 1;
            if (!(ringBonds || startsWith(word, "s") || startsWith(word, "u") || startsWith(word, "H")))
                continue;
            // The star is checked before the number is read, as there are no digits to scan after
            // it.
            const bool star = word.size() > skip && word[skip] == '*';
            int n = 0;
            if (!star)
            {
                BufferScanner number(word.c_str() + skip);
                n = number.readInt1();
            }
            if (ringBonds)
            {
                // A star and -2 both mean "as drawn". Counts 0 to 3 are exact, while 4 and above
                // are a lower bound: "rb4" gives 4 to 100. Other negative numbers add nothing.
                if (star || n == -2)
                    asDrawn.push_back(QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN);
                else if (n >= 0 && n <= 3)
                    add(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, n, n));
                else if (n >= 4)
                    add(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, n, QUERY_RANGE_MAX));
            }
            else if (word[0] == 's')
            {
                // Unlike ring bonds, a substituent count is exact at every size: "s6" means 6 to
                // 6.
                if (star || n == -2)
                    asDrawn.push_back(QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN);
                else if (n >= 0)
                    add(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS, n, n));
            }
            else if (word[0] == 'u')
            {
                // The leaf is a plain flag with no use for n; "u0" adds no constraint.
                if (n > 0)
                    add(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_UNSATURATION, 0));
            }
            else if (!star)
            {
                // "H*" never gets here and leaves queryH as it was. With several numbered H words
                // the last one wins.
                queryH = n;
            }
        }
    }

    if (!record.formalCharge.empty())
        add(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_CHARGE, parseField(record.formalCharge, "error parsing charge")));
    if (!record.isotope.empty())
        add(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ISOTOPE, parseField(record.isotope, "error parsing isotope")));
    if (!record.spinMultiplicity.empty())
        add(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RADICAL,
                                    parseField(record.spinMultiplicity, "error parsing spin multiplicity")));
    if (!record.radical.empty())
        add(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RADICAL, radicalOfWord(record.radical)));
    // An unreadable valence is passed over without an error, unlike the charge, isotope and spin
    // multiplicity above.
    int valence = 0;
    if (!record.mrvValence.empty() && parseInt(record.mrvValence, valence))
        add(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_VALENCE, valence));

    const int atom = _qmol->addAtom(std::move(tree));
    for (int op : asDrawn)
        _asDrawn.emplace_back(atom, op);
    if (queryH >= 0)
    {
        // Growing with -1 marks the atoms between the last counted one and this one as having no
        // hydrogen count.
        _hcount.expandFill(atom + 1, -1);
        _hcount[atom] = queryH;
    }
    return atom;
}

// A queryType attribute takes precedence over the order; a topology attribute is then joined with
// AND to whichever tree came out.
int CmlMoleculeReader::_addQueryBond(const XMLElement& bond, int begin, int end, int order)
{
    std::unique_ptr<QBond> tree;
    if (const char* queryType = bond.Attribute("queryType"))
    {
        const std::string type = queryType;
        // Order 1 or 2, with order 4 expressly excluded.
        if (startsWith(type, "SD"))
            tree = QBond::und(QBond::oder(orderLeaf(1), orderLeaf(2)), QBond::nicht(orderLeaf(4)));
        else if (startsWith(type, "SA"))
            tree = QBond::oder(orderLeaf(1), orderLeaf(4));
        else if (startsWith(type, "DA"))
            tree = QBond::oder(orderLeaf(2), orderLeaf(4));
        else if (startsWith(type, "Any"))
            tree = std::make_unique<QBond>();
        else
            throw Error("unknown bond type: %d", order);
    }
    else if (order >= 1 && order <= 4)
    {
        tree = orderLeaf(order);
    }
    else
    {
        // Zero-order, dative and hydrogen bonds have no query order: they match any bond.
        tree = std::make_unique<QBond>();
    }

    if (const char* topology = bond.Attribute("topology"))
    {
        const std::string text = topology;
        int value;
        // Value 1 for a ring is the same code that _addAsDrawnConstraints compares edge topology
        // with.
        if (startsWith(text, "ring"))
            value = 1;
        else if (startsWith(text, "chain"))
            value = 2;
        else
            throw Error("unknown topology: %s", topology);
        tree = QBond::und(std::move(tree), std::make_unique<QBond>(QueryMolecule::OP_BOND_TOPOLOGY, value));
    }
    return _qmol->addBond(begin, end, std::move(tree));
}

// Has to run after the bonds are in, as it counts them. For an atom with three bonds, two of them
// in rings, "s*" becomes 3 and "rb*" becomes 2. Bonds dropped with a star atom do not count.
void CmlMoleculeReader::_addAsDrawnConstraints()
{
    for (const auto& [atom, op] : _asDrawn)
    {
        const Vertex& vertex = _qmol->getVertex(atom);
        int value = vertex.degree();
        if (op == QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN)
        {
            value = 0;
            for (int j = vertex.neiBegin(); j != vertex.neiEnd(); j = vertex.neiNext(j))
                if (_qmol->getEdgeTopology(vertex.neiEdge(j)) == 1)
                    value++;
        }
        // The tree is taken out of the molecule, joined with the new leaf and put back, which
        // keeps the atom's earlier constraints.
        _qmol->resetAtom(atom, QAtom::und(_qmol->releaseAtom(atom), std::make_unique<QAtom>(op, value)));
    }
}

// Turns the H words into total hydrogen ranges and needs the bonds, since drawn hydrogens count
// too. With one drawn hydrogen, H0 gives exactly 1, meaning none beyond the drawn one, and H2
// gives 3 to 100. The array may end before the last atom; atoms past its end had no H word.
void CmlMoleculeReader::_setQueryHydrogenCounts()
{
    for (int atom = 0; atom < _hcount.size(); atom++)
    {
        const int h = _hcount[atom];
        if (h < 0)
            continue;
        const int drawn = _hydrogenNeighbours(atom);
        auto leaf = h == 0 ? std::make_unique<QAtom>(QueryMolecule::OP_ATOM_TOTAL_H, drawn, drawn)
                           : std::make_unique<QAtom>(QueryMolecule::OP_ATOM_TOTAL_H, drawn + h, QUERY_RANGE_MAX);
        _qmol->resetAtom(atom, QAtom::und(_qmol->releaseAtom(atom), std::move(leaf)));
    }
}
