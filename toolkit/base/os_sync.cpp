#include "base/os_sync.h"

namespace velmor
{
    OsSemaphore::OsSemaphore(int initial, int max)
    {
        _max = max > 0 ? max : 1;
        _count = initial < 0 ? 0 : (initial > _max ? _max : initial);
    }

    void OsSemaphore::Post()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        if (_count < _max)
        {
            _count++;
            _cond.notify_one();
        }
    }

    void OsSemaphore::Wait()
    {
        std::unique_lock<std::mutex> guard(_mutex);
        _cond.wait(guard, [this] { return _count > 0; });
        _count--;
    }

    OsMessageExchange::OsMessageExchange() : _full(0, 1), _taken(0, 1), _code(0), _data(nullptr)
    {
    }

    void OsMessageExchange::send(int code, void* data)
    {
        std::lock_guard<std::mutex> guard(_sendMutex);
        _code = code;
        _data = data;
        _full.Post();
        _taken.Wait();
    }

    void OsMessageExchange::receive(int& code, void** data)
    {
        std::lock_guard<std::mutex> guard(_receiveMutex);
        _full.Wait();
        code = _code;
        if (data != nullptr)
            *data = _data;
        _taken.Post();
    }
}
