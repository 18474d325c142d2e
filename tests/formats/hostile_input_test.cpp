// Hostile input to the SMILES, SMARTS, Molfile and SD readers, the auto loader and the
// canonical SMILES writer: every row answers
// with its own error (or loads) while the peak memory grows by a bounded amount. The sizes
// are chosen so that deep recursion would crash and quadratic work would take minutes, so
// the rows need no timing of their own.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "base/array.h"
#include "base/base64.h"
#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "base/string_output.h"
#include "base/exception.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/molecule_auto_loader.h"
#include "formats/molfile_loader.h"
#include "formats/sdf_loader.h"
#include "formats/smiles_loader.h"
#include "formats_test_support.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // Selects the path that errorOf runs for a row. A new value needs a case in entryName and one
    // in errorOf: without the first its trace shows an empty name, and without the second the row
    // reads nothing and answers "no error".
    enum class Entry
    {
        Molecule,
        Query,
        Smarts,
        AutoMolecule,
        AutoQuery,
        Molfile,
        // Every record read; the answer is "<n> records" when nothing fails.
        SdRecords,
        // The SMILES read, then its canonical SMILES written.
        Canonical,
        // The same under a time-out of a few milliseconds.
        CanonicalTimeout,
    };

    // Names the call under test for the trace of a failing row. The switch has no default label,
    // so a compiler that checks enum switches can point out a value left without a name.
    const char* entryName(Entry entry)
    {
        switch (entry)
        {
        case Entry::Molecule:
            return "SmilesLoader::loadMolecule";
        case Entry::Query:
            return "SmilesLoader::loadQueryMolecule";
        case Entry::Smarts:
            return "SmilesLoader::loadSMARTS";
        case Entry::AutoMolecule:
            return "MoleculeAutoLoader::loadMolecule";
        case Entry::AutoQuery:
            return "MoleculeAutoLoader::loadQueryMolecule";
        case Entry::Molfile:
            return "MolfileLoader::loadMolecule";
        case Entry::SdRecords:
            return "SdfLoader::readNext";
        case Entry::Canonical:
            return "CanonicalSmilesSaver::saveMolecule";
        case Entry::CanonicalTimeout:
            return "CanonicalSmilesSaver::saveMolecule under a time-out";
        }
        // Reached just for a value without a case above; the function still has to return
        // something on that path.
        return "";
    }

    // The message of the load's error, or "no error".
    std::string errorOf(Entry entry, const std::string& input)
    {
        // An Exception becomes the answer of the row. An exception of an unrelated type is not
        // caught here, so it leaves errorOf and fails the test instead of being compared with the
        // expected text.
        try
        {
            // The length is passed along with the pointer because the gzip rows hold binary data,
            // in which a zero byte is ordinary content and not the end of the input.
            BufferScanner scanner(input.data(), static_cast<int>(input.size()));
            Molecule mol;
            QueryMolecule query;
            // Both loaders are built over the one scanner before the switch picks which of them
            // reads, and the Molfile and SD cases build a further loader over it. This works as
            // long as constructing a loader leaves the read position where it was.
            SmilesLoader smiles(scanner);
            MoleculeAutoLoader automatic(scanner);
            switch (entry)
            {
            case Entry::Molecule:
                smiles.loadMolecule(mol);
                break;
            case Entry::Query:
                smiles.loadQueryMolecule(query);
                break;
            case Entry::Smarts:
                smiles.loadSMARTS(query);
                break;
            case Entry::AutoMolecule:
                automatic.loadMolecule(mol);
                break;
            case Entry::AutoQuery:
                automatic.loadQueryMolecule(query);
                break;
            // The braces give the loader a scope of its own; without them the later case labels
            // would jump past its initialization, which C++ does not allow.
            case Entry::Molfile: {
                MolfileLoader molfile(scanner);
                molfile.loadMolecule(mol);
                break;
            }
            case Entry::SdRecords: {
                SdfLoader records(scanner);
                int count = 0;
                // An error in any record leaves the loop through the catch below, so its message
                // is the answer and the count so far is dropped. Three records read to the end
                // answer "3 records".
                while (!records.isEOF())
                {
                    records.readNext();
                    count++;
                }
                return std::to_string(count) + " records";
            }
            case Entry::Canonical:
            case Entry::CanonicalTimeout: {
                // The molecule is read before any time-out is set, so in the CanonicalTimeout rows
                // the 5 ms are spent on writing and not on parsing the long input.
                smiles.loadMolecule(mol);
                std::string text;
                StringOutput out(text);
                CanonicalSmilesSaver saver(out);
                if (entry == Entry::Canonical)
                    saver.saveMolecule(mol);
                else
                {
                    // The guard lives until the end of this block, so the handler covers
                    // saveMolecule alone and does not carry over into later rows. The 5 is in
                    // milliseconds and appears again in the expected text "The operation timed
                    // out: 5 ms"; change both together.
                    ScopedCancellationHandler guard(std::make_shared<TimeoutCancellationHandler>(5));
                    saver.saveMolecule(mol);
                }
                break;
            }
            }
        }
        catch (const Exception& e)
        {
            // The whole message is returned; the test then looks for the expected part in it.
            return e.message();
        }
        // Reached when the chosen load or save finishes without an exception. SdRecords does not
        // come here on success, since it returns its count.
        return "no error";
    }

    // The highest resident memory of the process so far, in kilobytes as Linux reports it. This
    // mark does not go down when memory is freed, so a difference of two readings shows just what
    // rises above every earlier peak: after a row that reached 300 MB, one that needs 200 MB shows
    // a growth of zero.
    long peakRssKb()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    // Joins times copies of text, so repeat("(C", 3) gives "(C(C(C" and a count of 0 gives an
    // empty string. The count must not be negative, because it is converted to an unsigned size
    // for the reservation.
    std::string repeat(const std::string& text, int times)
    {
        std::string out;
        // Reserving the full length first avoids repeated regrowth while the large inputs are put
        // together.
        out.reserve(text.size() * times);
        for (int i = 0; i < times; i++)
            out += text;
        return out;
    }

    // Does the same as the helper of this name in formats_test_support; unqualified calls in this
    // file reach this one.
    std::string base64(const std::string& bytes)
    {
        Array<char> out;
        Base64::encode(bytes.data(), static_cast<int>(bytes.size()), out);
        return std::string(out.ptr(), out.size());
    }

    // "C |RG:_R1={C |RG:_R1={ ... C ... }|}|": every fragment defines an R-group of its own.
    std::string nestedRGroups(int levels)
    {
        // The number of opened blocks equals levels: two levels give "C |RG:_R1={C
        // |RG:_R1={C}|}|". Each block is closed again, so the text is well formed and depth is the
        // one thing that can make it fail.
        return repeat("C |RG:_R1={", levels) + "C" + repeat("}|", levels);
    }

    // The fixed depths have functions of their own because Case::input is a plain function pointer
    // without arguments and cannot carry a number.
    std::string nestedRGroups20000()
    {
        return nestedRGroups(20000);
    }

    // The deepest nesting that must still load. Together with the 33-level input it pins the limit
    // from both sides.
    std::string nestedRGroups32()
    {
        return nestedRGroups(32);
    }

    // One level past the limit, the smallest depth that must be refused.
    std::string nestedRGroups33()
    {
        return nestedRGroups(33);
    }

    // The row expects the same nesting error as for the plain text, so the depth limit has to hold
    // after decompression too.
    std::string gzipNestedRGroups()
    {
        return formats_test_support::gzipText(nestedRGroups(20000));
    }

    // Two layers around the same text: the auto loader has to undo the base64 and then the gzip
    // before the nesting error can arise.
    std::string base64GzipNestedRGroups()
    {
        return base64(formats_test_support::gzipText(nestedRGroups(20000)));
    }

    // One R-group of many one-atom fragments at one level.
    std::string flatRGroups()
    {
        // The first {C} and 9,999 repeats make 10,000 fragments. The label list "_R1;" names the
        // first atom and leaves the second without a label, which ties the fragments to the "*".
        return "*C |$_R1;$,RG:_R1={C}" + repeat(",{C}", 9999) + "|";
    }

    // Each fragment carries a block with a fragment of its own, two levels everywhere.
    std::string flatNestedRGroups()
    {
        // 1 + 4,999 fragments, each with an inner block, but never more than two levels at once.
        // The row loads only if the reader counts the current depth; a count of all blocks opened
        // so far would pass 32 early in the text.
        return "*C |$_R1;$,RG:_R1={C |RG:_R2={N}|}" + repeat(",{C |RG:_R2={N}|}", 4999) + "|";
    }

    std::string manyPlusSigns()
    {
        // Each sign adds one to the charge, so the bound of 99 has to be checked for repeated
        // signs as well as for a written number such as "+99999999999".
        return "[C" + std::string(5000, '+') + "]";
    }

    std::string manyMinusSigns()
    {
        // The negative counterpart, which its row reads as SMARTS.
        return "[C" + std::string(5000, '-') + "]";
    }

    std::string longIsotope()
    {
        // No built-in integer type holds a number this long, so the expected "more than 999"
        // depends on the bound being applied while the digits are read.
        return "[" + std::string(100000, '9') + "C]";
    }

    // Atom 0 opens every ring number with a bond symbol, later atoms close them one by one.
    std::string manyOpenRings()
    {
        // With two rings in place of 99,999 the text is "C=%(1)=%(2)CC=%(1)C=%(2)". All rings are
        // open before the first one closes, and 99999 is also the largest ring number the reader
        // accepts.
        std::string text = "C";
        for (int n = 1; n <= 99999; n++)
            text += "=%(" + std::to_string(n) + ")";
        // This atom separates atom 0 from the first closing atom. Without it ring 1 would join two
        // atoms that the chain already bonds.
        text += "C";
        // Ring n closes while 100,000 - n rings are open. Looking through all open rings at each
        // closing would take about five billion steps in total, which is the quadratic work this
        // input brings out.
        for (int n = 1; n <= 99999; n++)
            text += "C=%(" + std::to_string(n) + ")";
        return text;
    }

    // The same rings opened and closed without bond symbols.
    std::string manyOpenBareRings()
    {
        // With two rings the text is "C%(1)%(2)CC%(1)C%(2)". Its row reads it as a query, where
        // the bond type has to be settled without a symbol at either end.
        std::string text = "C";
        for (int n = 1; n <= 99999; n++)
            text += "%(" + std::to_string(n) + ")";
        text += "C";
        for (int n = 1; n <= 99999; n++)
            text += "C%(" + std::to_string(n) + ")";
        return text;
    }

    std::string deepBranches()
    {
        // Three levels would be "C(C(C(C)))". The full text has 100,001 atoms and 100,000 branches
        // open at once, so a reader that recursed once per branch would need as many stack frames.
        return "C" + repeat("(C", 100000) + std::string(100000, ')');
    }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
    // Builds with a sanitizer or with assertions enabled run much slower, so they get a chain ten
    // times shorter. longChain, timedOutChain and polyphenylene all take their size from this
    // constant.
    constexpr int LONG_CHAIN = 20000;
#else
    // Keep this large enough for the time-out rows: if the writer could finish within 5 ms, they
    // would answer "no error" instead of the time-out message.
    constexpr int LONG_CHAIN = 200000;
#endif

    std::string longChain()
    {
        // The same text as timedOutChain. Without a handler it must finish, which shows that the
        // time-out row fails because of the handler and not because of the molecule.
        return std::string(LONG_CHAIN, 'C');
    }

    // A chain long enough that its canonical numbering takes far longer than the time-out.
    std::string timedOutChain()
    {
        return std::string(LONG_CHAIN, 'C');
    }

    // Para-linked benzene rings with a nitrogen in every seventh: a long polymer whose
    // partitions keep many symmetric cells open.
    std::string polyphenylene()
    {
        // A LONG_CHAIN of 200,000 gives 2,000 rings of six atoms, 12,001 atoms with the leading
        // carbon. The last two ring atoms stand in parentheses, so the next ring attaches to the
        // fourth atom, opposite the first. Nitrogen goes into rings 0, 7, 14 and so on.
        std::string text = "C";
        for (int k = 0; k < LONG_CHAIN / 100; k++)
            text += k % 7 == 0 ? "c1ccc(nc1)" : "c1ccc(cc1)";
        return text;
    }

    // A small Molfile with the given name line and property lines.
    std::string molfile(const std::string& name, const std::string& properties)
    {
        // The name fills the first header line, so it must not contain a line feed. Each property
        // line must bring its own, because "M  END" follows directly. The counts line states two
        // atoms and one bond, which is why a property that refers to atom 9 is out of range.
        return name + "\n  -HOSTILE-\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
               "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
               "    1.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
               "  1  2  1  0  0  0  0\n" +
               properties + "M  END\n";
    }

    // Records whose "$$$$" lines are missing: one after another, or with a data item between.
    std::string unclosedRecords()
    {
        // With no separator at all, "M  END" is followed at once by the name line of the next
        // record; the row still expects three records.
        return molfile("first", "") + molfile("second", "") + molfile("third", "");
    }

    std::string unclosedRecordsWithData()
    {
        // The blank line after each value ends the data item, so the next name line has to be
        // recognized as the start of a record. The third record has no data item.
        return molfile("first", "") + "> <ID>\n1\n\n" + molfile("second", "") + "> <ID>\n2\n\n" +
               molfile("third", "");
    }

    // Line feeds only, far more than one record may hold, gzip-compressed to a small input.
    std::string gzipLineFeeds()
    {
        // 64 << 20 is 67,108,864 bytes. The row hands the compressed bytes straight to SdfLoader,
        // so the size limit has to apply to the unpacked data, not to the length of the input.
        return formats_test_support::gzipText(std::string(64 << 20, '\n'));
    }

    std::string nestedRecursiveSmarts()
    {
        // Two levels would be "[$([$(C)])]": every level opens a bracket atom and a recursive
        // pattern inside it. The limit is 32 levels, as for R-group fragments, but with a message
        // of its own.
        return repeat("[$(", 20000) + "C" + repeat(")]", 20000);
    }

    // The same pattern for the auto loader's query path, which has to unpack it before the nesting
    // can be seen.
    std::string gzipNestedRecursiveSmarts()
    {
        return formats_test_support::gzipText(nestedRecursiveSmarts());
    }

    std::string nestedBrackets()
    {
        // The expected error names the second character, a '[' inside the atom that the first one
        // opened, so reading ends there and depth does not come into play.
        return std::string(100000, '[') + std::string(100000, ']');
    }

    std::string longPolymerUnit()
    {
        // The repeated unit has 1 + 200 + 1 = 202 atoms. A count of 1,000 is still allowed, but
        // 202,000 atoms exceed the bound of 100,000, so the error is about atoms and not about the
        // count. The two-atom unit of the row that loads makes just 2,000.
        return "*C{-}" + std::string(200, 'C') + "C{+nn=1000}*";
    }

    // One row of the table: the input, the path it takes and the answer expected from errorOf.
    struct Case
    {
        // Used in the failure trace alone; it does not affect the result.
        const char* behaviour;
        Entry entry;
        // A function and not a text, so that a large input exists only while its row runs. Lambdas
        // without captures convert to this type, which lets short inputs stand in the table
        // itself.
        std::string (*input)();
        // A part of the message, or "no error" for a load that succeeds.
        const char* error;
    };

    // Shared by the nesting rows, since the answer must not depend on whether the text came plain,
    // compressed or as a query.
    const char* const nestingError = "SMILES loader: R-group fragments are nested too deeply (more than 32 levels)";

    // Several numbers are chosen to look valid if they wrapped to 32 bits: 4294967302 is 2^32 + 6
    // and would turn into 6, and 4294967297 into 1. Such a row fails if the reader narrows the
    // number before comparing it with the bound. Others sit just past a limit, such as isotope
    // 1000 against 999. Row order affects the memory check, because growth is measured above the
    // peak left by the rows before.
    const Case cases[] = {
        {"R-group fragments nested 20,000 deep", Entry::Molecule, nestedRGroups20000, nestingError},
        {"R-group fragments nested 20,000 deep in a query", Entry::Query, nestedRGroups20000, nestingError},
        {"R-group fragments nested 20,000 deep, auto loader", Entry::AutoMolecule, nestedRGroups20000, nestingError},
        {"R-group fragments nested 20,000 deep, gzip", Entry::AutoMolecule, gzipNestedRGroups, nestingError},
        {"R-group fragments nested 20,000 deep, gzip in base64", Entry::AutoMolecule, base64GzipNestedRGroups,
         nestingError},
        {"R-group fragments nested 20,000 deep, gzip, query", Entry::AutoQuery, gzipNestedRGroups, nestingError},
        {"R-group fragments nested 32 deep load", Entry::Molecule, nestedRGroups32, "no error"},
        {"R-group fragments nested 33 deep", Entry::Molecule, nestedRGroups33, nestingError},
        {"10,000 R-group fragments at one level load", Entry::Molecule, flatRGroups, "no error"},
        {"10,000 R-group fragments at one level load, auto loader", Entry::AutoQuery, flatRGroups, "no error"},
        {"5,000 fragments with nested fragments load", Entry::Molecule, flatNestedRGroups, "no error"},

        {"isotope above an int", Entry::Molecule, [] { return std::string("[2147483648C]"); },
         "SMILES loader: isotope is too large (more than 999)"},
        {"isotope of 100,000 digits", Entry::Smarts, longIsotope, "SMILES loader: isotope is too large (more than 999)"},
        {"isotope of four digits", Entry::AutoMolecule, [] { return std::string("[1000C]"); },
         "SMILES loader: isotope is too large (more than 999)"},
        {"charge above an int", Entry::Molecule, [] { return std::string("[C+99999999999]"); },
         "SMILES loader: charge is too large (more than 99)"},
        {"charge of -100", Entry::Query, [] { return std::string("[C-100]"); },
         "SMILES loader: charge is too large (more than 99)"},
        {"charge of 5,000 plus signs", Entry::Molecule, manyPlusSigns,
         "SMILES loader: charge is too large (more than 99)"},
        {"charge of 5,000 minus signs", Entry::Smarts, manyMinusSigns,
         "SMILES loader: charge is too large (more than 99)"},
        {"hydrogen count above an int", Entry::Molecule, [] { return std::string("[CH99999999999]"); },
         "SMILES loader: hydrogen count is too large (more than 99)"},
        {"SMARTS hydrogen count of 100", Entry::Smarts, [] { return std::string("[CH100]"); },
         "SMILES loader: hydrogen count is too large (more than 99)"},
        {"SMARTS connectivity above an int", Entry::Smarts, [] { return std::string("[CX99999999999]"); },
         "SMILES loader: connectivity is too large (more than 99)"},
        {"SMARTS ring size above an int", Entry::Smarts, [] { return std::string("[#6r4294967302]"); },
         "SMILES loader: ring size is too large (more than 99)"},
        {"SMARTS element number beyond the table", Entry::Smarts, [] { return std::string("[#4294967302]"); },
         "SMILES loader: element number is too large (more than 118)"},
        {"R-site number above an int", Entry::Molecule, [] { return std::string("[R4294967297]C"); },
         "SMILES loader: R-group number is too large (more than 99)"},
        {"atom map number above an int", Entry::Molecule, [] { return std::string("[C:99999999999]"); },
         "SMILES loader: atom map number is too large (more than 2147483647)"},
        {"ring-closure number of six digits", Entry::Molecule, [] { return std::string("C%(999999)CC%(999999)"); },
         "SMILES loader: cycle number is too large"},
        {"ring-closure number of 1,000 digits", Entry::Query, [] { return "C%(" + std::string(1000, '9') + ")C"; },
         "SMILES loader: cycle number is too large"},
        {"largest ring-closure number loads", Entry::Molecule, [] { return std::string("C%(99999)CC%(99999)"); },
         "no error"},
        {"99,999 open rings with bond symbols load", Entry::Molecule, manyOpenRings, "no error"},
        {"99,999 open rings with bond symbols load in a query", Entry::Query, manyOpenRings, "no error"},
        {"99,999 open bare rings load in a query", Entry::Query, manyOpenBareRings, "no error"},
        {"100,000 nested branches load", Entry::Molecule, deepBranches, "no error"},
        {"100,000 nested brackets", Entry::Smarts, nestedBrackets,
         "SMILES loader: invalid character within atom description: '['"},
        {"recursive SMARTS nested 20,000 deep", Entry::Smarts, nestedRecursiveSmarts,
         "SMILES loader: recursive SMARTS is nested too deeply (more than 32 levels)"},
        {"recursive SMARTS nested 20,000 deep, gzip", Entry::AutoQuery, gzipNestedRecursiveSmarts,
         "SMILES loader: recursive SMARTS is nested too deeply (more than 32 levels)"},

        {"block atom number above an unsigned int", Entry::Molecule, [] { return std::string("CC |^1:4294967296|"); },
         "SMILES loader: atom or bond number is too large (more than 2147483647)"},
        {"block wedge atom above an unsigned int", Entry::Molecule,
         [] { return std::string("CC |wU:4294967296.0|"); },
         "SMILES loader: atom number is too large (more than 2147483647)"},
        {"block stereo group number above an int", Entry::Molecule, [] { return std::string("CC |&99999999999:0|"); },
         "SMILES loader: stereo group number is too large (more than 2147483647)"},
        {"block ring bond count above an int", Entry::Query, [] { return std::string("CC |rb:0:4294967300|"); },
         "SMILES loader: ring bond count is too large (more than 99)"},
        {"block substitution count of 100", Entry::Query, [] { return std::string("CC |s:0:100|"); },
         "SMILES loader: substituent count is too large (more than 99)"},
        {"block coordinate beyond a float", Entry::Molecule, [] { return std::string("CC |(1e39,0,;0,0,)|"); },
         "SMILES loader: coordinate is out of range"},
        {"block R-group number above an int", Entry::Molecule, [] { return std::string("*C |$_R1;$,RG:_R99999999999={C}|"); },
         "SMILES loader: number after '_R' is too large (more than 2147483647)"},
        {"block attachment point order above an int", Entry::Molecule,
         [] { return std::string("*C |$_AP99999999999;$|"); },
         "SMILES loader: number after '_AP' is too large (more than 2147483647)"},

        {"polymer repetition count above an int", Entry::Molecule,
         [] { return std::string("*C{-}C{+nn=2147483648}*"); },
         "SMILES loader: polymer repetition count is too large (more than 1000)"},
        {"polymer repetition count above the bound", Entry::Query, [] { return std::string("*C{-}C{+nn=1001}*"); },
         "SMILES loader: polymer repetition count is too large (more than 1000)"},
        {"polymer repetition of a long unit", Entry::Molecule, longPolymerUnit,
         "SMILES loader: polymer repetition expands to more than 100000 atoms"},
        {"polymer repeated 1,000 times loads", Entry::Molecule, [] { return std::string("*C{-}C{+nn=1000}*"); },
         "no error"},

        {"aromatic ring of twenty nitrogens among other rings", Entry::Molecule,
         [] {
             // The two literals join into one SMILES, so the four slashes run straight into "c2".
             // The row expects the whole text to load, repeated bond marks included.
             return std::string("Cc1cc([O-])c(C[NH+]2CCN(c3ccc(F)cc3)CC2)oc(-c2cccnnnnnnnnnnnnnnnnnnnncc2)O////"
                                "c2c1C(=O)/C(=C/c1ccc(Cl)cc1Cl)O2");
         },
         "no error"},
        {"Molfile named like an RD file header", Entry::Molfile, [] { return molfile("$RDFILE 1", ""); }, "no error"},
        {"Molfile named like an RG-file member", Entry::Molfile, [] { return molfile("$RGP", ""); }, "no error"},
        {"Molfile charge above an int", Entry::Molfile,
         [] { return molfile("x", "M  CHG  1   1 99999999999\n"); },
         "molfile loader: property value has more digits than its 3-column field holds"},
        {"Molfile coordinate beyond a float", Entry::Molfile,
         [] {
             // Replaces the x coordinate of the second atom, the first place where this text
             // occurs. The new text also has ten characters, which keeps the fixed columns after
             // it in position. 4.8e71 is far above the largest float, about 3.4e38.
             std::string text = molfile("x", "");
             text.replace(text.find("    1.0000"), 10, "    4.8e71");
             return text;
         },
         "molfile loader: coordinate is out of range"},
        {"V3000 coordinate beyond a float", Entry::Molfile,
         [] {
             // The zeros in the fourth line are normal for V3000, where the counts that matter
             // stand in "M  V30 COUNTS". The one atom has 1e39 as x, just above the float range.
             return std::string("x\n  -HOSTILE-\n\n  0  0  0  0  0  0  0  0  0  0999 V3000\n"
                                "M  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\n"
                                "M  V30 1 C 1e39 0 0 0\nM  V30 END ATOM\nM  V30 END CTAB\nM  END\n");
         },
         "molfile loader: coordinate is out of range"},
        {"Molfile property atom outside the table", Entry::Molfile, [] { return molfile("x", "M  ISO  1   9  13\n"); },
         "invalid index 8 (size=2)"},
        {"Molfile implicit-hydrogen group without its value", Entry::Molfile,
         [] { return molfile("x", "M  STY  1   1 DAT\nM  SAL   1  1   1\nM  SDT   1 MRV_IMPLICIT_H\n"); }, "no error"},
        {"Molfile implicit-hydrogen group without atoms", Entry::Molfile,
         [] { return molfile("x", "M  STY  1   1 DAT\nM  SDT   1 MRV_IMPLICIT_H\nM  SED   1 IMPL_H2\n"); },
         "no error"},
        {"attachment point order 33", Entry::AutoMolecule, [] { return std::string("CC* |$;;_AP33$|"); },
         "SMILES loader: attachment point order 33 is too large (more than 31)"},
        {"attachment point order of two billion", Entry::Molecule,
         [] { return std::string("CC* |$;;_AP2000000000$|"); },
         "SMILES loader: attachment point order 2000000000 is too large (more than 31)"},
        {"SD records without their $$$$ lines", Entry::SdRecords, unclosedRecords, "3 records"},
        {"SD records without their $$$$ lines, with data items", Entry::SdRecords, unclosedRecordsWithData,
         "3 records"},
        {"SD input of 64 MiB of line feeds, gzip", Entry::SdRecords, gzipLineFeeds,
         "data size exceeded the acceptable size"},
        {"canonical SMILES of a long chain", Entry::Canonical, longChain, "no error"},
        {"canonical SMILES of a long chain under a 5 ms time-out", Entry::CanonicalTimeout, timedOutChain,
         "The operation timed out: 5 ms"},
        {"canonical SMILES of a long polyphenylene under a 5 ms time-out", Entry::CanonicalTimeout, polyphenylene,
         "The operation timed out: 5 ms"},
    };

    // Far above what any row needs, far below what unbounded recursion or copying takes.
    const long maxPeakGrowthKb = 512 * 1024;
}

// Runs each row through errorOf and checks both its answer and the rise of the memory peak. The
// checks are EXPECT macros, so a failing row does not keep later ones from running.
TEST(HostileInputTest, AnswersWithItsErrorInBoundedMemory)
{
    for (const Case& c : cases)
    {
        // Adds the row and the call under test to every failure reported in this iteration, since
        // all rows share the same check lines.
        SCOPED_TRACE(std::string(c.behaviour) + " through " + entryName(c.entry));
        // Built before the first memory reading, so that what the input itself takes, such as the
        // 64 MiB of line feeds before compression, is not counted as growth caused by the reader.
        const std::string input = c.input();
        const long before = peakRssKb();
        const std::string error = errorOf(c.entry, input);
        // Must come after errorOf. The peak keeps what the load used even though its molecules and
        // loaders are already destroyed here.
        const long growth = peakRssKb() - before;
        // Success is compared exactly, while an error needs only to contain the expected part, so
        // a row may leave out the rest of the message. The "3 records" rows take the second way
        // too.
        if (std::string(c.error) == "no error")
            EXPECT_EQ(error, "no error");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The limit is 512 MiB for one row, checked whether the row loads or fails.
        EXPECT_LT(growth, maxPeakGrowthKb);
    }
}
