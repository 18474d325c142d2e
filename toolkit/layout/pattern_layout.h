// PatternLayout: one ready-made drawing of the ring pattern library: a small graph with
// a position per atom, a bond type per bond and the outline polygon of the drawing. The
// simple layout copies a matching pattern's drawing onto a ring system.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "base/vec2f.h"
#include "graph/graph.h"

namespace velmor
{
    class PatternLayout : public Graph
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule: ");

        struct PatternAtom
        {
            Vec2f pos;
        };

        // Bond type codes: 1 single, 2 double, 3 triple, 4 aromatic, 5 single or double,
        // 6 single or aromatic, 7 double or aromatic, any other value any bond.
        struct PatternBond
        {
            int type = 0;
            // Cis-trans parity the bond test compares; 0 (every library bond) means any.
            int parity = 0;
        };

        PatternLayout();
        ~PatternLayout() override;

        int addAtom(float x, float y);
        int addBond(int beg, int end, int type);
        int addOutlinePoint(float x, float y);

        void calcMorganCode();
        int morganCode() const
        {
            return _morgan_code;
        }

        const PatternAtom& getAtom(int i) const;
        const PatternBond& getBond(int i) const;
        const Array<Vec2f>& getOutline() const
        {
            return _outline;
        }

        const char* getName() const;
        void setName(const char* name);

        void fix()
        {
            _fixed = true;
        }
        bool isFixed() const
        {
            return _fixed;
        }

    private:
        Array<PatternAtom> _atoms;
        Array<PatternBond> _bonds;
        Array<Vec2f> _outline;
        Array<char> _name;
        int _morgan_code;
        bool _fixed;
    };
}
