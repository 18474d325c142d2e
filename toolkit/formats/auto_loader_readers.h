// AutoLoaderReaders: the slots of the readers that the areas above this one install into
// the two format detectors, MoleculeAutoLoader and ReactionAutoLoader (dependencies point
// one way, so a detector cannot call those readers directly). Installed and read from any
// thread; a slot is null until its reader is installed. Used by the detectors' sources only.
#pragma once

#include <atomic>

#include "formats/molecule_auto_loader.h"
#include "formats/reaction_auto_loader.h"

namespace velmor
{
    struct AutoLoaderReaders
    {
        // The slots of the process.
        static AutoLoaderReaders& instance();

        // The reader in slot; while none is installed, fails with the detector's Error
        // "<format> input is not supported".
        template <typename Error, typename Reader>
        static Reader installed(const std::atomic<Reader>& slot, const char* format)
        {
            const Reader reader = slot.load();
            if (reader == nullptr)
                throw Error("%s input is not supported", format);
            return reader;
        }

        std::atomic<MoleculeAutoLoader::InchiReader> inchi{nullptr};
        std::atomic<MoleculeAutoLoader::ChemicalNameReader> chemicalName{nullptr};
        std::atomic<MoleculeAutoLoader::EditorJsonReader> moleculeEditorJson{nullptr};
        std::atomic<MoleculeAutoLoader::CdxReader> moleculeCdx{nullptr};
        std::atomic<MoleculeAutoLoader::SequenceReader> sequence{nullptr};
        std::atomic<ReactionAutoLoader::PathwayBuilder> pathwayBuilder{nullptr};
        std::atomic<ReactionAutoLoader::CdxReactionReader> reactionCdx{nullptr};
        std::atomic<ReactionAutoLoader::EditorJsonReader> reactionEditorJson{nullptr};
    };
}
