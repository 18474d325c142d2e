// The loops whose length a structure decides stop when the thread's cancellation handler
// says so: the SMILES and Molfile readers and writers, the query atom ordering, the
// subgraph hash of a large structure and the stereocentres its 3D coordinates add each end
// with their own "cancelled" error carrying the handler's message. Without a handler the
// same work runs through.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "graph/subgraph_hash.h"
#include "molecule/molecule.h"
#include "molecule/stereocenters_options.h"
#include "search/molecule_neighbourhood_counters.h"

using namespace velmor;

namespace
{
    // Long enough for every poll interval of the loops above.
    const int ATOMS = 5000;

    // Reports cancellation on the first poll, so a loop that polls at all stops there. The message
    // is the tail of each expected error, after the last colon.
    class StopNow : public CancellationHandler
    {
    public:
        bool isCancelled() override
        {
            return true;
        }
        const char* cancelledRequestMessage() override
        {
            return "stop now";
        }
    };

    void chain(Molecule& mol)
    {
        // Each job runs twice on one molecule, so the chain is rebuilt from nothing; otherwise the
        // second run would append 5000 more atoms and bond the first ones again.
        mol.clear();
        for (int i = 0; i < ATOMS; i++)
            mol.addAtom(6);
        for (int i = 0; i + 1 < ATOMS; i++)
            mol.addBond(i, i + 1, 1);
    }

    // Serves two purposes: it prepares the input for the Molfile reader and is itself the work of
    // the Molfile writer case.
    std::string molfileOf(Molecule& mol)
    {
        Array<char> text;
        ArrayOutput output(text);
        MolfileSaver saver(output);
        saver.saveMolecule(mol);
        // The size is passed explicitly, so the text need not end in a null character.
        return std::string(text.ptr(), text.size());
    }

    struct Case
    {
        const char* behaviour;
        const char* error;
        // Must be repeatable, since it is called once without a handler and once with one.
        std::function<void(Molecule& mol)> work;
    };
}

TEST(LongLoopCancellationTest, EveryLongLoopStopsWithItsOwnError)
{
    const std::string smiles(ATOMS, 'C');
    Molecule source;
    chain(source);
    // Written before a handler is installed, because the saver is one of the loops that can be
    // cancelled. The jobs capture this text and the SMILES by reference, so both must outlive the
    // table.
    const std::string molfile = molfileOf(source);
    const Case cases[] = {
        {"SMILES reader", "SMILES loader: loading has been cancelled: stop now",
         [&](Molecule& mol) {
             BufferScanner scanner(smiles.c_str());
             SmilesLoader loader(scanner);
             loader.loadMolecule(mol);
         }},
        {"Molfile reader", "molfile loader: loading has been cancelled: stop now",
         [&](Molecule& mol) {
             BufferScanner scanner(molfile.c_str());
             MolfileLoader loader(scanner);
             loader.loadMolecule(mol);
         }},
        {"SMILES writer", "SMILES saver: writing has been cancelled: stop now",
         [&](Molecule& mol) {
             chain(mol);
             Array<char> text;
             ArrayOutput output(text);
             SmilesSaver saver(output);
             saver.saveMolecule(mol);
         }},
        {"Molfile writer", "molfile saver: writing has been cancelled: stop now",
         [&](Molecule& mol) {
             chain(mol);
             molfileOf(mol);
         }},
        {"query atom ordering", "neighbourhood counters: ordering the query atoms has been cancelled: stop now",
         [&](Molecule& mol) {
             chain(mol);
             MoleculeAtomNeighbourhoodCounters counters;
             // The expected error belongs to the ordering step, so this preparation has to get
             // through under the same handler.
             counters.calculate(mol);
             Array<int> order;
             counters.makeTranspositionForSubstructure(mol, order);
         }},
        {"subgraph hash", "subgraph hash: hash calculation has been cancelled: stop now",
         [&](Molecule& mol) {
             chain(mol);
             SubgraphHash hash(mol);
             hash.getHash();
         }},
        {"stereocentres from 3D coordinates",
         "stereocenters: stereocentres from 3D coordinates have been cancelled: stop now",
         [&](Molecule& mol) {
             chain(mol);
             mol.setAtomXyz(0, Vec3f(0, 0, 1));
             Array<int> added;
             mol.stereocenters.addFrom3dCoordinates(mol, StereocentersOptions(), added);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        Molecule mol;
        // The run without a handler is the control: it shows that the work succeeds by itself, so
        // an error in the second run comes from the cancellation.
        resetCancellationHandler(nullptr);
        EXPECT_NO_THROW(c.work(mol));

        resetCancellationHandler(std::make_shared<StopNow>());
        // Stays empty if nothing is thrown, which then fails the comparison with the expected
        // text.
        std::string error;
        try
        {
            c.work(mol);
        }
        catch (const Exception& e)
        {
            error = e.message();
        }
        // The handler outlives this loop body unless it is removed, and it would then cancel later
        // work on the same thread. It goes before the expectation is evaluated.
        resetCancellationHandler(nullptr);
        EXPECT_EQ(error, c.error);
    }
}
