// IndexingDispatcher: parallel index preparation of a session. The calling thread pulls
// records from the host through a callback and hands them out in batches; worker threads
// prepare them with their own PexalIndex or TovanIndex objects; every prepared or rejected
// record is handed back to the host, again on the calling thread. With it live the
// commands and results it passes between the threads.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "base/array.h"
#include "base/chunk_storage.h"
#include "base/command_dispatcher.h"
#include "base/ptr_array.h"

namespace velmor
{
    class CancellationHandler;
}

namespace zolta
{
    class ZoltaCore;
    class ZoltaIndex;
    class PexalIndex;
    class TovanIndex;

    // A batch of record texts with their ids, prepared by one worker.
    class IndexingCommand : public velmor::OsCommand
    {
    public:
        void clear() override;
        void execute(velmor::OsCommandResult& result) override;

        velmor::ChunkStorage texts;
        velmor::Array<int> ids;
        ZoltaCore* core = nullptr;
        std::mutex* lock = nullptr;

    private:
        velmor::Array<char> _message;
        // Every record of the command's batches is prepared in this one object, whose
        // molecule and scratch storage stay warm in the worker's caches; only the finished
        // record moves to the result.
        std::unique_ptr<ZoltaIndex> _preparer;
    };

    // What one batch gave: the ids of the prepared records (their preparers in the same
    // order) and the ids and messages of the rejected ones.
    class IndexingCommandResult : public velmor::OsCommandResult
    {
    public:
        void clear() override;
        // Preparer k of this batch; those not yet used since the last clear are cleared
        // first, so a batch reuses the objects of the batches before it.
        virtual ZoltaIndex& getIndex(int k) = 0;
        // A preparer of the kind whose records this result keeps.
        virtual std::unique_ptr<ZoltaIndex> newPreparer() const = 0;
        // Makes entry k (getIndex) a copy of the record just prepared by prepared.
        virtual void keepRecord(int k, const ZoltaIndex& prepared) = 0;

        velmor::Array<int> prepared_ids;
        velmor::ChunkStorage rejected_messages;
        velmor::Array<int> rejected_ids;
    };

    class PexalIndexingCommandResult : public IndexingCommandResult
    {
    public:
        void clear() override;
        ZoltaIndex& getIndex(int k) override;
        std::unique_ptr<ZoltaIndex> newPreparer() const override;
        void keepRecord(int k, const ZoltaIndex& prepared) override;
        PexalIndex& pexalIndex(int k);

    private:
        velmor::PtrArray<PexalIndex> _indexes;
        int _used = 0;
    };

    class TovanIndexingCommandResult : public IndexingCommandResult
    {
    public:
        void clear() override;
        ZoltaIndex& getIndex(int k) override;
        std::unique_ptr<ZoltaIndex> newPreparer() const override;
        void keepRecord(int k, const ZoltaIndex& prepared) override;
        TovanIndex& tovanIndex(int k);

    private:
        velmor::PtrArray<TovanIndex> _indexes;
        int _used = 0;
    };

    class IndexingDispatcher : public velmor::OsCommandDispatcher
    {
    public:
        using GetNext = int (*)(void* context);
        using ProcessResult = void (*)(void* context);
        using ProcessError = void (*)(int id, void* context);

        static constexpr int BATCH_SIZE = 30;

        explicit IndexingDispatcher(ZoltaCore& core);
        ~IndexingDispatcher() override;

        // Prepares every record that getNext delivers; returns after every worker has been
        // joined. Worker threads start with all signals blocked.
        void process(int nthreads, GetNext getNext, ProcessResult processResult, ProcessError processError,
                     void* context);

    protected:
        std::unique_ptr<velmor::OsCommand> _allocateCommand() override;
        bool _setupCommand(velmor::OsCommand& command) override;
        void _handleResult(velmor::OsCommandResult& result) override;
        void _onThreadStart() override;
        // Makes prepared entry i of the result the core's current record.
        virtual void _setCurrentResult(int i, IndexingCommandResult& result) = 0;

        ZoltaCore& _core;

    private:
        // The calling thread's handler as every thread of the run sees it. Handlers are made
        // for one thread, so it is asked under the lock; once it has said yes, the answer
        // and its message stay fixed for the rest of the run.
        struct HostCancellation
        {
            bool ask();

            std::shared_ptr<velmor::CancellationHandler> handler;
            std::mutex lock;
            std::atomic<bool> cancelled{false};
            std::string message;
        };
        class WorkerCancellation;

        void _pollCancellation();

        HostCancellation _host;

        void* _context = nullptr;
        GetNext _getNext = nullptr;
        ProcessResult _processResult = nullptr;
        ProcessError _processError = nullptr;
        bool _endOfInput = false;
        std::mutex _lock;
        // The calling thread's signal mask while it holds its signals back for the workers
        // to inherit; null otherwise.
        struct CallerSignals;
        std::unique_ptr<CallerSignals> _callerSignals;
        void _restoreCallerSignals();
    };

    class PexalIndexingDispatcher : public IndexingDispatcher
    {
    public:
        explicit PexalIndexingDispatcher(ZoltaCore& core);

    protected:
        std::unique_ptr<velmor::OsCommandResult> _allocateResult() override;
        void _setCurrentResult(int i, IndexingCommandResult& result) override;
    };

    class TovanIndexingDispatcher : public IndexingDispatcher
    {
    public:
        explicit TovanIndexingDispatcher(ZoltaCore& core);

    protected:
        std::unique_ptr<velmor::OsCommandResult> _allocateResult() override;
        void _setCurrentResult(int i, IndexingCommandResult& result) override;
    };
}
