// The hand-written CDXML drawings of tests/data/cdx as binary CDX, written by CdxBuilder:
// the same objects with the same properties in the same order, so both encodings of one
// drawing read as the same tree (the colour and font tables aside, which binary CDX keeps
// as document properties).
#pragma once

#include <string>
#include <vector>

#include "cdx_builder.h"

namespace cdx_test
{
    // Object ids matter in all these drawings, because bonds name their end nodes by id. Nodes 3
    // and 4 carry no Element and read as carbon, and bond 6 carries no Order and reads as single,
    // which is how the loader tests arrive at "CCO".
    inline CdxBuilder ethanolDrawing()
    {
        CdxBuilder d;
        d.begin("CDXML", 0).string("CreationProgram", "zolta tests").coordinate("BondLength", 30);
        d.begin("page", 1).rectangle("BoundingBox", 0, 0, 540, 720);
        d.begin("fragment", 2);
        d.begin("n", 3).point("p", 100, 200).end();
        d.begin("n", 4).point("p", 126, 185).end();
        d.begin("n", 5).point("p", 152, 200).i16("Element", 8).u16("NumHydrogens", 1).end();
        d.begin("b", 6).u32("B", 3).u32("E", 4).end();
        d.begin("b", 7).u32("B", 4).u32("E", 5).i16("Order", 1).end();
        // Closes fragment, page and document, in that order. The builder refuses an end() too many
        // but does not report one that is missing.
        d.end().end().end();
        return d;
    }

    // Three single-node fragments that cover the signed and one-byte properties: a nitrogen with
    // charge +1 and four hydrogens, a node of isotope 13 with a radical and three hydrogens, and a
    // chlorine with charge -1. The hydrogen counts are stated where there are hydrogens to keep.
    inline CdxBuilder ionsDrawing()
    {
        CdxBuilder d;
        d.begin("CDXML", 0).string("CreationProgram", "zolta tests");
        d.begin("page", 1);
        d.begin("fragment", 2);
        d.begin("n", 3).point("p", 100, 100).i16("Element", 7).i8("Charge", 1).u16("NumHydrogens", 4).end();
        d.end();
        d.begin("fragment", 4);
        d.begin("n", 5).point("p", 150, 100).i16("Isotope", 13).bytes("Radical", {2}).u16("NumHydrogens", 3).end();
        d.end();
        d.begin("fragment", 6);
        d.begin("n", 7).point("p", 200, 100).i16("Element", 17).i8("Charge", -1).end();
        d.end();
        d.end().end();
        return d;
    }

    // A chain of nodes 3-4-5-6 joined by bonds 7, 8 and 9, with a bracket around nodes 4 and 5.
    inline CdxBuilder polymerDrawing()
    {
        CdxBuilder d;
        d.begin("CDXML", 0).string("CreationProgram", "zolta tests");
        d.begin("page", 1);
        d.begin("fragment", 2);
        d.begin("n", 3).point("p", 50, 100).end();
        d.begin("n", 4).point("p", 76, 85).end();
        d.begin("n", 5).point("p", 102, 100).end();
        d.begin("n", 6).point("p", 128, 85).end();
        d.begin("b", 7).u32("B", 3).u32("E", 4).end();
        d.begin("b", 8).u32("B", 4).u32("E", 5).end();
        d.begin("b", 9).u32("B", 5).u32("E", 6).end();
        d.end();
        d.begin("bracketedgroup", 10).i8("BracketUsage", 3).ids("BracketedObjectIDs", {4, 5});
        d.string("SRULabel", "n").i8("PolymerRepeatPattern", 0);
        // Each bracket side names the bond it cuts and the end of that bond lying inside. Bond 7
        // joins 3 and 4, so its inner atom is 4; bond 9 joins 5 and 6, so its inner atom is 5.
        // Bond 8 lies wholly inside and is not listed.
        d.begin("bracketattachment", 11).begin("crossingbond", 12).u32("BondID", 7).u32("InnerAtomID", 4).end().end();
        d.begin("bracketattachment", 13).begin("crossingbond", 14).u32("BondID", 9).u32("InnerAtomID", 5).end().end();
        d.end();
        d.end().end();
        return d;
    }

    inline CdxBuilder reactionDrawing()
    {
        CdxBuilder d;
        d.begin("CDXML", 0).string("CreationProgram", "zolta tests").coordinate("BondLength", 30);
        d.colorTable({0xFFFFFF, 0x000000, 0xFF0000});
        // One font: platform, count, then id, charset (1252, "iso-8859-1"), name length, name.
        d.raw(0x0100, CdxBuilder::le(0, 2) + CdxBuilder::le(1, 2) + CdxBuilder::le(3, 2) + CdxBuilder::le(1252, 2) +
                          CdxBuilder::le(5, 2) + "Arial");
        d.begin("page", 1);
        d.begin("fragment", 2);
        d.begin("n", 3).point("p", 100, 100).end();
        d.begin("n", 4).point("p", 126, 100).i16("Element", 8).end();
        d.begin("b", 5).u32("B", 3).u32("E", 4).i16("Order", 2).end();
        d.end();
        // This graphic and the arrow after it cover the same line, from x 150 to x 200 at y 100.
        // The step below refers only to the arrow, and the loader's message for this drawing
        // counts one arrow, not two.
        d.begin("graphic", 6).rectangle("BoundingBox", 150, 100, 200, 100).i16("GraphicType", 1);
        // The graphic is still open after the previous statement, since the builder keeps its
        // state between calls, so this property belongs to it.
        d.i16("ArrowType", 2).end();
        d.begin("arrow", 7).point3("Head3D", 200, 100, 0).point3("Tail3D", 150, 100, 0).i16("ArrowheadHead", 2);
        d.i16("ArrowheadType", 1).end();
        d.begin("fragment", 8);
        d.begin("n", 9).point("p", 230, 100).end();
        d.begin("n", 10).point("p", 256, 100).i16("Element", 8).end();
        d.begin("b", 11).u32("B", 9).u32("E", 10).end();
        d.end();
        d.begin("t", 12).point("p", 165.5, 90).rectangle("BoundingBox", 160, 82, 180, 92).i8("Justification", 1);
        // The first run starts at character 0 and covers "H", the second starts at 1 and covers
        // "2". Both use font 3, the id given in the font table above. Sizes 10 and 7 are stored as
        // 200 and 140 twentieths of a point.
        d.text({{0, 3, 1, 10, 3}, {1, 3, 32, 7, 3}}, "H2").end();
        d.begin("scheme", 13);
        // The step ties the drawing together by id: fragment 2 is the reactant, fragment 8 the
        // product, 7 the arrow and 12 the text above it. Renumbering any of those objects means
        // changing these lists too.
        d.begin("step", 14).ids("ReactionStepReactants", {2}).ids("ReactionStepProducts", {8});
        d.ids("ReactionStepArrows", {7}).ids("ReactionStepObjectsAboveArrow", {12}).end();
        d.end();
        d.end().end();
        return d;
    }

    struct Drawing
    {
        const char* name; // tests/data/cdx/<name>.cdxml and <name>.cdx
        // A function and not a finished builder, so each call writes the drawing afresh.
        CdxBuilder (*build)();
    };

    // The drawing tests loop over this list. A new entry needs a matching .cdxml file written by
    // hand and a .cdx file with the builder's output, both under the entry's name.
    inline std::vector<Drawing> drawings()
    {
        return {{"ethanol", ethanolDrawing},
                {"ions", ionsDrawing},
                {"polymer", polymerDrawing},
                {"reaction", reactionDrawing}};
    }
}
