/*
 * Turns the three-byte tag into a version, reads the flags byte and lets a CrfLoader fill the
 * reaction from the same scanner.
 */
#include "formats/ycr_loader.h"

#include <cstring>

#include "base/scanner.h"
#include "formats/crf_loader.h"
#include "reaction/reaction.h"

using namespace velmor;

YcrLoader::YcrLoader(Scanner& scanner) : _scanner(scanner)
{
}

void YcrLoader::loadReaction(Reaction& rxn)
{
    char tag[3];
    _scanner.readCharsFix(3, tag);
    int version = 0;
    if (std::memcmp(tag, "YR2", 3) == 0)
        version = 2;
    else if (std::memcmp(tag, "YCR", 3) == 0)
        version = 1;
    else
        throw Error("expected '%s' or '%s', got %.*s. Resave your reaction with new format.", "YCR", "YR2", 3, tag);
    const int flags = _scanner.readByte();

    CrfLoader loader(_scanner);
    loader.version = version;
    if (flags & 1)
        loader.xyz_scanner = &_scanner;
    loader.loadReaction(rxn);
    // Runs only after loading, for coordinates that came without bond directions: flags 1 gets
    // here, flags 3 does not.
    if ((flags & 1) && (flags & 2) == 0)
        rxn.markStereocenterBonds();
}
