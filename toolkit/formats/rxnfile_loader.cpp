/*
 * Reads the file strictly forward: header and counts first, then as many molecules per side as the
 * counts announce, in the order reactants, products, catalysts. The counts and the version flag
 * set by the header steer everything after it, so the header must be read first. A line that
 * differs from the expected one ends the load with an error, and the reaction then keeps what was
 * added so far. The buffer _line is shared by the reading methods and holds only the latest line.
 */
#include "formats/rxnfile_loader.h"

#include "base/buffer_scanner.h"
#include "base/cancellation_poll.h"
#include "base/properties_map.h"
#include "base/scanner.h"
#include "formats/molfile_loader.h"
#include "molecule/molecule.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "search/query_molecule.h"

namespace velmor
{
    RxnfileLoader::RxnfileLoader(Scanner& scanner) : _scanner(scanner)
    {
    }

    RxnfileLoader::~RxnfileLoader() = default;

    LoaderOptions RxnfileLoader::getOptions() const
    {
        return _options;
    }

    void RxnfileLoader::setOptions(const LoaderOptions& options)
    {
        // The member outside OPTION_MEMBERS is dropped here, so getOptions() may differ from what
        // was passed in.
        _options = options.only(OPTION_MEMBERS);
    }

    void RxnfileLoader::loadReaction(Reaction& rxn, MonomerTemplateLibrary* library)
    {
        _brxn = &rxn;
        _rxn = &rxn;
        _qrxn = nullptr;
        _loadReaction(library);
    }

    void RxnfileLoader::loadReaction(Reaction& rxn, PropertiesMap& properties, MonomerTemplateLibrary* library)
    {
        // The properties are copied last because the load begins by clearing the reaction.
        loadReaction(rxn, library);
        rxn.properties().copy(properties);
    }

    void RxnfileLoader::loadQueryReaction(QueryReaction& rxn, MonomerTemplateLibrary*)
    {
        _brxn = &rxn;
        _rxn = nullptr;
        _qrxn = &rxn;
        _loadReaction(nullptr);
    }

    void RxnfileLoader::loadQueryReaction(QueryReaction& rxn, PropertiesMap& properties,
                                          MonomerTemplateLibrary* library)
    {
        loadQueryReaction(rxn, library);
        rxn.properties().copy(properties);
    }

    void RxnfileLoader::_loadReaction(MonomerTemplateLibrary* library)
    {
        _brxn->clear();
        _readRxnHeader();

        if (_v3000)
            _expectLine("M  V30 BEGIN REACTANT", "bad reactants header: %s");
        _readSide(_nReactants, BaseReaction::REACTANT, library);
        if (_v3000)
        {
            _expectLine("M  V30 END REACTANT", "bad reactants footer: %s");
            _expectLine("M  V30 BEGIN PRODUCT", "bad products header: %s");
        }
        _readSide(_nProducts, BaseReaction::PRODUCT, library);
        if (_v3000)
            _expectLine("M  V30 END PRODUCT", "bad products footer: %s");

        // The AGENT block is looked for only when the counts announce catalysts. With a zero
        // count, reading stops after the products and whatever follows stays in the scanner.
        if (_nCatalysts > 0)
        {
            if (_v3000)
                _expectLine("M  V30 BEGIN AGENT", "bad catalysts header: %s");
            _readSide(_nCatalysts, BaseReaction::CATALYST, library);
            if (_v3000)
                _expectLine("M  V30 END AGENT", "bad agents footer: %s");
        }
    }

    void RxnfileLoader::_expectLine(const char* expected, const char* error)
    {
        _scanner.readLine(_line);
        // The whole line must match, so even a trailing blank is an error. The error text needs
        // exactly one %s, which receives the line found.
        if (_line != expected)
            throw Error(error, _line.c_str());
    }

    void RxnfileLoader::_readRxnHeader()
    {
        _scanner.readLine(_line);
        if (_line == "$RXN")
            _v3000 = false;
        else if (_line == "$RXN V3000")
            _v3000 = true;
        else
            throw Error("bad header %s", _line.c_str());

        // The name is the second line of the header; the two lines after it are passed over, which
        // leaves the scanner at the counts.
        _scanner.readLine(_brxn->name, true);
        _scanner.skipLine();
        _scanner.skipLine();

        _scanner.readLine(_line);
        _nCatalysts = 0;
        if (_v3000)
        {
            // "M  V30 COUNTS " is skipped without looking at it.
            int numbers[3] = {0, 0, 0};
            int found = 0;
            // The prefix is 14 characters long, and a shorter line starts at its own end, so no
            // number is found. For "M  V30 COUNTS 2 1" the loop stops with found at 2 and leaves
            // the third number at 0, meaning no catalysts.
            size_t p = _line.size() > 14 ? 14 : _line.size();
            while (found < 3)
            {
                while (p < _line.size() && (_line[p] == ' ' || _line[p] == '\t'))
                    p++;
                if (p >= _line.size() || _line[p] < '0' || _line[p] > '9')
                    break;
                long long value = 0;
                while (p < _line.size() && _line[p] >= '0' && _line[p] <= '9')
                {
                    value = value * 10 + (_line[p++] - '0');
                    // Tested after every digit, so value stays far below the limit of long long
                    // and the later cast to int loses nothing.
                    if (value > 2147483647)
                        throw Error("error reading counts: %s", _line.c_str());
                }
                numbers[found++] = static_cast<int>(value);
            }
            if (found < 2)
                throw Error("error reading counts: %s", _line.c_str());
            _nReactants = numbers[0];
            _nProducts = numbers[1];
            _nCatalysts = numbers[2];
        }
        else
        {
            // V2000 counts are fixed fields of three characters, not words: "  2  1" holds 2 and
            // 1, and "120 15" holds 120 and 15.
            BufferScanner counts(_line.data(), static_cast<int>(_line.size()));
            _nReactants = counts.readIntFix(3);
            _nProducts = counts.readIntFix(3);
            // A missing or unreadable third field means no catalysts.
            try
            {
                _nCatalysts = counts.readIntFix(3);
            }
            catch (const Scanner::Error&)
            {
                _nCatalysts = 0;
            }
            if (_nCatalysts < 0)
                _nCatalysts = 0;
        }
    }

    void RxnfileLoader::_readMol2000Header()
    {
        _expectLine("$MOL", "bad molecule header: %s");
    }

    void RxnfileLoader::_readSide(int count, int side, MonomerTemplateLibrary* library)
    {
        // Asked once per molecule: a side of many small ones never reaches the poll of the
        // molecule reader.
        CancellationPoll cancellation;
        for (int k = 0; k < count; k++)
        {
            if (cancellation.cancelled())
                throw Error("loading has been cancelled: %s", cancellation.message());
            int index;
            // The molecule is added to the reaction before it is read, and the index returned here
            // is how _readMol finds it. Any side other than reactant or product counts as
            // catalyst.
            if (side == BaseReaction::REACTANT)
                index = _brxn->addReactant();
            else if (side == BaseReaction::PRODUCT)
                index = _brxn->addProduct();
            else
                index = _brxn->addCatalyst();
            if (!_v3000)
                _readMol2000Header();
            // A fresh reader per molecule: nothing of one component's load carries into
            // the next, whatever version each is written in.
            MolfileLoader loader(_scanner, library);
            loader.setOptions(getOptions());
            _readMol(loader, index);
        }
    }

    void RxnfileLoader::_readMol(MolfileLoader& loader, int index)
    {
        if (_qrxn != nullptr)
        {
            QueryMolecule& mol = _qrxn->getQueryMolecule(index);
            // In V3000 the connection table stands directly inside the side's block, so the
            // reader's block entry point is used and not the one for a whole Molfile.
            if (_v3000)
                loader.loadQueryMolBlock3000(mol);
            else
                loader.loadQueryMolecule(mol);
            // The ignorable-map flags follow the atoms the reader added.
            Array<int>& flags = _qrxn->getIgnorableAAMArray(index);
            // The array is sized by vertexEnd(), which is final only after the load, so this step
            // cannot move above it. Zero leaves every flag unset.
            flags.clear();
            flags.expandFill(mol.vertexEnd(), 0);
        }
        else
        {
            Molecule& mol = _rxn->getMolecule(index);
            if (_v3000)
                loader.loadMolBlock3000(mol);
            else
                loader.loadMolecule(mol);
        }
        if (!_v3000)
            _skipMolEnd();
    }

    // The Molfile reader stops before the "M  END" of a V3000 Molfile (as in an SD record);
    // in a V2000 Rxnfile the next "$MOL" follows it.
    void RxnfileLoader::_skipMolEnd()
    {
        if (_scanner.isEOF())
            return;
        // The line can be judged only by reading it, so the position is kept and restored when it
        // is something else, such as the next "$MOL" that _readMol2000Header expects. Only the
        // first 6 characters are compared, so trailing text is accepted; an empty line is simply
        // no match.
        const long long pos = _scanner.tell();
        _scanner.readLine(_line);
        if (_line.compare(0, 6, "M  END") != 0)
            _scanner.seek(pos, SEEK_SET);
    }
}
