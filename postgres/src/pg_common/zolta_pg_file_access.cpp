/*
 * Tests the current user against the predefined role for the requested direction, and either
 * returns silently or leaves through ereport(ERROR), which jumps past C++ destructors.
 */
#include "zolta_pg_file_access.h"

#include "zolta_pg_server.h"

extern "C"
{
#include "catalog/pg_authid.h"
#include "utils/acl.h"
}

namespace zolta
{
    void zoltaPgRequireFileAccess(ZoltaPgFileAccess access)
    {
        // GetUserId gives the effective user, so inside a SECURITY DEFINER function the definer's
        // memberships decide.
        const Oid user = GetUserId();
        if (access == ZoltaPgFileAccess::READ)
        {
            // has_privs_of_role is true for a superuser, so no separate test is needed.
            if (!has_privs_of_role(user, ROLE_PG_READ_SERVER_FILES))
                ereport(ERROR, (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
                                errmsg("must be superuser or have privileges of the pg_read_server_files role "
                                       "to read a server file")));
        }
        else if (!has_privs_of_role(user, ROLE_PG_WRITE_SERVER_FILES))
            ereport(ERROR, (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
                            errmsg("must be superuser or have privileges of the pg_write_server_files role "
                                   "to write a server file")));
    }
}
