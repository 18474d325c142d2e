// The bound on what one call may take of the toolkit's memory. Every Array block (and the
// few other blocks that grow with the input, such as query tree nodes) is counted when it
// grows and when it is given back; a growth that would take what the current call holds
// past the limit fails with ArrayError before the block is asked for, so one call over a
// hostile structure ends with an error instead of taking the host's memory.
// What a call holds is counted from where the count stood when the call began (CallScope),
// so memory that earlier calls or rows left reserved does not count against the next one.
// The limit and the call's start are process-wide: a server backend runs one call at a time
// and sets the limit from the call's configuration; 0 means no limit.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velmor
{
    class ArrayMemory
    {
    public:
        // Bytes held by Array blocks right now.
        static int64_t held() noexcept
        {
            return _held.load(std::memory_order_relaxed);
        }

        static int64_t limit() noexcept
        {
            return _limit.load(std::memory_order_relaxed);
        }

        // Bytes held now beyond what was held when the current call began; negative when
        // the call gave back more than it took.
        static int64_t taken() noexcept
        {
            return held() - _callStart.load(std::memory_order_relaxed);
        }

        // 0 or less: no limit.
        static void setLimit(int64_t bytes) noexcept
        {
            _limit.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
        }

        // Counts a block growing from `from` to `to` bytes; throws ArrayError (nothing
        // counted) when the limit does not allow it.
        static void grow(size_t from, size_t to)
        {
            const int64_t delta = static_cast<int64_t>(to) - static_cast<int64_t>(from);
            const int64_t now = _held.fetch_add(delta, std::memory_order_relaxed) + delta;
            const int64_t bound = _limit.load(std::memory_order_relaxed);
            if (bound > 0 && delta > 0 && now - _callStart.load(std::memory_order_relaxed) > bound)
            {
                _held.fetch_sub(delta, std::memory_order_relaxed);
                _refuse(to, bound);
            }
        }

        static void release(size_t bytes) noexcept
        {
            _held.fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed);
        }

        // Reserves room for `slots` elements in a standard vector, counted as an Array's
        // block is (nothing counted when the reservation fails); returns the bytes added,
        // which the owner gives back with release when the vector goes.
        template <typename Vector> static size_t reserveCounted(Vector& vector, size_t slots)
        {
            const size_t from = vector.capacity() * sizeof(typename Vector::value_type);
            const size_t to = slots * sizeof(typename Vector::value_type);
            grow(from, to);
            try
            {
                vector.reserve(slots);
            }
            catch (...)
            {
                release(to - from);
                throw;
            }
            return to - from;
        }

        // One call (or one row of a statement): what it holds is counted from where the
        // count stands at construction; the enclosing call's start comes back at the end,
        // whether the call returns or throws.
        class CallScope
        {
        public:
            CallScope() noexcept : _previous(_callStart.exchange(held(), std::memory_order_relaxed))
            {
            }
            ~CallScope()
            {
                _callStart.store(_previous, std::memory_order_relaxed);
            }
            CallScope(const CallScope&) = delete;
            CallScope& operator=(const CallScope&) = delete;

        private:
            int64_t _previous;
        };

    private:
        [[noreturn, gnu::cold, gnu::noinline]] static void _refuse(size_t wanted, int64_t bound);

        static std::atomic<int64_t> _held;
        static std::atomic<int64_t> _limit;
        static std::atomic<int64_t> _callStart;
    };

    // Sets a limit for its lifetime and puts the previous one back.
    class ScopedArrayMemoryLimit
    {
    public:
        explicit ScopedArrayMemoryLimit(int64_t bytes) : _previous(ArrayMemory::limit())
        {
            ArrayMemory::setLimit(bytes);
        }
        ~ScopedArrayMemoryLimit()
        {
            ArrayMemory::setLimit(_previous);
        }
        ScopedArrayMemoryLimit(const ScopedArrayMemoryLimit&) = delete;
        ScopedArrayMemoryLimit& operator=(const ScopedArrayMemoryLimit&) = delete;

    private:
        int64_t _previous;
    };
}
