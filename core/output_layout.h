// Drawing of a structure written for display (a highlighted target, a mapped reaction) when
// it was read without coordinates: laid out, with its stereo marks redrawn for the layout.
#pragma once

namespace velmor
{
    template <typename T> class Array;
    class BaseMolecule;
    class BaseReaction;
    class Molecule;
    class RingDrawingMemo;
}

namespace zolta
{
    // Leaves a structure that has coordinates as it is. ringDrawings: the session's (see
    // ZoltaContext::ringDrawings), or null to draw every ring anew.
    void layOutIfUndrawn(velmor::BaseMolecule& molecule, velmor::RingDrawingMemo* ringDrawings);
    void layOutIfUndrawn(velmor::BaseReaction& reaction, velmor::RingDrawingMemo* ringDrawings);

    // The Molfile of a matched target, drawn if need be; savedBondOrders, when given, are the
    // target's own orders, put back over those the match left.
    void writeHighlightedTarget(velmor::Molecule& target, const velmor::Array<int>* savedBondOrders,
                                velmor::RingDrawingMemo* ringDrawings, velmor::Array<char>& buffer);
}
