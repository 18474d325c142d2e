// Synchronisation primitives of the toolkit's parallel machinery: the counting semaphore
// with a ceiling, the one-slot rendezvous channel through which the command dispatcher's
// threads talk, and sf::safe_hide_obj, an object reachable only through a held lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace velmor
{
    class OsSemaphore
    {
    public:
        // A ceiling of 0 or less becomes 1; the count starts at `initial` clamped to [0, ceiling].
        OsSemaphore(int initial, int max);

        OsSemaphore(const OsSemaphore&) = delete;
        OsSemaphore& operator=(const OsSemaphore&) = delete;

        // At the ceiling a post is dropped.
        void Post();
        // With polling on, looks at the count for a few microseconds before it sleeps.
        void Wait();

        // Off by default. Worth it only while every thread that takes part has a core of its
        // own: the dispatcher's hand-offs are mostly answered within the polling time, and
        // a sleeping thread costs a wake-up through the scheduler on every message; a
        // polling thread that shares its core delays the very thread it waits for.
        void setPolling(bool polling);

    private:
        bool _tryTake();
        // True once it took the count within the polling time.
        bool _poll();

        std::mutex _mutex;
        std::condition_variable _cond;
        // Raised only under the mutex; taken by Wait with or without it.
        std::atomic<int> _count;
        int _max;
        int _sleepers; // under the mutex
        std::atomic<bool> _polling;
    };

    // Carries one message (a code and an untyped pointer) at a time. A sender returns only
    // after a receiver has read its message, so data pointed to may live on the sender's stack.
    class OsMessageExchange
    {
    public:
        OsMessageExchange();

        OsMessageExchange(const OsMessageExchange&) = delete;
        OsMessageExchange& operator=(const OsMessageExchange&) = delete;

        void send(int code, void* data);
        // `data` may be null when the receiver does not need the pointer.
        void receive(int& code, void** data);

        // Polling of both semaphores (OsSemaphore::setPolling); set while no thread uses it.
        void setPolling(bool polling);

    private:
        OsSemaphore _full;
        OsSemaphore _taken;
        std::mutex _sendMutex;
        std::mutex _receiveMutex;
        int _code;
        void* _data;
    };
}

namespace sf
{
    // An object paired with its reader-writer lock; the only ways to reach the object are
    // the holders returned by lock() (exclusive) and lockShared(), which keep the lock for
    // their lifetime. Typical use: `instance.lock()->method()` (locked for that statement).
    template <typename T, typename MutexT = std::shared_timed_mutex, typename XLockT = std::unique_lock<MutexT>,
              typename SLockT = std::shared_lock<MutexT>>
    class safe_hide_obj
    {
    public:
        template <typename LockT, typename ObjT> class Holder
        {
        public:
            Holder(MutexT& mutex, ObjT& obj) : _lock(mutex), _obj(&obj)
            {
            }

            ObjT* operator->() const
            {
                return _obj;
            }

            ObjT& operator*() const
            {
                return *_obj;
            }

        private:
            LockT _lock;
            ObjT* _obj;
        };

        using ExclusiveHolder = Holder<XLockT, T>;
        using SharedHolder = Holder<SLockT, const T>;

        template <typename... Args> explicit safe_hide_obj(Args&&... args) : _obj(std::forward<Args>(args)...)
        {
        }

        safe_hide_obj(const safe_hide_obj&) = delete;
        safe_hide_obj& operator=(const safe_hide_obj&) = delete;

        ExclusiveHolder lock()
        {
            return ExclusiveHolder(_mutex, _obj);
        }

        SharedHolder lockShared() const
        {
            return SharedHolder(_mutex, _obj);
        }

    private:
        T _obj;
        mutable MutexT _mutex;
    };
}
