/*
 * Builds a layered canonical text by splitting a molecule into connected components, numbering
 * each one canonically and joining their layer texts. A scratch copy of each component first loses
 * stereo marks that symmetry makes meaningless. An automorphism search then picks the atom order,
 * calling back into the component's layers to test mappings and rank candidate numberings. The
 * layers are therefore bound twice: to the scratch copy for the search, then to the reordered
 * molecule for sorting and printing. Component objects are pooled between calls, so one instance
 * cannot serve two outputInChI() runs at once.
 */
#include "descriptors/molecule_inchi.h"

#include <string>

#include "base/output.h"
#include "descriptors/molecule_inchi_utils.h"
#include "graph/automorphism_search.h"
#include "graph/filter.h"
#include "molecule/molecule_automorphism_search.h"

namespace velmor
{
    // Holds a reference to output, which must outlive this object.
    MoleculeInChI::MoleculeInChI(Output& output) : _prefixText("Velmor=1.1"), _outputTarget(output), _componentsInUse(0)
    {
    }

    MoleculeInChI::~MoleculeInChI() = default;

    void MoleculeInChI::outputInChI(Molecule& mol)
    {
        _outputTarget.writeString(_prefixText);
        // An empty molecule yields the bare prefix; the slashes come with the layers.
        if (mol.vertexCount() == 0)
            return;

        // Restarting the count recycles components filled by an earlier call. The pool grows when
        // this molecule has more components than any before it, so entries past _componentsInUse
        // may hold stale data.
        _componentsInUse = 0;
        const int count = mol.countComponents();
        const Array<int>& decomposition = mol.getDecomposition();
        for (int i = 0; i < count; i++)
        {
            if (_componentsInUse == static_cast<int>(_componentPool.size()))
                _componentPool.push_back(std::make_unique<MoleculeInChIComponent>());
            MoleculeInChIComponent& component = *_componentPool[_componentsInUse++];
            Molecule scratch;
            Filter filter(decomposition.ptr(), Filter::EQ, i);
            scratch.makeSubmolecule(mol, filter, nullptr, nullptr);
            // Stereo has to be cleaned before the layers are bound, because binding records which
            // bonds carry a parity and the search then compares by those records.
            _normalizeStereo(scratch);
            _buildComponent(component, scratch);
        }

        // Sorts indices and leaves the pool in place. Just the components filled by this call are
        // listed, so stale pool entries are neither compared nor printed.
        _componentOrder.clear();
        for (int i = 0; i < _componentsInUse; i++)
            _componentOrder.push(i);
        _componentOrder.qsort(_componentOrderCompare, this);

        _writeLayer([](MoleculeInChIComponent& c, Array<char>& t) { c.formulaLayer.printFormulaText(t); }, ".", "",
                    "/");
        _writeLayer([](MoleculeInChIComponent& c, Array<char>& t) { c.connectionsLayer.printConnectionText(t); }, ";",
                    "*", "/c");
        _writeLayer([](MoleculeInChIComponent& c, Array<char>& t) { c.hydrogensLayer.printHydrogenText(t); }, ";", "*",
                    "/h");
        _writeLayer([](MoleculeInChIComponent& c, Array<char>& t) { c.cisTransLayer.printCisTransText(t); }, ";", "*",
                    "/b");
        // The /m and /s1 parts depend on the centre text: without it none of the three is written.
        // The null multiplier makes equal mirror marks appear one after another instead of as a
        // count.
        if (_writeLayer([](MoleculeInChIComponent& c, Array<char>& t) { c.tetrahedralLayer.printCentreText(t); }, ";",
                        "*", "/t"))
        {
            _writeLayer([](MoleculeInChIComponent& c, Array<char>& t) { c.tetrahedralLayer.printMirrorText(t); }, "",
                        nullptr, "/m");
            _outputTarget.writeString("/s1");
        }
    }

    // Joins one text per component in sorted order, folding runs of equal neighbours. For texts A,
    // A, B: delimiter "." with multiplier "" gives "2A.B", ";" with "*" gives "2*A;B", and "" with
    // a null multiplier gives "AAB".
    bool MoleculeInChI::_writeLayer(LayerPrinter printer, const char* delimiter, const char* multiplier,
                                    const char* prefix)
    {
        std::vector<std::string> texts;
        Array<char> text;
        for (int k = 0; k < _componentOrder.size(); k++)
        {
            printer(*_componentPool[_componentOrder[k]], text);
            // The buffer is read as a C string, so a printer must leave it zero-terminated, and it
            // must replace the previous component's text rather than append to it.
            texts.emplace_back(text.size() > 0 ? text.ptr() : "");
        }

        std::string layer;
        for (size_t i = 0; i < texts.size();)
        {
            size_t j = i + 1;
            // Empty texts are not folded, so each keeps its own delimiter after a written one: A,
            // empty, empty, B becomes "A;;;B".
            if (!texts[i].empty())
                while (j < texts.size() && texts[j] == texts[i])
                    j++;
            const size_t count = j - i;
            if (!layer.empty())
                layer += delimiter;
            if (count > 1 && multiplier != nullptr)
                layer += std::to_string(count) + multiplier + texts[i];
            else
                for (size_t k = 0; k < (multiplier == nullptr ? count : 1); k++)
                    layer += texts[i];
            i = j;
        }
        // The prefix is held back until some component has text, so an empty layer leaves no trace
        // in the output.
        if (layer.empty())
            return false;
        _outputTarget.writeString(prefix);
        _outputTarget.writeString(layer.c_str());
        return true;
    }

    void MoleculeInChI::_normalizeStereo(Molecule& mol)
    {
        Array<int> ignored;
        ignored.expandFill(mol.vertexEnd(), 0);
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (mol.convertableToImplicitHydrogen(v))
                ignored[v] = 1;
        // Ring bond parities go before the search runs, so they play no part in its symmetry
        // classes.
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (mol.getBondTopology(e) == TOPOLOGY_RING && mol.cisTrans.getParity(e) != 0)
                mol.cisTrans.setParity(e, 0);

        MoleculeAutomorphismSearch search;
        search.excluded_vertices = ignored.ptr();
        search.mark_invalid_stereocenters = true;
        search.mark_invalid_cis_trans = true;
        search.want_canonical_order = false;
        search.process(mol);

        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (mol.cisTrans.getParity(e) != 0 && search.cisTransBondIsInvalid(e))
                mol.cisTrans.setParity(e, 0);
        // Atoms are collected first and removed afterwards, since removing a centre inside the
        // loop would change the collection being walked. Centres of type 1 or lower stay even when
        // the search marks them.
        Array<int> invalid;
        for (int s = mol.stereocenters.begin(); s != mol.stereocenters.end(); s = mol.stereocenters.next(s))
        {
            const int atom = mol.stereocenters.getAtomIndex(s);
            if (mol.stereocenters.getType(atom) > 1 && search.stereocenterIsInvalid(atom))
                invalid.push(atom);
        }
        for (int k = 0; k < invalid.size(); k++)
            mol.stereocenters.remove(invalid[k]);
    }

    // The first bind gives the search callbacks layer data indexed by mol's atoms. The second is
    // essential: mol is the caller's short-lived scratch copy, and the layers keep a pointer to
    // whatever they were bound to last.
    void MoleculeInChI::_buildComponent(MoleculeInChIComponent& component, Molecule& mol)
    {
        component.bindLayers(mol);

        // Hydrogens with a single neighbour take no part in the numbering; the callbacks meet
        // excluded atoms as -1. This test is separate from the one in _normalizeStereo(), so the
        // two sets can differ.
        Array<int> ignored;
        ignored.expandFill(mol.vertexEnd(), 0);
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (mol.getAtomNumber(v) == 1 && mol.getVertex(v).degree() == 1)
                ignored[v] = 1;

        AutomorphismSearch search;
        search.find_canonical_order = true;
        search.degree_first = false;
        search.reverse_split_order = true;
        search.refine_in_batches = true;
        search.excluded_vertices = ignored.ptr();
        search.cb_context = &component;
        search.cb_vertex_compare = _canonicalAtomCompare;
        search.cb_check_automorphism = _layersPreservedByMapping;
        search.cb_compare_mapped = _compareCandidateNumberings;
        search.process(mol);

        Array<int> order;
        search.getCanonicalOrder(order);
        component.componentMolecule.clear();
        component.componentMolecule.makeSubmolecule(mol, order, nullptr);
        component.bindLayers(component.componentMolecule);
    }

    // Orders atoms by element rank, then by degree. The degree is the graph's own, so it also
    // counts neighbours excluded from the search.
    int MoleculeInChI::_canonicalAtomCompare(Graph& graph, int a, int b, void*)
    {
        Molecule& mol = static_cast<Molecule&>(graph);
        const Array<int>& ranks = MoleculeInChIUtils::elementOrderRanks();
        const int difference = ranks[mol.getAtomNumber(a)] - ranks[mol.getAtomNumber(b)];
        if (difference != 0)
            return difference;
        return mol.getVertex(a).degree() - mol.getVertex(b).degree();
    }

    // Accepts a mapping when bonds land on bonds of equal order and the hydrogen and stereo layers
    // agree. Testing bonds in one direction is enough for a one-to-one mapping, because the bond
    // count is the same on both sides.
    bool MoleculeInChI::_layersPreservedByMapping(Graph& graph, const Array<int>& mapping, void* context)
    {
        Molecule& mol = static_cast<Molecule&>(graph);
        MoleculeInChIComponent& component = *static_cast<MoleculeInChIComponent*>(context);
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            const Edge& edge = mol.getEdge(e);
            const int beg = mapping[edge.beg];
            const int end = mapping[edge.end];
            if (beg == -1 || end == -1)
                continue;
            const int image = mol.findEdgeIndex(beg, end);
            if (image == -1 || mol.getBondOrder(image) != mol.getBondOrder(e))
                return false;
        }
        return component.hydrogensLayer.preservedByMapping(mapping) &&
               component.cisTransLayer.preservedByMapping(mapping) &&
               component.tetrahedralLayer.preservedByMapping(mapping);
    }

    // Ranks two candidate orders layer by layer; a later layer is consulted just to break a tie.
    // The inverse turns an order round: {4, 2, 7} gives inverse[4] = 0, inverse[2] = 1, inverse[7]
    // = 2 and -1 elsewhere.
    int MoleculeInChI::_compareCandidateNumberings(Graph& graph, const Array<int>& numbering1,
                                                   const Array<int>& numbering2, void* context)
    {
        MoleculeInChIComponent& component = *static_cast<MoleculeInChIComponent*>(context);
        Array<int> inverse1;
        Array<int> inverse2;
        inverse1.expandFill(graph.vertexEnd(), -1);
        inverse2.expandFill(graph.vertexEnd(), -1);
        for (int k = 0; k < numbering1.size(); k++)
            inverse1[numbering1[k]] = k;
        for (int k = 0; k < numbering2.size(); k++)
            inverse2[numbering2[k]] = k;
        const MoleculeInChILayers::Numbering n1{numbering1, inverse1};
        const MoleculeInChILayers::Numbering n2{numbering2, inverse2};
        int result = component.connectionsLayer.compareByNumberings(n1, n2);
        if (result == 0)
            result = component.hydrogensLayer.compareByNumberings(n1, n2);
        if (result == 0)
            result = component.cisTransLayer.compareByNumberings(n1, n2);
        if (result == 0)
            result = component.tetrahedralLayer.compareByNumberings(n1, n2);
        return result;
    }

    // p and q are pool indices taken from _componentOrder. The connection tables must be compared
    // before the hydrogen lists, because compareHydrogenLists() throws when the atom counts differ
    // and equal tables rule that out.
    int MoleculeInChI::_componentOrderCompare(int p, int q, void* context)
    {
        MoleculeInChI& self = *static_cast<MoleculeInChI*>(context);
        MoleculeInChIComponent& a = *self._componentPool[p];
        MoleculeInChIComponent& b = *self._componentPool[q];
        int result = a.formulaLayer.compareAtomCounts(b.formulaLayer);
        if (result == 0)
            result = a.connectionsLayer.compareTables(b.connectionsLayer);
        if (result == 0)
            result = a.hydrogensLayer.compareHydrogenLists(b.hydrogensLayer);
        if (result == 0)
            result = a.tetrahedralLayer.compareFirstCentreSign(b.tetrahedralLayer);
        return result;
    }
}
