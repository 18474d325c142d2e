// Second pass of the SMILES reader: the parsed descriptions become the molecule, bonds
// written without a symbol become aromatic or single, hydrogens, map numbers, R-sites,
// stereo, the extended block, the name and curly-brace polymers are settled.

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
            _pollCancellation();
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
        _pollCancellation();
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
        // Lower-case atoms leave their hydrogens to a Kekule structure of the aromatic
        // bonds; settling them here makes the molecule complete as read. Where structures
        // place them differently the one with the most double bonds is taken (the first
        // found on a tie) rather than refusing the input.
        _mol->restoreAromaticHydrogens(false);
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
            // Only "[*:n]" names an R-site; a star among other constraints ("[*;R:n]")
            // is a mapped atom like any other, whose constraints stay.
            else if (!desc.star || desc.label != 121)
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

// A bond written without a symbol between two lower-case atoms is aromatic when it lies
// on a ring made only of lower-case atoms, that is when it is no bridge of the subgraph of
// bonds joining two lower-case atoms (written bonds included: an explicit "-" or "=" in
// such a ring does not break it). This holds for every ring of the minimum cycle basis
// made of lower-case atoms, and also for an aromatic perimeter that no basis ring follows
// alone, as in bridged annulenes whose basis rings all pass through the sp3 bridge: the
// writer writes those perimeters in lower case and expects them back aromatic.
//
// The subgraph is walked over flat arrays built from the bond list, naming bonds by their
// description; marking goes through the description's index.
void SmilesLoader::_markAromaticCycleBonds()
{
    const int atom_count = _atoms.size();
    const int bond_count = _bonds.size();

    // The work space of the search lives on the stack for molecules of ordinary size: a
    // loader is made per molecule read (a row of a table scan), and heap arrays would cost
    // allocations each time. Atom i's neighbour run is adj[offset[i] .. offset[i + 1]).
    ScratchArray<int, 5 * 64 + 1> atom_scratch;
    int* offset = atom_scratch.take(5 * atom_count + 1);
    int* disc = offset + atom_count + 1;
    int* low = disc + atom_count;
    int* parent_bond = low + atom_count;
    // Each atom's position in its neighbour run.
    int* position = parent_bond + atom_count;
    for (int i = 0; i <= atom_count; i++)
        offset[i] = 0;
    for (int i = 0; i < bond_count; i++)
    {
        const _BondDesc& desc = _bonds[i];
        if (_atoms[desc.begin].aromatic && _atoms[desc.end].aromatic)
        {
            offset[desc.begin + 1]++;
            offset[desc.end + 1]++;
        }
    }
    for (int i = 0; i < atom_count; i++)
        offset[i + 1] += offset[i];
    ScratchArray<_AdjElem, 128> adj_scratch;
    _AdjElem* adj = adj_scratch.take(offset[atom_count]);
    for (int i = 0; i < atom_count; i++)
        position[i] = offset[i];
    for (int i = 0; i < bond_count; i++)
    {
        const _BondDesc& desc = _bonds[i];
        if (_atoms[desc.begin].aromatic && _atoms[desc.end].aromatic)
        {
            adj[position[desc.begin]++] = _AdjElem{desc.end, i};
            adj[position[desc.end]++] = _AdjElem{desc.begin, i};
        }
    }

    // Iterative bridge search (discovery times and low points). Every atom enters the
    // stack once, so it never holds more than the atoms.
    ScratchArray<int, 64> stack_scratch;
    int* stack = stack_scratch.take(atom_count);
    int stack_size = 0;
    for (int i = 0; i < atom_count; i++)
    {
        disc[i] = -1;
        position[i] = offset[i];
    }
    int time = 0;

    // A query bond whose tree cannot be aromatic (a "/" written after a lower-case atom
    // leaves no symbol but a single-bond leaf) stays as it is.
    auto markCandidate = [&](int d) {
        if (_bonds[d].order == -1 && (_qmol == nullptr || _qmol->possibleBondOrder(_bonds[d].index, 4)))
            _markBondAromatic(d);
    };

    for (int root = 0; root < atom_count; root++)
    {
        if (disc[root] >= 0 || offset[root] == offset[root + 1])
            continue;
        disc[root] = low[root] = time++;
        parent_bond[root] = -1;
        stack[stack_size++] = root;
        while (stack_size > 0)
        {
            const int u = stack[stack_size - 1];
            if (position[u] < offset[u + 1])
            {
                const _AdjElem& elem = adj[position[u]++];
                const int w = elem.atom;
                if (elem.bond == parent_bond[u])
                    continue;
                if (disc[w] < 0)
                {
                    parent_bond[w] = elem.bond;
                    disc[w] = low[w] = time++;
                    stack[stack_size++] = w;
                }
                else if (disc[w] < disc[u])
                {
                    // A back edge closes a ring.
                    markCandidate(elem.bond);
                    if (disc[w] < low[u])
                        low[u] = disc[w];
                }
                continue;
            }
            stack_size--;
            if (stack_size == 0)
                break;
            const int parent = stack[stack_size - 1];
            if (low[u] < low[parent])
                low[parent] = low[u];
            if (low[u] <= disc[parent])
                markCandidate(parent_bond[u]);
        }
    }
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
        _markAromaticCycleBonds();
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
        // Perimeters that no basis ring follows alone, as for plain molecules.
        _markAromaticCycleBonds();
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

void SmilesLoader::getBondPositions(Array<int>& out) const
{
    out.clear();
    for (int i = 0; i < _bonds.size(); i++)
        out.push(_bonds[i].index);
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
