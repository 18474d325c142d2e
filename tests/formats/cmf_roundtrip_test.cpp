// CMF write -> read gives back the molecule: every molecule of the shared sets written
// through ONE LZW dictionary (decoded only after all of them made it grow, also from the
// persisted dictionary and from several threads at once), compared atom by atom with the
// original, stereo as canonical SMILES; the SD sets also with their coordinate blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "cmf_test_support.h"
#include "formats/cmf_loader.h"
#include "formats/cmf_saver.h"
#include "formats/lzw_dict.h"
#include "formats_test_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "../base/test_data.h"

using namespace velmor;
using cmf_test_support::errorOf;

namespace
{
    // One molecule with what saveAll writes from it and what checkRecord needs to judge the copy.
    // The canonical SMILES is taken before saving, and sequence[i] is the original index of the
    // i-th atom in the stream. The unique_ptr makes a record move-only, hence the std::move into
    // the vectors.
    struct Record
    {
        std::unique_ptr<Molecule> mol;
        std::string canonical;
        Array<char> cmf;
        Array<char> xyz;
        Array<int> sequence;
    };

    // What differs between the original and the loaded molecule, atom by atom in stream
    // order; empty when nothing does.
    std::string compare(Molecule& original, const Array<int>& sequence, Molecule& loaded)
    {
        // Checked first because the loops below use stream positions as atom indices of the loaded
        // molecule, which needs equal counts.
        if (loaded.vertexCount() != original.vertexCount() || loaded.edgeCount() != original.edgeCount())
            return "atom or bond count";
        Array<int> position;
        // Becomes the inverse of sequence: with sequence {5, 2}, position[5] is 0 and position[2]
        // is 1. It is sized by vertexEnd and not by vertexCount because atom indices may have
        // gaps, and a gap keeps -1.
        position.expandFill(original.vertexEnd(), -1);
        for (int i = 0; i < sequence.size(); i++)
        {
            const int a = sequence[i];
            position[a] = i;
            if (original.getAtomNumber(a) != loaded.getAtomNumber(i))
                return "element of atom " + std::to_string(i);
            if (original.getAtomCharge(a) != loaded.getAtomCharge(i))
                return "charge of atom " + std::to_string(i);
            if (original.getAtomIsotope(a) != loaded.getAtomIsotope(i))
                return "isotope of atom " + std::to_string(i);
            // The fallback of -1 makes two undetermined values equal and an undetermined one
            // differ from a known one, without an exception on either side; the hydrogen check
            // below works the same way.
            if (original.getAtomRadical_NoThrow(a, -1) != loaded.getAtomRadical_NoThrow(i, -1))
                return "radical of atom " + std::to_string(i);
            if (original.getImplicitH_NoThrow(a, -1) != loaded.getImplicitH_NoThrow(i, -1))
                return "hydrogens of atom " + std::to_string(i);
        }
        for (int e = original.edgeBegin(); e != original.edgeEnd(); e = original.edgeNext(e))
        {
            const Edge& edge = original.getEdge(e);
            // Bonds are matched by their ends and not by index, since the stream may list them in
            // another order. Both ends are first translated from original indices to stream
            // positions.
            const int mapped = loaded.findEdgeIndex(position[edge.beg], position[edge.end]);
            if (mapped == -1 || loaded.getBondOrder(mapped) != original.getBondOrder(e))
                return "bond " + std::to_string(e);
        }
        return "";
    }

    // Input that cannot be parsed, aromatized or written as canonical SMILES is left out, so
    // record numbers in failures count the accepted molecules and not the lines of the set.
    std::vector<Record> smilesRecords(bool aromatize)
    {
        std::vector<Record> records;
        for (const std::string& smiles : cmf_test_support::readSmilesSet(testData("/znp.50k.smi.gz")))
        {
            Record record;
            record.mol = std::make_unique<Molecule>();
            try
            {
                formats_test_support::loadSmiles(smiles, *record.mol);
                // Has to come before the canonical SMILES is taken, so that the stored text
                // describes the same form of the molecule that saveAll writes.
                if (aromatize)
                    record.mol->aromatize(AromaticityOptions());
                record.canonical = formats_test_support::canonicalSmiles(*record.mol);
            }
            catch (const Exception&)
            {
                continue;
            }
            records.push_back(std::move(record));
        }
        return records;
    }

    // Works like smilesRecords for the texts of an SD file: a text that fails to load is skipped,
    // and the caller's minimum size catches a set that shrinks too far.
    std::vector<Record> sdRecords(const char* path)
    {
        std::vector<Record> records;
        for (const std::string& text : formats_test_support::sdRecordTexts(path))
        {
            Record record;
            record.mol = std::make_unique<Molecule>();
            try
            {
                formats_test_support::loadMolfile(text, *record.mol);
                record.canonical = formats_test_support::canonicalSmiles(*record.mol);
            }
            catch (const Exception&)
            {
                continue;
            }
            records.push_back(std::move(record));
        }
        return records;
    }

    // Writes every record through one dictionary, one saver per record as the index does.
    void saveAll(std::vector<Record>& records, LzwDict& dict, bool withXyz)
    {
        for (Record& record : records)
        {
            ArrayOutput out(record.cmf);
            CmfSaver saver(dict, out);
            saver.saveMolecule(*record.mol);
            // Copied out because the saver ends with this pass of the loop, while compare and the
            // coordinate check need the order later.
            record.sequence.copy(saver.getAtomSequence());
            if (withXyz)
            {
                ArrayOutput xyz(record.xyz);
                // Goes through the saver that has just written the molecule, and into an array of
                // its own, so that checkRecord can load the two parts from separate scanners.
                saver.saveXyz(xyz);
            }
        }
    }

    // Checks from coarse to fine and returns the first difference, or an empty string. Atoms and
    // bonds come first, then stereo through the canonical SMILES, which compare does not look at,
    // then the coordinates.
    std::string checkRecord(Record& record, LzwDict& dict, bool withXyz)
    {
        BufferScanner scanner(record.cmf);
        CmfLoader loader(dict, scanner);
        Molecule loaded;
        std::string error = errorOf([&] { loader.loadMolecule(loaded); });
        if (!error.empty())
            return error;
        std::string difference = compare(*record.mol, record.sequence, loaded);
        if (!difference.empty())
            return difference;
        if (formats_test_support::canonicalSmiles(loaded) != record.canonical)
            return "canonical SMILES " + formats_test_support::canonicalSmiles(loaded);
        if (!withXyz)
            return "";
        BufferScanner xyz(record.xyz);
        // Uses the loader that read the molecule, since loadXyz gets no molecule and fills in the
        // one loaded before; loaded therefore has to stay alive until here.
        error = errorOf([&] { loader.loadXyz(xyz); });
        if (!error.empty())
            return error;
        float range[3];
        // Takes the extent of the three axes from the block itself, as three floats from byte 12
        // on. memcpy is used because a char buffer promises no alignment for float.
        std::memcpy(range, record.xyz.ptr() + 12, sizeof(range));
        for (int i = 0; i < record.sequence.size(); i++)
        {
            const Vec3f& a = record.mol->getAtomXyz(record.sequence[i]);
            const Vec3f& b = loaded.getAtomXyz(i);
            const float got[3] = {b.x, b.y, b.z};
            const float want[3] = {a.x, a.y, a.z};
            // Allows one 65535th of the axis extent, plus 0.0001 for float rounding. With an
            // extent of 13.107 that is 0.0002 + 0.0001 = 0.0003.
            for (int k = 0; k < 3; k++)
                if (std::fabs(got[k] - want[k]) > range[k] / 65535.0f + 1e-4f)
                    return "coordinate " + std::to_string(k) + " of atom " + std::to_string(i);
        }
        return "";
    }
}

TEST(CmfRoundtripTest, SmilesSetThroughOneDictionaryReadsBackAtomByAtom)
{
    struct Case
    {
        const char* name;
        bool aromatize;
    } cases[] = {
        {"as read", false},
        {"aromatized", true},
    };
    for (const Case& c : cases)
    {
        std::vector<Record> records = smilesRecords(c.aromatize);
        // Records that fail to load are skipped silently, so without this floor a broken parser
        // would leave the test passing on very little.
        ASSERT_GT(records.size(), 40000u) << c.name;
        LzwDict dict;
        // All records are written before the first is decoded, so the early ones are read with a
        // dictionary that has grown far beyond the state they were written in.
        saveAll(records, dict, false);
        EXPECT_GT(dict.getSize(), 10000) << c.name;
        int failures = 0;
        // Stops after ten failures, because one fault in the dictionary could otherwise print tens
        // of thousands of lines.
        for (size_t i = 0; i < records.size() && failures < 10; i++)
        {
            const std::string difference = checkRecord(records[i], dict, false);
            if (!difference.empty())
            {
                failures++;
                ADD_FAILURE() << c.name << " record " << i << " " << records[i].canonical << ": " << difference;
            }
        }

        // The persisted dictionary decodes the same records.
        Array<char> saved;
        ArrayOutput out(saved);
        dict.save(out);
        BufferScanner scanner(saved);
        LzwDict loaded;
        loaded.load(scanner);
        // Takes each seventh record, 0, 7, 14 and so on, which is still at least 5715 of them. The
        // failure count goes on from the loop above, so this loop does not run once ten were
        // reached.
        for (size_t i = 0; i < records.size() && failures < 10; i += 7)
        {
            const std::string difference = checkRecord(records[i], loaded, false);
            if (!difference.empty())
            {
                failures++;
                ADD_FAILURE() << c.name << " record " << i << " with the loaded dictionary: " << difference;
            }
        }
    }
}

TEST(CmfRoundtripTest, SdSetsReadBackWithCoordinatesWithinOneStep)
{
    struct Case
    {
        const char* path;
    } cases[] = {
        {testData("/nci-200.sdf")},
        {testData("/pubchem-200.sdf")},
    };
    for (const Case& c : cases)
    {
        std::vector<Record> records = sdRecords(c.path);
        ASSERT_GT(records.size(), 190u) << c.path;
        LzwDict dict;
        // Each SD set gets a dictionary of its own, and the coordinate blocks are written along
        // with the molecules.
        saveAll(records, dict, true);
        for (size_t i = 0; i < records.size(); i++)
            EXPECT_EQ(checkRecord(records[i], dict, true), "") << c.path << " record " << i << " " << records[i].canonical;
    }
}

TEST(CmfRoundtripTest, DecodersMayShareADictionaryNobodyEncodesInto)
{
    std::vector<Record> records = sdRecords(testData("/nci-200.sdf"));
    LzwDict dict;
    // Must be finished before the threads start: from here on the dictionary is only read, which
    // is the condition under which decoders share it.
    saveAll(records, dict, false);
    // Sized in advance with one slot for each thread, so no thread moves or writes a string that
    // another one uses.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            // Threads 0 and 2 take the even records and 1 and 3 the odd ones, so from record 2 on
            // each is decoded by two threads. Loader, scanner and loaded molecule are local to
            // checkRecord; the dictionary and the records are shared.
            for (size_t i = t; i < records.size(); i += 2)
            {
                const std::string difference = checkRecord(records[i], dict, false);
                if (!difference.empty() && results[t].empty())
                    results[t] = std::to_string(i) + ": " + difference;
            }
        });
    // The results are read only after all threads have ended, and the expectations run on the main
    // thread.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(results[t], "") << t;
}
