/*
 * Implements a capped counting semaphore on an atomic count and builds a one-message hand-off from
 * two of them. Wait() first tries to take a count without the mutex, then polls if enabled, and
 * only then sleeps on the condition variable. In the hand-off, _full announces a message and
 * _taken confirms that it was read.
 */
#include "base/os_sync.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace velmor
{
    namespace
    {
        // How long a waiter polls before it sleeps.
        constexpr std::chrono::microseconds SPIN_TIME(40);

        inline void relax()
        {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
    }

    OsSemaphore::OsSemaphore(int initial, int max) : _sleepers(0), _polling(false)
    {
        _max = max > 0 ? max : 1;
        _count.store(initial < 0 ? 0 : (initial > _max ? _max : initial), std::memory_order_relaxed);
    }

    void OsSemaphore::Post()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        // A polling waiter may take the count meanwhile, so the raise is one exchange.
        // Release: what the poster wrote before is visible to the thread that takes it.
        int count = _count.load(std::memory_order_relaxed);
        // A failed exchange reloads count, so the ceiling is tested again on each pass.
        while (count < _max)
            if (_count.compare_exchange_weak(count, count + 1, std::memory_order_release, std::memory_order_relaxed))
            {
                // _sleepers is reliable here because waiters change it under the same mutex. If a
                // poller takes the count first, the woken thread finds none and sleeps again.
                if (_sleepers > 0)
                    _cond.notify_one();
                return;
            }
    }

    bool OsSemaphore::_tryTake()
    {
        int count = _count.load(std::memory_order_relaxed);
        while (count > 0)
            if (_count.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed))
                return true;
        return false;
    }

    void OsSemaphore::Wait()
    {
        if (_tryTake())
            return;
        if (_polling.load(std::memory_order_relaxed) && _poll())
            return;
        std::unique_lock<std::mutex> guard(_mutex);
        _sleepers++;
        // The predicate runs before the first sleep, so a post made since the attempts above is
        // not missed.
        _cond.wait(guard, [this] { return _tryTake(); });
        _sleepers--;
    }

    void OsSemaphore::setPolling(bool polling)
    {
        _polling.store(polling, std::memory_order_relaxed);
    }

    bool OsSemaphore::_poll()
    {
        const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
        for (;;)
        {
            // The clock is read once per 64 looks at the count.
            for (int i = 0; i < 64; i++)
            {
                if (_count.load(std::memory_order_relaxed) > 0 && _tryTake())
                    return true;
                relax();
            }
            if (std::chrono::steady_clock::now() >= until)
                return false;
        }
    }

    OsMessageExchange::OsMessageExchange() : _full(0, 1), _taken(0, 1), _code(0), _data(nullptr)
    {
    }

    void OsMessageExchange::send(int code, void* data)
    {
        // Held until the receiver confirms, so a second sender cannot overwrite _code and _data
        // before they are read.
        std::lock_guard<std::mutex> guard(_sendMutex);
        _code = code;
        _data = data;
        _full.Post();
        _taken.Wait();
    }

    void OsMessageExchange::setPolling(bool polling)
    {
        _full.setPolling(polling);
        _taken.setPolling(polling);
    }

    void OsMessageExchange::receive(int& code, void** data)
    {
        std::lock_guard<std::mutex> guard(_receiveMutex);
        _full.Wait();
        code = _code;
        if (data != nullptr)
            *data = _data;
        // Must follow the copies above: it lets the sender return, and its data may vanish then.
        _taken.Post();
    }
}
