/*
 * Fills one byte array whose parts lie at offsets given by the parameters. Fragment bits come
 * first, taken from the molecule or its tautomer super-structure, then the ext bits from atom
 * counts, and last the sim part for the similarity kinds that have their own method. The getters
 * only point into this array, so they show results once process has run.
 */
#include "search/molecule_fingerprint_builder.h"

#include <atomic>
#include <cstring>

#include "base/bit_array.h"
#include "base/cancellation_handler.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "search/molecule_fingerprint_bits.h"
#include "search/molecule_morgan_fingerprint_builder.h"
#include "search/tautomer_super_structure.h"

using namespace velmor;

// The parameters are kept by reference and the part getters read their offsets from them, so they
// have to live as long as those getters are used.
MoleculeFingerprintBuilder::MoleculeFingerprintBuilder(BaseMolecule& mol, const MoleculeFingerprintParameters& parameters)
    : _mol(mol), _parameters(parameters), _cancellation(getCancellationHandler())
{
    _total_fingerprint.resize(parameters.fingerprintSize());
}

MoleculeFingerprintBuilder::~MoleculeFingerprintBuilder()
{
}

void MoleculeFingerprintBuilder::process()
{
    if (_total_fingerprint.size() > 0)
        std::memset(_total_fingerprint.ptr(), 0, _total_fingerprint.size());
    // A second run starts from nothing as well: the tally and the recent seeds of the first
    // would double its ord counts and skip bits it set in the cleared parts.
    _ordhash_counts.clear();
    std::memset(_recent_seeds, 0, sizeof(_recent_seeds));
    _makeFingerprint(_mol);
}

const unsigned char* MoleculeFingerprintBuilder::get() const
{
    return _total_fingerprint.ptr();
}

const unsigned char* MoleculeFingerprintBuilder::getOrd() const
{
    return _total_fingerprint.ptr() + _parameters.ordOffset();
}

const unsigned char* MoleculeFingerprintBuilder::getSim() const
{
    return _total_fingerprint.ptr() + _parameters.simOffset();
}

const unsigned char* MoleculeFingerprintBuilder::getTau() const
{
    return _total_fingerprint.ptr() + _parameters.tauOffset();
}

const unsigned char* MoleculeFingerprintBuilder::getAny() const
{
    return _total_fingerprint.ptr() + _parameters.anyOffset();
}

int MoleculeFingerprintBuilder::countBits_Sim() const
{
    return bitGetOnesCount(getSim(), 8 * _parameters.sim_qwords);
}

void MoleculeFingerprintBuilder::_makeFingerprint(BaseMolecule& mol)
{
    BaseMolecule* graph = &mol;
    _tau_bonds_added = false;
    // Without a candidate bond the super-structure is a copy of the molecule that reads
    // alike in everything the fragments hash: the molecule itself serves.
    if (query || _parameters.tau_qwords <= 0 || skip_tau || !TautomerSuperStructure::mayAddBonds(mol.asMolecule()))
        _tau_super_structure.reset();
    else
    {
        // The fragment pass below runs over this super-structure, while the ext, Morgan and CHEM
        // bits still read the molecule itself.
        _tau_super_structure = std::make_unique<TautomerSuperStructure>(mol.asMolecule());
        graph = _tau_super_structure.get();
        _tau_bonds_added = graph->edgeCount() > mol.edgeCount();
    }

    if (!skip_ord || !skip_any_atoms || !skip_any_atoms_bonds || !skip_any_bonds || !skip_tau || !skip_sim)
        _makeFingerprint_calcOrdSim(*graph);

    if (!skip_ext && _parameters.ext)
        _calcExtraBits(mol);

    if (skip_sim || _parameters.sim_qwords <= 0)
        return;

    const SimilarityType type = _parameters.similarity_type;
    const int order = getSimilarityTypeOrder(type);
    if (order > 0)
    {
        MoleculeMorganFingerprintBuilder morgan(mol);
        Array<unsigned char> bits;
        bits.resize(8 * _parameters.sim_qwords);
        // The range test relies on the ECFP kinds standing together in the enumeration; other
        // kinds with a positive order are packed as FCFP.
        const int value = static_cast<int>(type);
        if (value >= static_cast<int>(SimilarityType::ECFP2) && value <= static_cast<int>(SimilarityType::ECFP8))
            morgan.packFingerprintECFP(order, bits);
        else
            morgan.packFingerprintFCFP(order, bits);
        // The copy overwrites the sim part rather than adding bits to it, so it has to come after
        // the fragment pass.
        std::memcpy(_sim(), bits.ptr(), bits.size());
        return;
    }

    // SIM bits are fragment bits, which the pass above has dealt with.
    if (type == SimilarityType::SIM)
        return;
    if (type == SimilarityType::CHEM)
    {
        _makeFingerprint_calcChem(mol);
        return;
    }
    throw Error("Unknown non-Morgan similarity type %d", static_cast<int>(type));
}

namespace
{
    std::atomic<MoleculeFingerprintBuilder::ChemBitsCalculator>& chemBitsCalculatorSlot()
    {
        // A static inside a function is built at its first use, so a calculator can be installed
        // while other static objects are still being set up. The atomic lets one thread install it
        // while others read.
        static std::atomic<MoleculeFingerprintBuilder::ChemBitsCalculator> calculator{nullptr};
        return calculator;
    }
}

void MoleculeFingerprintBuilder::setChemBitsCalculator(ChemBitsCalculator calculator)
{
    chemBitsCalculatorSlot().store(calculator);
}

void MoleculeFingerprintBuilder::_makeFingerprint_calcChem(BaseMolecule& mol)
{
    // Loaded once, so the pointer tested is the pointer called, even if another thread stores a
    // new one in between.
    const ChemBitsCalculator calculator = chemBitsCalculatorSlot().load();
    // The environment codes come from the pKa model's atom descriptors, which a build
    // without the descriptors library does not have.
    if (calculator == nullptr)
        throw Error("%s", "CHEM similarity bits need the pKa model's atom descriptors, which are not available");
    calculator(mol, _sim(), 8 * _parameters.sim_qwords);
}

// Counts heavy atoms by class and turns the counts into threshold bits. Each test is a lower
// bound, so a structure whose counts are all at least those of another also has all its bits,
// which is what screening needs.
void MoleculeFingerprintBuilder::_calcExtraBits(BaseMolecule& mol)
{
    int carbons = 0;
    int nitrogens = 0;
    int oxygens = 0;
    int phosphorus = 0;
    int sulfur = 0;
    int halogens = 0;
    int others = 0;
    int charged = 0;
    int isotopic = 0;

    // A molecule's atom reads are final in the concrete class: no call per atom.
    Molecule* const plain = mol.isQueryMolecule() ? nullptr : &mol.asMolecule();
    for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
    {
        const int number = plain != nullptr ? plain->getAtomNumber(atom) : mol.getAtomNumber(atom);
        // A query atom that might be a hydrogen is skipped: hydrogens of a plain molecule are not
        // counted, so counting it could demand more than a matching record shows.
        if (plain != nullptr ? number == 1 : mol.possibleAtomNumber(atom, 1))
            continue;

        if (number == 6)
            carbons++;
        else if (number == 7)
            nitrogens++;
        else if (number == 8)
            oxygens++;
        else if (number == 15)
            phosphorus++;
        else if (number == 16)
            sulfur++;
        else if (Element::isHalogen(number))
            halogens++;
        else if (number > 1)
            others++;

        // Charged atoms are counted, not their charges summed: one +1 and one -1 atom make two.
        // When skipped, the count stays zero and its bit clear.
        if (!skip_ext_charge)
        {
            const int charge = plain != nullptr ? plain->getAtomCharge(atom) : mol.getAtomCharge(atom);
            if (charge != 0 && charge != -100)
                charged++;
        }
        if ((plain != nullptr ? plain->getAtomIsotope(atom) : mol.getAtomIsotope(atom)) > 0)
            isotopic++;
    }

    unsigned char* ext = _total_fingerprint.ptr();
    ext[0] = 0;
    ext[1] = 0;
    ext[2] = 0;
    // The bits of one class build up: 18 carbons pass 13 and 16 but do not reach 20, giving 1 | 2
    // = 3, and 20 carbons give 7.
    if (carbons > 13)
        ext[0] |= 1;
    if (carbons > 16)
        ext[0] |= 2;
    if (carbons >= 20)
        ext[0] |= 4;
    if (nitrogens > 1)
        ext[0] |= 8;
    if (nitrogens > 2)
        ext[0] |= 16;
    if (oxygens > 3)
        ext[0] |= 32;
    if (oxygens > 4)
        ext[0] |= 64;
    if (phosphorus > 0)
        ext[0] |= 128;
    // One sulfur and two halogens give 1 | 4 = 5 in this byte.
    if (sulfur > 0)
        ext[1] |= 1;
    if (sulfur > 1)
        ext[1] |= 2;
    if (halogens > 1)
        ext[1] |= 4;
    if (halogens > 2)
        ext[1] |= 8;
    if (others > 0)
        ext[1] |= 16;
    if (others > 1)
        ext[1] |= 32;
    if (charged > 0)
        ext[1] |= 64;
    // A single isotopic atom leaves this bit clear, while one charged atom is enough for the bit
    // before it.
    if (isotopic > 1)
        ext[1] |= 128;
}
