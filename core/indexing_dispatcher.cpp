/*
 * Moves records through a parallel index build in batches. On the calling thread, _setupCommand
 * pulls texts from the host into a command; execute then prepares them one after another and
 * copies each finished record into a result, which _handleResult reports through the host's
 * callbacks. Results and preparers come in two kinds, chosen by the dispatcher subclass, and the
 * casts rely on the two never being mixed. Cancellation is shared through HostCancellation, whose
 * answer is fixed once it is yes. The caller's signal mask is held blocked only until the first
 * request or result.
 */
#include "indexing_dispatcher.h"

#include <pthread.h>

#include <csignal>

#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "base/null_output.h"
#include "base/profiling_system.h"
#include "formats/cmf_saver.h"
#include "formats/crf_saver.h"
#include "pexal_index.h"
#include "read_errors.h"
#include "tovan_index.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    // ---------------------------------------------------------------- command

    void IndexingCommand::clear()
    {
        // The preparer is left alone here, which is what lets it serve the next batch; core and
        // lock are set again by _setupCommand.
        texts.clear();
        ids.clear();
    }

    void IndexingCommand::execute(OsCommandResult& result)
    {
        IndexingCommandResult& batch = static_cast<IndexingCommandResult&>(result);
        ZoltaContext& options = *core->bound_context;
        NullOutput discard;
        int prepared = 0;
        // The first result decides the preparer's kind for the command's whole life, so later
        // results must be of that same kind: keepRecord casts without a check.
        if (!_preparer)
            _preparer = batch.newPreparer();
        ZoltaIndex& index = *_preparer;
        index.skip_calculate_fp = core->skip_fingerprint;
        index.context = &options;

        for (int i = 0; i < ids.size(); i++)
        {
            const int id = ids[i];
            try
            {
                BufferScanner scanner(texts.get(i), texts.getSize(i));
                // A record is kept as a fresh preparer would leave it.
                index.clear();
                try
                {
                    index.prepare(scanner, discard, lock);
                }
                catch (...)
                {
                    // The read-error test stands first because it also receives _message, which
                    // the rejected entry needs. Any other failure, or any failure at all under
                    // reject_invalid_structures, goes on to the outer handler and ends the batch.
                    if (!isRecordReadError(std::current_exception(), RecordErrors::ANY, _message) ||
                        options.reject_invalid_structures.get())
                        throw;
                    batch.rejected_messages.add(_message.ptr());
                    batch.rejected_ids.push(id);
                    continue;
                }
                // Entries are numbered by prepared records, not by position in the batch: if the
                // second of three is rejected, the first and third become entries 0 and 1,
                // matching their places in prepared_ids.
                batch.keepRecord(prepared, index);
                batch.prepared_ids.push(id);
                prepared++;
            }
            catch (Exception& e)
            {
                // The host learns which of its rows ended the build.
                e.appendMessage(" ERROR ON id=%d", id);
                // Rethrows the same object, caught by reference, so the appended id travels with
                // it.
                throw;
            }
        }
    }

    // ---------------------------------------------------------------- results

    void IndexingCommandResult::clear()
    {
        prepared_ids.clear();
        rejected_messages.clear();
        rejected_ids.clear();
    }

    void PexalIndexingCommandResult::clear()
    {
        IndexingCommandResult::clear();
        // Only the count goes back to zero; the objects stay allocated, and pexalIndex clears each
        // one when it is next reached.
        _used = 0;
    }

    ZoltaIndex& PexalIndexingCommandResult::getIndex(int k)
    {
        return pexalIndex(k);
    }

    std::unique_ptr<ZoltaIndex> PexalIndexingCommandResult::newPreparer() const
    {
        return std::make_unique<PexalIndex>();
    }

    void PexalIndexingCommandResult::keepRecord(int k, const ZoltaIndex& prepared)
    {
        pexalIndex(k).copyRecord(static_cast<const PexalIndex&>(prepared));
    }

    // Entries below _used are returned untouched, so reading results back never wipes a record.
    // With three objects held and _used at 0, asking for k = 4 clears those three, adds and clears
    // two more, and leaves _used at 5.
    PexalIndex& PexalIndexingCommandResult::pexalIndex(int k)
    {
        while (_used <= k)
        {
            if (_indexes.size() <= _used)
                _indexes.add(std::make_unique<PexalIndex>());
            _indexes[_used].clear();
            _used++;
        }
        return _indexes[k];
    }

    void TovanIndexingCommandResult::clear()
    {
        IndexingCommandResult::clear();
        _used = 0;
    }

    ZoltaIndex& TovanIndexingCommandResult::getIndex(int k)
    {
        return tovanIndex(k);
    }

    std::unique_ptr<ZoltaIndex> TovanIndexingCommandResult::newPreparer() const
    {
        return std::make_unique<TovanIndex>();
    }

    void TovanIndexingCommandResult::keepRecord(int k, const ZoltaIndex& prepared)
    {
        tovanIndex(k).copyRecord(static_cast<const TovanIndex&>(prepared));
    }

    // Works as pexalIndex does: growing and clearing happen only for entries not reached since the
    // last clear, and a kept record survives later calls.
    TovanIndex& TovanIndexingCommandResult::tovanIndex(int k)
    {
        while (_used <= k)
        {
            if (_indexes.size() <= _used)
                _indexes.add(std::make_unique<TovanIndex>());
            _indexes[_used].clear();
            _used++;
        }
        return _indexes[k];
    }

    // ---------------------------------------------------------------- dispatcher

    struct IndexingDispatcher::CallerSignals
    {
        sigset_t mask;
    };

    bool IndexingDispatcher::HostCancellation::ask()
    {
        if (cancelled.load(std::memory_order_acquire))
            return true;
        std::lock_guard<std::mutex> guard(lock);
        // Another thread may have got the yes while this one waited for the lock. Without this
        // second look the handler would be asked again and message rewritten while workers read
        // it.
        if (cancelled.load(std::memory_order_relaxed))
            return true;
        if (!handler || !handler->isCancelled())
            return false;
        // The message must be complete before the release store: a thread that sees the flag
        // through an acquire load then reads message without the lock.
        message = handler->cancelledRequestMessage();
        cancelled.store(true, std::memory_order_release);
        return true;
    }

    // A worker's handler. Toolkit loops poll often; the lock is only taken on every
    // ASK_EVERY-th poll, which still answers well within a second.
    class IndexingDispatcher::WorkerCancellation : public CancellationHandler
    {
    public:
        explicit WorkerCancellation(HostCancellation& host) : _host(host)
        {
        }

        bool isCancelled() override
        {
            if (_host.cancelled.load(std::memory_order_acquire))
                return true;
            // Polls 1 to 15 answer false from the flag alone and the 16th asks the host; a yes
            // found by any other thread is still seen at the next poll.
            if (++_polls % ASK_EVERY != 0)
                return false;
            return _host.ask();
        }

        const char* cancelledRequestMessage() override
        {
            return _host.cancelled.load(std::memory_order_acquire) ? _host.message.c_str() : "";
        }

    private:
        static constexpr unsigned ASK_EVERY = 16;

        HostCancellation& _host;
        unsigned _polls = 0;
    };

    IndexingDispatcher::IndexingDispatcher(ZoltaCore& core) : OsCommandDispatcher(0, true), _core(core)
    {
    }

    IndexingDispatcher::~IndexingDispatcher()
    {
        _restoreCallerSignals();
    }

    void IndexingDispatcher::process(int nthreads, GetNext getNext, ProcessResult processResult,
                                     ProcessError processError, void* context)
    {
        // The run's state is reset before any worker starts, so a dispatcher can be used for
        // another run after a finished or cancelled one.
        _getNext = getNext;
        _processResult = processResult;
        _processError = processError;
        _context = context;
        _endOfInput = false;
        _host.handler = getCancellationHandler();
        _host.cancelled.store(false);
        _host.message.clear();

        // Threads inherit the mask of the thread that creates them: with every signal held
        // back while the workers start, none of them can ever take a host's signal. The
        // calling thread gets its own mask back at its first request for work, once every
        // worker exists; a held signal is delivered then.
        if (nthreads != 0)
        {
            auto saved = std::make_unique<CallerSignals>();
            sigset_t all;
            sigfillset(&all);
            // The old mask is kept only if blocking succeeded; otherwise there is nothing to
            // restore.
            if (pthread_sigmask(SIG_BLOCK, &all, &saved->mask) == 0)
                _callerSignals = std::move(saved);
        }
        try
        {
            run(nthreads);
        }
        catch (...)
        {
            _host.handler.reset();
            // Needed when the run fails before its first request for work, as the caller would
            // otherwise keep all its signals blocked.
            _restoreCallerSignals();
            throw;
        }
        _host.handler.reset();
        _restoreCallerSignals();
    }

    // pthread_sigmask acts on the current thread, so this belongs on the thread that called
    // process. Dropping the saved mask makes repeated calls do nothing.
    void IndexingDispatcher::_restoreCallerSignals()
    {
        if (!_callerSignals)
            return;
        pthread_sigmask(SIG_SETMASK, &_callerSignals->mask, nullptr);
        _callerSignals.reset();
    }

    void IndexingDispatcher::_onThreadStart()
    {
        // Already inherited from the calling thread; kept so the rule holds however the
        // thread was started.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        // Without a host handler there is nobody to ask, and the worker's own setting is left as
        // it is.
        if (_host.handler)
            resetCancellationHandler(std::make_shared<WorkerCancellation>(_host));
    }

    // The calling thread waits for the workers between requests; each request and each
    // result gives it the chance to see that its host asked to stop.
    void IndexingDispatcher::_pollCancellation()
    {
        // The message goes through "%s" so that a percent sign in it is not read as a format.
        if (_host.ask())
            throw ZoltaError("%s", _host.message.c_str());
    }

    std::unique_ptr<OsCommand> IndexingDispatcher::_allocateCommand()
    {
        return std::make_unique<IndexingCommand>();
    }

    bool IndexingDispatcher::_setupCommand(OsCommand& command)
    {
        _restoreCallerSignals();
        VELMOR_PROFILING_TIMER(timer, "parallel.setupCommand");
        _pollCancellation();
        // Once getNext has returned 0 it is not called again in this run.
        if (_endOfInput)
            return false;

        IndexingCommand& batch = static_cast<IndexingCommand&>(command);
        batch.core = &_core;
        batch.lock = &_lock;
        // With 65 records the requests give 30, 30 and 5, and the fourth returns false. With 60,
        // the third finds the end at once and returns false through the empty batch.
        while (batch.ids.size() < BATCH_SIZE)
        {
            if (_getNext(_context) == 0)
            {
                _endOfInput = true;
                break;
            }
            const Array<char>& text = *_core.record_text;
            batch.texts.add(text.ptr(), text.size());
            batch.ids.push(_core.record_id);
        }
        return batch.ids.size() > 0;
    }

    void IndexingDispatcher::_handleResult(OsCommandResult& result)
    {
        _restoreCallerSignals();
        VELMOR_PROFILING_TIMER(timer, "parallel.handleResult");
        IndexingCommandResult& batch = static_cast<IndexingCommandResult&>(result);
        // Prepared records are reported before rejected ones, so the host does not see a batch in
        // input order. Each is made current first, since the callback receives only the context.
        for (int i = 0; i < batch.prepared_ids.size(); i++)
        {
            _setCurrentResult(i, batch);
            _processResult(_context);
        }
        // With no error callback, rejected records are passed over without a report.
        if (_processError != nullptr)
        {
            for (int j = 0; j < batch.rejected_ids.size(); j++)
            {
                _core.warning.readString(batch.rejected_messages.get(j), true);
                _processError(batch.rejected_ids[j], _context);
            }
        }
        // Polling last lets a batch that is already prepared reach the host before a cancel
        // throws.
        _pollCancellation();
    }

    PexalIndexingDispatcher::PexalIndexingDispatcher(ZoltaCore& core) : IndexingDispatcher(core)
    {
    }

    std::unique_ptr<OsCommandResult> PexalIndexingDispatcher::_allocateResult()
    {
        return std::make_unique<PexalIndexingCommandResult>();
    }

    void PexalIndexingDispatcher::_setCurrentResult(int i, IndexingCommandResult& result)
    {
        // The core points into the result's own storage, so the host has to use the record during
        // its callback, before the result is cleared and filled again.
        _core.current_molecule_record = &static_cast<PexalIndexingCommandResult&>(result).pexalIndex(i);
        _core.record_id = result.prepared_ids[i];
    }

    TovanIndexingDispatcher::TovanIndexingDispatcher(ZoltaCore& core) : IndexingDispatcher(core)
    {
    }

    std::unique_ptr<OsCommandResult> TovanIndexingDispatcher::_allocateResult()
    {
        return std::make_unique<TovanIndexingCommandResult>();
    }

    void TovanIndexingDispatcher::_setCurrentResult(int i, IndexingCommandResult& result)
    {
        _core.current_reaction_record = &static_cast<TovanIndexingCommandResult&>(result).tovanIndex(i);
        _core.record_id = result.prepared_ids[i];
    }
}
