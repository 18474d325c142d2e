/*
 * Writes the body first and the extended block after it. Each molecule gets its own SmilesSaver,
 * whose reported atom and bond orders are gathered in lists that last for the whole run. The block
 * fields then turn a position inside one molecule into a position in the whole line by adding the
 * counts of the molecules written before it. The flag _comma passes through the field writers and
 * tells whether the block is already open.
 */
#include "formats/reaction_smiles_saver.h"

#include "base/output.h"
#include "formats/smiles_extended_block_writer.h"
#include "formats/smiles_saver.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/molecule_stereocenters.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "search/query_molecule.h"

namespace velmor
{
    RSmilesSaver::RSmilesSaver(Output& output) : _output(output)
    {
    }

    // Defined here because destroying the unique_ptr members needs the full SmilesSaver type,
    // which the header only forward-declares.
    RSmilesSaver::~RSmilesSaver() = default;

    void RSmilesSaver::saveReaction(Reaction& reaction)
    {
        _brxn = &reaction;
        _rxn = &reaction;
        _qrxn = nullptr;
        _saveReaction();
    }

    void RSmilesSaver::saveQueryReaction(QueryReaction& reaction)
    {
        _brxn = &reaction;
        _rxn = nullptr;
        _qrxn = &reaction;
        _saveReaction();
    }

    SmilesSaver& RSmilesSaver::_addMoleculeSaver()
    {
        // _savers owns the saver beyond the writing of its molecule, since the block fields read
        // its atom and bond orders later. Being on the heap, it stays in place when the vector
        // grows.
        auto saver = std::make_unique<SmilesSaver>(_output);
        // The body carries the mapping; every other block field is the reaction's.
        saver->extended_block_allowed = false;
        saver->polymers_in_block = false;
        saver->rsites_as_components = false;
        saver->rsite_numbers_as_maps = false;
        saver->write_atom_maps = true;
        saver->smarts_mode = smarts_mode;
        _savers.push_back(std::move(saver));
        return *_savers.back();
    }

    void RSmilesSaver::_saveReaction()
    {
        // Clearing first lets one object save several reactions. A list left over from an earlier
        // run would shift the block's numbers and break the match between the per-molecule lists.
        _writtenAtoms.clear();
        _writtenBonds.clear();
        _ncomp.clear();
        _savers.clear();
        _saverMolecules.clear();
        _cisTransMarks.clear();

        BaseReaction& rxn = *_brxn;
        bool dot = false;
        // Two reactants, no catalyst and one product give A.B>>C: the dot precedes each molecule
        // of a side but the first, and both > signs are written even around an empty side.
        for (int i = rxn.reactantBegin(); i < rxn.reactantEnd(); i = rxn.reactantNext(i))
        {
            if (dot)
                _output.writeChar('.');
            dot = true;
            _writeMolecule(i);
        }
        _output.writeChar('>');

        dot = false;
        for (int i = rxn.catalystBegin(); i < rxn.catalystEnd(); i = rxn.catalystNext(i))
        {
            if (dot)
                _output.writeChar('.');
            dot = true;
            _writeMolecule(i);
        }
        _output.writeChar('>');

        // Intermediates stand with the products; the undefined side has no place here.
        dot = false;
        for (int i = rxn.intermediateBegin(); i < rxn.intermediateEnd(); i = rxn.intermediateNext(i))
        {
            if (dot)
                _output.writeChar('.');
            dot = true;
            _writeMolecule(i);
        }
        // dot is not reset here, so the last intermediate and the first product are also parted by
        // a dot.
        for (int i = rxn.productBegin(); i < rxn.productEnd(); i = rxn.productNext(i))
        {
            if (dot)
                _output.writeChar('.');
            dot = true;
            _writeMolecule(i);
        }

        if (extended_block_allowed && !smarts_mode)
        {
            // The numbers in the block need the atoms and bonds of all molecules, so the body must
            // be complete by now. If no field sets _comma, the closing bar is left out too.
            _comma = false;
            _writeFragmentsInfo();
            _writeRingCisTrans();
            _writeStereogroups();
            _writeRadicals();
            _writePseudoAtoms();
            _writeHighlighting();
            if (_comma)
                _output.writeChar('|');
        }
    }

    void RSmilesSaver::_writeMolecule(int index)
    {
        if (_cancellation.cancelled())
            throw Error("writing has been cancelled: %s", _cancellation.message());
        SmilesSaver& saver = _addMoleculeSaver();
        if (_rxn != nullptr)
            saver.saveMolecule(_rxn->getMolecule(index));
        else
            saver.saveQueryMolecule(_qrxn->getQueryMolecule(index));

        // These lists may be filled only after the save call above. Each gains one entry per
        // molecule in writing order, so k names the same molecule in _savers, _saverMolecules,
        // _ncomp and _cisTransMarks.
        _saverMolecules.push(index);
        _ncomp.push(saver.writtenComponents());
        const Array<int>& atoms = saver.writtenAtoms();
        // The place in _writtenAtoms is the atom number in the block: after a first molecule of 3
        // atoms, the second one starts at 3.
        for (int k = 0; k < atoms.size(); k++)
            _writtenAtoms.push(_Idx{index, atoms[k]});
        const Array<int>& bonds = saver.writtenBonds();
        for (int k = 0; k < bonds.size(); k++)
            _writtenBonds.push(_Idx{index, bonds[k]});

        BaseMolecule& mol = _brxn->getBaseMolecule(index);
        auto marks = std::make_unique<Array<int>>();
        // Sized by edgeEnd() and not by the number of bonds, because the marks are looked up by
        // edge index.
        marks->expandFill(mol.edgeEnd(), 0);
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            (*marks)[e] = saver.cisTransInBlock(e) ? 1 : 0;
        _cisTransMarks.push_back(std::move(marks));
    }

    std::unique_ptr<SmilesExtendedBlockWriter> RSmilesSaver::_blockWriter(int k)
    {
        // k is a place in the writing order; _saverMolecules turns it into the reaction's index.
        // The writer is given pointers into _cisTransMarks and the saver, so it must not outlive
        // the next clearing of those lists.
        SmilesSaver& saver = *_savers[k];
        auto writer = std::make_unique<SmilesExtendedBlockWriter>(
            _output, _brxn->getBaseMolecule(_saverMolecules[k]), saver.writtenAtoms(), saver.writtenBonds());
        writer->cis_trans_block_marks = _cisTransMarks[k].get();
        writer->cis_trans_parities = &saver.getSavedCisTransParities();
        return writer;
    }

    void RSmilesSaver::_startExtension()
    {
        if (_comma)
            _output.writeChar(',');
        else
        {
            _output.writeString(" |");
            _comma = true;
        }
    }

    void RSmilesSaver::_writeFragmentsInfo()
    {
        // Dots part molecules as well as the pieces of one molecule, so pieces that belong
        // together are listed by component number, counted from 0 over the line. With _ncomp 1, 2,
        // 1, 3 the first loop stops at the second molecule with component at 1, and the field
        // becomes f:1.2,4.5.6.
        int i = 0;
        int component = 0;
        for (; i < _ncomp.size() && _ncomp[i] <= 1; i++)
            component += _ncomp[i];
        if (i == _ncomp.size())
            return;

        _startExtension();
        _output.writeString("f:");
        bool first = true;
        for (; i < _ncomp.size(); i++)
        {
            if (_ncomp[i] > 1)
            {
                if (!first)
                    _output.writeChar(',');
                first = false;
                _output.printf("%d", component);
                for (int k = 1; k < _ncomp[i]; k++)
                    _output.printf(".%d", component + k);
            }
            component += _ncomp[i];
        }
    }

    void RSmilesSaver::_writeRingCisTrans()
    {
        int bondOffset = 0;
        for (size_t k = 0; k < _savers.size(); k++)
        {
            std::unique_ptr<SmilesExtendedBlockWriter> writer = _blockWriter(static_cast<int>(k));
            // The flag goes in and comes back around each call, so that a later field, here or in
            // another method, knows whether to continue the block or open it.
            writer->setComma(_comma);
            writer->writeRingCisTrans(bondOffset);
            _comma = writer->getComma();
            bondOffset += _savers[k]->writtenBonds().size();
        }
    }

    void RSmilesSaver::_writeStereogroups()
    {
        const int n = _writtenAtoms.size();
        Array<int> types;
        Array<int> groups;
        bool needed = false;
        for (int i = 0; i < n; i++)
        {
            MoleculeStereocenters& centres = _brxn->getBaseMolecule(_writtenAtoms[i].mol).stereocenters;
            const int atom = _writtenAtoms[i].idx;
            const int type = centres.exists(atom) ? centres.getType(atom) : 0;
            types.push(type);
            groups.push(type > 0 ? centres.getGroup(atom) : 0);
            // Absolute centres alone call for no field; once a centre of another type is present,
            // the absolute ones are listed too.
            if (type != 0 && type != MoleculeStereocenters::ATOM_ABS)
                needed = true;
        }
        if (!needed)
            return;

        Array<char> done;
        done.expandFill(n, 0);
        int andNumber = 0;
        int orNumber = 0;
        // Each unlisted centre opens a field and the inner loop gathers its fellows. If atoms 1
        // and 4 are "and" centres of group 7 and atom 6 one of group 9, the output is &1:1,4,&2:6:
        // groups are renumbered in order of appearance.
        for (int i = 0; i < n; i++)
        {
            if (done[i] != 0 || types[i] <= 0)
                continue;
            const int type = types[i];
            _startExtension();
            switch (type)
            {
            case MoleculeStereocenters::ATOM_ANY:
                _output.printf("w:%d", i);
                break;
            case MoleculeStereocenters::ATOM_ABS:
                _output.printf("a:%d", i);
                break;
            case MoleculeStereocenters::ATOM_AND:
                _output.printf("&%d:%d", ++andNumber, i);
                break;
            case MoleculeStereocenters::ATOM_OR:
                _output.printf("o%d:%d", ++orNumber, i);
                break;
            default:
                break;
            }
            // "and" and "or" groups join across molecules by their group number.
            const bool byGroup = type == MoleculeStereocenters::ATOM_AND || type == MoleculeStereocenters::ATOM_OR;
            for (int j = i + 1; j < n; j++)
            {
                if (done[j] != 0 || types[j] != type || (byGroup && groups[j] != groups[i]))
                    continue;
                _output.printf(",%d", j);
                done[j] = 1;
            }
        }
    }

    void RSmilesSaver::_writeRadicals()
    {
        int atomOffset = 0;
        int last = -1;
        for (size_t k = 0; k < _savers.size(); k++)
        {
            std::unique_ptr<SmilesExtendedBlockWriter> writer = _blockWriter(static_cast<int>(k));
            writer->setComma(_comma);
            // The result of one call is passed to the next, so the state of the radical field
            // carries over between molecules.
            last = writer->writeRadicals(atomOffset, last);
            _comma = writer->getComma();
            atomOffset += _savers[k]->writtenAtoms().size();
        }
    }

    void RSmilesSaver::_writePseudoAtoms()
    {
        bool needed = false;
        Array<int> allowed;
        // One atom in need of a label is enough to write the field; an R-site without bits does
        // not count.
        for (int i = 0; i < _writtenAtoms.size() && !needed; i++)
        {
            BaseMolecule& mol = _brxn->getBaseMolecule(_writtenAtoms[i].mol);
            const int atom = _writtenAtoms[i].idx;
            if (mol.isPseudoAtom(atom) || mol.isAlias(atom))
                needed = true;
            else if (mol.isRSite(atom) && mol.getRSiteBits(atom) != 0)
                needed = true;
        }
        if (!needed)
            return;

        // The field is opened and closed here and not by the writers, so that a single pair of
        // dollar signs encloses the labels of all molecules.
        _startExtension();
        _output.writeChar('$');
        int atomOffset = 0;
        for (size_t k = 0; k < _savers.size(); k++)
        {
            std::unique_ptr<SmilesExtendedBlockWriter> writer = _blockWriter(static_cast<int>(k));
            writer->writePseudoAtoms(atomOffset, false);
            atomOffset += _savers[k]->writtenAtoms().size();
        }
        _output.writeChar('$');
    }

    void RSmilesSaver::_writeHighlighting()
    {
        int offset = 0;
        bool started = false;
        for (size_t k = 0; k < _savers.size(); k++)
        {
            std::unique_ptr<SmilesExtendedBlockWriter> writer = _blockWriter(static_cast<int>(k));
            writer->setComma(_comma);
            started = writer->writeHighlightedAtoms(offset, started);
            _comma = writer->getComma();
            offset += _savers[k]->writtenAtoms().size();
        }
        // Bonds need a pass of their own with a fresh offset and flag: their numbers count written
        // bonds, and the atom pass must have gone through all molecules before it.
        offset = 0;
        started = false;
        for (size_t k = 0; k < _savers.size(); k++)
        {
            std::unique_ptr<SmilesExtendedBlockWriter> writer = _blockWriter(static_cast<int>(k));
            writer->setComma(_comma);
            started = writer->writeHighlightedBonds(offset, started);
            _comma = writer->getComma();
            offset += _savers[k]->writtenBonds().size();
        }
    }
}
