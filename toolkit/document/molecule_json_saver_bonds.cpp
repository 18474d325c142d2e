// The bond objects of a molecule node.
#include <string>

#include "base/json_writer.h"
#include "document/molecule_json_saver.h"
#include "formats/either_double_bond.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/base_molecule.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        // Turns the bonds of a molecule into JSON objects, one for each bond, inside an array the
        // caller has already opened. saveBonds walks the edges and hands each to _saveBond, which
        // takes the type from the query tree or from the plain bond order and then adds the
        // optional members. The choice between the two rests on _query, which saveFragment sets
        // before it calls saveBonds. Stereo can come from two sources, the query tree and
        // drawnStereoCode, and the query tree wins.
        constexpr int HYDROGEN = 1;

        // Drawn directions of BaseMolecule: 1 up, 2 down, 3 either. A double bond that could
        // be cis or trans but holds no configuration is marked "either" (3), as the Molfile
        // writer marks it: else a reader takes the geometry of the drawing for one.
        int drawnStereoCode(BaseMolecule& mol, int bond)
        {
            // Tested before the direction, so an ignored cis-trans bond gives 3 even when a
            // direction is drawn on it.
            if (mol.cisTrans.isIgnored(bond))
                return 3;
            switch (mol.getBondDirection(bond))
            {
            case 1:
                return 1;
            case 2:
                return 6;
            case 3:
                return 4;
            default:
                // The result -1 stands for "no code" and lets _saveBond leave the "stereo" key
                // out.
                return EitherDoubleBond::test(mol, bond) ? 3 : -1;
            }
        }
    }

    void MoleculeJsonSaver::saveBonds(BaseMolecule& mol, JsonWriter& writer)
    {
        for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
        {
            _pollCancellation();
            _saveBond(mol, bond, writer);
        }
    }

    void MoleculeJsonSaver::_saveBond(BaseMolecule& mol, int bond, JsonWriter& writer)
    {
        const Edge& edge = mol.getEdge(bond);
        writer.StartObject();

        // Stays 0 for a plain bond and for a query that goes out as SMARTS; 0 means that the drawn
        // code decides.
        int queryStereo = 0;
        if (_query)
        {
            QueryMolecule::Bond& tree = mol.asQueryMolecule().getBond(bond);
            int direction = 0;
            bool negated = false;
            const int type = QueryMolecule::getQueryBondType(tree, direction, negated);
            // A single type number cannot express a negated bond, directions 4 and 5 or a tree
            // without one type, so these are written as SMARTS text in place of "type".
            if (type < 0 || negated || direction == 4 || direction == 5)
            {
                writer.Key("customQuery");
                writer.String(QueryMolecule::getSmartsBondStr(&tree));
            }
            else
            {
                writer.Key("type");
                writer.Int(type);
                // Uses the same codes as drawnStereoCode: direction 1 gives 1, direction 2 gives
                // 6.
                queryStereo = direction == 1 ? 1 : direction == 2 ? 6 : 0;
            }
            int topology = 0;
            if (tree.sureValue(QueryMolecule::OP_BOND_TOPOLOGY, topology) && topology > 0)
            {
                writer.Key("topology");
                writer.Int(topology);
            }
        }
        else
        {
            int order = mol.getBondOrder(bond);
            // A zero-order bond is a hydrogen bond when it reaches a hydrogen, else a
            // coordination bond.
            if (order == 0)
                order = mol.getAtomNumber(edge.beg) == HYDROGEN || mol.getAtomNumber(edge.end) == HYDROGEN ? 10 : 9;
            writer.Key("type");
            writer.Int(order);
        }

        // The array can be shorter than the bond index, so the size is tested before the element
        // is read.
        if (bond < mol.reactingCenterArray.size() && mol.reactingCenterArray[bond] != 0)
        {
            writer.Key("center");
            writer.Int(mol.reactingCenterArray[bond]);
        }
        if (mol.isBondSelected(bond))
        {
            writer.Key("selected");
            writer.Bool(true);
        }
        writer.Key("atoms");
        writer.StartArray();
        writer.Int(edge.beg);
        writer.Int(edge.end);
        writer.EndArray();

        const int drawn = drawnStereoCode(mol, bond);
        if (drawn != -1 || queryStereo != 0)
        {
            writer.Key("stereo");
            // A query bond with direction 2 is written as 6 even if drawnStereoCode returned 3 for
            // it.
            writer.Int(queryStereo != 0 ? queryStereo : (drawn == -1 ? 0 : drawn));
        }

        const std::string cip = CIPToString(mol.getBondCIP(bond));
        if (!cip.empty())
        {
            writer.Key("cip");
            writer.String(cip);
        }
        writer.EndObject();
    }
}
