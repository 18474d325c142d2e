// The CRF reaction record: header bytes, mapping bytes and the per-atom and per-bond
// reaction values carried in CMF flags (every reacting-centre value, 1 and -1 included,
// reads back as written), reactions of the fixtures through one shared dictionary, and
// truncated or corrupt records.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "cmf_test_support.h"
#include "formats/crf_loader.h"
#include "formats/crf_saver.h"
#include "formats/lzw_dict.h"
#include "formats/rxnfile_loader.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "formats_test_support.h"
#include "reaction_test_support.h"
#include "../base/test_data.h"

using namespace velmor;
using cmf_test_support::arrayOf;
using cmf_test_support::Bytes;
using cmf_test_support::bytesOf;
using cmf_test_support::errorOf;
using reaction_test_support::loadRsmiles;
using reaction_test_support::summary;

namespace
{
    // Without a dictionary the record is plain; with one it is compressed through it. The
    // dictionary belongs to the caller, so several records can share it.
    Bytes crfOf(Reaction& rxn, LzwDict* dict = nullptr, bool keepMapping = false)
    {
        Array<char> data;
        ArrayOutput out(data);
        std::unique_ptr<CrfSaver> saver = dict != nullptr ? std::make_unique<CrfSaver>(*dict, out) : std::make_unique<CrfSaver>(out);
        saver->keep_mapping = keepMapping;
        saver->keep_highlighting = true;
        saver->saveReaction(rxn);
        return bytesOf(data);
    }

    // A compressed record needs the dictionary it was written with, and a plain one needs none;
    // nothing here tells the two apart. The array is declared before the scanner and the loader,
    // so it outlives both.
    void loadCrf(const Bytes& bytes, Reaction& rxn, LzwDict* dict = nullptr)
    {
        Array<char> data = arrayOf(bytes);
        BufferScanner scanner(data);
        std::unique_ptr<CrfLoader> loader =
            dict != nullptr ? std::make_unique<CrfLoader>(*dict, scanner) : std::make_unique<CrfLoader>(scanner);
        loader->loadReaction(rxn);
    }

    // Capped at the real size, so output that is too short shows up as a mismatch and is not read
    // past its end.
    Bytes head(const Bytes& bytes, size_t n)
    {
        return Bytes(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
    }

    // A file that cannot be opened gives an empty string, so the failure appears later, in the
    // loader that gets the text.
    std::string readFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    void loadRxnfile(const std::string& text, Reaction& rxn)
    {
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        RxnfileLoader loader(scanner);
        loader.loadReaction(rxn);
    }

    // The molecules in the order CRF writes them: reactants, products, catalysts.
    std::vector<int> written(Reaction& rxn)
    {
        // Molecule indices may differ between a reaction and its copy read back, so comparisons
        // pair molecules by their place in this order. Intermediates are not listed, as CRF does
        // not carry them.
        std::vector<int> out;
        for (int i = rxn.reactantBegin(); i < rxn.reactantEnd(); i = rxn.reactantNext(i))
            out.push_back(i);
        for (int i = rxn.productBegin(); i < rxn.productEnd(); i = rxn.productNext(i))
            out.push_back(i);
        for (int i = rxn.catalystBegin(); i < rxn.catalystEnd(); i = rxn.catalystNext(i))
            out.push_back(i);
        return out;
    }

    // Canonical SMILES make this independent of atom order, which may change when the numbering is
    // not kept.
    std::string sidesOf(Reaction& rxn)
    {
        std::string out;
        for (int i : written(rxn))
            out += std::to_string(rxn.getSideType(i)) + ":" + formats_test_support::canonicalSmiles(rxn.getMolecule(i)) + " ";
        return out;
    }

    // Per molecule, the sorted "element:map" pairs: a comparison that ignores atom order.
    std::string mapsOf(Reaction& rxn)
    {
        std::string out;
        for (int i : written(rxn))
        {
            Molecule& mol = rxn.getMolecule(i);
            std::vector<std::string> pairs;
            // For [CH3:1][OH:2] the result is "6:1 8:2 | ". The sort is by text, not by number,
            // which is enough because both sides of a comparison are sorted alike.
            for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
                pairs.push_back(std::to_string(mol.getAtomNumber(a)) + ":" + std::to_string(rxn.getAAM(i, a)));
            std::sort(pairs.begin(), pairs.end());
            for (const std::string& p : pairs)
                out += p + " ";
            out += "| ";
        }
        return out;
    }

    // With the numbering kept, every per-atom and per-bond value by index.
    std::string valuesOf(Reaction& rxn)
    {
        // Atoms give "map/inversion" and bonds "rc" with the centre. An unmapped CC with
        // inversions 1 and 2 and centre 4 gives "0/1 0/2 rc4 | ". Nothing is sorted, so a changed
        // atom or bond order counts as a difference.
        std::string out;
        for (int i : written(rxn))
        {
            Molecule& mol = rxn.getMolecule(i);
            for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
                out += std::to_string(rxn.getAAM(i, a)) + "/" + std::to_string(rxn.getInversion(i, a)) + " ";
            for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
                out += "rc" + std::to_string(rxn.getReactingCenter(i, e)) + " ";
            out += "| ";
        }
        return out;
    }
}

// A record starts with the reactant count, the product count and a flags byte; with catalysts the
// flags are 3 instead of 1 and the catalyst count follows. Each molecule is followed by one
// mapping byte per atom, the map number plus one: unmapped gives 1, map 1 gives 2 and map 254
// gives 255.
TEST(CrfFormatTest, HeaderCountsTheSides)
{
    struct Case
    {
        const char* name;
        std::function<void(Reaction&)> build;
        Bytes expected;
    } cases[] = {
        {"empty", [](Reaction&) {}, {0, 0, 1}},
        {"one to one", [](Reaction& r) { loadRsmiles("C>>O", r); }, {1, 1, 1, 6, 224, 1, 8, 224, 1}},
        {"mapped", [](Reaction& r) { loadRsmiles("[CH4:1]>>[CH4:254]", r); }, {1, 1, 1, 6, 224, 2, 6, 224, 255}},
        {"two catalysts", [](Reaction& r) { loadRsmiles("C>N.O>C", r); },
         {1, 1, 3, 2, 6, 224, 1, 6, 224, 1, 7, 224, 1, 8, 224, 1}},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        c.build(rxn);
        EXPECT_EQ(cmf_test_support::text(crfOf(rxn)), cmf_test_support::text(c.expected)) << c.name;
    }
}

// Values are put straight into the reaction's arrays, so it is the saver that has to refuse them.
TEST(CrfFormatTest, WhatTheFormatCannotHoldFailsWithTheSaversMessage)
{
    struct Case
    {
        const char* name;
        std::function<void(Reaction&)> build;
        const char* expected;
    } cases[] = {
        {"mapping 255", [](Reaction& r) {
             // The mapping is stored plus one in a single byte, so 254 is the highest number that
             // fits. The message names the stored value: 255 is reported as 256, and -2 as -1.
             loadRsmiles("C>>C", r);
             r.getAAMArray(r.reactantBegin())[0] = 255;
         }, "CRF saver: bad AAM value: 256"},
        {"negative mapping", [](Reaction& r) {
             loadRsmiles("C>>C", r);
             r.getAAMArray(r.reactantBegin())[0] = -2;
         }, "CRF saver: bad AAM value: -1"},
        {"reacting centre 16", [](Reaction& r) {
             loadRsmiles("CC>>CC", r);
             // 15, with all four bits set, is the largest centre that can be written; of the
             // negative values, -1 has a code of its own and -2 has none.
             r.getReactingCenterArray(r.reactantBegin())[0] = 16;
         }, "CRF saver: unexpected reacting center value: 16"},
        {"reacting centre -2", [](Reaction& r) {
             loadRsmiles("CC>>CC", r);
             r.getReactingCenterArray(r.reactantBegin())[0] = -2;
         }, "CRF saver: unexpected reacting center value: -2"},
        {"inversion 4", [](Reaction& r) {
             loadRsmiles("CC>>CC", r);
             r.getInversionArray(r.reactantBegin())[0] = 4;
         }, "CRF saver: unexpected inversion value: 4"},
        {"dative bond", [](Reaction& r) {
             loadRsmiles("C>>C", r);
             Molecule& m = r.getMolecule(r.productBegin());
             // The bond is refused by the CMF saver, which writes the molecules inside the record,
             // so the message carries its prefix and not that of CRF.
             m.addBond(0, m.addAtom(5), Molecule::BOND_DATIVE);
         }, "CMF saver: bad bond order: 9"},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        c.build(rxn);
        EXPECT_EQ(errorOf([&] { crfOf(rxn); }), c.expected) << c.name;
    }
}

// A positive centre is a set of bits, each with its own code behind the bond: 2 gives 213, 4 gives
// 214, 8 gives 215 and 1 gives 238, which comes last. So 13 = 4 + 8 + 1 is written as 214, 215,
// 238. The value -1 is no bit set and has the single code 239; 0 writes nothing.
TEST(CrfFormatTest, EveryReactingCentreValueReadsBackAsWritten)
{
    struct Case
    {
        int center;
        Bytes bondCodes;
    } cases[] = {
        {0, {}},
        {-1, {239}},
        {1, {238}},
        {2, {213}},
        {4, {214}},
        {8, {215}},
        {12, {214, 215}},
        {13, {214, 215, 238}},
        {3, {213, 238}},
        {15, {213, 214, 215, 238}},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        loadRsmiles("CC>>CC", rxn);
        const int reactant = rxn.reactantBegin();
        rxn.getReactingCenterArray(reactant)[0] = c.center;
        rxn.getInversionArray(reactant)[0] = 1;
        rxn.getInversionArray(reactant)[1] = 2;

        // Reactant: C, inverts (flag bit 1), bond, C retains (flag bit 0), then mapping bytes.
        Bytes expected = {1, 1, 1, 6, 217, 121};
        // The codes must stand directly behind the bond, before the second atom. For centre 13 the
        // whole prefix is 1, 1, 1, 6, 217, 121, 214, 215, 238, 6, 216, 224, 1, 1, where the last
        // two are the mapping bytes of two unmapped atoms.
        expected.insert(expected.end(), c.bondCodes.begin(), c.bondCodes.end());
        for (int b : {6, 216, 224, 1, 1})
            expected.push_back(b);
        const Bytes plain = crfOf(rxn);
        // Only the header and the reactant are compared; the product's bytes follow them.
        EXPECT_EQ(cmf_test_support::text(head(plain, expected.size())), cmf_test_support::text(expected)) << c.center;

        LzwDict dict;
        const Bytes compressed = crfOf(rxn, &dict);
        // Null stands for the plain record and the dictionary for the compressed one, so both
        // forms must give the same values. The cast lets the braces deduce one pointer type.
        for (LzwDict* used : {static_cast<LzwDict*>(nullptr), &dict})
        {
            Reaction back;
            loadCrf(used == nullptr ? plain : compressed, back, used);
            const int r = back.reactantBegin();
            EXPECT_EQ(back.getReactingCenter(r, 0), c.center) << c.center;
            EXPECT_EQ(back.getInversion(r, 0), 1) << c.center;
            EXPECT_EQ(back.getInversion(r, 1), 2) << c.center;
            // The product was left untouched, so a value other than 0 would mean that the
            // reactant's centre had spread to it.
            EXPECT_EQ(back.getReactingCenter(back.productBegin(), 0), 0) << c.center;
        }
    }
}

TEST(CrfFormatTest, IntermediatesAreDroppedAndOldHeadersLoadWithoutMapping)
{
    Reaction rxn;
    loadRsmiles("C>>O", rxn);
    // The intermediate gets an atom, so it would be visible in the summary if it were written.
    rxn.getMolecule(rxn.addIntermediate()).addAtom(7);
    Reaction back;
    loadCrf(crfOf(rxn), back);
    EXPECT_EQ(summary(back), "1:C 2:O");

    // Flags 0: no mapping bytes behind the molecules.
    Reaction old;
    // These are the molecules of the "one to one" case above without the 1 behind each. A loader
    // that still expected mapping bytes would take the next atom for one.
    loadCrf({1, 1, 0, 6, 224, 8, 224}, old);
    EXPECT_EQ(summary(old), "1:C 2:O");
    EXPECT_EQ(old.getAAM(old.reactantBegin(), 0), 0);
}

TEST(CrfFormatTest, FixtureReactionsThroughOneDictionaryReadBack)
{
    std::vector<std::unique_ptr<Reaction>> reactions;
    for (const char* name : {"mixed_versions.rxn", "oxidation_v2000.rxn", "stereo_v3000.rxn"})
    {
        reactions.push_back(std::make_unique<Reaction>());
        // Not wrapped in errorOf, so a fixture file that fails to load fails the test, unlike the
        // lines below.
        loadRxnfile(readFile(std::string(testData("/reaction/")) + name), *reactions.back());
    }
    std::ifstream lines(testData("/reaction/samples.rsmi"));
    std::string line;
    while (std::getline(lines, line))
    {
        auto rxn = std::make_unique<Reaction>();
        // Lines that do not parse are left out; an empty message means that the load succeeded.
        if (errorOf([&] { loadRsmiles(line, *rxn); }).empty())
            reactions.push_back(std::move(rxn));
    }
    // Three reactions come from the files above, so at least six lines of the samples must have
    // loaded. This keeps a missing or unreadable sample file from passing unnoticed.
    ASSERT_GT(reactions.size(), 8u);
    // Reacting centres of every kind on the first reactant bonds that exist.
    const int centers[] = {-1, 1, 2, 4, 8, 12, 13, 0};
    // The counter runs on across molecules and reactions, so small molecules also get the later
    // values; the ninth entry starts again at -1.
    int k = 0;
    for (auto& rxn : reactions)
        for (int i = rxn->begin(); i < rxn->end(); i = rxn->next(i))
        {
            // A reference, so the values land in the reaction itself. All entries of the array are
            // set, for every molecule that the loop visits and not only for reactants.
            Array<int>& rc = rxn->getReactingCenterArray(i);
            for (int e = 0; e < rc.size(); e++)
                rc[e] = centers[k++ % 8];
        }

    for (bool keepMapping : {false, true})
    {
        // One dictionary for all records of a round, and a new one for the other setting of
        // keepMapping.
        LzwDict dict;
        std::vector<Bytes> records;
        // All records are written before the first is read. The early ones are thus decoded with a
        // dictionary that has since been used for the later ones, and must still come out the
        // same.
        for (auto& rxn : reactions)
            records.push_back(crfOf(*rxn, &dict, keepMapping));
        for (size_t i = 0; i < reactions.size(); i++)
        {
            Reaction back;
            loadCrf(records[i], back, &dict);
            EXPECT_EQ(sidesOf(back), sidesOf(*reactions[i])) << i;
            EXPECT_EQ(mapsOf(back), mapsOf(*reactions[i])) << i;
            // Without the kept numbering atoms may come back in another order, so values can be
            // compared by index only here; otherwise the order-free texts above have to do.
            if (keepMapping)
            {
                EXPECT_EQ(valuesOf(back), valuesOf(*reactions[i])) << i;
            }
        }
    }
}

TEST(CrfFormatTest, TruncatedAndCorruptRecordsEndInAnError)
{
    Reaction rxn;
    // Mapped atoms on both sides and a catalyst, so the cut records come from one that uses all
    // three sides.
    loadRsmiles("[CH3:1][OH:2]>[Pt]>[CH2:1]=[O:2]", rxn);
    const Bytes plain = crfOf(rxn);
    LzwDict dict;
    const Bytes compressed = crfOf(rxn, &dict);
    struct Case
    {
        const char* name;
        Bytes input;
        LzwDict* dict;
        const char* expected;
    } cases[] = {
        {"no header", {}, nullptr, "scanner: "},
        {"header only", {1, 1, 1}, nullptr, "CRF loader: unexpected end of the record"},
        {"huge counts of nothing", {0xFF, 0xFF, 0x03, 0, 1}, nullptr, "CRF loader: unexpected end of the record"},
        {"huge counts", {0xFF, 0xFF, 0xFF, 0x7F, 1, 1}, nullptr, "CRF loader: unexpected molecule counts"},
        {"cut inside the mapping bytes", head(plain, plain.size() - 4), nullptr, "scanner: "},
        {"cut compressed", head(compressed, compressed.size() - 2), &dict, "LZW decoder: end of stream"},
        {"foreign dictionary", compressed, nullptr, ""},
    };
    for (Case& c : cases)
    {
        Reaction back;
        std::string error;
        // The dictionary in this case's entry is not used: the compressed record is read with a
        // new one that has seen none of the earlier data. Where decoding breaks down is not fixed,
        // so any error will do.
        if (std::string(c.name) == "foreign dictionary")
        {
            LzwDict empty(256, 16);
            error = errorOf([&] { loadCrf(c.input, back, &empty); });
            EXPECT_NE(error, "") << c.name;
            // Skips the prefix check, which an empty expected text would pass with any message.
            continue;
        }
        error = errorOf([&] { loadCrf(c.input, back, c.dict); });
        // Only the start is compared, so an entry such as "scanner: " leaves the rest of the
        // message open.
        EXPECT_EQ(error.substr(0, std::string(c.expected).size()), c.expected) << c.name << ": " << error;
        // An empty prefix matches anything, so this also ties having an error to expecting one.
        // The message is empty only if the load went through.
        EXPECT_EQ(error.empty(), *c.expected == 0) << c.name << ": " << error;
    }
}
