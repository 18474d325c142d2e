#include "pexal_index.h"

#include <cstdio>

#include "base/array_output.h"
#include "base/output.h"
#include "base/profiling_system.h"
#include "base/scanner.h"
#include "descriptors/gross_formula.h"
#include "descriptors/molecule_mass.h"
#include "formats/cmf_saver.h"
#include "formats/molecule_auto_loader.h"
#include "graph/filter.h"
#include "graph/graph_decomposer.h"
#include "graph/subgraph_hash.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule/molecule_dearomatizer.h"
#include "search/molecule_fingerprint_builder.h"
#include "zolta_context.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // Atomic numbers of C, N, O, P, S, H.
        const int COUNTED_NUMBERS[PexalIndex::COUNTED_ELEMENTS] = {6, 7, 8, 15, 16, 1};

        void appendHash(Array<PexalIndex::HashEntry>& hash, unsigned value)
        {
            for (int i = 0; i < hash.size(); i++)
            {
                if (hash[i].hash == value)
                {
                    hash[i].count++;
                    return;
                }
            }
            hash.push(PexalIndex::HashEntry{1, value});
        }
    }

    int PexalIndex::countedElementNumber(int index)
    {
        return COUNTED_NUMBERS[index];
    }

    PexalIndex::PexalIndex() : _molecule(std::make_unique<Molecule>())
    {
        clear();
    }

    PexalIndex::~PexalIndex() = default;

    void PexalIndex::clear()
    {
        _cmf.clear();
        _xyz.clear();
        _hash.clear();
        _gross.readString("", true);
        _fingerprint.clear();
        _fingerprintSimHex.readString("", true);
        _countedElementsText.readString("", true);
        _countedElements.clear();
        _mass = -1.0f;
        _simBitCount = -1;
    }

    // Hashing each component's atoms and bonds in place gives the value that hashing the
    // component cut out as its own molecule gives: the hash sums over its atoms and bonds
    // and ignores their numbering, and the components come in the order of their lowest
    // atom either way. Atoms and bonds are sorted by component in one pass, so a record of
    // many fragments costs no more than one of a few.
    void PexalIndex::calculateHash(Molecule& mol, Array<HashEntry>& hash)
    {
        hash.clear();

        Array<int> numbers;
        Array<int> codes;
        numbers.resize(mol.vertexEnd());
        codes.resize(mol.vertexEnd());
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            numbers[v] = mol.getAtomNumber(v);
            codes[v] = mol.atomCode(v);
        }

        Filter heavy(numbers.ptr(), Filter::NEQ, 1);
        GraphDecomposer decomposer(mol);
        const int components = decomposer.decompose(&heavy);
        if (components == 0)
            return;

        // Component c owns the slots from start[c] to start[c + 1] of the sorted lists.
        Array<int> vertexStart;
        Array<int> edgeStart;
        vertexStart.expandFill(components + 1, 0);
        edgeStart.expandFill(components + 1, 0);
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (decomposer.getComponent(v) >= 0)
                vertexStart[decomposer.getComponent(v) + 1]++;
        // A bond between two heavy atoms lies inside their common component.
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (decomposer.getComponent(mol.getEdge(e).beg) >= 0 && decomposer.getComponent(mol.getEdge(e).end) >= 0)
                edgeStart[decomposer.getComponent(mol.getEdge(e).beg) + 1]++;
        for (int c = 0; c < components; c++)
        {
            vertexStart[c + 1] += vertexStart[c];
            edgeStart[c + 1] += edgeStart[c];
        }

        Array<int> sortedVertices;
        Array<int> sortedEdges;
        sortedVertices.resize(vertexStart[components]);
        sortedEdges.resize(edgeStart[components]);
        Array<int> cursor;
        cursor.copy(vertexStart);
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (decomposer.getComponent(v) >= 0)
                sortedVertices[cursor[decomposer.getComponent(v)]++] = v;
        cursor.copy(edgeStart);
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            const int c = decomposer.getComponent(mol.getEdge(e).beg);
            if (c >= 0 && decomposer.getComponent(mol.getEdge(e).end) >= 0)
                sortedEdges[cursor[c]++] = e;
        }

        Array<int> vertices;
        Array<int> edges;
        SubgraphHash hasher(mol);
        hasher.vertex_codes = &codes;
        for (int c = 0; c < components; c++)
        {
            vertices.copy(sortedVertices.ptr() + vertexStart[c], vertexStart[c + 1] - vertexStart[c]);
            edges.copy(sortedEdges.ptr() + edgeStart[c], edgeStart[c + 1] - edgeStart[c]);
            hasher.max_iterations = (edges.size() + 1) / 2;
            appendHash(hash, hasher.getHash(vertices, edges));
        }
    }

    void PexalIndex::prepare(Scanner& input, Output& output, std::mutex* lock)
    {
        _load(input);
        calculateHash(*_molecule, _hash);
        if (!skip_calculate_fp)
            _calculateFingerprint(output);
        _compactForm(lock);
        output.writeArray(_cmf);
        _grossAndMass();
    }

    void PexalIndex::_load(Scanner& input)
    {
        Molecule& mol = *_molecule;
        mol.clear();
        MoleculeAutoLoader loader(input);
        context->setLoaderOptions(loader);
        loader.loadMolecule(mol);
        mol.clearSGroups();

        if (context->allow_non_unique_dearomatization.get())
            MoleculeDearomatizer::restoreHydrogensByDearomatization(mol, false);

        if (context->zero_unknown_aromatic_hydrogens.get())
        {
            mol.restoreAromaticHydrogens(true);
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            {
                // Aromaticity 1: the atom is aromatic.
                if (mol.getAtomAromaticity(v) != 1 || mol.isRSite(v) || mol.isPseudoAtom(v))
                    continue;
                if (mol.getImplicitH_NoThrow(v, -1) == -1)
                    mol.setImplicitH(v, 0);
            }
        }

        Molecule::checkForConsistency(mol);
        AromaticityOptions options;
        mol.aromatize(options);
    }

    void PexalIndex::_calculateFingerprint(Output& output)
    {
        const MoleculeFingerprintParameters& parameters = context->fp_parameters;
        MoleculeFingerprintBuilder builder(*_molecule, parameters);
        {
            VELMOR_PROFILING_TIMER(timer, "moleculeIndex.createFingerprint");
            builder.process();
        }

        const int size = parameters.fingerprintSize();
        _fingerprint.copy(reinterpret_cast<const char*>(builder.get()), size);

        _simBitCount = builder.countBits_Sim();
        output.writeBinaryUInt16(static_cast<unsigned short>(_simBitCount));

        static const char DIGITS[] = "0123456789ABCDEF";
        const unsigned char* sim = builder.getSim();
        const int simBytes = 8 * parameters.sim_qwords;
        _fingerprintSimHex.resize(2 * simBytes + 1);
        for (int i = 0; i < simBytes; i++)
        {
            _fingerprintSimHex[2 * i] = DIGITS[sim[i] >> 4];
            _fingerprintSimHex[2 * i + 1] = DIGITS[sim[i] & 0x0F];
        }
        _fingerprintSimHex[2 * simBytes] = 0;
    }

    void PexalIndex::_compactForm(std::mutex* lock)
    {
        std::unique_lock<std::mutex> guard;
        if (lock != nullptr)
            guard = std::unique_lock<std::mutex>(*lock);

        ArrayOutput out(_cmf);
        CmfSaver saver(context->compressionDictionary(), out);
        saver.saveMolecule(*_molecule);
        if (_molecule->haveXyz)
        {
            ArrayOutput xyz(_xyz);
            saver.saveXyz(xyz);
        }
        else
            _xyz.clear();
    }

    void PexalIndex::_grossAndMass()
    {
        MoleculeGrossFormula::collect(*_molecule, _grossCounts);
        MoleculeGrossFormula::toString(_grossCounts, _gross, false);

        _countedElements.clear();
        ArrayOutput text(_countedElementsText);
        for (int number : COUNTED_NUMBERS)
        {
            const int count = number < _grossCounts.size() ? _grossCounts[number] : 0;
            _countedElements.push(count);
            text.printf(", %d", count);
        }
        text.writeChar(0);

        MoleculeMass mass;
        _mass = static_cast<float>(mass.molecularWeight(*_molecule));
    }
}
