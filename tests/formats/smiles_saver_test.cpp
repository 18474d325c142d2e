// SmilesSaver: exact text of atoms, bonds, ring closures, branches, components and the
// writer's own errors, on molecules built by hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // The case tables fill this by position as {element, charge, isotope}, so the field order must
    // not change. Zero means "not stated": build then skips the setter and the atom keeps whatever
    // addAtom gave it. {C, 0, 13} is a neutral carbon-13.
    struct AtomData
    {
        int element;
        int charge;
        int isotope;
    };

    // The ends are positions in the atom list that goes with it, counted from 0. Order 4 stands
    // for an aromatic bond, as the lower-case texts expected for ring(0, 6, 4) show.
    struct BondData
    {
        int beg;
        int end;
        int order;
    };

    // Expects an empty molecule: the bonds use list positions as atom indices and ignore what
    // addAtom returned beyond the setters here. On a molecule that already had atoms, the bonds
    // would join the wrong ones.
    void build(Molecule& mol, const std::vector<AtomData>& atoms, const std::vector<BondData>& bonds)
    {
        for (const AtomData& a : atoms)
        {
            const int i = mol.addAtom(a.element);
            if (a.charge != 0)
                mol.setAtomCharge(i, a.charge);
            if (a.isotope != 0)
                mol.setAtomIsotope(i, a.isotope);
        }
        // Bonds come after the whole atom list, because a bond may name an atom that stands later
        // in the list than its other end.
        for (const BondData& b : bonds)
            mol.addBond(b.beg, b.end, b.order);
    }

    // Writes one molecule with a fresh saver, so no option or ring number carries over from one
    // case to the next. An exception from the saver passes through to the caller, which is how
    // errorOf gets its message.
    std::string save(Molecule& mol, const std::function<void(SmilesSaver&)>& configure = nullptr)
    {
        std::string text;
        StringOutput out(text);
        SmilesSaver saver(out);
        // Options must be set before saveMolecule, which writes the whole text in one call. The
        // check is needed because calling an empty std::function throws.
        if (configure)
            configure(saver);
        saver.saveMolecule(mol);
        return text;
    }

    // Joins atom first + i to its successor, and the remainder brings the last one back to the
    // start. ring(6, 6, 4) gives 6-7, 7-8 and so on up to 10-11, then 11-6. The last bond is the
    // one that closes the ring, and its place in the list affects the order in which neighbours
    // are entered.
    std::vector<BondData> ring(int first, int size, int order)
    {
        std::vector<BondData> bonds;
        for (int i = 0; i < size; i++)
            bonds.push_back({first + i, first + (i + 1) % size, order});
        return bonds;
    }

    // The two fields with defaults come last, so that most rows can stop after the expected text.
    struct Case
    {
        const char* name;
        std::vector<AtomData> atoms;
        std::vector<BondData> bonds;
        const char* expected;
        // Index of the one atom whose hydrogen count is set by hand; -1 leaves the counts to the
        // molecule. Aromatic nitrogen, boron and silicon use it to get texts such as "[nH]1cccc1".
        int implicitHAtom = -1;
        int implicitH = 0;
    };

    // Atomic numbers, named to keep the tables short. Elements used once, such as 11 for sodium or
    // 52 for tellurium, are given as plain numbers.
    const int C = 6, N = 7, O = 8, B = 5, S = 16;

    // The expected texts depend on the order in which bonds are added. In the branch case atom 0
    // has the neighbours C, O and N in that order. The last is entered first, and the one left to
    // the end needs no parentheses, which gives "C(N)(O)C". Reordering a bond list changes the
    // text even though the molecule stays the same.
    TEST(SmilesSaverTest, WritesAtomsAndBondsExactly)
    {
        const std::vector<Case> cases = {
            {"empty molecule", {}, {}, ""},
            {"ethanol", {{C, 0, 0}, {C, 0, 0}, {O, 0, 0}}, {{0, 1, 1}, {1, 2, 1}}, "CCO"},
            {"ammonium keeps brackets, count, charge", {{N, 1, 0}}, {}, "[NH4+]"},
            {"isotope forces brackets", {{C, 0, 13}}, {}, "[13CH4]"},
            {"charge two", {{O, -2, 0}}, {}, "[O-2]"},
            {"metal outside organic subset", {{11, 1, 0}, {17, -1, 0}}, {}, "[Na+].[Cl-]"},
            {"metal without hydrogens", {{26, 0, 0}}, {}, "[Fe]"},
            {"double and triple bonds", {{C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {N, 0, 0}}, {{0, 1, 2}, {1, 2, 1}, {2, 3, 3}},
             "C=CC#N"},
            {"branches, last neighbour entered first",
             {{C, 0, 0}, {C, 0, 0}, {O, 0, 0}, {N, 0, 0}},
             {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}},
             "C(N)(O)C"},
            {"ring closure", {{C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}}, ring(0, 6, 1),
             "C1CCCCC1"},
            {"aromatic ring without bond symbols",
             {{C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}},
             ring(0, 6, 4),
             "c1ccccc1"},
            {"aromatic nitrogen with hydrogen", {{N, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}}, ring(0, 5, 4),
             "[nH]1cccc1", 0, 1},
            {"aromatic sulfur", {{S, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}}, ring(0, 5, 4), "s1cccc1"},
            {"aromatic boron in lower case", {{B, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}},
             ring(0, 6, 4), "[bH]1ccccc1", 0, 1},
            {"aromatic tellurium in lower case", {{52, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}},
             ring(0, 5, 4), "[te]1cccc1"},
            {"aromatic silicon in lower case", {{14, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}},
             ring(0, 6, 4), "[siH]1ccccc1", 0, 1},
            {"single bond between aromatic atoms",
             {{C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0},
              {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}},
             [] {
                 // Two aromatic rings, atoms 0 to 5 and 6 to 11, joined by a single bond. That
                 // bond is added last, so it is entered first from atom 0 and becomes the branch.
                 // Ring 1 is still open there, so the second ring takes number 2. The "-" must be
                 // written, since a bond left out between two lower-case atoms would read as
                 // aromatic.
                 std::vector<BondData> bonds = ring(0, 6, 4);
                 std::vector<BondData> second = ring(6, 6, 4);
                 bonds.insert(bonds.end(), second.begin(), second.end());
                 bonds.push_back({0, 6, 1});
                 return bonds;
             }(),
             "c1(-c2ccccc2)ccccc1"},
        };
        for (const Case& c : cases)
        {
            Molecule mol;
            build(mol, c.atoms, c.bonds);
            // Set after build, since the atom has to exist first. The count applies to a single
            // atom; the others keep the count that follows from their bonds.
            if (c.implicitHAtom >= 0)
                mol.setImplicitH(c.implicitHAtom, c.implicitH);
            EXPECT_EQ(save(mol), c.expected) << c.name;
        }
    }

    // These atoms need calls that AtomData can't express, so each case builds its own molecule in
    // a lambda and may change the saver's options. A null configure keeps the defaults, under
    // which the first case also gets a block after the body.
    TEST(SmilesSaverTest, WritesSpecialAtoms)
    {
        struct SpecialAtomCase
        {
            const char* name;
            std::function<void(Molecule&)> make;
            std::function<void(SmilesSaver&)> configure;
            const char* expected;
        };
        // Shared by cases that check the body alone. With the block allowed, a pseudo atom's label
        // would follow the body, as "* |$Pol_p$|" shows.
        const auto noBlock = [](SmilesSaver& s) { s.extended_block_allowed = false; };
        const std::vector<SpecialAtomCase> cases = {
            {"pseudo atom, its label in the block", [](Molecule& m) { m.setPseudoAtom(m.addAtom(C), "Pol"); }, nullptr,
             "* |$Pol_p$|"},
            {"charged pseudo atom",
             [](Molecule& m) {
                 // The carbon is just a starting point: once the label is set, the atom is written
                 // as "*" and the carbon leaves no trace in the text. The charge then forces the
                 // brackets.
                 const int a = m.addAtom(C);
                 m.setPseudoAtom(a, "Pol");
                 m.setAtomCharge(a, 1);
             },
             noBlock, "[*+]"},
            {"R-site written with its lowest R-group",
             [](Molecule& m) {
                 const int a = m.addAtom(Molecule::ELEM_RSITE);
                 // 5 is added before 2 on purpose. The text "[*:2]" can then come only from
                 // picking the lowest number, not the first one added.
                 m.allowRGroupOnRSite(a, 5);
                 m.allowRGroupOnRSite(a, 2);
             },
             noBlock, "[*:2]"},
            {"R-site without numbers as maps",
             [](Molecule& m) {
                 const int a = m.addAtom(Molecule::ELEM_RSITE);
                 m.allowRGroupOnRSite(a, 2);
             },
             [](SmilesSaver& s) {
                 // With this option off, the R-group number 2 appears nowhere in the body, and the
                 // R-site is a bare "[*]".
                 s.rsite_numbers_as_maps = false;
                 s.extended_block_allowed = false;
             },
             "[*]"},
            {"R-site as its own component through a high ring number",
             [](Molecule& m) {
                 const int c = m.addAtom(C);
                 const int r = m.addAtom(Molecule::ELEM_RSITE);
                 m.allowRGroupOnRSite(r, 1);
                 // The bond is real although the text has a dot between the atoms. Both sides
                 // carry %91, and a ring number used on two sides of a dot bonds them, so the
                 // reader still gets one connected pair.
                 m.addBond(c, r, 1);
             },
             noBlock, "C%91.[*:1]%91"},
            {"atom map numbers",
             [](Molecule& m) {
                 const int a = m.addAtom(C);
                 const int b = m.addAtom(O);
                 m.addBond(a, b, 1);
                 // Just the carbon gets a map number. It forces brackets, and with them a written
                 // hydrogen count, while the oxygen with no map stays a bare "O".
                 m.aamArray[a] = 3;
             },
             [](SmilesSaver& s) { s.write_atom_maps = true; }, "[CH3:3]O"},
            {"left-out hydrogen adds to its neighbour",
             [](Molecule& m) {
                 // The carbon has three hydrogens in total: one as an atom and two implied. When
                 // the atom is left out, the count must still be three, which is what a bare C
                 // with one single bond means. So "CO" needs no brackets.
                 const int c = m.addAtom(C);
                 const int h = m.addAtom(1);
                 const int o = m.addAtom(O);
                 m.addBond(c, h, 1);
                 m.addBond(c, o, 1);
             },
             [](SmilesSaver& s) { s.ignore_hydrogens = true; }, "CO"},
            {"isotopic hydrogen stays an atom",
             [](Molecule& m) {
                 const int c = m.addAtom(C);
                 const int h = m.addAtom(1);
                 // Mass 2 would be lost if the hydrogen were folded into a plain count, so it is
                 // written as "[2H]" even with ignore_hydrogens on.
                 m.setAtomIsotope(h, 2);
                 m.addBond(c, h, 1);
             },
             [](SmilesSaver& s) { s.ignore_hydrogens = true; }, "C[2H]"},
            {"repeating unit marks in the body",
             [](Molecule& m) {
                 const int s0 = m.addAtom(C);
                 // The two end atoms stay outside the unit, so exactly two bonds leave it: s0-c1
                 // and c2-s3. With fewer, the saver reports an error, as ReportsItsErrors checks
                 // with a unit that has one.
                 m.setPseudoAtom(s0, "*");
                 const int c1 = m.addAtom(C);
                 const int c2 = m.addAtom(C);
                 const int s3 = m.addAtom(C);
                 m.setPseudoAtom(s3, "*");
                 m.addBond(s0, c1, 1);
                 m.addBond(c1, c2, 1);
                 m.addBond(c2, s3, 1);
                 SGroup& unit = m.sgroups.getSGroup(m.sgroups.addSGroup("SRU"));
                 // The walk enters the unit at c1 and leaves it at c2, so "{-}" follows the first
                 // atom and "{+n}" the second. An atom in between would carry no mark.
                 unit.atoms.push(c1);
                 unit.atoms.push(c2);
             },
             [](SmilesSaver& s) { s.polymers_in_block = false; }, "*C{-}C{+n}*"},
        };
        for (const SpecialAtomCase& c : cases)
        {
            Molecule mol;
            c.make(mol);
            EXPECT_EQ(save(mol, c.configure), c.expected) << c.name;
        }
    }

    // Exposes the ring-number formatting.
    class CycleNumberSaver : public SmilesSaver
    {
    public:
        using SmilesSaver::SmilesSaver;
        // Calls the formatter directly, with no molecule. Numbers such as 99999 can be tried
        // without building that many open rings.
        void write(int n)
        {
            _writeCycleNumber(n);
        }
    };

    // The cases stand on both sides of each change of form: 9 and 10 for the percent sign, 99 and
    // 100 for the parentheses. Without these, a reader would take "%100" as ring 10 followed by
    // ring 0.
    TEST(SmilesSaverTest, FormatsRingNumbers)
    {
        const struct
        {
            int number;
            const char* expected;
        } cases[] = {{1, "1"}, {9, "9"}, {10, "%10"}, {99, "%99"}, {100, "%(100)"}, {99999, "%(99999)"}};
        for (const auto& c : cases)
        {
            std::string text;
            StringOutput out(text);
            CycleNumberSaver saver(out);
            saver.write(c.number);
            EXPECT_EQ(text, c.expected);
        }
        std::string text;
        StringOutput out(text);
        CycleNumberSaver saver(out);
        // The lambda returns a string by value, and the temporary lives until the comparison is
        // done, so c_str() stays valid. If nothing is thrown, the result is empty and the
        // comparison fails.
        EXPECT_STREQ(
            [&] {
                try
                {
                    // The first number past the largest accepted one, 99999, which the table above
                    // checks.
                    saver.write(100000);
                }
                catch (const Exception& e)
                {
                    return std::string(e.message());
                }
                return std::string();
            }()
                .c_str(),
            "SMILES saver: bad cycle number: 100000");
    }

    TEST(SmilesSaverTest, ReusesRingNumbersLowestFirstAndGoesPastNine)
    {
        // Ten cyclopropanes fused to one central atom chain: a star of ten three-rings
        // all open at the central atom at once.
        Molecule mol;
        // Both bonds of each three-ring end here, so ten pairs give this carbon 20 bonds.
        const int centre = mol.addAtom(C);
        for (int k = 0; k < 10; k++)
        {
            const int a = mol.addAtom(C);
            const int b = mol.addAtom(C);
            mol.addBond(centre, a, 1);
            mol.addBond(a, b, 1);
            mol.addBond(b, centre, 1);
        }
        // Twenty bonds are far beyond carbon's valence. The molecule has to accept that, and the
        // saver has to accept a hydrogen count it can't derive, or the test would end in an error
        // instead of checking ring numbers.
        mol.setIgnoreBadValenceFlag(true);
        const std::string text = save(mol, [](SmilesSaver& s) { s.tolerate_unknown_hcount = true; });
        // Ten rings open together need the numbers 1 to 10. Finding "%10" shows that the tenth got
        // its own number; the absence of "%11" shows that none was skipped.
        EXPECT_NE(text.find("%10"), std::string::npos) << text;
        EXPECT_EQ(text.find("%11"), std::string::npos) << text;
    }

    // Turns a thrown Exception into its message, so that errors compare as plain strings. "no
    // error" marks a normal return, which some tests expect. Other exception types pass through
    // and fail the test.
    std::string errorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "no error";
    }

    // The cases share one output, whose contents are not looked at, so text left by a case that
    // failed halfway does no harm. Each saver lives inside its lambda, which keeps options from
    // reaching the next case.
    TEST(SmilesSaverTest, ReportsItsErrors)
    {
        std::string text;
        StringOutput out(text);
        EXPECT_EQ(errorOf([&] {
                      QueryMolecule q;
                      SmilesSaver saver(out);
                      saver.ignore_hydrogens = true;
                      saver.saveQueryMolecule(q);
                  }),
                  "SMILES saver: ignore_hydrogens does not make sense for query molecules");
        EXPECT_EQ(errorOf([&] {
                      Molecule m;
                      m.addAtom(C);
                      m.addAttachmentPoint(1, 0);
                      SmilesSaver saver(out);
                      // This option is what turns the attachment point into an error: the point
                      // needs the block to be written at all.
                      saver.extended_block_allowed = false;
                      saver.saveMolecule(m);
                  }),
                  "SMILES saver: can not write attachment points without permission to write the Extended SMILES "
                  "block (probably because you are saving reaction SMILES)");
        EXPECT_EQ(errorOf([&] {
                      Molecule m;
                      m.addAtom(C);
                      SmilesSaver saver(out);
                      saver.smarts_mode = true;
                      saver.saveMolecule(m);
                  }),
                  "SMILES saver: SMARTS format available for query only!");
        EXPECT_EQ(errorOf([&] {
                      Molecule m;
                      m.addAtom(C);
                      m.addAtom(C);
                      m.addBond(0, 1, 1);
                      SGroup& unit = m.sgroups.getSGroup(m.sgroups.addSGroup("SRU"));
                      // The unit holds one of two bonded atoms, so a single bond leaves it and the
                      // message ends in "has 1".
                      unit.atoms.push(0);
                      SmilesSaver saver(out);
                      saver.polymers_in_block = false;
                      saver.saveMolecule(m);
                  }),
                  "SMILES saver: repeating units must have exactly two outgoing bonds, has 1");
        // Names are matched with case: "Daylight" is refused here, while "daylight" is accepted
        // below.
        EXPECT_EQ(errorOf([&] { SmilesSaver::parseFormatMode("Daylight"); }),
                  "SMILES saver: unknown SMILES format: Daylight, supported values: chemaxon, daylight");
        EXPECT_EQ(errorOf([&] {
                      std::string name;
                      // The cast makes a mode outside the known values 0 and 1, to reach the error
                      // for a mode that has no name.
                      SmilesSaver::saveFormatMode(static_cast<SmilesSaver::SMILES_MODE>(7), name);
                  }),
                  "SMILES saver: unknown SMILES format mode: 7");
        EXPECT_EQ(SmilesSaver::parseFormatMode("daylight"), 1);
        EXPECT_EQ(SmilesSaver::parseFormatMode("chemaxon"), 0);
    }

    TEST(SmilesSaverTest, UnknownHydrogenCountFailsWhenNotTolerated)
    {
        // Aromatic boron: its hydrogen count cannot be derived from the bonds alone.
        Molecule mol;
        // Same ring as in the boron case of the table, but without setImplicitH, so nothing states
        // the hydrogen count.
        build(mol, {{B, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}, {C, 0, 0}}, ring(0, 6, 4));
        // By default the unknown count is tolerated: the boron is written bare, where a known
        // count of 1 gives "[bH]".
        EXPECT_EQ(save(mol), "b1ccccc1");
        const std::string message = errorOf([&] { save(mol, [](SmilesSaver& s) { s.tolerate_unknown_hcount = false; }); });
        // The molecule's own valence error comes first when it has one.
        EXPECT_EQ(message, "element: cannot calculate implicit hydrogens on aromatic B, charge 0, degree 2, 0 radical electrons");
    }

    TEST(SmilesSaverTest, RecordsWrittenOrders)
    {
        Molecule mol;
        build(mol, {{C, 0, 0}, {C, 0, 0}, {O, 0, 0}, {N, 0, 0}}, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}});
        // A second lone nitrogen, index 4. Together with atom 3 and the three-ring it makes three
        // components.
        mol.addAtom(N);
        std::string text;
        StringOutput out(text);
        SmilesSaver saver(out);
        saver.saveMolecule(mol);
        EXPECT_EQ(text, "C1OC1.N.N");
        // An assertion that stops the test, since the lines below index into the array and must
        // not run past its end.
        ASSERT_EQ(saver.writtenAtoms().size(), 5);
        EXPECT_EQ(saver.writtenAtoms()[0], 0);
        // Atom 0 has the neighbours 1 and 2, and the one bonded last is entered first. The order
        // is therefore 0, 2, 1: the oxygen comes before the second carbon, as in "C1OC1".
        EXPECT_EQ(saver.writtenAtoms()[1], 2);
        EXPECT_EQ(saver.writtenAtoms()[2], 1);
        // The bond that closes the ring counts too, although the text shows it as a digit and not
        // between two neighbouring atoms.
        EXPECT_EQ(saver.writtenBonds().size(), 3);
        EXPECT_EQ(saver.writtenComponents(), 3);
    }

    TEST(SmilesSaverTest, LongChainDoesNotExhaustTheStack)
    {
        Molecule mol;
#if defined(__SANITIZE_ADDRESS__)
        // Building the molecule itself is slow in sanitized debug builds; this length still
        // exceeds by far what a recursive walk could take on an instrumented stack.
        const int n = 12000;
#else
        const int n = 50000;
#endif
        for (int i = 0; i < n; i++)
            mol.addAtom(C);
        for (int i = 0; i + 1 < n; i++)
            mol.addBond(i, i + 1, 1);
        const std::string text = save(mol);
        // End and inner carbons alike have their normal hydrogen counts, and single bonds have no
        // symbol, so the text is exactly n letters.
        EXPECT_EQ(text, std::string(n, 'C'));
    }
}

namespace
{
    // The input is read as SMARTS in both modes; the flag chooses just the form of the output. The
    // block is switched off so that the result can be compared as a bare body.
    std::string writeQuery(const char* smarts, bool smartsMode)
    {
        QueryMolecule query;
        BufferScanner scanner(smarts);
        SmilesLoader loader(scanner);
        loader.loadSMARTS(query);
        std::string text;
        StringOutput out(text);
        SmilesSaver saver(out);
        saver.smarts_mode = smartsMode;
        saver.extended_block_allowed = false;
        saver.saveQueryMolecule(query);
        return text;
    }

    // Aromatic rings holding B, Si or Te are written in lower case and read back aromatic,
    // with the same text on the second write.
    TEST(SmilesSaverTest, AromaticBoronSiliconTelluriumSurviveReading)
    {
        const struct
        {
            int element;
            int size;
            int hydrogens;
            const char* expected;
        } cases[] = {{B, 6, 1, "[bH]1ccccc1"}, {14, 6, 1, "[siH]1ccccc1"}, {52, 5, 0, "[te]1cccc1"}};
        for (const auto& c : cases)
        {
            Molecule mol;
            mol.addAtom(c.element);
            for (int k = 1; k < c.size; k++)
                mol.addAtom(C);
            for (const BondData& b : ring(0, c.size, 4))
                mol.addBond(b.beg, b.end, b.order);
            // States the count outright, so that the first text doesn't depend on how it would be
            // derived for these elements. Tellurium has 0 and is written without an H.
            mol.setImplicitH(0, c.hydrogens);
            const std::string text = save(mol);
            EXPECT_EQ(text, c.expected);

            Molecule back;
            BufferScanner scanner(text.c_str());
            SmilesLoader loader(scanner);
            loader.loadMolecule(back);
            // A matching count shows that the H inside the brackets was read as a count and not as
            // an atom. The test stops on a mismatch, because atom 0 is used below.
            ASSERT_EQ(back.vertexCount(), c.size) << text;
            for (int a = back.vertexBegin(); a != back.vertexEnd(); a = back.vertexNext(a))
                EXPECT_EQ(back.getAtomAromaticity(a), 1) << text << " atom " << a;
            EXPECT_EQ(back.getAtomNumber(0), c.element) << text;
            // The molecule read back never had setImplicitH called on it here, so an equal text
            // shows that the hydrogen count came through the brackets.
            EXPECT_EQ(save(back), text);
        }
    }

    // Parentheses around whole components group them, and they must survive: "(C.C).C" asks for
    // the first two in one component, which "C.C.C" would not.
    TEST(SmilesSaverTest, WritesQueriesAsSmartsWithComponentGroups)
    {
        const struct
        {
            const char* input;
            const char* expected;
        } cases[] = {
            {"[#6]-[#7]", "[#6]-[#7]"},
            {"C=O", "C=O"},
            {"(C.C).C", "(C.C).C"},
            {"(C).(C)", "(C).(C)"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(writeQuery(c.input, true), c.expected) << c.input;
        // Three groups are checked just for being written without an error; the text is not
        // compared.
        EXPECT_EQ(errorOf([] { writeQuery("(C).(C).(C)", true); }), "no error");
    }

    TEST(SmilesSaverTest, WritesQueriesAsSmiles)
    {
        EXPECT_EQ(writeQuery("C=O", false), "C=O");
        // This halogen list has a SMILES form and becomes "*". The list of carbon and nitrogen on
        // the next line has none and is refused.
        EXPECT_EQ(writeQuery("[F,Cl,Br,I,At]C", false), "*C");
        EXPECT_EQ(errorOf([] { writeQuery("[#6,#7]C", false); }),
                  "SMILES saver: atom list can be used only with smarts_mode");
    }
}

namespace
{
    // A query with attachment points written as SMARTS reads back: SMARTS has no trailing
    // components to close attachment-point rings on, so none are opened.
    TEST(SmilesSaverTest, SmartsOfQueryWithAttachmentPointsReadsBack)
    {
        // Covers one point, several points on one atom, and points on the atom that closes a ring,
        // where a real ring number is in use as well.
        const struct
        {
            const char* smarts;
            int atom;
            int points;
        } cases[] = {{"[#6]=[#8]", 0, 1}, {"[#6]=[#8]", 0, 3}, {"[#6]1-[#6]-[#6]-1", 2, 2}};
        for (const auto& c : cases)
        {
            QueryMolecule query;
            BufferScanner scanner(c.smarts);
            SmilesLoader loader(scanner);
            loader.loadSMARTS(query);
            // Points are numbered from 1 upwards, all on the same atom.
            for (int n = 1; n <= c.points; n++)
                query.addAttachmentPoint(n, c.atom);
            std::string text;
            StringOutput out(text);
            SmilesSaver saver(out);
            saver.smarts_mode = true;
            saver.saveQueryMolecule(query);
            QueryMolecule back;
            BufferScanner again(text.c_str());
            SmilesLoader reader(again);
            EXPECT_NO_THROW(reader.loadSMARTS(back)) << text;
            // Equal counts of atoms and bonds show that the points left nothing extra in the text.
            // Reading without an error would not prove that alone.
            EXPECT_EQ(back.vertexCount(), query.vertexCount()) << text;
            EXPECT_EQ(back.edgeCount(), query.edgeCount()) << text;
        }
    }

    // Numbers that the reader refuses (it bounds counts, charges and isotopes against hostile
    // input) are refused by the writer too, so that no written text fails to read back.
    TEST(SmilesSaverTest, RefusesNumbersTheReaderWouldRefuse)
    {
        // Each case sets either molecule or query and leaves the other null. The loop tests
        // molecule to choose both the way of writing and the way of reading back.
        struct NumberCase
        {
            const char* name;
            std::function<void(Molecule&)> molecule;
            std::function<void(QueryMolecule&)> query;
            const char* error; // nullptr: written, and the text reads back
        };
        auto carbon = [](Molecule& m) { return m.addAtom(C); };
        // Joins the extra condition to "is carbon" in one atom. The condition is moved in, so the
        // query owns it afterwards. The atom is the first in its query, hence "#0" in the
        // messages.
        auto queryCarbon = [](QueryMolecule& q, std::unique_ptr<QueryMolecule::Atom> extra) {
            q.addAtom(QueryMolecule::Atom::und(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, C),
                                               std::move(extra)));
        };
        using QA = QueryMolecule::Atom;
        const NumberCase cases[] = {
            {"isotope at the limit", [&](Molecule& m) { m.setAtomIsotope(carbon(m), 999); }, nullptr, nullptr},
            {"isotope past the limit", [&](Molecule& m) { m.setAtomIsotope(carbon(m), 1000); }, nullptr,
             "SMILES saver: isotope 1000 on atom #0 cannot be written (the limit is 999)"},
            {"charge past the limit", [&](Molecule& m) { m.setAtomCharge(carbon(m), -101); }, nullptr,
             "SMILES saver: charge -101 on atom #0 cannot be written (the limit is 99)"},
            {"hydrogens past the limit",
             [&](Molecule& m) {
                 const int a = carbon(m);
                 m.setImplicitH(a, 100);
             },
             nullptr, "SMILES saver: hydrogen count 100 on atom #0 cannot be written (the limit is 99)"},
            {"query hydrogens at the limit", nullptr,
             [&](QueryMolecule& q) { queryCarbon(q, std::make_unique<QA>(QueryMolecule::OP_ATOM_TOTAL_H, 99)); },
             nullptr},
            {"query hydrogens past the limit", nullptr,
             [&](QueryMolecule& q) {
                 // A range from 776 to 1000. The message names 776, its lower end.
                 queryCarbon(q, std::make_unique<QA>(QueryMolecule::OP_ATOM_TOTAL_H, 776, 1000));
             },
             "SMILES saver: hydrogen count 776 on atom #0 cannot be written (the limit is 99)"},
            {"negated query connectivity past the limit", nullptr,
             [&](QueryMolecule& q) {
                 // The number is wrapped in a negation, which checks that the limit reaches
                 // conditions nested inside others.
                 queryCarbon(q, QA::nicht(std::make_unique<QA>(QueryMolecule::OP_ATOM_CONNECTIVITY, 120)));
             },
             "SMILES saver: atom count 120 on atom #0 cannot be written (the limit is 99)"},
            {"query isotope past the limit", nullptr,
             [&](QueryMolecule& q) { queryCarbon(q, std::make_unique<QA>(QueryMolecule::OP_ATOM_ISOTOPE, 4000)); },
             "SMILES saver: isotope 4000 on atom #0 cannot be written (the limit is 999)"},
        };
        for (const NumberCase& c : cases)
        {
            // Declared outside the lambda because the text is read back after the saver is gone.
            std::string text;
            const std::string error = errorOf([&] {
                StringOutput out(text);
                SmilesSaver saver(out);
                if (c.molecule)
                {
                    Molecule m;
                    c.molecule(m);
                    saver.saveMolecule(m);
                }
                else
                {
                    QueryMolecule q;
                    c.query(q);
                    saver.smarts_mode = true;
                    saver.saveQueryMolecule(q);
                }
            });
            // A refused number leaves no complete text, so there is nothing to read back.
            if (c.error != nullptr)
            {
                EXPECT_EQ(error, c.error) << c.name;
                continue;
            }
            ASSERT_EQ(error, "no error") << c.name;
            BufferScanner scanner(text.c_str());
            SmilesLoader loader(scanner);
            if (c.molecule)
            {
                Molecule back;
                EXPECT_NO_THROW(loader.loadMolecule(back)) << c.name << ": " << text;
            }
            else
            {
                QueryMolecule back;
                EXPECT_NO_THROW(loader.loadSMARTS(back)) << c.name << ": " << text;
            }
        }
    }

    // Elements outside the organic subset keep their brackets in SMARTS, however their
    // aromaticity is stated: "Se" bare reads as S followed by e.
    TEST(SmilesSaverTest, SmartsKeepsBracketsOutsideTheOrganicSubset)
    {
        // Covers lone atoms, atoms in a chain and an aromatic ring, since the brackets must stay
        // in each form.
        for (const char* smiles : {"[Se]", "C[Se]C", "[Si]", "[As]C", "[Te]", "c1cc[se]c1"})
        {
            QueryMolecule query;
            BufferScanner scanner(smiles);
            // Read as a SMILES query but written and read back as SMARTS below, so the atoms carry
            // the conditions that the SMILES reader gives them.
            SmilesLoader(scanner).loadQueryMolecule(query);
            std::string text;
            StringOutput out(text);
            SmilesSaver saver(out);
            saver.smarts_mode = true;
            saver.saveQueryMolecule(query);
            QueryMolecule back;
            BufferScanner again(text.c_str());
            EXPECT_NO_THROW(SmilesLoader(again).loadSMARTS(back)) << smiles << " -> " << text;
            // Needed besides the check for errors, as a wrong text can still parse. Without
            // brackets, "As" reads in SMARTS as two atoms, any aliphatic one and an aromatic
            // sulfur, so "[As]C" would come back with three atoms instead of two.
            EXPECT_EQ(back.vertexCount(), query.vertexCount()) << smiles << " -> " << text;
        }
    }
}

