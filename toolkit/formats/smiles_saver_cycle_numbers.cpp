#include "formats/smiles_saver_cycle_numbers.h"

#include <algorithm>

using namespace velmor;

namespace
{
    constexpr uint64_t ALL = ~uint64_t(0);

    int lowestBit(uint64_t bits)
    {
        return __builtin_ctzll(bits);
    }
}

void SmilesSaverCycleNumbers::clear()
{
    // Only the words the last body reached are reset, so that a small molecule pays for a
    // few words and not for the largest body written before it.
    std::fill(_taken.words, _taken.words + _taken.size, 0);
    std::fill(_full.words, _full.words + _full.size, 0);
    _grow(1);
    _taken.words[0] = 1;
}

void SmilesSaverCycleNumbers::_Words::push()
{
    if (words == inlineWords && size == INLINE_WORDS)
    {
        heap.resize(2 * INLINE_WORDS);
        std::copy(inlineWords, inlineWords + size, heap.ptr());
        words = heap.ptr();
    }
    else if (words != inlineWords && size == heap.size())
    {
        heap.resize(2 * size);
        words = heap.ptr();
    }
    words[size++] = 0;
}

void SmilesSaverCycleNumbers::_grow(int words)
{
    while (_taken.size < words)
        _taken.push();
    while (_full.size * 64 < words)
        _full.push();
}

int SmilesSaverCycleNumbers::take(int start)
{
    int word = start >> 6;
    _grow(word + 1);
    uint64_t* taken = _taken.words;
    uint64_t free = ~taken[word] & (ALL << (start & 63));
    if (free == 0)
    {
        // The next word with a free number: the summary skips 64 full words at a time.
        word++;
        int group = word >> 6;
        uint64_t open = group < _full.size ? ~_full.words[group] & (ALL << (word & 63)) : ALL;
        while (open == 0)
        {
            group++;
            open = group < _full.size ? ~_full.words[group] : ALL;
        }
        word = group * 64 + lowestBit(open);
        _grow(word + 1);
        taken = _taken.words;
        free = ~taken[word];
    }
    const int bit = lowestBit(free);
    taken[word] |= uint64_t(1) << bit;
    if (taken[word] == ALL)
        _full.words[word >> 6] |= uint64_t(1) << (word & 63);
    return word * 64 + bit;
}

void SmilesSaverCycleNumbers::release(int number)
{
    const int word = number >> 6;
    _taken.words[word] &= ~(uint64_t(1) << (number & 63));
    _full.words[word >> 6] &= ~(uint64_t(1) << (word & 63));
}
