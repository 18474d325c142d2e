/*
 * Writes the tag and a flags byte, then has a CmfSaver put the molecule, and on request its
 * coordinates, into the same output.
 */
#include "formats/ycm_saver.h"

#include <cstring>

#include "base/output.h"
#include "formats/cmf_saver.h"

using namespace velmor;

YcmSaver::YcmSaver(Output& output) : _output(output)
{
}

bool YcmSaver::checkTag(const char* prefix)
{
    return std::strncmp(prefix, "YCM", 3) == 0 || std::strncmp(prefix, "YM2", 3) == 0;
}

void YcmSaver::saveMolecule(Molecule& mol)
{
    _output.write("YM2", 3);
    // Bit 0 announces coordinates and bit 1 bond directions, so with both options set the byte is
    // 3.
    _output.writeByte(static_cast<unsigned char>((write_coordinates ? 1 : 0) | (keep_bond_directions ? 2 : 0)));
    CmfSaver saver(_output);
    saver.keep_bond_directions = keep_bond_directions;
    saver.keep_highlighting = keep_highlighting;
    saver.keep_mapping = keep_mapping;
    saver.saveMolecule(mol);
    if (write_coordinates)
        saver.saveXyz(_output);
}
