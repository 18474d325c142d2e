// Molfile write -> read gives back the molecule written, for aromatized molecules: every
// molecule of the SMILES sets, aromatized, written by MolfileSaver (automatic dialect and
// V3000) and read by MolfileLoader, has the same atoms, charges, isotopes, hydrogens and
// (aromatized again) bonds; the file carries aromatic bonds only where no Kekule
// structure exists, and the molecule written is left as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_loader.h"
#include "formats_test_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using formats_test_support::loadMolfile;
    using formats_test_support::loadSmiles;
    using formats_test_support::molfileOf;

    // The first word of each line of a text file, gzip-compressed or plain.
    std::vector<std::string> readSmiles(const char* path, size_t limit)
    {
        std::vector<std::string> out;
        gzFile file = gzopen(path, "rb");
        if (file == nullptr)
            return out;
        char buffer[8192];
        while (out.size() < limit && gzgets(file, buffer, sizeof(buffer)) != nullptr)
        {
            std::string line(buffer);
            const size_t end = line.find_first_of(" \t\r\n");
            line = line.substr(0, end);
            if (!line.empty())
                out.push_back(line);
        }
        gzclose(file);
        return out;
    }

    // Debug and sanitizer builds check a sample; Release checks every molecule.
    size_t sampleSize()
    {
#ifdef NDEBUG
        return static_cast<size_t>(-1);
#else
        return 1000;
#endif
    }

    // Aromatic bonds of the file: type 4 in the V2000 bond block or the V3000 bond lines.
    int countAromaticBonds(const std::string& text, bool v2000, int atoms, int bonds)
    {
        std::istringstream in(text);
        std::string line;
        int count = 0;
        int index = 0;
        bool inBonds = false;
        while (std::getline(in, line))
        {
            index++;
            if (v2000)
            {
                if (index > 4 + atoms && index <= 4 + atoms + bonds && line.size() >= 9 && line.substr(6, 3) == "  4")
                    count++;
                continue;
            }
            if (line == "M  V30 BEGIN BOND")
                inBonds = true;
            else if (line == "M  V30 END BOND")
                inBonds = false;
            else if (inBonds)
            {
                int number = 0;
                int type = 0;
                if (std::sscanf(line.c_str(), "M  V30 %d %d", &number, &type) == 2 && type == 4)
                    count++;
            }
        }
        return count;
    }

    std::vector<int> bondOrders(Molecule& mol)
    {
        std::vector<int> orders;
        for (int i = mol.edgeBegin(); i != mol.edgeEnd(); i = mol.edgeNext(i))
            orders.push_back(mol.getBondOrder(i));
        return orders;
    }

    std::vector<int> aromatizedOrders(Molecule& mol, int method)
    {
        AromaticityOptions options;
        options.method = method;
        Molecule copy;
        copy.clone_KeepIndices(mol);
        copy.aromatize(options);
        return bondOrders(copy);
    }

    // What differs between the molecule written and the one read back, or "".
    // Hydrogens: an aromatic atom whose count the aromatic model leaves open (a ring
    // nitrogen of degree two) may come back open or with the count its Kekule structure
    // gives. Bonds: one that was not aromatic comes back with its order; an aromatic one
    // comes back aromatic once the molecule read is aromatized, by the basic rules or, for
    // a ring that the SMILES declared aromatic with an exocyclic C=O (a pyrimidinone), by
    // the rules that accept such a bond. (Aromatizing the Kekule file may also make a bond
    // aromatic that the SMILES wrote as an explicit single bond between aromatic atoms;
    // that is the aromatizer's reading, not a change made by the file.)
    std::string difference(Molecule& written, Molecule& read)
    {
        Molecule restored;
        restored.clone_KeepIndices(written);
        restored.restoreAromaticHydrogens(false);

        if (written.vertexCount() != read.vertexCount() || written.edgeCount() != read.edgeCount())
            return "atom or bond count";
        for (int i = written.vertexBegin(); i != written.vertexEnd(); i = written.vertexNext(i))
        {
            const std::string where = "atom " + std::to_string(i) + ": ";
            if (written.getAtomNumber(i) != read.getAtomNumber(i))
                return where + "element";
            if (written.getAtomCharge(i) != read.getAtomCharge(i))
                return where + "charge";
            if (written.getAtomIsotope(i) != read.getAtomIsotope(i))
                return where + "isotope";
            if (written.isPseudoAtom(i) || written.isRSite(i) || written.isTemplateAtom(i))
                continue;
            const int before = written.getImplicitH_NoThrow(i, -1);
            const int after = read.getImplicitH_NoThrow(i, -1);
            const bool same =
                before >= 0 ? after == before : after < 0 || after == restored.getImplicitH_NoThrow(i, -1);
            if (!same)
                return where + "hydrogens " + std::to_string(before) + " became " + std::to_string(after);
            if (written.getAtomRadical_NoThrow(i, -1) != read.getAtomRadical_NoThrow(i, -1))
                return where + "radical";
        }

        const std::vector<int> basic = aromatizedOrders(read, 0);
        const std::vector<int> wider = aromatizedOrders(read, 1);
        size_t k = 0;
        for (int i = written.edgeBegin(); i != written.edgeEnd(); i = written.edgeNext(i), k++)
        {
            const std::string where = "bond " + std::to_string(i) + ": ";
            const Edge& a = written.getEdge(i);
            const Edge& b = read.getEdge(i);
            if (a.beg != b.beg || a.end != b.end)
                return where + "ends";
            const int order = written.getBondOrder(i);
            if (order != Molecule::BOND_AROMATIC && read.getBondOrder(i) != order)
                return where + "order " + std::to_string(order) + " became " + std::to_string(read.getBondOrder(i));
            if (order == Molecule::BOND_AROMATIC && basic[k] != order && wider[k] != order)
                return where + "aromatic bond read back as " + std::to_string(read.getBondOrder(i)) +
                       " does not aromatize";
        }
        return "";
    }
}

TEST(MolfileAromaticRoundtripTest, AromatizedMoleculesReadBackTheSame)
{
    struct Case
    {
        const char* path;
        int mode;
        size_t stride;  // every stride-th molecule is checked
        size_t minimum; // molecules checked at least
    } cases[] = {
        {testData("/znp.50k.smi.gz"), MolfileSaver::MODE_AUTO, 1, 1000},
        // The V3000 tables differ from V2000 in form only: a tenth of the set covers them.
        {testData("/znp.50k.smi.gz"), MolfileSaver::MODE_3000, 10, 100},
        {testData("/nci-5k.smi"), MolfileSaver::MODE_AUTO, 1, 1000},
        {testData("/nci-5k.smi"), MolfileSaver::MODE_3000, 1, 1000},
    };
    const AromaticityOptions options;
    for (const Case& c : cases)
    {
        const std::vector<std::string> smiles = readSmiles(c.path, sampleSize());
        ASSERT_GE(smiles.size(), c.minimum * c.stride) << c.path;
        int checked = 0;
        int withAromaticBonds = 0;
        int keptAromatic = 0;
        int failures = 0;
        for (size_t n = 0; n < smiles.size(); n += c.stride)
        {
            const std::string& text = smiles[n];
            Molecule mol;
            try
            {
                loadSmiles(text, mol);
                mol.aromatize(options);
            }
            catch (const Exception&)
            {
                continue; // not a molecule this toolkit reads: nothing to write
            }
            const std::vector<int> orders = bondOrders(mol);
            bool aromatic = false;
            for (int order : orders)
                aromatic = aromatic || order == Molecule::BOND_AROMATIC;
            std::string file;
            Molecule read;
            std::string problem;
            try
            {
                file = molfileOf(mol, c.mode);
                loadMolfile(file, read);
                problem = difference(mol, read);
            }
            catch (const Exception& e)
            {
                problem = e.message();
            }
            if (bondOrders(mol) != orders)
                problem = "the molecule written changed";
            checked++;
            if (!problem.empty())
            {
                if (++failures <= 10)
                    ADD_FAILURE() << c.path << " " << text << ": " << problem << "\n" << file;
                continue;
            }
            if (!aromatic)
                continue;
            withAromaticBonds++;
            const bool v2000 = file.find(" V2000\n") != std::string::npos;
            if (countAromaticBonds(file, v2000, mol.vertexCount(), mol.edgeCount()) > 0)
            {
                // Only when no Kekule structure aromatizes back to the molecule's bonds, by
                // either set of rules.
                AromaticityOptions wider;
                wider.method = 1;
                Molecule kekule;
                kekule.clone_KeepIndices(mol);
                EXPECT_FALSE(kekule.dearomatize(options) || kekule.dearomatize(wider))
                    << c.path << " " << text << "\n" << file;
                keptAromatic++;
            }
        }
        EXPECT_EQ(failures, 0) << c.path << " mode " << c.mode;
        std::printf("%s mode %d: %d molecules, %d with aromatic bonds, %d written with aromatic bonds\n", c.path,
                    c.mode, checked, withAromaticBonds, keptAromatic);
        EXPECT_GE(checked, static_cast<int>(c.minimum)) << c.path;
    }
}

TEST(MolfileAromaticRoundtripTest, WritesKekuleBondsWhereAStructureExists)
{
    struct Case
    {
        const char* smiles;
        int aromaticBonds; // type 4 bonds in the file
        int hydrogenGroups; // "MRV_IMPLICIT_H" groups in the file
    } cases[] = {
        {"c1ccccc1", 0, 0},
        {"c1cc[nH]c1", 0, 0},
        {"O=c1cccc[nH]1", 0, 0},
        {"Cn1cnc2c1c(=O)n(C)c(=O)n2C", 0, 0},
        // Aromatized, the phosphazene ring cannot be read back without its Kekule bonds.
        {"ClP1(Cl)=NP(Cl)(Cl)=NP(Cl)(Cl)=N1", 0, 0},
        // The charged ring oxygens take double bonds in the Kekule structure, so a reader
        // derives no hydrogen on them and the file needs no hydrogen groups.
        {"c1cc2oc1cc1ccc([o+]1)c1ccc(cc3ccc2[o+]3)o1", 0, 0},
        {"c1cc[nH]cc1", 6, 1},
    };
    const AromaticityOptions options;
    for (const Case& c : cases)
    {
        for (int mode : {MolfileSaver::MODE_2000, MolfileSaver::MODE_3000})
        {
            Molecule mol;
            loadSmiles(c.smiles, mol);
            mol.aromatize(options);
            const std::vector<int> orders = bondOrders(mol);
            const std::string file = molfileOf(mol, mode);
            EXPECT_EQ(countAromaticBonds(file, mode == MolfileSaver::MODE_2000, mol.vertexCount(), mol.edgeCount()),
                      c.aromaticBonds)
                << c.smiles << "\n" << file;
            int groups = 0;
            for (size_t at = file.find("MRV_IMPLICIT_H"); at != std::string::npos;
                 at = file.find("MRV_IMPLICIT_H", at + 1))
                groups++;
            EXPECT_EQ(groups, c.hydrogenGroups) << c.smiles << "\n" << file;
            EXPECT_EQ(bondOrders(mol), orders) << c.smiles;

            Molecule read;
            try
            {
                loadMolfile(file, read);
                EXPECT_EQ(difference(mol, read), "") << c.smiles << "\n" << file;
            }
            catch (const Exception& e)
            {
                ADD_FAILURE() << c.smiles << ": " << e.message() << "\n" << file;
            }
        }
    }
}
