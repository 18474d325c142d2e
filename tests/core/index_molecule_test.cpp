// Molecule index record preparation: a prepared record read back through the C API holds
// what the toolkit computes for the same structure, and bad structures are rejected or
// end the call as the options say.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "core_test_support.h"
#include "descriptors/gross_formula.h"
#include "descriptors/molecule_mass.h"
#include "formats/cmf_loader.h"
#include "formats/lzw_dict.h"
#include "formats/molecule_auto_loader.h"
#include "graph/subgraph_hash.h"
#include "index_test_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "pexal_exact.h"
#include "pexal_index.h"
#include "search/molecule_fingerprint_builder.h"
#include "session_registry.h"
#include "zolta_api.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace zolta;

namespace
{
    using core_test_support::inNewSession;
    using index_test_support::bytes;
    using index_test_support::canonical;
    using index_test_support::configureForIndexing;
    using index_test_support::heavyAtomSubmolecule;

    // V2000 fields sit in fixed columns, so the spacing is part of the data. The three atoms are
    // drawn at different places in the plane, which gives the coordinate test something to
    // compare.
    const char* const ETHANOL_MOLFILE = "ethanol\n"
                                        "  test\n"
                                        "\n"
                                        "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                                        "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                        "    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                        "    2.5981    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                        "  1  2  1  0  0  0  0\n"
                                        "  2  3  1  0  0  0  0\n"
                                        "M  END\n";

    // The hash as its definition reads: the hydrogen-free submolecule, cut into its
    // components, each hashed as a molecule of its own.
    std::vector<std::pair<int, unsigned>> referenceHash(Molecule& mol, int maxPasses = -1)
    {
        Molecule sub;
        heavyAtomSubmolecule(mol, sub);
        std::vector<std::pair<int, unsigned>> entries;
        // An empty submolecule is not counted at all: hydrogen alone, as in "[H][H]", gives no
        // entries. Otherwise the count comes first, as the loop reads the decomposition it goes
        // with.
        const int components = sub.vertexCount() == 0 ? 0 : sub.countComponents();
        for (int c = 0; c < components; c++)
        {
            Array<int> vertices;
            // Vertices are walked with begin, next and end, because their numbers need not be
            // consecutive.
            for (int v = sub.vertexBegin(); v != sub.vertexEnd(); v = sub.vertexNext(v))
                if (sub.getDecomposition()[v] == c)
                    vertices.push(v);
            Molecule component;
            component.makeSubmolecule(sub, vertices, nullptr);
            Array<int> codes;
            // Sized by vertexEnd() and not by the number of atoms, as the array is indexed by
            // vertex number.
            codes.resize(component.vertexEnd());
            for (int v = component.vertexBegin(); v != component.vertexEnd(); v = component.vertexNext(v))
                codes[v] = component.atomCode(v);
            SubgraphHash hasher(component);
            // The hasher receives the array's address, so codes has to live until getHash() has
            // run.
            hasher.vertex_codes = &codes;
            // Half the bonds, rounded up: benzene with 6 gives 7 / 2 = 3 passes, ethanol with 2
            // gives 1, a lone atom 0.
            hasher.max_iterations = (component.edgeCount() + 1) / 2;
            // A negative maxPasses, the default, means no limit.
            if (maxPasses >= 0 && hasher.max_iterations > maxPasses)
                hasher.max_iterations = maxPasses;
            const unsigned hash = hasher.getHash();
            // Equal components share one entry, found by a linear search: "CCO.CCO" gives a single
            // entry with count 2. New hashes go to the end, so entries keep the order of first
            // appearance, which matters because the lists are compared in order.
            bool found = false;
            for (auto& entry : entries)
            {
                if (entry.second == hash)
                {
                    entry.first++;
                    found = true;
                    break;
                }
            }
            if (!found)
                entries.emplace_back(1, hash);
        }
        return entries;
    }

    // What the toolkit makes of the text when asked directly, with the session's options.
    struct Reference
    {
        std::string smiles;
        std::vector<std::pair<int, unsigned>> hash;
        std::string gross;
        // Kept as float, like the mass in the record, so that the two can be compared for
        // equality.
        float mass;
        std::string fingerprint;
        int simBits;
    };

    // Needs a session with a bound context, which it dereferences at once. Call it in the session
    // that prepared the record, so that both sides work with the same options.
    Reference reference(const char* text)
    {
        ZoltaContext& options = *currentSessionCore().boundContext();
        Molecule mol;
        BufferScanner scanner(text);
        MoleculeAutoLoader loader(scanner);
        // Without the session's loader options the text could be read differently here than in the
        // preparation.
        options.setLoaderOptions(loader);
        loader.loadMolecule(mol);
        AromaticityOptions aromaticity;
        // Comes before the SMILES, the hash and the fingerprint are taken, so that they describe
        // the aromatized structure, however the input was written.
        mol.aromatize(aromaticity);

        Reference r;
        r.smiles = canonical(mol);
        r.hash = referenceHash(mol);
        Array<int> gross;
        Array<char> grossText;
        MoleculeGrossFormula::collect(mol, gross);
        MoleculeGrossFormula::toString(gross, grossText, false);
        r.gross = grossText.ptr();
        MoleculeMass mass;
        r.mass = static_cast<float>(mass.molecularWeight(mol));
        MoleculeFingerprintBuilder builder(mol, options.fp_parameters);
        // The bits exist only after process(); get() and the bit count below rely on it.
        builder.process();
        // Copied out, since the builder and its buffer end with this function. The length comes
        // from the same parameters the builder was given.
        r.fingerprint = bytes(reinterpret_cast<const char*>(builder.get()), options.fp_parameters.fingerprintSize());
        r.simBits = builder.countBits_Sim();
        return r;
    }

    // Owns copies of what the API returns through pointers, so a record can still be compared
    // after the next one has been prepared.
    struct Prepared
    {
        int id = 0;
        std::string cmf;
        std::string xyz;
        std::string gross;
        // Text that starts with a comma and lists the atom counts in the order C, N, O, P, S, H.
        std::string counted;
        std::string fingerprint;
        // The similarity part of the fingerprint as upper-case hexadecimal digits, two for each
        // byte.
        std::string simHex;
        float mass = 0;
        int simBits = 0;
    };

    // Prepares one text through the C API; returns the preparation's result.
    int prepare(int id, const char* text, Prepared& record)
    {
        // The length leaves out the terminating zero. EXPECT is used because ASSERT cannot return
        // from a function that has a result.
        EXPECT_EQ(zoltaSetIndexRecordData(id, text, static_cast<int>(std::strlen(text))), 0);
        // 1 means a record is ready, 0 that the structure was rejected with a warning, -1 that the
        // call ended with an error.
        const int result = pexalIndexProcessSingleRecord();
        // Without a prepared record there is nothing to read, and the caller's record stays as it
        // was.
        if (result != 1)
            return result;
        const char *cmf, *xyz, *gross, *counted, *fingerprint, *simHex;
        int cmfLength, xyzLength, fingerprintLength;
        EXPECT_EQ(pexalIndexReadPreparedMolecule(&record.id, &cmf, &cmfLength, &xyz, &xyzLength, &gross, &counted,
                                                 &fingerprint, &fingerprintLength, &simHex, &record.mass,
                                                 &record.simBits),
                  1);
        // Binary parts are copied by length, as they may contain zero bytes; the text parts end at
        // their terminator.
        record.cmf = bytes(cmf, cmfLength);
        record.xyz = bytes(xyz, xyzLength);
        record.gross = gross;
        record.counted = counted;
        record.fingerprint = bytes(fingerprint, fingerprintLength);
        record.simHex = simHex;
        return result;
    }

    // Reads the hash of the record prepared last, so call it before preparing another one.
    std::vector<std::pair<int, unsigned>> recordHash()
    {
        std::vector<std::pair<int, unsigned>> entries;
        // The start value of -1 makes the loop below run zero times if the count is not filled in.
        int count = -1;
        unsigned hash = 0;
        // Index -1 asks for the number of entries; 0 and up ask for the entries themselves.
        currentSessionCore().pexalGetRecordHash(-1, count, hash);
        for (int i = 0; i < count; i++)
        {
            int n = 0;
            currentSessionCore().pexalGetRecordHash(i, n, hash);
            entries.emplace_back(n, hash);
        }
        return entries;
    }

    // Turns the stored bytes back into a molecule and returns its canonical SMILES. The molecule
    // stays filled for callers that want to look at its atoms.
    std::string decodedSmiles(const Prepared& record, Molecule& decoded)
    {
        BufferScanner scanner(record.cmf.data(), static_cast<int>(record.cmf.size()));
        // The compact form was compressed with the session's shared dictionary, so it has to be
        // expanded with that same one.
        CmfLoader loader(currentSessionCore().boundContext()->compressionDictionary(), scanner);
        loader.loadMolecule(decoded);
        // Coordinates are stored apart from the structure. They are loaded second, by the same
        // loader, as they belong to the atoms it has just read.
        if (!record.xyz.empty())
        {
            BufferScanner xyz(record.xyz.data(), static_cast<int>(record.xyz.size()));
            loader.loadXyz(xyz);
        }
        return canonical(decoded);
    }

    std::string hexOf(const std::string& data)
    {
        static const char DIGITS[] = "0123456789ABCDEF";
        std::string text;
        // Unsigned, so that the shift gives 0 to 15 for bytes above 127 as well: 0xA7 becomes 'A'
        // and '7'. A signed char could give a negative index.
        for (unsigned char c : data)
        {
            text += DIGITS[c >> 4];
            text += DIGITS[c & 15];
        }
        return text;
    }
}

TEST(IndexMolecule, PreparedRecordHoldsWhatTheToolkitComputes)
{
    // A mix of cases: repeated and different components, stereo centres and bonds, charges,
    // isotopes, a ring bridge, and one drawn molfile.
    const char* const texts[] = {
        "c1ccccc1",
        "CCO.CCO",
        "OC(=O)c1ccccc1N",
        "C[C@H](N)C(=O)O",
        "F/C=C/F",
        "[Na+].[Cl-]",
        "ClP(Cl)(=S)c1ccccc1",
        "[2H]C([2H])([2H])O",
        "C1CC2CCC1CC2.c1ccncc1",
        ETHANOL_MOLFILE,
    };
    inNewSession([&] {
        configureForIndexing(1);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        // Starts at an arbitrary value and grows by one for each text, so an id left over from the
        // previous record would be noticed.
        int id = 100;
        for (const char* text : texts)
        {
            SCOPED_TRACE(text);
            Prepared record;
            ASSERT_EQ(prepare(id, text, record), 1) << zoltaGetWarning();
            // Calculated after the preparation but in the same session, straight from the text and
            // not from the record.
            const Reference expected = reference(text);
            EXPECT_EQ(record.id, id);
            Molecule decoded;
            EXPECT_EQ(decodedSmiles(record, decoded), expected.smiles);
            EXPECT_EQ(recordHash(), expected.hash);
            EXPECT_EQ(record.gross, expected.gross);
            EXPECT_EQ(record.mass, expected.mass);
            EXPECT_EQ(record.fingerprint, expected.fingerprint);
            EXPECT_EQ(record.simBits, expected.simBits);
            // The similarity part sits behind the ext and ordinary parts.
            EXPECT_EQ(record.simHex, hexOf(expected.fingerprint.substr(3 + 25 * 8, 8 * 8)));
            id++;
        }
        ASSERT_EQ(zoltaIndexEnd(), 1);
    });
}

// A component's hash refines over (bonds + 1) / 2 passes, but no more than 4,096: up to
// 8,192 bonds the value is the one of the definition, past that the one of 4,096 passes,
// so that hashing a 100,000-atom chain stays linear in its atoms.
TEST(IndexMolecule, HashPassesAreBoundedInAVeryLargeComponent)
{
    // The limit takes hold between the middle two: 8,192 bonds give 8193 / 2 = 4,096 passes by the
    // formula itself, 8,193 bonds would give 4,097 and are cut to 4,096.
    EXPECT_EQ(PexalIndex::hashPasses(1), 1);
    EXPECT_EQ(PexalIndex::hashPasses(8192), 4096);
    EXPECT_EQ(PexalIndex::hashPasses(8193), 4096);
    EXPECT_EQ(PexalIndex::hashPasses(100000), 4096);
    struct Case
    {
        int atoms;
        // Whether the limit changes the number of passes, and with it the hash.
        bool bounded;
    };
    // A chain has one bond fewer than atoms: 8,193 atoms have 8,192 bonds and stay within the
    // limit, one atom more exceeds it.
    const Case cases[] = {{8193, false}, {8194, true}, {20000, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.atoms);
        Molecule mol;
        const std::string chain(static_cast<size_t>(c.atoms), 'C');
        BufferScanner scanner(chain.c_str());
        MoleculeAutoLoader(scanner).loadMolecule(mol);
        Array<PexalIndex::HashEntry> hash;
        PexalIndex::calculateHash(mol, hash);
        // A chain is one component and gives one entry, which the two checks below read at index
        // 0.
        ASSERT_EQ(hash.size(), 1);
        EXPECT_EQ(hash[0].hash, referenceHash(mol, PexalIndex::MAX_HASH_PASSES)[0].second);
        // Compares two truth values: the hash must equal the unlimited one within the limit and
        // must differ from it beyond. This shows that the limit really takes effect.
        EXPECT_EQ(hash[0].hash == referenceHash(mol)[0].second, !c.bounded);
    }
}

TEST(IndexMolecule, CountsAndHashEntriesFollowTheComponents)
{
    struct Case
    {
        const char* smiles;
        const char* counted;
        // How often each distinct component occurs, in the order of first appearance.
        std::vector<int> hashCounts;
    };
    // Hydrogen counts include the implicit ones: "CCO.CN" has 6 + 5 = 11. "[H][H]" counts 2
    // hydrogens but has no hash entry, because the hash is made without hydrogens. Chlorine and
    // bromine have no count of their own, so "Cl.Cl.Br" shows just its 3 hydrogens.
    const Case cases[] = {
        {"c1ccccc1", ", 6, 0, 0, 0, 0, 6", {1}},
        {"CCO.CCO", ", 4, 0, 2, 0, 0, 12", {2}},
        {"CCO.CN", ", 3, 1, 1, 0, 0, 11", {1, 1}},
        {"[H][H]", ", 0, 0, 0, 0, 0, 2", {}},
        {"[H]OC", ", 1, 0, 1, 0, 0, 4", {1}},
        {"OP(O)(O)=O.S", ", 0, 0, 4, 1, 1, 5", {1, 1}},
        {"Cl.Cl.Br", ", 0, 0, 0, 0, 0, 3", {2, 1}},
    };
    inNewSession([&] {
        configureForIndexing(1);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.smiles);
            Prepared record;
            ASSERT_EQ(prepare(1, c.smiles, record), 1) << zoltaGetWarning();
            EXPECT_EQ(record.counted, c.counted);
            std::vector<int> counts;
            // Compares how often components occur and leaves the hash values aside, since the test
            // against the toolkit covers those.
            for (const auto& entry : recordHash())
                counts.push_back(entry.first);
            EXPECT_EQ(counts, c.hashCounts);
        }
    });
}

TEST(IndexMolecule, ExplicitHydrogensLeaveTheHashAlone)
{
    struct Case
    {
        const char* implicit;
        const char* explicitHydrogens;
    };
    // Each pair is one structure written twice. The second pair has two components, so their order
    // in the list must survive the added hydrogens too.
    const Case cases[] = {
        {"CO", "[H]C([H])([H])O[H]"},
        {"c1ccccc1.N", "[H]c1ccccc1.[H]N([H])[H]"},
    };
    inNewSession([&] {
        configureForIndexing(1);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        for (const Case& c : cases)
        {
            Prepared record;
            ASSERT_EQ(prepare(1, c.implicit, record), 1);
            // Copied before the second preparation, which replaces the record it is read from.
            const auto first = recordHash();
            ASSERT_EQ(prepare(2, c.explicitHydrogens, record), 1);
            EXPECT_EQ(recordHash(), first) << c.implicit;
        }
    });
}

TEST(IndexMolecule, CoordinatesComeOnlyWithDrawnStructures)
{
    struct Case
    {
        const char* text;
        bool coordinates;
    };
    const Case cases[] = {
        {"CCO", false},
        {ETHANOL_MOLFILE, true},
    };
    inNewSession([&] {
        configureForIndexing(1);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        for (const Case& c : cases)
        {
            Prepared record;
            ASSERT_EQ(prepare(1, c.text, record), 1);
            EXPECT_FALSE(record.cmf.empty());
            // A SMILES text carries no positions, so its record has an empty coordinate part,
            // while the compact form is present in both cases.
            EXPECT_EQ(!record.xyz.empty(), c.coordinates);
            if (c.coordinates)
            {
                Molecule decoded;
                // Called for the molecule it fills; the returned SMILES is not needed here.
                decodedSmiles(record, decoded);
                ASSERT_EQ(decoded.vertexCount(), 3);
                // Atoms are numbered from 0, so atom 1 is the second line of the molfile's atom
                // block: x 1.2990, y 0.7500. The comparison allows a difference of 0.001.
                EXPECT_NEAR(decoded.getAtomXyz(1).x, 1.2990f, 1e-3f);
                EXPECT_NEAR(decoded.getAtomXyz(1).y, 0.75f, 1e-3f);
                EXPECT_NEAR(decoded.getAtomXyz(2).x, 2.5981f, 1e-3f);
            }
        }
    });
}

TEST(IndexMolecule, OutputHoldsBitCountOnlyWithFingerprint)
{
    struct Case
    {
        bool skip;
        // Bytes before the compact form: two for the similarity bit count, none when the
        // fingerprint is skipped.
        int prefix;
    };
    const Case cases[] = {
        {false, 2},
        {true, 0},
    };
    inNewSession([&] {
        configureForIndexing(1);
        for (const Case& c : cases)
        {
            // Works on an index object of its own and not on the session's. The context is set by
            // hand, before prepare() is called.
            PexalIndex index;
            index.context = currentSessionCore().boundContext();
            index.skip_calculate_fp = c.skip;
            Array<char> output;
            ArrayOutput out(output);
            BufferScanner scanner("c1ccccc1O");
            index.prepare(scanner, out, nullptr);
            // Together with the next check this pins the whole layout: the prefix, then the
            // compact form, and nothing after it.
            ASSERT_EQ(output.size(), c.prefix + index.getCmf().size());
            EXPECT_EQ(bytes(output).substr(static_cast<size_t>(c.prefix)), bytes(index.getCmf()));
            EXPECT_EQ(index.getFingerprint().size() > 0, !c.skip);
            if (c.prefix == 2)
            {
                // The low byte comes first: bytes 44 and 1 mean 44 + 256 = 300. The casts keep a
                // byte above 127 from turning negative.
                const int written = static_cast<unsigned char>(output[0]) | (static_cast<unsigned char>(output[1]) << 8);
                EXPECT_EQ(written, index.getSimBitCount());
            }
        }
    });
}

TEST(IndexMolecule, SkipFingerprintKeepsTheEarlierFingerprint)
{
    inNewSession([] {
        configureForIndexing(1);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        Prepared first;
        ASSERT_EQ(prepare(1, "c1ccccc1", first), 1);
        // Set between the two records, so the first has a fingerprint and the second is prepared
        // without calculating one.
        ASSERT_EQ(zoltaIndexSetSkipFP(1), 1);
        Prepared second;
        ASSERT_EQ(prepare(2, "CCCCCCCC", second), 1);
        // The structures differ, so equal fingerprints mean that the old one was kept. The
        // differing compact forms show that the second record was prepared all the same.
        EXPECT_EQ(second.fingerprint, first.fingerprint);
        EXPECT_NE(second.cmf, first.cmf);
    });
}

TEST(IndexMolecule, BadStructuresAreRejectedOrEndTheCall)
{
    struct Case
    {
        const char* text;
        int reject; // -1: the flag never given a value
        // As returned by prepare(): it also decides where the message is looked for, the warning
        // for 0 and the error for -1.
        int result;
        const char* message;
    };
    // With the flag at 0 a bad structure is passed over with a warning; with 1 it ends the call.
    // The flag is needed only once a structure fails: left unset, "C1CC" ends the call with a
    // message about the flag itself, while "CC" is prepared as usual.
    const Case cases[] = {
        {"C1CC", 0, 0, "SMILES loader: cycle 1 not closed"},
        {"C(C)(C)(C)(C)C", 0, 0, "valence"},
        {"C1CC", 1, -1, "SMILES loader: cycle 1 not closed"},
        {"C1CC", -1, -1, "\"reject-invalid-structures\" variable was not set"},
        {"CC", -1, 1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        inNewSession([&] {
            configureForIndexing(1, c.reject);
            ASSERT_EQ(zoltaIndexBegin(), 1);
            Prepared record;
            EXPECT_EQ(prepare(1, c.text, record), c.result);
            if (c.result == 0)
            {
                EXPECT_NE(std::string(zoltaGetWarning()).find(c.message), std::string::npos) << zoltaGetWarning();
            }
            if (c.result == -1)
            {
                EXPECT_NE(std::string(zoltaGetError()).find(c.message), std::string::npos) << zoltaGetError();
            }
        });
    }
}

// The compact form is compressed after it is written; one that the writer refuses half-way
// must still leave in the shared dictionary what it wrote before the refusal, as the records
// after it were compressed with it.
TEST(IndexMolecule, RefusedCompactFormStillExtendsTheDictionary)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The atom with the refused isotope is the last one, so the writer has already put out the ten
    // atoms before it when it stops.
    const Case cases[] = {
        {"CCCCCCCCCC[999C]", "CMF saver: unexpected C isotope: 999"},
        {"OCCOCCOCCO[500N]", "CMF saver: unexpected N isotope: 500"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        inNewSession([&] {
            configureForIndexing(1, 0);
            ASSERT_EQ(zoltaIndexBegin(), 1);
            Prepared first;
            // A good record goes first, so the size taken below is that of a dictionary already in
            // use.
            ASSERT_EQ(prepare(1, "C", first), 1);
            // A reference to the shared dictionary and not a copy, so the second getSize() sees
            // what the refused record added.
            const LzwDict& dictionary = currentSessionCore().boundContext()->compressionDictionary();
            const int before = dictionary.getSize();
            Prepared refused;
            EXPECT_EQ(prepare(2, c.text, refused), 0);
            EXPECT_EQ(std::string(zoltaGetWarning()), c.message);
            // Asks for more than five new entries, so that a trace of the ten atoms is required
            // and not just any growth.
            EXPECT_GT(dictionary.getSize(), before + 5);
        });
    }
}

TEST(IndexMolecule, UnsetHydrogenOptionsEndTheCall)
{
    struct Case
    {
        // Name of the one option that the configuration leaves without a value.
        const char* unset;
        const char* error;
    };
    const Case cases[] = {
        {"allow-non-unique-dearomatization", "Nullable: \"allow-non-unique-dearomatization\" variable was not set"},
        {"zero-unknown-aromatic-hydrogens", "Nullable: \"zero-unknown-aromatic-hydrogens\" variable was not set"},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureForIndexing(1, 0, c.unset);
            ASSERT_EQ(zoltaIndexBegin(), 1);
            Prepared record;
            // The structure is good and the reject flag is 0, yet the result is -1: a missing
            // option ends the call and is not passed over like a bad structure.
            EXPECT_EQ(prepare(1, "c1ccccc1", record), -1);
            EXPECT_STREQ(zoltaGetError(), c.error);
        });
    }
}

TEST(IndexMolecule, MisuseFailsWithTheCoreMessages)
{
    struct Case
    {
        const char* name;
        bool bindContext;
        // Looked at only when a context is bound, as the size is set after it.
        bool setSizes;
        // A plain function pointer; the lambdas in the table convert to it because they capture
        // nothing.
        int (*call)();
        int failure;
        const char* error;
    };
    // The rows differ in how much is set up, so that each call gets as far as the one thing it
    // lacks. Calls that begin or read a record fail with -2, the other two with -1.
    const Case cases[] = {
        {"begin without context", false, false, [] { return zoltaIndexBegin(); }, -2, "zolta: context not set"},
        {"begin without sizes", true, false, [] { return zoltaIndexBegin(); }, -2,
         "zolta: fingerprint parameters not set"},
        {"read without record", true, true,
         [] {
             return pexalIndexReadPreparedMolecule(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         -2, "zolta: no prepared molecule record"},
        {"record data before begin", true, true, [] { return zoltaSetIndexRecordData(1, "C", 1); }, -1,
         "zolta: indexing not started"},
        {"process without callbacks", true, true,
         [] {
             // Indexing must have begun, or the error would be about that and not about the
             // callbacks.
             zoltaIndexBegin();
             return zoltaIndexProcess(0, nullptr, nullptr, nullptr, nullptr);
         },
         -1, "zolta: indexing callbacks not set"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        inNewSession([&] {
            if (c.bindContext)
            {
                ASSERT_EQ(zoltaSetContext(1), 1);
                if (c.setSizes)
                {
                    ASSERT_EQ(zoltaSetConfigInt("FP_ORD_SIZE", 25), 1);
                }
            }
            EXPECT_EQ(c.call(), c.failure);
            EXPECT_STREQ(zoltaGetError(), c.error);
        });
    }
}

TEST(IndexMolecule, CountedElementNamesAreShadowColumns)
{
    struct Case
    {
        int index;
        const char* name;
    };
    // The same order as the counts in a prepared record. Both ends are tested: 6 is one past the
    // last name and -1 lies before the first, and both give null.
    const Case cases[] = {
        {0, "cnt_C"}, {1, "cnt_N"}, {2, "cnt_O"}, {3, "cnt_P"}, {4, "cnt_S"}, {5, "cnt_H"}, {6, nullptr}, {-1, nullptr},
    };
    inNewSession([&] {
        for (const Case& c : cases)
        {
            const char* name = pexalGetCountedElementName(c.index);
            if (c.name == nullptr)
                EXPECT_EQ(name, nullptr) << c.index;
            else
                EXPECT_STREQ(name, c.name);
        }
    });
}

TEST(IndexMolecule, HashEntryIndexMustExist)
{
    inNewSession([] {
        configureForIndexing(1);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        Prepared record;
        // Two different components give two entries, so 0 and 1 are the valid indexes.
        ASSERT_EQ(prepare(1, "CC.O", record), 1);
        int count = 0;
        unsigned hash = 0;
        // Called on the core and not through the C API, so the failure arrives as an exception
        // instead of a return code.
        EXPECT_THROW(currentSessionCore().pexalGetRecordHash(2, count, hash), Exception);
        // The index is -2 because -1 is taken: it asks for the number of entries.
        EXPECT_THROW(currentSessionCore().pexalGetRecordHash(-2, count, hash), Exception);
        EXPECT_NO_THROW(currentSessionCore().pexalGetRecordHash(1, count, hash));
    });
}

TEST(IndexMolecule, RecordHashThroughTheApiEqualsTheExactQueryHash)
{
    // Exact search screens records by comparing these two lists entry by entry.
    const char* cases[] = {"c1ccccc1", "CCO.CN", "Cl.Cl.Br", "OC(=O)[C@@H](N)C", "C1=CC=CC=C1.O"};
    inNewSession([&] {
        configureForIndexing(1);
        for (const char* smiles : cases)
        {
            SCOPED_TRACE(smiles);
            ASSERT_EQ(zoltaIndexBegin(), 1);
            Prepared record;
            ASSERT_EQ(prepare(1, smiles, record), 1) << zoltaGetWarning();
            // The first argument picks the source: 1 reads the prepared record, 0 the query that
            // was set up last. Index -1 gives the number of entries first, as in the core call.
            auto readList = [](int fromRecord) {
                std::vector<std::pair<int, int>> entries;
                int count = -1;
                int hash = 0;
                EXPECT_EQ(pexalGetHash(fromRecord, -1, &count, &hash), 1) << zoltaGetError();
                for (int i = 0; i < count; i++)
                {
                    int n = 0;
                    EXPECT_EQ(pexalGetHash(fromRecord, i, &n, &hash), 1) << zoltaGetError();
                    entries.emplace_back(n, hash);
                }
                return entries;
            };
            // Taken before the query is set up, so the stored list cannot be affected by it.
            const auto stored = readList(1);
            ASSERT_EQ(pexalSetupMatch("EXACT", smiles, ""), 1) << zoltaGetError();
            EXPECT_EQ(readList(0), stored);
            // Two empty lists would also be equal; this rules out a pass on nothing.
            EXPECT_FALSE(stored.empty());
        }
    });
}

TEST(IndexMolecule, RecordHashAgreesWithTheQueryHashOverTheNciSet)
{
    // The record hash is computed in place, the query hash on cut-out components; exact
    // search needs them equal for every structure.
    std::ifstream file(testData("/nci-5k.smi"));
    std::string line;
    int compared = 0;
    while (std::getline(file, line))
    {
        // Cuts the line at the first space or tab. Without either, find_first_of gives npos and
        // the whole line is the SMILES.
        const std::string smiles = line.substr(0, line.find_first_of(" \t"));
        Molecule mol;
        try
        {
            BufferScanner scanner(smiles.c_str());
            MoleculeAutoLoader loader(scanner);
            loader.loadMolecule(mol);
            AromaticityOptions aromaticity;
            mol.aromatize(aromaticity);
        }
        catch (const Exception&)
        {
            // A structure that cannot be loaded or aromatized has no hash to compare, so it is
            // skipped and not counted.
            continue;
        }
        Array<PexalIndex::HashEntry> record;
        PexalIndex::calculateHash(mol, record);
        PexalHash query;
        PexalExact::calculateHash(mol, query);
        // Must hold before the loop, which uses one index for both lists.
        ASSERT_EQ(record.size(), query.count) << smiles;
        for (int i = 0; i < query.count; i++)
        {
            EXPECT_EQ(record[i].count, query.elements[i].count) << smiles;
            // The record's hash is unsigned and the query's is compared as int, so the cast brings
            // both to one type before they are compared.
            EXPECT_EQ(static_cast<int>(record[i].hash), query.elements[i].hash) << smiles;
        }
        compared++;
    }
    // Guards against an empty run: if the file could not be opened, the loop would not run once
    // and the count would be 0. It also fails when too many structures are skipped.
    EXPECT_GT(compared, 4900);
}
