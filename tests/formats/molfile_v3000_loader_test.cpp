// Reading V3000 Molfiles: the connection table's atom and bond fields, logical lines,
// quoted values, S-groups, collections, R-groups and haptic-bond endpoint lists, and
// robustness against truncated and corrupted input.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "molecule/molecule.h"
#include "molecule/molecule_attachment_groups.h"
#include "molecule/molecule_haptic_bonds.h"
#include "molecule/molecule_rgroups.h"
#include "molecule/molecule_sgroups.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using QAtom = QueryMolecule::Atom;

    // The file header holds three lines (blank name, "test", blank comment) and a counts line
    // whose zeros are only placeholders: "V3000" at its end sends the reader to the COUNTS line of
    // the table. The string ends in a newline, so a body can be appended directly.
    const std::string HEADER = "\n  test\n\n  0  0  0     0  0            999 V3000\n";

    // Each entry gets its own prefix and newline. An entry may hold two physical lines, but then
    // it has to carry the second prefix itself, as in "CH-\nM  V30 G=1". An entry that ends in "-"
    // is continued by the next entry, which is prefixed here.
    std::string v30Lines(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += "M  V30 " + line + "\n";
        return text;
    }

    // A connection table with the given atom and bond lines (without their prefix) and
    // extra blocks (complete physical lines) before its footer.
    std::string ctab(const std::vector<std::string>& atoms, const std::vector<std::string>& bonds,
                     const std::string& extra = "", int chiral = 0)
    {
        // The COUNTS line is derived from the sizes of the vectors, so one entry must be exactly
        // one atom or bond. A continued atom therefore has to stay inside one entry; split over
        // two, it would raise the declared count by one. The S-group count stays 0 even when extra
        // holds an SGROUP block, which the loader accepts.
        std::string text = "M  V30 BEGIN CTAB\n";
        text += "M  V30 COUNTS " + std::to_string(atoms.size()) + " " + std::to_string(bonds.size()) + " 0 0 " +
                std::to_string(chiral) + "\n";
        text += "M  V30 BEGIN ATOM\n" + v30Lines(atoms) + "M  V30 END ATOM\n";
        // Without bonds the whole BOND block is left out, not written empty, so tables with a bond
        // count of 0 also exercise the path where the block is absent.
        if (!bonds.empty())
            text += "M  V30 BEGIN BOND\n" + v30Lines(bonds) + "M  V30 END BOND\n";
        // Extra blocks land after the bonds and before the footer, the place of SGROUP and
        // COLLECTION blocks. They are not prefixed here: the caller supplies each "M  V30 " and
        // each newline.
        text += extra;
        text += "M  V30 END CTAB\n";
        return text;
    }

    std::string molfile(const std::string& body, const std::string& tail = "")
    {
        // The tail follows END CTAB, which is where RGROUP blocks belong, in contrast to the extra
        // argument of ctab, which stays inside the table.
        return HEADER + body + tail + "M  END\n";
    }

    // The tests fill this by position, so the order of the two flags matters: {true, false}
    // tolerates query features, {false, true} reads X as a pseudo atom. Swapping the members would
    // compile and silently change the meaning of those rows.
    struct Options
    {
        bool tolerate = false;
        bool x_pseudo = false;
    };

    // Reads one Molfile into a plain molecule. The scanner is declared before the loader that is
    // built on it, so it is destroyed after it. Only a pointer without a length is handed over, so
    // a zero byte inside the text would end it early. Both flags have to be set before
    // loadMolecule runs.
    void loadPlain(const std::string& text, Molecule& mol, Options options = {})
    {
        BufferScanner scanner(text.c_str());
        MolfileLoader loader(scanner);
        loader.tolerate_query_features = options.tolerate;
        loader.treat_x_as_pseudoatom = options.x_pseudo;
        loader.loadMolecule(mol);
    }

    // The same steps for a query molecule; only the final call differs. Atom lists, SUBST and
    // other query features that make loadPlain fail are accepted here and turned into constraints.
    void loadQuery(const std::string& text, QueryMolecule& mol, Options options = {})
    {
        BufferScanner scanner(text.c_str());
        MolfileLoader loader(scanner);
        loader.tolerate_query_features = options.tolerate;
        loader.treat_x_as_pseudoatom = options.x_pseudo;
        loader.loadQueryMolecule(mol);
    }

    // The message of the failure of a load, or "" when it succeeds.
    std::string failure(const std::string& text, bool query, Options options = {})
    {
        // Only the toolkit's Exception is turned into a message. Another exception type passes
        // through to GoogleTest and fails the test, which is how the out-of-range tests notice an
        // error of the wrong kind even when they ignore the returned text.
        try
        {
            if (query)
            {
                QueryMolecule q;
                loadQuery(text, q, options);
            }
            else
            {
                Molecule mol;
                loadPlain(text, mol, options);
            }
        }
        catch (Exception& e)
        {
            // The full text is returned, including the prefix of the component that raised it,
            // such as "molfile loader: ", "scanner: " or "array: ". Callers compare the whole
            // string, so they also check which component reported the error.
            return e.message();
        }
        return "";
    }

    // The atom line must be numbered 1, as it is the only atom of the table. With no bonds given,
    // the text has no BOND block.
    std::string oneAtom(const std::string& atom)
    {
        return molfile(ctab({atom}, {}));
    }

    // ------------------------------------------------------------------ plain atoms

    struct PlainAtomCase
    {
        // The text after the "M  V30 " prefix; it also serves as the trace label of the row.
        const char* atom;
        Options options;
        // Either an atomic number or one of the ELEM_ codes for R-sites, pseudo atoms and template
        // atoms. For those codes the charge, isotope and radical columns are not compared.
        int element;
        int charge;
        int isotope;
        int radical;
        const char* pseudo; // expected label of a pseudo atom, or null
    };

    TEST(MolfileV3000Loader, ReadsPlainAtomFields)
    {
        // Some rows depend on precedence. D and T become hydrogen with isotope 2 and 3, but an
        // explicit MASS=4 on T replaces the 3. CLASS or SEQID alone turns an atom into a template
        // atom, even for the symbol C. Quotes around 'Ph' are dropped in a plain molecule, while a
        // query keeps them. A single quote mark is a pseudo atom by itself.
        const PlainAtomCase cases[] = {
            {"1 C 0 0 0 0 CHG=-1", {}, 6, -1, 0, 0, nullptr},
            {"1 C 0 0 0 0 MASS=13", {}, 6, 0, 13, 0, nullptr},
            {"1 C 0 0 0 0 RAD=2", {}, 6, 0, 0, 2, nullptr},
            {"1 N 0 0 0 0 CHG=1 MASS=15 RAD=3", {}, 7, 1, 15, 3, nullptr},
            {"1 D 0 0 0 0", {}, 1, 0, 2, 0, nullptr},
            {"1 T 0 0 0 0", {}, 1, 0, 3, 0, nullptr},
            {"1 T 0 0 0 0 MASS=4", {}, 1, 0, 4, 0, nullptr},
            {"1 R# 0 0 0 0", {}, Molecule::ELEM_RSITE, 0, 0, 0, nullptr},
            {"1 R 0 0 0 0", {}, Molecule::ELEM_PSEUDO, 0, 0, 0, "R"},
            {"1 'Ph' 0 0 0 0", {}, Molecule::ELEM_PSEUDO, 0, 0, 0, "Ph"},
            {"1 ' 0 0 0 0", {}, Molecule::ELEM_PSEUDO, 0, 0, 0, "'"},
            {"1 * 0 0 0 0", {}, Molecule::ELEM_PSEUDO, 0, 0, 0, "*"},
            {"1 X 0 0 0 0", {false, true}, Molecule::ELEM_PSEUDO, 0, 0, 0, "X"},
            {"1 XH 0 0 0 0", {false, true}, Molecule::ELEM_PSEUDO, 0, 0, 0, "XH"},
            {"1 C 0 0 0 0 CLASS=AA", {}, Molecule::ELEM_TEMPLATE, 0, 0, 0, nullptr},
            {"1 Ala 0 0 0 0 SEQID=3", {}, Molecule::ELEM_TEMPLATE, 0, 0, 0, nullptr},
            // a logical line continued at "-"
            {"1 C 0 0 0 0 CH-\nM  V30 G=1", {}, 6, 1, 0, 0, nullptr},
            {"1 C 0 0 -\nM  V30 0 0 MASS=14", {}, 6, 0, 14, 0, nullptr},
            // query features read and dropped under tolerate_query_features
            {"1 C 0 0 0 0 UNSAT=1 CHG=2", {true, false}, 6, 2, 0, 0, nullptr},
            {"1 C 0 0 0 0 RBCNT=2 CHG=-2", {true, false}, 6, -2, 0, 0, nullptr},
            {"1 C 0 0 0 0 SEQNAME=abc CHG=3", {}, 6, 3, 0, 0, nullptr},
        };
        for (const PlainAtomCase& c : cases)
        {
            SCOPED_TRACE(c.atom);
            Molecule mol;
            // A row that fails to load ends the whole test, so the rows after it do not run; the
            // checks below would otherwise read an atom that was never added.
            ASSERT_NO_THROW(loadPlain(oneAtom(c.atom), mol, c.options));
            ASSERT_EQ(mol.vertexCount(), 1);
            EXPECT_EQ(mol.getAtomNumber(0), c.element);
            // 118 is the highest atomic number of a known element. Rows that expect an R-site,
            // pseudo atom or template atom are meant to skip these three getters, which concern
            // ordinary elements.
            if (c.element <= 118)
            {
                EXPECT_EQ(mol.getAtomCharge(0), c.charge);
                EXPECT_EQ(mol.getAtomIsotope(0), c.isotope);
                EXPECT_EQ(mol.getAtomRadical(0), c.radical);
            }
            if (c.pseudo != nullptr)
            {
                EXPECT_STREQ(mol.getPseudoAtom(0), c.pseudo);
            }
        }
    }

    TEST(MolfileV3000Loader, ReadsCoordinatesMappingAndReactionFlags)
    {
        Molecule mol;
        // The fourth number after the symbol is the reaction mapping number, here 7, right behind
        // the three coordinates. INVRET, EXACHG and the bond's RXCTR are stored in separate arrays
        // indexed from 0, so atom 1 and bond 1 of the file are read at position 0.
        loadPlain(molfile(ctab({"1 O 1.5 -2.25 0.5 7 INVRET=2 EXACHG=1", "2 C 0 0 0 0"}, {"1 1 1 2 RXCTR=4"})), mol);
        const Vec3f& xyz = mol.getAtomXyz(0);
        EXPECT_FLOAT_EQ(xyz.x, 1.5f);
        EXPECT_FLOAT_EQ(xyz.y, -2.25f);
        EXPECT_FLOAT_EQ(xyz.z, 0.5f);
        EXPECT_EQ(mol.getAAMArray()[0], 7);
        EXPECT_EQ(mol.getInversionArray()[0], 2);
        EXPECT_EQ(mol.getExactChangeArray()[0], 1);
        EXPECT_EQ(mol.getReactingCenterArray()[0], 4);
    }

    TEST(MolfileV3000Loader, ExplicitValenceMinusOneAndZeroBothGiveZero)
    {
        // In the format -1 stands for a valence of zero, so the code must not be stored as a
        // negative valence. The two assertions complement each other: the first shows that a
        // valence was recorded at all, the second that its value is 0.
        for (const char* atom : {"1 N 0 0 0 0 VAL=-1", "1 N 0 0 0 0 VAL=0"})
        {
            SCOPED_TRACE(atom);
            Molecule mol;
            loadPlain(oneAtom(atom), mol);
            EXPECT_TRUE(mol.isExplicitValenceSet(0));
            EXPECT_EQ(mol.getExplicitValence(0), 0);
        }
    }

    TEST(MolfileV3000Loader, TemplateAtomKeepsClassAndSeqid)
    {
        Molecule mol;
        // CLASS decides the kind of the atom before its symbol can mean an element: "C" is kept as
        // the template's name and is not read as carbon. The sequence number is optional, as the
        // CLASS=AA row without SEQID above shows.
        loadPlain(oneAtom("1 C 0 0 0 0 CLASS=AA SEQID=4"), mol);
        ASSERT_TRUE(mol.isTemplateAtom(0));
        EXPECT_STREQ(mol.getTemplateAtom(0), "C");
        EXPECT_STREQ(mol.getTemplateAtomClass(0), "AA");
        EXPECT_EQ(mol.getTemplateAtomSeqid(0), 4);
    }

    TEST(MolfileV3000Loader, PlainHydrogenCountUnderTolerance)
    {
        Molecule mol;
        // Unlike UNSAT and RBCNT, which are dropped when query features are tolerated, HCOUNT has
        // a plain meaning and becomes the implicit hydrogen count. Without the tolerance flag the
        // same line is an error.
        loadPlain(oneAtom("1 C 0 0 0 0 HCOUNT=2"), mol, {true, false});
        EXPECT_EQ(mol.getImplicitH(0), 2);
    }

    TEST(MolfileV3000Loader, RSiteGroupsAndAttachmentData)
    {
        Molecule mol;
        // The first number in each parenthesized list is the count of the values that follow.
        // ATTCHORD=(4 2 2 3 1) thus holds four values, read as pairs of atom and order: atom 2 is
        // second, atom 3 is first. RGROUPS=(2 1 3) names the two groups 1 and 3.
        loadPlain(molfile(ctab({"1 R# 0 0 0 0 RGROUPS=(2 1 3) ATTCHORD=(4 2 2 3 1)", "2 C 1 0 0 0", "3 C -1 0 0 0 ATTCHPT=-1"},
                               {"1 1 1 2", "2 1 1 3"})),
                  mol);
        // Group n is stored as bit n - 1, so groups 1 and 3 give bits 0 and 2, the value 5.
        EXPECT_EQ(mol.getRSiteBits(0), (1u << 0) | (1u << 2));
        // Orders and atoms are both counted from 0 here. Order 1 of the file belongs to atom 3, so
        // position 0 yields index 2, and position 1 yields index 1. The lookup goes by order, not
        // by the sequence in which the pairs were written.
        EXPECT_EQ(mol.getRSiteAttachmentPointByOrder(0, 0), 2);
        EXPECT_EQ(mol.getRSiteAttachmentPointByOrder(0, 1), 1);
        // ATTCHPT=-1 is the code for an atom that is both the first and the second attachment
        // point, so index 2 has to appear under point 1 and under point 2.
        EXPECT_EQ(mol.getAttachmentPoint(1, 0), 2);
        EXPECT_EQ(mol.getAttachmentPoint(2, 0), 2);
    }

    // ------------------------------------------------------------------ query atoms

    struct QueryAtomCase
    {
        const char* atom;
        // A std::function is used so that one table can mix lambdas that capture the element
        // helper with lambdas that capture nothing.
        std::function<void(QueryMolecule&)> check;
    };

    // Checks that atom 0 carries a constraint of the given kind with exactly these limits. Codes
    // that mean "at least n" come out with an upper limit of 100, as SUBST=7 giving 7..100 does;
    // exact codes have equal limits.
    void expectRange(QueryMolecule& q, int kind, int min, int max)
    {
        QAtom* leaf = q.getAtom(0).sureConstraint(kind);
        // The assertion keeps the null pointer from being dereferenced below. It returns only from
        // this helper, so the test goes on with its next row after the failure is recorded.
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->min_value, min);
        EXPECT_EQ(leaf->max_value, max);
    }

    TEST(MolfileV3000Loader, BuildsQueryAtomConstraints)
    {
        // Asks whether the constraints leave an element possible, not whether they demand it. A
        // false answer therefore proves that the element is excluded, and a true one that it is
        // still admitted.
        const auto admits = [](QueryMolecule& q, int element) {
            return q.getAtom(0).possibleValue(QueryMolecule::OP_ATOM_ELEMENT, element);
        };
        // Each row names an atom line and a check on the tree built from it. The lambdas capture
        // the helper by reference, which works because the table and the helper live in the same
        // test body. Atom 0 is the one under test; the loop adds a bonded carbon, so counts "as
        // drawn" are known in advance: one substituent and no ring bond.
        const QueryAtomCase cases[] = {
            {"1 NOT[C,N] 0 0 0 0",
             [&](QueryMolecule& q) {
                 EXPECT_EQ(q.getAtom(0).type, QueryMolecule::OP_NOT);
                 EXPECT_FALSE(admits(q, 6));
                 EXPECT_FALSE(admits(q, 7));
                 EXPECT_TRUE(admits(q, 8));
             }},
            // A negated list is quoted as the format writes it, for the blank after NOT.
            {"1 \"NOT [O]\" 0 0 0 0",
             [&](QueryMolecule& q) {
                 // The quotes belong to the field and not to the list: they hold the blank after
                 // NOT together with the bracket. The result must be the same kind of node as for
                 // the unquoted NOT[C,N].
                 EXPECT_EQ(q.getAtom(0).type, QueryMolecule::OP_NOT);
                 EXPECT_FALSE(admits(q, 8));
                 EXPECT_TRUE(admits(q, 6));
             }},
            {"1 \"NOT [C,N]\" 0 0 0 0 CHG=1",
             [&](QueryMolecule& q) {
                 EXPECT_FALSE(admits(q, 6));
                 EXPECT_FALSE(admits(q, 7));
                 EXPECT_TRUE(admits(q, 8));
                 // The charge is an additional condition beside the negated list. Both have to
                 // survive: elements 6 and 7 stay excluded while charge 1 is the admitted charge.
                 EXPECT_TRUE(q.getAtom(0).possibleValue(QueryMolecule::OP_ATOM_CHARGE, 1));
                 EXPECT_FALSE(q.getAtom(0).possibleValue(QueryMolecule::OP_ATOM_CHARGE, 0));
             }},
            {"1 \"[C,N]\" 0 0 0 0",
             [&](QueryMolecule& q) {
                 // Quotes around a list without NOT change nothing, as the next row, with the bare
                 // [C,N], gives the same result.
                 EXPECT_EQ(q.getAtom(0).type, QueryMolecule::OP_OR);
                 EXPECT_TRUE(admits(q, 6));
                 EXPECT_FALSE(admits(q, 8));
             }},
            {"1 [C,N] 0 0 0 0",
             [&](QueryMolecule& q) {
                 EXPECT_EQ(q.getAtom(0).type, QueryMolecule::OP_OR);
                 EXPECT_TRUE(admits(q, 6));
                 EXPECT_FALSE(admits(q, 8));
             }},
            {"1 [*] 0 0 0 0", [](QueryMolecule& q) { EXPECT_EQ(q.getAtom(0).type, QueryMolecule::OP_ATOM_ANY); }},
            {"1 * 0 0 0 0",
             [](QueryMolecule& q) {
                 // A bare star is a pseudo atom even in a query, because it can be the centre of a
                 // haptic bond. Only the bracketed [*] in the row before means any atom.
                 ASSERT_TRUE(q.isPseudoAtom(0));
                 EXPECT_STREQ(q.getPseudoAtom(0), "*");
             }},
            {"1 'Ph' 0 0 0 0",
             [](QueryMolecule& q) {
                 ASSERT_TRUE(q.isPseudoAtom(0));
                 // A query keeps the quote marks in the label, while the plain molecule read from
                 // the same line is labelled Ph.
                 EXPECT_STREQ(q.getPseudoAtom(0), "'Ph'");
             }},
            {"1 A 0 0 0 0",
             [&](QueryMolecule& q) {
                 // A excludes hydrogen but AH does not, which is why AH ends up without a
                 // constraint at all in the next row.
                 EXPECT_FALSE(admits(q, 1));
                 EXPECT_TRUE(admits(q, 6));
             }},
            {"1 AH 0 0 0 0", [](QueryMolecule& q) { EXPECT_EQ(q.getAtom(0).type, QueryMolecule::OP_NONE); }},
            {"1 Q 0 0 0 0",
             [&](QueryMolecule& q) {
                 // Q rules out carbon as well as hydrogen, so nitrogen is the first element tried
                 // that is admitted. QH below lifts only the ban on hydrogen and still refuses
                 // carbon.
                 EXPECT_FALSE(admits(q, 1));
                 EXPECT_FALSE(admits(q, 6));
                 EXPECT_TRUE(admits(q, 7));
             }},
            {"1 QH 0 0 0 0",
             [&](QueryMolecule& q) {
                 EXPECT_TRUE(admits(q, 1));
                 EXPECT_FALSE(admits(q, 6));
             }},
            {"1 X 0 0 0 0",
             [&](QueryMolecule& q) {
                 // Element 17 is chlorine, tried as a representative halogen. The XH row below
                 // adds hydrogen to the same set.
                 EXPECT_TRUE(admits(q, 17));
                 EXPECT_FALSE(admits(q, 1));
                 EXPECT_FALSE(admits(q, 6));
             }},
            {"1 XH 0 0 0 0", [&](QueryMolecule& q) { EXPECT_TRUE(admits(q, 1)); }},
            {"1 M 0 0 0 0",
             [&](QueryMolecule& q) {
                 // Iron (26) stands for the metals. Hydrogen and the noble gas xenon (54) are
                 // tried to show that M is narrower than "anything but carbon"; MH then admits
                 // hydrogen too.
                 EXPECT_TRUE(admits(q, 26));
                 EXPECT_FALSE(admits(q, 1));
                 EXPECT_FALSE(admits(q, 54));
             }},
            {"1 MH 0 0 0 0",
             [&](QueryMolecule& q) {
                 EXPECT_TRUE(admits(q, 26));
                 EXPECT_TRUE(admits(q, 1));
                 EXPECT_FALSE(admits(q, 6));
             }},
            {"1 R# 0 0 0 0 RGROUPS=(1 2)", [](QueryMolecule& q) { EXPECT_EQ(q.getRSiteBits(0), 2u); }},
            {"1 C 0 0 0 0 CHG=-1", [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_CHARGE, -1, -1); }},
            {"1 C 0 0 0 0 MASS=13", [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_ISOTOPE, 13, 13); }},
            {"1 C 0 0 0 0 RAD=2", [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_RADICAL, 2, 2); }},
            {"1 C 0 0 0 0 SUBST=5", [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_SUBSTITUENTS, 5, 5); }},
            {"1 C 0 0 0 0 SUBST=7",
             [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_SUBSTITUENTS, 7, 100); }},
            {"1 C 0 0 0 0 SUBST=-1",
             [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_SUBSTITUENTS, 0, 0); }},
            {"1 C 0 0 0 0 SUBST=-2",
             [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN, 1, 1); }},
            {"1 C 0 0 0 0 RBCNT=3", [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_RING_BONDS, 3, 3); }},
            {"1 C 0 0 0 0 RBCNT=5",
             [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_RING_BONDS, 5, 100); }},
            {"1 C 0 0 0 0 RBCNT=-1",
             [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_RING_BONDS, 0, 0); }},
            {"1 C 0 0 0 0 RBCNT=-2",
             [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN, 0, 0); }},
            {"1 C 0 0 0 0 UNSAT=1",
             [](QueryMolecule& q) { EXPECT_TRUE(q.getAtom(0).hasConstraint(QueryMolecule::OP_ATOM_UNSATURATION)); }},
            {"1 C 0 0 0 0 UNSAT=0",
             [](QueryMolecule& q) { EXPECT_FALSE(q.getAtom(0).hasConstraint(QueryMolecule::OP_ATOM_UNSATURATION)); }},
            // hydrogen-count codes: -1 no hydrogens beyond those drawn, n at least n
            {"1 C 0 0 0 0 HCOUNT=-1", [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_TOTAL_H, 0, 0); }},
            {"1 C 0 0 0 0 HCOUNT=2", [](QueryMolecule& q) { expectRange(q, QueryMolecule::OP_ATOM_TOTAL_H, 2, 100); }},
        };
        for (const QueryAtomCase& c : cases)
        {
            SCOPED_TRACE(c.atom);
            QueryMolecule q;
            // a second atom bonded to the first, for the counts as drawn
            ASSERT_NO_THROW(loadQuery(molfile(ctab({c.atom, "2 C 1 0 0 0"}, {"1 1 1 2"})), q));
            ASSERT_EQ(q.vertexCount(), 2);
            // The bond to the second atom gives atom 0 one drawn substituent, so SUBST=-2 must
            // yield 1..1. A single bond between two atoms is in no ring, so RBCNT=-2 must yield
            // 0..0.
            c.check(q);
        }
    }

    TEST(MolfileV3000Loader, QueryBondTopologyAndStereoCare)
    {
        QueryMolecule q;
        // Bond type 6, single or aromatic, is itself allowed only in queries. STBOX is part of the
        // line to show that it is accepted; only the topology is checked afterwards.
        loadQuery(molfile(ctab({"1 C 0 0 0 0", "2 C 1 0 0 0"}, {"1 6 1 2 TOPO=1 STBOX=1"})), q);
        // The variable starts at 0 so that a call which returned true without writing the value
        // would still fail the comparison with 1.
        int topology = 0;
        EXPECT_TRUE(q.getBond(0).sureValue(QueryMolecule::OP_BOND_TOPOLOGY, topology));
        EXPECT_EQ(topology, 1);
    }

    // ------------------------------------------------------------------ bonds

    TEST(MolfileV3000Loader, ReadsBondOrdersAndDirections)
    {
        // The chain zigzags with a y offset of 0.5, so the coordinates alone would show a definite
        // arrangement at the double bonds 2-3 and 5-6. A parity of 0 can then only come from the
        // CFG marks.
        Molecule mol;
        // a wavy single bond at a double bond, and a double bond of either configuration
        loadPlain(molfile(ctab({"1 C 0 0 0 0", "2 C 1 0.5 0 0", "3 C 2 0 0 0", "4 O 3 0.5 0 0", "5 C 4 0 0 0",
                                "6 C 5 0.5 0 0", "7 N 6 0 0 0"},
                               {"1 1 2 1 CFG=2", "2 2 2 3", "3 1 3 4 DISP=WEDGEBEGIN", "4 1 4 5", "5 2 5 6 CFG=2",
                                "6 1 6 7"})),
                  mol);
        EXPECT_EQ(mol.getBondOrder(0), 1);
        // The wavy bond is written from atom 2 to atom 1, so it starts at an end of the double
        // bond 2-3. CFG=2 on a single bond gives direction 3 and also removes the configuration of
        // the neighbouring double bond.
        EXPECT_EQ(mol.getBondDirection(0), 3);
        EXPECT_EQ(mol.getBondOrder(1), 2);
        EXPECT_EQ(mol.cisTrans.getParity(1), 0);
        EXPECT_EQ(mol.getBondOrder(4), 2);
        // On a double bond CFG=2 is not a drawing direction: it says that the configuration is
        // open. The direction therefore stays 0 and only the parity tells of it.
        EXPECT_EQ(mol.getBondDirection(4), 0);
        EXPECT_EQ(mol.cisTrans.getParity(4), 0);
    }

    // ------------------------------------------------------------------ error messages

    struct ErrorCase
    {
        // Owned as a string because the texts are assembled at run time from temporaries; a
        // pointer into one of them would not outlive the row's construction.
        std::string text;
        bool query;
        // Written without the "molfile loader: " prefix, which the loop adds, except for messages
        // that already start with "molecule: " because the molecule class raises them.
        const char* message;
        Options options = Options();
    };

    // Two carbons and one bond line, which has to be numbered 1. The valid atom numbers are 1 and
    // 2, which is what the range messages for bonds refer to.
    std::string twoAtoms(const std::string& bond)
    {
        return molfile(ctab({"1 C 0 0 0 0", "2 C 1 0 0 0"}, {bond}));
    }

    TEST(MolfileV3000Loader, ReportsTheErrorsOfTheTable)
    {
        // Declares two atoms and no bonds and stops there, so rows can follow it with a missing or
        // wrongly closed ATOM block.
        const std::string counts = "M  V30 BEGIN CTAB\nM  V30 COUNTS 2 0 0 0 0\n";
        // A few rows pin down parsing rules. Property names are case sensitive and run up to the
        // equals sign, so "chg" and "CHG " with its blank are unknown. SUBST is refused in a plain
        // molecule even when query features are tolerated. A COUNTS line needs five numbers, and
        // an absurd atom count is refused on that line.
        const ErrorCase cases[] = {
            {oneAtom("1 [C,N] 0 0 0 0"), false, "atom list is allowed only for queries"},
            {oneAtom("1 XX[C] 0 0 0 0"), true, "bad word: XX"},
            {oneAtom("1 \"XX[C]\" 0 0 0 0"), true, "bad word: XX"},
            {oneAtom("1 \"NOT [C] 0 0 0 0"), true, "atom field without its closing quote: 1 \"NOT [C] 0 0 0 0"},
            {oneAtom("1 [C,A] 0 0 0 0"), true, "'A' inside atom list, if present, must be single"},
            {oneAtom("1 [A,C] 0 0 0 0"), true, "'A' inside atom list, if present, must be single"},
            {oneAtom("1 [*,N] 0 0 0 0"), true, "'A' inside atom list, if present, must be single"},
            {oneAtom("1 [N,Q] 0 0 0 0"), true, "'Q' inside atom list, if present, must be single"},
            {oneAtom("1 A 0 0 0 0"), false, "'A' atom is allowed only for queries"},
            {oneAtom("1 Q 0 0 0 0"), false, "'Q' atom is allowed only for queries"},
            {oneAtom("1 M 0 0 0 0"), false, "'M' atom is allowed only for queries"},
            {oneAtom("1 AH 0 0 0 0"), false, "'AH' atom is allowed only for queries"},
            {oneAtom("1 QH 0 0 0 0"), false, "'QH' atom is allowed only for queries"},
            {oneAtom("1 MH 0 0 0 0"), false, "'MH' atom is allowed only for queries"},
            {oneAtom("1 X 0 0 0 0"), false, "'X' atom is allowed only for queries"},
            {oneAtom("1 XH 0 0 0 0"), false, "'XH' atom is allowed only for queries"},
            {oneAtom("1 C 0 0 0 0 HCOUNT=1"), false, "H count is allowed only for queries"},
            {oneAtom("1 C 0 0 0 0 HCOUNT=0"), true, "invalid HCOUNT value: 0"},
            {oneAtom("1 C 0 0 0 0 HCOUNT=-2"), true, "invalid HCOUNT value: -2"},
            {oneAtom("1 C 0 0 0 0 SUBST=1"), false, "substitution count is allowed only for queries", {true, false}},
            {oneAtom("1 C 0 0 0 0 SUBST=-3"), true, "invalid SUBST value: -3"},
            {oneAtom("1 C 0 0 0 0 UNSAT=1"), false, "unsaturation flag is allowed only for queries"},
            {oneAtom("1 C 0 0 0 0 RBCNT=2"), false, "ring bond count is allowed only for queries"},
            {oneAtom("1 C 0 0 0 0 RBCNT=1"), true, "invalid RBCNT value: 1"},
            {oneAtom("1 C 0 0 0 0 RBCNT=-3"), true, "invalid RBCNT value: -3"},
            {oneAtom("1 C 0 0 0 0 FOO=1"), false, "unsupported property of CTAB3000: FOO"},
            {oneAtom("1 C 0 0 0 0 chg=1"), false, "unsupported property of CTAB3000: chg"},
            {oneAtom("1 C 0 0 0 0 CHG =1"), false, "unsupported property of CTAB3000: CHG "},
            {oneAtom("1 '' 0 0 0 0"), false, "empty pseudo-atom"},
            {oneAtom("1 C 0 0 0 0 RGROUPS=(1 1)"), false, "molecule: allowRGroupOnRSite(): atom #0 is not an r-site"},
            {twoAtoms("1 5 1 2"), false, "'single or double' bonds are allowed only for queries"},
            {twoAtoms("1 6 1 2"), false, "'single or aromatic' bonds are allowed only for queries"},
            {twoAtoms("1 7 1 2"), false, "'double or aromatic' bonds are allowed only for queries"},
            {twoAtoms("1 8 1 2"), false, "'any' bonds are allowed only for queries"},
            {twoAtoms("1 11 1 2"), false, "unknown bond type: 11"},
            {twoAtoms("1 3 1 2 CFG=2"), false, "unknown bond CFG=2 for the bond order 3"},
            {twoAtoms("1 1 1 2 CFG=0"), false, "unknown bond CFG=0"},
            {twoAtoms("1 1 1 2 CFG=4"), false, "unknown bond CFG=4"},
            {twoAtoms("1 1 1 2 STBOX=1"), false, "stereo care box is allowed only for queries"},
            {twoAtoms("1 1 1 2 TOPO=1"), false, "bond topology setting is allowed only for queries"},
            {twoAtoms("1 1 1 2 ATTACH=SOME"), false, "unknown ATTACH value in bond 1: SOME"},
            {twoAtoms("1 1 1 2 FOO=1"), false, "unsupported property of CTAB3000 (in BOND block): FOO"},
            {molfile(counts + "M  V30 END CTAB\n"), false, "Error reading ATOM block header"},
            {molfile(counts + "M  V30 BEGIN ATOM\n" + v30Lines({"1 C 0 0 0 0", "2 C 1 0 0 0"}) +
                     "M  V30 END BOND\nM  V30 END CTAB\n"),
             false, "Error reading ATOM block footer"},
            {molfile("M  V30 BEGIN CTAB\nM  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\n" +
                     v30Lines({"1 C 0 0 0 0", "2 C 1 0 0 0"}) + "M  V30 END ATOM\nM  V30 END CTAB\n"),
             false, "Error reading BOND block header"},
            {molfile("M  V30 BEGIN CTAB\nM  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\n" +
                     v30Lines({"1 C 0 0 0 0", "2 C 1 0 0 0"}) + "M  V30 END ATOM\nM  V30 BEGIN BOND\n" +
                     v30Lines({"1 1 1 2"}) + "M  V30 END ATOM\nM  V30 END CTAB\n"),
             false, "Error reading BOND block footer"},
            {molfile(ctab({"1 C 0 0 0 0"}, {},
                          "M  V30 BEGIN SGROUP\nM  V30 END SGROUP\nM  V30 BEGIN SGROUP\nM  V30 END SGROUP\n")),
             false, "SGROUP block has already been parsed"},
            {molfile(ctab({"1 C 0 0 0 0"}, {},
                          "M  V30 BEGIN COLLECTION\nM  V30 END COLLECTION\nM  V30 BEGIN COLLECTION\n"
                          "M  V30 END COLLECTION\n")),
             false, "COLLECTION block has already been parsed"},
            {molfile(ctab({"1 C 0 0 0 0"}, {}, "M  V30 LINKNODE 1 2 2 1 2 1 3\n")), false,
             "link nodes are not supported yet (M  V30 LINKNODE 1 2 2 1 2 1 3)"},
            {molfile(ctab({"1 C 0 0 0 0"}, {}, "M  V30 BEGIN OBJ3D\n")), false,
             "error reading CTAB block footer: M  V30 BEGIN OBJ3D"},
            {molfile("M  V30 BEGIN CTAX\n"), false, "error reading CTAB block header"},
            {molfile("M  V30 BEGIN CTAB\nM  V30 COUNT 1 0 0 0 0\n"), false, "error reading COUNTS line"},
            {molfile("M  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0\n"), false, "error parsing COUNTS line"},
            {molfile("M  V30 BEGIN CTAB\nM  V30 COUNTS -1 0 0 0 0\n"), false, "error parsing COUNTS line"},
            {molfile("M  V30 BEGIN CTAB\nM  V30 COUNTS 2000000000 0 0 0 0\n"), false, "error parsing COUNTS line"},
            {molfile("M  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\nM  V31 1 C 0 0 0 0\n"), false,
             "error reading multi-string in CTAB v3000"},
        };
        for (const ErrorCase& c : cases)
        {
            SCOPED_TRACE(c.text);
            // rfind with position 0 can only match at the very start, so this is a "starts with"
            // test that does not scan the rest. "molecule: allowRGroupOnRSite()..." is kept as it
            // stands, while "bad word: XX" becomes "molfile loader: bad word: XX".
            const std::string expected = std::string(c.message).rfind("molecule: ", 0) == 0
                                             ? std::string(c.message)
                                             : std::string("molfile loader: ") + c.message;
            EXPECT_EQ(failure(c.text, c.query, c.options), expected);
        }
    }

    // Declared ahead because the range test below already needs it, while its definition stands
    // with the R-group tests and relies on the same table helpers.
    std::string withRGroups(const std::string& blocks);

    TEST(MolfileV3000Loader, OutOfRangeNumbersFailCleanly)
    {
        // The numbers lie outside the 32-bit int range or name atoms that the table does not have.
        // They cover the places where a number could become an index or a size: bond ends, both
        // halves of an ATTCHORD pair, a hydrogen count and the atom count.
        const std::string texts[] = {
            twoAtoms("1 1 -99999999999 2"),
            twoAtoms("1 1 1 99999999999"),
            twoAtoms("1 1 1 3"),
            twoAtoms("1 1 1 1"),
            molfile(ctab({"1 R# 0 0 0 0 ATTCHORD=(2 2 -99999999999)", "2 C 1 0 0 0"}, {"1 1 1 2"})),
            molfile(ctab({"1 R# 0 0 0 0 ATTCHORD=(2 -99999999999 1)", "2 C 1 0 0 0"}, {"1 1 1 2"})),
            oneAtom("1 C 0 0 0 0 HCOUNT=99999999999"),
            molfile("M  V30 BEGIN CTAB\nM  V30 COUNTS 99999999999 0 0 0 0\n"),
        };
        for (const std::string& text : texts)
        {
            SCOPED_TRACE(text);
            // The returned message is deliberately ignored. These inputs only have to end in
            // success or in the toolkit's Exception; the exact wording is checked separately for
            // selected cases.
            for (bool query : {false, true})
                failure(text, query, {true, false});
        }
        EXPECT_EQ(failure(molfile(ctab({"1 R# 0 0 0 0 ATTCHORD=(2 2 3000000)", "2 C 1 0 0 0"}, {"1 1 1 2"})), false),
                  "molfile loader: ATTCHORD order 3000000 is outside 1..2");
        // Groups 33 and 0 lie just outside the range 1..32, which matches the one bit per group
        // used for R-sites.
        EXPECT_EQ(failure(withRGroups("M  V30 BEGIN RGROUP 33\n"), false), "molfile loader: can not read rgroup index");
        EXPECT_EQ(failure(withRGroups("M  V30 BEGIN RGROUP 0\n"), false), "molfile loader: can not read rgroup index");
    }

    TEST(MolfileV3000Loader, EmptyTableWithoutAtomBlockLoads)
    {
        Molecule mol;
        // The ATOM block may be missing only when COUNTS declares no atoms. With two declared, the
        // same omission is the "Error reading ATOM block header" case above.
        ASSERT_NO_THROW(loadPlain(molfile("M  V30 BEGIN CTAB\nM  V30 COUNTS 0 0 0 0 0\nM  V30 END CTAB\n"), mol));
        EXPECT_EQ(mol.vertexCount(), 0);
    }

    TEST(MolfileV3000Loader, TruncatedTableFailsWithTheScannersError)
    {
        // Built from HEADER directly, since the molfile helper would append "M  END". The text
        // stops in the middle of an atom line without a newline, so the input runs out while the
        // loader is still asking for more.
        const std::string text = HEADER + "M  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\nM  V30 1 C 0 0";
        const std::string message = failure(text, false);
        // Only the prefix is compared: the error must come from the scanner that ran dry, whatever
        // its exact wording.
        EXPECT_EQ(message.rfind("scanner: ", 0), 0u) << message;
    }

    // ------------------------------------------------------------------ S-groups

    SGroup& onlySGroup(BaseMolecule& mol)
    {
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so do not
        // fit a function that returns a reference. The reference points into the molecule, which
        // must outlive its use.
        EXPECT_EQ(mol.sgroups.getSGroupCount(), 1);
        return mol.sgroups.getSGroup(mol.sgroups.begin());
    }

    std::string withSGroups(const std::vector<std::string>& lines)
    {
        // A chain C-C-O-N-S with five atoms and four bonds. The expected messages below depend on
        // these sizes: atoms are valid in 1..5 and bonds in 1..4. Lines are given without prefix,
        // and a line ending in "-" is continued by the next one.
        return molfile(ctab({"1 C 0 0 0 0", "2 C 1 0 0 0", "3 O 2 0 0 0", "4 N 3 0 0 0", "5 S 4 0 0 0"},
                            {"1 1 1 2", "2 1 2 3", "3 1 3 4", "4 1 4 5"},
                            "M  V30 BEGIN SGROUP\n" + v30Lines(lines) + "M  V30 END SGROUP\n"));
    }

    std::string text(const Array<char>& a)
    {
        // An empty array is handled first so that its pointer is not read. A filled one has to end
        // with a zero byte, because the string constructor reads up to it.
        return a.size() == 0 ? std::string() : std::string(a.ptr());
    }

    // A number that an int cannot hold, or an atom or bond number outside the table, is
    // the loader's error: never a value cut to the int limits or wrapped around.
    TEST(MolfileV3000Loader, NumbersThatDoNotFitAreErrors)
    {
        const std::string outOfRange = "molfile loader: number out of range: ";
        const struct
        {
            std::string text;
            std::string message;
        } cases[] = {
            {oneAtom("1 C 0 0 0 0 CHG=99999999999"), outOfRange + "99999999999"},
            {oneAtom("1 C 0 0 0 0 CHG=-2147483649"), outOfRange + "-2147483649"},
            {oneAtom("1 C 0 0 0 0 MASS=4294967309"), outOfRange + "4294967309"},
            {oneAtom("1 C 0 0 0 0 RAD=2147483648"), outOfRange + "2147483648"},
            {oneAtom("1 C 0 0 0 0 CHG=2147483647"), ""},
            {oneAtom("1 C 0 0 0 0 CHG=-2147483648"), ""},
            {twoAtoms("1 1 1 4294967298"), outOfRange + "4294967298"},
            {twoAtoms("1 1 1 98"), "molfile loader: bond 1 refers to atom 98, which is outside 1..2"},
            {twoAtoms("1 1 0 2"), "molfile loader: bond 1 refers to atom 0, which is outside 1..2"},
            {molfile("M  V30 BEGIN CTAB\nM  V30 COUNTS 4294967297 0 0 0 0\n"),
             "molfile loader: error parsing COUNTS line"},
            {withSGroups({"1 SUP 0 ATOMS=(1 6)"}), "molfile loader: ATOMS refers to atom 6, which is outside 1..5"},
            {withSGroups({"1 SUP 0 ATOMS=(1 0)"}), "molfile loader: ATOMS refers to atom 0, which is outside 1..5"},
            {withSGroups({"1 SUP 0 ATOMS=(1 4294967297)"}), outOfRange + "4294967297"},
            {withSGroups({"1 SUP 0 XBONDS=(1 5)"}), "molfile loader: XBONDS refers to bond 5, which is outside 1..4"},
            {withSGroups({"1 SRU 0 CBONDS=(1 -1)"}), "molfile loader: CBONDS refers to bond -1, which is outside 1..4"},
            {withSGroups({"1 MUL 0 PATOMS=(1 9)"}), "molfile loader: PATOMS refers to atom 9, which is outside 1..5"},
            {withSGroups({"1 MUL 0 MULT=99999999999"}), outOfRange + "99999999999"},
            {withSGroups({"1 SUP 0 CSTATE=(4 7 0.5 -1.5 0)"}),
             "molfile loader: CSTATE refers to bond 7, which is outside 1..4"},
            {withSGroups({"1 SUP 0 SAP=(3 9 0 Al)"}), "molfile loader: SAP refers to atom 9, which is outside 1..5"},
            {withSGroups({"1 SUP 0 SAP=(3 2 6 Al)"}), "molfile loader: SAP refers to atom 6, which is outside 1..5"},
            {withSGroups({"1 SUP 0 SAP=(3 2 0 Al)"}), ""},
            {molfile(ctab({"1 R# 0 0 0 0 ATTCHORD=(2 5 1)", "2 C 1 0 0 0"}, {"1 1 1 2"})),
             "molfile loader: ATTCHORD refers to atom 5, which is outside 1..2"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.text);
            // The plain and the query reading have to agree on the message, so neither path can
            // skip the range check.
            EXPECT_EQ(failure(c.text, false), c.message);
            EXPECT_EQ(failure(c.text, true), c.message);
        }
    }

    TEST(MolfileV3000Loader, ReadsSuperatomFields)
    {
        Molecule mol;
        // The second entry ends in "-", so the third continues the same group and both SAP fields
        // belong to it. The DEFAULT line is not a group of its own, and its CLASS=XX must not
        // replace the CLASS=AA that the group states itself.
        loadPlain(withSGroups({"DEFAULT CLASS=XX", "1 SUP 0 ATOMS=(2 2 3) XBONDS=(1 1) LABEL=\"two words\" CLASS=AA -",
                               "SAP=(3 2 0 Al) SAP=(3 3 1 Br) ESTATE=E CSTATE=(4 1 0.5 -1.5 0) SEQID=7 NATREPLACE=AA/G"}),
                  mol);
        SGroup& group = onlySGroup(mol);
        // The cast below is unchecked, so the type has to be asserted first; on a group of another
        // type it would read members that do not exist.
        ASSERT_EQ(group.type, SGroup::SG_TYPE_SUP);
        Superatom& sup = static_cast<Superatom&>(group);
        EXPECT_EQ(sup.id, 1);
        ASSERT_EQ(sup.atoms.size(), 2);
        // ATOMS=(2 2 3) is a count of 2 followed by atoms 2 and 3, stored from 0 as 1 and 2. Bond
        // 1 likewise becomes 0.
        EXPECT_EQ(sup.atoms[0], 1);
        EXPECT_EQ(sup.atoms[1], 2);
        ASSERT_EQ(sup.bonds.size(), 1);
        EXPECT_EQ(sup.bonds[0], 0);
        EXPECT_EQ(text(sup.label), "two words");
        EXPECT_EQ(text(sup.class_name), "AA");
        EXPECT_EQ(text(sup.natreplace), "AA/G");
        EXPECT_EQ(sup.seqid.get(), 7);
        // ESTATE=E gives 0, while the ESTATE=X row of the next test gives -1, so only the known
        // word switches the display option.
        EXPECT_EQ(sup.display_option.get(), 0);
        ASSERT_EQ(sup.bond_vectors.size(), 1);
        // CSTATE=(4 1 0.5 -1.5 0) holds four values: the bond number, stored from 0, and the three
        // components of a vector.
        EXPECT_EQ(sup.bond_vectors[0].bond, 0);
        EXPECT_FLOAT_EQ(sup.bond_vectors[0].dir.x, 0.5f);
        EXPECT_FLOAT_EQ(sup.bond_vectors[0].dir.y, -1.5f);
        ASSERT_EQ(sup.attachment_points.size(), 2);
        // Attachment points are visited through begin and next rather than by counting, and they
        // come back in the order of the SAP fields.
        int k = sup.attachment_points.begin();
        EXPECT_EQ(sup.attachment_points.at(k).atom, 1);
        // In SAP=(3 2 0 Al) the 0 means that no atom leaves, stored as -1. In the second field the
        // leaving atom 1 is stored as 0, so the two cases stay distinct.
        EXPECT_EQ(sup.attachment_points.at(k).leaving_atom, -1);
        EXPECT_EQ(text(sup.attachment_points.at(k).id), "Al");
        k = sup.attachment_points.next(k);
        EXPECT_EQ(sup.attachment_points.at(k).leaving_atom, 0);
        EXPECT_EQ(text(sup.attachment_points.at(k).id), "Br");
    }

    TEST(MolfileV3000Loader, SGroupLineVariants)
    {
        struct Case
        {
            std::vector<std::string> lines;
            std::function<void(SGroup&)> check;
        };
        // The rows cover lenient spots in the group lines: a type word in lower case, a field that
        // does not suit the type (FIELDDATA on SUP), a stray word at the end, and DISPLAY, COMPNO
        // or XBCORR, which are accepted but not checked here.
        const Case cases[] = {
            {{"1 sup 0"},
             [](SGroup& g) {
                 EXPECT_EQ(g.type, SGroup::SG_TYPE_SUP);
                 EXPECT_EQ(g.id, 1);
                 EXPECT_EQ(g.atoms.size(), 0);
             }},
            {{"1 SUP 0 LABEL=Ph ESTATE=X"},
             [](SGroup& g) {
                 EXPECT_EQ(text(g.label), "Ph");
                 EXPECT_EQ(g.display_option.get(), -1);
             }},
            {{"1 SUP 0 FIELDDATA=dropped CLASS=LGRP"},
             [](SGroup& g) { EXPECT_EQ(text(static_cast<Superatom&>(g).class_name), "LGRP"); }},
            {{"1 DAT 0 ATOMS=(1 1) FIELDNAME=\"my name\" FIELDINFO=info QUERYTYPE=MQ QUERYOP=\"<\" -",
              "FIELDDATA=\"first part\" FIELDDATA=second CBONDS=(1 2)"},
             [](SGroup& g) {
                 // The cast relies on the type word in the row's own line, here DAT; a changed
                 // line needs a changed cast.
                 DataSGroup& d = static_cast<DataSGroup&>(g);
                 EXPECT_EQ(text(d.field_name), "my name");
                 EXPECT_EQ(text(d.field_info), "info");
                 EXPECT_EQ(text(d.query_type), "MQ");
                 EXPECT_EQ(text(d.query_op), "<");
                 // Repeated FIELDDATA fields are joined with a newline between them, even though
                 // the second one is unquoted and stands on a continuation line.
                 EXPECT_EQ(text(d.field_data), "first part\nsecond");
                 ASSERT_EQ(d.cbonds.size(), 1);
                 EXPECT_EQ(d.cbonds[0], 1);
             }},
            {{"1 SRU 0 ATOMS=(1 2) CONNECT=HT SUBTYPE=ALT BRKTYP=PAREN BRKXYZ=(9 1 2 0 3 4 0 0 0 0) LABEL=n"},
             [](SGroup& g) {
                 RepeatingUnit& u = static_cast<RepeatingUnit&>(g);
                 EXPECT_EQ(u.connectivity.get(), RepeatingUnit::HEAD_TO_TAIL);
                 EXPECT_EQ(u.subtype.get(), 1);
                 EXPECT_EQ(u.bracket_style.get(), 1);
                 ASSERT_EQ(u.brackets.size(), 1);
                 // BRKXYZ holds nine numbers, three points of x, y and z. The first two points,
                 // (1,2) and (3,4), become the ends of one bracket; the third has no place in the
                 // stored pair.
                 EXPECT_FLOAT_EQ(u.brackets[0][0].x, 1.f);
                 EXPECT_FLOAT_EQ(u.brackets[0][0].y, 2.f);
                 EXPECT_FLOAT_EQ(u.brackets[0][1].x, 3.f);
                 EXPECT_FLOAT_EQ(u.brackets[0][1].y, 4.f);
                 EXPECT_EQ(text(u.label), "n");
             }},
            // unknown words leave the fields at their defaults
            {{"1 SRU 0 CONNECT=EU"},
             [](SGroup& g) {
                 // A freshly built object supplies the expected default, so the test still holds
                 // if the default value itself is changed.
                 RepeatingUnit fresh;
                 EXPECT_EQ(static_cast<RepeatingUnit&>(g).connectivity.get(), fresh.connectivity.get());
             }},
            {{"1 SRU 0 CONNECT=HH SUBTYPE=XXX BRKTYP=NONE"},
             [](SGroup& g) {
                 RepeatingUnit fresh;
                 // HH is a known word and must be applied even though the two fields after it are
                 // not recognised and leave their defaults untouched.
                 EXPECT_EQ(static_cast<RepeatingUnit&>(g).connectivity.get(), RepeatingUnit::HEAD_TO_HEAD);
                 EXPECT_EQ(g.subtype.get(), fresh.subtype.get());
                 EXPECT_EQ(g.bracket_style.get(), fresh.bracket_style.get());
             }},
            {{"1 MUL 0 ATOMS=(2 1 2) PATOMS=(1 1) MULT=2 XBHEAD=(2 1 2) XBCORR=(2 1 1.5) COMPNO=3 DISPLAY=x"},
             [](SGroup& g) {
                 MultipleGroup& m = static_cast<MultipleGroup&>(g);
                 EXPECT_EQ(m.multiplier.get(), 2);
                 ASSERT_EQ(m.parent_atoms.size(), 1);
                 // Parent atoms follow the same rule as other atom lists: the leading 1 is the
                 // count, and atom 1 is stored as 0.
                 EXPECT_EQ(m.parent_atoms[0], 0);
                 EXPECT_EQ(m.atoms.size(), 2);
             }},
            {{"1 GEN 0 ATOMS=(1 1) trailing"}, [](SGroup& g) { EXPECT_EQ(g.atoms.size(), 1); }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.lines[0]);
            Molecule mol;
            // The molecule is new for each row, so a group count of 1 in onlySGroup cannot be met
            // by leftovers of an earlier row.
            ASSERT_NO_THROW(loadPlain(withSGroups(c.lines), mol));
            c.check(onlySGroup(mol));
        }
    }

    TEST(MolfileV3000Loader, ResolvesSGroupParents)
    {
        Molecule mol;
        loadPlain(withSGroups({"1 SUP 0 ATOMS=(1 1)", "2 DAT 0 ATOMS=(1 1) PARENT=1 FIELDNAME=x"}), mol);
        ASSERT_EQ(mol.sgroups.getSGroupCount(), 2);
        const int first = mol.sgroups.begin();
        const int second = mol.sgroups.next(first);
        // PARENT=1 names the number written at the start of the parent's line. What is stored is
        // the parent's index in the collection of groups, which is why it is compared with first
        // and not with 1.
        EXPECT_EQ(mol.sgroups.getSGroup(second).parent_index.get(), first);
    }

    TEST(MolfileV3000Loader, ReadsDataGroupDisplay)
    {
        struct Case
        {
            const char* display;
            bool position;
            int chars; // -1: not set
            char tag;  // 0: not set
            int location; // 0: not set
            bool detached;
        };
        // The text is laid out by columns: two numbers of ten characters each, then the flag
        // letters, the number of characters, the tag and the location. The first flag, D or A,
        // decides whether the text is detached. ALL stands for no limit and is stored as 0.
        const Case cases[] = {
            {"    1.5000    2.2500    DAU   ALL       T  5", true, 0, 'T', 5, true},
            {"    1.5000    2.2500    AR      5       Q  9", true, 5, 'Q', 9, false},
            {"    1.5000    2.2500", true, -1, 0, 0, false},
            // a short text: the flags after blanks, the tag after up to 3 + 5 blanks
            {"    1.5000    2.2500 DA  12 X", true, 12, 'X', 0, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.display);
            Molecule mol;
            // The quotes are required because the value contains blanks, and the leading ones
            // count as columns.
            ASSERT_NO_THROW(loadPlain(withSGroups({std::string("1 DAT 0 ATOMS=(1 1) FIELDDISP=\"") + c.display + "\""}), mol));
            DataSGroup& d = static_cast<DataSGroup&>(onlySGroup(mol));
            ASSERT_TRUE(d.display_pos.hasValue());
            EXPECT_FLOAT_EQ(d.display_pos.get().x, 1.5f);
            EXPECT_FLOAT_EQ(d.display_pos.get().y, 2.25f);
            EXPECT_EQ(d.detached, c.detached);
            // fields the text does not reach keep their defaults
            DataSGroup fresh;
            // A count of 0 is a real result, produced by ALL, so "not set" needs the separate mark
            // -1. For the tag and the location 0 is free to play that part.
            EXPECT_EQ(d.displayed_chars.get(), c.chars < 0 ? fresh.displayed_chars.get() : c.chars);
            EXPECT_EQ(d.tag.get(), c.tag == 0 ? fresh.tag.get() : c.tag);
            EXPECT_EQ(d.dasp_pos.get(), c.location == 0 ? fresh.dasp_pos.get() : c.location);
        }
    }

    TEST(MolfileV3000Loader, ReportsSGroupErrors)
    {
        const struct
        {
            std::vector<std::string> lines;
            const char* message;
        } cases[] = {
            {{"1 SUP 0 SAP=(2 5 0)"}, "molfile loader: SAP number is 2 (must be 3)"},
            {{"1 SUP 0 CSTATE=(3 1 0 0)"}, "molfile loader: CSTATE number is 3 (must be 4)"},
            {{"1 SRU 0 BRKXYZ=(8 1 2 0 3 4 0 0 0)"}, "molfile loader: BRKXYZ number is 8 (must be 9)"},
            {{"1 XYZ 0"}, "molecule sgroups: Unknown SGroup type = XYZ"},
            {{"1 DAT 0 FIELDDISP=\"    1.5000    2.2500    XAU   ALL        T  5\""},
             "molfile loader: Expected 'A' or 'D' but got 'X'."},
            {{"1 DAT 0 FIELDDISP=\"    1.5000    2.2500    DXU   ALL        T  5\""},
             "molfile loader: Expected 'A' or 'R' but got 'X'."},
            {{"1 DAT 0 FIELDDISP=\"    1.5000    2.2500    DAX   ALL        T  5\""},
             "molfile loader: Expected 'U' or ' ' but got 'X'."},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.lines[0]);
            EXPECT_EQ(failure(withSGroups(c.lines), false), c.message);
        }
    }

    // ------------------------------------------------------------------ collections

    // A carbon with a wedge to F and plain bonds to Cl and Br: one stereocentre.
    std::string chiralCentre(const std::string& collections, int chiral = 0)
    {
        // The three neighbours are drawn 120 degrees apart, and the wedge (CFG=1) starts at the
        // carbon. With three different neighbours and one implicit hydrogen this gives atom 0 a
        // configuration. Collection lines have to be complete, with prefix and newline; an empty
        // string leaves out the block.
        return molfile(ctab({"1 C 0 0 0 0", "2 F 0 1 0 0", "3 Cl -0.866 -0.5 0 0", "4 Br 0.866 -0.5 0 0"},
                            {"1 1 1 2 CFG=1", "2 1 1 3", "3 1 1 4"},
                            collections.empty() ? "" : "M  V30 BEGIN COLLECTION\n" + collections + "M  V30 END COLLECTION\n",
                            chiral));
    }

    TEST(MolfileV3000Loader, StereoCollectionsSetTypesAndGroups)
    {
        const struct
        {
            std::string collections;
            int chiral;
            int type;
            int group;
        } cases[] = {
            {"", 0, 2, 1},
            {"", 1, 4, -1},
            {"M  V30 MDLV30/STEABS ATOMS=(1 1)\n", 0, 4, 0},
            {"M  V30 MDLV30/STERAC2 ATOMS=(1 1)\n", 1, 2, 2},
            {"M  V30 MDLV30/STEREL3 ATOMS=(1 1)\n", 0, 3, 3},
            {"M  V30 MDLV30/STERAC2 ATOMS=(1 1)\nM  V30 MDLV30/STEREL4 ATOMS=(1 1)\n", 0, 3, 4},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.collections);
            Molecule mol;
            ASSERT_NO_THROW(loadPlain(chiralCentre(c.collections, c.chiral), mol));
            // Type and group are asked for only once the centre is known to exist, since a lost
            // centre would make both queries meaningless.
            ASSERT_TRUE(mol.stereocenters.exists(0));
            EXPECT_EQ(mol.stereocenters.getType(0), c.type);
            if (c.group >= 0)
            {
                EXPECT_EQ(mol.stereocenters.getGroup(0), c.group);
            }
        }
    }

    TEST(MolfileV3000Loader, HighlightingAndCustomCollections)
    {
        Molecule mol;
        // Highlights may be spread over several lines that add up: one names atoms 1 and 3, the
        // other bond 3, found at indices 0, 2 and 2. The unmarked atom and bond are checked too,
        // so highlighting too much would also be noticed.
        loadPlain(chiralCentre("M  V30 MDLV30/HILITE ATOMS=(2 1 3)\nM  V30 MDLV30/HILITE BONDS=(1 3)\n"
                               "M  V30 MDLV30/SET1 ATOMS=(1 2)\n"),
                  mol);
        EXPECT_TRUE(mol.isAtomHighlighted(0));
        EXPECT_FALSE(mol.isAtomHighlighted(1));
        EXPECT_TRUE(mol.isAtomHighlighted(2));
        EXPECT_TRUE(mol.isBondHighlighted(2));
        EXPECT_FALSE(mol.isBondHighlighted(0));
        const int first = mol.customCollections.begin();
        ASSERT_NE(first, mol.customCollections.end());
        // A collection with a name the loader does not interpret is kept as its line text without
        // the "M  V30 " prefix. Its atom numbers therefore remain counted from 1.
        EXPECT_STREQ(mol.customCollections.at(first), "MDLV30/SET1 ATOMS=(1 2)");
        EXPECT_EQ(mol.customCollections.next(first), mol.customCollections.end());
    }

    TEST(MolfileV3000Loader, ReportsCollectionErrors)
    {
        EXPECT_EQ(failure(chiralCentre("M  V30 MDLV30/HILITE RINGS=(1 4)\n"), false),
                  "molfile loader: unknown highlighted object: RINGS");
        // Atom 9 is turned into index 8 and then refused by the array of four entries. That is why
        // this message has the array's prefix and not the range wording used for S-groups and
        // bonds.
        EXPECT_EQ(failure(chiralCentre("M  V30 MDLV30/HILITE ATOMS=(1 9)\n"), false), "array: invalid index 8 (size=4)");
        EXPECT_EQ(failure(chiralCentre("M  V30 MDLV30/STEABS ATOMS=(1 9)\n"), false), "array: invalid index 8 (size=4)");
        // Atom 2 is the fluorine, which exists but is no stereocentre. The message counts from 0
        // and calls it #1.
        EXPECT_EQ(failure(chiralCentre("M  V30 MDLV30/STEABS ATOMS=(1 2)\n"), false),
                  "molfile loader: stereo type specified for atom #1, but the bond directions does not say that it is a "
                  "stereocenter");
    }

    // ------------------------------------------------------------------ R-groups

    std::string member(const std::string& atom)
    {
        // A nested connection table without file header or "M  END", as an R-group block expects
        // it. The given atom must be numbered 1; it is bonded to a carbon so that it can carry an
        // attachment point.
        return ctab({atom, "2 C 1 0 0 0"}, {"1 1 1 2"});
    }

    std::string withRGroups(const std::string& blocks)
    {
        // The main table refers to group 1 through its R-site. The blocks follow END CTAB and have
        // to be complete lines, because nothing is added to them.
        return molfile(ctab({"1 R# 0 0 0 0 RGROUPS=(1 1)", "2 C 1 0 0 0"}, {"1 1 1 2"}), blocks);
    }

    TEST(MolfileV3000Loader, ReadsRGroupBlocks)
    {
        Molecule mol;
        // RLOGIC 0 1 1,3-5 reads as: no if-then group, rest-H set, and the occurrence list
        // "1,3-5". Two connection tables in one RGROUP block become two fragments of the same
        // group.
        loadPlain(withRGroups("M  V30 BEGIN RGROUP 1\nM  V30 RLOGIC 0 1 1,3-5\n" + member("1 N 0 0 0 0 ATTCHPT=1") +
                              member("1 O 0 0 0 0 ATTCHPT=1") + "M  V30 END RGROUP\n"),
                  mol);
        ASSERT_EQ(mol.rgroups.getRGroupCount(), 1);
        RGroup& rgroup = mol.rgroups.getRGroup(1);
        EXPECT_EQ(rgroup.if_then, 0);
        EXPECT_EQ(rgroup.rest_h, 1);
        // The list is stored by ranges and not by single numbers: "1" and "3-5" make two entries,
        // where counting values would make four.
        EXPECT_EQ(rgroup.occurrence.size(), 2);
        ASSERT_EQ(rgroup.fragments.size(), 2);
        int k = rgroup.fragments.begin();
        EXPECT_EQ(rgroup.fragments.at(k).getAtomNumber(0), 7);
        // The first argument is the attachment point number from the file, counted from 1, while
        // the returned atom index is counted from 0.
        EXPECT_EQ(rgroup.fragments.at(k).getAttachmentPoint(1, 0), 0);
        k = rgroup.fragments.next(k);
        EXPECT_EQ(rgroup.fragments.at(k).getAtomNumber(0), 8);
    }

    TEST(MolfileV3000Loader, RGroupLogicWithoutOccurrenceAndQueryMembers)
    {
        QueryMolecule q;
        loadQuery(withRGroups("M  V30 BEGIN RGROUP 2\nM  V30 RLOGIC 1 0\n" + member("1 [N,O] 0 0 0 0") +
                              "M  V30 END RGROUP\n"),
                  q);
        // The text holds a single RGROUP block, for group 2, yet the count is 2. So the count is
        // not the number of blocks read.
        ASSERT_EQ(q.rgroups.getRGroupCount(), 2);
        RGroup& rgroup = q.rgroups.getRGroup(2);
        EXPECT_EQ(rgroup.if_then, 1);
        // RLOGIC 1 0 ends after two numbers; a missing occurrence list is accepted and leaves the
        // ranges empty.
        EXPECT_EQ(rgroup.occurrence.size(), 0);
        ASSERT_EQ(rgroup.fragments.size(), 1);
        // Members take the kind of the main molecule. Read as a plain fragment, the list [N,O]
        // would be refused.
        EXPECT_TRUE(rgroup.fragments.at(rgroup.fragments.begin()).isQueryMolecule());
    }

    TEST(MolfileV3000Loader, ReportsRGroupErrors)
    {
        const struct
        {
            std::string blocks;
            const char* message;
            Options options = Options();
        } cases[] = {
            {"M  V30 BEGIN RGROUP 1\nM  V30 RLOGIC 0 0\nM  V30 BEGIN CTAB \nM  V30 END RGROUP\n",
             "unexpected string in rgroup: M  V30 BEGIN CTAB "},
            {"M  V30 BEGIN RGROUP 1\nM  V30 RLOGIC 0 0\nM  V30 END RGROUP\nM  V30 1 SUP 0\n",
             "unexpected string in rgroup: M  V30 1 SUP 0"},
            {"M  V30 BEGIN RGROUP x\n", "can not read rgroup index"},
            {"M  V30 BEGIN RGROUP 1\nM  V30 LOGIC 0 0\n", "Error reading RGROUP block"},
            // members are read with default options, whatever the main loader's
            {"M  V30 BEGIN RGROUP 1\nM  V30 RLOGIC 0 0\n" + member("1 N 0 0 0 0 UNSAT=1") + "M  V30 END RGROUP\n",
             "unsaturation flag is allowed only for queries", {true, false}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.blocks);
            EXPECT_EQ(failure(withRGroups(c.blocks), false, c.options), std::string("molfile loader: ") + c.message);
        }
    }

    // ------------------------------------------------------------------ haptic bonds

    // Iron (atom 1), two five-membered rings (2-6, 7-11) and the given extra atoms and bonds.
    std::string sandwich(const std::vector<std::string>& extra_atoms, const std::vector<std::string>& extra_bonds)
    {
        // The numbering is fixed: iron is 1, the first ring 2 to 6, the second 7 to 11. Extra
        // atoms therefore bring their own numbers from 12 on, and the bonds in the tests refer to
        // these numbers directly.
        std::vector<std::string> atoms = {"1 Fe 0 0 0 0"};
        for (int i = 0; i < 10; i++)
            atoms.push_back(std::to_string(i + 2) + " C " + std::to_string(i % 5) + " " + (i < 5 ? "1" : "-1") + " 0 0");
        atoms.insert(atoms.end(), extra_atoms.begin(), extra_atoms.end());
        std::vector<std::string> bonds;
        for (int ring = 0; ring < 2; ring++)
        {
            for (int i = 0; i < 5; i++)
            {
                const int a = 2 + ring * 5 + i;
                // The modulo closes each ring. For i = 4 in the first ring a is 6 and b is 2 + 0 +
                // 5 % 5 = 2; in the second ring atom 11 is joined to atom 7 in the same way.
                const int b = 2 + ring * 5 + (i + 1) % 5;
                bonds.push_back(std::to_string(bonds.size() + 1) + " 1 " + std::to_string(a) + " " + std::to_string(b));
            }
        }
        // Extra bonds are given without a number, starting with their type, and are numbered here
        // from 11 after the ten ring bonds. "9 1 12 ..." becomes "11 9 1 12 ...".
        for (const std::string& bond : extra_bonds)
            bonds.push_back(std::to_string(bonds.size() + 1) + " " + bond);
        return molfile(ctab(atoms, bonds));
    }

    TEST(MolfileV3000Loader, FerroceneStarAtomsBecomeHapticBonds)
    {
        Molecule mol;
        // The star stands second in one bond and first in the other, since either end may be the
        // centre of the ring. Type 9 with ENDPTS marks the haptic bond, and the list starts with
        // its count of 5.
        loadPlain(sandwich({"12 * 2 1 0 0", "13 * 2 -1 0 0"},
                           {"9 1 12 ENDPTS=(5 2 3 4 5 6) ATTACH=ALL", "9 13 1 ENDPTS=(5 7 8 9 10 11) ATTACH=ALL"}),
                  mol);
        // Thirteen atoms were written; with ATTACH=ALL the two stars only stand for their rings
        // and are removed, which leaves iron and ten carbons.
        EXPECT_EQ(mol.vertexCount(), 11);
        EXPECT_EQ(mol.attachmentGroups.groupCount(), 2);
        ASSERT_EQ(mol.hapticBonds.count(), 2);
        for (int i = mol.hapticBonds.begin(); i != mol.hapticBonds.end(); i = mol.hapticBonds.next(i))
        {
            const HapticBond& bond = mol.hapticBonds.at(i);
            EXPECT_EQ(bond.type(), BaseMolecule::HAPTIC_ATTACH_ALL);
            // The metal may be either end of the bond, so the test picks whichever end is an atom
            // instead of relying on the order.
            const HapticBond::Endpoint& atom_end = bond.begin().isAtom() ? bond.begin() : bond.end();
            EXPECT_EQ(atom_end.index, 0);
        }
    }

    TEST(MolfileV3000Loader, HapticAttachModesAndAnchors)
    {
        {
            // ANY: the star stays and anchors its group
            Molecule mol;
            loadPlain(sandwich({"12 * 2 1 0 0"}, {"9 1 12 ENDPTS=(2 2 3) ATTACH=ANY"}), mol);
            EXPECT_EQ(mol.vertexCount(), 12);
            ASSERT_EQ(mol.hapticBonds.count(), 1);
            EXPECT_EQ(mol.hapticBonds.at(mol.hapticBonds.begin()).type(), BaseMolecule::HAPTIC_ATTACH_ANY);
            ASSERT_EQ(mol.attachmentGroups.groupCount(), 1);
            // The star is atom 12 of the file. It keeps its place as index 11, so here the anchor
            // is an atom of the molecule and not a placeholder that disappears.
            EXPECT_EQ(mol.attachmentGroups.group(mol.attachmentGroups.begin()).anchorAtom(), 11);
        }
        {
            // two ordinary ends: the second anchors the group, the first is the partner
            Molecule mol;
            loadPlain(sandwich({}, {"9 1 7 ENDPTS=(3 2 3 4)"}), mol);
            ASSERT_EQ(mol.attachmentGroups.groupCount(), 1);
            const AttachmentGroup& group = mol.attachmentGroups.group(mol.attachmentGroups.begin());
            // Atom 7 is the second end and becomes the anchor, index 6. Atom 1 is left as the
            // partner, index 0, and neither of them is among the listed atoms.
            EXPECT_EQ(group.anchorAtom(), 6);
            // The extra parentheses are needed: the preprocessor does not treat braces as grouping
            // and would split the macro's arguments at the commas of the list.
            EXPECT_EQ(group.atoms(), (std::vector<int>{1, 2, 3}));
            const HapticBond& bond = mol.hapticBonds.at(mol.hapticBonds.begin());
            const HapticBond::Endpoint& atom_end = bond.begin().isAtom() ? bond.begin() : bond.end();
            EXPECT_EQ(atom_end.index, 0);
        }
        {
            // one star bound to two metals over the same set shares one group
            Molecule mol;
            // The second list names the same atoms in reverse order. Lists are compared as sets,
            // so both bonds lead to one group; a different set on the same star is an error,
            // tested below.
            loadPlain(sandwich({"12 * 2 1 0 0", "13 Co 3 3 0 0"},
                               {"9 1 12 ENDPTS=(5 2 3 4 5 6)", "9 13 12 ENDPTS=(5 6 5 4 3 2) ATTACH=ALL"}),
                      mol);
            EXPECT_EQ(mol.attachmentGroups.groupCount(), 1);
            EXPECT_EQ(mol.hapticBonds.count(), 2);
        }
    }

    TEST(MolfileV3000Loader, ReportsEndpointErrors)
    {
        // Without the optional cobalt the table has twelve atoms, hence the range 1..12. In
        // ENDPTS=(1 2 3) the count promises one atom, so a closing parenthesis is expected where
        // the 3 stands. The last row needs two bonds to one star, as the conflict only shows when
        // the second list is read.
        const struct
        {
            std::vector<std::string> atoms;
            std::vector<std::string> bonds;
            const char* message;
        } cases[] = {
            {{"12 * 2 1 0 0"}, {"9 1 12 ENDPTS=(0)"}, "ENDPTS lists 0 atoms"},
            {{"12 * 2 1 0 0"}, {"9 1 12 ENDPTS=(2 2 99)"}, "ENDPTS refers to atom 99, which is outside 1..12"},
            {{"12 * 2 1 0 0"}, {"9 1 12 ENDPTS=(2 0 2)"}, "ENDPTS refers to atom 0, which is outside 1..12"},
            {{"12 * 2 1 0 0"}, {"9 1 12 ENDPTS=(3 2 3 2)"}, "ENDPTS lists atom 2 twice"},
            {{"12 * 2 1 0 0"}, {"9 1 12 ENDPTS=(1 2 3)"}, "ENDPTS list of 1 atoms is not closed"},
            {{"12 * 2 1 0 0"}, {"9 1 12 ENDPTS=(2 2 3"}, "ENDPTS list of 2 atoms is not closed"},
            {{"12 * 2 1 0 0"}, {"9 1 12 ENDPTS=2"}, "ENDPTS must be a parenthesized list"},
            {{"12 * 2 1 0 0"}, {"9 1 12 ENDPTS=(2 1 2)"}, "ENDPTS lists atom 1, which is an end of the bond itself"},
            {{"12 * 2 1 0 0"}, {"9 1 12 ENDPTS=(2 12 2)"}, "ENDPTS lists atom 12, which is an end of the bond itself"},
            {{"12 * 2 1 0 0", "13 Co 3 3 0 0"},
             {"9 1 12 ENDPTS=(5 2 3 4 5 6)", "9 13 12 ENDPTS=(5 7 8 9 10 11)"},
             "star atom 12 is the centre of two different ENDPTS lists"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.bonds.back());
            EXPECT_EQ(failure(sandwich(c.atoms, c.bonds), false), std::string("molfile loader: ") + c.message);
        }
    }

    // ------------------------------------------------------------------ write, then read

    TEST(MolfileV3000Loader, ReadsWhatTheWriterWrites)
    {
        Molecule original;
        loadPlain(withSGroups({"1 SUP 0 ATOMS=(2 4 5) XBONDS=(1 3) LABEL=NS SAP=(3 4 3 Al)",
                               "2 DAT 0 ATOMS=(1 1) FIELDNAME=note FIELDDATA=\"some text\""}),
                  original);
        // Charge and isotope are set after loading, so the writer has to take them from the
        // molecule. Index 2 is the oxygen and index 0 the first carbon of the chain.
        original.setAtomCharge(2, -1);
        original.setAtomIsotope(0, 13);

        std::string written;
        StringOutput output(written);
        MolfileSaver saver(output);
        // The mode has to be chosen before saving. The assertion after the save makes sure that
        // the V3000 path really ran, since the test would otherwise say nothing about it.
        saver.format_mode = MolfileSaver::MODE_3000;
        saver.saveMolecule(original);
        ASSERT_NE(written.find("V3000"), std::string::npos) << written;

        Molecule copy;
        ASSERT_NO_THROW(loadPlain(written, copy)) << written;
        ASSERT_EQ(copy.vertexCount(), original.vertexCount());
        ASSERT_EQ(copy.edgeCount(), original.edgeCount());
        // Atoms are compared index by index, which works because none were removed from the
        // original and the copy is read in the written order.
        for (int i = 0; i < original.vertexCount(); i++)
        {
            EXPECT_EQ(copy.getAtomNumber(i), original.getAtomNumber(i));
            EXPECT_EQ(copy.getAtomCharge(i), original.getAtomCharge(i));
            EXPECT_EQ(copy.getAtomIsotope(i), original.getAtomIsotope(i));
        }
        ASSERT_EQ(copy.sgroups.getSGroupCount(), 2);
        // The two flags make the test independent of the order in which the groups come back, and
        // they catch the case where a group is found with the wrong type.
        bool seen_sup = false;
        bool seen_dat = false;
        for (int i = copy.sgroups.begin(); i != copy.sgroups.end(); i = copy.sgroups.next(i))
        {
            SGroup& group = copy.sgroups.getSGroup(i);
            if (group.type == SGroup::SG_TYPE_SUP)
            {
                seen_sup = true;
                EXPECT_EQ(text(group.label), "NS");
                EXPECT_EQ(group.atoms.size(), 2);
                EXPECT_EQ(static_cast<Superatom&>(group).attachment_points.size(), 1);
            }
            if (group.type == SGroup::SG_TYPE_DAT)
            {
                seen_dat = true;
                EXPECT_EQ(text(static_cast<DataSGroup&>(group).field_data), "some text");
            }
        }
        EXPECT_TRUE(seen_sup);
        EXPECT_TRUE(seen_dat);
    }

    // Writes either kind of molecule to V3000 text. The date is left out so that two writes at
    // different moments can be compared as strings.
    std::string writeV3000(BaseMolecule& mol)
    {
        std::string written;
        StringOutput output(written);
        MolfileSaver saver(output);
        saver.format_mode = MolfileSaver::MODE_3000;
        saver.omit_date = true;
        if (mol.isQueryMolecule())
            saver.saveQueryMolecule(mol.asQueryMolecule());
        else
            saver.saveMolecule(mol.asMolecule());
        return written;
    }

    std::vector<std::string> fixtures();

    // Reading what the writer wrote and writing it again gives the same text.
    TEST(MolfileV3000Loader, WriteReadWriteIsStable)
    {
        // The skips below go by position in the fixture list: 2 is the R-group file and 4 the one
        // with query features. Inserting or reordering fixtures means adjusting these numbers.
        const std::vector<std::string> all = fixtures();
        for (size_t i = 0; i < all.size(); i++)
        {
            SCOPED_TRACE(all[i]);
            for (bool query : {false, true})
            {
                if (!query && i == 4)
                    continue; // a query-only fixture
                if (i == 2)
                    continue; // the writer does not write R-group definitions
                // Pointers to the base class let both branches share the comparison below; the
                // concrete type has to be created before loading, as the loader fills an existing
                // molecule.
                std::unique_ptr<BaseMolecule> first;
                std::unique_ptr<BaseMolecule> second;
                if (query)
                {
                    first = std::make_unique<QueryMolecule>();
                    second = std::make_unique<QueryMolecule>();
                    loadQuery(all[i], first->asQueryMolecule());
                }
                else
                {
                    first = std::make_unique<Molecule>();
                    second = std::make_unique<Molecule>();
                    loadPlain(all[i], first->asMolecule());
                }
                const std::string written = writeV3000(*first);
                if (query)
                {
                    ASSERT_NO_THROW(loadQuery(written, second->asQueryMolecule())) << written;
                }
                else
                {
                    ASSERT_NO_THROW(loadPlain(written, second->asMolecule())) << written;
                }
                // The second text is compared with the first text and not with the fixture,
                // because the writer may order or format fields differently from the hand-written
                // input.
                EXPECT_EQ(writeV3000(*second), written);
                // Equal texts alone would not show something that was already lost in the first
                // write, as it would be missing from both. Comparing the counts of the two
                // molecules closes that gap.
                EXPECT_EQ(second->vertexCount(), first->vertexCount());
                EXPECT_EQ(second->edgeCount(), first->edgeCount());
                EXPECT_EQ(second->sgroups.getSGroupCount(), first->sgroups.getSGroupCount());
                EXPECT_EQ(second->hapticBonds.count(), first->hapticBonds.count());
                EXPECT_EQ(second->rgroups.getRGroupCount(), first->rgroups.getRGroupCount());
            }
        }
    }

    // Real molecules written as V3000 read back with the same atoms, bonds and stereo.
    TEST(MolfileV3000Loader, ReadsV3000WrittenFromSdfRecords)
    {
        for (const char* name : {"/nci-200.sdf", "/pubchem-200.sdf"})
        {
            // Binary mode keeps the bytes as they are, including carriage returns, so the loader
            // sees the record exactly as it is stored.
            std::ifstream file(std::string(testData("")) + name, std::ios::binary);
            ASSERT_TRUE(file.good()) << name;
            // The parentheses around the first iterator keep the line from being parsed as a
            // function declaration.
            std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            int compared = 0;
            size_t start = 0;
            while (start < all.size())
            {
                // "$$$$" ends each SDF record. Text after the last separator belongs to no
                // complete record and ends the loop.
                size_t end = all.find("$$$$", start);
                if (end == std::string::npos)
                    break;
                const std::string record = all.substr(start, end - start);
                // Continues behind the newline of the separator line, so the next record begins
                // with its name line. If the file ends there, start is set to its size and the
                // loop stops.
                start = all.find('\n', end);
                start = start == std::string::npos ? all.size() : start + 1;

                Molecule original;
                try
                {
                    loadPlain(record, original);
                }
                catch (Exception&)
                {
                    continue; // records the V2000 reader refuses are not this test's subject
                }
                // The first line of a record is its name, which identifies the molecule in a
                // failure report.
                SCOPED_TRACE(record.substr(0, record.find('\n')));
                const std::string written = writeV3000(original);
                Molecule copy;
                ASSERT_NO_THROW(loadPlain(written, copy)) << written;
                ASSERT_EQ(copy.vertexCount(), original.vertexCount());
                ASSERT_EQ(copy.edgeCount(), original.edgeCount());
                for (int i = original.vertexBegin(); i != original.vertexEnd(); i = original.vertexNext(i))
                {
                    EXPECT_EQ(copy.getAtomNumber(i), original.getAtomNumber(i));
                    EXPECT_EQ(copy.getAtomCharge(i), original.getAtomCharge(i));
                    EXPECT_EQ(copy.getAtomIsotope(i), original.getAtomIsotope(i));
                    // Only the existence of a stereocentre is compared here; its further details
                    // are covered by the comparison of the two written texts below.
                    EXPECT_EQ(copy.stereocenters.exists(i), original.stereocenters.exists(i));
                }
                for (int b = original.edgeBegin(); b != original.edgeEnd(); b = original.edgeNext(b))
                {
                    EXPECT_EQ(copy.getBondOrder(b), original.getBondOrder(b));
                    EXPECT_EQ(copy.cisTrans.getParity(b), original.cisTrans.getParity(b));
                }
                EXPECT_EQ(writeV3000(copy), written);
                compared++;
            }
            // Refused records are skipped silently, so without this limit the test could pass with
            // hardly anything compared. More than 150 records of each file have to go through the
            // full cycle.
            EXPECT_GT(compared, 150) << name;
        }
    }

    // ------------------------------------------------------------------ bad input

    // Mutations per fixture in the robustness tests.
    constexpr int ROUNDS = 1500;

    // The position of each entry matters: 0 S-groups, 1 collections, 2 R-groups, 3 haptic bonds, 4
    // query features. The first four have to load as plain molecules too, and other tests pick
    // entries by these numbers. The mutation tests start from these texts, so a construct that
    // appears in none of them is not mutated either.
    std::vector<std::string> fixtures()
    {
        return {
            withSGroups({"1 SUP 0 ATOMS=(2 2 3) XBONDS=(1 1) LABEL=\"two words\" CLASS=AA SAP=(3 2 0 Al) "
                         "CSTATE=(4 1 0.5 -1.5 0)",
                         "2 DAT 0 ATOMS=(1 1) FIELDNAME=x FIELDDISP=\"    1.5000    2.2500    DAU   ALL        T  5\" "
                         "FIELDDATA=y PARENT=1",
                         "3 MUL 0 ATOMS=(2 4 5) PATOMS=(1 4) MULT=2 BRKXYZ=(9 1 2 0 3 4 0 0 0 0)"}),
            chiralCentre("M  V30 MDLV30/STERAC1 ATOMS=(1 1)\nM  V30 MDLV30/HILITE BONDS=(1 3)\n"
                         "M  V30 MDLV30/SET1 ATOMS=(1 2)\n"),
            withRGroups("M  V30 BEGIN RGROUP 1\nM  V30 RLOGIC 0 1 1,3-5\n" + member("1 N 0 0 0 0 ATTCHPT=1") +
                        "M  V30 END RGROUP\n"),
            sandwich({"12 * 2 1 0 0", "13 * 2 -1 0 0"},
                     {"9 1 12 ENDPTS=(5 2 3 4 5 6) ATTACH=ALL", "9 13 1 ENDPTS=(5 7 8 9 10 11) ATTACH=ANY"}),
            molfile(ctab({"1 NOT[C,N] 0 0 0 0 SUBST=-2 RBCNT=-2 HCOUNT=2", "2 C 1 0 0 0 CHG=1 MASS=13 RAD=2 VAL=4 -\nM  V30 CFG=1 STBOX=1 UNSAT=1", "3 R# 2 0 0 0 RGROUPS=(1 1) ATTCHORD=(2 2 1)", "4 C 3 0 0 0 CLASS=AA "
                          "ATTCHORD=(2 3 Al) SEQID=2"},
                         {"1 1 1 2 CFG=1 TOPO=1", "2 2 2 3 CFG=2 STBOX=1", "3 6 3 4 RXCTR=1"})),
        };
    }

    // Loads as a plain molecule and as a query; only the toolkit's own errors may come out.
    void loadBoth(const std::string& text)
    {
        // Query features are tolerated in both readings, so the plain one gets past fields such as
        // UNSAT and reaches more of the parser. Exceptions of another type are not caught and fail
        // the calling test.
        for (bool query : {false, true})
        {
            try
            {
                if (query)
                {
                    QueryMolecule q;
                    loadQuery(text, q, {true, false});
                }
                else
                {
                    Molecule mol;
                    loadPlain(text, mol, {true, false});
                }
            }
            catch (Exception&)
            {
            }
        }
    }

    TEST(MolfileV3000Loader, FixturesLoad)
    {
        const std::vector<std::string> all = fixtures();
        for (size_t i = 0; i < all.size(); i++)
        {
            SCOPED_TRACE(i);
            QueryMolecule q;
            // The mutation tests below accept an error as a valid outcome. If a fixture were
            // already broken, they would stop at the same early error each time and prove little,
            // so the unchanged texts are checked here.
            EXPECT_NO_THROW(loadQuery(all[i], q));
            if (i < 4)
            {
                Molecule mol;
                EXPECT_NO_THROW(loadPlain(all[i], mol));
            }
        }
    }

    TEST(MolfileV3000Loader, TruncatedInputFailsCleanly)
    {
        for (const std::string& fixture : fixtures())
        {
            // Tries each proper prefix, from the empty text up to the one that lacks only the last
            // character. The cut therefore falls once at each position, inside numbers, quotes and
            // lists as well as between lines.
            for (size_t length = 0; length < fixture.size(); length++)
                loadBoth(fixture.substr(0, length));
        }
    }

    TEST(MolfileV3000Loader, CorruptedInputFailsCleanly)
    {
        // The seed is fixed, so a failing input can be produced again. One generator serves all
        // fixtures in turn, so changing a fixture or the number of rounds also changes the
        // mutations that come after it.
        std::mt19937 random(20261215);
        // Characters with a meaning in the format, along with digits, letters used in its keywords
        // and two bytes above ASCII. Drawing from these hits the parser's branches far more often
        // than arbitrary bytes would.
        const char alphabet[] = " =()-\"'*#[],0123456789\n\rACDEGHLMNOQRSTUVX\x80\xff";
        for (const std::string& fixture : fixtures())
        {
            for (int round = 0; round < ROUNDS; round++)
            {
                std::string text = fixture;
                // One to three changes per round keep most of the text intact, so that parsing
                // gets far enough to meet them.
                const int flips = 1 + static_cast<int>(random() % 3);
                for (int k = 0; k < flips; k++)
                {
                    const size_t at = random() % text.size();
                    // Half of the changes come from the alphabet, whose closing zero byte is
                    // excluded by the "- 1", and half are arbitrary byte values.
                    if (random() % 2 == 0)
                        text[at] = alphabet[random() % (sizeof(alphabet) - 1)];
                    else
                        text[at] = static_cast<char>(random() % 256);
                }
                // The text is passed on as a zero-terminated string, so whatever follows a zero
                // byte would not be read; cutting here makes the string match what the loader
                // sees.
                if (text.find('\0') != std::string::npos)
                    text.erase(text.find('\0'));
                loadBoth(text);
            }
        }
    }

    std::vector<std::string> splitLines(const std::string& text)
    {
        // Each piece keeps its newline, so lines can be removed, copied or swapped and then simply
        // joined. The fixtures end in a newline, and joining their unchanged pieces gives the
        // original text back.
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size())
        {
            const size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start + 1));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }

    TEST(MolfileV3000Loader, ReshuffledLinesFailCleanly)
    {
        std::mt19937 random(4242);
        for (const std::string& fixture : fixtures())
        {
            const std::vector<std::string> lines = splitLines(fixture);
            for (int round = 0; round < ROUNDS; round++)
            {
                // Each round starts from the intact lines, so the result differs from the fixture
                // by a single operation and damage does not build up.
                std::vector<std::string> changed = lines;
                const size_t at = random() % changed.size();
                // The three cases drop a line, duplicate one at another place, or exchange two.
                // Each line stays well formed, so this tests wrong counts, missing headers and
                // footers, and blocks out of order, which changes to single characters rarely
                // produce.
                switch (random() % 3)
                {
                case 0:
                    changed.erase(changed.begin() + at);
                    break;
                case 1:
                    // The inserted line is an element of the vector being changed. The standard
                    // library supports that for inserting a single value, so no separate copy is
                    // needed.
                    changed.insert(changed.begin() + at, changed[random() % changed.size()]);
                    break;
                default:
                    // Both positions may turn out equal; the round then simply loads the unchanged
                    // fixture.
                    std::swap(changed[at], changed[random() % changed.size()]);
                    break;
                }
                std::string text;
                for (const std::string& line : changed)
                    text += line;
                loadBoth(text);
            }
        }
    }
}
