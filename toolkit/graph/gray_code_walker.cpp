#include "graph/gray_code_walker.h"

#include <cstring>

#include "base/bit_array.h"

using namespace velmor;

GrayCodeWalker::GrayCodeWalker(int n, bool keepCode)
    : _bits(n), _focus(_inlineFocus), _keepCode(keepCode), _changedBit(-1)
{
    if (n > INLINE_BITS)
    {
        _longFocus.resize(n + 1);
        _focus = _longFocus.ptr();
    }
    for (int j = 0; j <= n; j++)
        _focus[j] = j;
    if (keepCode)
    {
        _code.resize(bitGetSize(n));
        if (_code.size() > 0)
            std::memset(_code.ptr(), 0, _code.size());
    }
}

// Loopless step with focus pointers (Bitner, Ehrlich and Reingold): f[0] names the bit to
// flip; the pointers above it are then shifted so that the next call is constant time too.
void GrayCodeWalker::next()
{
    const int n = _bits;
    if (n == 0)
    {
        _changedBit = -2;
        return;
    }
    const int j = _focus[0];
    _changedBit = j;
    if (j == n)
    {
        _changedBit = -2;
        return;
    }
    _focus[0] = 0;
    _focus[j] = _focus[j + 1];
    _focus[j + 1] = j + 1;
    if (_keepCode)
        bitFlipBit(_code.ptr(), j);
}

bool GrayCodeWalker::isDone() const
{
    return _changedBit == -2;
}

int GrayCodeWalker::getChangedBit() const
{
    return _changedBit;
}

const unsigned char* GrayCodeWalker::getCode() const
{
    return _code.ptr();
}
