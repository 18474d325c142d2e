// The reaction conversions and the reaction check of ZoltaCore.
#include <memory>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "formats/cml_reaction_saver.h"
#include "formats/reaction_auto_loader.h"
#include "formats/reaction_smiles_saver.h"
#include "formats/rxnfile_saver.h"
#include "formats/ycr_saver.h"
#include "output_layout.h"
#include "read_errors.h"
#include "reaction/base_reaction.h"
#include "reaction/reaction.h"
#include "reaction/reaction_fingerprint_builder.h"
#include "text_result.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // Each operation here reads a reaction text into a Reaction local to the call and then
        // saves, fingerprints or checks it, leaving its output in the session's result buffer. The
        // contexts are checked first, because the loader below takes its options from them, and
        // every text then goes through this one helper, so all operations read it under the same
        // options. A returned pointer leads into session memory and holds until the next operation
        // that writes the buffer. Failures leave as exceptions, except in the check, which turns
        // read failures into text.
        void loadReaction(const ZoltaContext& context, const char* text, int length, Reaction& reaction)
        {
            BufferScanner scanner(text, length);
            ReactionAutoLoader loader(scanner);
            context.setReactionLoaderOptions(loader);
            loader.loadReaction(reaction);
        }
    }

    const char* ZoltaCore::tovanRxnfile(const char* text, int length)
    {
        tovanCheckContext();
        Reaction reaction;
        loadReaction(context(), text, length, reaction);
        // An Rxnfile stores atom positions, so a reaction read from a form without them, such as
        // SMILES, needs a layout before it is saved. tovanRSMILES leaves this step out because
        // plain SMILES has no place for coordinates.
        layOutIfUndrawn(reaction, &context().ringDrawings());
        return writeTextResult(result, [&](Output& output) {
            RxnfileSaver saver(output);
            context().setRxnfileSaverOptions(saver);
            saver.saveReaction(reaction);
        });
    }

    const char* ZoltaCore::tovanRCML(const char* text, int length)
    {
        tovanCheckContext();
        Reaction reaction;
        loadReaction(context(), text, length, reaction);
        layOutIfUndrawn(reaction, &context().ringDrawings());
        return writeTextResult(result, [&](Output& output) {
            ReactionCmlSaver saver(output);
            saver.saveReaction(reaction);
        });
    }

    const char* ZoltaCore::tovanRSMILES(const char* text, int length)
    {
        tovanCheckContext();
        Reaction reaction;
        loadReaction(context(), text, length, reaction);
        return writeTextResult(result, [&](Output& output) {
            RSmilesSaver saver(output);
            saver.saveReaction(reaction);
        });
    }

    const char* ZoltaCore::tovanICR(const char* text, int length, bool saveXyz, int& outLength)
    {
        tovanCheckContext();
        Reaction reaction;
        loadReaction(context(), text, length, reaction);
        // Thrown before result is cleared, so a refused call leaves the previous result bytes in
        // place. With saveXyz false, a reaction without coordinates passes.
        if (saveXyz && !BaseReaction::haveCoord(reaction))
            throw ZoltaError("reaction has no XYZ");
        result.clear();
        ArrayOutput output(result);
        YcrSaver saver(output);
        saver.write_coordinates = saveXyz;
        saver.saveReaction(reaction);
        outLength = result.size();
        return result.ptr();
    }

    const char* ZoltaCore::tovanFingerprint(const char* text, int length, const char* type, int& outLength)
    {
        tovanCheckContext();
        ZoltaContext& options = context();
        // Tested before the text is read, so a session without fingerprint settings fails with
        // this message even when the text is unreadable too.
        if (!options.fp_parameters_set)
            throw ZoltaError("Fingerprint settings not ready");
        Reaction reaction;
        loadReaction(options, text, length, reaction);
        ReactionFingerprintBuilder builder(reaction, options.fp_parameters);
        // The type has to be parsed before process() computes the bits.
        builder.parseFingerprintType(type, false);
        builder.process();
        // The builder ends with this call, so its bytes are copied into the session's buffer,
        // where they outlive the return.
        result.copy(reinterpret_cast<const char*>(builder.get()), builder.size());
        outLength = result.size();
        return result.ptr();
    }

    const char* ZoltaCore::tovanCheckReaction(const char* text, int length)
    {
        // The context check runs inside: its failure is a check result like any other.
        const bool failed = checkStructure(
            StructureKind::REACTION,
            [&] {
                tovanCheckContext();
                Reaction reaction;
                loadReaction(context(), text, length, reaction);
                Reaction::checkForConsistency(reaction);
            },
            result);
        // Null stands for a consistent reaction, so the caller tests the pointer and not the
        // length of the text.
        return failed ? result.ptr() : nullptr;
    }
}
