// Truncated and corrupted CMF, CRF and YCM records, plain and compressed, and corrupt
// dictionaries under valid code streams: every load either succeeds or ends in the
// toolkit's Exception, never in a crash, a hang or another exception type. Meant to run
// under the sanitizer preset too.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "cmf_test_support.h"
#include "formats/cmf_loader.h"
#include "formats/cmf_saver.h"
#include "formats/crf_loader.h"
#include "formats/crf_saver.h"
#include "formats/lzw_dict.h"
#include "formats/ycm_loader.h"
#include "formats/ycm_saver.h"
#include "formats_test_support.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "reaction/reaction.h"
#include "reaction_test_support.h"

using namespace velmor;
using cmf_test_support::arrayOf;
using cmf_test_support::Bytes;
using cmf_test_support::bytesOf;

namespace
{
    // Tells tryLoad which loader a record belongs to. The plain kinds are read from a scanner
    // alone, the compressed ones also need the LzwDict they were written with. Whatever is none of
    // the four CMF and CRF kinds goes to YcmLoader in the last branch, so a new kind needs a
    // branch of its own there.
    enum Kind
    {
        CMF_PLAIN,
        CMF_COMPRESSED,
        CRF_PLAIN,
        CRF_COMPRESSED,
        YCM
    };

    // The molecule a compressed record loads into (as a plain record), or the loader's error.
    template <typename Load> std::string outcome(Load load)
    {
        // Saving the loaded molecule again as plain CMF gives two loads a common form that can be
        // compared byte by byte. The saver runs inside the try too, so a molecule that loads but
        // cannot be saved comes out as a failure text.
        try
        {
            Molecule mol;
            load(mol);
            Array<char> plain;
            ArrayOutput out(plain);
            CmfSaver saver(out);
            saver.saveMolecule(mol);
            // Built from pointer and size because the stream is binary, and a zero byte would end
            // a C string early. The prefix keeps a loaded result from ever equalling an error
            // text.
            return "loaded " + std::string(plain.ptr(), plain.size());
        }
        catch (const Exception& e)
        {
            return std::string("failed ") + e.message();
        }
    }

    // "" when the load succeeded or ended in the toolkit's Exception. A compressed record is
    // also read from memory by one loader kept for every record, as a search reads its
    // candidates, and must come out as from its scanner.
    std::string tryLoad(Kind kind, const Bytes& bytes, LzwDict& dict)
    {
        Array<char> data = arrayOf(bytes);
        if (kind == CMF_COMPRESSED)
        {
            static BufferScanner none("");
            // Static, so one loader goes through the compressed records of both tests and state
            // left behind by a refused record would show in the next. It is constructed once, with
            // the dictionary of the first call.
            static CmfLoader kept(dict, none);
            const std::string fromScanner = outcome([&](Molecule& mol) {
                BufferScanner scanner(data);
                // A new loader for each record gives the reference result, with nothing carried
                // over from an earlier load.
                CmfLoader(dict, scanner).loadMolecule(mol);
            });
            const std::string fromMemory = outcome([&](Molecule& mol) {
                // Has to precede each loadMolecule, since it hands the kept loader the current
                // dictionary and bytes. The second test passes a different dictionary in each
                // round, so the one given at construction would not fit the record.
                kept.setCompressedRecord(dict, data.ptr(), data.size());
                kept.loadMolecule(mol);
            });
            // Equal texts mean the same plain stream or the same error message, so refusals have
            // to agree as well as successes. The non-empty return fails the caller's comparison
            // and shows both results.
            if (fromScanner != fromMemory)
                return "read from memory: " + fromMemory + "; from the scanner: " + fromScanner;
        }
        try
        {
            BufferScanner scanner(data);
            if (kind == CMF_PLAIN || kind == CMF_COMPRESSED)
            {
                Molecule mol;
                std::unique_ptr<CmfLoader> loader =
                    kind == CMF_PLAIN ? std::make_unique<CmfLoader>(scanner) : std::make_unique<CmfLoader>(dict, scanner);
                loader->loadMolecule(mol);
                // Only plain records may carry a coordinate block, written by saveXyz into the
                // same output. It directly follows the molecule, so the same scanner goes on from
                // where loadMolecule stopped.
                if (kind == CMF_PLAIN)
                    loader->loadXyz(scanner);
            }
            else if (kind == CRF_PLAIN || kind == CRF_COMPRESSED)
            {
                Reaction rxn;
                std::unique_ptr<CrfLoader> loader =
                    kind == CRF_PLAIN ? std::make_unique<CrfLoader>(scanner) : std::make_unique<CrfLoader>(dict, scanner);
                loader->loadReaction(rxn);
            }
            else
            {
                Molecule mol;
                YcmLoader loader(scanner);
                loader.loadMolecule(mol);
            }
        }
        catch (const Exception&)
        {
        }
        catch (const std::exception& e)
        {
            // Handlers are tried from the top, so the toolkit's own exceptions were taken above
            // and only other standard ones get here. Their text fails the caller's comparison with
            // the empty string.
            return e.what();
        }
        return "";
    }

    // Fills mol with stereo, a charge, a star atom, separate fragments and one S-group of each of
    // four types, so that cuts and mutations also hit those parts of a record. The atom and bond
    // numbers below are fixed indices into this SMILES and have to be checked again when it
    // changes.
    Molecule* withGroups(Molecule& mol)
    {
        formats_test_support::loadSmiles("C[C@H](N)C(=O)O.[Na+].C/C=C/C*", mol);
        // Atom i goes to (i, i mod 3, 0), so atom 7 lies at (7, 1, 0) and no two atoms coincide.
        for (int i = 0; i < mol.vertexCount(); i++)
            mol.setAtomXyz(i, static_cast<float>(i), static_cast<float>(i % 3), 0);
        mol.haveXyz = true;
        // The static_cast is unchecked, so the class named here must match the type passed to
        // addSGroup; the same holds for the three groups below.
        DataSGroup& d = static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
        d.atoms.push(0);
        d.field_name.readString("NAME", true);
        d.field_data.readString("value", true);
        Superatom& s = static_cast<Superatom&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP)));
        s.atoms.push(4);
        s.atoms.push(5);
        s.label.readString("COOH", true);
        s.bond_vectors.push().bond = 2;
        // Index 0 is the entry just pushed, because the list of a new group starts empty; bond and
        // direction belong to one vector.
        s.bond_vectors[0].dir.set(0.5f, 0.5f);
        MultipleGroup& m = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_MUL)));
        m.atoms.push(1);
        m.parent_atoms.push(1);
        m.multiplier.set(2);
        RepeatingUnit& r = static_cast<RepeatingUnit&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_SRU)));
        r.atoms.push(7);
        r.label.readString("n", true);
        // A reference to the new pair of points inside the list, so the two set calls write into
        // the group and not into a copy.
        Vec2f(&bracket)[2] = r.brackets.push();
        bracket[0].set(0, 0);
        bracket[1].set(1, 1);
        return &mol;
    }
}

// Each of the six molecules adds a plain, a compressed and a YCM record in that order, then each
// reaction a plain and a compressed one. The index r in a failure leads back to its source: r = 16
// is 16 / 3 = 5, the molecule with groups, and 16 % 3 = 1, its compressed record; 18 to 21 are
// reactions.
TEST(CmfHostileInputTest, TruncatedAndMutatedRecordsEndInTheLoadersError)
{
    LzwDict dict;
    std::vector<std::pair<Kind, Bytes>> records;

    std::vector<std::unique_ptr<Molecule>> molecules;
    for (const char* smiles : {"CCO", "c1ccccc1C(=O)[O-]", "C1CC2CCC1CC2", "[13CH3][C@@H](F)Cl", "C=C=C"})
    {
        molecules.push_back(std::make_unique<Molecule>());
        formats_test_support::loadSmiles(smiles, *molecules.back());
    }
    molecules.push_back(std::make_unique<Molecule>());
    withGroups(*molecules.back());
    for (auto& mol : molecules)
    {
        Array<char> plain;
        ArrayOutput out(plain);
        CmfSaver saver(out);
        saver.keep_mapping = true;
        saver.saveMolecule(*mol);
        // The block goes into the same output right behind the molecule, where tryLoad looks for
        // it, and is left out for molecules loaded from SMILES without coordinates.
        if (BaseMolecule::hasCoord(*mol))
            saver.saveXyz(out);
        records.emplace_back(CMF_PLAIN, bytesOf(plain));

        Array<char> packed;
        ArrayOutput packedOut(packed);
        CmfSaver compressing(dict, packedOut);
        compressing.saveMolecule(*mol);
        records.emplace_back(CMF_COMPRESSED, bytesOf(packed));

        Array<char> ycm;
        ArrayOutput ycmOut(ycm);
        YcmSaver ycmSaver(ycmOut);
        ycmSaver.write_coordinates = BaseMolecule::hasCoord(*mol);
        ycmSaver.saveMolecule(*mol);
        records.emplace_back(YCM, bytesOf(ycm));
    }
    for (const char* text : {"[CH3:1][OH:2]>[Pt]>[CH2:1]=[O:2]", "CC(=O)O.OCC>>CC(=O)OCC.O"})
    {
        Reaction rxn;
        reaction_test_support::loadRsmiles(text, rxn);
        // Puts a negative reacting-centre value into the first reactant, so the records of both
        // reactions carry one.
        rxn.getReactingCenterArray(rxn.reactantBegin())[0] = -1;
        for (bool compressed : {false, true})
        {
            Array<char> data;
            ArrayOutput out(data);
            std::unique_ptr<CrfSaver> saver =
                compressed ? std::make_unique<CrfSaver>(dict, out) : std::make_unique<CrfSaver>(out);
            saver->saveReaction(rxn);
            records.emplace_back(compressed ? CRF_COMPRESSED : CRF_PLAIN, bytesOf(data));
        }
    }

    // A fixed seed, and the generator's sequence is set by the standard, so the record and round
    // named in a failure lead to the same bytes on the next run.
    std::mt19937 random(12345);
    for (size_t r = 0; r < records.size(); r++)
    {
        const Kind kind = records[r].first;
        const Bytes& bytes = records[r].second;
        EXPECT_EQ(tryLoad(kind, bytes, dict), "") << r;
        // Covers each shorter length from the empty record up to one byte less than the whole,
        // which was tried just above.
        for (size_t cut = 0; cut < bytes.size(); cut++)
            EXPECT_EQ(tryLoad(kind, Bytes(bytes.begin(), bytes.begin() + cut), dict), "") << r << " cut " << cut;
        for (int round = 0; round < 300; round++)
        {
            Bytes mutated = bytes;
            // One to three bytes are replaced. Positions may repeat and a new value may equal the
            // old one, so a round can change fewer bytes than drawn.
            const int changes = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < changes && !mutated.empty(); k++)
                mutated[random() % mutated.size()] = static_cast<int>(random() % 256);
            EXPECT_EQ(tryLoad(kind, mutated, dict), "") << r << " round " << round;
        }
    }
}

TEST(CmfHostileInputTest, CorruptDictionariesNeverLoopOrReachOutside)
{
    // Streams written into a grown dictionary, decoded with dictionaries whose stored
    // entries were corrupted byte by byte: each load is refused or decodes something.
    LzwDict dict;
    std::vector<Bytes> streams;
    for (const char* smiles : {"CCOCCOCCOCCO", "c1ccccc1c1ccccc1", "CC(C)(C)CC(C)(C)CC(C)(C)C"})
    {
        Molecule mol;
        formats_test_support::loadSmiles(smiles, mol);
        Array<char> data;
        ArrayOutput out(data);
        CmfSaver saver(dict, out);
        saver.saveMolecule(mol);
        streams.push_back(bytesOf(data));
    }
    // Saved only after all three streams were written, so the stored form holds the entries that
    // each of them refers to.
    Array<char> saved;
    ArrayOutput out(saved);
    dict.save(out);
    const Bytes stored = bytesOf(saved);

    std::mt19937 random(99);
    for (int round = 0; round < 2000; round++)
    {
        Bytes mutated = stored;
        mutated[random() % mutated.size()] = static_cast<int>(random() % 256);
        // Each fifth round, 400 of the 2000, also cuts the dictionary to a random shorter length,
        // which may be zero.
        if (round % 5 == 0)
            mutated.resize(random() % mutated.size());
        Array<char> data = arrayOf(mutated);
        BufferScanner scanner(data);
        LzwDict corrupt;
        try
        {
            corrupt.load(scanner);
        }
        catch (const Exception&)
        {
            // A refused dictionary is an accepted end; the streams are decoded only with corrupted
            // dictionaries that still load.
            continue;
        }
        // The streams themselves are intact, so what goes wrong here comes from the dictionary
        // entries. tryLoad also requires the scanner and the memory path to agree on the result.
        for (const Bytes& stream : streams)
            EXPECT_EQ(tryLoad(CMF_COMPRESSED, stream, corrupt), "") << round;
    }
}
