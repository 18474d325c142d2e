// The molecule conversions and the molecule check of ZoltaCore: one structure text in, one
// text or byte block out in the result buffer.
#include <cstring>
#include <memory>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "descriptors/gross_formula.h"
#include "descriptors/inchi_wrapper.h"
#include "descriptors/molecule_standardizer.h"
#include "descriptors/standardize_options.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/cml_saver.h"
#include "formats/molecule_auto_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_saver.h"
#include "formats/ycm_saver.h"
#include "match_timeout_scope.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "output_layout.h"
#include "read_errors.h"
#include "search/molecule_fingerprint_builder.h"
#include "template_expansion.h"
#include "text_result.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // Reads the text under the session's loader options and fills the caller's empty molecule.
        // A failure leaves as the loader's exception, and since the methods below load before they
        // write, it finds the result buffer not yet changed.
        void loadMolecule(const ZoltaContext& context, const char* text, int length, Molecule& molecule)
        {
            BufferScanner scanner(text, length);
            MoleculeAutoLoader loader(scanner);
            // The options have to be on the loader before loadMolecule, which does the reading.
            context.setLoaderOptions(loader);
            loader.loadMolecule(molecule);
        }

        // The size limit holds here too: the session's when it has a context.
        void loadWithDefaults(const ZoltaContext* context, const char* text, int length, Molecule& molecule)
        {
            BufferScanner scanner(text, length);
            MoleculeAutoLoader loader(scanner);
            // A null context is allowed here and falls back to the built-in limit. The session's
            // other loader options are not applied, so the two counting methods below read with
            // the loader's own defaults.
            loader.max_input_size =
                context != nullptr ? context->max_structure_size : ZoltaContext::DEFAULT_MAX_STRUCTURE_SIZE;
            loader.loadMolecule(molecule);
        }
    }

    // Loads, lays out and saves in one call. The text is written into the shared result buffer, so
    // the next operation that uses that buffer replaces it; callers that need the text longer have
    // to copy it.
    const char* ZoltaCore::pexalMolfile(const char* text, int length)
    {
        pexalCheckContext();
        Molecule molecule;
        loadMolecule(context(), text, length, molecule);
        // A molfile stores coordinates for its atoms, and input such as SMILES brings none, so the
        // layout has to be in place before the saver runs.
        layOutIfUndrawn(molecule, &context().ringDrawings());
        return writeTextResult(result, [&](Output& output) {
            MolfileSaver saver(output);
            context().setMolfileSaverOptions(saver);
            saver.saveMolecule(molecule);
        });
    }

    // Takes the same path as pexalMolfile, except that the saver gets no session options.
    const char* ZoltaCore::pexalCML(const char* text, int length)
    {
        pexalCheckContext();
        Molecule molecule;
        loadMolecule(context(), text, length, molecule);
        layOutIfUndrawn(molecule, &context().ringDrawings());
        return writeTextResult(result, [&](Output& output) {
            CmlSaver saver(output);
            saver.saveMolecule(molecule);
        });
    }

    const char* ZoltaCore::pexalSMILES(const char* text, int length, bool canonical)
    {
        // Declared first and alive until the method returns, so loading, expansion and saving all
        // run inside the timeout scope.
        MatchTimeoutScope guard(getTimeout());
        pexalCheckContext();
        Molecule molecule;
        loadMolecule(context(), text, length, molecule);
        return writeTextResult(result, [&](Output& output) {
            // The plain form saves the molecule as loaded, templates included. The canonical
            // branch changes the molecule first, in an order that matters.
            if (canonical)
            {
                // The canonical form names the full structure, as the index stores it.
                expandTemplateAtoms(molecule);
                // Follows the expansion so that rings brought in by templates are aromatized too.
                // Benzene entered as C1=CC=CC=C1 or as c1ccccc1 then reaches the saver with the
                // same aromatic bonds.
                molecule.aromatize(AromaticityOptions());
                CanonicalSmilesSaver saver(output);
                saver.saveMolecule(molecule);
            }
            else
            {
                SmilesSaver saver(output);
                saver.saveMolecule(molecule);
            }
        });
    }

    // The output is a byte block, not text, so the caller must go by outLength and not look for a
    // terminator. outLength is set on success alone.
    const char* ZoltaCore::pexalICM(const char* text, int length, bool saveXyz, int& outLength)
    {
        pexalCheckContext();
        Molecule molecule;
        loadMolecule(context(), text, length, molecule);
        // Checked before result is cleared, so a refusal leaves the previous result bytes in
        // place. No layout is made up here: coordinates must come from the input.
        if (saveXyz && !BaseMolecule::hasCoord(molecule))
            throw ZoltaError("molecule has no XYZ");
        result.clear();
        ArrayOutput output(result);
        YcmSaver saver(output);
        saver.write_coordinates = saveXyz;
        saver.saveMolecule(molecule);
        outLength = result.size();
        return result.ptr();
    }

    const char* ZoltaCore::pexalFingerprint(const char* text, int length, const char* type, int& outLength)
    {
        pexalCheckContext();
        ZoltaContext& options = context();
        // The parameters fix the size and make-up of the fingerprint, so without them there is
        // nothing to build. The test comes before loading and spares that work.
        if (!options.fp_parameters_set)
            throw ZoltaError("Fingerprint settings not ready");
        Molecule molecule;
        loadMolecule(options, text, length, molecule);
        // Expansion comes before the builder so that the bits cover the atoms a template stands
        // for.
        expandTemplateAtoms(molecule);
        MoleculeFingerprintBuilder builder(molecule, options.fp_parameters);
        // The type has to be parsed before process(), which builds the fingerprint according to
        // it.
        builder.parseFingerprintType(type, false);
        builder.process();
        // The builder is local and its buffer goes with it, so the bytes are copied into result.
        // The copied size comes from the parameters, so outLength is the same for whatever type
        // was asked.
        result.copy(reinterpret_cast<const char*>(builder.get()), options.fp_parameters.fingerprintSize());
        outLength = result.size();
        return result.ptr();
    }

    const char* ZoltaCore::pexalGross(const char* text, int length)
    {
        pexalCheckContext();
        Molecule molecule;
        loadMolecule(context(), text, length, molecule);
        // Without this step the formula would count template atoms instead of the atoms inside
        // them. collect() then gathers the counts and toString() writes them into result.
        expandTemplateAtoms(molecule);
        Array<int> gross;
        MoleculeGrossFormula::collect(molecule, gross);
        MoleculeGrossFormula::toString(gross, result, false);
        return result.ptr();
    }

    const char* ZoltaCore::pexalInChI(const char* text, int length, const char* options, int& outLength)
    {
        pexalCheckContext();
        Molecule molecule;
        loadMolecule(context(), text, length, molecule);
        InchiWrapper inchi;
        // A null option text is passed on as an empty one. The wrapper is local to the call, so
        // options do not carry over to the next conversion.
        inchi.setOptions(options == nullptr ? "" : options);
        inchi.saveMoleculeIntoInchi(molecule, result);
        // Counts the characters before the terminator, unlike pexalICM and pexalFingerprint, which
        // report the size of the whole buffer.
        outLength = static_cast<int>(std::strlen(result.ptr()));
        return result.ptr();
    }

    // Works from the InChI text alone: no molecule is loaded and no session context is checked.
    const char* ZoltaCore::pexalInChIKey(const char* inchi)
    {
        InchiWrapper::InChIKey(inchi == nullptr ? "" : inchi, result);
        return result.ptr();
    }

    const char* ZoltaCore::pexalStandardize(const char* text, int length, const char* options)
    {
        // No option check here, but a structure is read with the session's options all the same.
        pexalContext();
        Molecule molecule;
        loadMolecule(context(), text, length, molecule);
        StandardizeOptions steps;
        steps.parseFromString(options == nullptr ? "" : options);
        MoleculeStandardizer::standardize(molecule, steps);
        // Comes after standardization so that the drawing is made for the structure that gets
        // written, not for the one that was read.
        layOutIfUndrawn(molecule, &context().ringDrawings());
        return writeTextResult(result, [&](Output& output) {
            // The session's saver options are not applied here, so the output can differ in form
            // from that of pexalMolfile.
            MolfileSaver saver(output);
            saver.saveMolecule(molecule);
        });
    }

    // Returns null when the structure passes and the failure text when it does not, so a null
    // pointer is the good outcome.
    const char* ZoltaCore::pexalCheckMolecule(const char* text, int length)
    {
        pexalCheckContext();
        const bool failed = checkStructure(
            StructureKind::MOLECULE,
            [&] {
                Molecule molecule;
                loadMolecule(context(), text, length, molecule);
                // The index stores the full structure: templates it cannot expand are reported.
                expandTemplateAtoms(molecule);
                // Runs on the expanded molecule, so it also covers the atoms that came from
                // templates.
                Molecule::checkForConsistency(molecule);
            },
            result);
        return failed ? result.ptr() : nullptr;
    }

    // Needs no session: bound_context may be null and is passed on as it is. Templates stay
    // unexpanded, so the count describes the structure as written, while pexalGross looks inside
    // them.
    int ZoltaCore::pexalGetAtomCount(const char* text, int length)
    {
        Molecule molecule;
        loadWithDefaults(bound_context, text, length, molecule);
        return molecule.vertexCount();
    }

    // Follows the same path as pexalGetAtomCount and loads the text again, so asking for both
    // counts parses the structure twice.
    int ZoltaCore::pexalGetBondCount(const char* text, int length)
    {
        Molecule molecule;
        loadWithDefaults(bound_context, text, length, molecule);
        return molecule.edgeCount();
    }
}
