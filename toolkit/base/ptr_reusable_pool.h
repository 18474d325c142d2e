// PtrReusablePool: slots of owned polymorphic objects (molecules, S-groups, vertices)
// that are reset and recycled instead of deleted, so their inner arrays keep their memory.
// A pool serves either plain additions of T or typed additions through a Factory, never both.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/array_memory.h"
#include "base/container_errors.h"
#include "base/non_copyable.h"
#include "base/reusable.h"

namespace velmor
{
    template <typename T> class PtrReusablePool : public NonCopyable, public Reusable
    {
    public:
        // How typed additions create objects: the dynamic type to create, a function that
        // creates one, and the context handed to that function.
        struct Factory
        {
            using CreateFn = std::unique_ptr<T> (*)(const void* context);

            std::type_index type;
            CreateFn create;
            const void* context;
        };

        // Reset objects kept per spare list; the rest are deleted by clear().
        static constexpr int MAX_SPARES = 64;

        // Pools of small objects are made by the thousand (one per superatom): the first
        // addition makes the room, not the constructor.
        PtrReusablePool() : _mode(_MODE_NONE), _count(0)
        {
        }

        ~PtrReusablePool() override
        {
            ArrayMemory::release(_blockBytes);
        }

        int size() const noexcept
        {
            return _count;
        }

        int count() const noexcept
        {
            return _count;
        }

        bool isEmpty() const noexcept
        {
            return _count == 0;
        }

        int begin() const noexcept
        {
            return _nextUsed(0);
        }

        int next(int index) const noexcept
        {
            return _nextUsed(index + 1);
        }

        int end() const noexcept
        {
            return static_cast<int>(_items.size());
        }

        bool hasElement(int index) const noexcept
        {
            return index >= 0 && index < end() && _used[index] != 0;
        }

        bool has(int index) const noexcept
        {
            return hasElement(index);
        }

        T& at(int index)
        {
            _checkUsed(index);
            return *_items[index];
        }

        const T& at(int index) const
        {
            _checkUsed(index);
            return *_items[index];
        }

        // Plain mode: a reset T from a free slot, a spare or a new object.
        int add()
        {
            _checkMode(_MODE_PLAIN);
            int index;
            if (!_freeSlots.empty())
            {
                index = _freeSlots.back();
                _freeSlots.pop_back();
                _used[index] = 1;
                _count++;
            }
            else if (!_spares.empty())
            {
                _ensureRoom();
                index = _append(std::move(_spares.back()));
                _spares.pop_back();
            }
            else
            {
                _ensureRoom();
                index = _append(_newPlain());
            }
            _mode = _MODE_PLAIN;
            _items[index]->reuse();
            return index;
        }

        // Typed mode: a reset object of the given dynamic type, made by the factory when
        // no recycled one of that type waits.
        int add_t(std::type_index type, const Factory& factory)
        {
            _checkMode(_MODE_TYPED);
            auto found = _perType.find(type);
            if (found != _perType.end() && !found->second.freeSlots.empty())
            {
                std::vector<int>& slots = found->second.freeSlots;
                const int index = slots.back();
                slots.pop_back();
                _used[index] = 1;
                _count++;
                _items[index]->reuse();
                return index;
            }
            _ensureRoom();
            if (found != _perType.end() && !found->second.spares.empty())
            {
                // Spares were reset when they were stored.
                std::vector<_Owned>& spares = found->second.spares;
                const int index = _append(std::move(spares.back()));
                spares.pop_back();
                return index;
            }
            std::unique_ptr<T> object = factory.create(factory.context);
            if (!object)
                throw PtrReusablePoolError("add_t(): factory returned null");
            if (object->reuseTypeId() != type)
                throw PtrReusablePoolError("add_t(): factory produced an object of a different type than requested");
            const int index = _append(_Owned(object.release()));
            _mode = _MODE_TYPED;
            return index;
        }

        int add_t(const Factory& factory)
        {
            return add_t(factory.type, factory);
        }

        // Typed mode: a reset object of the factory's type from the spares, or a new one,
        // outside the pool: the caller fills it and hands it in with push_t, or drops it.
        // Loaders use it to build into recycled storage.
        std::unique_ptr<T> takeSpare_t(const Factory& factory)
        {
            _checkMode(_MODE_TYPED);
            auto found = _perType.find(factory.type);
            if (found != _perType.end() && !found->second.spares.empty())
            {
                // Typed objects come from the factory, never from the blocks.
                std::unique_ptr<T> object(found->second.spares.back().release());
                found->second.spares.pop_back();
                return object;
            }
            std::unique_ptr<T> object = factory.create(factory.context);
            if (!object)
                throw PtrReusablePoolError("takeSpare_t(): factory returned null");
            return object;
        }

        // Inserts a caller-made object as a new slot in use (plain mode).
        int push(std::unique_ptr<T> object)
        {
            return _pushIn(_MODE_PLAIN, std::move(object));
        }

        // Inserts a caller-made object as a new slot in use (typed mode).
        int push_t(std::unique_ptr<T> object)
        {
            return _pushIn(_MODE_TYPED, std::move(object));
        }

        // Resets the object of slot index and frees the slot for the next addition.
        void remove(int index)
        {
            _checkUsed(index);
            T& object = *_items[index];
            std::vector<int>& slots = _mode == _MODE_TYPED ? _perType[object.reuseTypeId()].freeSlots : _freeSlots;
            slots.push_back(index);
            try
            {
                object.reuse();
            }
            catch (...)
            {
                slots.pop_back();
                throw;
            }
            _used[index] = 0;
            _count--;
        }

        void clear()
        {
            reuse();
        }

        // Empties the pool, keeping up to MAX_SPARES reset objects per spare list for
        // later additions; the mode stays.
        void reuse() override
        {
            for (size_t i = 0; i < _items.size(); i++)
            {
                _Owned object = std::move(_items[i]);
                if (!object)
                    continue;
                // Keeping spares is an optimisation: an object that cannot be kept
                // (no memory for the spare list) is simply deleted.
                try
                {
                    std::vector<_Owned>& spares =
                        _mode == _MODE_TYPED ? _perType[object->reuseTypeId()].spares : _spares;
                    if (static_cast<int>(spares.size()) < MAX_SPARES)
                    {
                        if (_used[i] != 0)
                            object->reuse();
                        spares.push_back(std::move(object));
                    }
                }
                catch (const std::bad_alloc&)
                {
                }
            }
            _items.clear();
            _used.clear();
            _freeSlots.clear();
            for (auto& entry : _perType)
                entry.second.freeSlots.clear();
            _count = 0;
        }

    private:
        enum
        {
            _MODE_NONE = 0,
            _MODE_PLAIN = 1,
            _MODE_TYPED = 2
        };

        // Plain additions construct their objects side by side in blocks the pool owns,
        // not one heap block each: a molecule of a million template atoms holds millions
        // of such records, and freeing them one by one outlasts a cancel by seconds. The
        // deleter of such an object only destroys it and hands its place to the next
        // plain addition; objects made elsewhere (pushed, or made by a factory) carry no
        // pool and are deleted.
        struct _Deleter
        {
            PtrReusablePool* pool = nullptr;

            void operator()(T* object) const noexcept
            {
                if (pool == nullptr)
                {
                    delete object;
                    return;
                }
                object->~T();
                pool->_releasePlace(object);
            }
        };
        using _Owned = std::unique_ptr<T, _Deleter>;

        // A free place in a block holds the next free place.
        union _Place
        {
            _Place* nextFree;
            alignas(T) unsigned char bytes[sizeof(T)];
        };

        // Blocks grow by doubling from one place, so a pool of one or two objects takes
        // no more than before, up to this many places a block.
        static constexpr std::size_t _MAX_BLOCK_PLACES = 1024;

        struct _TypeRecord
        {
            std::vector<int> freeSlots;
            std::vector<_Owned> spares;
        };

        void _releasePlace(T* object) noexcept
        {
            _Place* place = reinterpret_cast<_Place*>(object);
            place->nextFree = _freePlaces;
            _freePlaces = place;
        }

        // A new T in a free place of the blocks, a new block when none is free.
        _Owned _newPlain()
        {
            if (_freePlaces == nullptr && _blockUsed == _blockPlaces)
            {
                const std::size_t places = _blocks.empty() ? 1 : std::min(2 * _blockPlaces, _MAX_BLOCK_PLACES);
                // The blocks count against the call's memory like an array's: a sequence
                // of a million template atoms holds hundreds of megabytes in them.
                const std::size_t bytes = places * sizeof(_Place);
                ArrayMemory::grow(0, bytes);
                try
                {
                    std::unique_ptr<_Place[]> block(new _Place[places]);
                    _blocks.push_back(std::move(block));
                }
                catch (...)
                {
                    ArrayMemory::release(bytes);
                    throw;
                }
                _blockBytes += bytes;
                _blockPlaces = places;
                _blockUsed = 0;
            }
            _Place* place;
            const bool reused = _freePlaces != nullptr;
            if (reused)
            {
                place = _freePlaces;
                _freePlaces = place->nextFree;
            }
            else
                place = &_blocks.back()[_blockUsed++];
            try
            {
                return _Owned(new (place->bytes) T(), _Deleter{this});
            }
            catch (...)
            {
                if (reused)
                {
                    place->nextFree = _freePlaces;
                    _freePlaces = place;
                }
                else
                    _blockUsed--;
                throw;
            }
        }

        void _checkUsed(int index) const
        {
            if (!hasElement(index))
                throw PtrReusablePoolError("access to unused element %d", index);
        }

        void _checkMode(int mode) const
        {
            if (_mode != _MODE_NONE && _mode != mode)
                throw PtrReusablePoolError("add()/push() and add_t()/push_t() must not be mixed on one pool");
        }

        int _nextUsed(int from) const noexcept
        {
            const int slots = end();
            for (int i = from < 0 ? 0 : from; i < slots; i++)
                if (_used[i] != 0)
                    return i;
            return slots;
        }

        // Makes room for one more slot so that _append cannot fail halfway (an object
        // taken from a spare list would otherwise be lost).
        // The slot vectors count against the call's memory as they grow, like the blocks.
        void _ensureRoom()
        {
            if (_items.size() == _items.capacity())
                _reserveCounted(_items, _items.capacity() * 2 + 2);
            if (_used.size() == _used.capacity())
                _reserveCounted(_used, _used.capacity() * 2 + 2);
        }

        template <typename Vector> void _reserveCounted(Vector& vector, std::size_t slots)
        {
            _blockBytes += ArrayMemory::reserveCounted(vector, slots);
        }

        int _append(_Owned object) noexcept
        {
            _items.push_back(std::move(object));
            _used.push_back(1);
            _count++;
            return static_cast<int>(_items.size()) - 1;
        }

        int _pushIn(int mode, std::unique_ptr<T> object)
        {
            _checkMode(mode);
            if (!object)
                throw PtrReusablePoolError("push(): null object");
            _ensureRoom();
            const int index = _append(_Owned(object.release()));
            _mode = mode;
            return index;
        }

        // Declared first so that they outlive every object placed in them.
        std::vector<std::unique_ptr<_Place[]>> _blocks;
        std::size_t _blockPlaces = 0;
        std::size_t _blockBytes = 0; // blocks and slot vectors, counted in ArrayMemory until destruction
        std::size_t _blockUsed = 0;
        _Place* _freePlaces = nullptr;

        std::vector<_Owned> _items;
        std::vector<unsigned char> _used;
        std::vector<int> _freeSlots;
        std::vector<_Owned> _spares;
        std::unordered_map<std::type_index, _TypeRecord> _perType;
        int _mode;
        int _count;
    };
}
