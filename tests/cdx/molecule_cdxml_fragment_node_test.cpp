// MoleculeCdxmlLoader: the bonds of a fragment node reach the atoms of its nested fragment
// through the connection points, paired by the node's BondOrdering and the fragment's
// ConnectionOrder when the drawing gives them and in drawing order when it does not; a bond
// left without a point reaches the nested atom nearest its outer atom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdx_builder.h"
#include "cdx_loader_support.h"
#include "molecule/molecule.h"

using namespace velmor;
using namespace cdx_test;

namespace
{
    std::string idList(const std::vector<uint32_t>& ids)
    {
        std::string text;
        for (uint32_t id : ids)
            text += (text.empty() ? "" : " ") + std::to_string(id);
        return text;
    }

    std::string idBytes(const std::vector<uint32_t>& ids)
    {
        std::string value;
        for (uint32_t id : ids)
            value += CdxBuilder::le(id, 4);
        return value;
    }

    // Carbon 1 outside and node 2 of type Fragment, joined by bond 4. With one point the
    // node holds a CH2 (11) bonded to an oxygen (12), point 13 bonded to the CH2. With two
    // points it holds a carbon 11 and a nitrogen 12 (bonded), point 13 bonded to the
    // carbon and point 14 to the nitrogen, and bond 5 joins the node to an oxygen 3.
    struct FragmentNode
    {
        bool twoPoints = false;
        std::vector<uint32_t> bondOrdering;
        bool hasConnectionOrder = true;
        std::vector<uint32_t> connectionOrder;
        // Bond 4 drawn from the node to carbon 1.
        bool reversedBond = false;

        std::vector<uint32_t> order() const
        {
            if (!connectionOrder.empty())
                return connectionOrder;
            return twoPoints ? std::vector<uint32_t>{13, 14} : std::vector<uint32_t>{13};
        }

        std::string cdxml() const
        {
            std::string text = "<fragment id=\"100\"><n id=\"1\" p=\"0 0\"/>";
            text += "<n id=\"2\" p=\"30 0\" NodeType=\"Fragment\"";
            if (!bondOrdering.empty())
                text += " BondOrdering=\"" + idList(bondOrdering) + "\"";
            text += "><fragment id=\"10\"";
            if (hasConnectionOrder)
                text += " ConnectionOrder=\"" + idList(order()) + "\"";
            text += "><n id=\"11\" p=\"30 0\"/>";
            text += std::string("<n id=\"12\" p=\"60 0\" Element=\"") + (twoPoints ? "7" : "8") + "\"/>";
            text += "<n id=\"13\" p=\"0 0\" NodeType=\"ExternalConnectionPoint\"/>";
            if (twoPoints)
                text += "<n id=\"14\" p=\"90 0\" NodeType=\"ExternalConnectionPoint\"/>";
            text += "<b id=\"21\" B=\"13\" E=\"11\"/>";
            if (twoPoints)
                text += "<b id=\"22\" B=\"14\" E=\"12\"/>";
            text += "<b id=\"23\" B=\"11\" E=\"12\"/></fragment></n>";
            if (twoPoints)
                text += "<n id=\"3\" p=\"90 0\" Element=\"8\"/>";
            text += reversedBond ? "<b id=\"4\" B=\"2\" E=\"1\"/>" : "<b id=\"4\" B=\"1\" E=\"2\"/>";
            if (twoPoints)
                text += "<b id=\"5\" B=\"2\" E=\"3\"/>";
            return cdxmlPage(text + "</fragment>");
        }

        std::string cdx() const
        {
            CdxBuilder d;
            d.begin("CDXML", 0).begin("page", 1).begin("fragment", 100);
            d.begin("n", 1).point("p", 0, 0).end();
            d.begin("n", 2).point("p", 30, 0).i16("NodeType", 5);
            if (!bondOrdering.empty())
                d.raw("BondOrdering", idBytes(bondOrdering));
            d.begin("fragment", 10);
            if (hasConnectionOrder)
                d.raw("ConnectionOrder", idBytes(order()));
            d.begin("n", 11).point("p", 30, 0).end();
            d.begin("n", 12).point("p", 60, 0).i16("Element", twoPoints ? 7 : 8).end();
            d.begin("n", 13).point("p", 0, 0).i16("NodeType", 12).end();
            if (twoPoints)
                d.begin("n", 14).point("p", 90, 0).i16("NodeType", 12).end();
            d.begin("b", 21).u32("B", 13).u32("E", 11).end();
            if (twoPoints)
                d.begin("b", 22).u32("B", 14).u32("E", 12).end();
            d.begin("b", 23).u32("B", 11).u32("E", 12).end();
            d.end().end();
            if (twoPoints)
                d.begin("n", 3).point("p", 90, 0).i16("Element", 8).end();
            d.begin("b", 4).u32("B", reversedBond ? 2 : 1).u32("E", reversedBond ? 1 : 2).end();
            if (twoPoints)
                d.begin("b", 5).u32("B", 2).u32("E", 3).end();
            d.end().end().end();
            return d.document();
        }
    };

    // One drawing written as CDXML and as binary CDX side by side.
    class TwinDrawing
    {
    public:
        TwinDrawing()
        {
            _cdx.begin("CDXML", 0).begin("page", 1).begin("fragment", 100);
        }

        TwinDrawing& atom(uint32_t id, double x, double y, int element = 6)
        {
            _cdxml += "<n id=\"" + std::to_string(id) + "\" p=\"" + coordinates(x, y) + "\"";
            if (element != 6)
                _cdxml += " Element=\"" + std::to_string(element) + "\"";
            _cdxml += "/>";
            _cdx.begin("n", id).point("p", x, y);
            if (element != 6)
                _cdx.i16("Element", static_cast<int16_t>(element));
            _cdx.end();
            return *this;
        }

        TwinDrawing& point(uint32_t id, double x, double y)
        {
            _cdxml += "<n id=\"" + std::to_string(id) + "\" p=\"" + coordinates(x, y) +
                      "\" NodeType=\"ExternalConnectionPoint\"/>";
            _cdx.begin("n", id).point("p", x, y).i16("NodeType", 12).end();
            return *this;
        }

        // A Nickname node whose nested fragment follows, up to closeNickname().
        TwinDrawing& openNickname(uint32_t id, double x, double y, const std::vector<uint32_t>& bondOrdering)
        {
            _cdxml += "<n id=\"" + std::to_string(id) + "\" p=\"" + coordinates(x, y) + "\" NodeType=\"Nickname\"";
            _cdx.begin("n", id).point("p", x, y).i16("NodeType", 4);
            if (!bondOrdering.empty())
            {
                _cdxml += " BondOrdering=\"" + idList(bondOrdering) + "\"";
                _cdx.raw("BondOrdering", idBytes(bondOrdering));
            }
            _cdxml += "><fragment id=\"" + std::to_string(id + 1000) + "\">";
            _cdx.begin("fragment", id + 1000);
            return *this;
        }

        TwinDrawing& closeNickname()
        {
            _cdxml += "</fragment></n>";
            _cdx.end().end();
            return *this;
        }

        TwinDrawing& bond(uint32_t id, uint32_t begin, uint32_t end)
        {
            _cdxml += "<b id=\"" + std::to_string(id) + "\" B=\"" + std::to_string(begin) + "\" E=\"" +
                      std::to_string(end) + "\"/>";
            _cdx.begin("b", id).u32("B", begin).u32("E", end).end();
            return *this;
        }

        std::string cdxml() const
        {
            return cdxmlPage("<fragment id=\"100\">" + _cdxml + "</fragment>");
        }

        std::string cdx() const
        {
            CdxBuilder closed = _cdx;
            closed.end().end().end();
            return closed.document();
        }

    private:
        static std::string coordinates(double x, double y)
        {
            return std::to_string(x) + " " + std::to_string(y);
        }

        std::string _cdxml;
        CdxBuilder _cdx;
    };

    // An osmium bonded to a P(CH3)2 nickname whose fragment has no connection point; the
    // phosphorus is drawn where the node is, a methyl first.
    TwinDrawing dimethylphosphinoOnOsmium(bool fromNode)
    {
        TwinDrawing d;
        d.atom(1, 0, 0, 76);
        d.openNickname(2, 30, 0, {});
        d.atom(11, 45, -26).atom(12, 30, 0, 15).atom(13, 45, 26);
        d.bond(21, 11, 12).bond(22, 12, 13);
        d.closeNickname();
        return fromNode ? d.bond(4, 2, 1) : d.bond(4, 1, 2);
    }

    // A node whose BondOrdering lists three bonds while its fragment has two points: a
    // carbon 11 (point 13) and a nitrogen 12 (point 14). Carbon 1 and oxygen 3 take the
    // points; chlorine 7, drawn beside the nitrogen, has none.
    TwinDrawing threeBondsTwoPoints(bool fromNode)
    {
        TwinDrawing d;
        d.atom(1, 0, 0).atom(3, 90, 0, 8).atom(7, 60, 30, 17);
        d.openNickname(2, 30, 0, {4, 5, 8});
        d.atom(11, 30, 0).atom(12, 60, 0, 7).point(13, 0, 0).point(14, 90, 0);
        d.bond(21, 13, 11).bond(22, 14, 12).bond(23, 11, 12);
        d.closeNickname();
        d.bond(4, 1, 2).bond(5, 2, 3);
        return fromNode ? d.bond(8, 2, 7) : d.bond(8, 7, 2);
    }

    FragmentNode onePoint(std::vector<uint32_t> bondOrdering)
    {
        FragmentNode node;
        node.bondOrdering = std::move(bondOrdering);
        return node;
    }

    FragmentNode twoPoints(std::vector<uint32_t> bondOrdering, std::vector<uint32_t> connectionOrder = {})
    {
        FragmentNode node;
        node.twoPoints = true;
        node.bondOrdering = std::move(bondOrdering);
        node.connectionOrder = std::move(connectionOrder);
        return node;
    }
}

TEST(MoleculeCdxmlFragmentNode, PairsTheNodesBondsWithItsConnectionPoints)
{
    struct Case
    {
        const char* name;
        FragmentNode drawing;
        const char* smiles;
    };
    FragmentNode withoutOrders;
    withoutOrders.hasConnectionOrder = false;
    FragmentNode reversed;
    reversed.reversedBond = true;
    const Case cases[] = {
        {"bond ordering given", onePoint({4}), "CCO"},
        {"no bond ordering", onePoint({}), "CCO"},
        {"bond ordering longer than the points", onePoint({4, 99}), "CCO"},
        {"no orders at all", withoutOrders, "CCO"},
        {"bond drawn from the node", reversed, "CCO"},
        // Two points: bond 4 takes point 13 (the carbon), bond 5 point 14 (the nitrogen),
        // unless an order says otherwise.
        {"two points in drawing order", twoPoints({}), "CCNO"},
        {"two points in the bond ordering's order", twoPoints({4, 5}), "CCNO"},
        {"two points, bonds ordered the other way", twoPoints({5, 4}), "CNCO"},
        {"two points, connection order the other way", twoPoints({}, {14, 13}), "CNCO"},
        {"two points, a bond ordering longer than the points", twoPoints({5, 4, 77}), "CNCO"},
        {"two points, a bond ordering naming one bond", twoPoints({5}), "CNCO"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string smiles;
        EXPECT_EQ(failureOf([&] { smiles = cansmilesOf(c.drawing.cdxml(), false); }), "");
        EXPECT_EQ(smiles, c.smiles);
        smiles.clear();
        EXPECT_EQ(failureOf([&] { smiles = cansmilesOf(c.drawing.cdx(), true); }), "");
        EXPECT_EQ(smiles, c.smiles);
    }
}

TEST(MoleculeCdxmlFragmentNode, OneConnectionPointServesEveryBondOfTheNode)
{
    // Two outer carbons bonded to a node whose fragment has one point: both reach its CH2.
    const std::string page = "<fragment id=\"100\"><n id=\"1\" p=\"0 0\"/><n id=\"3\" p=\"0 30\"/>"
                             "<n id=\"2\" p=\"30 0\" NodeType=\"Fragment\" BondOrdering=\"4 5\">"
                             "<fragment id=\"10\" ConnectionOrder=\"13\"><n id=\"11\" p=\"30 0\"/>"
                             "<n id=\"12\" p=\"60 0\" Element=\"8\"/>"
                             "<n id=\"13\" p=\"0 0\" NodeType=\"ExternalConnectionPoint\"/>"
                             "<b id=\"21\" B=\"13\" E=\"11\"/><b id=\"22\" B=\"11\" E=\"12\"/></fragment></n>"
                             "<b id=\"4\" B=\"1\" E=\"2\"/><b id=\"5\" B=\"3\" E=\"2\"/></fragment>";
    EXPECT_EQ(cansmilesOf(cdxmlPage(page), false), "CC(C)O");
}

TEST(MoleculeCdxmlFragmentNode, ConnectionPointBondListedAfterTheOuterBondStillJoins)
{
    // The outer bond 4 stands before the node, the point's bond 21 behind its CH2.
    const std::string page = "<fragment id=\"100\"><b id=\"4\" B=\"1\" E=\"2\"/><n id=\"1\" p=\"0 0\"/>"
                             "<n id=\"2\" p=\"30 0\" NodeType=\"Fragment\">"
                             "<fragment id=\"10\"><b id=\"22\" B=\"11\" E=\"12\"/>"
                             "<n id=\"11\" p=\"30 0\"/><n id=\"12\" p=\"60 0\" Element=\"8\"/>"
                             "<n id=\"13\" p=\"0 0\" NodeType=\"ExternalConnectionPoint\"/>"
                             "<b id=\"21\" B=\"13\" E=\"11\"/></fragment></n></fragment>";
    EXPECT_EQ(cansmilesOf(cdxmlPage(page), false), "CCO");
}

TEST(MoleculeCdxmlFragmentNode, BondWithoutAConnectionPointReachesTheNestedAtomNearestItsOuterAtom)
{
    struct Case
    {
        const char* name;
        TwinDrawing drawing;
        const char* smiles;
    };
    const Case cases[] = {
        {"no point, bond drawn to the node", dimethylphosphinoOnOsmium(false), "CP(C)[Os]"},
        {"no point, bond drawn from the node", dimethylphosphinoOnOsmium(true), "CP(C)[Os]"},
        {"more bonds than points, bond drawn to the node", threeBondsTwoPoints(false), "CCN(O)Cl"},
        {"more bonds than points, bond drawn from the node", threeBondsTwoPoints(true), "CCN(O)Cl"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string smiles;
        EXPECT_EQ(failureOf([&] { smiles = cansmilesOf(c.drawing.cdxml(), false); }), "");
        EXPECT_EQ(smiles, c.smiles);
        smiles.clear();
        EXPECT_EQ(failureOf([&] { smiles = cansmilesOf(c.drawing.cdx(), true); }), "");
        EXPECT_EQ(smiles, c.smiles);
    }
}
