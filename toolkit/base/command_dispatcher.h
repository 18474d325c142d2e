// OsCommandDispatcher: runs a stream of independent commands on a pool of worker threads
// while the calling (dispatching) thread alone creates the commands and consumes their
// results. A derived dispatcher supplies the command and result objects, fills each command
// with the next piece of work (_setupCommand) and consumes results (_handleResult); the
// cartridge's parallel index preparation is built on it.
//
// Command and result objects are pooled and reused (clear() instead of reallocation). All
// traffic passes through two rendezvous channels; workers only ever touch the channels,
// their own semaphore and the one command and result they hold.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "base/array.h"
#include "base/cyclic_array.h"
#include "base/exception.h"
#include "base/os_sync.h"
#include "base/ptr_array.h"

namespace velmor
{
    class OsCommandResult
    {
    public:
        virtual ~OsCommandResult();

        // Makes the object ready for reuse.
        virtual void clear();
    };

    class OsCommand
    {
    public:
        OsCommand();
        virtual ~OsCommand();

        // Makes the object ready for reuse.
        virtual void clear();
        // Runs on a worker thread (on the dispatching thread when run(0) is used).
        virtual void execute(OsCommandResult& result) = 0;

        // Set by the dispatcher when it creates the command: 0, 1, 2 ... per dispatcher.
        int creationNumber;
    };

    class OsCommandDispatcher
    {
    public:
        // handlingOrder 0 handles results as workers return them, 1 in command order.
        // With sameSession the workers adopt the session id of the thread calling run().
        OsCommandDispatcher(int handlingOrder, bool sameSession);
        virtual ~OsCommandDispatcher();

        OsCommandDispatcher(const OsCommandDispatcher&) = delete;
        OsCommandDispatcher& operator=(const OsCommandDispatcher&) = delete;

        // nthreads < 0: a count derived from the hardware; 0: everything on the calling
        // thread. Returns (or throws the first failure of the run, as a plain Exception with
        // the same text) only after every worker thread has ended and been joined.
        void run(int nthreads);

        // Stops handing out commands; results arriving later are not handled. Dispatching
        // thread only (typically from _handleResult).
        void terminate();

        // Stops and releases any live worker, then throws a pending failure.
        void finish();

    protected:
        virtual std::unique_ptr<OsCommand> _allocateCommand() = 0;
        virtual std::unique_ptr<OsCommandResult> _allocateResult();
        // Returns false when the work is exhausted; asked again at every later request, so
        // it must keep answering false.
        virtual bool _setupCommand(OsCommand& command) = 0;
        virtual void _handleResult(OsCommandResult& result);
        virtual void _onThreadStart();
        virtual void _onThreadEnd();

    private:
        static constexpr int RESULT_RING_SIZE = 1000;

        void _runSequential();
        void _startWorkersAndServe(int nthreads);
        void _releaseWorkers() noexcept;
        void _mainLoop();
        void _onMsgRequest();
        void _OnMsgHandleResult();
        void _OnMsgHandleException(Exception* failure);
        void _RecvCommandAndResult(OsCommand*& command, OsCommandResult*& result);
        void _handleOneResult(OsCommandResult& result);
        void _recordFailure(std::unique_ptr<Exception> failure);
        void _wakeSuspended();
        void _returnParkedResults();
        void _ThreadFunc();

        std::unique_ptr<OsCommand> _takeCommand();
        std::unique_ptr<OsCommandResult> _takeResult();

        PtrArray<OsCommand> _freeCommands;
        PtrArray<OsCommandResult> _freeResults;
        // Non-owning; slot i % 1000 parks the result of command i in ordered mode.
        CyclicArray<OsCommandResult*> _resultRing;
        int _windowStart;
        Array<OsSemaphore*> _suspendedWorkers;
        // Shared with the process-wide failure table, so that a later failure recorded for
        // the same session cannot destroy it under us.
        std::shared_ptr<Exception> _pendingFailure;
        OsMessageExchange _requestChannel;
        OsMessageExchange _commandChannel;
        int _nextCommandIndex;
        int _nextToHandle;
        int _handlingOrder;
        int _liveWorkers;
        bool _stop;
        int _createdCommands;
        bool _sameSession;
        unsigned long long _runSessionId;
        std::vector<std::thread> _threads;
    };
}
