// startCore: the one-time set-up of the toolkit services that the core relies on (InChI and
// chemical-name reading in the auto loaders, CHEM similarity bits), run by every ZoltaCore so
// that the C API and the server layer both get it.
#pragma once

namespace zolta
{
    // Safe to call from any thread, any number of times; the work happens once per process.
    void startCore();
}
