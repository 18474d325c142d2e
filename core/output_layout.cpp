#include "output_layout.h"

#include "base/array_output.h"
#include "formats/molfile_saver.h"
#include "layout/molecule_layout.h"
#include "layout/reaction_diagram_layout.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "reaction/base_reaction.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // Wedges follow the new drawing: old directions belonged to no drawing at all.
        void markStereoBonds(BaseMolecule& molecule)
        {
            molecule.clearBondDirections();
            molecule.stereocenters.markBonds(molecule);
            molecule.alleneStereo.markBonds(molecule);
        }
    }

    void layOutIfUndrawn(BaseMolecule& molecule)
    {
        if (BaseMolecule::hasCoord(molecule))
            return;
        MoleculeLayout layout(molecule, false);
        layout.make();
        markStereoBonds(molecule);
    }

    void layOutIfUndrawn(BaseReaction& reaction)
    {
        if (BaseReaction::haveCoord(reaction))
            return;
        ReactionDiagramLayout layout(reaction, false);
        layout.make();
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
            markStereoBonds(reaction.getBaseMolecule(i));
    }

    void writeHighlightedTarget(Molecule& target, const Array<int>* savedBondOrders, Array<char>& buffer)
    {
        layOutIfUndrawn(target);
        if (savedBondOrders != nullptr)
            Molecule::loadBondOrders(target, *savedBondOrders);
        ArrayOutput output(buffer);
        MolfileSaver saver(output);
        saver.saveMolecule(target);
    }
}
