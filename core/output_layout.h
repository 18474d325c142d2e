// Drawing of a structure written for display (a highlighted target, a mapped reaction) when
// it was read without coordinates: laid out, with its stereo marks redrawn for the layout.
#pragma once

namespace velmor
{
    class BaseMolecule;
    class BaseReaction;
}

namespace zolta
{
    // Leaves a structure that has coordinates as it is.
    void layOutIfUndrawn(velmor::BaseMolecule& molecule);
    void layOutIfUndrawn(velmor::BaseReaction& reaction);
}
