/*
 * Runs commands on worker threads while the thread in run() prepares the commands and handles the
 * results; with no workers it does everything itself. A worker announces itself on the request
 * channel, and the exchange that follows goes over the command channel, where both sides must send
 * and receive in matching order. In ordered mode early results wait in a ring and workers too far
 * ahead are suspended. A stop flag, set by failures, terminate() or finish(), makes the dispatcher
 * send workers away as they ask for work. Commands and results are reused through free lists.
 */
#include "base/command_dispatcher.h"

#include <atomic>
#include <map>
#include <shared_mutex>

#include "base/os_thread.h"
#include "base/profiling_system.h"
#include "base/session_id.h"

namespace velmor
{
    namespace
    {
        // Message codes; the channel each travels on is noted in the protocol below.
        enum
        {
            // MSG_READY, MSG_HAS_RESULT and MSG_FAILURE go from a worker over the request channel;
            // the other codes travel on the command channel.
            MSG_READY = 0,
            MSG_COMMAND = 1,
            MSG_RESULT = 2,
            MSG_INDEX = 3,
            MSG_EXIT = 4,
            MSG_HAS_RESULT = 5,
            MSG_WAIT = 6,
            MSG_WAITING = 7,
            MSG_SEND_RESULT = 8,
            MSG_FAILURE = 10
        };

        // The last failure of a dispatcher run per session id.
        using FailureTable = sf::safe_hide_obj<std::map<unsigned long long, std::shared_ptr<Exception>>, std::shared_timed_mutex>;

        FailureTable& failureTable()
        {
            static FailureTable table;
            return table;
        }

        // Must be called inside a catch block, because the bare throw needs a current exception.
        // The copy is a plain Exception even if a derived one was thrown, and foreign exceptions
        // become "Unknown exception".
        std::unique_ptr<Exception> copyCurrentFailure()
        {
            try
            {
                throw;
            }
            catch (Exception& e)
            {
                return std::unique_ptr<Exception>(new Exception(e));
            }
            catch (...)
            {
                return std::unique_ptr<Exception>(new Exception("Unknown exception"));
            }
        }

        std::atomic<int> mainLoopLabel(0);
        std::atomic<int> suspendCountLabel(0);
    }

    OsCommandResult::~OsCommandResult() = default;

    void OsCommandResult::clear()
    {
    }

    OsCommand::OsCommand() : creationNumber(0)
    {
    }

    OsCommand::~OsCommand() = default;

    void OsCommand::clear()
    {
    }

    OsCommandDispatcher::OsCommandDispatcher(int handlingOrder, bool sameSession)
        : _windowStart(0), _nextCommandIndex(0), _nextToHandle(0), _handlingOrder(handlingOrder), _liveWorkers(0),
          _stop(false), _createdCommands(0), _sameSession(sameSession), _runSessionId(0)
    {
        // A null slot means that the result for that place has not arrived yet.
        _resultRing.setSize(RESULT_RING_SIZE);
        for (int i = 0; i < RESULT_RING_SIZE; i++)
            _resultRing.at(i) = nullptr;
    }

    OsCommandDispatcher::~OsCommandDispatcher()
    {
        // run() and finish() never return with live workers; this covers a dispatcher
        // destroyed while an exception unwinds out of an unusual path.
        _releaseWorkers();
        _returnParkedResults();
    }

    std::unique_ptr<OsCommandResult> OsCommandDispatcher::_allocateResult()
    {
        return std::unique_ptr<OsCommandResult>(new OsCommandResult());
    }

    void OsCommandDispatcher::_handleResult(OsCommandResult&)
    {
    }

    void OsCommandDispatcher::_onThreadStart()
    {
    }

    void OsCommandDispatcher::_onThreadEnd()
    {
    }

    // Prefers a used command from the free list. The creation number is given at allocation and
    // stays with the object through later uses, so it tells objects apart, not pieces of work.
    std::unique_ptr<OsCommand> OsCommandDispatcher::_takeCommand()
    {
        std::unique_ptr<OsCommand> command;
        if (_freeCommands.size() > 0)
            command = _freeCommands.pop();
        else
        {
            command = _allocateCommand();
            command->creationNumber = _createdCommands++;
        }
        command->clear();
        return command;
    }

    std::unique_ptr<OsCommandResult> OsCommandDispatcher::_takeResult()
    {
        std::unique_ptr<OsCommandResult> result;
        if (_freeResults.size() > 0)
            result = _freeResults.pop();
        else
            result = _allocateResult();
        result->clear();
        return result;
    }

    // Resets the state of an earlier run first, so a stop requested before the call does not carry
    // over.
    void OsCommandDispatcher::run(int nthreads)
    {
        nthreads = osWorkerThreadCount(nthreads, osHardwareThreadCount());

        _nextCommandIndex = 0;
        _nextToHandle = 0;
        _windowStart = 0;
        _stop = false;
        _pendingFailure.reset();
        // Falls by one with each MSG_EXIT sent; the main loop ends when it reaches 0.
        _liveWorkers = nthreads;

        if (nthreads == 0)
        {
            _runSequential();
            return;
        }

        // Stored before the threads start, since they read it in _ThreadFunc().
        _runSessionId = _SIDManager::getInst().getSessionId();
        // The workers and this thread poll the channels only while each has a processor.
        const bool polling = nthreads + 1 <= osAvailableProcessorCount();
        _requestChannel.setPolling(polling);
        _commandChannel.setPolling(polling);
        _startWorkersAndServe(nthreads);
    }

    // Uses one command and one result for the whole run, clearing them after each round.
    // Exceptions go straight to the caller of run() without being recorded in the failure table,
    // and the pair is then destroyed instead of going back to the free lists.
    void OsCommandDispatcher::_runSequential()
    {
        std::unique_ptr<OsCommandResult> result = _takeResult();
        std::unique_ptr<OsCommand> command = _takeCommand();
        while (_setupCommand(*command))
        {
            command->execute(*result);
            _handleResult(*result);
            command->clear();
            result->clear();
        }
        _freeResults.add(std::move(result));
        _freeCommands.add(std::move(command));
    }

    void OsCommandDispatcher::_startWorkersAndServe(int nthreads)
    {
        try
        {
            for (int i = 0; i < nthreads; i++)
                _threads.emplace_back([this] { _ThreadFunc(); });
        }
        catch (...)
        {
            // Only the threads that did start will ask for work; waiting for the others would
            // block forever.
            _liveWorkers = static_cast<int>(_threads.size());
            _releaseWorkers();
            throw;
        }

        try
        {
            _mainLoop();
        }
        catch (...)
        {
            // The workers must be joined before the exception goes on, because destroying a
            // joinable std::thread ends the process.
            _releaseWorkers();
            throw;
        }
        for (std::thread& thread : _threads)
            thread.join();
        _threads.clear();
    }

    // Sends every live worker away and joins all threads; failures met on the way are
    // dropped (the stop flag is set, so none is recorded).
    void OsCommandDispatcher::_releaseWorkers() noexcept
    {
        // Set before the loop below, so that workers asking for work get MSG_EXIT and late results
        // are taken without being handled.
        _stop = true;
        _wakeSuspended();
        if (_liveWorkers > 0)
        {
            try
            {
                _mainLoop();
            }
            catch (...)
            {
            }
        }
        _pendingFailure.reset();
        for (std::thread& thread : _threads)
            if (thread.joinable())
                thread.join();
        _threads.clear();
    }

    // Does not wait: workers finish the command in hand and are sent away when they next ask.
    void OsCommandDispatcher::terminate()
    {
        _stop = true;
        // A worker told to wait for the ordered window must not wait for a window that
        // may no longer move.
        _wakeSuspended();
    }

    // Stops and waits for the workers on the calling thread. Unlike _releaseWorkers() it passes on
    // a failure that was already pending.
    void OsCommandDispatcher::finish()
    {
        _stop = true;
        _wakeSuspended();
        try
        {
            if (_liveWorkers > 0)
                _mainLoop();
        }
        catch (...)
        {
            _releaseWorkers();
            throw;
        }
        _releaseWorkers();
    }

    void OsCommandDispatcher::_mainLoop()
    {
        ProfilingTimer timer(profilingLabelIndex(mainLoopLabel, "dispatcher.main_loop"));

        try
        {
            // Runs until the last worker is sent away, even after a failure, so no worker is left
            // waiting for an answer.
            while (_liveWorkers > 0)
            {
                int code = 0;
                void* data = nullptr;
                _requestChannel.receive(code, &data);
                switch (code)
                {
                case MSG_READY:
                    _onMsgRequest();
                    break;
                case MSG_HAS_RESULT:
                    _OnMsgHandleResult();
                    break;
                case MSG_FAILURE:
                    _OnMsgHandleException(static_cast<Exception*>(data));
                    break;
                default:
                    break;
                }
            }
        }
        catch (...)
        {
            _returnParkedResults();
            throw;
        }
        _returnParkedResults();

        if (_pendingFailure)
        {
            // Copied to a local because the reset may free the object. It is thrown only now, when
            // no worker is live.
            Exception failure(*_pendingFailure);
            _pendingFailure.reset();
            throw failure;
        }
    }

    void OsCommandDispatcher::_onMsgRequest()
    {
        // After a stop no new command is prepared.
        if (_stop)
        {
            _commandChannel.send(MSG_EXIT, nullptr);
            _liveWorkers--;
            return;
        }

        std::unique_ptr<OsCommandResult> result;
        std::unique_ptr<OsCommand> command;
        bool haveWork;
        try
        {
            result = _takeResult();
            command = _takeCommand();
            // An exception here is not recorded as a failure; it leaves through the main loop, and
            // _startWorkersAndServe() then releases the remaining workers.
            haveWork = _setupCommand(*command);
        }
        catch (...)
        {
            // The requesting worker waits on the command channel; send it away, or nobody
            // could ever release it.
            _commandChannel.send(MSG_EXIT, nullptr);
            _liveWorkers--;
            throw;
        }

        // This dismisses just the worker that asked. The others ask in turn and _setupCommand() is
        // called again for them, so it must keep returning false once the work has run out:
        // without a stop, four workers mean four such calls.
        if (!haveWork)
        {
            _freeResults.add(std::move(result));
            _freeCommands.add(std::move(command));
            _commandChannel.send(MSG_EXIT, nullptr);
            _liveWorkers--;
            return;
        }

        // The worker gets the address of this local and copies the number before it takes the next
        // two messages.
        int index = _nextCommandIndex;
        _commandChannel.send(MSG_INDEX, &index);
        // Ownership goes to the worker as a raw pointer until the pair comes back through
        // _RecvCommandAndResult().
        _commandChannel.send(MSG_COMMAND, command.release());
        _commandChannel.send(MSG_RESULT, result.release());
        _nextCommandIndex++;
    }

    void OsCommandDispatcher::_OnMsgHandleResult()
    {
        int code = 0;
        void* data = nullptr;
        _commandChannel.receive(code, &data);
        if (code != MSG_INDEX)
            throw Exception("cmdDispatcher::_OnMsgHandleResult: internal error");
        // Copied at once: the pointer leads into the worker's stack frame, which stays put while
        // the worker waits for the answer.
        int index = *static_cast<int*>(data);

        // Once stopped nothing is handled any more, so results are accepted whatever their
        // index: a worker told to wait then could wait for a window that never moves.
        bool ordered = _handlingOrder == 1 && !_stop;
        // The window is as long as the ring, so two waiting results cannot claim the same slot.
        // With the window at 3, index 3 + RESULT_RING_SIZE has to wait, as it would need the slot
        // of index 3.
        if (ordered && (index < _windowStart || index >= _windowStart + RESULT_RING_SIZE))
        {
            profilingAddCounter(suspendCountLabel, "dispatcher.syspend_count", 1);
            _commandChannel.send(MSG_WAIT, nullptr);
            _commandChannel.receive(code, &data);
            if (code != MSG_WAITING)
                throw Exception("cmdDispatcher::_OnMsgHandleResult: internal error #2");
            // The worker keeps its command and result while suspended and offers them again after
            // the wake-up.
            _suspendedWorkers.push(static_cast<OsSemaphore*>(data));
            return;
        }

        _commandChannel.send(MSG_SEND_RESULT, nullptr);
        OsCommand* command = nullptr;
        OsCommandResult* result = nullptr;
        _RecvCommandAndResult(command, result);
        // The command is no longer needed once its result is here, so it can be reused even if the
        // result has to wait.
        _freeCommands.add(std::unique_ptr<OsCommand>(command));

        if (!ordered)
        {
            std::unique_ptr<OsCommandResult> owned(result);
            _handleOneResult(*owned);
            _freeResults.add(std::move(owned));
            _wakeSuspended();
            return;
        }

        // If results 1 and 2 come first, they are parked. When 0 arrives, the loop below handles
        // 0, 1 and 2, and the window then starts at 3.
        _resultRing.at(index) = result;
        while (_resultRing.at(_nextToHandle) != nullptr)
        {
            std::unique_ptr<OsCommandResult> next(_resultRing.at(_nextToHandle));
            // Emptied before the handling, so the slot is free for a later index and the result
            // has a single owner.
            _resultRing.at(_nextToHandle) = nullptr;
            _handleOneResult(*next);
            _freeResults.add(std::move(next));
            _nextToHandle++;
        }
        _windowStart = _nextToHandle;
        // Wakes every suspended worker; one that is still too far ahead is told to wait again.
        _wakeSuspended();
    }

    // Takes over the exception object. The pair must be received even though the result is
    // useless, or its messages would be mistaken for the next exchange. The gap this leaves in
    // ordered mode does no harm, since by the end the stop flag is set and nothing waits for that
    // index.
    void OsCommandDispatcher::_OnMsgHandleException(Exception* failure)
    {
        std::unique_ptr<Exception> owned(failure);
        OsCommand* command = nullptr;
        OsCommandResult* result = nullptr;
        _RecvCommandAndResult(command, result);
        _freeResults.add(std::unique_ptr<OsCommandResult>(result));
        _freeCommands.add(std::unique_ptr<OsCommand>(command));
        _recordFailure(std::move(owned));
    }

    // Accepts the two messages in either order; two of the same kind count as an error.
    void OsCommandDispatcher::_RecvCommandAndResult(OsCommand*& command, OsCommandResult*& result)
    {
        command = nullptr;
        result = nullptr;
        for (int i = 0; i < 2; i++)
        {
            int code = 0;
            void* data = nullptr;
            _commandChannel.receive(code, &data);
            if (code == MSG_COMMAND)
                command = static_cast<OsCommand*>(data);
            else if (code == MSG_RESULT)
                result = static_cast<OsCommandResult*>(data);
            else
                throw Exception("cmdDispatcher::_RecvCommandAndResult");
        }
        if (command == nullptr || result == nullptr)
            throw Exception("cmdDispatcher::_RecvCommandAndResult");
    }

    // Results that arrive after a stop are dropped here. An exception from _handleResult() is
    // recorded instead of thrown, so the main loop goes on until the workers are gone.
    void OsCommandDispatcher::_handleOneResult(OsCommandResult& result)
    {
        if (_stop)
            return;
        try
        {
            _handleResult(result);
        }
        catch (...)
        {
            _recordFailure(copyCurrentFailure());
        }
    }

    // Keeps the first failure: it sets the stop flag, so later ones return at once, as does a
    // failure after terminate(). The session's table entry and the pending failure share one
    // object, so the entry remains after the main loop has thrown its copy.
    void OsCommandDispatcher::_recordFailure(std::unique_ptr<Exception> failure)
    {
        if (_stop)
            return;
        _stop = true;
        std::shared_ptr<Exception> shared(std::move(failure));
        (*failureTable().lock())[_SIDManager::getInst().getSessionId()] = shared;
        _pendingFailure = shared;
        _wakeSuspended();
    }

    void OsCommandDispatcher::_wakeSuspended()
    {
        for (int i = 0; i < _suspendedWorkers.size(); i++)
            _suspendedWorkers[i]->Post();
        // Emptied so that one wait gets one Post().
        _suspendedWorkers.clear();
    }

    void OsCommandDispatcher::_returnParkedResults()
    {
        // A run that stopped early can leave results parked behind a missing one; they must
        // not be taken for the results of the next run's commands.
        for (int i = 0; i < RESULT_RING_SIZE; i++)
        {
            OsCommandResult* parked = _resultRing.at(i);
            if (parked == nullptr)
                continue;
            _resultRing.at(i) = nullptr;
            _freeResults.add(std::unique_ptr<OsCommandResult>(parked));
        }
    }

    void OsCommandDispatcher::_ThreadFunc()
    {
        // Set before _onThreadStart(), so that the hook already runs under the caller's session.
        if (_sameSession)
            _SIDManager::getInst().setSessionId(_runSessionId);
        _onThreadStart();
        // The dispatcher holds a pointer to this while the worker is suspended, so it has to
        // outlive the loop.
        OsSemaphore own(0, 1);

        while (true)
        {
            _requestChannel.send(MSG_READY, nullptr);

            int code = 0;
            void* data = nullptr;
            _commandChannel.receive(code, &data);
            if (code == MSG_EXIT)
            {
                _onThreadEnd();
                return;
            }
            if (code != MSG_INDEX)
                throw Exception("cmdDispatcher::_ThreadFunc: internal error");
            // Copied before the next messages are received, because the pointer leads to a local
            // of the dispatcher.
            int index = *static_cast<int*>(data);

            OsCommand* command = nullptr;
            OsCommandResult* result = nullptr;
            _RecvCommandAndResult(command, result);

            result->clear();
            std::unique_ptr<Exception> failure;
            try
            {
                command->execute(*result);
            }
            catch (...)
            {
                // An exception that left the thread function would end the process, so it is
                // carried to the dispatcher as an object.
                failure = copyCurrentFailure();
            }

            if (failure)
            {
                // The failure goes first, since it makes the dispatcher enter the handler that
                // then receives the pair.
                _requestChannel.send(MSG_FAILURE, failure.release());
                _commandChannel.send(MSG_COMMAND, command);
                _commandChannel.send(MSG_RESULT, result);
                // Asks for work again like any other worker; with the stop flag set, the answer is
                // MSG_EXIT.
                continue;
            }

            while (true)
            {
                // Sent anew on each pass, as the dispatcher leaves the exchange once it has stored
                // the semaphore.
                _requestChannel.send(MSG_HAS_RESULT, nullptr);
                _commandChannel.send(MSG_INDEX, &index);
                _commandChannel.receive(code, nullptr);
                if (code == MSG_WAIT)
                {
                    _commandChannel.send(MSG_WAITING, &own);
                    own.Wait();
                    continue;
                }
                if (code != MSG_SEND_RESULT)
                    throw Exception("cmdDispatcher::_ThreadFunc: internal error #2");
                // From here on the pair belongs to the dispatcher, which may hand it to another
                // worker, so the pointers must not be used again.
                _commandChannel.send(MSG_COMMAND, command);
                _commandChannel.send(MSG_RESULT, result);
                break;
            }
        }
    }
}
