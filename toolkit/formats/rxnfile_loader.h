// RxnfileLoader: reads an MDL Rxnfile, V2000 or V3000, into a Reaction or a QueryReaction.
// It reads the header and counts itself and hands every molecule block to a fresh
// MolfileLoader, which also fills the molecules' mapping, inversion and reacting-centre
// arrays. Used by the reaction format detection.
#pragma once

#include <string>

#include "base/exception.h"
#include "formats/loader_options.h"

namespace velmor
{
    class BaseMolecule;
    class BaseReaction;
    class MolfileLoader;
    class MonomerTemplateLibrary;
    class PropertiesMap;
    class QueryReaction;
    class Reaction;
    class Scanner;

    class RxnfileLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "RXN loader: ");

        explicit RxnfileLoader(Scanner& scanner);
        ~RxnfileLoader();

        RxnfileLoader(const RxnfileLoader&) = delete;
        RxnfileLoader& operator=(const RxnfileLoader&) = delete;

        void loadReaction(Reaction& rxn, MonomerTemplateLibrary* library = nullptr);
        void loadReaction(Reaction& rxn, PropertiesMap& properties, MonomerTemplateLibrary* library = nullptr);
        // Queries are read without a template library; the argument is accepted for symmetry.
        void loadQueryReaction(QueryReaction& rxn, MonomerTemplateLibrary* library = nullptr);
        void loadQueryReaction(QueryReaction& rxn, PropertiesMap& properties,
                               MonomerTemplateLibrary* library = nullptr);

        // Every member except skip_3d_stereocenters, which is not kept (returned false).
        static constexpr int OPTION_MEMBERS = LoaderOptions::ALL_MEMBERS & ~LoaderOptions::SKIP_3D_STEREOCENTERS;
        LoaderOptions getOptions() const;
        void setOptions(const LoaderOptions& options);

    protected:
        void _loadReaction(MonomerTemplateLibrary* library);
        void _readRxnHeader();
        void _readMol2000Header();
        void _readMol(MolfileLoader& loader, int index);
        void _readSide(int count, int side, MonomerTemplateLibrary* library);
        void _expectLine(const char* expected, const char* error);
        void _skipMolEnd();

        Scanner& _scanner;
        LoaderOptions _options;
        BaseReaction* _brxn = nullptr;
        Reaction* _rxn = nullptr;
        QueryReaction* _qrxn = nullptr;
        bool _v3000 = false;
        int _nReactants = 0;
        int _nProducts = 0;
        int _nCatalysts = 0;
        std::string _line;
    };
}
