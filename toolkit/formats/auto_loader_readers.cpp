/*
 * Builds the process's one set of reader slots on first use.
 */
#include "formats/auto_loader_readers.h"

using namespace velmor;

AutoLoaderReaders& AutoLoaderReaders::instance()
{
    static AutoLoaderReaders readers;
    return readers;
}
