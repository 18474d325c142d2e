// Page, document settings, fonts and colours: the document box that fixes the origin of
// every coordinate, the bond length, the colour and font tables, and the walk over pages.
#include <algorithm>
#include <cmath>

#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"
#include "cdx/cdx_value_text.h"
#include "cdx/cdxml_loader_walk.h"
#include "cdx/molecule_cdxml_loader.h"

using namespace velmor;

namespace
{
    // A colour component from 0 to 1 as a byte; values outside are clamped, so a damaged
    // component never spills into the neighbouring one.
    uint32_t colourByte(float value)
    {
        // Written as a negated test so that NaN also gives 0 here; with a plain "value <= 0" it
        // would get past both checks and reach the cast.
        if (!(value > 0.0f))
            return 0;
        if (value >= 1.0f)
            return 255;
        // The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127.
        return static_cast<uint32_t>(value * 255.0f);
    }

    // A packed 0xRRGGBB colour of the binary colour table, as its value text writes it.
    uint32_t toColour(const std::string& text)
    {
        // The range is tested on the CdxId before narrowing, so a negative or oversized number is
        // reported instead of wrapping into some other colour.
        const CdxId value = cdxtext::toId(text);
        if (value < 0 || value > 0xFFFFFF)
            throw cdxtext::BadValue(text, "a colour from 0 to 16777215");
        return static_cast<uint32_t>(value);
    }
}

void MoleculeCdxmlLoader::applyDocumentProperties(BaseCDXProperty& first)
{
    // Stepping advances a clone, so the caller's property object stays where it was.
    for (std::unique_ptr<BaseCDXProperty> property = first.clone(); property->isValid();
         BaseCDXProperty::step(property))
    {
        _poll();
        const std::string name = property->name();
        cdxwalk::reading<Error>(
            name, [] { return std::string("document"); }, [&] { _applyDocumentProperty(name, *property); });
    }
}

void MoleculeCdxmlLoader::_applyDocumentProperty(const std::string& name, BaseCDXProperty& property)
{
    if (name == "BoundingBox")
    {
        // The box is kept in the drawing's own units, without _convertPoint, and a count other
        // than four stops the load.
        const std::vector<std::string> pieces = cdxtext::splitBlanks(property.value());
        if (pieces.size() != 4)
            throw Error("Not enought coordinates for atom position");
        _has_document_box = true;
        const float x1 = cdxtext::toFloat(pieces[0]);
        const float y1 = cdxtext::toFloat(pieces[1]);
        const float x2 = cdxtext::toFloat(pieces[2]);
        const float y2 = cdxtext::toFloat(pieces[3]);
        _document_box = Rect2f(Vec2f(x1, y1), Vec2f(x2, y2));
    }
    else if (name == "BondLength")
    {
        // Kept as its integer part (binary documents write "30.00").
        const float length = cdxtext::toFloat(property.value());
        // The limit is the largest float below 2^31, so the cast to int cannot overflow. NaN fails
        // the comparison too and is rejected. A length of 14.4 is stored as 14.
        if (!(std::fabs(length) < 2147483520.0f))
            throw cdxtext::BadValue(property.value(), "a bond length within 32 bits");
        _bond_length = static_cast<int>(length);
    }
    else if (name == "colortable")
    {
        const std::vector<std::string> pieces = cdxtext::splitBlanks(property.value());
        // This form replaces the table: it is resized to the number of pieces and each slot is
        // overwritten. loadColorTable appends instead.
        _colors.resize(pieces.size(), 0);
        for (size_t i = 0; i < pieces.size(); i++)
            _colors[i] = toColour(pieces[i]);
    }
}

void MoleculeCdxmlLoader::loadRootChildren(BaseCDXElement& root)
{
    // _onText looks up colours and fonts at the moment it reads a run, so a table serves only the
    // text that is read after it.
    cdxwalk::forEachChild(root, *_cancellation, [&](BaseCDXElement& child) {
        const std::string name = child.name();
        if (name == "page")
        {
            // The page's walk also notes its schemes.
            std::unique_ptr<BaseCDXElement> first = child.firstChildElement();
            // A page without children yields an element that is not valid, and there is nothing to
            // dispatch.
            if (first->isValid())
                _dispatchElements(*first, false, NO_HOLDER, &_has_scheme);
        }
        else if (name == "colortable")
            loadColorTable(child);
        else if (name == "fonttable")
            loadFontTable(child);
    });
}

// Appends one packed colour per color element, in order, because text runs refer to colours by
// position. For example, r=1, g=0.5, b=0 becomes 0xFF7F00.
void MoleculeCdxmlLoader::loadColorTable(BaseCDXElement& colortable)
{
    cdxwalk::forEachChild(colortable, *_cancellation, [&](BaseCDXElement& color) {
        if (color.name() != "color")
            return;
        // A component that is not given stays 0. A color element with no properties still takes a
        // slot as black, which keeps the later indices in place.
        uint32_t value = 0;
        cdxwalk::forEachProperty<Error>(color, *_cancellation, [&](const std::string& name, BaseCDXProperty& property) {
            const uint32_t component = colourByte(cdxtext::toFloat(property.value()));
            if (name == "r")
                value |= component << 16;
            else if (name == "g")
                value |= component << 8;
            else if (name == "b")
                value |= component;
        });
        _colors.push_back(value);
    });
}

void MoleculeCdxmlLoader::loadFontTable(BaseCDXElement& fonttable)
{
    cdxwalk::forEachChild(fonttable, *_cancellation, [&](BaseCDXElement& font) {
        if (font.name() != "font")
            return;
        int id = 0;
        std::string name;
        cdxwalk::forEachProperty<Error>(font, *_cancellation, [&](const std::string& key, BaseCDXProperty& property) {
            if (key == "id")
                id = cdxtext::toInt(property.value());
            else if (key == "name")
                name = property.value();
        });
        // Id 0 stands for "no id", and _onText likewise starts from font 0 when a run names none,
        // so such a run finds no family. With a repeated id, emplace keeps the first name.
        if (id != 0 && !name.empty())
            _fonts.emplace(id, name);
    });
}
