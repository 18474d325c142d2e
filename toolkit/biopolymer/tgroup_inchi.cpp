#include "biopolymer/tgroup_inchi.h"

#include "base/string_output.h"
#include "descriptors/molecule_inchi.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"

namespace velmor
{
    std::string tgroupInChI(const TGroup& tgroup)
    {
        std::string text;
        if (!tgroup.fragment)
            return text;
        // The layers are computed on a copy: building them normalises the molecule's stereo.
        Molecule copy;
        copy.clone(tgroup.fragment->asMolecule(), nullptr, nullptr);
        StringOutput output(text);
        MoleculeInChI inchi(output);
        inchi.outputInChI(copy);
        return text;
    }
}
