// ReactionCdxmlLoader: reads one reaction, or all steps of the reaction schemes, from a
// binary CDX or an XML CDXML drawing. Each element a step names becomes a molecule through
// an inner MoleculeCdxmlLoader; the steps decide its side of the reaction. The reaction
// auto loader is its caller.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "cdx/cdxml_loader_records.h"
#include "formats/loader_options.h"
#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"

namespace velmor
{
    class BaseCDXElement;
    class BaseReaction;
    class CancellationPoll;
    class Molecule;
    class MoleculeCdxmlLoader;
    class Scanner;

    // Of the LoaderOptions members it takes those that copyStereocentersOptions copies,
    // and hands them to the molecule reader of each element.
    class ReactionCdxmlLoader : private LoaderOptions
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction CDXML loader: ");

        ReactionCdxmlLoader(Scanner& scanner, bool binary);
        ~ReactionCdxmlLoader();

        ReactionCdxmlLoader(const ReactionCdxmlLoader&) = delete;
        ReactionCdxmlLoader& operator=(const ReactionCdxmlLoader&) = delete;

        // The whole document into the reaction (cleared first). Query reactions are refused:
        // the molecule loader builds no query atoms.
        void loadReaction(BaseReaction& reaction);

        // Options, set between construction and loading (copyStereocentersOptions).
        using LoaderOptions::ignore_bad_valence;
        using LoaderOptions::stereocenters_options;
        using LoaderOptions::valence_mode;

    private:
        using IdMap = std::unordered_map<CdxId, int>;

        void _applyStepProperties(BaseCDXElement& step);
        void _collectPage(BaseCDXElement& page, MoleculeCdxmlLoader& inner);
        // Loads each id's element and adds it on one side; remembers the id maps by molecule.
        void _addSide(const std::set<CdxId>& ids, int side, MoleculeCdxmlLoader& inner,
                      std::map<int, IdMap>& idMaps);
        void _applyBrackets(MoleculeCdxmlLoader& inner, const std::map<int, IdMap>& idMaps);
        // The steps' atom maps into the reaction's atom-to-atom mapping numbers.
        void _applyAtomMap(const std::map<int, IdMap>& idMaps);

        std::set<CdxId> _reactant_ids;
        std::set<CdxId> _product_ids;
        std::set<CdxId> _intermediate_ids;
        std::set<CdxId> _arrow_ids;
        std::set<CdxId> _agent_ids;
        std::set<CdxId> _bracket_attachment_ids;
        // Attachment id to the bracketed group it belongs to, counted in document order.
        std::map<CdxId, int> _group_of_attachment;
        // The atom id pairs of every step's ReactionStepAtomMap, in document order.
        std::vector<std::pair<CdxId, CdxId>> _atom_map;
        BaseReaction* _reaction = nullptr;
        std::unique_ptr<Molecule> _molecule;
        std::map<CdxId, std::unique_ptr<BaseCDXElement>> _elements_by_id;
        Scanner& _scanner;
        bool _is_binary;
        std::unique_ptr<CancellationPoll> _cancellation;
    };
}
