// The content of one molecule node, its highlights and properties, and the options of
// annotations.
#include <string>

#include "base/json_writer.h"
#include "document/molecule_json_saver.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_annotation.h"
#include "molecule/molecule.h"

namespace velmor
{
    // Fills one molecule node whose object the caller has open: atoms, bonds, S-groups, highlights
    // and properties, in that order. saveFragment also sets the _query flag, on which _saveBond
    // depends. Highlights and properties write their key only when the molecule has some, whereas
    // the atom and bond arrays are written even if empty. saveAnnotation stands apart and serves
    // the monomers and their connections.
    void MoleculeJsonSaver::saveFragment(BaseMolecule& mol, JsonWriter& writer)
    {
        // Must come before the bonds are saved, and is set anew for each molecule, since query and
        // plain molecules can follow one another.
        _query = mol.isQueryMolecule();
        // Hydrogen counts are asked of atoms whose valence may be wrong: that is no reason
        // to fail the write.
        if (!_query)
            mol.asMolecule().setIgnoreBadValenceFlag(true);

        writer.Key("atoms");
        writer.StartArray();
        saveAtoms(mol, writer);
        writer.EndArray();

        writer.Key("bonds");
        writer.StartArray();
        saveBonds(mol, writer);
        writer.EndArray();

        saveSGroups(mol, writer);
        saveHighlights(mol, writer);
        saveProperties(mol, writer);
    }

    void MoleculeJsonSaver::saveHighlights(BaseMolecule& mol, JsonWriter& writer)
    {
        const int atoms = mol.countHighlightedAtoms();
        const int bonds = mol.countHighlightedBonds();
        // Leaves before the key is written, so a molecule without highlights gets no empty array.
        if (atoms == 0 && bonds == 0)
            return;
        writer.Key("highlight");
        writer.StartArray();
        if (atoms > 0)
        {
            writer.StartObject();
            writer.Key("entityType");
            writer.String("atom");
            writer.Key("items");
            writer.StartArray();
            // Items are atom indexes, the same numbers that _saveBond writes as the ends of a
            // bond.
            for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
                if (mol.isAtomHighlighted(atom))
                    writer.Int(atom);
            writer.EndArray();
            writer.EndObject();
        }
        if (bonds > 0)
        {
            writer.StartObject();
            writer.Key("entityType");
            writer.String("bond");
            writer.Key("items");
            writer.StartArray();
            for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
                if (mol.isBondHighlighted(bond))
                    writer.Int(bond);
            writer.EndArray();
            writer.EndObject();
        }
        writer.EndArray();
    }

    void MoleculeJsonSaver::saveProperties(BaseMolecule& mol, JsonWriter& writer)
    {
        RedBlackObjMap<int, PropertiesMap>& properties = mol.properties();
        if (properties.size() == 0)
            return;
        writer.Key("properties");
        writer.StartArray();
        // The format carries one map, the one under key 0.
        const PropertiesMap* map = properties.findValue(0);
        // If there are property maps but none under key 0, the array is still written and stays
        // empty.
        if (map != nullptr)
            for (int i : map->elements())
            {
                writer.StartObject();
                writer.Key("key");
                writer.String(map->key(i));
                writer.Key("value");
                writer.String(map->value(i));
                writer.EndObject();
            }
        writer.EndArray();
    }

    void MoleculeJsonSaver::saveAnnotation(JsonWriter& writer, const DovObjectAnnotation& annotation)
    {
        writer.Key("annotation");
        writer.StartObject();
        // Writes only the members; the key and the braces come from here, so the caller needs an
        // open object.
        annotation.saveOptsToDov(writer);
        writer.EndObject();
    }
}
