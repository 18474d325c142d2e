// Metalayout: arranges independently laid-out molecules (and spaces for "+" signs and
// arrows) in horizontal lines stacked downwards at one common bond length. The user
// supplies the molecules and the moves through two callbacks; used by MoleculeLayout for
// R-group fragments.
#pragma once

#include <memory>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/ptr_array.h"
#include "base/vec2f.h"

namespace velmor
{
    class BaseMolecule;

    class Metalayout
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "metalayout: ");

        struct LayoutItem
        {
            enum
            {
                ITEM_TYPE_MOLECULE = 0,
                ITEM_TYPE_SPACE = 1
            };

            LayoutItem()
            {
                clear();
            }
            void clear();

            int type;
            // Handed to cb_getMol to find the molecule, so it must be an id that the owner of the
            // callbacks can resolve.
            int id;
            // Decides whether the item is measured, scaled and looked up through cb_getMol; type
            // plays no part in that.
            bool fragment;
            // 0 on the line, 1 above it, 2 below it.
            int vertical_alignment;
            // Box in the molecule's own coordinates, before scaling; min is what adjustMol() takes
            // as the corner to place.
            Vec2f min, max;
            Vec2f scaled_size;
            // Lower limit for each side of scaled_size, in units after scaling.
            Vec2f min_scaled_size;
        };

        struct LayoutLine
        {
            LayoutLine()
            {
                clear();
            }
            void clear();

            std::vector<std::unique_ptr<LayoutItem>> items;
            float height;
            float top_height;
            float bottom_height;
            float width;
            // Starting x of the row. newLine() sets it to 0, so write it after that call and
            // before process().
            float offset;
        };

        Metalayout();
        ~Metalayout();

        void clear();
        bool isEmpty() const;
        LayoutLine& newLine();
        LayoutLine& getLine(int index);
        int lineCount() const
        {
            return _lines_in_use;
        }

        // Needs filled rows, bond_length and cb_getMol; throws when the average bond length is
        // below 1e-4.
        void prepare();
        float getAverageBondLength() const
        {
            return _average_bond_length;
        }
        float getScaleFactor() const
        {
            return _scale_factor;
        }
        const Vec2f& getContentSize() const
        {
            return _content_size;
        }
        void scaleMoleculesSize();
        // Adds to the row widths, so call it once per filling of the rows.
        void calcContentSize();
        void process();
        void adjustMol(BaseMolecule& molecule, const Vec2f& min, const Vec2f& position) const;

        static void getBoundRect(Vec2f& min, Vec2f& max, BaseMolecule& molecule);
        static float getTotalMoleculeBondLength(BaseMolecule& molecule);
        static float getTotalMoleculeClosestDist(BaseMolecule& molecule);

        // Passed on unchanged to both callbacks.
        void* context;
        void (*cb_process)(LayoutItem& item, const Vec2f& position, void* context);
        BaseMolecule& (*cb_getMol)(int id, void* context);
        float horizontal_interval_factor;
        float vertical_interval_factor;
        float bond_length;

    private:
        float _getAverageBondLength();

        Vec2f _content_size;
        float _average_bond_length;
        float _scale_factor;
        // Entries from _lines_in_use onwards are spare rows waiting for reuse.
        PtrArray<LayoutLine> _lines;
        int _lines_in_use;
    };
}
