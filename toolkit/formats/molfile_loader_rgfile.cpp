// MolfileLoader, V2000 R-group files: the member structures that follow the root
// structure, each read by a nested loader into a fragment of its R-group.
#include "formats/molfile_loader.h"

#include <cstring>

#include "base/scanner.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"

namespace velmor
{
    void MolfileLoader::_readRGroups2000()
    {
        char marker[6];
        while (!_scanner.isEOF())
        {
            std::memset(marker, 0, sizeof(marker));
            _scanner.readCharsFlexible(4, marker);

            if (std::strncmp(marker, "$RGP", 4) == 0)
            {
                _scanner.skipLine();
                _scanner.skipSpace();
                const int number = _readInt(_scanner);
                _scanner.skipLine();
                // R-sites can name R-groups 1 to 32 only; a larger number would merely
                // make the molecule allocate that many empty R-groups.
                if (number < 1 || number > 32)
                    throw Error("invalid R-group number: %d", number);
                RGroup& rgroup = _bmol->rgroups.getRGroup(number);

                while (!_scanner.isEOF())
                {
                    std::memset(marker, 0, sizeof(marker));
                    _scanner.readCharsFlexible(5, marker);

                    if (std::strncmp(marker, "$CTAB", 5) == 0)
                    {
                        _scanner.skipLine();
                        BaseMolecule& fragment = rgroup.addFragment(BaseMolecule::poolFactoryLike(*_bmol));

                        // Members are read with default options, whatever this loader's are.
                        MolfileLoader loader(_scanner, nullptr);
                        loader._setTarget(fragment, _qmol != nullptr);
                        loader._readCtabHeader();
                        // A V3000 version tag here still gets the V2000 reader: members of
                        // a V2000 R-group file are V2000 tables.
                        loader._readCtab2000();
                        loader._postLoad();
                    }
                    else if (std::strncmp(marker, "$END ", 5) == 0)
                    {
                        char rest[4] = {0, 0, 0, 0};
                        _scanner.readCharsFlexible(3, rest);
                        _scanner.skipLine();
                        if (std::strncmp(rest, "RGP", 3) == 0)
                            break;
                    }
                    else
                        _scanner.skipLine();
                }
            }
            else if (std::strncmp(marker, "$END", 4) == 0)
            {
                char rest[5] = {0, 0, 0, 0, 0};
                _scanner.readCharsFlexible(4, rest);
                _scanner.skipLine();
                if (std::strncmp(rest, " MOL", 4) == 0)
                    break;
            }
            else
                _scanner.skipLine();
        }
    }
}
