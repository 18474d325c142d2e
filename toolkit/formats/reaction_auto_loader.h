// ReactionAutoLoader: reads one reaction or query reaction from input of unknown format
// (base64, gzip, line-packed Rxnfile, YCR, CML, CDX/CDXML, editor JSON, RD files,
// reaction SMILES/SMARTS, Rxnfile) by trying the formats in a fixed order. The search
// cartridge reads every reaction it is given through this class.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "formats/loader_options.h"
#include "molecule/aromaticity_options.h"
#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"

namespace velmor
{
    class BaseReaction;
    class MonomerTemplateLibrary;
    class QueryReaction;
    class Reaction;
    class Scanner;

    class ReactionAutoLoader : private LoaderOptions
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction auto loader: ");

        // Reads from the caller's scanner, which must outlive the loader.
        explicit ReactionAutoLoader(Scanner& scanner);
        // Read in place: data (or text) must outlive the loader.
        explicit ReactionAutoLoader(const Array<char>& data);
        explicit ReactionAutoLoader(const char* text);
        ~ReactionAutoLoader();

        ReactionAutoLoader(const ReactionAutoLoader&) = delete;
        ReactionAutoLoader& operator=(const ReactionAutoLoader&) = delete;

        // A Reaction, or a QueryReaction for a query. The library goes to the Rxnfile reader only.
        // A container's index error or a standard library failure that a reader leaves
        // behind on bad input is this class's error, with the same text.
        std::unique_ptr<BaseReaction> loadReaction(bool query, MonomerTemplateLibrary* library = nullptr);
        // A query load when rxn is a QueryReaction.
        void loadReaction(BaseReaction& rxn, MonomerTemplateLibrary* library = nullptr);
        void loadQueryReaction(QueryReaction& rxn, MonomerTemplateLibrary* library = nullptr);

        // Links the reactions of an RD file into one pathway reaction. The pathway builder
        // lives in a later area, which installs it here; until then RD files are refused.
        using PathwayBuilder = std::unique_ptr<BaseReaction> (*)(std::deque<Reaction>& reactions);
        static void setPathwayBuilder(PathwayBuilder builder);
        // Reads a CDX drawing (binary: the scanner is behind the 22-byte header) or a
        // CDXML text from the scanner's position into a new plain reaction; installed from
        // above, and until then CDX and CDXML are refused.
        using CdxReactionReader = std::unique_ptr<BaseReaction> (*)(Scanner& input, const LoaderOptions& options,
                                                                   bool binary);
        static void setCdxReactionReader(CdxReactionReader reader);

        // Reads an editor JSON reaction from text, the rest of the input after any byte-order
        // mark (parsed in place); pathway says the text mentions a multi-tailed arrow. Null
        // when the text is no editor document (no JSON, or no "root" with "nodes"). The
        // reader lives in a later area, which installs it here; until then editor JSON is
        // refused.
        using EditorJsonReader = std::unique_ptr<BaseReaction> (*)(std::string& text, bool query, bool pathway,
                                                                    const LoaderOptions& options);
        static void setEditorJsonReader(EditorJsonReader reader);

        // Every member except skip_3d_stereocenters, which is not kept: ignored in, false out.
        static constexpr int OPTION_MEMBERS = ALL_MEMBERS & ~SKIP_3D_STEREOCENTERS;
        LoaderOptions getOptions() const;
        void setOptions(const LoaderOptions& options);

        // Option fields, handed to the reader that the loader chooses.
        using LoaderOptions::assume_chiral_flag;
        using LoaderOptions::ignore_bad_valence;
        using LoaderOptions::stereocenters_options;
        using LoaderOptions::tolerate_query_features;
        using LoaderOptions::treat_x_as_pseudoatom;
        using LoaderOptions::valence_mode;

        bool ignore_closing_bond_direction_mismatch;
        bool ignore_cistrans_errors;
        // Input longer than this many bytes is refused before it is read, and gzip input
        // once it inflates past it; 0 (the default) leaves only the molecule loader's
        // MAX_INFLATED_SIZE.
        int max_input_size;
        bool dearomatize_on_load;
        AromaticityOptions arom_options;
        // The format hint: a short name ("rxn", "smi", "cml"...), a MIME type or empty.
        std::string input_format;

    protected:
        void _init();
        std::unique_ptr<BaseReaction> _loadReaction(bool query, MonomerTemplateLibrary* library);

    private:
        std::unique_ptr<BaseReaction> _loadRxnfile(Scanner& scanner, bool query, MonomerTemplateLibrary* library);
        std::unique_ptr<BaseReaction> _loadReactionSmiles(bool query);
        // The YCR container reader plugs in here.
        std::unique_ptr<BaseReaction> _loadYcr(Scanner& in);
        std::unique_ptr<BaseReaction> _loadCdx(Scanner& in, bool binary);
        std::unique_ptr<BaseReaction> _loadRdf(Scanner& in, MonomerTemplateLibrary* library);
        // Null when the input is no editor document and detection goes on.
        std::unique_ptr<BaseReaction> _loadEditorJson(Scanner& in, bool query, bool required);

        Scanner* _scanner;
        std::unique_ptr<Scanner> _own_scanner;
        int _gzip_nesting = 0;
    };
}
