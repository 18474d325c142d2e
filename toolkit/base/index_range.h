// IndexIterator and IndexAuto: adapters that let range-based for loops walk the indices
// of an index-addressed container through its begin()/next(i)/end() protocol.
#pragma once

namespace velmor
{
    // Holds the current index and the owner; dereferencing yields the index, increment
    // asks the owner for next(index), inequality compares the indices only.
    template <typename Owner>
    class IndexIterator
    {
    public:
        IndexIterator(const Owner& owner, int index) : _owner(&owner), _index(index)
        {
        }

        int operator*() const
        {
            return _index;
        }

        bool operator==(const IndexIterator& other) const
        {
            return _index == other._index;
        }

        bool operator!=(const IndexIterator& other) const
        {
            return _index != other._index;
        }

        IndexIterator& operator++()
        {
            _index = _owner->next(_index);
            return *this;
        }

    private:
        const Owner* _owner;
        int _index;
    };

    // A range over all indices of owner, from owner.begin() to owner.end().
    template <typename Owner>
    class IndexAuto
    {
    public:
        explicit IndexAuto(const Owner& owner) : _owner(&owner)
        {
        }

        IndexIterator<Owner> begin() const
        {
            return IndexIterator<Owner>(*_owner, _owner->begin());
        }

        IndexIterator<Owner> end() const
        {
            return IndexIterator<Owner>(*_owner, _owner->end());
        }

    private:
        const Owner* _owner;
    };
}
