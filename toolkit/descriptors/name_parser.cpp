/*
 * Runs a name through the stages that make it a molecule: lower-casing, a bracket count, Parse for
 * lexemes, TreeBuilder for a fragment tree, SmilesBuilder for the text and SmilesLoader for the
 * atoms, with a valence check at the end. An empty name and a single trivial name leave early. The
 * parser object holds just the dictionary and the option bits, while lexemes, tree and text are
 * locals of parseMolecule, so one name leaves nothing behind for the next. The auto loader comes
 * in through a function pointer that installAutoLoaderReader has to register first.
 */
#include "descriptors/name_parser.h"

#include <cstring>

#include "base/buffer_scanner.h"
#include "descriptors/name_dictionary_manager.h"
#include "descriptors/name_parse.h"
#include "descriptors/name_smiles_builder.h"
#include "descriptors/name_tree_builder.h"
#include "formats/molecule_auto_loader.h"
#include "formats/smiles_loader.h"
#include "molecule/element.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace
    {
        void loadSmiles(const std::string& smiles, Molecule& molecule)
        {
            BufferScanner scanner(smiles.c_str());
            SmilesLoader loader(scanner);
            loader.loadMolecule(molecule);
        }

        // True when every atom's bonds and written hydrogens fit a valence of its element:
        // the builder puts each substituent where its locant says, so too many on one atom
        // ("2,2,2,2,2-pentamethylpropane") make an atom no structure has.
        bool withinValences(Molecule& molecule)
        {
            for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
            {
                // The connectivity leaves implicit hydrogens out, so they are added where the atom
                // has a count set; other atoms are judged by their bonds alone.
                int connectivity = molecule.getAtomConnectivity_noImplH(v);
                if (molecule.isImplicitHSet(v))
                    connectivity += molecule.getImplicitH(v);
                const ValenceResult valence =
                    Element::calcValenceResult(molecule.getAtomNumber(v), molecule.getAtomCharge(v),
                                               molecule.getAtomRadical_NoThrow(v, 0), connectivity);
                if (!valence.valid)
                    return false;
            }
            return true;
        }

        // The auto loader hands over a whole line, possibly with its line ending.
        void loadNameForAutoLoader(const char* name, BaseMolecule& mol)
        {
            std::string text = name;
            while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr)
                text.pop_back();
            // Each call builds its own parser and so reads the dictionary anew; callers with many
            // names do better to keep one parser.
            MoleculeNameParser parser;
            parser.parseMolecule(text.c_str(), mol.asMolecule());
        }
    }

    MoleculeNameParser::MoleculeNameParser() : _options(0), _dictionary(std::make_unique<DictionaryManager>())
    {
    }

    // Defined here, where DictionaryManager is a complete type; unique_ptr could not delete it
    // from the header, which just declares the class.
    MoleculeNameParser::~MoleculeNameParser() = default;

    // Ends each word with a zero in the caller's buffer and passes it on, so the buffer must be
    // writable. A bad word throws with the words before it already applied.
    void MoleculeNameParser::setOptions(char* options)
    {
        if (options == nullptr)
            return;
        char* rest = options;
        for (;;)
        {
            while (*rest == ' ')
                rest++;
            if (*rest == 0)
                return;
            char* word = rest;
            while (*rest != ' ' && *rest != 0)
                rest++;
            // Must be read before the zero is written: afterwards a cut blank and the real end of
            // the text look the same.
            const bool last = *rest == 0;
            *rest = 0;
            _setOption(word);
            if (last)
                return;
            rest++;
        }
    }

    void MoleculeNameParser::_setOption(const char* option)
    {
        if (option == nullptr || *option == 0)
            return;
        if (option[0] != '+' && option[0] != '-')
            throw Error("Invalid option notation: %s", option);
        // A name that is not known here is ignored without an error, provided its sign is valid.
        if (std::strcmp(option + 1, "IUPAC_STRICT") == 0)
        {
            if (option[0] == '+')
                _options |= IUPAC_STRICT;
            else
                _options &= ~static_cast<std::uint64_t>(IUPAC_STRICT);
        }
    }

    // Keeps one sum over the three kinds of bracket: "((a)" leaves 1, which the error message
    // reports.
    void MoleculeNameParser::_checkBrackets(const std::string& name)
    {
        long long total = 0;
        for (char c : name)
        {
            if (c == '(' || c == '[' || c == '{')
                total++;
            else if (c == ')' || c == ']' || c == '}')
                total--;
        }
        if (total != 0)
            throw Error("Opening and closing brackets don't match: %lld", total);
    }

    void MoleculeNameParser::parseMolecule(const char* name, Molecule& molecule)
    {
        if (name == nullptr)
            name = "";
        std::string input = name;
        // Changes the ASCII letters alone and leaves other bytes as they are. The error messages
        // below print name, so the user sees the original spelling.
        for (char& c : input)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        _checkBrackets(input);

        Parse parse(input, *this);
        parse.scan();
        // Throws before the first clear, so a name with unknown parts leaves the molecule's old
        // content in place. All recorded failures go into one message.
        if (parse.hasFailures)
        {
            std::string failures;
            for (const std::string& failure : parse.failures)
                failures += failure + " ";
            throw Error("Cannot parse input %s due to errors: %s", name, failures.c_str());
        }

        // A single trivial name is not built: its stored structure is loaded. Several trivial
        // names in a row go to the tree builder, which refuses them.
        const std::vector<Lexeme>& lexemes = parse.lexemes;
        // Two lexemes mean one token plus the end of the stream. The token's value is itself a
        // SMILES text, so neither the tree nor the SMILES builder is needed.
        if (lexemes.size() == 2 && lexemes.front().token.type == trivial)
        {
            molecule.clear();
            loadSmiles(parse.getNextLexeme().token.value, molecule);
            return;
        }
        if (lexemes.size() == 1)
        {
            // Only the end of the stream: an empty name is an empty molecule.
            molecule.clear();
            return;
        }

        TreeBuilder treeBuilder(parse);
        treeBuilder.addBase();
        const bool built = treeBuilder.processParseResults();
        // Cleared before the result is tested, so both throws that follow leave an empty molecule.
        molecule.clear();
        if (!built)
            throw Error("Cannot construct the build tree for name %s", name);

        SmilesBuilder smilesBuilder;
        std::string smiles;
        if (!smilesBuilder.build(treeBuilder.tree(), smiles))
            throw Error("Cannot build a resulting structure for name %s", name);
        loadSmiles(smiles, molecule);
        // Tested after loading because it needs the finished atoms and bonds; on failure the
        // molecule is already filled and has to be emptied again.
        if (!withinValences(molecule))
        {
            molecule.clear();
            throw Error("Cannot build a resulting structure for name %s", name);
        }
    }

    void MoleculeNameParser::installAutoLoaderReader()
    {
        MoleculeAutoLoader::setChemicalNameReader(&loadNameForAutoLoader);
    }
}
