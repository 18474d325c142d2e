// List: doubly linked list whose elements live in a Pool, either its own or one shared
// by many lists (the neighbour lists of a graph's vertices share the graph's pool).
#pragma once

#include <memory>

#include "base/pool.h"

namespace velmor
{
    template <typename T> class List : public NonCopyable
    {
    public:
        struct Elem
        {
            int prev;
            int next;
            T item;
        };

        // A list with a pool of its own.
        List() : _ownPool(new Pool<Elem>()), _pool(_ownPool.get()), _size(0), _head(-1), _tail(-1)
        {
        }

        // A list over a shared pool, which must outlive it; it only frees its own elements.
        explicit List(Pool<Elem>& pool) : _pool(&pool), _size(0), _head(-1), _tail(-1)
        {
        }

        ~List()
        {
            clear();
        }

        // Appends item after the tail and returns its element index.
        int add(const T& item)
        {
            const int index = _pool->add();
            Elem& elem = (*_pool)[index];
            elem.item = item;
            elem.prev = _tail;
            elem.next = -1;
            if (_tail == -1)
                _head = index;
            else
                (*_pool)[_tail].next = index;
            _tail = index;
            _size++;
            return index;
        }

        void remove(int index)
        {
            Elem& elem = (*_pool)[index];
            if (elem.prev == -1)
                _head = elem.next;
            else
                (*_pool)[elem.prev].next = elem.next;
            if (elem.next == -1)
                _tail = elem.prev;
            else
                (*_pool)[elem.next].prev = elem.prev;
            _pool->remove(index);
            _size--;
        }

        T& at(int index)
        {
            return (*_pool)[index].item;
        }

        const T& at(int index) const
        {
            return (*_pool)[index].item;
        }

        T& operator[](int index)
        {
            return at(index);
        }

        const T& operator[](int index) const
        {
            return at(index);
        }

        int size() const noexcept
        {
            return _size;
        }

        int begin() const
        {
            return _head == -1 ? _pool->end() : _head;
        }

        int next(int index) const
        {
            const int following = (*_pool)[index].next;
            return following == -1 ? _pool->end() : following;
        }

        int end() const
        {
            return _pool->end();
        }

        void clear()
        {
            if (_ownPool)
                _pool->clear();
            else
            {
                while (_tail != -1)
                {
                    const int prev = (*_pool)[_tail].prev;
                    _pool->remove(_tail);
                    _tail = prev;
                }
            }
            _size = 0;
            _head = -1;
            _tail = -1;
        }

    private:
        std::unique_ptr<Pool<Elem>> _ownPool; // set when the list created its pool
        Pool<Elem>* _pool;
        int _size;
        int _head;
        int _tail;
    };
}
