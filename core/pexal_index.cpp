#include "pexal_index.h"

#include <algorithm>
#include <cstdio>

#include "base/array_output.h"
#include "base/output.h"
#include "base/profiling_system.h"
#include "base/scanner.h"
#include "descriptors/gross_formula.h"
#include "descriptors/molecule_mass.h"
#include "formats/cmf_saver.h"
#include "formats/lzw_dict.h"
#include "formats/lzw_encoder.h"
#include "formats/molecule_auto_loader.h"
#include "graph/subgraph_hash.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule/molecule_dearomatizer.h"
#include "search/molecule_fingerprint_builder.h"
#include "template_expansion.h"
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

        // Appends ", " and the count in decimal, as printf's ", %d" writes it.
        void appendCount(Array<char>& text, int count)
        {
            text.push(',');
            text.push(' ');
            char digits[12];
            int length = 0;
            unsigned value = count < 0 ? 0u - static_cast<unsigned>(count) : static_cast<unsigned>(count);
            do
            {
                digits[length++] = static_cast<char>('0' + value % 10);
                value /= 10;
            } while (value != 0);
            if (count < 0)
                text.push('-');
            while (length > 0)
                text.push(digits[--length]);
        }
    }

    // The plain compact form, appended a byte at a time: the way a compact form is written,
    // for which the general array output's write of one byte is the slow way.
    class PexalIndex::PlainOutput : public Output
    {
    public:
        explicit PlainOutput(Array<char>& target) : _target(target)
        {
        }

        void write(const void* data, int size) override
        {
            const char* bytes = static_cast<const char*>(data);
            for (int i = 0; i < size; i++)
                _target.push(bytes[i]);
        }
        void writeByte(unsigned char b) override
        {
            _target.push(static_cast<char>(b));
        }
        void flush() override
        {
        }
        long long tell() const override
        {
            return _target.size();
        }

    private:
        Array<char>& _target;
    };

    // Scratch storage of the hash, kept by a preparer so that its records allocate nothing.
    struct PexalIndex::HashScratch
    {
        Array<int> component;
        Array<int> codes;
        Array<int> queue;
        Array<int> vertexStart;
        Array<int> edgeStart;
        Array<int> cursor;
        Array<int> sortedVertices;
        Array<int> sortedEdges;
        Array<int> vertices;
        Array<int> edges;
    };

    int PexalIndex::countedElementNumber(int index)
    {
        return COUNTED_NUMBERS[index];
    }

    PexalIndex::PexalIndex()
    {
        clear();
    }

    PexalIndex::~PexalIndex() = default;

    void PexalIndex::clear()
    {
        _cmf.clear();
        _cmfPlain.clear();
        _compressionDeferred = false;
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

    void PexalIndex::calculateHash(Molecule& mol, Array<HashEntry>& hash)
    {
        HashScratch scratch;
        _calculateHash(mol, hash, scratch);
    }

    // Hashing each component's atoms and bonds in place gives the value that hashing the
    // component cut out as its own molecule gives: the hash sums over its atoms and bonds
    // and ignores their numbering, and the components come in the order of their lowest
    // atom either way. Atoms and bonds are sorted by component in one pass, so a record of
    // many fragments costs no more than one of a few.
    void PexalIndex::_calculateHash(Molecule& mol, Array<HashEntry>& hash, HashScratch& scratch)
    {
        hash.clear();

        // Components of the heavy atoms (hydrogens of every isotope left out), numbered in
        // the order of their lowest atom.
        Array<int>& component = scratch.component;
        Array<int>& codes = scratch.codes;
        Array<int>& queue = scratch.queue;
        component.resize(mol.vertexEnd());
        std::fill(component.ptr(), component.ptr() + component.size(), -1);
        codes.resize(mol.vertexEnd());
        queue.resize(mol.vertexEnd());
        int components = 0;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            codes[v] = mol.atomCode(v);
            if (component[v] != -1 || mol.getAtomNumber(v) == 1)
                continue;
            int tail = 0;
            queue[tail++] = v;
            component[v] = components;
            for (int head = 0; head < tail; head++)
            {
                const Vertex& vertex = mol.getVertex(queue[head]);
                for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                {
                    const int w = vertex.neiVertex(i);
                    if (component[w] != -1 || mol.getAtomNumber(w) == 1)
                        continue;
                    component[w] = components;
                    queue[tail++] = w;
                }
            }
            components++;
        }
        if (components == 0)
            return;

        // Component c owns the slots from start[c] to start[c + 1] of the sorted lists.
        Array<int>& vertexStart = scratch.vertexStart;
        Array<int>& edgeStart = scratch.edgeStart;
        vertexStart.resize(components + 1);
        edgeStart.resize(components + 1);
        std::fill(vertexStart.ptr(), vertexStart.ptr() + components + 1, 0);
        std::fill(edgeStart.ptr(), edgeStart.ptr() + components + 1, 0);
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (component[v] >= 0)
                vertexStart[component[v] + 1]++;
        // A bond between two heavy atoms lies inside their common component.
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (component[mol.getEdge(e).beg] >= 0 && component[mol.getEdge(e).end] >= 0)
                edgeStart[component[mol.getEdge(e).beg] + 1]++;
        for (int c = 0; c < components; c++)
        {
            vertexStart[c + 1] += vertexStart[c];
            edgeStart[c + 1] += edgeStart[c];
        }

        Array<int>& sortedVertices = scratch.sortedVertices;
        Array<int>& sortedEdges = scratch.sortedEdges;
        Array<int>& cursor = scratch.cursor;
        sortedVertices.resize(vertexStart[components]);
        sortedEdges.resize(edgeStart[components]);
        cursor.copy(vertexStart);
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (component[v] >= 0)
                sortedVertices[cursor[component[v]]++] = v;
        cursor.copy(edgeStart);
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            const int c = component[mol.getEdge(e).beg];
            if (c >= 0 && component[mol.getEdge(e).end] >= 0)
                sortedEdges[cursor[c]++] = e;
        }

        SubgraphHash hasher(mol);
        hasher.vertex_codes = &codes;
        if (components == 1)
        {
            hasher.max_iterations = hashPasses(sortedEdges.size());
            appendHash(hash, hasher.getHash(sortedVertices, sortedEdges));
            return;
        }
        Array<int>& vertices = scratch.vertices;
        Array<int>& edges = scratch.edges;
        for (int c = 0; c < components; c++)
        {
            vertices.copy(sortedVertices.ptr() + vertexStart[c], vertexStart[c + 1] - vertexStart[c]);
            edges.copy(sortedEdges.ptr() + edgeStart[c], edgeStart[c + 1] - edgeStart[c]);
            hasher.max_iterations = hashPasses(edges.size());
            appendHash(hash, hasher.getHash(vertices, edges));
        }
    }

    void PexalIndex::releaseStructure()
    {
        // The saver writes through the output, which it refers to.
        _cmfSaver.reset();
        _cmfPlainOutput.reset();
        _hashScratch.reset();
        _molecule.reset();
    }

    void PexalIndex::copyRecord(const PexalIndex& other)
    {
        _cmf.copy(other._cmf);
        _cmfPlain.copy(other._cmfPlain);
        _compressionDeferred = other._compressionDeferred;
        _xyz.copy(other._xyz);
        _hash.copy(other._hash);
        _gross.copy(other._gross);
        _fingerprint.copy(other._fingerprint);
        _fingerprintSimHex.copy(other._fingerprintSimHex);
        _countedElementsText.copy(other._countedElementsText);
        _countedElements.copy(other._countedElements);
        _mass = other._mass;
        _simBitCount = other._simBitCount;
    }

    void PexalIndex::prepare(Scanner& input, Output& output, std::mutex* lock)
    {
        _load(input);
        if (!_hashScratch)
            _hashScratch = std::make_unique<HashScratch>();
        if (skip_exact_hash)
            _hash.clear();
        else
            _calculateHash(*_molecule, _hash, *_hashScratch);
        if (!skip_calculate_fp)
            _calculateFingerprint(output);
        _compactForm(lock);
        // A check's output is discarded: its compact form waits uncompressed.
        if (!_compressionDeferred)
            output.writeArray(_cmf);
        _grossAndMass();
    }

    void PexalIndex::_load(Scanner& input)
    {
        // Made at first use: the records kept for parallel preparation never load one.
        if (!_molecule)
            _molecule = std::make_unique<Molecule>();
        Molecule& mol = *_molecule;
        mol.clear();
        MoleculeAutoLoader loader(input);
        context->setLoaderOptions(loader);
        loader.loadMolecule(mol);
        // Before the S-groups go: the expansion keeps each monomer as a superatom.
        expandTemplateAtoms(mol);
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

    // The compact form is written plain and only then compressed, under the lock: the
    // shared dictionary is all that parallel preparers contend for, and compressing a
    // written record is a small part of writing it.
    void PexalIndex::_compactForm(std::mutex* lock)
    {
        if (!_cmfSaver)
        {
            _cmfPlainOutput = std::make_unique<PlainOutput>(_cmfPlain);
            _cmfSaver = std::make_unique<CmfSaver>(*_cmfPlainOutput);
        }
        _cmfPlain.clear();
        _cmf.clear();
        _compressionDeferred = false;
        try
        {
            _cmfSaver->saveMolecule(*_molecule);
        }
        catch (...)
        {
            // A save that fails half-way has extended the dictionary with what it wrote
            // before the failure; the records after it depend on that.
            if (!defer_compression)
                _compress(lock);
            throw;
        }
        if (defer_compression)
            _compressionDeferred = true;
        else
            _compress(lock);

        // A reader may mark a drawing whose atoms all sit at the origin (one atom, say) as
        // having coordinates; there are none to keep then.
        if (_molecule->haveXyz && BaseMolecule::hasCoord(*_molecule))
        {
            ArrayOutput xyz(_xyz);
            _cmfSaver->saveXyz(xyz);
        }
        else
            _xyz.clear();
    }

    const Array<char>& PexalIndex::getCmf()
    {
        if (_compressionDeferred)
        {
            _compress(nullptr);
            _compressionDeferred = false;
        }
        return _cmf;
    }

    void PexalIndex::_compress(std::mutex* lock)
    {
        std::unique_lock<std::mutex> guard;
        if (lock != nullptr)
            guard = std::unique_lock<std::mutex>(*lock);

        LzwDict& dict = context->compressionDictionary();
        if (!dict.isInitialized())
            dict.init(256, 16);
        ArrayOutput out(_cmf);
        LzwEncoder encoder(dict, out);
        encoder.start();
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(_cmfPlain.ptr());
        for (int i = 0; i < _cmfPlain.size(); i++)
            encoder.send(bytes[i]);
        encoder.finish();
    }

    void PexalIndex::_grossAndMass()
    {
        MoleculeGrossFormula::collect(*_molecule, _grossCounts);
        MoleculeGrossFormula::toString(_grossCounts, _gross, false);

        _countedElements.clear();
        _countedElementsText.clear();
        for (int number : COUNTED_NUMBERS)
        {
            const int count = number < _grossCounts.size() ? _grossCounts[number] : 0;
            _countedElements.push(count);
            appendCount(_countedElementsText, count);
        }
        _countedElementsText.push(0);

        MoleculeMass mass;
        _mass = static_cast<float>(mass.molecularWeight(*_molecule));
    }
}
