// The validate callback of the zolta access method, which the handler puts in its routine.
#pragma once

#include "pg_common/zolta_pg_server.h"

extern "C"
{
    bool zolta_validate(Oid opclassoid);
}
