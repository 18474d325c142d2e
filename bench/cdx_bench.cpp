// CDX and CDXML reading: one drawing of ten molecules (rings with side chains, 14 atoms
// each), written as binary CDX by the test byte builder and as the equivalent CDXML text,
// read whole into a molecule; beside it the Molfile V3000 read of the same molecules. Items
// are drawings (or Molfiles of the ten molecules) per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "cdx/molecule_cdxml_loader.h"
#include "cdx_builder.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Generates one drawing in two notations side by side, then derives a Molfile from it, so that
    // the three read benchmarks work on the same molecules. The binary bytes and the XML text are
    // written in the same loop with the same ids and coordinates; the Molfile comes from loading
    // the binary form and saving the result. All three texts are built on first use and kept, and
    // each timed iteration parses one of them into a new molecule.
    constexpr int MOLECULES = 10;
    constexpr int RING = 6;
    constexpr int CHAIN = 8;

    struct Drawings
    {
        std::string cdx;
        std::string cdxml;
        std::string molfile;
    };

    // Node k of molecule m: a six-membered ring, then a chain with an oxygen at its end.
    void nodePosition(int m, int k, double& x, double& y)
    {
        // Molecules sit on a grid of five columns, 200 apart: molecule 7 falls in column 2, row 1,
        // and is centred at (500, 300).
        const double cx = 100 + 200 * (m % 5), cy = 100 + 200 * (m / 5);
        if (k < RING)
        {
            x = cx + 26 * std::cos(k * M_PI / 3);
            y = cy + 26 * std::sin(k * M_PI / 3);
            return;
        }
        // The chain continues to the right of ring node 0, which lies at cx + 26. Node 6 is at (cx
        // + 52, cy) and node 7 at (cx + 78, cy + 15), giving a zigzag.
        x = cx + 26 + 26 * (k - RING + 1);
        y = cy + ((k - RING) % 2 ? 15 : 0);
    }

    const Drawings& drawings()
    {
        static const Drawings made = [] {
            Drawings d;
            cdx_test::CdxBuilder cdx;
            std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<CDXML BondLength=\"30\"><page id=\"1\">";
            cdx.begin("CDXML", 0).coordinate("BondLength", 30).begin("page", 1);
            uint32_t id = 2;
            for (int m = 0; m < MOLECULES; m++)
            {
                // Ids run on without gaps across the drawing, and bonds refer to atoms by them.
                // The first fragment is 2, its atoms are 3 to 16 and its 14 bonds 17 to 30, so the
                // next fragment is 31.
                const uint32_t first = id + 1;
                cdx.begin("fragment", id);
                xml += "<fragment id=\"" + std::to_string(id) + "\">";
                id++;
                const int atoms = RING + CHAIN;
                for (int k = 0; k < atoms; k++, id++)
                {
                    double x, y;
                    nodePosition(m, k, x, y);
                    const bool oxygen = k == atoms - 1;
                    cdx.begin("n", id).point("p", x, y);
                    xml += "<n id=\"" + std::to_string(id) + "\" p=\"" + std::to_string(x) + " " + std::to_string(y) + "\"";
                    if (oxygen)
                    {
                        cdx.i16("Element", 8);
                        xml += " Element=\"8\"";
                    }
                    cdx.end();
                    xml += "/>";
                }
                // Writes one bond in both notations and then advances the shared id. An order is
                // given only for ring bonds, where 128 in the binary form matches 1.5 in the text.
                auto bond = [&](uint32_t a, uint32_t b, bool aromatic) {
                    cdx.begin("b", id).u32("B", a).u32("E", b);
                    xml += "<b id=\"" + std::to_string(id) + "\" B=\"" + std::to_string(a) + "\" E=\"" + std::to_string(b) + "\"";
                    if (aromatic)
                    {
                        cdx.i16("Order", 128);
                        xml += " Order=\"1.5\"";
                    }
                    cdx.end();
                    xml += "/>";
                    id++;
                };
                // The modulo closes the ring: for k = 5 the bond goes from the sixth atom back to
                // the first.
                for (int k = 0; k < RING; k++)
                    bond(first + k, first + (k + 1) % RING, true);
                bond(first, first + RING, false);
                for (int k = RING; k + 1 < atoms; k++)
                    bond(first + k, first + k + 1, false);
                cdx.end();
                xml += "</fragment>";
            }
            cdx.end().end();
            xml += "</page></CDXML>";
            d.cdx = cdx.document();
            d.cdxml = xml;

            Molecule mol;
            // Binary CDX can contain zero bytes, so the length is passed explicitly instead of
            // being found from a terminator.
            BufferScanner scanner(d.cdx.data(), static_cast<int>(d.cdx.size()));
            MoleculeCdxmlLoader loader(scanner, true);
            loader.loadMolecule(mol);
            Array<char> text;
            ArrayOutput out(text);
            MolfileSaver saver(out);
            saver.format_mode = MolfileSaver::MODE_3000;
            saver.saveMolecule(mol);
            d.molfile.assign(text.ptr(), static_cast<size_t>(text.size()));
            return d;
        }();
        return made;
    }

    // The binary flag must match the notation of the bytes. Molecule, scanner and loader are made
    // anew in each iteration, so their construction is part of the measured time.
    void readDrawing(benchmark::State& state, const std::string& bytes, bool binary)
    {
        for (auto _ : state)
        {
            Molecule mol;
            BufferScanner scanner(bytes.data(), static_cast<int>(bytes.size()));
            MoleculeCdxmlLoader loader(scanner, binary);
            loader.loadMolecule(mol);
            benchmark::DoNotOptimize(mol.vertexCount());
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_ReadCdx(benchmark::State& state)
    {
        // The argument is evaluated before readDrawing starts its loop, so building the drawings
        // on first use is not timed.
        readDrawing(state, drawings().cdx, true);
    }

    void BM_ReadCdxml(benchmark::State& state)
    {
        readDrawing(state, drawings().cdxml, false);
    }

    void BM_ReadMolfileV3000(benchmark::State& state)
    {
        const std::string& text = drawings().molfile;
        for (auto _ : state)
        {
            Molecule mol;
            BufferScanner scanner(text.data(), static_cast<int>(text.size()));
            MolfileLoader loader(scanner);
            loader.loadMolecule(mol);
            benchmark::DoNotOptimize(mol.vertexCount());
        }
        state.SetItemsProcessed(state.iterations());
    }
}

BENCHMARK(BM_ReadCdx);
BENCHMARK(BM_ReadCdxml);
BENCHMARK(BM_ReadMolfileV3000);
