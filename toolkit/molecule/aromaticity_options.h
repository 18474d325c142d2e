// AromaticityOptions: the options record of every aromatize and dearomatize operation of
// molecules, query molecules and reactions; each aromatizer keeps its own copy.
#pragma once

namespace velmor
{
    struct AromaticityOptions
    {
        // 0: basic rules. 1: a ring atom may also carry an exocyclic C=N, C=O, C=S or S=O
        // double bond (concrete molecules), and the query pi ranges widen accordingly.
        int method = 0;
        // Read by the dearomatization only: a Kekule structure is accepted when aromatizing
        // it again makes every ring bond aromatic.
        bool dearomatize_check = true;
        // Read by the dearomatization only: several Kekule structures of one group fail.
        bool unique_dearomatization = false;
        // Atoms of superatom S-groups get no pi label (never aromatic).
        bool ignore_superatoms = false;
    };
}
