#include "formats/crf_loader.h"

#include "base/cancellation_poll.h"
#include "base/scanner.h"
#include "formats/cmf_loader.h"
#include "formats/crf_flags.h"
#include "formats/lzw_decoder.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"

using namespace velmor;

namespace
{
    // A header count beyond this is corrupt: no stored reaction has that many molecules,
    // and each one added costs memory before its record is even read.
    constexpr unsigned int MAX_SIDE_COUNT = 100000;
}

CrfLoader::CrfLoader(LzwDict& dict, Scanner& scanner) : _scanner(scanner)
{
    _decoder = std::make_unique<LzwDecoder>(dict, scanner);
}

CrfLoader::CrfLoader(Scanner& scanner) : _scanner(scanner)
{
}

CrfLoader::~CrfLoader() = default;

void CrfLoader::_init()
{
    xyz_scanner = nullptr;
    version = 2;
}

void CrfLoader::loadReaction(Reaction& rxn)
{
    const unsigned int reactants = _scanner.readPackedUInt();
    const unsigned int products = _scanner.readPackedUInt();
    const int flags = _scanner.readByte();
    const unsigned int catalysts = (flags & 2) ? _scanner.readPackedUInt() : 0;
    if (reactants > MAX_SIDE_COUNT || products > MAX_SIDE_COUNT || catalysts > MAX_SIDE_COUNT)
        throw Error("unexpected molecule counts %u, %u, %u", reactants, products, catalysts);

    rxn.clear();
    const bool haveAam = flags != 0;
    // Asked once per molecule: a reaction of many small ones never reaches the poll of the
    // molecule reader.
    CancellationPoll cancellation;
    auto load = [&](auto add) {
        if (cancellation.cancelled())
            throw Error("loading has been cancelled: %s", cancellation.message());
        _loadReactionMolecule(rxn, add(), haveAam);
    };
    for (unsigned int i = 0; i < reactants; i++)
        load([&] { return rxn.addReactant(); });
    for (unsigned int i = 0; i < products; i++)
        load([&] { return rxn.addProduct(); });
    for (unsigned int i = 0; i < catalysts; i++)
        load([&] { return rxn.addCatalyst(); });
}

void CrfLoader::_loadReactionMolecule(Reaction& rxn, int index, bool haveAam)
{
    _inversion = &rxn.getInversionArray(index);
    _reactingCenters = &rxn.getReactingCenterArray(index);
    _aam = haveAam ? &rxn.getAAMArray(index) : nullptr;
    _loadMolecule(rxn.getMolecule(index));
}

void CrfLoader::_loadMolecule(Molecule& mol)
{
    // Every written molecule takes at least its end code, so a record that ends before one
    // is cut short (and a corrupt header cannot make empty molecules out of nothing).
    if (_decoder != nullptr ? _decoder->isEOF() : _scanner.isEOF())
        throw Error("%s", "unexpected end of the record");
    std::unique_ptr<CmfLoader> loader =
        _decoder != nullptr ? std::make_unique<CmfLoader>(*_decoder) : std::make_unique<CmfLoader>(_scanner);
    loader->format_version = version;
    loader->atom_flag_out = &_atomFlags;
    loader->bond_flag_out = &_bondFlags;
    _atomFlags.clear();
    _bondFlags.clear();
    loader->loadMolecule(mol);

    const bool reordered = loader->has_saved_order;
    const Array<int>& atomOrder = loader->inverse_atom_order;
    const Array<int>& bondOrder = loader->inverse_bond_order;

    _inversion->clear();
    _inversion->expandFill(mol.vertexEnd(), 0);
    for (int i = 0; i < _atomFlags.size(); i++)
        _inversion->at(reordered ? atomOrder[i] : i) |= CrfFlags::inversion(_atomFlags[i]);

    _reactingCenters->clear();
    _reactingCenters->expandFill(mol.edgeEnd(), 0);
    for (int i = 0; i < _bondFlags.size(); i++)
        _reactingCenters->at(reordered ? bondOrder[i] : i) = CrfFlags::reactingCenter(_bondFlags[i]);

    if (_aam != nullptr)
    {
        _aam->clear();
        _aam->expandFill(mol.vertexEnd(), 0);
        for (int i = 0; i < mol.vertexCount(); i++)
        {
            const int value = _decoder != nullptr ? _decoder->get() : _scanner.readByte();
            _aam->at(reordered ? atomOrder[i] : i) = value - 1;
        }
    }

    if (xyz_scanner != nullptr)
        loader->loadXyz(*xyz_scanner);
}
