/*
 * Arranges the molecules of a reaction in a row and rebuilds the arrow and plus signs from where
 * they end up. make() optionally lays out each molecule, describes the row to a Metalayout as
 * molecule and space items, lets it move the molecules through two callbacks, and then calls
 * _updateMetadata(). checkAndRelayout() first tests whether the existing positions already read as
 * a row with room for an arrow, and hands over to a second ReactionDiagramLayout if they do not.
 * The spaces pushed in make() and the padding used for the arrow must agree, as both are built
 * from the same margins.
 */
#include "layout/reaction_diagram_layout.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/cancellation_handler.h"
#include "layout/molecule_layout.h"
#include "molecule/base_molecule.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "reaction/base_reaction.h"

using namespace velmor;

namespace
{
    // Text boxes are told apart by class id; their class lives with the editor objects.
    const uint32_t SIMPLE_TEXT_CID = 0x64E5B13B;

    Rect2f widened(const Rect2f& a, const Rect2f& b)
    {
        return Rect2f(Vec2f(std::min(a.left(), b.left()), std::min(a.bottom(), b.bottom())),
                      Vec2f(std::max(a.right(), b.right()), std::max(a.top(), b.top())));
    }
}

const int ReactionDiagramLayout::DEFAULT_ITERATION_LIMIT = 20;

// The negative font_size selects the fixed molecule_margin in _moleculeBox(),
// _pushReactionMolecule() and the arrow padding, instead of boxes measured from a font.
ReactionDiagramLayout::ReactionDiagramLayout(BaseReaction& reaction, bool smart)
    : component_spacing(0.5f, 0.5f), bond_length(1.0f), molecule_margin(1.3f), plus_size(1.0f), arrow_length(2.0f),
      component_margin(1.4f), preserve_molecule_layout(false), iteration_limit(0), ring_drawings(nullptr),
      _smart(smart), orientation_mode(0), _reaction(reaction), font_size(-1.0f),
      _thread_handler(getCancellationHandler()), _cancellation(_thread_handler.get())
{
    units_options.bond_length = 1.0f;
    units_options.component_margin = 1.4f;
}

// component_margin reads the options parameter and not units_options, because units_options is
// declared later in the class and is not yet initialised at that point. A font ratio of at least
// 1e-6 switches the boxes to label-based measuring and drops the molecule_margin spaces.
ReactionDiagramLayout::ReactionDiagramLayout(BaseReaction& reaction, bool smart, const DrawingUnitsOptions& options)
    : component_spacing(0.5f, 0.5f), bond_length(1.0f), molecule_margin(0.5f), plus_size(0.5f), arrow_length(1.0f),
      component_margin(options.lengthRatio()), preserve_molecule_layout(false), iteration_limit(0),
      ring_drawings(nullptr), _smart(smart), orientation_mode(0), units_options(options), _reaction(reaction),
      font_size(options.fontRatio()), _thread_handler(getCancellationHandler()), _cancellation(_thread_handler.get())
{
}

ReactionDiagramLayout::~ReactionDiagramLayout() = default;

// The handler must outlive its use here, since a plain pointer is stored. Null turns polling off.
// The handler taken from the thread in the constructor stays referenced by _thread_handler but is
// no longer asked.
void ReactionDiagramLayout::setCancellationHandler(CancellationHandler* handler)
{
    _cancellation = handler;
}

// A retrosynthetic reaction is drawn with its product first, so layout code asks for the first and
// second side rather than for reactants and products.
int ReactionDiagramLayout::_firstSide() const
{
    return _reaction.isRetrosyntetic() ? BaseReaction::PRODUCT : BaseReaction::REACTANT;
}

int ReactionDiagramLayout::_secondSide() const
{
    return _reaction.isRetrosyntetic() ? BaseReaction::REACTANT : BaseReaction::PRODUCT;
}

int ReactionDiagramLayout::_limit() const
{
    return iteration_limit > 0 ? iteration_limit : DEFAULT_ITERATION_LIMIT;
}

void ReactionDiagramLayout::_pollCancellation()
{
    if (_cancellation != nullptr && _cancellation->isCancelled())
        throw Error("Reaction layout has been cancelled: %s", _cancellation->cancelledRequestMessage());
}

// Molecules must have their final shape before the row is described, because the items record
// their boxes. The metadata comes last, because the arrow and plus signs are derived from the
// positions that process() has set.
void ReactionDiagramLayout::make()
{
    MetaDataStorage& meta = _reaction.meta();
    // A drawing with its own graphics or several arrows is not ours to rearrange.
    if (meta.getNonChemicalMetaCount() > 0 || meta.getMetaCount(ReactionArrowObject::CID) > 1)
        return;
    if (!preserve_molecule_layout)
        for (int i = _reaction.begin(); i != _reaction.end(); i = _reaction.next(i))
        {
            _pollCancellation();
            MoleculeLayout layout(_reaction.getBaseMolecule(i), _smart);
            layout.iteration_limit = _limit();
            layout.orientation_mode = orientation_mode;
            layout.bond_length = bond_length;
            layout.has_component_spacing = true;
            layout.component_spacing = component_spacing;
            layout.ring_drawings = ring_drawings;
            layout.setCancellationHandler(_cancellation);
            layout.make();
        }

    Metalayout::LayoutLine& line = _metalayout.newLine();
    _pushSide(line, _firstSide());
    if (_reaction.catalystCount() > 0)
    {
        // Two margins on either side of the catalysts: one separates the arrow from the
        // neighbouring molecule, the other lets the arrow reach past the catalysts.
        _pushSpace(line, component_margin);
        _pushSpace(line, component_margin);
        for (int i = _reaction.catalystBegin(); i != _reaction.catalystEnd(); i = _reaction.catalystNext(i))
        {
            if (i != _reaction.catalystBegin())
                _pushSpace(line, component_margin);
            _pushReactionMolecule(line, i, true);
        }
        _pushSpace(line, component_margin);
        _pushSpace(line, component_margin);
    }
    else
        _pushSpace(line, 2 * component_margin + arrow_length);
    _pushSide(line, _secondSide());

    if (_reaction.undefinedCount() > 0)
    {
        // Extra distance between lines, added just when there are lines below the main row.
        _metalayout.vertical_interval_factor += component_margin + 2.5f;
        const bool has_reactants = _reaction.reactantsCount() > 0;
        float w0 = 0, h0 = 0;
        Rect2f box;
        if (has_reactants)
        {
            _reaction.getBaseMolecule(_reaction.reactantBegin()).getBoundingBox(box);
            w0 = box.width();
        }
        else if (_reaction.productsCount() > 0)
        {
            _reaction.getBaseMolecule(_reaction.productBegin()).getBoundingBox(box);
            // Despite its name, h0 holds a width, that of the first product.
            h0 = box.width();
        }
        for (int i = _reaction.undefinedBegin(); i != _reaction.undefinedEnd(); i = _reaction.undefinedNext(i))
        {
            _reaction.getBaseMolecule(i).getBoundingBox(box, Vec2f(0.5f, 0.5f));
            Metalayout::LayoutLine& extra = _metalayout.newLine();
            // The offset depends on the width of the first reactant: 5 wide with an undefined
            // molecule 3 wide gives 2. Without reactants w0 is 0 and the product width is taken
            // off as well, so a product 4 wide gives 0 - 3 - 4 = -7.
            extra.offset = w0 - box.width();
            if (!has_reactants)
                extra.offset -= h0;
            _pushReactionMolecule(extra, i, false);
        }
    }

    _metalayout.bond_length = bond_length;
    _metalayout.horizontal_interval_factor = component_margin;
    // The callbacks are static, so they get back to this object through context. It has to be set
    // before process() runs.
    _metalayout.context = this;
    _metalayout.cb_getMol = cb_getMol;
    _metalayout.cb_process = cb_process;
    _metalayout.prepare();
    _metalayout.scaleMoleculesSize();
    _metalayout.calcContentSize();
    _metalayout.process();
    _updateMetadata();
}

// Reserves room for the plus signs without creating them; _sideBoundingBox() later finds their
// places from the gaps. With the first constructor's values the three spaces come to 1.4 + 1.0 +
// 1.4 = 3.8. An empty side pushes nothing.
void ReactionDiagramLayout::_pushSide(Metalayout::LayoutLine& line, int side_mask)
{
    const int first = _reaction.sideBegin(side_mask);
    for (int c = first; c < _reaction.sideEnd(); c = _reaction.sideNext(side_mask, c))
    {
        if (c != first)
        {
            _pushSpace(line, component_margin);
            _pushSpace(line, plus_size);
            _pushSpace(line, component_margin);
        }
        _pushReactionMolecule(line, c, false);
    }
}

void ReactionDiagramLayout::_pushSpace(Metalayout::LayoutLine& line, float width)
{
    std::unique_ptr<Metalayout::LayoutItem> item(new Metalayout::LayoutItem());
    item->type = Metalayout::LayoutItem::ITEM_TYPE_SPACE;
    // cb_process() skips items without a fragment, so a space takes up width but moves no
    // molecule.
    item->fragment = false;
    item->scaled_size.set(width, 0);
    line.items.push_back(std::move(item));
}

// Both the row items and the later arrow and plus positions take their boxes from here, which
// keeps the two stages consistent. Any font_size below 1e-6, including the default of -1, means
// that no font is set.
void ReactionDiagramLayout::_moleculeBox(BaseMolecule& molecule, Rect2f& box)
{
    if (font_size < 1e-6f)
        molecule.getBoundingBox(box, Vec2f(molecule_margin, molecule_margin));
    else
        molecule.getBoundingBox(font_size, static_cast<BaseMolecule::LABEL_MODE>(units_options.label_mode), box);
}

void ReactionDiagramLayout::_pushReactionMolecule(Metalayout::LayoutLine& line, int index, bool above)
{
    // The same font test decides the padding in _updateMetadata(). If one changes without the
    // other, the arrow no longer fits the gap reserved for it.
    if (font_size < 1e-6f)
        _pushSpace(line, molecule_margin);
    std::unique_ptr<Metalayout::LayoutItem> item(new Metalayout::LayoutItem());
    item->type = Metalayout::LayoutItem::ITEM_TYPE_MOLECULE;
    item->fragment = true;
    // The reaction index comes back as the id in cb_getMol() and selects the molecule in
    // cb_process().
    item->id = index;
    item->vertical_alignment = above ? 1 : 0;
    Rect2f box;
    _moleculeBox(_reaction.getBaseMolecule(index), box);
    item->min = box.leftBottom();
    item->max = box.rightTop();
    line.items.push_back(std::move(item));
    if (font_size < 1e-6f)
        _pushSpace(line, molecule_margin);
}

// Joins the boxes of a side and appends one plus position per neighbouring pair, so three
// molecules give two. For an empty side box is left as it was, so callers check for molecules
// first. Catalysts get a box but no plus signs.
void ReactionDiagramLayout::_sideBoundingBox(std::vector<Vec2f>& plus_positions, Rect2f& box, int side_mask)
{
    bool first = true;
    Rect2f previous;
    for (int i = _reaction.sideBegin(side_mask); i < _reaction.sideEnd(); i = _reaction.sideNext(side_mask, i))
    {
        Rect2f current;
        _moleculeBox(_reaction.getBaseMolecule(i), current);
        box = first ? current : widened(box, current);
        // The plus sits halfway across the gap, at the middle height of the left-hand molecule: a
        // right edge at 3 and the next left edge at 9 put it at x = 6.
        if (side_mask != BaseReaction::CATALYST && !first)
            plus_positions.push_back(Vec2f((previous.right() + current.left()) / 2,
                                           (previous.bottom() + previous.top()) / 2));
        previous = current;
        first = false;
    }
}

void ReactionDiagramLayout::_updateMetadata()
{
    MetaDataStorage& meta = _reaction.meta();
    int arrow_type = ReactionArrowObject::OPEN_ANGLE;
    float arrow_height = 0;
    if (meta.getMetaCount(ReactionArrowObject::CID) > 0)
    {
        // The arrow's type and height are copied out before resetReactionData(), so the new arrow
        // keeps the look of the old one while its position is worked out afresh.
        const auto& arrow = static_cast<const ReactionArrowObject&>(meta.getMetaObject(ReactionArrowObject::CID, 0));
        arrow_type = arrow.arrowType();
        arrow_height = arrow.height();
        meta.resetReactionData();
    }

    const int first_side = _firstSide();
    const int second_side = _secondSide();
    const bool has_first = _reaction.sideBegin(first_side) < _reaction.sideEnd();
    const bool has_second = _reaction.sideBegin(second_side) < _reaction.sideEnd();
    Rect2f a, b;
    std::vector<Vec2f> pluses;
    if (has_first)
        _sideBoundingBox(pluses, a, first_side);
    if (has_second)
        _sideBoundingBox(pluses, b, second_side);
    // Used just when a side is missing. With both sides present the length follows from the gap
    // between them.
    float arrow_width = arrow_length;
    if (_reaction.catalystCount() > 0)
    {
        Rect2f c;
        std::vector<Vec2f> unused;
        _sideBoundingBox(unused, c, BaseReaction::CATALYST);
        arrow_width = c.width();
    }
    for (const Vec2f& p : pluses)
        meta.addMetaObject(new ReactionPlusObject(p), false);

    // Distance between a molecule box and the arrow end, matching the spaces pushed next to each
    // molecule in make().
    const float pad = component_margin + (font_size < 1e-6f ? molecule_margin : 0.0f);
    const float a_middle = (a.bottom() + a.top()) / 2;
    const float b_middle = (b.bottom() + b.top()) / 2;
    Vec2f begin, end;
    if (has_first && has_second)
    {
        if (b.left() > a.right())
        {
            begin.set(a.right() + pad, a_middle);
            end.set(b.left() - pad, b_middle);
        }
        else
        {
            begin.set(b.left() - pad, a_middle);
            end.set(a.right() + pad, b_middle);
        }
    }
    else if (has_second)
    {
        // With no first side the arrow is built backwards from its head, one pad before the second
        // side. Its length is the catalyst width, or arrow_length without catalysts, plus a pad at
        // both ends.
        end.set(b.left() - pad, b_middle);
        begin.set(end.x - arrow_width - 2 * pad, end.y);
    }
    else
    {
        begin.set(a.right() + pad, a_middle);
        end.set(begin.x + arrow_width + 2 * pad, begin.y);
    }
    meta.addMetaObject(new ReactionArrowObject(arrow_type, begin, end, arrow_height), false);
}

// Leaves a reaction alone if it already has an arrow, graphics or text. Otherwise it looks for a
// reason to relayout, from cheap tests to costlier ones, and stops at the first. A missing side is
// reason enough, as there is no gap to place an arrow in.
void ReactionDiagramLayout::checkAndRelayout()
{
    MetaDataStorage& meta = _reaction.meta();
    if (meta.getMetaCount(ReactionArrowObject::CID) > 0 || meta.getMetaCount(SimpleGraphicsObject::CID) > 0 ||
        meta.getMetaCount(SIMPLE_TEXT_CID) > 0 || meta.getMetaCount(ReactionMultitailArrowObject::CID) > 0)
        return;

    bool relayout = _reaction.reactantsCount() == 0 || _reaction.productsCount() == 0;
    if (!relayout)
    {
        std::vector<Rect2f> boxes;
        float previous_left = 0, previous_right = 0;
        float first_right = 0, second_left = 0;
        bool any = false;
        const int sides[] = {_firstSide(), _secondSide()};
        for (int s = 0; s < 2 && !relayout; s++)
        {
            bool first_of_side = true;
            for (int i = _reaction.sideBegin(sides[s]); i < _reaction.sideEnd() && !relayout;
                 i = _reaction.sideNext(sides[s], i))
            {
                Rect2f box;
                _reaction.getBaseMolecule(i).getBoundingBox(box);
                boxes.push_back(box);
                if (any)
                {
                    // Both edges must advance strictly from molecule to molecule in drawing order,
                    // across the two sides. A box nested inside the previous one fails, since its
                    // right edge does not advance.
                    if (!(box.left() > previous_left && box.right() > previous_right))
                        relayout = true;
                    // The arrow needs room between the sides.
                    if (s == 1 && first_of_side && box.left() - previous_left < arrow_length)
                        relayout = true;
                }
                // The first box sets the value outright. Starting from the initial 0 would give a
                // wrong edge for a side that lies wholly at negative x.
                if (s == 0)
                    first_right = any ? std::max(first_right, box.right()) : box.right();
                else
                    second_left = first_of_side ? box.left() : std::min(second_left, box.left());
                previous_left = box.left();
                previous_right = box.right();
                any = true;
                first_of_side = false;
            }
        }
        if (!relayout)
        {
            // boxes cannot be empty here, because both sides have molecules. Boxes spanning 0 to 2
            // and 3 to 5 in height have a lowest top of 2 below a highest bottom of 3, so no
            // horizontal line meets both and the row is laid out again.
            float lowest_top = boxes[0].top(), highest_bottom = boxes[0].bottom();
            for (const Rect2f& box : boxes)
            {
                lowest_top = std::min(lowest_top, box.top());
                highest_bottom = std::max(highest_bottom, box.bottom());
            }
            // No horizontal band crosses every box, or two boxes overlap.
            relayout = _boxesOverlap(boxes) || lowest_top < highest_bottom;
        }
        if (!relayout)
        {
            // The gap must hold the arrow and a pad at both ends. With the first constructor's
            // values that is 2.0 + 2 * 2.7 = 7.4, the same gap that make() reserves.
            const float pad = component_margin + (font_size < 1e-6f ? molecule_margin : 0.0f);
            relayout = arrow_length > second_left - first_right - 2 * pad;
        }
    }
    if (!relayout)
    {
        _updateMetadata();
        return;
    }

    // A separate object does the work, so the settings of this one stay as the caller left them.
    ReactionDiagramLayout again(_reaction, true);
    again.component_spacing.set(0.5f, 0.5f);
    again.bond_length = 1.0f;
    again.molecule_margin = 0.5f;
    again.plus_size = 0.5f;
    again.arrow_length = 1.0f;
    again.component_margin = units_options.lengthRatio();
    again.iteration_limit = 0;
    again.orientation_mode = 0;
    again.units_options = units_options;
    again.font_size = units_options.fontRatio();
    again.setCancellationHandler(_cancellation);
    // make() then keeps the shape of the molecules and just moves them into the row.
    again.preserve_molecule_layout = true;
    // Molecules whose atoms all sit on one point have no drawing worth keeping.
    for (int i = _reaction.begin(); i != _reaction.end(); i = _reaction.next(i))
    {
        BaseMolecule& molecule = _reaction.getBaseMolecule(i);
        // Single atoms are exempt, as they have no bond length to measure. One collapsed molecule
        // is enough to have all of them laid out again, because the flag covers the whole
        // reaction.
        if (molecule.vertexCount() > 1 && Metalayout::getTotalMoleculeBondLength(molecule) <= 0)
        {
            again.preserve_molecule_layout = false;
            break;
        }
    }
    again.make();
}

// Sweeps a vertical line from left to right and keeps the height spans of the boxes it currently
// crosses. Those spans never overlap one another, since the sweep returns at the first overlap, so
// a new span has to be compared with its two neighbours in order and no others.
bool ReactionDiagramLayout::_boxesOverlap(const std::vector<Rect2f>& boxes)
{
    struct Event
    {
        float x;
        bool is_end;
        std::pair<float, float> span;
        float right;
    };
    std::vector<Event> events;
    for (const Rect2f& box : boxes)
    {
        events.push_back({box.left(), false, {box.bottom(), box.top()}, box.right()});
        events.push_back({box.right(), true, {box.bottom(), box.top()}, box.right()});
    }
    // Boxes that only touch do not overlap: an end at x goes before a start at x.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.x != b.x)
            return a.x < b.x;
        return a.is_end && !b.is_end;
    });
    // A multiset, because equal spans can be active together: two boxes of zero height at the same
    // level do not count as overlapping.
    std::multiset<std::pair<float, float>> active;
    for (const Event& e : events)
    {
        if (e.is_end)
        {
            // Erasing through the iterator removes a single entry; erasing by value would drop all
            // equal spans.
            const auto found = active.find(e.span);
            if (found != active.end())
                active.erase(found);
            continue;
        }
        // With 0 to 2 and 5 to 6 active, a new span of 1 to 3 finds 5 to 6 as next and 0 to 2
        // before it. The earlier one ends at 2, above 1, so they overlap. The strict comparisons
        // let spans touch.
        const auto next = active.lower_bound(e.span);
        if (next != active.begin() && std::prev(next)->second > e.span.first)
            return true;
        if (next != active.end() && e.span.second > next->first)
            return true;
        // A box without width has had its end event already (ends go first at equal x), so
        // it is checked but never becomes active: left active it would never be removed.
        if (e.x < e.right)
            active.insert(e.span);
    }
    return false;
}

BaseMolecule& ReactionDiagramLayout::cb_getMol(int id, void* context)
{
    return static_cast<ReactionDiagramLayout*>(context)->_reaction.getBaseMolecule(id);
}

// Called by the Metalayout with the place of an item; context is the object that make()
// registered.
void ReactionDiagramLayout::cb_process(Metalayout::LayoutItem& item, const Vec2f& position, void* context)
{
    if (!item.fragment)
        return;
    ReactionDiagramLayout& self = *static_cast<ReactionDiagramLayout*>(context);
    // Molecules are centred vertically on the line.
    self._metalayout.adjustMol(self._reaction.getBaseMolecule(item.id), item.min,
                               Vec2f(position.x, position.y - item.scaled_size.y / 2));
}
