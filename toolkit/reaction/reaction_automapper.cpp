// The automapper's run: the working copy cut into connected components, and the numbers
// written back into the reaction.

#include "reaction/reaction_automapper.h"

#include "base/cancellation_handler.h"
#include "molecule/base_molecule.h"
#include "reaction/base_reaction.h"
#include "reaction/rsubstructure_mcs.h"

namespace velmor
{
    ReactionAutomapper::ReactionAutomapper(BaseReaction& reaction) : _reaction(reaction)
    {
    }

    ReactionAutomapper::~ReactionAutomapper() = default;

    // The switches are negative: each one left false adds its condition, so the default settings
    // give all four.
    int ReactionAutomapper::atomConditions() const
    {
        int conditions = 0;
        if (!no_charge_check)
            conditions |= RSubstructureMcs::CONDITION_CHARGE;
        if (!no_valence_check)
            conditions |= RSubstructureMcs::CONDITION_VALENCE;
        if (!no_radical_check)
            conditions |= RSubstructureMcs::CONDITION_RADICAL;
        if (!no_isotope_check)
            conditions |= RSubstructureMcs::CONDITION_ISOTOPE;
        return conditions;
    }

    bool ReactionAutomapper::_cancelled() const
    {
        return _cancellation && _cancellation->isCancelled();
    }

    void ReactionAutomapper::_pollCancellation(unsigned steps)
    {
        if (_poll.cancelled(steps))
            throw Error("mapping has been cancelled: %s", _poll.message());
    }

    // Runs the whole mapping on a private copy and then transfers the numbers. The cancellation
    // handler and poll are renewed on each call, so a mapper can be run again under another
    // handler.
    void ReactionAutomapper::automap(int mode)
    {
        _mode = mode;
        _cancellation = getCancellationHandler();
        _poll = CancellationPoll();
        // Comes before the cut because the working copy takes its reacting-centre flags and map
        // numbers from the reaction as they stand at that moment.
        if (_mode == AAM_REGEN_KEEP || _mode == AAM_REGEN_ALTER)
            checkMapping(true, false, false);

        _working = _reaction.neu();
        _cutIntoWorkingCopy();
        for (int i = _working->begin(); i != _working->end(); i = _working->next(i))
        {
            _pollCancellation(_working->getBaseMolecule(i).vertexEnd());
            // Only the working copy is aromatized here; the bonds of the caller's reaction are not
            // touched by this loop.
            _working->getBaseMolecule(i).aromatize(aromaticity_options);
        }

        _mapProducts();
        _writeBack();
        _completeRepeatedFragments();
        _mapLeftovers();
        checkMapping(false, true, false);
    }

    // Adds one working molecule per connected component, so a reactant made of two separate ions
    // becomes two working reactants that share one _moleculeOrigin. Map numbers, inversion marks
    // and reacting-centre flags are copied along.
    void ReactionAutomapper::_addWorkingComponents(int index, bool reactant)
    {
        BaseMolecule& mol = _reaction.getBaseMolecule(index);
        const int components = mol.countComponents();
        const Array<int>& decomposition = mol.getDecomposition();
        const Array<int>& aam = mol.getAAMArray();
        const Array<int>& inversion = mol.getInversionArray();
        const Array<int>& centres = mol.getReactingCenterArray();

        for (int c = 0; c < components; c++)
        {
            _pollCancellation(mol.vertexEnd());
            Array<int> atoms;
            for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
                if (decomposition[a] == c)
                    atoms.push(a);
            const int w = reactant ? _working->addReactant() : _working->addProduct();
            BaseMolecule& part = _working->getBaseMolecule(w);
            Array<int> mapping;
            part.makeSubmolecule(mol, atoms, &mapping);

            // The origin tables are indexed by working molecule. Slots created on the way to w
            // hold -1 until a component claims them.
            if (static_cast<int>(_moleculeOrigin.size()) <= w)
            {
                _moleculeOrigin.resize(w + 1, -1);
                _atomOrigin.resize(w + 1);
            }
            _moleculeOrigin[w] = index;
            std::vector<int>& origin = _atomOrigin[w];
            origin.assign(part.vertexEnd(), -1);
            // Turns the source-to-part mapping around. If source atoms 3 and 7 became part atoms 0
            // and 1, origin holds {3, 7}; slots without a source stay -1.
            for (int i = 0; i < atoms.size(); i++)
                if (mapping[atoms[i]] >= 0)
                    origin[mapping[atoms[i]]] = atoms[i];

            Array<int>& partAam = part.getAAMArray();
            Array<int>& partInversion = part.getInversionArray();
            Array<int>& partCentres = part.getReactingCenterArray();
            partAam.expandFill(part.vertexEnd(), 0);
            partInversion.expandFill(part.vertexEnd(), 0);
            partCentres.expandFill(part.edgeEnd(), 0);
            for (int a = part.vertexBegin(); a != part.vertexEnd(); a = part.vertexNext(a))
            {
                const int source = origin[a];
                // The source arrays may be shorter than the molecule, and a missing entry reads as
                // 0.
                partAam[a] = source >= 0 && source < aam.size() ? aam[source] : 0;
                partInversion[a] = source >= 0 && source < inversion.size() ? inversion[source] : 0;
            }
            for (int e = part.edgeBegin(); e != part.edgeEnd(); e = part.edgeNext(e))
            {
                const Edge& edge = part.getEdge(e);
                const int a = origin[edge.beg];
                const int b = origin[edge.end];
                // The part numbers its bonds afresh, so the source bond is looked up by its two
                // end atoms. Failing to find it means the part does not mirror the source, and the
                // run stops.
                const int source = (a < 0 || b < 0) ? -1 : mol.findEdgeIndex(a, b);
                if (source < 0)
                    throw Error("%s", "internal error: invalid clone for disconnected component");
                partCentres[e] = source < centres.size() ? centres[source] : 0;
            }
        }
    }

    void ReactionAutomapper::_cutIntoWorkingCopy()
    {
        // Entries from an earlier run would refer to working molecules that no longer exist.
        _moleculeOrigin.clear();
        _atomOrigin.clear();
        for (int i = _reaction.reactantBegin(); i != _reaction.reactantEnd(); i = _reaction.reactantNext(i))
            _addWorkingComponents(i, true);
        for (int i = _reaction.productBegin(); i != _reaction.productEnd(); i = _reaction.productNext(i))
            _addWorkingComponents(i, false);
    }

    // Visits the working atoms of one side and passes write a reference to the reaction's own
    // number along with the working number. Components cut from one molecule all lead back to that
    // molecule's array. The arrays must already cover the source atoms, which _writeBack() ensures
    // before its first call.
    template <typename Write> void ReactionAutomapper::_forEachWorkingAtom(int side, Write write)
    {
        for (int w = _working->sideBegin(side); w != _working->sideEnd(); w = _working->sideNext(side, w))
        {
            BaseMolecule& part = _working->getBaseMolecule(w);
            Array<int>& aam = _reaction.getAAMArray(_moleculeOrigin[w]);
            for (int a = part.vertexBegin(); a != part.vertexEnd(); a = part.vertexNext(a))
            {
                const int source = _atomOrigin[w][a];
                if (source >= 0)
                    write(aam.at(source), _working->getAAM(w, a));
            }
        }
    }

    // Products go first because the reactant pass consults _usage. In keep mode, numbers already
    // present stay and only zeros are filled. An unnumbered product atom with working number 7
    // takes 7 and sets _usage[7]; an unnumbered reactant atom with 7 then takes it too, while one
    // whose number has no usage mark stays 0.
    void ReactionAutomapper::_writeBack()
    {
        const bool keep = _mode == AAM_REGEN_KEEP;
        for (int m = _reaction.begin(); m != _reaction.end(); m = _reaction.next(m))
            _reaction.getAAMArray(m).expandFill(_reaction.getBaseMolecule(m).vertexEnd(), 0);
        // Keep mode rebuilds the marks from zero, so that they cover just the numbers handed out
        // in the product pass below. The other modes use the marks as the mapping steps left them.
        if (keep)
            for (int n = 0; n < _usage.size(); n++)
                _usage[n] = 0;

        _forEachWorkingAtom(BaseReaction::PRODUCT, [&](int& number, int working) {
            if (!keep)
                number = working;
            else if (number == 0)
            {
                number = working;
                if (working > 0)
                    _usage.at(working) = 1;
            }
        });
        // A reactant number survives only where some product atom received it.
        _forEachWorkingAtom(BaseReaction::REACTANT, [&](int& number, int working) {
            if (keep && number != 0)
                return;
            number = (working > 0 && _usage.at(working) != 0) ? working : 0;
        });
    }
}
