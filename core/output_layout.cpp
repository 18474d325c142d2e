#include "output_layout.h"

#include "base/array_output.h"
#include "base/cancellation_handler.h"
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
        // Past this many atoms a structure is written undrawn: the layout's search for the
        // best place of each new part compares it with the whole drawing, so its time rises
        // with the square of the atoms (about 3 s for a 10,000-atom chain, 7 s for as many
        // atoms in rings), and a structure that large is read by programs rather than looked
        // at. Its stereo stays in what the writers keep without coordinates: atom parities,
        // the atom orders of CML, cis-trans records.
        constexpr int MAX_LAID_OUT_ATOMS = 10000;

        // Wedges follow the new drawing: old directions belonged to no drawing at all.
        void markStereoBonds(BaseMolecule& molecule)
        {
            molecule.clearBondDirections();
            molecule.stereocenters.markBonds(molecule);
            molecule.alleneStereo.markBonds(molecule);
        }
    }

    void layOutIfUndrawn(BaseMolecule& molecule, RingDrawingMemo* ringDrawings)
    {
        if (BaseMolecule::hasCoord(molecule) || molecule.vertexCount() > MAX_LAID_OUT_ATOMS)
            return;
        MoleculeLayout layout(molecule, false);
        layout.ring_drawings = ringDrawings;
        layout.setCancellationHandler(getCancellationHandler().get());
        layout.make();
        markStereoBonds(molecule);
    }

    void layOutIfUndrawn(BaseReaction& reaction, RingDrawingMemo* ringDrawings)
    {
        if (BaseReaction::haveCoord(reaction))
            return;
        int atoms = 0;
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
            atoms += reaction.getBaseMolecule(i).vertexCount();
        if (atoms > MAX_LAID_OUT_ATOMS)
            return;
        ReactionDiagramLayout layout(reaction, false);
        layout.ring_drawings = ringDrawings;
        layout.make();
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
            markStereoBonds(reaction.getBaseMolecule(i));
    }

    void writeHighlightedTarget(Molecule& target, const Array<int>* savedBondOrders, RingDrawingMemo* ringDrawings,
                                Array<char>& buffer)
    {
        layOutIfUndrawn(target, ringDrawings);
        if (savedBondOrders != nullptr)
            Molecule::loadBondOrders(target, *savedBondOrders);
        ArrayOutput output(buffer);
        MolfileSaver saver(output);
        saver.saveMolecule(target);
    }
}
