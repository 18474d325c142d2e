// ZoltaContext: the options of one core session (loader switches, compression dictionary,
// fingerprint sizes, tautomer rules, output mode, threads, time-out), read by the matchers
// and record preparers bound to the session, and the ring drawings its layouts share.
#pragma once

#include <memory>

#include "base/nullable.h"
#include "base/ptr_array.h"
#include "search/molecule_fingerprint_parameters.h"
#include "search/molecule_tautomer_rule.h"

namespace velmor
{
    class LzwDict;
    class MoleculeAutoLoader;
    class ReactionAutoLoader;
    class SmilesLoader;
    class MolfileSaver;
    class RxnfileSaver;
    class RingDrawingMemo;
}

namespace zolta
{
    class ZoltaContext
    {
    public:
        explicit ZoltaContext(int id);
        virtual ~ZoltaContext();

        ZoltaContext(const ZoltaContext&) = delete;
        ZoltaContext& operator=(const ZoltaContext&) = delete;

        // Back to the construction state for a reused session; the fingerprint part sizes,
        // ext switch, similarity type and the stored tautomer rules survive.
        void reset();

        // Each copy reads the flags through their Nullable, so an option the configuration
        // never set fails here, at the first structure that needs it.
        void setLoaderOptions(velmor::MoleculeAutoLoader& loader) const;
        void setReactionLoaderOptions(velmor::ReactionAutoLoader& loader) const;
        void setSmilesLoaderOptions(velmor::SmilesLoader& loader) const;
        void setMolfileSaverOptions(velmor::MolfileSaver& saver) const;
        void setRxnfileSaverOptions(velmor::RxnfileSaver& saver) const;

        int id() const
        {
            return _id;
        }

        velmor::LzwDict& compressionDictionary()
        {
            return *_dictionary;
        }
        // Takes a fully loaded dictionary, so a damaged one never replaces a good one.
        void replaceCompressionDictionary(std::unique_ptr<velmor::LzwDict> dictionary);

        // Handed to every layout of the session, so the rings its structures repeat are drawn
        // once. Only the session's calling thread lays out (the indexing workers never do), so
        // it needs no lock; reset() keeps it, as a drawing depends on no option.
        velmor::RingDrawingMemo& ringDrawings()
        {
            return *_ring_drawings;
        }

        bool tautomer_rules_ready = false;
        bool fp_parameters_set = false;

        int nthreads = 0;
        int timeout = 60000;
        // The longest structure text (or binary value, or gzip input once inflated) that
        // the loaders accept, in bytes; 0 or less means no limit of the session's own.
        static constexpr int DEFAULT_MAX_STRUCTURE_SIZE = 16 * 1024 * 1024;
        int max_structure_size = DEFAULT_MAX_STRUCTURE_SIZE;
        // Fails with the SMILES loader's error when a structure of length bytes is over the
        // limit; for the readers that do not go through an auto loader.
        void checkStructureSize(long long length) const;
        // What the toolkit's arrays may hold at once during one call, in megabytes; 0 or
        // less means no limit. The server module applies it to every call it runs
        // (velmor::ArrayMemory); a growth past it fails that call.
        static constexpr int DEFAULT_MAX_CALL_MEMORY = 1024;
        int max_call_memory = DEFAULT_MAX_CALL_MEMORY;

        velmor::Nullable<bool> treat_x_as_pseudoatom;
        velmor::Nullable<bool> ignore_closing_bond_direction_mismatch;
        velmor::Nullable<bool> ignore_stereocenter_errors;
        velmor::Nullable<bool> stereochemistry_bidirectional_mode;
        velmor::Nullable<bool> stereochemistry_detect_haworth_projection;
        velmor::Nullable<bool> ignore_cistrans_errors;
        velmor::Nullable<bool> allow_non_unique_dearomatization;
        velmor::Nullable<bool> zero_unknown_aromatic_hydrogens;
        velmor::Nullable<bool> ignore_bad_valence;
        velmor::Nullable<bool> ct_format_save_date;

        // 0 auto, 1 V2000, 2 V3000 (MolfileSaver::parseFormatMode).
        int ct_format_mode = 0;

        velmor::Nullable<bool> reject_invalid_structures;

        velmor::MoleculeFingerprintParameters fp_parameters;

        // Rule n lives in slot n-1; slots may be empty.
        velmor::PtrArray<velmor::TautomerRule> tautomer_rules;

    private:
        void _unsetFlags();

        int _id;
        std::unique_ptr<velmor::LzwDict> _dictionary;
        std::unique_ptr<velmor::RingDrawingMemo> _ring_drawings;
    };
}
