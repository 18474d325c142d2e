// The privilege check of every function that reads or writes a server file: as COPY
// does, only a superuser or a member of pg_read_server_files / pg_write_server_files.
#pragma once

namespace zolta
{
    enum class ZoltaPgFileAccess
    {
        READ,
        WRITE
    };

    // Raises the server's insufficient-privilege ERROR; call it before any C++ object
    // with a destructor exists in the calling frame.
    void zoltaPgRequireFileAccess(ZoltaPgFileAccess access);
}
