// SMARTS → query molecule → SMARTS: the text written for a query reads back as the same
// query. The writer may reorder atoms (it writes them in its walk order), so the read-back
// query is compared through the order the writer reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../search/query_tree_text.h"
#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "search/query_molecule.h"

using namespace velmor;
using query_tree_text::dump;

namespace
{
    void loadSmarts(const std::string& text, QueryMolecule& query)
    {
        BufferScanner scanner(text.c_str());
        SmilesLoader loader(scanner);
        loader.loadSMARTS(query);
    }

    // Writes the query and fills order with the query's atoms in the order they were written.
    std::string writeSmarts(QueryMolecule& query, std::vector<int>& order)
    {
        std::string text;
        StringOutput output(text);
        SmilesSaver saver(output);
        saver.smarts_mode = true;
        saver.saveQueryMolecule(query);
        const Array<int>& written = saver.writtenAtoms();
        order.assign(written.ptr(), written.ptr() + written.size());
        return text;
    }

    // The atom trees in the given atom order and the bond trees between those positions,
    // as one comparable text.
    std::string describe(QueryMolecule& query, const std::vector<int>& order)
    {
        std::vector<int> position(query.vertexEnd(), -1);
        std::string text;
        for (size_t i = 0; i < order.size(); i++)
        {
            position[order[i]] = static_cast<int>(i);
            text += dump(query.getAtom(order[i])) + ";";
        }
        std::vector<std::string> bonds;
        for (int bond = query.edgeBegin(); bond != query.edgeEnd(); bond = query.edgeNext(bond))
        {
            const Edge& edge = query.getEdge(bond);
            const int a = std::min(position[edge.beg], position[edge.end]);
            const int b = std::max(position[edge.beg], position[edge.end]);
            bonds.push_back(std::to_string(a) + "-" + std::to_string(b) + ":" + dump(query.getBond(bond)));
        }
        std::sort(bonds.begin(), bonds.end());
        for (const std::string& bond : bonds)
            text += "|" + bond;
        return text;
    }

    std::vector<int> identityOrder(QueryMolecule& query)
    {
        std::vector<int> order;
        for (int atom = query.vertexBegin(); atom != query.vertexEnd(); atom = query.vertexNext(atom))
            order.push_back(atom);
        return order;
    }
}

TEST(SmartsRoundTrip, WrittenQueriesReadBackUnchanged)
{
    const char* patterns[] = {
        "C",
        "[#6]",
        "[C,N]",
        "[!C]",
        "[C&!R]",
        "[c;H1]",
        "[N+]",
        "[O-]",
        "[NX3;H2]",
        "[#7;+0]",
        "[13C]",
        "[CH2]",
        "[R2]",
        "[r6]",
        "[x3]",
        "[D3]",
        "[v4]",
        "[a]",
        "[A]",
        "[*]",
        "[$(C=O)]",
        "[$([OH]C=O)]",
        "C=O",
        "C#N",
        "C~N",
        "C:C",
        "C@C",
        "C!=C",
        "C-,=C",
        "c1ccccc1",
        "C1CCCCC1",
        "[OH]C(=O)C",
        "C(F)(F)F",
        "[N;R][C;!R]",
        "[C;X4][Cl,Br,I]",
        "c1ccc2ccccc2c1",
        "[#6]~[#7]~[#8]",
        "[C:1][O:2]",
        "[Cl]",
        "[S;D2](C)C",
        "C.C",
        "[n;H1]1cccc1",
        "O=[N+]([O-])c",
        "[F,Cl,Br,I;X1]",
    };
    for (const char* pattern : patterns)
    {
        SCOPED_TRACE(pattern);
        QueryMolecule first;
        ASSERT_NO_THROW(loadSmarts(pattern, first));
        std::vector<int> order;
        const std::string written = writeSmarts(first, order);

        QueryMolecule second;
        ASSERT_NO_THROW(loadSmarts(written, second)) << written;
        EXPECT_EQ(describe(first, order), describe(second, identityOrder(second))) << written;
    }
}
