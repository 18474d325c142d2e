// Second pass of the SMILES reader: the parsed descriptions become the molecule, bonds
// written without a symbol become aromatic or single, hydrogens, map numbers, R-sites,
// stereo, the extended block, the name and curly-brace polymers are settled.

#include <cstring>

#include "base/scanner.h"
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

    if (candidates)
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
    // The extended block is interpreted by its own reader; until it is hooked in here the
    // block is passed over up to its closing bar, so that the name after it still reads.
    while (!_scanner.isEOF())
        if (_scanner.readChar() == '|')
            break;
}
