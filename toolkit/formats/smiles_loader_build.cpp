// Second pass of the SMILES reader: the parsed descriptions become the molecule, bonds
// written without a symbol become aromatic or single, hydrogens, map numbers, R-sites,
// stereo, the extended block, the name and curly-brace polymers are settled.

#include <algorithm>
#include <cstring>

#include "base/buffer_scanner.h"
#include "base/scanner.h"
#include "formats/smiles_extended_block_reader.h"
#include "formats/smiles_loader.h"
#include "graph/cycle_basis.h"
#include "molecule/molecule.h"

using namespace velmor;

void SmilesLoader::_loadParsedMolecule()
{
    if (_mol != nullptr)
    {
        for (int i = 0; i < _atoms.size(); i++)
        {
            const _AtomDesc& desc = _atoms[i];
            if (desc.label == 0)
                throw Error("atom without a label");
            const int index = _mol->addAtom(desc.label);
            if (desc.charge != 0)
                _mol->setAtomCharge(index, desc.charge);
            if (desc.isotope != 0)
                _mol->setAtomIsotope(index, desc.isotope);
        }
    }
    for (int i = 0; i < _bonds.size(); i++)
    {
        _BondDesc& desc = _bonds[i];
        if (desc.end < 0)
            throw Error("probably pending bond %d not closed", i);
        if (_mol != nullptr)
            desc.index = _mol->addBond_Silent(desc.begin, desc.end, desc.order);
    }

    if (!smarts_mode)
        _markAromaticBonds();

    if (_mol != nullptr)
    {
        _addExplicitHForStereo();
        _setRadicalsAndHCounts();
    }

    Array<int>& aam = _bmol->aamArray;
    aam.expandFill(_bmol->vertexEnd(), 0);
    if (!inside_reaction)
    {
        for (int i = 0; i < _atoms.size(); i++)
        {
            const _AtomDesc& desc = _atoms[i];
            if (desc.aam == 0)
            {
                if (desc.label == 121 && desc.rsite_number != 0)
                    _bmol->allowRGroupOnRSite(i, desc.rsite_number);
            }
            else if (!desc.star)
                aam[i] = desc.aam;
            else
            {
                if (_qmol != nullptr)
                    _qmol->resetAtom(i, std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_RSITE, 0));
                _bmol->allowRGroupOnRSite(i, desc.aam);
            }
        }
    }

    if (_mol != nullptr)
    {
        for (int i = 0; i < _atoms.size(); i++)
            if (_atoms[i].star && _atoms[i].label == 120)
                _mol->setPseudoAtom(i, "*");
    }

    if (_qmol != nullptr)
        _addLigandsForStereo();

    _calcStereocenters();
    _calcCisTrans();

    _scanner.skipSpace();
    if (!_scanner.isEOF() && _scanner.lookNext() == '|')
    {
        _scanner.skip(1);
        _readOtherStuff();
        if (coordinates_read || wedge_read)
        {
            _marks.clear();
            _marks.expandFill(_bmol->edgeEnd(), 0);
            _bmol->stereocenters.buildFromBonds(*_bmol, stereocenters_options, _marks.ptr());
            _bmol->stereocenters.markBonds(*_bmol);
            _bmol->alleneStereo.markBonds(*_bmol);
        }
    }

    for (int v = _bmol->vertexBegin(); v != _bmol->vertexEnd(); v = _bmol->vertexNext(v))
    {
        if (!_bmol->isRSite(v))
            continue;
        const Vertex& vertex = _bmol->getVertex(v);
        int order = 0;
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            _bmol->setRSiteAttachmentOrder(v, vertex.neiVertex(k), order++);
    }

    if (!inside_reaction)
    {
        _scanner.skipSpace();
        if (!_scanner.isEOF())
            _scanner.readLine(_bmol->name, true);
    }
    else
    {
        aam.clear();
        aam.expandFill(_bmol->vertexEnd(), 0);
        for (int i = 0; i < _atoms.size(); i++)
            aam[i] = _atoms[i].aam;
    }

    // Exactly one entry per atom and per bond: the molecule keeps these arrays in step
    // with its atoms and bonds, and a longer array would fall out of step at the next
    // atom added.
    _bmol->inversionArray.clear();
    _bmol->inversionArray.expandFill(_bmol->vertexEnd(), 0);
    _bmol->exactChangeArray.clear();
    _bmol->exactChangeArray.expandFill(_bmol->vertexEnd(), 0);
    _bmol->reactingCenterArray.clear();
    _bmol->reactingCenterArray.expandFill(_bmol->edgeEnd(), 0);

    if (ignorable_aam != nullptr)
    {
        ignorable_aam->clear();
        ignorable_aam->expandFill(_atoms.size(), 0);
        for (int i = 0; i < _atoms.size(); i++)
            if (_atoms[i].ignorable_aam)
                (*ignorable_aam)[i] = 1;
    }

    for (int i = 0; i < _polymer_repetitions.size(); i++)
        _handlePolymerRepetition(i);
}

// Plain molecules only. Here no bond is excluded by a query tree, and the two passes over
// the minimum cycle basis mark exactly the unwritten bonds that lie on a basis ring of
// lower-case atoms, whatever the order of the rings. Rings live in blocks (biconnected
// components) and the basis of a graph is the union of the bases of its blocks, so only
// the blocks holding a candidate bond are solved: a block with as many bonds as atoms is
// one ring; any other block is solved alone, built as the cycle basis builds it (atoms
// and bonds in ascending order), which gives it the same rings; a block of lower-case atoms
// needs no basis at all.
void SmilesLoader::_markAromaticRingBlocks()
{
    const Graph& graph = *_bmol;
    const int vertex_end = graph.vertexEnd();
    _block_disc.clear();
    _block_disc.expandFill(vertex_end, -1);
    _block_low.resize(vertex_end);
    _block_iter.resize(vertex_end);
    _block_local.clear();
    _block_local.expandFill(vertex_end, -1);
    _block_parent_edge.resize(vertex_end);
    _block_stack.clear();
    _block_edges.clear();
    int time = 0;

    for (int root = graph.vertexBegin(); root != vertex_end; root = graph.vertexNext(root))
    {
        if (_block_disc[root] >= 0)
            continue;
        _block_disc[root] = _block_low[root] = time++;
        _block_iter[root] = graph.getVertex(root).neiBegin();
        _block_parent_edge[root] = -1;
        _block_stack.push(root);

        while (_block_stack.size() > 0)
        {
            const int u = _block_stack.top();
            const Vertex& vertex = graph.getVertex(u);
            const int k = _block_iter[u];
            if (k != vertex.neiEnd())
            {
                _block_iter[u] = vertex.neiNext(k);
                const int w = vertex.neiVertex(k);
                const int e = vertex.neiEdge(k);
                if (e == _block_parent_edge[u])
                    continue;
                if (_block_disc[w] < 0)
                {
                    _block_edges.push(e);
                    _block_parent_edge[w] = e;
                    _block_disc[w] = _block_low[w] = time++;
                    _block_iter[w] = graph.getVertex(w).neiBegin();
                    _block_stack.push(w);
                }
                else if (_block_disc[w] < _block_disc[u])
                {
                    _block_edges.push(e);
                    if (_block_disc[w] < _block_low[u])
                        _block_low[u] = _block_disc[w];
                }
                continue;
            }

            _block_stack.pop();
            if (_block_stack.size() == 0)
                break;
            const int parent = _block_stack.top();
            if (_block_low[u] < _block_low[parent])
                _block_low[parent] = _block_low[u];
            if (_block_low[u] < _block_disc[parent])
                continue;

            // The edges above the tree edge into u, and that edge, form one block.
            int first = _block_edges.size() - 1;
            while (_block_edges[first] != _block_parent_edge[u])
                first--;
            if (_block_edges.size() - first >= 3)
                _markAromaticBlock(first, _block_edges.size());
            _block_edges.resize(first);
        }
    }
}

void SmilesLoader::_markAromaticBlock(int first, int last)
{
    bool candidate = false;
    for (int i = first; i < last && !candidate; i++)
    {
        const _BondDesc& desc = _bonds[_block_edges[i]];
        candidate = desc.order == -1 && _atoms[desc.begin].aromatic && _atoms[desc.end].aromatic;
    }
    if (!candidate)
        return;

    _block_vertices.clear();
    for (int i = first; i < last; i++)
    {
        const Edge& edge = _bmol->getEdge(_block_edges[i]);
        for (const int v : {edge.beg, edge.end})
        {
            if (_block_local[v] == -1)
            {
                _block_local[v] = 0;
                _block_vertices.push(v);
            }
        }
    }

    auto markRing = [&](const int* ring, int size) {
        for (int k = 0; k < size; k++)
        {
            const _BondDesc& desc = _bonds[ring[k]];
            if (!_atoms[desc.begin].aromatic || !_atoms[desc.end].aromatic)
                return;
        }
        for (int k = 0; k < size; k++)
            if (_bonds[ring[k]].order == -1)
                _markBondAromatic(ring[k]);
    };

    bool all_aromatic = true;
    for (int t = 0; t < _block_vertices.size() && all_aromatic; t++)
        all_aromatic = _atoms[_block_vertices[t]].aromatic != 0;

    // Every bond of a block lies on some ring of any cycle basis of it, so a block of
    // lower-case atoms has all its rings qualify without the basis being built.
    if (all_aromatic || _block_vertices.size() == last - first)
        markRing(_block_edges.ptr() + first, last - first);
    else
    {
        std::sort(_block_vertices.ptr(), _block_vertices.ptr() + _block_vertices.size());
        _block_bonds.copy(_block_edges.ptr() + first, last - first);
        std::sort(_block_bonds.ptr(), _block_bonds.ptr() + _block_bonds.size());
        Graph block;
        for (int t = 0; t < _block_vertices.size(); t++)
            _block_local[_block_vertices[t]] = block.addVertex();
        for (int i = 0; i < _block_bonds.size(); i++)
        {
            const Edge& edge = _bmol->getEdge(_block_bonds[i]);
            block.addEdge(_block_local[edge.beg], _block_local[edge.end]);
        }
        CycleBasis basis;
        basis.create(block);
        for (int c = 0; c < basis.getCyclesCount(); c++)
        {
            const Array<int>& ring = basis.getCycle(c);
            _block_ring.clear();
            for (int k = 0; k < ring.size(); k++)
                _block_ring.push(_block_bonds[ring[k]]);
            markRing(_block_ring.ptr(), _block_ring.size());
        }
    }
    // The mark doubles as the block-local atom number; it is all -1 again for the next block.
    for (int t = 0; t < _block_vertices.size(); t++)
        _block_local[_block_vertices[t]] = -1;
}

void SmilesLoader::_markBondAromatic(int d)
{
    _BondDesc& desc = _bonds[d];
    desc.order = 4;
    if (_mol != nullptr)
        _mol->setBondOrder_Silent(desc.index, 4);
    else
    {
        std::unique_ptr<QueryMolecule::Bond> tree = _qmol->releaseBond(desc.index);
        tree = QueryMolecule::Bond::und(std::move(tree),
                                        std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, 4));
        _qmol->resetBond(desc.index, std::move(tree));
    }
}

void SmilesLoader::_markAromaticBonds()
{
    // Only a bond written without a symbol between two lower-case atoms can become
    // aromatic; most molecules have none, and then no cycle basis is needed.
    bool candidates = false;
    for (int i = 0; i < _bonds.size() && !candidates; i++)
    {
        const _BondDesc& desc = _bonds[i];
        candidates = desc.order == -1 && _atoms[desc.begin].aromatic && _atoms[desc.end].aromatic;
    }

    if (candidates && _mol != nullptr)
        _markAromaticRingBlocks();
    else if (candidates)
    {
        // Description of each bond index; equals the position in the list by construction.
        Array<int>& desc_of = _marks;
        desc_of.clear();
        desc_of.expandFill(_bmol->edgeEnd(), -1);
        for (int i = 0; i < _bonds.size(); i++)
            if (_bonds[i].index >= 0)
                desc_of[_bonds[i].index] = i;

        CycleBasis basis;
        basis.create(*_bmol);

        auto excluded = [&](const _BondDesc& desc) {
            return _qmol != nullptr && !_qmol->possibleBondOrder(desc.index, 4);
        };
        auto endsAromatic = [&](const _BondDesc& desc) {
            return _atoms[desc.begin].aromatic && _atoms[desc.end].aromatic;
        };

        for (int c = 0; c < basis.getCyclesCount(); c++)
        {
            const Array<int>& ring = basis.getCycle(c);
            bool complete = true;
            bool unwritten = false;
            for (int k = 0; k < ring.size(); k++)
            {
                const _BondDesc& desc = _bonds[desc_of[ring[k]]];
                if (!endsAromatic(desc) || (desc.order >= 1 && desc.order <= 3) || excluded(desc))
                {
                    complete = false;
                    break;
                }
                if (desc.order == -1)
                    unwritten = true;
            }
            if (complete && unwritten)
                for (int k = 0; k < ring.size(); k++)
                    if (_bonds[desc_of[ring[k]]].order == -1)
                        _markBondAromatic(desc_of[ring[k]]);
        }

        for (int c = 0; c < basis.getCyclesCount(); c++)
        {
            const Array<int>& ring = basis.getCycle(c);
            bool all_aromatic = true;
            bool counts = false;
            for (int k = 0; k < ring.size(); k++)
            {
                const _BondDesc& desc = _bonds[desc_of[ring[k]]];
                if (!endsAromatic(desc))
                {
                    all_aromatic = false;
                    break;
                }
                if (desc.order == -1 && !excluded(desc))
                    counts = true;
            }
            if (all_aromatic && counts)
                for (int k = 0; k < ring.size(); k++)
                    if (_bonds[desc_of[ring[k]]].order == -1)
                        _markBondAromatic(desc_of[ring[k]]);
        }
    }

    for (int i = 0; i < _bonds.size(); i++)
    {
        const _BondDesc& desc = _bonds[i];
        if (desc.order != -1)
            continue;
        if (_mol != nullptr)
            _mol->setBondOrder_Silent(desc.index, 1);
        else
        {
            std::unique_ptr<QueryMolecule::Bond> tree = _qmol->releaseBond(desc.index);
            tree = QueryMolecule::Bond::und(std::move(tree),
                                            std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, 1));
            _qmol->resetBond(desc.index, std::move(tree));
        }
    }
}

void SmilesLoader::_setRadicalsAndHCounts()
{
    for (int i = 0; i < _atoms.size(); i++)
    {
        const _AtomDesc& desc = _atoms[i];
        if (!desc.brackets)
            _mol->setAtomRadical(i, 0);
        if (desc.hydrogens >= 0)
            _mol->setImplicitH(i, desc.hydrogens);
        else if (desc.brackets)
            _mol->setImplicitH(i, 0);
        else if (desc.aromatic && desc.label == 6 && _mol->getAtomAromaticity(i) == 1)
            _mol->setImplicitH(i, _mol->getVertex(i).degree() < 3 ? 1 : 0);
    }
}

void SmilesLoader::_readOtherStuff()
{
    // "c:" and "t:" name bonds by their place in the text; the block reader maps them to
    // molecule bonds through this table.
    _bond_indices.clear();
    for (int i = 0; i < _bonds.size(); i++)
        _bond_indices.push(_bonds[i].index);

    SmilesExtendedBlockReader block(_scanner, *_bmol);
    block.bond_indices = &_bond_indices;
    block.ignore_cistrans_errors = ignore_cistrans_errors;
    block.assume_chiral_flag = assume_chiral_flag;
    block.load_fragment = [](const char* smiles, BaseMolecule& fragment) {
        BufferScanner scanner(smiles);
        SmilesLoader loader(scanner);
        if (fragment.isQueryMolecule())
            loader.loadQueryMolecule(fragment.asQueryMolecule());
        else
            loader.loadMolecule(fragment.asMolecule());
    };
    try
    {
        block.read();
    }
    catch (const SmilesExtendedBlockReader::Error& error)
    {
        // Both classes carry the same prefix; callers catch this loader's class.
        const char* text = error.message();
        const std::size_t prefix = std::strlen("SMILES loader: ");
        if (std::strncmp(text, "SMILES loader: ", prefix) == 0)
            text += prefix;
        throw Error("%s", text);
    }
    coordinates_read = coordinates_read || block.coordinates_read;
    wedge_read = wedge_read || block.wedge_read;
}
