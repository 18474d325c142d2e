/*
 * Settles the version for the whole file first, then writes the header, the counts and the
 * molecules side by side through a single MolfileSaver. The counts must agree with the molecules
 * that follow, because a reader relies on them to know how many to expect. Plain and query
 * reactions share this path and part only in _writeMolecule, where a non-null _qrxn selects the
 * query calls.
 */
#include "formats/rxnfile_saver.h"

#include <cstring>
#include <ctime>

#include "base/output.h"
#include "formats/molfile_saver.h"
#include "molecule/molecule.h"
#include "molecule/molecule_stereocenters.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "search/query_molecule.h"

namespace velmor
{
    RxnfileSaver::RxnfileSaver(Output& output) : _output(output)
    {
    }

    RxnfileSaver::~RxnfileSaver() = default;

    void RxnfileSaver::saveReaction(Reaction& rxn)
    {
        _brxn = &rxn;
        _rxn = &rxn;
        _qrxn = nullptr;
        _saveReaction();
    }

    void RxnfileSaver::saveQueryReaction(QueryReaction& rxn)
    {
        _brxn = &rxn;
        _rxn = nullptr;
        _qrxn = &rxn;
        _saveReaction();
    }

    // Highlighting and enhanced stereo have no place in a V2000 connection table, and its
    // three-character counts hold neither a side of more than 999 molecules nor a molecule
    // of more than 999 atoms or bonds: such a file would not read back.
    bool RxnfileSaver::_needsV3000()
    {
        // The sums must match the counts written by _saveReaction, where intermediates are added
        // to the products: 600 products and 500 intermediates make 1100 and call for V3000, though
        // neither number does alone.
        const int sideCounts[] = {_brxn->reactantsCount(), _brxn->productsCount() + _brxn->intermediateCount(),
                                  _brxn->catalystCount()};
        for (int count : sideCounts)
            if (count > 999)
                return true;
        for (int i = _brxn->begin(); i < _brxn->end(); i = _brxn->next(i))
        {
            BaseMolecule& mol = _brxn->getBaseMolecule(i);
            if (mol.hasHighlighting() || mol.stereocenters.haveEnhancedStereocenter())
                return true;
            if (mol.vertexCount() > 999 || mol.edgeCount() > 999)
                return true;
        }
        return false;
    }

    void RxnfileSaver::_writeMolecule(MolfileSaver& saver, int index, bool v3000)
    {
        if (_cancellation.cancelled())
            throw Error("writing has been cancelled: %s", _cancellation.message());
        // In V2000 this line marks the start of each molecule, and RxnfileLoader insists on it. In
        // V3000 the enclosing block takes its place.
        if (!v3000)
            _output.writeStringCR("$MOL");
        saver.omit_date = omit_date;
        if (_qrxn != nullptr)
        {
            QueryMolecule& mol = _qrxn->getQueryMolecule(index);
            if (v3000)
                saver.saveQueryCtab3000(mol);
            else
                saver.saveQueryMolecule(mol);
        }
        else
        {
            Molecule& mol = _rxn->getMolecule(index);
            if (v3000)
                saver.saveCtab3000(mol);
            else
                saver.saveMolecule(mol);
        }
    }

    void RxnfileSaver::_saveReaction()
    {
        BaseReaction& rxn = *_brxn;
        // A mode naming either version is followed without looking at the molecules; any other
        // value leaves the choice to _needsV3000.
        const bool v3000 = mode == MolfileSaver::MODE_3000 || (mode != MolfileSaver::MODE_2000 && _needsV3000());

        MolfileSaver saver(_output);
        // The molecules get the version chosen for the reaction, so the header and the tables
        // under it agree.
        saver.format_mode = v3000 ? MolfileSaver::MODE_3000 : MolfileSaver::MODE_2000;
        saver.write_cip_sgroups = add_cip_descriptors;
        saver.write_implicit_h_groups = add_implicit_h_groups;
        saver.write_query_smarts = add_mrv_sma;

        _output.writeStringCR(v3000 ? "$RXN V3000" : "$RXN");

        struct tm fields;
        // The fields are printed even when the date is omitted, so they must not be left
        // uninitialised.
        std::memset(&fields, 0, sizeof(fields));
        if (!omit_date)
        {
            const time_t now = std::time(nullptr);
            localtime_r(&now, &fields);
        }

        // A line break inside the name would shift every line after it.
        for (int i = 0; i < rxn.name.size() && rxn.name[i] != 0; i++)
            if (rxn.name[i] != '\n' && rxn.name[i] != '\r')
                _output.writeChar(rxn.name[i]);
        _output.writeCR();
        // Month, day, year, hour and minute take two digits each. tm_year counts from 1900, so 124
        // is printed as 24. This line and the empty one after it are the two that RxnfileLoader
        // skips.
        _output.printfCR(" -VELMOR- %02d%02d%02d%02d%02d", fields.tm_mon + 1, fields.tm_mday, fields.tm_year % 100,
                         fields.tm_hour, fields.tm_min);
        _output.writeCR();

        // Intermediates are counted and written with the products; undefined molecules
        // have no place in the file.
        const int reactants = rxn.reactantsCount();
        // Since intermediates are counted as products, a file read back returns them as products.
        const int products = rxn.productsCount() + rxn.intermediateCount();
        const int catalysts = rxn.catalystCount();
        if (v3000)
        {
            if (catalysts > 0)
                _output.printfCR("M  V30 COUNTS %d %d %d", reactants, products, catalysts);
            else
                _output.printfCR("M  V30 COUNTS %d %d", reactants, products);
        }
        else if (catalysts > 0)
            _output.printfCR("%3d%3d%3d", reactants, products, catalysts);
        else
            _output.printfCR("%3d%3d", reactants, products);

        // The REACTANT and PRODUCT lines are written even for an empty side, because RxnfileLoader
        // expects them whatever the counts say.
        if (v3000)
            _output.writeStringCR("M  V30 BEGIN REACTANT");
        for (int i = rxn.reactantBegin(); i < rxn.reactantEnd(); i = rxn.reactantNext(i))
            _writeMolecule(saver, i, v3000);
        if (v3000)
        {
            _output.writeStringCR("M  V30 END REACTANT");
            _output.writeStringCR("M  V30 BEGIN PRODUCT");
        }
        for (int i = rxn.productBegin(); i < rxn.productEnd(); i = rxn.productNext(i))
            _writeMolecule(saver, i, v3000);
        // Intermediates come after the products here, whereas RSmilesSaver puts them first, so the
        // order of molecules differs between the two formats.
        for (int i = rxn.intermediateBegin(); i < rxn.intermediateEnd(); i = rxn.intermediateNext(i))
            _writeMolecule(saver, i, v3000);
        if (v3000)
            _output.writeStringCR("M  V30 END PRODUCT");

        // The AGENT block appears under the same condition as the third count, which is what tells
        // RxnfileLoader to look for it.
        if (catalysts > 0)
        {
            if (v3000)
                _output.writeStringCR("M  V30 BEGIN AGENT");
            for (int i = rxn.catalystBegin(); i < rxn.catalystEnd(); i = rxn.catalystNext(i))
                _writeMolecule(saver, i, v3000);
            if (v3000)
                _output.writeStringCR("M  V30 END AGENT");
        }
        // Closes the V3000 file once, after the last block; the V2000 branch adds no line of its
        // own at the end.
        if (v3000)
            _output.writeStringCR("M  END");
    }
}
