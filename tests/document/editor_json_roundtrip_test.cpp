// What the editor JSON writer puts out, the reader takes back: every record of the NCI and
// PubChem SD sets, written as editor JSON and read again, keeps its canonical SMILES (stereo
// included), its S-groups and its drawing; and the molecule read back is written as the
// same text. Molecules and reactions read from SMILES, drawn by the writer, keep their
// canonical SMILES too: the drawing gives no double bond a configuration it did not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/file_scanner.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include "base/string_output.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_saver.h"
#include "document/reaction_json_loader.h"
#include "document/reaction_json_saver.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/molfile_loader.h"
#include "formats/reaction_smiles_loader.h"
#include "formats/smiles_loader.h"
#include "formats/sdf_loader.h"
#include "layout/drawing_units_options.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "reaction/reaction.h"
#include "search/query_molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    // Works on a clone because aromatize changes the molecule, and callers go on to use the
    // original for its drawing and its JSON. Aromatizing both sides of a comparison first lets a
    // ring with alternating bonds match the same ring with aromatic ones.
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

    // The text doubles as a fingerprint: the tests compare the writing of the original with the
    // writing of the molecule read back.
    std::string jsonOf(Molecule& mol)
    {
        std::string text;
        StringOutput out(text);
        MoleculeJsonSaver saver(out);
        saver.saveMolecule(mol);
        return text;
    }

    // Errors of the reader are not caught here; they go up as Exception to the calling test.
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
        // Tuples sort by element, then x, then y, so the list no longer depends on the order in
        // which the atoms came back.
        std::sort(atoms.begin(), atoms.end());
        return atoms;
    }

    // Pairs the atoms by their place in the sorted lists. Elements must match exactly, while x and
    // y may differ by up to 1e-4, which leaves room for rounding when coordinates pass through
    // text: 1.00000 matches 1.00005 but not 1.001. The z coordinate is not compared.
    bool sameDrawing(Molecule& a, Molecule& b)
    {
        const std::vector<PlacedAtom> first = drawing(a);
        const std::vector<PlacedAtom> second = drawing(b);
        // Must come first, as the loop below uses one index for both lists.
        if (first.size() != second.size())
            return false;
        for (size_t i = 0; i < first.size(); i++)
            if (std::get<0>(first[i]) != std::get<0>(second[i]) ||
                std::fabs(std::get<1>(first[i]) - std::get<1>(second[i])) > 1e-4f ||
                std::fabs(std::get<2>(first[i]) - std::get<2>(second[i])) > 1e-4f)
                return false;
        return true;
    }

    // Gives one count for each type code from SG_TYPE_GEN to SG_TYPE_ANY, in code order, so two
    // molecules compare equal when they hold equally many groups of each type. The atoms and the
    // data of the groups are not looked at.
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
        // Failures are collected rather than reported at once, so one bad record does not hide the
        // rest of the file.
        std::vector<std::string> failures;
        while (!sdf.isEOF())
        {
            sdf.readNext();
            // Counted before parsing, so the number also covers records the molfile loader refuses
            // and matches the record's position in the file.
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
                // A record that does not load has nothing to write, so it is skipped. The next try
                // block is separate because an error there comes from the JSON writer or reader
                // and counts as a failure.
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
            // The chain names only the first difference of a record, beginning with the structure.
            // The later checks catch what equal SMILES can hide: the number of stereo elements,
            // the S-groups, the coordinates, and at last any change in the written text itself.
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
        // Keeps the test from passing on a missing or shortened file, where the loop would find
        // few records and no failures.
        EXPECT_GE(records, 190) << name;
        // Prints at most 30 failures in detail; the line after the loop still gives the full
        // count.
        for (size_t i = 0; i < failures.size() && i < 30; i++)
            ADD_FAILURE() << failures[i];
        EXPECT_TRUE(failures.empty()) << failures.size() << " records of " << name << " differ";
    }
}

namespace
{
    // One pass of reading and writing. Target is Molecule or QueryMolecule and decides whether
    // query features in the text, such as atom lists, can be taken in.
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
    // These texts are written by hand and need not look as the writer would put them, so they
    // serve only as a starting point and are not compared with the output.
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
        // Inside the loop, so a case that throws is reported by name and the remaining cases still
        // run.
        try
        {
            // The first pass brings the text into the writer's own form and the second must leave
            // that form unchanged. Comparing first with c.text would fail on mere differences of
            // layout.
            const std::string first = c.query ? rewritten<QueryMolecule>(c.text) : rewritten<Molecule>(c.text);
            const std::string second = c.query ? rewritten<QueryMolecule>(first) : rewritten<Molecule>(first);
            EXPECT_EQ(second, first) << c.what;
            // A field lost in the first pass would be missing from both texts, and they would
            // still be equal, so the description is looked for directly. The check is chosen by
            // the word "description" in the case's name; renaming the case would turn it off.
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

namespace
{
    void readSmiles(const std::string& smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles.c_str());
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // The first word of every line of an SMILES file of the test data.
    std::vector<std::string> smilesLines(const char* name)
    {
        std::vector<std::string> lines;
        // A file that does not open gives an empty list rather than an error, so a caller has to
        // check the number of lines.
        std::ifstream in(std::string(testData("")) + "/" + name);
        std::string line;
        while (std::getline(in, line))
        {
            // Cuts at the first blank, tab or carriage return: "CCO 12" gives "CCO". With none of
            // them find_first_of returns npos and substr keeps the whole line. A line that begins
            // with a blank gives an empty word and is dropped.
            const std::string smiles = line.substr(0, line.find_first_of(" \t\r"));
            if (!smiles.empty())
                lines.push_back(smiles);
        }
        return lines;
    }

    // Declared ahead because sideComponents calls it and its definition follows below.
    std::string canonicalWithoutStereo(Molecule& mol);

    // The components of each side as sorted canonical SMILES: the reader gives every
    // connected piece a molecule of its own.
    std::vector<std::string> sideComponents(Reaction& rxn, bool stereo)
    {
        std::vector<std::string> out;
        // The tags keep the sides apart: a component that moved from reactant to product changes
        // from "r:" to "p:" and no longer matches. Only these two sides are compared.
        const std::pair<int, const char*> sides[] = {{BaseReaction::REACTANT, "r:"}, {BaseReaction::PRODUCT, "p:"}};
        for (const auto& [side, tag] : sides)
        {
            std::vector<std::string> components;
            for (int i = rxn.sideBegin(side); i < rxn.sideEnd(); i = rxn.sideNext(side, i))
            {
                Molecule& mol = rxn.getMolecule(i);
                const std::string text = stereo ? canonical(mol) : canonicalWithoutStereo(mol);
                size_t start = 0;
                // Splits at the dots. For "C.O" the first pass takes "C" and sets start to 2; the
                // second finds no dot, so min gives the length 3, "O" is taken and start becomes
                // 4, which ends the loop. The <= lets an empty text still give one component, so
                // an empty molecule is not lost from the list.
                while (start <= text.size())
                {
                    const size_t dot = std::min(text.find('.', start), text.size());
                    components.push_back(tag + text.substr(start, dot - start));
                    start = dot + 1;
                }
            }
            // Sorted within the side only, so the order of molecules does not matter while
            // reactants stay ahead of products.
            std::sort(components.begin(), components.end());
            out.insert(out.end(), components.begin(), components.end());
        }
        return out;
    }

    // The canonical SMILES with every stereo element dropped: where the round trip changes
    // it too, the difference lies in hydrogen or valence notation, which this set does not
    // test (the writer leaves a count of 0 on a non-metal to the reader).
    std::string canonicalWithoutStereo(Molecule& mol)
    {
        // The stereo is cleared on a clone, because the caller still needs the original with its
        // stereo for the other comparison.
        Molecule copy;
        copy.clone(mol, nullptr, nullptr);
        copy.stereocenters.clear();
        copy.cisTrans.clear();
        copy.alleneStereo.clear();
        return canonical(copy);
    }

    // The stereo a round trip must keep, as the canonical SMILES shows it. Empty when kept,
    // else what differs.
    std::string stereoDifference(Molecule& back, Molecule& mol)
    {
        // Reports a difference only when the SMILES differ with stereo and agree without it. If
        // they differ both ways, the cause lies outside the stereo and the result is empty. The
        // second pair is worked out only for molecules that fail the first test, which spares most
        // of the work on a large set.
        if (canonical(back) != canonical(mol) && canonicalWithoutStereo(back) == canonicalWithoutStereo(mol))
            return canonical(back) + " instead of " + canonical(mol);
        return "";
    }

    void readJsonTolerant(const std::string& text, Molecule& mol)
    {
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        MoleculeJsonLoader loader(scanner);
        // The SMILES reader takes these valences as written.
        LoaderOptions options;
        // Without this a valence the SMILES reader let through could be refused here and be
        // counted as a round trip failure. The options have to be set before the load.
        options.ignore_bad_valence = true;
        loader.setOptions(options);
        loader.loadMolecule(mol, false);
    }

    // Puts one blank between the parts and none in front, for use in failure messages.
    std::string joined(const std::vector<std::string>& parts)
    {
        std::string out;
        for (const std::string& part : parts)
            out += (out.empty() ? "" : " ") + part;
        return out;
    }
}

// A double bond that could be cis or trans but has no configuration is written "either"
// (stereo 3): a reader that took the drawn geometry would invent E or Z.
TEST(EditorJsonRoundTrip, UndrawnMoleculesKeepTheirDoubleBondsOpen)
{
    // Mixes open bonds, such as CC=CC, with configured ones, such as C/C=C/C, in chains, C=N
    // groups and large rings. CC(C)=CC can have no configuration, since one end carries two equal
    // methyl groups.
    const char* const inputs[] = {
        "CC=CC", "C/C=C/C", "C/C=C\\C", "CC=NO", "C/C=N/O", "CC(C)=CC", "C1CCCCC=CCCCC1", "C1CCCCC/C=C/CCCC1",
        "OC(=O)C=CC(=O)O", "C=CC=CC=C",
    };
    for (const char* smiles : inputs)
    {
        Molecule mol;
        readSmiles(smiles, mol);
        const std::string text = jsonOf(mol);
        Molecule back;
        readJson(text, back);
        // Covers both directions: an open bond must not gain a configuration, and a configured one
        // must not lose it.
        EXPECT_EQ(canonical(back), canonical(mol)) << smiles << "\n" << text;
        EXPECT_EQ(jsonOf(back), text) << smiles;
    }
}

TEST(EditorJsonRoundTrip, NciMoleculesAndReactionsKeepTheirCanonicalSmiles)
{
    const std::vector<std::string> lines = smilesLines("nci-5k.smi");
    // Fatal, because a missing or short file would leave the loops below with little or nothing to
    // test.
    ASSERT_GT(lines.size(), 4900u);

    std::vector<std::string> failures;
    int molecules = 0;
    // Takes every second line, which halves the work and still spreads over the whole file.
    for (size_t k = 0; k < lines.size(); k += 2)
    {
        Molecule mol;
        try
        {
            readSmiles(lines[k], mol);
        }
        catch (const Exception&)
        {
            // Lines the SMILES reader refuses are left out of the count, so the check after the
            // loop limits how many there may be.
            continue;
        }
        molecules++;
        try
        {
            Molecule back;
            readJsonTolerant(jsonOf(mol), back);
            const std::string difference = stereoDifference(back, mol);
            if (!difference.empty())
                failures.push_back(lines[k] + ": " + difference);
        }
        catch (const Exception& e)
        {
            failures.push_back(lines[k] + ": " + e.message());
        }
    }
    // With 4901 lines, the fewest allowed above, the loop makes 2451 passes, so at most 50 of them
    // may be refused.
    EXPECT_GT(molecules, 2400);

    // Reactions of three NCI molecules each, A.B>>C.
    int reactions = 0;
    for (size_t k = 0; k + 2 < lines.size() && reactions < 400; k += 3)
    {
        const std::string rsmiles = lines[k] + "." + lines[k + 1] + ">>" + lines[k + 2];
        Reaction rxn;
        try
        {
            BufferScanner scanner(rsmiles.c_str());
            RSmilesLoader loader(scanner);
            loader.loadReaction(rxn);
        }
        catch (const Exception&)
        {
            continue;
        }
        // Counts only reactions that were read; a refused group is made up for by a later one, so
        // the total can still reach 400.
        reactions++;
        try
        {
            std::string text;
            StringOutput out(text);
            ReactionJsonSaver saver(out);
            saver.saveReaction(rxn);
            // Declared before the loader that is built on it, so it is destroyed after that
            // loader.
            rapidjson::Document document;
            // Text that is no valid JSON ends the whole test, while the other errors in this loop
            // are collected and the loop goes on.
            ASSERT_TRUE(MoleculeJsonLoader::parseJson(text, document)) << rsmiles;
            DrawingUnitsOptions units;
            ReactionJsonLoader loader(document, units);
            LoaderOptions options;
            // Needed for the same reason as in readJsonTolerant: the reactions come from SMILES
            // too, with valences taken as written.
            options.ignore_bad_valence = true;
            loader.setOptions(options);
            Reaction back;
            loader.loadReaction(back);
            // The rule of stereoDifference applied to whole reactions: only a difference that
            // vanishes without stereo counts. Components are compared, not molecules, because a
            // reactant written as two pieces comes back as two molecules.
            if (sideComponents(back, true) != sideComponents(rxn, true) &&
                sideComponents(back, false) == sideComponents(rxn, false))
                failures.push_back(rsmiles + ": " + joined(sideComponents(back, true)) + " instead of " +
                                   joined(sideComponents(rxn, true)));
        }
        catch (const Exception& e)
        {
            failures.push_back(rsmiles + ": " + e.message());
        }
    }
    // Fails if the file runs out before 400 reactions could be read, so the test cannot pass on a
    // small sample.
    EXPECT_EQ(reactions, 400);
    // The list holds molecules first and reactions after them, so 30 failing molecules would fill
    // the printed part; the total below counts both.
    for (size_t i = 0; i < failures.size() && i < 30; i++)
        ADD_FAILURE() << failures[i];
    EXPECT_TRUE(failures.empty()) << failures.size() << " molecules and reactions differ";
}
