/*
 * Turns tables of rows into pattern objects and stores them in search order. Both constructors
 * pass their table to _build, which creates the patterns, computes their Morgan codes, sorts them
 * with _pattern_cmp and only then hands them to _patterns. If a row is rejected, the exception
 * leaves before _patterns is filled, and the patterns built so far are freed by their unique_ptr.
 */
#include "layout/layout_pattern_holder.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "layout/layout_pattern_table.h"
#include "layout/morgan_code_builder.h"

using namespace velmor;

LayoutPatternHolder::LayoutPatternHolder()
{
    _build(LayoutPatternTable::patterns(), LayoutPatternTable::patternCount());
}

LayoutPatternHolder::LayoutPatternHolder(const LayoutPatternSource* sources, int count)
{
    _build(sources, count);
}

int LayoutPatternHolder::_pattern_cmp(const PatternLayout& p1, const PatternLayout& p2)
{
    const int diff = MorganCodeBuilder::wrapSub(p2.morganCode(), p1.morganCode());
    if (diff != 0)
        return diff;
    // With equal codes the larger total of vertices and edges goes first. At equal totals more
    // vertices win: 6 vertices and 6 edges precede 5 and 7.
    const int sizes = (p2.vertexCount() - p1.vertexCount()) + (p2.edgeCount() - p1.edgeCount());
    if (sizes != 0)
        return sizes;
    if (p2.vertexCount() != p1.vertexCount())
        return p2.vertexCount() - p1.vertexCount();
    return p2.edgeCount() - p1.edgeCount();
}

void LayoutPatternHolder::_build(const LayoutPatternSource* sources, int count)
{
    std::vector<std::unique_ptr<PatternLayout>> built;
    for (int i = 0; i < count; i++)
    {
        const LayoutPatternSource& source = sources[i];
        std::unique_ptr<PatternLayout> pattern(new PatternLayout());
        pattern->setName(source.name);
        for (int r = 0; r < source.rowCount; r++)
        {
            const LayoutPatternRow& row = source.rows[r];
            if (row.kind == 0)
            {
                // Rows name atoms by number, so the number the pattern assigns must equal the
                // row's index; a table with atoms out of order is refused. Outline points follow
                // the same rule.
                if (pattern->addAtom(row.x, row.y) != row.index)
                    throw Error("incorrect atom order in the pattern '%s'", source.name);
            }
            else if (row.kind == 1)
                pattern->addBond(row.begin, row.end, row.index);
            else if (pattern->addOutlinePoint(row.x, row.y) != row.index)
                throw Error("incorrect outline order in the pattern '%s'", source.name);
        }
        built.push_back(std::move(pattern));
    }

    // Must finish for every pattern before the sort, because _pattern_cmp reads the stored codes.
    for (auto& pattern : built)
        pattern->calcMorganCode();
    // A stable sort: patterns with equal keys keep their table (name) order, which puts
    // "big_semicube.mol" before "cd00846.mol" on every platform.
    std::stable_sort(built.begin(), built.end(),
                     [](const std::unique_ptr<PatternLayout>& a, const std::unique_ptr<PatternLayout>& b) {
                         return _pattern_cmp(*a, *b) < 0;
                     });
    for (auto& pattern : built)
        _patterns.add(std::move(pattern));
}
