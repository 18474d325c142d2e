// Parallel index preparation: the same records come back, prepared or rejected, whatever
// the number of workers, every callback runs on the calling thread, and a failing record,
// a stop request or a cancelled host ends the run with every worker joined.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "core_test_support.h"
#include "formats/cmf_loader.h"
#include "formats/cmf_saver.h"
#include "formats/crf_loader.h"
#include "formats/crf_saver.h"
#include "index_test_support.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "session_registry.h"
#include "tovan_index.h"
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
    using index_test_support::configureForIndexing;

    // Structures the loader refuses, mixed into the real set.
    const char* const BAD_LINES[] = {"C1CC", "C(C)(C)(C)(C)C", "C1CC2", "CC(C", "[Xx]"};

    // Takes the structure column of the data file and mixes in broken records. The list's size is
    // tested just after a real structure is added, and the broken ones count towards it: at size
    // 997 the entry BAD_LINES[1] goes in and gets id 998, at 1994 BAD_LINES[2], and at 4985 the
    // index wraps to 0.
    std::vector<std::string> nciSet()
    {
        std::vector<std::string> texts;
        std::ifstream file(testData("/nci-5k.smi"));
        std::string line;
        while (std::getline(file, line))
        {
            // On a line without blank or tab the search gives npos, and substr then keeps the
            // whole line.
            const size_t tab = line.find_first_of(" \t");
            texts.push_back(line.substr(0, tab));
            // A bad record every 997 lines, at changing places within the batches.
            if (texts.size() % 997 == 0)
                texts.push_back(BAD_LINES[(texts.size() / 997) % 5]);
        }
        return texts;
    }

    // One record's outcome as the host sees it. The compact form is compared decoded and
    // written again without the dictionary, whose growth depends on the order in which the
    // workers wrote their records; it is decoded once the run is over, as the workers grow
    // the dictionary while the host receives records.
    struct Outcome
    {
        // Stays false for a rejected record, which then carries only its message.
        bool prepared = false;
        std::string message;
        // Holds the raw compact bytes until decodeCompactForms moves their decoded form into body
        // and empties this field.
        std::string compact;
        std::string body;
        std::string fingerprint;
        // Every remaining value joined into one string, so that a single comparison covers them.
        std::string rest;

        // Both sides must have been through decodeCompactForms first. Otherwise raw compact bytes
        // are compared, and these may differ between runs for equal records.
        bool operator==(const Outcome& other) const
        {
            return prepared == other.prepared && message == other.message && compact == other.compact &&
                   body == other.body &&
                   fingerprint == other.fingerprint && rest == other.rest;
        }
    };

    // State of one run, handed to the callbacks through their void pointer. Each run needs a fresh
    // one, since the position, the counters and the outcomes are never reset.
    struct IndexRun
    {
        // Borrowed, so the list must outlive the run.
        const std::vector<std::string>* texts = nullptr;
        // Index of the next text to hand out. After the run it tells how much input was taken.
        size_t next = 0;
        bool reactions = false;
        // Set by the thread that starts the run, before it starts; each callback compares its own
        // thread with it.
        std::thread::id caller;
        bool wrongThread = false;
        int resultCalls = 0;
        int errorCalls = 0;
        // Number of results after which processResult asks for a stop; a negative value turns this
        // off.
        int stopAfter = -1;
        // Keyed by record id, because results need not arrive in input order.
        std::map<int, Outcome> outcomes;
        std::vector<std::pair<int, std::string>> collected;
    };

    // Decodes with the dictionary of the context bound to the current session, so it must run in
    // the session that prepared the record. The saver gets no dictionary, which makes the bytes
    // comparable between runs.
    std::string plainMolecule(const char* cmf, int length)
    {
        Molecule mol;
        BufferScanner scanner(cmf, length);
        CmfLoader loader(currentSessionCore().boundContext()->compressionDictionary(), scanner);
        loader.loadMolecule(mol);
        Array<char> data;
        ArrayOutput out(data);
        CmfSaver saver(out);
        saver.saveMolecule(mol);
        return bytes(data);
    }

    // Does for reactions what plainMolecule does for molecules, with the same need for the
    // preparing session.
    std::string plainReaction(const char* crf, int length)
    {
        Reaction rxn;
        BufferScanner scanner(crf, length);
        CrfLoader loader(currentSessionCore().boundContext()->compressionDictionary(), scanner);
        loader.loadReaction(rxn);
        Array<char> data;
        ArrayOutput out(data);
        CrfSaver saver(out);
        saver.saveReaction(rxn);
        return bytes(data);
    }

    // The current record as the host reads it; the id comes back through the read.
    std::pair<int, Outcome> readCurrent(bool reactions)
    {
        Outcome outcome;
        outcome.prepared = true;
        // Starts at a value no record has, as ids here begin at 1.
        int id = -1;
        if (reactions)
        {
            const char *crf, *fingerprint;
            int crfLength, fingerprintLength;
            EXPECT_EQ(tovanIndexReadPreparedReaction(&id, &crf, &crfLength, &fingerprint, &fingerprintLength), 1);
            // The bytes are copied into the outcome, so it no longer depends on the session's
            // buffers when the next record takes over.
            outcome.compact = bytes(crf, crfLength);
            outcome.fingerprint = bytes(fingerprint, fingerprintLength);
            int hash = 0;
            currentSessionCore().tovanGetRecordHash(hash);
            outcome.rest = std::to_string(hash);
            return {id, outcome};
        }
        const char *cmf, *xyz, *gross, *counted, *fingerprint, *simHex;
        int cmfLength, xyzLength, fingerprintLength, simBits;
        float mass;
        EXPECT_EQ(pexalIndexReadPreparedMolecule(&id, &cmf, &cmfLength, &xyz, &xyzLength, &gross, &counted,
                                                 &fingerprint, &fingerprintLength, &simHex, &mass, &simBits),
                  1);
        outcome.compact = bytes(cmf, cmfLength);
        outcome.body = bytes(xyz, xyzLength);
        outcome.fingerprint = bytes(fingerprint, fingerprintLength);
        // The first operand has to be a std::string, since two plain char pointers cannot be
        // added. The mass is compared as text with six decimals.
        outcome.rest = std::string(gross) + counted + "|" + simHex + "|" + std::to_string(mass) + "|" +
                       std::to_string(simBits);
        int count = 0;
        unsigned hash = 0;
        // Index -1 is used to obtain the number of hashes; the loop then asks for them one by one
        // and appends each as a count and hash pair.
        currentSessionCore().pexalGetRecordHash(-1, count, hash);
        for (int i = 0; i < count; i++)
        {
            int n = 0;
            currentSessionCore().pexalGetRecordHash(i, n, hash);
            outcome.rest += "|" + std::to_string(n) + ":" + std::to_string(hash);
        }
        return {id, outcome};
    }

    // Call it once per map, after the run and in the same session. A second call would try to
    // decode the emptied compact field of each prepared record.
    void decodeCompactForms(std::map<int, Outcome>& outcomes, bool reactions)
    {
        for (auto& entry : outcomes)
        {
            Outcome& outcome = entry.second;
            // A rejected record has no compact form to decode.
            if (!outcome.prepared)
                continue;
            const char* data = outcome.compact.data();
            const int length = static_cast<int>(outcome.compact.size());
            // The decoded form goes in front of what body already held. For a molecule that gives
            // the plain form, a bar and the xyz bytes; for a reaction nothing follows the bar.
            outcome.body = (reactions ? plainReaction(data, length) : plainMolecule(data, length)) + "|" + outcome.body;
            // Must come after the decoding, because data points into this string.
            outcome.compact.clear();
        }
    }

    // Supplies one record per call and returns 0 once the texts are used up. It keeps no state
    // outside the IndexRun.
    int getNext(void* context)
    {
        IndexRun& run = *static_cast<IndexRun*>(context);
        // Or-ed in, so one call from a foreign thread stays visible whatever the later calls do.
        run.wrongThread |= std::this_thread::get_id() != run.caller;
        if (run.next >= run.texts->size())
            return 0;
        const std::string& text = (*run.texts)[run.next];
        // Ids count from 1: the text at index 39 becomes record 40. prepareOneByOne numbers the
        // same way, which lets the two maps be compared by id.
        const int id = static_cast<int>(run.next) + 1;
        run.next++;
        return zoltaSetIndexRecordData(id, text.data(), static_cast<int>(text.size())) == 0;
    }

    // Reads the current record while the callback runs and files it under the id that comes back
    // with it, not under the order of arrival.
    void processResult(void* context)
    {
        IndexRun& run = *static_cast<IndexRun*>(context);
        run.wrongThread |= std::this_thread::get_id() != run.caller;
        run.resultCalls++;
        auto record = readCurrent(run.reactions);
        // emplace refuses an id already present, so a record delivered twice fails here, as does
        // one reported both as prepared and as rejected.
        EXPECT_TRUE(run.outcomes.emplace(record.first, record.second).second) << "twice: " << record.first;
        // Tested for equality, so the stop is requested once, from inside the callback, even if
        // more results follow.
        if (run.stopAfter >= 0 && run.resultCalls == run.stopAfter)
            zoltaIndexMarkTermintate();
    }

    // The reason for the rejection is read as the session's warning during the callback and stored
    // with prepared left false.
    void processError(int id, void* context)
    {
        IndexRun& run = *static_cast<IndexRun*>(context);
        run.wrongThread |= std::this_thread::get_id() != run.caller;
        run.errorCalls++;
        Outcome outcome;
        outcome.message = zoltaGetWarning();
        EXPECT_TRUE(run.outcomes.emplace(id, outcome).second) << "twice: " << id;
    }

    // Runs one parallel preparation in the current session; returns zoltaIndexProcess's result.
    int runParallel(IndexRun& run, int nthreads, bool withErrorCallback = true)
    {
        // The worker count is a session setting and has to be in place before the run starts.
        EXPECT_EQ(zoltaSetConfigInt("nthreads", nthreads), 1);
        run.caller = std::this_thread::get_id();
        return zoltaIndexProcess(run.reactions ? 1 : 0, getNext, processResult, withErrorCallback ? processError : nullptr,
                                 &run);
    }

    // Builds the expected outcomes by preparing each text on its own in the current session. The
    // map returned is already decoded, whereas the outcomes of a parallel run must be decoded by
    // the test.
    std::map<int, Outcome> prepareOneByOne(const std::vector<std::string>& texts, bool reactions)
    {
        std::map<int, Outcome> outcomes;
        for (size_t i = 0; i < texts.size(); i++)
        {
            const int id = static_cast<int>(i) + 1;
            EXPECT_EQ(zoltaSetIndexRecordData(id, texts[i].data(), static_cast<int>(texts[i].size())), 0);
            const int result = reactions ? tovanIndexProcessSingleRecord() : pexalIndexProcessSingleRecord();
            EXPECT_GE(result, 0) << zoltaGetError();
            // 1 means the record was prepared. Any other result that is not negative counts as a
            // rejection, with its reason in the warning.
            if (result == 1)
                outcomes.emplace(readCurrent(reactions));
            else
            {
                Outcome outcome;
                outcome.message = zoltaGetWarning();
                outcomes.emplace(id, outcome);
            }
        }
        decodeCompactForms(outcomes, reactions);
        return outcomes;
    }

    int rejectedCount(const std::map<int, Outcome>& outcomes)
    {
        int count = 0;
        for (const auto& entry : outcomes)
            count += entry.second.prepared ? 0 : 1;
        return count;
    }

    // Reports a stop after a given number of polls.
    class CountdownCancellation : public CancellationHandler
    {
    public:
        explicit CountdownCancellation(int polls) : _polls(polls)
        {
        }
        bool isCancelled() override
        {
            // Counts down before comparing: started with 5, the first five polls answer false and
            // the sixth answers true, as do those after it.
            return --_polls < 0;
        }
        const char* cancelledRequestMessage() override
        {
            return "host asked to stop";
        }

    private:
        int _polls;
    };
}

TEST(IndexParallel, WorkerCountChangesNoRecord)
{
    const std::vector<std::string> texts = nciSet();
    inNewSession([&] {
        configureForIndexing(1);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        // Prepared in the same session as the runs below, so all of them share one configuration
        // and one dictionary.
        const std::map<int, Outcome> expected = prepareOneByOne(texts, false);
        ASSERT_EQ(expected.size(), texts.size());
        // Matches the five broken structures that nciSet spreads through a list of at least 4985
        // entries.
        ASSERT_GE(rejectedCount(expected), 5);

        const int workers[] = {0, 1, 2};
        for (int nthreads : workers)
        {
            SCOPED_TRACE(nthreads);
            IndexRun run;
            run.texts = &texts;
            ASSERT_EQ(runParallel(run, nthreads), 0) << zoltaGetError();
            decodeCompactForms(run.outcomes, false);
            EXPECT_FALSE(run.wrongThread);
            // Together with the check for duplicates in the callbacks, this shows that each text
            // came back exactly once, through one callback or the other.
            EXPECT_EQ(run.resultCalls + run.errorCalls, static_cast<int>(texts.size()));
            EXPECT_EQ(run.errorCalls, rejectedCount(expected));
            // Has to stop the test on a mismatch, because at() below throws for an id that is not
            // there.
            ASSERT_EQ(run.outcomes.size(), expected.size());
            for (const auto& entry : expected)
                EXPECT_TRUE(run.outcomes.at(entry.first) == entry.second) << "record " << entry.first;
        }
        ASSERT_EQ(zoltaIndexEnd(), 1);
    });
}

TEST(IndexParallel, ReactionsComeBackAsPreparedOneByOne)
{
    std::vector<std::string> texts;
    std::ifstream file(testData("/reaction/samples.rsmi"));
    std::string line;
    while (std::getline(file, line))
        texts.push_back(line);
    texts.push_back("C1CC>>CC");
    // Enough copies for several batches per worker.
    const std::vector<std::string> once = texts;
    // Nine more copies make ten in all. They are inserted from a separate copy, since a vector
    // must not be given iterators into itself as the range to insert.
    for (int i = 0; i < 9; i++)
        texts.insert(texts.end(), once.begin(), once.end());

    inNewSession([&] {
        configureForIndexing(2);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        const std::map<int, Outcome> expected = prepareOneByOne(texts, true);
        // The unclosed ring added above occurs once in each of the ten copies.
        ASSERT_GE(rejectedCount(expected), 10);
        const int workers[] = {0, 2};
        for (int nthreads : workers)
        {
            SCOPED_TRACE(nthreads);
            IndexRun run;
            run.texts = &texts;
            run.reactions = true;
            ASSERT_EQ(runParallel(run, nthreads), 0) << zoltaGetError();
            decodeCompactForms(run.outcomes, true);
            EXPECT_FALSE(run.wrongThread);
            ASSERT_EQ(run.outcomes.size(), expected.size());
            for (const auto& entry : expected)
                EXPECT_TRUE(run.outcomes.at(entry.first) == entry.second) << "record " << entry.first;
        }
    });
}

// Checks the number of callbacks against small inputs. A rejected record does not fail the run,
// and without an error callback it is passed over silently: 31 records with 3 bad ones still give
// 28 results.
TEST(IndexParallel, CallbacksFollowTheRecords)
{
    struct Case
    {
        const char* name;
        int records;
        int bad;
        int nthreads;
        bool errorCallback;
        int results;
        int errors;
    };
    const Case cases[] = {
        {"no input", 0, 0, 2, true, 0, 0},
        {"no input, no workers", 0, 0, 0, true, 0, 0},
        {"one batch and one record", 31, 0, 2, true, 31, 0},
        {"rejected without error callback", 31, 3, 2, false, 28, 0},
        {"rejected with error callback", 31, 3, 1, true, 28, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The bad records come first. The others are chains whose length repeats every seven
        // records, for example CCCCO at index 3.
        std::vector<std::string> texts;
        for (int i = 0; i < c.records; i++)
            texts.push_back(i < c.bad ? std::string("C1CC") : "C" + std::string(static_cast<size_t>(i % 7), 'C') + "O");
        inNewSession([&] {
            configureForIndexing(1);
            ASSERT_EQ(zoltaIndexBegin(), 1);
            IndexRun run;
            run.texts = &texts;
            EXPECT_EQ(runParallel(run, c.nthreads, c.errorCallback), 0) << zoltaGetError();
            EXPECT_EQ(run.resultCalls, c.results);
            EXPECT_EQ(run.errorCalls, c.errors);
            // All input was taken, including the rejected records that no callback reported.
            EXPECT_EQ(run.next, texts.size());
        });
    }
}

// Here an invalid structure is an error of the run, not a rejection. The text must name the cause
// and the id, with workers or without.
TEST(IndexParallel, FailingRecordEndsTheRunWithItsId)
{
    struct Case
    {
        int reject; // -1: the flag never given a value
        int nthreads;
        const char* message;
    };
    const Case cases[] = {
        {1, 0, "SMILES loader: cycle 1 not closed ERROR ON id=40"},
        {1, 2, "SMILES loader: cycle 1 not closed ERROR ON id=40"},
        {-1, 0, "\"reject-invalid-structures\" variable was not set ERROR ON id=40"},
        {-1, 2, "\"reject-invalid-structures\" variable was not set ERROR ON id=40"},
    };
    std::vector<std::string> texts(100, "c1ccccc1O");
    // Index 39 is record 40, the id expected in each message. With the flag unset the same
    // structure brings out the complaint about the missing setting.
    texts[39] = "C1CC";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        inNewSession([&] {
            configureForIndexing(1, c.reject);
            ASSERT_EQ(zoltaIndexBegin(), 1);
            IndexRun run;
            run.texts = &texts;
            EXPECT_EQ(runParallel(run, c.nthreads), -1);
            EXPECT_NE(std::string(zoltaGetError()).find(c.message), std::string::npos) << zoltaGetError();
            // The failure is reported through the return value and the session's error, not
            // through the error callback.
            EXPECT_EQ(run.errorCalls, 0);
            EXPECT_LT(run.resultCalls, 100);
            // The session goes on: the next run prepares again.
            std::vector<std::string> good(3, "CCN");
            // A fresh state is needed, as the failed run left its position and counters behind.
            IndexRun again;
            again.texts = &good;
            EXPECT_EQ(runParallel(again, c.nthreads), 0) << zoltaGetError();
            EXPECT_EQ(again.resultCalls, 3);
            EXPECT_EQ(zoltaIndexEnd(), 1);
        });
    }
}

// A stop requested by the host is a normal end, so the run returns 0, unlike a cancelled one.
TEST(IndexParallel, StopRequestEndsTheRunEarly)
{
    std::vector<std::string> texts(3000, "c1ccccc1CCN");
    inNewSession([&] {
        configureForIndexing(1);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        IndexRun run;
        run.texts = &texts;
        run.stopAfter = 30;
        EXPECT_EQ(runParallel(run, 2), 0) << zoltaGetError();
        // Not an exact count, because results may still be delivered after the request made in the
        // 30th callback.
        EXPECT_GE(run.resultCalls, 30);
        // The list is far longer than 30, so leftover input shows that the stop took effect.
        EXPECT_LT(run.next, texts.size());
        EXPECT_EQ(zoltaIndexEnd(), 1);
    });
}

// Unlike a stop request, a cancellation makes the run return -1 and leaves the handler's message
// in the session's error.
TEST(IndexParallel, CancelledHostEndsTheRun)
{
    struct Case
    {
        int nthreads;
    };
    const Case cases[] = {{0}, {2}};
    std::vector<std::string> texts(3000, "c1ccccc1CCN");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nthreads);
        inNewSession([&] {
            configureForIndexing(1);
            ASSERT_EQ(zoltaIndexBegin(), 1);
            IndexRun run;
            run.texts = &texts;
            {
                // The guard lives only for this block, so the handler is scoped to the run and not
                // to the checks after it.
                ScopedCancellationHandler guard(std::make_shared<CountdownCancellation>(5));
                EXPECT_EQ(runParallel(run, c.nthreads), -1);
            }
            EXPECT_NE(std::string(zoltaGetError()).find("host asked to stop"), std::string::npos) << zoltaGetError();
            EXPECT_LT(run.next, texts.size());
        });
    }
}

// The host's handler is also asked from the workers (one at a time), so that a cancel
// stops a record a worker is in the middle of, not only the next batch.
TEST(IndexParallel, WorkersAskTheHostsHandler)
{
    // Never cancels; it only notes which thread asks and whether two calls overlap.
    class ThreadRecorder : public CancellationHandler
    {
    public:
        bool isCancelled() override
        {
            // The flag is set for the length of a call, so a thread that enters while another is
            // still inside finds it raised.
            EXPECT_FALSE(_inside) << "asked from two threads at once";
            _inside = true;
            if (std::this_thread::get_id() != _host)
                _fromWorkers++;
            _inside = false;
            return false;
        }
        const char* cancelledRequestMessage() override
        {
            return "";
        }
        int fromWorkers() const
        {
            return _fromWorkers;
        }

    private:
        // Taken when the object is built, so the recorder must be created on the thread that
        // starts the run. Otherwise the host's own polls would count as coming from workers.
        std::thread::id _host = std::this_thread::get_id();
        bool _inside = false;
        int _fromWorkers = 0;
    };

    std::vector<std::string> texts(600, "c1ccccc1CCN");
    inNewSession([&] {
        configureForIndexing(1);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        IndexRun run;
        run.texts = &texts;
        // Held outside the block below, so the count can still be read once the guard is gone.
        auto recorder = std::make_shared<ThreadRecorder>();
        {
            ScopedCancellationHandler guard(recorder);
            EXPECT_EQ(runParallel(run, 2), 0) << zoltaGetError();
        }
        EXPECT_GT(recorder->fromWorkers(), 0);
        EXPECT_EQ(zoltaIndexEnd(), 1);
    });
}

// The kind of record is settled by the first run of the session; the argument of a later run does
// not change it.
TEST(IndexParallel, LaterRunKeepsTheFirstDispatcher)
{
    std::vector<std::string> texts(5, "CCO");
    inNewSession([&] {
        configureForIndexing(1);
        ASSERT_EQ(zoltaIndexBegin(), 1);
        IndexRun first;
        first.texts = &texts;
        ASSERT_EQ(runParallel(first, 2), 0);
        // Asked for reactions, the molecule dispatcher of the first run still prepares.
        IndexRun second;
        second.texts = &texts;
        // The steps of runParallel are written out here because it derives the kind from
        // run.reactions. This run asks for reactions, while processResult must still read
        // molecules.
        ASSERT_EQ(zoltaSetConfigInt("nthreads", 2), 1);
        second.caller = std::this_thread::get_id();
        ASSERT_EQ(zoltaIndexProcess(1, getNext, processResult, processError, &second), 0) << zoltaGetError();
        EXPECT_EQ(second.resultCalls, 5);
        // A molecule record is present and no reaction record is, which shows which dispatcher did
        // the work.
        EXPECT_NE(currentSessionCore().currentMoleculeRecord(), nullptr);
        EXPECT_EQ(currentSessionCore().currentReactionRecord(), nullptr);
    });
}
