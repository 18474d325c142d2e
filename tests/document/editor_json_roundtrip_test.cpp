// What the editor JSON writer puts out, the reader takes back: every record of the NCI and
// PubChem SD sets, written as editor JSON and read again, keeps its canonical SMILES (stereo
// included), its S-groups and its drawing; and the molecule read back is written as the
// same text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/file_scanner.h"
#include "base/string_output.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_saver.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/molfile_loader.h"
#include "formats/sdf_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    std::string canonical(Molecule& mol)
    {
        Molecule copy;
        copy.clone(mol, nullptr, nullptr);
        copy.aromatize(AromaticityOptions());
        Array<char> text;
        ArrayOutput output(text);
        CanonicalSmilesSaver saver(output);
        saver.saveMolecule(copy);
        return std::string(text.ptr(), text.size());
    }

    std::string jsonOf(Molecule& mol)
    {
        std::string text;
        StringOutput out(text);
        MoleculeJsonSaver saver(out);
        saver.saveMolecule(mol);
        return text;
    }

    void readJson(const std::string& text, Molecule& mol)
    {
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        MoleculeJsonLoader loader(scanner);
        loader.loadMolecule(mol, false);
    }

    // The writer gives every connected piece a node of its own, so atoms may come back in
    // another order: the drawing is compared as the sorted list of (element, x, y).
    using PlacedAtom = std::tuple<int, float, float>;
    std::vector<PlacedAtom> drawing(Molecule& mol)
    {
        std::vector<PlacedAtom> atoms;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            const Vec3f& xyz = mol.getAtomXyz(v);
            atoms.emplace_back(mol.getAtomNumber(v), xyz.x, xyz.y);
        }
        std::sort(atoms.begin(), atoms.end());
        return atoms;
    }

    bool sameDrawing(Molecule& a, Molecule& b)
    {
        const std::vector<PlacedAtom> first = drawing(a);
        const std::vector<PlacedAtom> second = drawing(b);
        if (first.size() != second.size())
            return false;
        for (size_t i = 0; i < first.size(); i++)
            if (std::get<0>(first[i]) != std::get<0>(second[i]) ||
                std::fabs(std::get<1>(first[i]) - std::get<1>(second[i])) > 1e-4f ||
                std::fabs(std::get<2>(first[i]) - std::get<2>(second[i])) > 1e-4f)
                return false;
        return true;
    }

    std::vector<int> sgroupCounts(Molecule& mol)
    {
        std::vector<int> counts;
        for (int code = SGroup::SG_TYPE_GEN; code <= SGroup::SG_TYPE_ANY; code++)
            counts.push_back(mol.sgroups.getSGroupCount(code));
        return counts;
    }
}

TEST(EditorJsonRoundTrip, SdRecordsKeepStructureStereoGroupsAndDrawing)
{
    for (const char* name : {"nci-200.sdf", "pubchem-200.sdf"})
    {
        const std::string path = std::string(testData("")) + "/" + name;
        FileScanner file("%s", path.c_str());
        SdfLoader sdf(file);
        int records = 0;
        std::vector<std::string> failures;
        while (!sdf.isEOF())
        {
            sdf.readNext();
            records++;
            Molecule mol;
            try
            {
                BufferScanner scanner(sdf.data);
                MolfileLoader loader(scanner);
                loader.loadMolecule(mol);
            }
            catch (const Exception&)
            {
                continue;
            }
            const std::string where = std::string(name) + " record " + std::to_string(records) + ": ";
            std::string text;
            Molecule back;
            try
            {
                text = jsonOf(mol);
                readJson(text, back);
            }
            catch (const Exception& e)
            {
                failures.push_back(where + e.message());
                continue;
            }
            if (canonical(back) != canonical(mol))
                failures.push_back(where + canonical(back) + " instead of " + canonical(mol));
            else if (back.stereocenters.size() != mol.stereocenters.size() || back.cisTrans.count() != mol.cisTrans.count())
                failures.push_back(where + "stereo elements differ");
            else if (sgroupCounts(back) != sgroupCounts(mol))
                failures.push_back(where + "S-groups differ");
            else if (!sameDrawing(back, mol))
                failures.push_back(where + "drawing differs");
            else if (jsonOf(back) != text)
                failures.push_back(where + "second writing differs");
        }
        EXPECT_GE(records, 190) << name;
        for (size_t i = 0; i < failures.size() && i < 30; i++)
            ADD_FAILURE() << failures[i];
        EXPECT_TRUE(failures.empty()) << failures.size() << " records of " << name << " differ";
    }
}

namespace
{
    template <typename Target>
    std::string rewritten(const std::string& text)
    {
        Target mol;
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        MoleculeJsonLoader loader(scanner);
        loader.loadMolecule(mol, true);
        std::string out;
        StringOutput output(out);
        MoleculeJsonSaver saver(output);
        saver.saveMolecule(mol);
        return out;
    }
}

TEST(EditorJsonRoundTrip, WrittenDocumentsReadBackAndWriteTheSame)
{
    struct Case
    {
        const char* what;
        bool query;
        const char* text;
    };
    const Case cases[] = {
        {"data group with its description", false,
         R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]},{"label":"O","location":[1,0,0]}],)"
         R"("bonds":[{"type":1,"atoms":[0,1]}],"sgroups":[{"type":"DAT","atoms":[1],"fieldName":"pKa","fieldData":"4.8","fieldType":"measured"}]}})"},
        {"superatom and stereo label", false,
         R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]},{"label":"C","location":[1,0,0],"stereoLabel":"&1"},)"
         R"({"label":"N","location":[1.5,0.8,0]},{"label":"O","location":[1.5,-0.8,0]},{"label":"F","location":[2,0,0]}],)"
         R"("bonds":[{"type":1,"atoms":[0,1]},{"type":1,"atoms":[1,2],"stereo":1},{"type":1,"atoms":[1,3]},{"type":1,"atoms":[1,4]}],)"
         R"("sgroups":[{"type":"SUP","atoms":[4],"name":"Fl"}]}})"},
        {"query features and an R-group", true,
         R"({"root":{"nodes":[{"$ref":"mol0"},{"$ref":"rg1"}]},"mol0":{"type":"molecule","atoms":[{"type":"rg-label","location":[0,0,0],"$refs":["rg-1"]},)"
         R"({"type":"atom-list","elements":["N","O"],"location":[1,0,0]},{"label":"C","location":[2,0,0],"queryProperties":{"aromaticity":"aromatic","ringMembership":2}}],)"
         R"("bonds":[{"type":1,"atoms":[0,1]},{"type":4,"atoms":[1,2],"topology":1}]},)"
         R"("rg1":{"type":"rgroup","rlogic":{"number":1,"range":">0","resth":true},"atoms":[{"label":"Cl","location":[4,0,0]}]}})"},
        {"drawing objects and rich text", false,
         R"({"root":{"nodes":[{"$ref":"mol0"},{"type":"plus","location":[1.5,0,0]},)"
         R"({"type":"simpleObject","data":{"mode":"rectangle","pos":[{"x":0,"y":0,"z":0},{"x":1,"y":1,"z":0}]}},)"
         R"({"type":"text","data":{"content":"{\"blocks\":[{\"text\":\"heat\",\"inlineStyleRanges\":[{\"offset\":0,\"length\":4,\"style\":\"BOLD\"}],\"entityRanges\":[]}],\"entityMap\":{}}",)"
         R"("position":{"x":3,"y":1,"z":0},"pos":[{"x":3,"y":1,"z":0},{"x":4,"y":1,"z":0},{"x":4,"y":1.5,"z":0},{"x":3,"y":1.5,"z":0}]}}]},)"
         R"("mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]},{"label":"N","location":[1,0,0],"charge":1}],"bonds":[{"type":1,"atoms":[0,1]}]}})"},
    };
    for (const Case& c : cases)
    {
        try
        {
            const std::string first = c.query ? rewritten<QueryMolecule>(c.text) : rewritten<Molecule>(c.text);
            const std::string second = c.query ? rewritten<QueryMolecule>(first) : rewritten<Molecule>(first);
            EXPECT_EQ(second, first) << c.what;
            if (std::string(c.what).find("description") != std::string::npos)
            {
                EXPECT_NE(first.find("\"fieldType\":\"measured\""), std::string::npos) << first;
            }
        }
        catch (const Exception& e)
        {
            ADD_FAILURE() << c.what << ": " << e.message();
        }
    }
}
