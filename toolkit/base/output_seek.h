// OutputSeek: the secondary interface of outputs that can move their write position
// (FileOutput); kept apart from Output so that most sinks need not pretend to seek.
#pragma once

namespace velmor
{
    class OutputSeek
    {
    public:
        virtual ~OutputSeek() = default;

        // from is SEEK_SET, SEEK_CUR or SEEK_END, as for the runtime library.
        virtual void seek(long long offset, int from) = 0;

    private:
        void skip(int n)
        {
            seek(n, 1);
        }
    };
}
