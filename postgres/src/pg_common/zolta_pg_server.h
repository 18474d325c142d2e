// The server's headers as C++ sees them: every source of the module that talks to the
// server includes this one instead of postgres.h, so the C linkage is set in one place.
#pragma once

extern "C"
{
#include "postgres.h"

#include "access/xact.h"
#include "catalog/namespace.h"
#include "catalog/pg_type.h"
#include "executor/spi.h"
#include "fmgr.h"
#include "miscadmin.h"
#include "utils/builtins.h"
#include "utils/elog.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"
#include "utils/regproc.h"
#include "utils/varlena.h"
}

// port.h renames the printf family, qsort, strtof and strerror to the server's own; the
// toolkit's methods of those names (Output::printf, Array::qsort ...) must keep theirs.
#undef printf
#undef vprintf
#undef fprintf
#undef vfprintf
#undef sprintf
#undef vsprintf
#undef snprintf
#undef vsnprintf
#undef qsort
#undef strtof
#undef strerror
#undef isinf
