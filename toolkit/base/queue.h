// Queue: bounded first-in first-out ring; a ring of n slots holds at most n - 1 elements.
#pragma once

#include "base/array.h"

namespace velmor
{
    template <typename T> class Queue
    {
    public:
        Queue() : _start(0), _end(0)
        {
        }

        // Gives the ring n slots and empties the queue.
        void setLength(int n)
        {
            _ring.resize(n);
            clear();
        }

        void clear() noexcept
        {
            _start = 0;
            _end = 0;
        }

        bool isEmpty() const noexcept
        {
            return _start == _end;
        }

        // A queue whose ring was never given slots has no room at all.
        void push(const T& value)
        {
            const int length = _ring.size();
            if (length == 0 || (_end + 1) % length == _start)
                throw QueueError("queue is full");
            _ring[_end] = value;
            _end = (_end + 1) % length;
        }

        // The slot stays valid until the queue wraps over it.
        T& pop()
        {
            if (isEmpty())
                throw QueueError("queue is empty");
            T& value = _ring[_start];
            _start = (_start + 1) % _ring.size();
            return value;
        }

    private:
        Array<T> _ring;
        int _start;
        int _end;
    };
}
