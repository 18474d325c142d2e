// Graphics and arrows: lines, rectangles and ovals, reaction arrows drawn as graphics or
// as arrow elements (one arrow for a pair that supersedes each other), and plus symbols.
#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"
#include "cdx/cdx_enumerations.h"
#include "cdx/cdx_value_text.h"
#include "cdx/cdxml_loader_walk.h"
#include "cdx/molecule_cdxml_loader.h"
#include "molecule/meta_object.h"

using namespace velmor;

namespace
{
    // The GRAPHIC_ values are compared with what the name tables return and are also stored in
    // _graphics as the shape kind, so changing one affects whoever reads those records.
    constexpr int GRAPHIC_LINE = 1;
    constexpr int GRAPHIC_ARC = 2;
    constexpr int GRAPHIC_RECTANGLE = 3;
    constexpr int GRAPHIC_OVAL = 4;
    constexpr int GRAPHIC_SYMBOL = 7;
    constexpr int SYMBOL_PLUS = 8;
    constexpr int ARROW_NO_HEAD = 0;
    constexpr int ARROW_FULL_HEAD = 2;
    constexpr int ARROW_RESONANCE = 4;
    constexpr int ARROW_EQUILIBRIUM = 8;
    constexpr int ARROW_RETROSYNTHETIC = 32;
}

// Collects all properties before deciding anything, because the meaning of one depends on others
// that may come later in the element.
void MoleculeCdxmlLoader::_onGraphic(BaseCDXElement& element)
{
    // Zero means that no other element supersedes this graphic.
    CdxId superseding = 0;
    Vec2f first, second;
    int kind = 0;
    int symbol = 0;
    // A line with a head size but no ArrowType therefore counts as having a full head and becomes
    // a filled triangle arrow.
    int arrow = ARROW_FULL_HEAD;
    int headSize = 0;
    Vec3f centre, major, minor;
    cdxwalk::forEachProperty<Error>(element, *_cancellation, [&](const std::string& name, BaseCDXProperty& property) {
        if (name == "SupersededBy")
            superseding = cdxtext::toId(property.value());
        else if (name == "BoundingBox")
            _readBox(property.value(), first, second);
        else if (name == "GraphicType")
            kind = cdxtext::named(cdx::str_to_graphic_type, property.value(), "a graphic type");
        else if (name == "SymbolType")
            symbol = cdxtext::named(cdx::str_to_symbol_type, property.value(), "a symbol type");
        else if (name == "ArrowType")
            arrow = cdxtext::named(cdx::str_to_arrow_type, property.value(), "an arrow type");
        else if (name == "HeadSize")
            headSize = cdxtext::toInt(property.value());
        else if (name == "Center3D")
            centre = _readPoint3(property.value(), "Not enough coordinates");
        else if (name == "MajorAxisEnd3D")
            major = _readPoint3(property.value(), "Not enough coordinates");
        else if (name == "MinorAxisEnd3D")
            minor = _readPoint3(property.value(), "Not enough coordinates");
    });

    // A graphic without a GraphicType keeps kind 0 and falls to the default branch, which adds
    // nothing.
    switch (kind)
    {
    case GRAPHIC_LINE:
        // Without a head size this is a plain line, whatever ArrowType says.
        if (headSize == 0)
            _graphics.push_back({first, second, GRAPHIC_LINE});
        else if (arrow != ARROW_NO_HEAD && superseding == 0)
        {
            // Open angle is the fallback for arrow types not matched below.
            int type = ReactionArrowObject::OPEN_ANGLE;
            if (arrow == ARROW_FULL_HEAD)
                type = ReactionArrowObject::FILLED_TRIANGLE;
            else if (arrow == ARROW_RESONANCE)
                type = ReactionArrowObject::BOTH_ENDS_FILLED_TRIANGLE;
            else if (arrow == ARROW_EQUILIBRIUM)
                type = ReactionArrowObject::EQUILIBRIUM_FILLED_HALF_BOW;
            // The end points go in second first, the reverse of the order used for a plain line
            // above.
            _arrows.push_back({second, first, type});
        }
        else if (arrow == ARROW_RETROSYNTHETIC && superseding != 0)
        {
            // The pair may be read in either order: erase drops an arrow element already stored,
            // and the remembered id makes _onArrow skip one that comes later. The id can remain in
            // _arrow_element_order, so a walk over that list must expect ids without a record.
            _arrow_elements.erase(superseding);
            _superseded_arrow_ids.insert(superseding);
            _arrows.push_back({second, first, ReactionArrowObject::RETROSYNTHETIC});
        }
        break;
    case GRAPHIC_ARC:
    case GRAPHIC_RECTANGLE:
        _graphics.push_back({first, second, kind});
        break;
    // BoundingBox plays no part here. With centre (5,5), major end (8,5) and minor end (5,7), the
    // corners are (8,7) and (2,3).
    case GRAPHIC_OVAL:
        // The axes are taken as horizontal and vertical: one corner at the axis ends, the
        // other mirrored through the centre.
        _graphics.push_back({Vec2f(major.x, minor.y), Vec2f(2 * centre.x - major.x, 2 * centre.y - minor.y),
                             GRAPHIC_OVAL});
        break;
    case GRAPHIC_SYMBOL:
        if (symbol == SYMBOL_PLUS)
        {
            // A plus with a "represent" child whose attribute is "Charge" is a charge sign, so it
            // must not be taken for a reaction plus.
            bool charge = false;
            cdxwalk::forEachChild(element, *_cancellation, [&](BaseCDXElement& child) {
                if (child.name() != "represent")
                    return;
                std::unique_ptr<BaseCDXProperty> attribute = child.findProperty("attribute");
                if (attribute->isValid() && attribute->value() == "Charge")
                    charge = true;
            });
            if (!charge)
            {
                // The plus is kept as the middle of its box: x edges of 10 and 14 give 12.
                const Rect2f box(first, second);
                _pluses.push_back(Vec2f((box.left() + box.right()) * 0.5f, (box.bottom() + box.top()) * 0.5f));
            }
        }
        break;
    default:
        break;
    }
}

void MoleculeCdxmlLoader::_onArrow(BaseCDXElement& element)
{
    CdxId id = 0;
    Vec3f head, tail;
    std::string arrowheadHead, arrowheadTail, arrowheadType, noGo, lineType;
    // Presence is tracked apart from the text, so an ArrowheadTail with an empty value still
    // selects the tail branch below.
    bool hasTail = false;
    Vec2f first, second;
    cdxwalk::forEachProperty<Error>(element, *_cancellation, [&](const std::string& name, BaseCDXProperty& property) {
        if (name == "id")
            id = cdxtext::toId(property.value());
        else if (name == "Head3D")
            head = _readPoint3(property.value(), "Not enough coordinates");
        else if (name == "Tail3D")
            tail = _readPoint3(property.value(), "Not enough coordinates");
        else if (name == "ArrowheadHead")
            arrowheadHead = property.value();
        else if (name == "ArrowheadTail")
        {
            arrowheadTail = property.value();
            hasTail = true;
        }
        else if (name == "ArrowheadType")
            arrowheadType = property.value();
        else if (name == "NoGo")
            noGo = property.value();
        else if (name == "LineType")
            lineType = property.value();
        else if (name == "BoundingBox")
            _readBox(property.value(), first, second);
    });
    // The id is known only after the property walk. A superseded arrow is dropped here because
    // _onGraphic has already added the retrosynthetic arrow for the pair.
    if (_superseded_arrow_ids.count(id) != 0)
        return;

    // Combinations not singled out below stay open angle, including a plain "Full" head without a
    // tail, NoGo or dashes.
    int type = ReactionArrowObject::OPEN_ANGLE;
    if (hasTail)
    {
        // Two "Full" ends without NoGo give a double-headed arrow, but only while LineType is
        // absent or empty; with a line type set the result is open angle.
        if (arrowheadTail == arrowheadHead && arrowheadHead == "Full" && noGo.empty())
            type = lineType.empty() ? ReactionArrowObject::BOTH_ENDS_FILLED_TRIANGLE : ReactionArrowObject::OPEN_ANGLE;
    }
    else if (arrowheadHead == "Full")
    {
        // NoGo is tested first, so a dashed arrow that also carries it is stored as failed.
        if (!noGo.empty())
            type = ReactionArrowObject::FAILED;
        else if (arrowheadType == "Angle" && lineType == "Dashed")
            type = ReactionArrowObject::DASHED_OPEN_ANGLE;
    }
    // Each id enters the order list once. A repeated id overwrites the record but keeps its first
    // place in the order; arrows without an id share key 0.
    if (_arrow_elements.count(id) == 0)
        _arrow_element_order.push_back(id);
    _arrow_elements[id] = CdxArrowElementRecord{tail, head, type};
}
