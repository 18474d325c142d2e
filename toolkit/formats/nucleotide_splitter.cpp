/*
 * Passes each lookup to one static function pointer; install replaces it, and while it is null
 * split returns false.
 */
#include "formats/nucleotide_splitter.h"

using namespace velmor;

NucleotideSplitter::Split NucleotideSplitter::_split = nullptr;

void NucleotideSplitter::install(Split split)
{
    _split = split;
}

bool NucleotideSplitter::split(const std::string& monomerClass, const std::string& name, Parts& parts)
{
    return _split != nullptr && _split(monomerClass, name, parts);
}
