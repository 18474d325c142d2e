// MoleculeCdxmlLoader: the bonds of a fragment node reach the atoms of its nested fragment
// through the connection points, paired by the node's BondOrdering and the fragment's
// ConnectionOrder when the drawing gives them and in drawing order when it does not.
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
