// CmlLoader: reads a molecule or query molecule from a Chemical Markup Language document,
// either a whole text (with the R-group definitions beside the molecule) or one "molecule"
// element of a document parsed by the caller. Used by the molecule format detection and,
// per component, by the CML reaction reader.
#pragma once

#include "base/exception.h"
#include "formats/loader_options.h"
#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"

namespace tinyxml2
{
    class XMLElement;
    class XMLNode;
}

namespace velmor
{
    class BaseMolecule;
    class Molecule;
    class QueryMolecule;
    class Scanner;

    // Of the LoaderOptions members it takes those that copyStereocentersOptions copies.
    class CmlLoader : private LoaderOptions
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CML loader: ");

        // S-group elements nest inside each other; past this depth the document is refused
        // rather than walked.
        static constexpr int MAX_SGROUP_DEPTH = 64;

        // Reads the rest of the scanner as one document.
        explicit CmlLoader(Scanner& scanner);
        // Reads one "molecule" element; its document must outlive the load.
        explicit CmlLoader(const tinyxml2::XMLElement& molecule);

        CmlLoader(const CmlLoader&) = delete;
        CmlLoader& operator=(const CmlLoader&) = delete;

        void loadMolecule(Molecule& mol);
        void loadQueryMolecule(QueryMolecule& mol);

        using LoaderOptions::ignore_bad_valence;
        using LoaderOptions::stereocenters_options;
        using LoaderOptions::valence_mode;

    private:
        void _loadMolecule(BaseMolecule& mol);
        static const tinyxml2::XMLElement* _findMoleculeElement(const tinyxml2::XMLNode& root);
        void _loadMoleculeElement(const tinyxml2::XMLElement& element, BaseMolecule& mol);
        void _loadRgroupElement(const tinyxml2::XMLElement& element, BaseMolecule& mol);

        Scanner* _scanner = nullptr;
        const tinyxml2::XMLElement* _element = nullptr;
    };

    // The only options of a LoaderOptions record that the CML (and CDX) readers take.
    template <typename Loader> void copyStereocentersOptions(Loader& loader, const LoaderOptions& options)
    {
        loader.stereocenters_options = options.stereocenters_options;
        loader.ignore_bad_valence = options.ignore_bad_valence;
        loader.valence_mode = options.valence_mode;
    }
}
