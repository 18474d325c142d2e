/*
 * Writes a file through a C stream. The constructors differ in how they open the stream, and all
 * hand the result to _open, which either stores it or throws. After close() the stream pointer is
 * null, and the other methods test for that.
 */
#include "base/file_output.h"

#include <cerrno>
#include <cstring>

#include "base/array.h"
#include "base/array_output.h"

namespace velmor
{
    FileOutput::FileOutput(const char* filename)
    {
        _open(filename != nullptr ? fopen(filename, "wb") : nullptr, filename);
    }

    FileOutput::FileOutput(Encoding enc, const char* filename)
    {
        _open(filename != nullptr ? openFileEncoded(enc, filename, "wb") : nullptr, filename);
    }

    FileOutput::FileOutput(bool append, const char* format, ...)
    {
        // Formatted in full: cutting a long name short would open (and truncate) another file.
        Array<char> name;
        {
            ArrayOutput out(name);
            va_list args;
            va_start(args, format);
            out.vprintf(format, args);
            va_end(args);
        }
        // fopen needs a terminated name, so the zero is added once the formatted text is complete.
        name.push(0);
        _open(fopen(name.ptr(), append ? "ab+" : "wb"), name.ptr());
    }

    void FileOutput::_open(FILE* file, const char* name)
    {
        if (file == nullptr)
        {
            // errno is saved before other calls can change it. A null name never reached an open
            // call, so errno says nothing about it and EINVAL is reported.
            int error = errno;
            if (name == nullptr)
                error = EINVAL;
            throw Error("can't open file %s. Error: %s", name != nullptr ? name : "(null)", strerror(error));
        }
        _file = file;
    }

    FileOutput::~FileOutput()
    {
        if (_file != nullptr)
            fclose(_file);
    }

    void FileOutput::write(const void* data, int size)
    {
        // For size 0 fwrite returns 0, which the test below would take for a failure.
        if (size <= 0)
            return;
        // The data is passed as one item of size bytes, so a partial write gives 0 items and
        // throws.
        if (_file == nullptr || fwrite(data, (size_t)size, 1, _file) != 1)
            throw Error("file write error in write()");
    }

    void FileOutput::flush()
    {
        if (_file == nullptr)
            return;
        if (fflush(_file) != 0)
            throw Error("file flush error in flush(). Error: %s", strerror(errno));
    }

    long long FileOutput::tell() const
    {
        if (_file == nullptr)
            return 0;
        return (long long)ftello(_file);
    }

    void FileOutput::seek(long long offset, int from)
    {
        if (_file != nullptr)
            fseeko(_file, (off_t)offset, from);
    }

    void FileOutput::close()
    {
        if (_file == nullptr)
            return;
        FILE* file = _file;
        // Cleared before fclose, so that the destructor does not close the stream again when the
        // error below is thrown.
        _file = nullptr;
        // fclose releases the stream even when its final flush fails.
        if (fclose(file) != 0)
            throw Error("file close error in close(). Error: %s", strerror(errno));
    }
}
