// ReactionDiagramLayout: draws a single-step reaction in one row: the molecules of the first
// side, the arrow (with the catalysts above it), the molecules of the second side, molecules
// of undefined role in lines below, and new arrow and "+" objects between them. The core
// calls make() before writing a mapped reaction without coordinates; checkAndRelayout()
// keeps a usable existing drawing and only adds its arrow and "+" objects.
#pragma once

#include <memory>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/rect2f.h"
#include "base/vec2f.h"
#include "layout/drawing_units_options.h"
#include "layout/metalayout.h"

namespace velmor
{
    class BaseMolecule;
    class BaseReaction;
    class CancellationHandler;
    class RingDrawingMemo;

    class ReactionDiagramLayout
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction_diagram_layout: ");

        // The bound the molecule layouts refine within when no positive limit is set.
        static const int DEFAULT_ITERATION_LIMIT;

        ReactionDiagramLayout(BaseReaction& reaction, bool smart);
        ReactionDiagramLayout(BaseReaction& reaction, bool smart, const DrawingUnitsOptions& options);
        ~ReactionDiagramLayout();

        ReactionDiagramLayout(const ReactionDiagramLayout&) = delete;
        ReactionDiagramLayout& operator=(const ReactionDiagramLayout&) = delete;

        void make();
        void checkAndRelayout();
        // Not owned. Starts as the calling thread's current handler; polled before each
        // molecule and handed to every molecule layout.
        void setCancellationHandler(CancellationHandler* handler);

        Vec2f component_spacing;
        float bond_length;
        float molecule_margin;
        float plus_size;
        float arrow_length;
        float component_margin;
        bool preserve_molecule_layout;
        // Handed to every molecule layout; 0 or less means DEFAULT_ITERATION_LIMIT, so the
        // refinement of a reaction always has a bound.
        int iteration_limit;
        // Not owned; handed to every molecule layout (null: every ring drawn anew).
        RingDrawingMemo* ring_drawings;

    protected:
        bool _smart;

    public:
        int orientation_mode;
        DrawingUnitsOptions units_options;

    protected:
        // The reactant or product mask of the first and the second side.
        int _firstSide() const;
        int _secondSide() const;
        int _limit() const;
        // A side's molecules in index order with "+" spaces between them.
        void _pushSide(Metalayout::LayoutLine& line, int side_mask);
        void _pushReactionMolecule(Metalayout::LayoutLine& line, int index, bool above);
        void _pushSpace(Metalayout::LayoutLine& line, float width);
        void _moleculeBox(BaseMolecule& molecule, Rect2f& box);
        void _sideBoundingBox(std::vector<Vec2f>& plus_positions, Rect2f& box, int side_mask);
        void _updateMetadata();
        void _pollCancellation();
        static bool _boxesOverlap(const std::vector<Rect2f>& boxes);
        static BaseMolecule& cb_getMol(int id, void* context);
        static void cb_process(Metalayout::LayoutItem& item, const Vec2f& position, void* context);

        BaseReaction& _reaction;
        Metalayout _metalayout;

    public:
        float font_size;

    protected:
        std::shared_ptr<CancellationHandler> _thread_handler;
        CancellationHandler* _cancellation;
    };
}
