// InchiOutput: a borrowed view of the InChI library's atom and 0D-stereo records, whoever
// produced them (structure from InChI, structure from AuxInfo, or our own input records).
// InchiWrapper::parseInchiOutput builds a molecule from it.
#pragma once

struct tagInchiAtom;
struct tagINCHIStereo0D;

namespace velmor
{
    struct InchiOutput
    {
        const tagInchiAtom* atoms = nullptr;
        const tagINCHIStereo0D* stereo = nullptr;
        short atomCount = 0;
        short stereoCount = 0;
    };
}
