// DovDocument::parseSimplePolymers and its walk: the monomers of a document as linear chains,
// and the connections that are no chain links set aside.
#include "biopolymer/dov_document.h"

#include "base/cancellation_poll.h"
#include "biopolymer/sequence_connection_rules.h"

namespace velmor
{
    namespace
    {
        // Cancellation ends the walk with an exception, so chains already appended and connections
        // already set aside are then incomplete.
        void poll(CancellationPoll& cancellation)
        {
            if (cancellation.cancelled())
                throw DovDocument::Error("walking the sequences has been cancelled: %s", cancellation.message());
        }
    }

    // Works in two passes. The first checks every connection and hands the chain links to
    // connectMonomerTo; the second picks start monomers and lets collect_sequence_side follow the
    // links held by each monomer. Chains are appended to sequences, which is not emptied here,
    // while _nonSequenceConnections is rebuilt from nothing.
    void DovDocument::parseSimplePolymers(std::vector<std::deque<std::string>>& sequences, bool extended)
    {
        CancellationPoll cancellation(256);
        _nonSequenceConnections.clear();
        std::map<std::string, MonomerClass> classOf;
        std::set<std::string> unvisited;
        std::set<std::string> visited;
        EndpointIndex endpointIndex;
        for (const auto& entry : _monomers)
        {
            poll(cancellation);
            classOf[entry.first] = getMonomerClass(*entry.second);
            unvisited.insert(entry.first);
        }

        using EP = DovConnectionEndPoint;
        for (std::size_t i = 0; i < _connections.size(); i++)
        {
            poll(cancellation);
            const DovConnection& connection = _connections[i];
            const bool isExplicit = _explicitConnectionIndexes.count(i) != 0;
            const EP& ep1 = connection.ep1();
            const EP& ep2 = connection.ep2();
            auto namesNode = [](const EP& ep) {
                return ep.hasStringProp(EP::MONOMER_ID) || ep.hasStringProp(EP::MOLECULE_ID);
            };
            if (namesNode(ep1) != namesNode(ep2))
                throw Error("Connection with only one end point.");
            if (!namesNode(ep1))
                throw Error("Connection with empty point.");
            // Hydrogen bonds are set aside before the attachment point checks, so they may name no
            // point, and they never enter endpointIndex.
            if (connection.connectionType() == DovConnection::TYPE_NAME_HYDROGEN)
            {
                _nonSequenceConnections.push_back(connection);
                continue;
            }
            auto hasPoint = [](const EP& ep) {
                return ep.hasStringProp(EP::ATTACHMENT_POINT_ID) || ep.hasStringProp(EP::ATOM_ID);
            };
            if (hasPoint(ep1) != hasPoint(ep2))
                throw Error("Connection with only one attachment point id.");
            if (!hasPoint(ep1))
                throw Error("Connection with empty attachment point.");
            // The identifiers must come in matching pairs: a monomer with an attachment point, a
            // molecule with an atom. A monomer end that gives only an atom id is refused here.
            for (const EP* ep : {&ep1, &ep2})
                if (ep->hasStringProp(EP::MONOMER_ID) != ep->hasStringProp(EP::ATTACHMENT_POINT_ID))
                    throw Error("Wrong connection point");

            std::string nodes[2];
            std::string points[2];
            const EP* ends[2] = {&ep1, &ep2};
            for (int k = 0; k < 2; k++)
            {
                if (ends[k]->hasStringProp(EP::MONOMER_ID))
                {
                    nodes[k] = _idOfRef(ends[k]->getStringProp(EP::MONOMER_ID));
                    points[k] = ends[k]->getStringProp(EP::ATTACHMENT_POINT_ID);
                }
                else
                {
                    nodes[k] = ends[k]->getStringProp(EP::MOLECULE_ID);
                    points[k] = ends[k]->getStringProp(EP::ATOM_ID);
                    // A molecule has no entry from the monomer loop, so it is classed as CHEM at
                    // its first connection; emplace leaves an existing entry as it is.
                    classOf.emplace(nodes[k], MonomerClass::CHEM);
                }
            }
            // A monomer end whose id is not among _monomers has no class, and at() throws for it.
            const MonomerClass class1 = classOf.at(nodes[0]);
            const MonomerClass class2 = classOf.at(nodes[1]);
            // Each connection is filed under both of its ends: one from monomer 1 at R2 to monomer
            // 2 at R1 is found by (1, R2) and by (2, R1). The index refers into _connections, so
            // that vector must stay unchanged until the walk is over.
            endpointIndex.emplace(std::make_pair(nodes[0], points[0]), std::cref(connection));
            endpointIndex.emplace(std::make_pair(nodes[1], points[1]), std::cref(connection));

            // Explicit connections and those touching a molecule are never chain links, whatever
            // their classes and points.
            if (!isExplicit && ep1.hasStringProp(EP::MONOMER_ID) && ep2.hasStringProp(EP::MONOMER_ID))
            {
                const bool link = extended ? isExtendedSequenceConnection(class1, points[0], class2, points[1])
                                           : isSequenceConnection(class1, points[0], class2, points[1]);
                if (link)
                {
                    const std::string& ref1 = ep1.getStringProp(EP::MONOMER_ID);
                    const std::string& ref2 = ep2.getStringProp(EP::MONOMER_ID);
                    // The link is registered from both sides because the walk may cross it in
                    // either direction.
                    connectMonomerTo(ref1, points[0], ref2, points[1]);
                    connectMonomerTo(ref2, points[1], ref1, points[0]);
                }
                else
                    _nonSequenceConnections.push_back(connection);
            }
            else
                _nonSequenceConnections.push_back(connection);
        }

        if (unvisited.empty())
            return;
        // The scan position only moves forward. That loses nothing, since visited monomers never
        // become unvisited again and a class that cannot start a chain stays so.
        std::size_t scan = 0;
        while (true)
        {
            poll(cancellation);
            std::string start;
            while (scan < _monomersIds.size() && start.empty())
            {
                const std::string& id = _monomersIds[scan++];
                if (unvisited.count(id) == 0)
                    continue;
                const MonomerClass c = classOf.at(id);
                if (c == MonomerClass::AminoAcid || c == MonomerClass::Sugar || c == MonomerClass::Phosphate ||
                    c == MonomerClass::CHEM || c == MonomerClass::DNA || c == MonomerClass::RNA)
                    start = id;
            }
            if (start.empty())
                break;
            sequences.emplace_back();
            // The forward half must come first: it places the start monomer and its R3 partner,
            // and the backward half then only adds to the front.
            collect_sequence_side(start, false, unvisited, visited, sequences.back(), endpointIndex, extended);
            collect_sequence_side(start, true, unvisited, visited, sequences.back(), endpointIndex, extended);
            if (unvisited.empty())
                return;
        }
        // What no walk reached, such as a base without a sugar, becomes a chain of one, in id
        // order.
        for (const std::string& id : unvisited)
            sequences.emplace_back(std::deque<std::string>{id});
    }

    // Forward, the walk leaves each monomer by R2 and appends; backward, it leaves by R1 and
    // prepends. An R3 partner lands directly after its owner either way: with start S2 holding B2,
    // then P1, then S1 holding B1, the result is S1 B1 P1 S2 B2.
    void DovDocument::collect_sequence_side(const std::string& startId, bool backward,
                                            std::set<std::string>& unvisited, std::set<std::string>& visited,
                                            std::deque<std::string>& sequence, const EndpointIndex& endpointIndex,
                                            bool extended)
    {
        CancellationPoll cancellation(256);
        auto place = [&](const std::string& id) {
            if (backward)
                sequence.push_front(id);
            else
                sequence.push_back(id);
        };
        std::string cur = startId;
        bool keepGoing = true;
        bool stopAfterThis = false;
        while (true)
        {
            poll(cancellation);
            // On the backward call the start is already visited, so it is not placed a second
            // time.
            if (visited.count(cur) == 0 && unvisited.erase(cur) != 0)
            {
                visited.insert(cur);
                place(cur);
            }
            const DovBaseMonomer& m = *_monomers.at(cur);
            const DovBaseMonomer* side = &m;
            const DovBaseMonomer::Connections& connections = m.connections();
            auto link = connections.find(backward ? "R1" : "R2");
            bool follow = true;
            if (link == connections.end())
            {
                if (backward)
                    return;
                keepGoing = false;
                follow = false;
                auto r1 = connections.find("R1");
                // A CHEM monomer without R2 may still lead a chain when its R1 is joined to the R1
                // of the next monomer. The walk then leaves through R1 and goes on from that
                // neighbour's R2.
                if (getMonomerClass(m) == MonomerClass::CHEM && r1 != connections.end() && r1->second.second == "R1")
                {
                    keepGoing = true;
                    follow = true;
                    link = r1;
                }
            }
            if (follow)
            {
                const std::string otherPoint = link->second.second;
                cur = _idOfRef(link->second.first);
                if (visited.count(cur) != 0)
                {
                    // The chain has closed on itself, but the current monomer's R3 partner must
                    // still be placed before stopping. The closing connection is not recorded
                    // here, as the backward half meets it again.
                    if (!backward)
                        stopAfterThis = true;
                    else
                    {
                        // In a ring A-B-C the forward half ends at C; going back from A by R1
                        // reaches C at R2, and that connection is set aside once as the ring
                        // closure. In extended mode an R1 to R1 link is left out, being the one
                        // the forward half went through.
                        if (!(extended && otherPoint == "R1"))
                            _nonSequenceConnections.push_back(endpointIndex.at(std::make_pair(cur, otherPoint)).get());
                        return;
                    }
                }
                else if (backward)
                    side = _monomers.at(cur).get();
            }
            // Forward, side is the monomer just placed. Backward, it is the one about to be
            // placed, so its partner is pushed to the front first and the owner then goes before
            // it.
            auto partner = side->connections().find("R3");
            if (partner != side->connections().end())
            {
                const std::string s = _idOfRef(partner->second.first);
                visited.insert(s);
                unvisited.erase(s);
                place(s);
            }
            if (stopAfterThis || !keepGoing)
                return;
        }
    }
}
