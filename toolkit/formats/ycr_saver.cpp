/*
 * Writes the tag and a flags byte, then hands its options to a CrfSaver that appends the reaction
 * to the same output.
 */
#include "formats/ycr_saver.h"

#include <cstring>

#include "base/output.h"
#include "formats/crf_saver.h"

using namespace velmor;

YcrSaver::YcrSaver(Output& output) : _output(output)
{
}

bool YcrSaver::checkTag(const char* prefix)
{
    return std::strncmp(prefix, "YCR", 3) == 0 || std::strncmp(prefix, "YR2", 3) == 0;
}

void YcrSaver::saveReaction(Reaction& rxn)
{
    _output.write("YR2", 3);
    _output.writeByte(static_cast<unsigned char>((write_coordinates ? 1 : 0) | (keep_bond_directions ? 2 : 0)));
    CrfSaver saver(_output);
    // Must be set before saveReaction; it points at the container's own output, in step with bit 0
    // of the flags.
    if (write_coordinates)
        saver.xyz_output = &_output;
    saver.keep_bond_directions = keep_bond_directions;
    saver.keep_highlighting = keep_highlighting;
    saver.keep_mapping = keep_mapping;
    saver.saveReaction(rxn);
}
