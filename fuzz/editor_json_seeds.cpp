// Writes the seed corpus of the editor JSON fuzz target: every input file (one structure in
// any format the auto loader reads) becomes <out>/<name>.json, written by our own editor
// JSON writer, so that the seeds hold what the writer really puts out.
// Usage: editor_json_seeds OUT_DIR FILE...
#include <cstdio>
#include <string>

#include "base/exception.h"
#include "base/file_output.h"
#include "base/file_scanner.h"
#include "document/molecule_json_saver.h"
#include "formats/molecule_auto_loader.h"
#include "molecule/molecule.h"

using namespace velmor;

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s OUT_DIR FILE...\n", argv[0]);
        return 2;
    }
    int written = 0;
    for (int i = 2; i < argc; i++)
    {
        const std::string path = argv[i];
        const std::string name = path.substr(path.find_last_of('/') + 1);
        try
        {
            FileScanner scanner("%s", path.c_str());
            MoleculeAutoLoader loader(scanner);
            Molecule mol;
            loader.loadMolecule(mol);
            FileOutput out((std::string(argv[1]) + "/" + name + ".json").c_str());
            MoleculeJsonSaver(out).saveMolecule(mol);
            written++;
        }
        catch (Exception& e)
        {
            // A seed that does not read is simply left out.
            std::fprintf(stderr, "%s: %s\n", path.c_str(), e.message());
        }
    }
    std::printf("%d editor JSON seeds written\n", written);
    return written > 0 ? 0 : 1;
}
