// Building a pathway reaction from a detection: one step per component that an arrow or a
// multi-tailed arrow produced, the tree links between those steps, and the step names and
// conditions taken from the texts drawn over each step's arrow.
#include <string>
#include <unordered_map>
#include <vector>

#include "molecule/base_molecule.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "molecule/simple_text_object.h"
#include "reaction/base_reaction.h"
#include "reaction/schemes/pathway_reaction.h"
#include "reaction/schemes/reaction_multistep_detector.h"

namespace velmor
{
    namespace
    {
        // The working record of one step while the pathway is built.
        struct StepParts
        {
            // Both lists hold positions in _reactionComponents, not molecule indexes of the
            // pathway.
            std::vector<int> products;
            std::vector<int> reactants;
            // Object index of a reactant -> its position in the step's reactantIndexes.
            std::unordered_map<int, int> reactantPositions;
        };
    }

    // Works in two passes. The first creates a step for each product or intermediate, with its
    // predecessors as reactants; the second links the steps. They cannot be combined, because a
    // record may name a predecessor or successor whose step is created later.
    void ReactionMultistepDetector::buildPathwayReaction(PathwayReaction& pathway)
    {
        const size_t count = _reactionComponents.size();
        // Maps a record to the step that produces it. The value stays -1 for records that no step
        // produces, such as starting materials.
        std::vector<int> stepOf(count, -1);
        std::vector<StepParts> steps;
        // Maps an object index to the index of its molecule in the pathway.
        std::unordered_map<int, int> added;

        // A component's molecule enters the pathway once, however many steps use it. Members
        // absorbed into another component have no molecule left and are skipped.
        const auto moleculeOf = [&](int member) -> int {
            const auto found = added.find(member);
            if (found != added.end())
                return found->second;
            BaseMolecule* molecule = _objects.at(static_cast<size_t>(member)).molecule.get();
            if (molecule == nullptr)
                return -1;
            const int index = pathway.addMolecule(*molecule);
            added.emplace(member, index);
            return index;
        };

        for (size_t i = 0; i < count; i++)
        {
            const ReactionComponent& record = _reactionComponents[i];
            if (record.role != BaseReaction::PRODUCT && record.role != BaseReaction::INTERMEDIATE)
                continue;
            // The index is taken before the list grows, so it is that of the entry added next.
            stepOf[i] = static_cast<int>(steps.size());
            steps.emplace_back();
            StepParts& parts = steps.back();
            parts.products.push_back(static_cast<int>(i));
            PathwayReaction::SimpleReaction& step = pathway.addReaction().second;
            // Keeps the number of the arrow behind the step; attachStepConditions uses it to find
            // the drawn arrow.
            step.arrowIndex = record.step;
            for (int m : record.members)
            {
                _pollCancellation();
                const int index = moleculeOf(m);
                if (index >= 0)
                    step.productIndexes.push(index);
            }
            for (int j : record.predecessors)
            {
                parts.reactants.push_back(j);
                for (int m : _reactionComponents.at(static_cast<size_t>(j)).members)
                {
                    _pollCancellation();
                    const int index = moleculeOf(m);
                    if (index < 0)
                        continue;
                    // The size before the push is the position the molecule is about to take. If a
                    // member occurs twice, emplace keeps its first position.
                    parts.reactantPositions.emplace(m, step.reactantIndexes.size());
                    step.reactantIndexes.push(index);
                }
            }
        }

        // Nodes are added in the order of the steps, so node s describes step s. With A to B to C,
        // B is made by step 0 and C by step 1: node 0 gets successor 1, and node 1 gets precursor
        // 0 with B's reactant position 0 pointing to step 0.
        for (size_t s = 0; s < steps.size(); s++)
        {
            const int self = static_cast<int>(s);
            PathwayReaction::ReactionNode& node = pathway.addReactionNode();
            for (int b : steps[s].products)
                for (int c : _reactionComponents[static_cast<size_t>(b)].successors)
                {
                    const int t = stepOf.at(static_cast<size_t>(c));
                    // Records that no step makes have no node to link to, and a step is not linked
                    // to itself.
                    if (t >= 0 && t != self)
                        node.successorReactionIdxs.push(t);
                }
            for (int p : steps[s].reactants)
            {
                const int t = stepOf.at(static_cast<size_t>(p));
                if (t < 0 || t == self)
                    continue;
                node.precursorReactionIdxs.push(t);
                for (int m : _reactionComponents[static_cast<size_t>(p)].members)
                {
                    _pollCancellation();
                    const auto position = steps[s].reactantPositions.find(m);
                    // Members without a molecule were never given a position, so they get no link.
                    if (position != steps[s].reactantPositions.end())
                        node.reactantPrecursors.insert(position->second, t);
                }
            }
        }

        attachStepConditions(pathway);
    }

    // Finds the arrow of each step, derives the area where its text is expected and passes that
    // on. Arrow numbers count the plain arrows first and the multi-tailed ones after them: with 3
    // plain arrows, number 4 is the multi-tailed arrow at index 1.
    void ReactionMultistepDetector::attachStepConditions(PathwayReaction& pathway)
    {
        MetaDataStorage& meta = pathway.meta();
        const int arrows = meta.getMetaCount(ReactionArrowObject::CID);
        for (int i = 0; i < pathway.getReactionCount(); i++)
        {
            _pollCancellation();
            const int a = pathway.getReaction(i).arrowIndex;
            // A negative number means that the step has no drawn arrow to search around.
            if (a < 0)
                continue;
            Rect2f area;
            if (a < arrows)
            {
                // The band above an arrow drawn from left to right, half its length high.
                const auto& arrow =
                    static_cast<const ReactionArrowObject&>(meta.getMetaObject(ReactionArrowObject::CID, a));
                const Vec2f& begin = arrow.beginPoint();
                const Vec2f& end = arrow.endPoint();
                const float length = Vec2f::dist(begin, end);
                // An arrow from (0,0) to (4,0) has length 4, so the area runs from (0,0) to (4,2).
                area = Rect2f(begin, Vec2f(end.x, end.y + length / 2));
            }
            else
            {
                const auto& arrow = static_cast<const ReactionMultitailArrowObject&>(
                    meta.getMetaObject(ReactionMultitailArrowObject::CID, a - arrows));
                // The area is spanned by the arrow's head and the beginning of its spine as
                // opposite corners.
                area = Rect2f(arrow.head(), arrow.spineBegin());
            }
            findConditionText(i, pathway, area);
        }
    }

    // Among the texts whose box meets the area, picks the one whose lower left corner is nearest
    // to that of the area and reads it into the step. Of equally near texts the first is kept.
    void ReactionMultistepDetector::findConditionText(int step, PathwayReaction& pathway, const Rect2f& area)
    {
        MetaDataStorage& meta = pathway.meta();
        const Vec2f corner(area.left(), area.bottom());
        int chosen = -1;
        float best = 0;
        for (int t = 0; t < meta.getMetaCount(SimpleTextObject::CID); t++)
        {
            Rect2f box;
            meta.getMetaObject(SimpleTextObject::CID, t).getBoundingBox(box);
            // The comparisons are inclusive, so a text that only touches the border of the area
            // still counts.
            const bool meets = box.left() <= area.right() && area.left() <= box.right() && box.bottom() <= area.top() &&
                               area.bottom() <= box.top();
            if (!meets)
                continue;
            const float d = Vec2f::dist(Vec2f(box.left(), box.bottom()), corner);
            if (chosen < 0 || d < best)
            {
                chosen = t;
                best = d;
            }
        }
        // Without a matching text the step keeps its properties as they are.
        if (chosen < 0)
            return;
        const auto& text = static_cast<const SimpleTextObject&>(meta.getMetaObject(SimpleTextObject::CID, chosen));
        readConditionText(pathway.getReaction(step), text);
        // Marked so that resetting the reaction's drawing removes it with the arrows.
        meta.addExplicitReactionObjectIndex(meta.getMetaObjectIndex(SimpleTextObject::CID, chosen));
    }

    // Splits the text at its first empty paragraph: what comes before is the step's name, what
    // follows its conditions. The paragraphs "Step 1", "", "NaOH", "", "80 C" give the name "Step
    // 1" and the conditions "NaOH" and "80 C" on two lines.
    void ReactionMultistepDetector::readConditionText(PathwayReaction::SimpleReaction& step,
                                                      const SimpleTextObject& text)
    {
        std::string name;
        std::string conditions;
        std::string* current = &name;
        for (const SimpleTextObject::DOVTextParagraph& paragraph : text.paragraphs)
        {
            if (paragraph.text.empty())
            {
                // The switch goes one way. Later empty paragraphs are dropped, and a text that
                // begins with one yields conditions but no name.
                current = &conditions;
                continue;
            }
            // The line break goes only between paragraphs, so neither value starts with one.
            if (!current->empty())
                *current += '\n';
            *current += paragraph.text;
        }
        // An empty part is not stored, so the property is not added with an empty value.
        if (!name.empty())
            step.properties.insert("Name", name);
        if (!conditions.empty())
            step.properties.insert("Reaction Conditions", conditions);
    }
}
