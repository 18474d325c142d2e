// PathwayLayout: draws a PathwayReaction as trees of steps from right to left: the root
// step's products at the right, each column to the left holding the reactants of the
// column to its right, several trees stacked one below another. Boxes are placed with the
// linear-time Walker tree layout (Buchheim, Juenger and Leipert); then the molecules are
// moved into their boxes, one arrow per step is drawn and the step's name and conditions
// are set above it. The pathway builder makes one layout and calls make() once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "base/rect2f.h"

namespace velmor
{
    class MetaObject;
    class PathwayReaction;
    class RingDrawingMemo;

    class PathwayLayout
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "pathway_layout: ");

        // Columns deeper than this are refused: the tree walks recurse once per column.
        static constexpr int MAX_DEPTH = 1000;
        // Lines of step text that fit above a plain arrow.
        static constexpr int MAX_TEXT_LINES = 9;
        // Characters in a step text line: the wrap width holds this many.
        static constexpr int LINE_CHARS = 30;

        // One box of molecules: the products of a step, or one starting material.
        struct PathwayLayoutItem
        {
            PathwayLayoutItem(PathwayReaction& reaction, PathwayLayout& layout, int nodeIndex, float bondLength,
                              int moleculeIndex);

            PathwayLayoutItem(const PathwayLayoutItem&) = delete;
            PathwayLayoutItem& operator=(const PathwayLayoutItem&) = delete;

            float width = 0;
            float height = 0;
            // The items of the step's reactants, in reactant order; not owned.
            std::vector<PathwayLayoutItem*> children;
            // Items of the starting materials.
            std::vector<std::unique_ptr<PathwayLayoutItem>> ownedChildren;
            PathwayLayoutItem* parent = nullptr;
            PathwayLayoutItem* nextSibling = nullptr;
            PathwayLayoutItem* prevSibling = nullptr;

            // Working values of the tree layout.
            int number = -1;
            float prelim = 0;
            float modifier = 0;
            float shift = 0;
            float change = 0;
            PathwayLayoutItem* ancestor;
            PathwayLayoutItem* thread = nullptr;

            // Pathway molecule index and its box after preparation.
            std::vector<std::pair<int, Rect2f>> molecules;
            PathwayReaction& reaction;
            Rect2f box;
            int reactionIndex = -1;
        };

        struct PathwayLayoutTree
        {
            int root = -1;
            Rect2f box;
            // Breadth-first from the root.
            std::vector<PathwayLayoutItem*> items;
        };

        // A line of a step text box with its style ("BOLD" name, "ITALIC" conditions).
        struct StepTextLine
        {
            std::string text;
            std::string style;
        };

        // The text box of one step above its arrow, as it went into the pathway's drawing
        // objects (a SimpleTextObject each, in the same order).
        struct StepText
        {
            int reactionIndex = -1;
            Rect2f box;
            std::vector<StepTextLine> lines;
        };

        // Width of one UTF-8 character given by its bytes.
        using CharWidth = std::function<float(const char* character, int bytes)>;

        PathwayLayout(PathwayReaction& reaction, float bondLength, float textLineHeight, float arrowLength, float margin,
                      bool preserveMoleculeLayout);
        ~PathwayLayout();

        PathwayLayout(const PathwayLayout&) = delete;
        PathwayLayout& operator=(const PathwayLayout&) = delete;

        // Moves the molecules and replaces the pathway's arrows and step texts.
        void make();

        // Splits text into lines narrower than limit, preferring to break at white space
        // or after punctuation; a '\n' always breaks. Lines are cut at character
        // boundaries only, and every line takes at least one character, so a limit of 0 or
        // less gives one character per line.
        static std::vector<std::string> wrapText(const std::string& text, float limit, const CharWidth& charWidth);
        // The line as it ends when text follows that does not fit: "..." over its last
        // three characters when it is longer than 2 and the mark would pass LINE_CHARS,
        // appended otherwise.
        static std::string withEllipsis(const std::string& line);

        const std::vector<std::unique_ptr<PathwayLayoutItem>>& items() const;
        const std::vector<PathwayLayoutTree>& trees() const;
        const std::vector<StepText>& stepTexts() const;

        std::vector<float> levelWidths;
        std::vector<float> levelOffsets;
        int maxDepth = 0;

    private:
        void _buildItems();
        void _placeTree(int root, float& total);
        void _traverseBreadthFirst(PathwayLayoutItem& root,
                                   const std::function<void(PathwayLayoutItem&, int)>& visit) const;
        void _firstWalk(PathwayLayoutItem& v, int number, int depth);
        PathwayLayoutItem* _apportion(PathwayLayoutItem& v, PathwayLayoutItem* defaultAncestor);
        void _secondWalk(PathwayLayoutItem& v, PathwayLayoutItem* parent, float offset, int depth);
        void _updateLevelWidth(int depth, const PathwayLayoutItem& item);
        void _prepareMolecule(int moleculeIndex, bool single, Rect2f& box);

        // Texts, arrows and molecule placement.
        void _buildConditionText(int step, int node);
        void _addTextLines(std::vector<StepTextLine>& lines, int node, bool conditions, const char* style,
                           float& budget) const;
        void _addConditionText(int node, float x, float y, float budget);
        void _placeObjects();
        void _placeMolecules(const PathwayLayoutItem& item);
        std::unique_ptr<MetaObject> _makeArrow(const PathwayLayoutItem& item);

        PathwayReaction& _reaction;
        std::vector<std::unique_ptr<PathwayLayoutItem>> _items;
        std::vector<PathwayLayoutTree> _trees;
        std::vector<StepText> _stepTexts;
        float _bondLength;
        float _textLineHeight;
        float _arrowLength;
        float _margin;
        bool _preserveMoleculeLayout;
        // Shared by the layouts of the pathway's molecules, which often repeat a ring.
        std::unique_ptr<RingDrawingMemo> _ringDrawings;

        friend struct PathwayLayoutItem;
    };
}
