/*
 * Checks a three-character tag, reads a flags byte and lets CmfLoader read the molecule, then any
 * coordinates, from the same scanner, so the order of the reads must not change.
 */
#include "formats/ycm_loader.h"

#include <cstring>

#include "base/scanner.h"
#include "formats/cmf_loader.h"
#include "molecule/molecule.h"

using namespace velmor;

YcmLoader::YcmLoader(Scanner& scanner) : _scanner(scanner)
{
}

void YcmLoader::loadMolecule(Molecule& mol)
{
    char tag[3];
    _scanner.readCharsFix(3, tag);
    int version = 0;
    if (std::memcmp(tag, "YM2", 3) == 0)
        version = 2;
    else if (std::memcmp(tag, "YCM", 3) == 0)
        version = 1;
    else
        throw Error("expected '%s' or '%s', got %.*s. Resave your molecule with new format.", "YCM", "YM2", 3, tag);
    const int flags = _scanner.readByte();

    CmfLoader loader(_scanner);
    loader.format_version = version;
    loader.loadMolecule(mol);
    if (flags & 1)
    {
        loader.loadXyz(_scanner);
        // Flags of 1 rebuild the bond marks from the stereocentres and allenes; flags of 3 leave
        // them as loaded.
        if ((flags & 2) == 0)
        {
            mol.clearBondDirections();
            mol.stereocenters.markBonds(mol);
            mol.alleneStereo.markBonds(mol);
        }
    }
}
