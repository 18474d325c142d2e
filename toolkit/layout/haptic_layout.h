// HapticLayout: places the components of a molecule that are held together only by haptic
// bonds (a metal over a ring, a sandwich complex) relative to each other, so that every
// haptic link gets a sensible length and direction and no component runs into another.
// The layout graph builds one per layout call, calls plan() once and copies each
// component through its placement.
#pragma once

#include <utility>
#include <vector>

#include "base/array.h"
#include "base/vec2f.h"
#include "layout/haptic_placement.h"
#include "molecule/molecule_haptic_bonds.h"

namespace velmor
{
    class BaseMolecule;

    class HapticLayout
    {
    public:
        using Placement = HapticPlacement;
        using AtomPair = std::pair<int, int>;

        // One end of a link, resolved against the bodies.
        struct Endpoint
        {
            bool isGroup = false;
            // Atom or attachment-group index.
            int index = -1;
            int body = -1;
            std::vector<int> atoms;
            // Atoms bonded to the end but not in it, each once, in first-met order.
            std::vector<int> neighbours;
            // The bonds of the one simple ring that a group's atoms form; empty otherwise.
            std::vector<AtomPair> ringBonds;
        };

        // A haptic bond between two different bodies.
        struct Link
        {
            Endpoint first;
            Endpoint second;
            bool viaGroup = false;
        };

        // One connected component as the haptic layout sees it.
        struct HapticBody
        {
            // Own-frame positions in increasing atom index; the position is the local index.
            std::vector<Vec2f> points;
            // Local index pairs.
            std::vector<AtomPair> bonds;
            Vec2f centre;
            float radius = 0;
        };

        // One link of the body being placed, seen from that body.
        struct Held
        {
            Vec2f local;
            Vec2f world;
            float length = 0;
        };

        struct Candidate
        {
            Placement placement;
            float direction = 0;
            float rotation = 0;
            float stretch = 1;
        };

        // A free sector around an end, counter-clockwise from start.
        struct Gap
        {
            float start = 0;
            float width = 0;
        };

        // A body already placed, in the cluster frame.
        struct Placed
        {
            int body = -1;
            std::vector<Vec2f> points;
            Vec2f centre;
            float radius = 0;
        };

        struct DrawingCost
        {
            double hard = 0;
            double soft = 0;
        };

        using LinkList = std::vector<const Link*>;

        HapticLayout(const BaseMolecule& molecule, float bondLength, float multiplier);

        // Groups the bodies into clusters, places every body of a cluster relative to its
        // root and returns the number of clusters; placements gets exactly bodyCount entries.
        int plan(int bodyCount, const Array<int>& bodyOfAtom, const Array<Vec2f>& coordinates,
                 const Array<int>& fixedBodies, Array<Placement>& placements);

        // Read access for callers that inspect the model after plan().
        const std::vector<Link>& links() const
        {
            return _links;
        }
        const std::vector<HapticBody>& bodies() const
        {
            return _bodies;
        }

    protected:
        // The model (links and bodies built from the molecule).
        void _collectLinks(const Array<int>& bodyOfAtom, const Array<int>& fixedBodies);
        bool _resolveEndpoint(const HapticBond::Endpoint& end, const Array<int>& bodyOfAtom, Endpoint& out) const;
        std::vector<AtomPair> _ringBonds(const std::vector<int>& atoms) const;
        static bool _sameEndpoint(const Endpoint& a, const Endpoint& b);
        void _buildBodies(int bodyCount, const Array<int>& bodyOfAtom, const Array<Vec2f>& coordinates);
        static Vec2f _endpointPos(const Endpoint& end, const Array<Vec2f>& coordinates);
        static Vec2f _placedEndpointPos(const Endpoint& end, const Array<Vec2f>& coordinates,
                                        const Array<Placement>& placements);
        float _lengthOf(const Link& link) const;

        // Directions around a link end.
        std::vector<Vec2f> _takenAround(int body, const Endpoint& partner, const Array<Vec2f>& coordinates,
                                        const Array<int>& placedFlags, const Array<Placement>& placements) const;
        static std::vector<Gap> _gaps(const Endpoint& end, const Vec2f& centre, const std::vector<Vec2f>& taken,
                                      const Array<Vec2f>& coordinates, const Placement& placement);
        static bool _principalAxis(const std::vector<Vec2f>& points, const Vec2f& centre, Vec2f& axis, float& major,
                                   float& minor);
        static bool _acrossTheGroup(const Endpoint& end, const Vec2f& centre, const Array<Vec2f>& coordinates,
                                    const Placement& placement, Vec2f& direction);
        static bool _groupAxis(const Endpoint& end, const Array<Vec2f>& coordinates, Vec2f& axis);
        static std::vector<Vec2f> _edgeDirections(const Endpoint& end, const Vec2f& centre,
                                                  const Array<Vec2f>& coordinates, const Placement& placement);
        static std::vector<Vec2f> _exits(const Endpoint& end, const Vec2f& centre, const std::vector<Vec2f>& taken,
                                         const Array<Vec2f>& coordinates, const Placement& placement);
        static Vec2f _freeDirection(const Endpoint& end, const Vec2f& centre, const std::vector<Vec2f>& taken,
                                    const Array<Vec2f>& coordinates, const Placement& placement);
        static Vec2f _throughAnEdge(const Endpoint& end, const Vec2f& centre, const Array<Vec2f>& coordinates,
                                    const Placement& placement, Vec2f preferred);
        float _preferredDirection(const Endpoint& end, const Vec2f& centre, const std::vector<Vec2f>& taken,
                                  const Array<Vec2f>& coordinates, const Array<Placement>& placements) const;

        // The drawing cost of a placement.
        std::vector<Placed> _placedBodies(int cluster, int excludedBody, const Array<int>& placedFlags,
                                          const Array<Placement>& placements) const;
        DrawingCost _cost(int body, const Placement& placement, const std::vector<Placed>& placed) const;
        double _lineCost(const Vec2f& from, const Vec2f& to, int skippedBody, const std::vector<Placed>& placed) const;

        // The placement search for one body.
        double _place(int body, int cluster, const LinkList& links, const Array<Vec2f>& coordinates,
                      const Array<int>& placedFlags, Array<Placement>& placements) const;
        void _candidatesAt(int body, const LinkList& links, const Array<Vec2f>& coordinates,
                           const Array<Placement>& placements, float preferred, const std::vector<Vec2f>& partnerExits,
                           float stretch, std::vector<Candidate>& out) const;
        std::vector<Held> _heldBy(int body, const LinkList& links, const Array<Vec2f>& coordinates,
                                  const Array<Placement>& placements, float stretch) const;
        static Vec2f _heldCentre(const std::vector<Held>& held, float& spread);
        static Candidate _candidateAt(const Held& held, float direction, float rotation, const Vec2f& target);
        void _aroundOnePartner(int body, const Link& link, const std::vector<Held>& held,
                               const Array<Vec2f>& coordinates, float preferred,
                               const std::vector<Vec2f>& partnerExits, int orientations,
                               std::vector<Candidate>& out) const;
        void _betweenTwoPartners(const std::vector<Held>& held, int orientations, std::vector<Candidate>& out) const;
        static void _onAChordOfOnePartner(const std::vector<Held>& held, const Vec2f& centre, float preferred,
                                          std::vector<Candidate>& out);
        void _byFitting(int body, const LinkList& links, const std::vector<Held>& held,
                        const Array<Vec2f>& coordinates, const Array<Placement>& placements, float stretch,
                        int orientations, std::vector<Candidate>& out) const;
        void _refine(int body, const LinkList& links, const Array<Vec2f>& coordinates,
                     const Array<Placement>& placements, float stretch, Placement& placement, int iterations) const;
        bool _fits(int body, const LinkList& links, const Array<Vec2f>& coordinates,
                   const Array<Placement>& placements, const Placement& placement, float stretch) const;

        // The plan's sweeps and the final turn of each cluster.
        void _sweep(const std::vector<int>& order, const Array<Vec2f>& coordinates, const Array<int>& placedFlags,
                    Array<Placement>& placements) const;
        void _orient(const Link& link, const Array<Vec2f>& coordinates, Array<Placement>& placements) const;

    private:
        // The end of the link that lies in the body, and the other one.
        static const Endpoint& _ownEnd(const Link& link, int body);
        static const Endpoint& _partnerEnd(const Link& link, int body);

        const BaseMolecule* _molecule;
        float _bondLength;
        float _multiplier;
        std::vector<Link> _links;
        std::vector<HapticBody> _bodies;
    };
}
