/*
 * Keeps one session's options and copies them into the loaders and savers that read and write
 * structures. Construction and reset() both leave the Nullable flags without a value, so the
 * configuration must give them before the first loader is set up. The loader setters read flags
 * with get(), which fails on an unset one, while the saver setters only ask whether the date flag
 * has a value. The size limit travels with the auto loaders; other readers call
 * checkStructureSize.
 */
#include "zolta_context.h"

#include "formats/lzw_dict.h"
#include "formats/molecule_auto_loader.h"
#include "formats/molfile_saver.h"
#include "formats/reaction_auto_loader.h"
#include "formats/rxnfile_saver.h"
#include "formats/smiles_loader.h"
#include "layout/ring_drawing_memo.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        StereocentersOptions stereocentersOptions(const ZoltaContext& context)
        {
            // One copy for the three loader setters, so that they cannot drift apart.
            StereocentersOptions options;
            options.ignore_errors = context.ignore_stereocenter_errors.get();
            options.bidirectional_mode = context.stereochemistry_bidirectional_mode.get();
            options.detect_haworth_projection = context.stereochemistry_detect_haworth_projection.get();
            return options;
        }
    }

    ZoltaContext::ZoltaContext(int id)
        : _id(id), _dictionary(std::make_unique<LzwDict>()), _ring_drawings(std::make_unique<RingDrawingMemo>())
    {
        // These sizes are not touched by reset(), which only lowers fp_parameters_set.
        fp_parameters.ext = false;
        fp_parameters.similarity_type = SimilarityType::SIM;
        fp_parameters.ord_qwords = 0;
        fp_parameters.any_qwords = 0;
        fp_parameters.tau_qwords = 0;
        fp_parameters.sim_qwords = 0;
        _unsetFlags();
    }

    // Defaulted here rather than in the header, which only declares LzwDict and RingDrawingMemo;
    // deleting them through unique_ptr needs the full types.
    ZoltaContext::~ZoltaContext() = default;

    void ZoltaContext::_unsetFlags()
    {
        // A pointer to member belongs to the class, not to one object, so a single static table
        // serves every context. A new flag needs a row here, or a reused session would keep the
        // value of the one before.
        struct Flag
        {
            Nullable<bool> ZoltaContext::*member;
            const char* name;
        };
        // The display names are the hyphen spellings, except the date flag, which has always
        // been shown with underscores.
        static const Flag flags[] = {
            {&ZoltaContext::treat_x_as_pseudoatom, "treat-x-as-pseudoatom"},
            {&ZoltaContext::ignore_closing_bond_direction_mismatch, "ignore-closing-bond-direction-mismatch"},
            {&ZoltaContext::ignore_stereocenter_errors, "ignore-stereocenter-errors"},
            {&ZoltaContext::stereochemistry_bidirectional_mode, "stereochemistry-bidirectional-mode"},
            {&ZoltaContext::stereochemistry_detect_haworth_projection, "stereochemistry-detect-haworth-projection"},
            {&ZoltaContext::ignore_cistrans_errors, "ignore-cistrans-errors"},
            {&ZoltaContext::allow_non_unique_dearomatization, "allow-non-unique-dearomatization"},
            {&ZoltaContext::zero_unknown_aromatic_hydrogens, "zero-unknown-aromatic-hydrogens"},
            {&ZoltaContext::ignore_bad_valence, "ignore-bad-valence"},
            {&ZoltaContext::ct_format_save_date, "ct_format_save_date"},
            {&ZoltaContext::reject_invalid_structures, "reject-invalid-structures"},
        };
        for (const Flag& flag : flags)
        {
            Nullable<bool>& field = this->*flag.member;
            field = Nullable<bool>();
            // Named after the assignment, so the name holds whatever the assignment did to the
            // field.
            field.setName(flag.name);
        }
    }

    void ZoltaContext::reset()
    {
        // Emptied in place, so references handed out by compressionDictionary() stay good.
        _dictionary->reset();
        // The same values stand as initialisers in the class and must change together with them;
        // 60000 ms is one minute.
        timeout = 60000;
        max_structure_size = DEFAULT_MAX_STRUCTURE_SIZE;
        max_call_memory = DEFAULT_MAX_CALL_MEMORY;
        nthreads = 0;
        tautomer_rules_ready = false;
        fp_parameters_set = false;
        _unsetFlags();
        ct_format_mode = 0;
    }

    void ZoltaContext::replaceCompressionDictionary(std::unique_ptr<LzwDict> dictionary)
    {
        // The old dictionary dies here, and references to it with it. The new one must not be
        // null, because compressionDictionary() dereferences it.
        _dictionary = std::move(dictionary);
    }

    void ZoltaContext::setLoaderOptions(MoleculeAutoLoader& loader) const
    {
        // An unset flag throws midway and leaves the loader half filled, so that loader must not
        // be used.
        loader.treat_x_as_pseudoatom = treat_x_as_pseudoatom.get();
        loader.ignore_closing_bond_direction_mismatch = ignore_closing_bond_direction_mismatch.get();
        loader.stereocenters_options = stereocentersOptions(*this);
        loader.ignore_cistrans_errors = ignore_cistrans_errors.get();
        loader.ignore_bad_valence = ignore_bad_valence.get();
        loader.max_input_size = max_structure_size;
    }

    void ZoltaContext::setReactionLoaderOptions(ReactionAutoLoader& loader) const
    {
        loader.treat_x_as_pseudoatom = treat_x_as_pseudoatom.get();
        loader.ignore_closing_bond_direction_mismatch = ignore_closing_bond_direction_mismatch.get();
        loader.stereocenters_options = stereocentersOptions(*this);
        loader.ignore_cistrans_errors = ignore_cistrans_errors.get();
        loader.ignore_bad_valence = ignore_bad_valence.get();
        loader.max_input_size = max_structure_size;
    }

    void ZoltaContext::checkStructureSize(long long length) const
    {
        // At the default limit of 16777216 bytes a length of 16777216 passes and 16777217 throws;
        // at a limit of 0 nothing does.
        if (max_structure_size > 0 && length > max_structure_size)
            throw SmilesLoader::Error("input of %lld bytes is larger than the limit of %d bytes", length,
                                      max_structure_size);
    }

    void ZoltaContext::setSmilesLoaderOptions(SmilesLoader& loader) const
    {
        // No size limit is copied here, so users of this loader have to call checkStructureSize
        // themselves.
        loader.ignore_closing_bond_direction_mismatch = ignore_closing_bond_direction_mismatch.get();
        loader.stereocenters_options = stereocentersOptions(*this);
        loader.ignore_cistrans_errors = ignore_cistrans_errors.get();
        loader.ignore_bad_valence = ignore_bad_valence.get();
    }

    // Whether the date flag was ever given decides, not its value: a configuration that
    // names it at all wants dated headers.
    void ZoltaContext::setMolfileSaverOptions(MolfileSaver& saver) const
    {
        saver.format_mode = ct_format_mode;
        // A flag given as false still has a value, so omit_date becomes false and the header is
        // dated; only an unset flag omits the date.
        saver.omit_date = !ct_format_save_date.hasValue();
    }

    void ZoltaContext::setRxnfileSaverOptions(RxnfileSaver& saver) const
    {
        saver.mode = ct_format_mode;
        saver.omit_date = !ct_format_save_date.hasValue();
    }
}
