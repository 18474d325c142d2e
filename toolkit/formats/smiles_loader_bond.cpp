// Bond texts of SMILES and SMARTS: the run of bond symbols between two atoms or before a
// ring-closure number, read into the bond description and, for a query, its tree.

#include "formats/smiles_loader.h"

using namespace velmor;

namespace
{
    using QBond = QueryMolecule::Bond;
}

// Splits bond text at its loosest operator and recurses on the pieces until one without operators
// reaches _readBondSub, which reads it symbol by symbol. Each level joins its pieces into the
// tree, but all of them share one desc, so a later symbol overwrites an earlier one: "-,=" leaves
// desc.order at 2. With a null tree only desc is filled.
void SmilesLoader::_readBond(const char* text, int length, _BondDesc& desc, std::unique_ptr<QueryMolecule::Bond>* tree,
                             bool smarts_mode)
{
    // Empty text, or an empty piece between operators, leaves desc and the tree untouched. Outside
    // SMARTS mode the second pass later turns an order still at -1 into aromatic or single.
    if (length == 0)
    {
        _readBondSub(text, length, desc, tree, smarts_mode);
        return;
    }
    char op = 0;
    // Candidates run from loosest to tightest binding. "-,=;@" splits at ';' first, into "-,=" and
    // "@", and so means (single or double) and in a ring.
    for (const char candidate : {';', ',', '&'})
    {
        for (int i = 0; i < length && op == 0; i++)
            if (text[i] == candidate)
                op = candidate;
        if (op != 0)
            break;
    }
    if (op == 0)
    {
        _readBondSub(text, length, desc, tree, smarts_mode);
        return;
    }
    if (tree == nullptr || !smarts_mode)
    {
        if (op == ';')
            throw Error("';' is allowed only with smarts_mode queries");
        if (op == ',')
            throw Error("',' is allowed only with smarts_mode queries");
        throw Error("'&' is allowed only with smarts_mode queries");
    }
    int start = 0;
    // Going up to i == length closes the last piece, which no operator follows; the bounds test
    // comes first so that text[length] is not read.
    for (int i = 0; i <= length; i++)
    {
        if (i < length && text[i] != op)
            continue;
        // A fresh node keeps the ANDs inside a piece from reaching the pieces already joined.
        std::unique_ptr<QBond> piece = std::make_unique<QBond>();
        _readBond(text + start, i - start, desc, &piece, smarts_mode);
        if (op == ',')
        {
            // An empty piece has no constraint, and an OR with it has none either.
            if ((*tree)->type == QueryMolecule::OP_NONE)
                *tree = std::move(piece);
            else
                *tree = QBond::oder(std::move(*tree), std::move(piece));
        }
        else
            *tree = QBond::und(std::move(*tree), std::move(piece));
        start = i + 1;
    }
}

void SmilesLoader::_readBondSub(const char* text, int length, _BondDesc& desc,
                                std::unique_ptr<QueryMolecule::Bond>* tree, bool smarts_mode)
{
    const bool query = tree != nullptr;
    // Applies to the next symbol alone, and adjacent symbols are ANDed: "!-@" is (not single) and
    // in a ring.
    bool negate = false;

    // The node's constructor arguments: a plain molecule's bond gets no tree, and building
    // one it would drop costs an allocation per bond symbol read.
    auto add = [&](auto... arguments) {
        if (!query)
            return;
        std::unique_ptr<QBond> node = std::make_unique<QBond>(arguments...);
        if (negate)
        {
            node = QBond::nicht(std::move(node));
            negate = false;
        }
        *tree = QBond::und(std::move(*tree), std::move(node));
    };

    int pos = 0;
    while (pos < length)
    {
        const char c = text[pos++];
        switch (c)
        {
        case '-':
            desc.order = 1;
            add(QueryMolecule::OP_BOND_ORDER, 1, 0);
            break;
        case '=':
            desc.order = 2;
            add(QueryMolecule::OP_BOND_ORDER, 2);
            break;
        case '#':
            desc.order = 3;
            add(QueryMolecule::OP_BOND_ORDER, 3);
            break;
        case ':':
            desc.order = 4;
            add(QueryMolecule::OP_BOND_ORDER, 4);
            break;
        case '/':
        case '\\':
        {
            const int dir = c == '/' ? 1 : 2;
            // Directions are 1 and 2, so 3 - dir is the opposite one. Repeating the same slash
            // passes, and SMARTS mode accepts both.
            if (!smarts_mode && desc.dir == 3 - dir)
                throw Error("Specificiation of both cis- and trans- bond restriction is not supported yet.");
            desc.order = 1;
            desc.dir = dir;
            int code = 0;
            if (smarts_mode)
            {
                // The code keeps slashes apart from a plain '-', which has 0: '/' gives 1, '\' 2,
                // "/?" 4 and "\?" 5. Outside SMARTS mode it stays 0 and only desc.dir holds the
                // direction.
                code = dir;
                if (pos < length && text[pos] == '?')
                {
                    code = dir + 3;
                    pos++;
                }
            }
            add(QueryMolecule::OP_BOND_ORDER, 1, code);
            break;
        }
        case '@':
            if (!query)
                throw Error("'@' ring bond is allowed only for queries");
            if (negate)
            {
                // "!@" has its own topology value, so the flag must be cleared before add, which
                // would otherwise negate the node again.
                negate = false;
                add(QueryMolecule::OP_BOND_TOPOLOGY, 2);
            }
            else
                add(QueryMolecule::OP_BOND_TOPOLOGY, 1);
            break;
        case '~':
            if (!query)
                throw Error("'~' any bond is allowed only for queries");
            // Must differ from -1, or the second pass would take '~' for an unwritten bond and
            // narrow it to aromatic or single.
            desc.order = -2;
            add(QueryMolecule::OP_BOND_ANY);
            break;
        case '!':
            if (!query || !smarts_mode)
                throw Error("'!' is allowed only with smarts_mode queries");
            negate = !negate;
            break;
        default:
            throw Error("Character #%d is unexpected during bond parsing", (int)c);
        }
    }
}

void SmilesLoader::readSmartsBondStr(const std::string& text, std::unique_ptr<QueryMolecule::Bond>& tree)
{
    _BondDesc desc{-1, -1, -1, 0, -1};
    // The ',' branch reads the tree's type, so a null tree needs an empty node first. An existing
    // tree is kept and combined with the new text.
    if (!tree)
        tree = std::make_unique<QBond>();
    _readBond(text.data(), (int)text.size(), desc, &tree, true);
}
