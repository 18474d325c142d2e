// FileOutput: an Output writing a file through a C stream, with seeking (OutputSeek).
// The file is open for the object's whole life; close() reports the final flush and close,
// which the destructor cannot.
#pragma once

#include <cstdio>

#include "base/output.h"
#include "base/output_seek.h"
#include "base/encoding.h"

namespace velmor
{
    class FileOutput : public Output, public OutputSeek
    {
    public:
        // Created or truncated ("wb"); the name goes to the runtime library unchanged.
        explicit FileOutput(const char* filename);
        // "wb" through openFileEncoded, so ENCODING_UTF8 names reach the wide-character open.
        FileOutput(Encoding enc, const char* filename);
        // The name is formatted printf-style; append opens with "ab+" (created if missing,
        // every write goes to the end), otherwise "wb".
        FileOutput(bool append, const char* format, ...) VELMOR_PRINTF(3, 4);
        // Closes the file if close() was not called; failures here cannot be reported.
        ~FileOutput() override;

        void write(const void* data, int size) override;
        void flush() override;
        long long tell() const override;
        void seek(long long offset, int from) override;

        // Flushes and closes the file, throwing when buffered data could not be written.
        // Afterwards writes fail and flush does nothing.
        void close();

    private:
        void _open(FILE* file, const char* name);

        FILE* _file = nullptr;
    };
}
