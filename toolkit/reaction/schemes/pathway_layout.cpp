/*
 * Draws a multi-step pathway as trees that grow leftwards from their final products, one below
 * another. Each reaction step becomes an item holding its products, and each reactant without a
 * precursor step becomes a leaf item owned by its parent. For every root, a breadth-first pass
 * evens out the column widths, _firstWalk and _apportion compute relative vertical positions, and
 * _secondWalk turns them into boxes. The walks share levelWidths, levelOffsets and maxDepth, which
 * are set anew for each tree, so trees must be placed one at a time and after all items are built.
 */
#include "reaction/schemes/pathway_layout.h"

#include <algorithm>
#include <deque>

#include "base/cancellation_handler.h"
#include "layout/molecule_layout.h"
#include "layout/ring_drawing_memo.h"
#include "molecule/base_molecule.h"
#include "reaction/schemes/pathway_reaction.h"

namespace velmor
{
    namespace
    {
        // Siblings' centres stand at least half their heights plus this apart.
        constexpr float SIBLING_GAP = 2.5f;
        // Vertical gap between stacked trees.
        constexpr float TREE_GAP = 1.5f;
        // Horizontal gap between the molecules of one item.
        constexpr float MOLECULE_GAP = 1.0f;

        float distance(const PathwayLayout::PathwayLayoutItem& a, const PathwayLayout::PathwayLayoutItem& b)
        {
            // Measured from centre to centre: heights 2 and 4 give 3 + 2.5 = 5.5.
            return (a.height + b.height) / 2 + SIBLING_GAP;
        }

        PathwayLayout::PathwayLayoutItem* nextLeft(PathwayLayout::PathwayLayoutItem* v)
        {
            // Follows the contour on the side of the first child. A leaf continues through its
            // thread, which _apportion sets when the contour goes on in a neighbouring subtree;
            // null means that the contour ends.
            return v->children.empty() ? v->thread : v->children.front();
        }

        PathwayLayout::PathwayLayoutItem* nextRight(PathwayLayout::PathwayLayoutItem* v)
        {
            return v->children.empty() ? v->thread : v->children.back();
        }

        Rect2f unite(const Rect2f& a, const Rect2f& b)
        {
            return Rect2f(Vec2f(std::min(a.left(), b.left()), std::min(a.bottom(), b.bottom())),
                          Vec2f(std::max(a.right(), b.right()), std::max(a.top(), b.top())));
        }

        Rect2f moved(const Rect2f& box, float dx, float dy)
        {
            return Rect2f(Vec2f(box.left() + dx, box.bottom() + dy), Vec2f(box.right() + dx, box.top() + dy));
        }

        void pollCancellation()
        {
            const std::shared_ptr<CancellationHandler>& handler = getCancellationHandler();
            if (handler && handler->isCancelled())
                throw PathwayLayout::Error("%s", handler->cancelledRequestMessage());
        }
    }

    // ---------------------------------------------------------------- items

    PathwayLayout::PathwayLayoutItem::PathwayLayoutItem(PathwayReaction& pathway, PathwayLayout& layout, int nodeIndex,
                                                        float bondLength, int moleculeIndex)
        : ancestor(this), reaction(pathway)
    {
        // The ancestor starts as the item's own address, so an item must stay where it was built;
        // _items and ownedChildren hold items by unique_ptr for that reason or to the same effect.
        reactionIndex = pathway.getReactionNode(nodeIndex).reactionIdx;
        std::vector<int> indexes;
        // -1 asks for a whole step with all its products; any other value makes an item for that
        // one reactant.
        if (moleculeIndex == -1)
        {
            const PathwayReaction::SimpleReaction& step = pathway.getReaction(reactionIndex);
            for (int k = 0; k < step.productIndexes.size(); k++)
                indexes.push_back(step.productIndexes[k]);
        }
        else
            indexes.push_back(moleculeIndex);

        for (int index : indexes)
        {
            Rect2f box;
            layout._prepareMolecule(index, moleculeIndex != -1, box);
            molecules.emplace_back(index, box);
            width += box.width();
            height = std::max(height, box.height());
        }
        (void)bondLength;
        // One gap is added per molecule, not per space between them: widths 3 and 4 give 7 + 2 =
        // 9, and a lone molecule also gets one.
        width += MOLECULE_GAP * static_cast<float>(molecules.size());
    }

    // Changes the reaction's molecule in place, so that its bonds average _bondLength, and returns
    // its bounding box.
    void PathwayLayout::_prepareMolecule(int moleculeIndex, bool single, Rect2f& box)
    {
        BaseMolecule& mol = _reaction.getMolecule(moleculeIndex);
        const float mean = mol.getBondsMeanLength();
        // A mean bond length near zero means that there are no usable coordinates, so the molecule
        // is laid out even when layouts are to be preserved; this also keeps the division below
        // away from zero.
        if (!_preserveMoleculeLayout || mean < 0.01f)
        {
            MoleculeLayout layout(mol, true);
            layout.bond_length = _bondLength;
            layout.ring_drawings = _ringDrawings.get();
            layout.make();
        }
        else
        {
            Vec2f centre;
            mol.getAtomsCenterPoint(centre);
            // With a target of 1.0 and a mean of 1.6 the molecule shrinks by 0.625 about its
            // centre, keeping its shape.
            mol.scale(centre, _bondLength / mean);
        }
        if (single)
            mol.getBoundingBox(box, Vec2f(_bondLength, _bondLength));
        else
            mol.getBoundingBox(box);
    }

    // ---------------------------------------------------------------- layout

    PathwayLayout::PathwayLayout(PathwayReaction& reaction, float bondLength, float textLineHeight, float arrowLength,
                                 float margin, bool preserveMoleculeLayout)
        : levelWidths(10, 0.0f), _reaction(reaction), _bondLength(bondLength), _textLineHeight(textLineHeight),
          _arrowLength(arrowLength), _margin(margin), _preserveMoleculeLayout(preserveMoleculeLayout),
          _ringDrawings(std::make_unique<RingDrawingMemo>())
    {
    }

    PathwayLayout::~PathwayLayout() = default;

    const std::vector<std::unique_ptr<PathwayLayout::PathwayLayoutItem>>& PathwayLayout::items() const
    {
        return _items;
    }

    const std::vector<PathwayLayout::PathwayLayoutTree>& PathwayLayout::trees() const
    {
        return _trees;
    }

    const std::vector<PathwayLayout::StepText>& PathwayLayout::stepTexts() const
    {
        return _stepTexts;
    }

    void PathwayLayout::make()
    {
        _buildItems();
        // Running height of the trees placed so far; each _placeTree call adds its own and starts
        // below the previous one.
        float total = 0;
        for (int root : _reaction.getRootReactions())
            _placeTree(root, total);
        _placeObjects();
    }

    void PathwayLayout::_buildItems()
    {
        const int nodes = _reaction.getReactionNodeCount();
        _items.clear();
        _items.reserve(nodes);
        // All step items must exist before any are linked, since a precursor may have a higher
        // index than the step that uses it.
        for (int i = 0; i < nodes; i++)
        {
            pollCancellation();
            _items.push_back(std::make_unique<PathwayLayoutItem>(_reaction, *this, i, _bondLength, -1));
        }

        for (int i = 0; i < nodes; i++)
        {
            pollCancellation();
            PathwayReaction::ReactionNode& node = _reaction.getReactionNode(i);
            const int stepIndex = node.reactionIdx;
            PathwayReaction::SimpleReaction& step = _reaction.getReaction(stepIndex);
            PathwayLayoutItem& parent = *_items[i];

            _buildConditionText(stepIndex, i);

            auto adopt = [&parent](PathwayLayoutItem* child) {
                child->parent = &parent;
                if (!parent.children.empty())
                {
                    parent.children.back()->nextSibling = child;
                    child->prevSibling = parent.children.back();
                }
                parent.children.push_back(child);
            };

            for (int k = 0; k < step.reactantIndexes.size(); k++)
            {
                const int* precursor = node.reactantPrecursors.findValue(k);
                // No precursor step makes this reactant, so it gets a leaf item of its own.
                if (precursor == nullptr)
                {
                    parent.ownedChildren.push_back(std::make_unique<PathwayLayoutItem>(
                        _reaction, *this, i, _bondLength, step.reactantIndexes[k]));
                    adopt(parent.ownedChildren.back().get());
                    continue;
                }
                PathwayLayoutItem* child = _items.at(*precursor).get();
                // A step listed as its own precursor would be a loop of length one.
                if (child == &parent)
                    continue;
                // One precursor may supply several reactants of the step. Adopting it twice in a
                // row would make it its own sibling.
                if (std::find(parent.children.begin(), parent.children.end(), child) == parent.children.end())
                    adopt(child);
            }

            // Spread the children so that the step's text fits between the arrow's head
            // and its topmost tail.
            const int lines = node.nameText.size() + node.conditionsText.size();
            if (lines > 0 && parent.children.size() >= 2)
            {
                const float f = static_cast<float>(std::min(lines, MAX_TEXT_LINES));
                float s = 0;
                for (PathwayLayoutItem* child : parent.children)
                    s += child->height;
                const float g = static_cast<float>(parent.children.size() - 1);
                // h is the part of half the distance between the first and last child's centres
                // that comes from heights, and m below is the part that comes from gaps.
                const float h = (s - parent.children.front()->height / 2 - parent.children.back()->height / 2) / 2;
                const float l = f * _textLineHeight + _margin;
                const float m = g * SIBLING_GAP * 0.5f;
                // Two children of height 2 give h = (4 - 1 - 1) / 2 = 1 and m = 1.25. If the text
                // needs l = 3.25, the heights are multiplied by (3.25 - 1.25) / 1 = 2, and h + m
                // becomes 2 + 1.25 = 3.25.
                if (l > m + h)
                {
                    // Children without height: give them all the height that makes h + m
                    // reach l, as equal heights would.
                    for (PathwayLayoutItem* child : parent.children)
                        child->height = h > 0 ? child->height * (l - m) / h : 2 * (l - m) / g;
                }
            }
        }
    }

    // Visits the items level by level, with the root at depth 0. _placeTree runs this before the
    // recursive walks, so a loop or an overlong chain ends in an exception here instead of in
    // unbounded recursion.
    void PathwayLayout::_traverseBreadthFirst(PathwayLayoutItem& root,
                                              const std::function<void(PathwayLayoutItem&, int)>& visit) const
    {
        std::deque<std::pair<PathwayLayoutItem*, int>> queue;
        queue.emplace_back(&root, 0);
        // A well-formed pathway visits each item once; hand-built links that loop would
        // never end, so the walk stops once it has visited more items than exist.
        size_t limit = _items.size();
        for (const auto& item : _items)
            limit += item->ownedChildren.size();
        size_t visited = 0;
        while (!queue.empty())
        {
            auto [item, depth] = queue.front();
            queue.pop_front();
            if (++visited > limit)
                throw Error("the links between the reaction steps form a cycle");
            if (depth >= MAX_DEPTH)
                throw Error("more than %d reaction steps in a row", MAX_DEPTH);
            visit(*item, depth);
            for (PathwayLayoutItem* child : item->children)
                queue.emplace_back(child, depth + 1);
        }
    }

    // Lays out the tree under one root around its own origin, then moves it below the trees
    // already placed.
    void PathwayLayout::_placeTree(int root, float& total)
    {
        pollCancellation();
        _trees.push_back(PathwayLayoutTree{root, Rect2f(), {}});
        PathwayLayoutTree& tree = _trees.back();
        PathwayLayoutItem& rootItem = *_items.at(root);

        std::vector<float> widths;
        std::vector<int> depths;
        _traverseBreadthFirst(rootItem, [&](PathwayLayoutItem& item, int depth) {
            tree.items.push_back(&item);
            depths.push_back(depth);
            if (static_cast<int>(widths.size()) <= depth)
                widths.resize(depth + 1, 0.0f);
            widths[depth] = std::max(widths[depth], item.width);
        });
        // Every item takes the width of the widest one at its depth, so that columns line up:
        // widths 3 and 5 on one level both become 5. The depths list runs parallel to tree.items.
        for (size_t i = 0; i < tree.items.size(); i++)
            tree.items[i]->width = widths[depths[i]];

        levelWidths.assign(widths.size(), 0.0f);
        maxDepth = 0;
        // Depth counts from 1 here but from 0 in _secondWalk. That leaves levelWidths[0] at 0 and
        // stores each level's width one slot further on, where it serves as the offset of the next
        // level.
        _firstWalk(rootItem, 0, 1);

        levelOffsets = levelWidths;
        // Widths 0, 10, 12, 8 become offsets 0, 10, 22 for the three levels; the last slot is not
        // summed because no level starts there.
        for (int i = 1; i < maxDepth; i++)
            levelOffsets[i] += levelOffsets[i - 1];
        // The offset cancels the root's own prelim, which puts its centre at y = 0.
        _secondWalk(rootItem, nullptr, -rootItem.prelim, 0);

        // Starts from a real box, since a default one could stretch the union to a place where
        // nothing is drawn.
        Rect2f box = tree.items.front()->box;
        for (PathwayLayoutItem* item : tree.items)
            box = unite(box, item->box);
        total += box.height() + TREE_GAP;
        const float dx = -box.left();
        // The tree's bottom lands at -total. A first tree of height 6 spans -7.5 to -1.5, and a
        // second of height 4 spans -13 to -9, which leaves 1.5 between them.
        const float dy = -(box.bottom() + total);
        for (PathwayLayoutItem* item : tree.items)
            item->box = moved(item->box, dx, dy);
        tree.box = moved(box, dx, dy);
    }

    void PathwayLayout::_updateLevelWidth(int depth, const PathwayLayoutItem& item)
    {
        if (static_cast<int>(levelWidths.size()) <= depth)
            levelWidths.resize(depth + 1, 0.0f);
        // Room for the item, the arrow and a margin at either end of the arrow.
        levelWidths[depth] = std::max(levelWidths[depth], _arrowLength + item.width + 2 * _margin);
        maxDepth = std::max(maxDepth, depth);
    }

    // Works bottom-up: places the children's subtrees, pushes them apart, then centres v on them.
    // prelim is a position relative to the siblings, and modifier is a displacement that the
    // descendants still have to receive, which _secondWalk adds up.
    void PathwayLayout::_firstWalk(PathwayLayoutItem& v, int number, int depth)
    {
        v.number = number;
        _updateLevelWidth(depth, v);
        PathwayLayoutItem* w = v.prevSibling;
        if (v.children.empty())
        {
            v.prelim = w != nullptr ? w->prelim + distance(*w, v) : 0;
            return;
        }

        PathwayLayoutItem* defaultAncestor = v.children.front();
        for (PathwayLayoutItem* child : v.children)
        {
            _firstWalk(*child, number, depth + 1);
            // Must follow the child's own walk, because it compares the finished contours of that
            // subtree with those of the earlier siblings.
            defaultAncestor = _apportion(*child, defaultAncestor);
            number++;
        }

        float shift = 0;
        float change = 0;
        // Spreads the shifts noted by _apportion over the siblings in between. If the third child
        // moved by 4 because of the first, change is -2 on the third and +2 on the first; going
        // backwards, the second child receives 4 - 2 = 2 and the first 0.
        for (auto it = v.children.rbegin(); it != v.children.rend(); ++it)
        {
            PathwayLayoutItem& c = **it;
            c.prelim += shift;
            c.modifier += shift;
            change += c.change;
            shift += c.shift + change;
        }

        const float mid = (v.children.front()->prelim + v.children.back()->prelim) / 2;
        if (w != nullptr)
        {
            v.prelim = w->prelim + distance(*w, v);
            // With v placed at 5 and its children at 0 and 4, mid is 2 and the modifier 3, so the
            // children end up at 3 and 7, centred on v.
            v.modifier = v.prelim - mid;
        }
        else
            v.prelim = mid;
    }

    // Moves v's subtree away from the earlier siblings' subtrees wherever they would come too
    // close, level by level. vil and vir follow the two facing contours, vol and vor the outer
    // ones, and sil, sir, sol and sor hold the modifiers summed along each. Returns the ancestor
    // to fall back on for the next sibling.
    PathwayLayout::PathwayLayoutItem* PathwayLayout::_apportion(PathwayLayoutItem& v,
                                                                 PathwayLayoutItem* defaultAncestor)
    {
        PathwayLayoutItem* w = v.prevSibling;
        if (w == nullptr || v.parent == nullptr)
            return defaultAncestor;

        PathwayLayoutItem* vir = &v;
        PathwayLayoutItem* vor = &v;
        PathwayLayoutItem* vil = w;
        PathwayLayoutItem* vol = v.parent->children.front();
        float sir = v.modifier;
        float sor = v.modifier;
        float sil = w->modifier;
        float sol = vol->modifier;

        while (nextRight(vil) != nullptr && nextLeft(vir) != nullptr)
        {
            vil = nextRight(vil);
            vir = nextLeft(vir);
            // The outer contours reach as deep as the inner ones in a tree; links made by
            // hand need not, and the walk ends there.
            if (nextLeft(vol) == nullptr || nextRight(vor) == nullptr)
                break;
            vol = nextLeft(vol);
            vor = nextRight(vor);
            vor->ancestor = &v;
            // With vil at 6, vir at 4 and a required distance of 3.5, the gap is 5.5; a value of
            // zero or less means that there is already room enough.
            const float gap = (vil->prelim + sil) - (vir->prelim + sir) + distance(*vil, *vir);
            if (gap > 0)
            {
                // The sibling whose subtree is in the way. A recorded ancestor counts only if it
                // is a sibling of v; otherwise it is left over from a deeper level and the default
                // is used.
                PathwayLayoutItem* a =
                    vil->ancestor != nullptr && vil->ancestor->parent == v.parent ? vil->ancestor : defaultAncestor;
                // The number of steps between the two siblings, over which the shift is shared; at
                // least 1, so that the divisions below are defined.
                int k = v.number - a->number;
                if (k <= 0)
                    k = 1;
                v.change -= gap / k;
                v.shift += gap;
                a->change += gap / k;
                v.prelim += gap;
                v.modifier += gap;
                // v has just moved, so the sums of both its contours move with it before the next
                // level is compared.
                sir += gap;
                sor += gap;
            }
            sil += vil->modifier;
            sir += vir->modifier;
            sol += vol->modifier;
            sor += vor->modifier;
        }

        if (nextRight(vil) != nullptr && nextRight(vor) == nullptr)
        {
            // The earlier subtrees reach deeper than v's, so v's contour is continued into them.
            // The modifier makes up the difference between the two sums, so that positions read
            // through the thread stay right.
            vor->thread = nextRight(vil);
            vor->modifier += sil - sor;
        }
        if (nextLeft(vir) != nullptr && nextLeft(vol) == nullptr)
        {
            vol->thread = nextLeft(vir);
            vol->modifier += sir - sol;
            // v's subtree reaches deeper than all before it, so conflicts further down now belong
            // to v by default.
            return &v;
        }
        return defaultAncestor;
    }

    // Works top-down: offset is the sum of the modifiers of all items above v, and adding it to
    // prelim gives the final position.
    void PathwayLayout::_secondWalk(PathwayLayoutItem& v, PathwayLayoutItem* parent, float offset, int depth)
    {
        (void)parent;
        const float right = -levelOffsets[depth];
        const float left = right - v.width;
        // The sign is flipped so that the first child stands at the top.
        const float y = -(v.prelim + offset);
        v.box = Rect2f(Vec2f(left, y - v.height / 2), Vec2f(right, y + v.height / 2));
        // The child list, not the sibling links: an item shared by two steps (a pathway
        // built by hand) has the links of the step that took it last.
        for (PathwayLayoutItem* child : v.children)
            _secondWalk(*child, &v, offset + v.modifier, depth + 1);

        // Cleared for a later tree; the ancestor starts at the item itself again.
        v.number = -1;
        // Reset only after the recursion above, which still needs v.modifier for the children's
        // offset.
        v.prelim = 0;
        v.modifier = 0;
        v.shift = 0;
        v.change = 0;
        v.ancestor = &v;
        v.thread = nullptr;
    }
}
