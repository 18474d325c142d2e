// The molecule auto loader reads editor JSON through the reader installed by the document
// area, with its options and absolute-stereo override.

#include <gtest/gtest.h>

#include <string>

#include "formats/molecule_auto_loader.h"
#include "json_loader_test_support.h"
#include "molecule/molecule_stereocenters.h"

using namespace velmor;
using namespace json_loader_test;

TEST(EditorJsonAutoLoader, ReadsEditorJsonThroughTheInstalledReader)
{
    // Must come before the first load, as the auto loader has no other way to the editor JSON
    // reader in this test.
    MoleculeJsonLoader::installAutoLoaderReader();
    // Atom 0 has three different drawn neighbours and a stereo mark on its bond to N, which makes
    // it the one stereocentre the cases look at.
    const std::string centre = oneNode(R"("atoms":[{"label":"C","location":[0,0,0]},{"label":"N","location":[1,0,0]},
        {"label":"O","location":[-0.5,0.87,0]},{"label":"F","location":[-0.5,-0.87,0]}],
        "bonds":[{"type":1,"atoms":[0,1],"stereo":1},{"type":1,"atoms":[0,2]},{"type":1,"atoms":[0,3]}])");
    struct Case
    {
        const char* hint;
        int override;
        int type;
    };
    // An override of 0 leaves the centre absolute; ATOM_AND replaces that type. The three hints,
    // empty, short and long, must all lead to the same reader.
    const Case cases[] = {
        {"", 0, MoleculeStereocenters::ATOM_ABS},
        {"dov", 0, MoleculeStereocenters::ATOM_ABS},
        {"chemical/x-velmor-dov", MoleculeStereocenters::ATOM_AND, MoleculeStereocenters::ATOM_AND},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hint);
        MoleculeAutoLoader loader(centre.c_str());
        loader.input_format = c.hint;
        loader.abs_stereo_override = c.override;
        Molecule mol;
        loader.loadMolecule(mol);
        EXPECT_EQ(4, mol.vertexCount());
        // Fatal on purpose: the type of a centre that was not found means nothing.
        ASSERT_TRUE(mol.stereocenters.exists(0));
        EXPECT_EQ(c.type, mol.stereocenters.getType(0));
    }
}

TEST(EditorJsonAutoLoader, PassesTheReadersErrorsThrough)
{
    MoleculeJsonLoader::installAutoLoaderReader();
    // One document serves both halves: the plain load must refuse the 'Q' label, the query load
    // must take it as one atom.
    const std::string arrows = R"({"root":{"nodes":[{"$ref":"m"}]},"m":{"type":"molecule","atoms":[{"label":"Q"}]}})";
    MoleculeAutoLoader loader(arrows.c_str());
    Molecule mol;
    try
    {
        loader.loadMolecule(mol);
        // FAIL returns from the test, so the query half runs only after the plain load has thrown.
        FAIL() << "loaded";
    }
    catch (Exception& e)
    {
        // The text starts with the reader's own prefix, which shows that the auto loader adds none
        // of its own.
        EXPECT_STREQ("molecule json loader: 'Q' label is allowed only for queries", e.message());
    }
    QueryMolecule query;
    MoleculeAutoLoader queryLoader(arrows.c_str());
    queryLoader.loadQueryMolecule(query);
    EXPECT_EQ(1, query.vertexCount());
}
