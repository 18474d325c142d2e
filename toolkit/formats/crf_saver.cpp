/*
 * Writes a reaction's side counts straight to the output, then its reactants, products and
 * catalysts in that order, through one LZW encoder when the saver was built with a dictionary and
 * raw otherwise. For each molecule, saveReaction points the saver at the reaction's inversion,
 * reacting center and mapping arrays. _writeMolecule turns the first two into atom and bond flags
 * before a CmfSaver writes the structure, then adds the mapping bytes and the optional
 * coordinates, which both rely on that CmfSaver having run.
 */
#include "formats/crf_saver.h"

#include "base/cancellation_poll.h"
#include "base/output.h"
#include "formats/cmf_saver.h"
#include "formats/crf_flags.h"
#include "formats/lzw_dict.h"
#include "formats/lzw_encoder.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"

using namespace velmor;

CrfSaver::CrfSaver(LzwDict& dict, Output& output) : _output(output)
{
    // A dictionary in use must not be initialised again: init drops its strings, and records
    // already encoded with them could no longer be expanded.
    if (!dict.isInitialized())
        dict.init(256, 16);
    _encoder = std::make_unique<LzwEncoder>(dict, output);
}

CrfSaver::CrfSaver(Output& output) : _output(output)
{
}

CrfSaver::~CrfSaver() = default;

void CrfSaver::_init()
{
    xyz_output = nullptr;
    keep_bond_directions = false;
    keep_highlighting = false;
    keep_mapping = false;
}

void CrfSaver::saveReaction(Reaction& rxn)
{
    // Must come before the encoder starts, since these counts go to the output uncompressed.
    _writeReactionInfo(rxn);
    if (_encoder != nullptr)
        _encoder->start();
    // Asked once per molecule: a reaction of many small ones never reaches the poll of the
    // molecule writer.
    CancellationPoll cancellation;
    auto write = [&](int i) {
        if (cancellation.cancelled())
            throw Error("writing has been cancelled: %s", cancellation.message());
        _writeReactionMolecule(rxn, i);
    };
    for (int i = rxn.reactantBegin(); i < rxn.reactantEnd(); i = rxn.reactantNext(i))
        write(i);
    for (int i = rxn.productBegin(); i < rxn.productEnd(); i = rxn.productNext(i))
        write(i);
    if (rxn.catalystCount() > 0)
        for (int i = rxn.catalystBegin(); i < rxn.catalystEnd(); i = rxn.catalystNext(i))
            write(i);
    if (_encoder != nullptr)
        _encoder->finish();
}

void CrfSaver::_writeReactionInfo(Reaction& rxn)
{
    _output.writePackedUInt(static_cast<unsigned>(rxn.reactantsCount()));
    _output.writePackedUInt(static_cast<unsigned>(rxn.productsCount()));
    const int catalysts = rxn.catalystCount();
    // The byte is 3 when a catalyst count follows and 1 when none does, so two reactants, one
    // product and no catalysts give 2, 1, 1.
    _output.writeByte(catalysts > 0 ? 3 : 1);
    if (catalysts > 0)
        _output.writePackedUInt(static_cast<unsigned>(catalysts));
}

void CrfSaver::_writeReactionMolecule(Reaction& rxn, int index)
{
    // These pointers borrow the reaction's own arrays and must be set before _writeMolecule, which
    // reads them for this molecule only.
    _inversion = &rxn.getInversionArray(index);
    _reactingCenters = &rxn.getReactingCenterArray(index);
    _aam = &rxn.getAAMArray(index);
    _writeMolecule(rxn.getMolecule(index));
}

void CrfSaver::_writeMolecule(Molecule& mol)
{
    std::unique_ptr<CmfSaver> saver =
        _encoder != nullptr ? std::make_unique<CmfSaver>(*_encoder) : std::make_unique<CmfSaver>(_output);

    if (_inversion != nullptr && _inversion->size() > 0)
    {
        _atomFlags.clear();
        // Sized by vertexEnd because flags are looked up by atom index. Atoms past the end of the
        // inversion array keep 0, and surplus inversion values are ignored.
        _atomFlags.expandFill(mol.vertexEnd(), 0);
        for (int i = 0; i < _inversion->size() && i < _atomFlags.size(); i++)
        {
            const int value = _inversion->at(i);
            if (!CrfFlags::holdsInversion(value))
                throw Error("unexpected inversion value: %d", value);
            _atomFlags[i] = CrfFlags::atomFlags(value);
        }
        saver->atom_flag_values = &_atomFlags;
    }
    if (_reactingCenters != nullptr && _reactingCenters->size() > 0)
    {
        _bondFlags.clear();
        _bondFlags.expandFill(mol.edgeEnd(), 0);
        for (int i = 0; i < _reactingCenters->size() && i < _bondFlags.size(); i++)
        {
            const int value = _reactingCenters->at(i);
            if (!CrfFlags::holdsReactingCenter(value))
                throw Error("unexpected reacting center value: %d", value);
            _bondFlags[i] = CrfFlags::bondFlags(value);
        }
        saver->bond_flag_values = &_bondFlags;
    }
    saver->keep_bond_directions = keep_bond_directions;
    saver->keep_highlighting = keep_highlighting;
    saver->keep_mapping = keep_mapping;
    saver->saveMolecule(mol);

    if (_aam != nullptr && _aam->size() > 0)
    {
        // Atoms beyond the stored numbers are unmapped.
        _aamPadded.copy(*_aam);
        if (_aamPadded.size() < mol.vertexEnd())
            _aamPadded.expandFill(mol.vertexEnd(), 0);
        // The mapping follows the order in which the CmfSaver wrote the atoms, so the sequence can
        // be asked for only after saveMolecule.
        _writeAam(_aamPadded.ptr(), saver->getAtomSequence());
    }

    if (xyz_output != nullptr)
    {
        // Coordinates bound for the record's own output cannot go in amid an open code stream, so
        // it is finished first and a new one started for what follows.
        const bool shared = xyz_output == &_output && _encoder != nullptr;
        if (shared)
            _encoder->finish();
        saver->saveXyz(*xyz_output);
        if (shared)
            _encoder->start();
    }
}

void CrfSaver::_writeAam(const int* aam, const Array<int>& sequence)
{
    for (int i = 0; i < sequence.size(); i++)
    {
        // Stored one higher: numbers 0 to 254 become bytes 1 to 255, so an unmapped atom is
        // written as 1.
        const int value = aam[sequence[i]] + 1;
        // Taken as unsigned, so that negative mapping numbers fail too.
        if (static_cast<unsigned>(aam[sequence[i]]) > 254u)
            throw Error("bad AAM value: %d", value);
        if (_encoder != nullptr)
            _encoder->send(value);
        else
            _output.writeByte(static_cast<unsigned char>(value));
    }
}
