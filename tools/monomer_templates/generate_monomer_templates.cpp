// Writes toolkit/biopolymer/monomer_templates_document.cpp: the built-in monomer templates
// (phosphates, sugars, bases, amino acids) as one editor JSON document held in the program.
// Each monomer is written below as SMILES with its leaving atoms explicit; a leaving atom
// carries the number of its attachment point as atom map number, and the atom it leaves
// from is its only neighbour. The structure is laid out, every stereocentre gets one wedge
// or hashed bond away from the leaving atoms, and the template is read back to check that
// its CIP labels are those of the SMILES.
//
// Usage: generate_monomer_templates <output.cpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/json_writer.h"
#include "base/null_output.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include "document/molecule_json_loader.h"
#include "document/molecule_json_saver.h"
#include "formats/smiles_loader.h"
#include "layout/molecule_layout.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"

using namespace velmor;

namespace
{
    // One row of the table below. The pointers refer to string literals, so a row owns nothing but
    // its types vector. No field may be null: prepare, writeTemplate and the error messages use
    // them without a test, and an absent value is written as "".
    struct Monomer
    {
        // Has to be unique: it forms the key "monomerTemplate-" plus id, under which the template
        // is stored, and the reference to it in the root. A repeated id would put two members with
        // the same key into the document, which the closing parse in main accepts. Amino acids
        // also write it as their name.
        const char* id;
        // Compared with the exact text "AminoAcid" in writeTemplate, which adds the name member
        // for that class.
        const char* monomerClass;
        const char* classHelm;
        const char* alias;
        const char* fullName;
        // Empty: the monomer has no natural analog.
        const char* naturalAnalog;
        // Written together with naturalAnalog, so its text is ignored when that one is empty.
        const char* naturalAnalogShort;
        // The map numbers must be distinct and run from 1 without a gap. prepare rejects a gap,
        // but of two atoms with the same number it keeps the later one as the leaving atom and
        // treats the other as an ordinary atom.
        const char* smiles;
        // Attachment point types in point order, empty when the points carry none.
        std::vector<const char*> types;
    };

    // Matched to the points by position: point 1 is left, 2 is right, 3 is side. It therefore fits
    // rows with exactly three points; prepare throws for other counts.
    const std::vector<const char*> LRS = {"left", "right", "side"};

    // Point order: phosphates P-O (1) and P-O (2); sugars 5'-O (1), 3'-O (2), C1' (3); bases
    // N9 of purines, N1 of pyrimidines; amino acids the alpha N (1), the carboxyl C (2) and the
    // side-chain point (3). Sugars are beta-D-ribofuranoses, amino acids the L forms. The sugars
    // share one spatial arrangement; the labels follow from it (the 2'-O-methyl makes C3' R).
    const std::vector<Monomer> MONOMERS = {
        {"P", "Phosphate", "RNA", "P", "Phosphate", "P", "P", "[OH:1]P(=O)(O)[OH:2]", {}},
        {"sP", "Phosphate", "RNA", "sP", "Phosphate", "P", "P", "[OH:1]P(=S)(O)[OH:2]", {"left", "right"}},
        {"Rib", "Sugar", "RNA", "R", "Ribose", "Rib", "R", "C([C@@H]1[C@H]([C@H]([C@@H](O1)[OH:3])O)O[H:2])O[H:1]", {}},
        {"LR", "Sugar", "RNA", "LR", "2,'4'-locked-Ribose", "Rib", "R",
         "C([C@@]21[C@H]([C@H]([C@@H](O1)[OH:3])OC2)O[H:2])O[H:1]", LRS},
        {"mR", "Sugar", "RNA", "mR", "2'-O-Methyl-Ribose", "Rib", "R",
         "C([C@@H]1[C@H]([C@H]([C@@H](O1)[OH:3])OC)O[H:2])O[H:1]", LRS},
        {"Ade", "Base", "RNA", "A", "Adenine", "Ade", "A", "NC1=NC=NC2=C1N=CN2[H:1]", {}},
        {"Cyt", "Base", "RNA", "C", "Cytosine", "Cyt", "C", "NC1=NC(=O)N([H:1])C=C1", {}},
        {"Gua", "Base", "RNA", "G", "Guanine", "Gua", "G", "O=C1NC(N)=NC2=C1N=CN2[H:1]", {}},
        {"Thy", "Base", "RNA", "T", "Thymine", "Thy", "T", "O=C1NC(=O)N([H:1])C=C1C", {}},
        {"Ura", "Base", "RNA", "U", "Uracil", "Ura", "U", "O=C1NC(=O)N([H:1])C=C1", {}},
        {"Ino", "Base", "RNA", "I", "Inosine", "X", "X", "O=C1NC=NC2=C1N=CN2[H:1]", {}},
        {"dRib", "Sugar", "RNA", "dR", "Deoxy-Ribose", "Rib", "R", "C([C@@H]1[C@H](C[C@@H](O1)[OH:3])O[H:2])O[H:1]", {}},
        {"Ala", "AminoAcid", "PEPTIDE", "A", "Alanine", "Ala", "A", "[H:1]N[C@@H](C)C(=O)[OH:2]", {}},
        {"Asp", "AminoAcid", "PEPTIDE", "D", "Aspartic acid", "Asp", "D", "[H:1]N[C@@H](CC(=O)O[H:3])C(=O)[OH:2]", {}},
        {"Glu", "AminoAcid", "PEPTIDE", "E", "Glutamic acid", "Glu", "E", "[H:1]N[C@@H](CCC(=O)O[H:3])C(=O)[OH:2]",
         {}},
        {"Phe", "AminoAcid", "PEPTIDE", "F", "Phenylalanine", "Phe", "F", "[H:1]N[C@@H](CC1=CC=CC=C1)C(=O)[OH:2]", {}},
        {"Gly", "AminoAcid", "PEPTIDE", "G", "Glycine", "Gly", "G", "[H:1]NCC(=O)[OH:2]", {}},
        {"His", "AminoAcid", "PEPTIDE", "H", "Histidine", "His", "H", "[H:1]N[C@@H](CC1=CN([H:3])C=N1)C(=O)[OH:2]",
         {}},
        {"Ile", "AminoAcid", "PEPTIDE", "I", "Isoleucine", "Ile", "I", "[H:1]N[C@@H]([C@@H](C)CC)C(=O)[OH:2]", {}},
        {"Lys", "AminoAcid", "PEPTIDE", "K", "Lysine", "Lys", "K", "[H:1]N[C@@H](CCCCN[H:3])C(=O)[OH:2]", {}},
        {"Leu", "AminoAcid", "PEPTIDE", "L", "Leucine", "Leu", "L", "[H:1]N[C@@H](CC(C)C)C(=O)[OH:2]", {}},
        {"Met", "AminoAcid", "PEPTIDE", "M", "Methionine", "Met", "M", "[H:1]N[C@@H](CCSC)C(=O)[OH:2]", {}},
        {"Asn", "AminoAcid", "PEPTIDE", "N", "Asparagine", "Asn", "N", "[H:1]N[C@@H](CC(=O)N[H:3])C(=O)[OH:2]", {}},
        {"Pro", "AminoAcid", "PEPTIDE", "P", "Proline", "Pro", "P", "[H:1]N1CCC[C@H]1C(=O)[OH:2]", {}},
        {"Gln", "AminoAcid", "PEPTIDE", "Q", "Glutamine", "Gln", "Q", "[H:1]N[C@@H](CCC(=O)N[H:3])C(=O)[OH:2]", {}},
        {"Arg", "AminoAcid", "PEPTIDE", "R", "Arginine", "Arg", "R", "[H:1]N[C@@H](CCCNC(=N)N[H:3])C(=O)[OH:2]", {}},
        {"Ser", "AminoAcid", "PEPTIDE", "S", "Serine", "Ser", "S", "[H:1]N[C@@H](CO[H:3])C(=O)[OH:2]", {}},
        {"Sec", "AminoAcid", "PEPTIDE", "U", "Selenocysteine", "Cys", "C", "[H:1]N[C@@H](C[SeH])C(=O)[OH:2]", {}},
        {"Thr", "AminoAcid", "PEPTIDE", "T", "Threonine", "Thr", "T", "[H:1]N[C@@H]([C@@H](C)O[H:3])C(=O)[OH:2]", {}},
        {"Val", "AminoAcid", "PEPTIDE", "V", "Valine", "Val", "V", "[H:1]N[C@@H](C(C)C)C(=O)[OH:2]", {}},
        {"Trp", "AminoAcid", "PEPTIDE", "W", "Tryptophan", "Trp", "W",
         "[H:1]N[C@@H](CC1=CN([H:3])C2=CC=CC=C12)C(=O)[OH:2]", {}},
        {"Tyr", "AminoAcid", "PEPTIDE", "Y", "Tyrosine", "Tyr", "Y", "[H:1]N[C@@H](CC1=CC=C(O[H:3])C=C1)C(=O)[OH:2]",
         {}},
        {"Cys", "AminoAcid", "PEPTIDE", "C", "Cysteine", "Cys", "C", "[H:1]N[C@@H](CS[H:3])C(=O)[OH:2]", {}},
        // Besides the alpha carbon, only the ring carbon next to the amide is drawn with its
        // configuration (R); the methyl-bearing ring carbon is left undefined.
        {"Pyl", "AminoAcid", "PEPTIDE", "O", "Pyrrolysine", "", "",
         "[H:1]N[C@@H](CCCCNC(=O)[C@@H]1N=CCC1C)C(=O)[OH:2]", {}},
    };

    // Bond direction codes of the molecule model.
    constexpr int WEDGE = 1;
    // Direction 0 is an unmarked bond. prepare relies on that to see which bonds are taken, and
    // fixWedges swaps a mark between the two values here.
    constexpr int HASHED = 2;

    // What prepare hands to the later steps. The indices in points, cip and marked refer to mol,
    // so no atom or bond may be added or removed once they are filled; fixWedges changes nothing
    // but bond directions.
    struct Prepared
    {
        Molecule mol;
        // Per point: (attachment atom, leaving atom).
        std::vector<std::pair<int, int>> points;
        // The labels computed from the SMILES, which the drawing has to reproduce. A stereocentre
        // without a label has an entry too, so the keys also serve as the list of stereocentres.
        std::map<int, CIPDesc> cip;
        // Per stereocentre: the bond that carries its mark.
        std::map<int, int> marked;
    };

    // The label of a stereocentre in the progress lines, "-" for one without.
    std::string cipText(CIPDesc desc)
    {
        const std::string label = CIPToString(desc);
        return label.empty() ? "-" : label;
    }

    // Fills out, which must be fresh, from one table row. The order matters: the labels are taken
    // while the stereo still comes straight from the SMILES, then the layout gives the
    // coordinates, and the marks come last because a wedge has a meaning only relative to a
    // drawing. The marks set here are provisional until fixWedges has run.
    void prepare(const Monomer& monomer, Prepared& out)
    {
        BufferScanner scanner(monomer.smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(out.mol);
        Molecule& mol = out.mol;

        // An ordered map, so that the loop below meets the points in ascending number whatever
        // their order in the SMILES. The ribose string, for example, names point 3 first and point
        // 1 last.
        std::map<int, int> leavingByPoint;
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
            if (atom < mol.aamArray.size() && mol.aamArray[atom] > 0)
                leavingByPoint[mol.aamArray[atom]] = atom;
        // From here on the points are known by atom index, and the molecule that is laid out and
        // saved carries no map numbers.
        for (int k = 0; k < mol.aamArray.size(); k++)
            mol.aamArray[k] = 0;
        for (const auto& entry : leavingByPoint)
        {
            const Vertex& vertex = mol.getVertex(entry.second);
            // The next number must be one more than the points stored so far: with points 1 and 3,
            // the 3 meets an expected 2 and throws. Degree 1 makes the first neighbour the only
            // one, hence the attachment atom. In the phosphate both points get the phosphorus as
            // attachment atom, each with its own oxygen.
            if (entry.first != static_cast<int>(out.points.size()) + 1 || vertex.degree() != 1)
                throw Exception("%s: leaving atom of point %d is misplaced", monomer.id, entry.first);
            out.points.emplace_back(vertex.neiVertex(vertex.neiBegin()), entry.second);
        }
        // writeTemplate indexes types by point without a check of its own, so a row that gives
        // types must give one per point.
        if (!monomer.types.empty() && monomer.types.size() != out.points.size())
            throw Exception("%s: %d attachment points but %d types", monomer.id, static_cast<int>(out.points.size()),
                            static_cast<int>(monomer.types.size()));

        // Labels are computed with the leaving atoms still in the molecule, copied to out.cip and
        // then cleared from the molecule itself.
        mol.addCIP();
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
            if (mol.stereocenters.exists(atom))
                out.cip[atom] = mol.getAtomCIP(atom);
        mol.clearCIP();

        MoleculeLayout layout(mol, false);
        layout.make();

        std::set<int> leaving;
        for (const auto& point : out.points)
            leaving.insert(point.second);
        // Centres are handled in ascending atom index, and a bond marked for an earlier centre is
        // no longer available to a later one. Two adjacent centres thus cannot share a mark.
        for (const auto& centre : out.cip)
        {
            const int atom = centre.first;
            const Vertex& vertex = mol.getVertex(atom);
            int best = -1;
            int bestScore = -1;
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int nei = vertex.neiVertex(i);
                const int bond = vertex.neiEdge(i);
                if (leaving.count(nei) != 0 || mol.getBondOrder(bond) != 1 || mol.getBondDirection(bond) != 0)
                    continue;
                // The weights 4, 2 and 1 rank the criteria strictly, as 4 outweighs 2 + 1: first a
                // neighbour that is no stereocentre, then a bond outside rings, then a terminal
                // neighbour. At the alpha carbon of alanine the methyl scores 4 + 2 + 1 = 7, while
                // the nitrogen and the carboxyl carbon score 6, so the methyl bond is marked.
                int score = 0;
                if (!mol.stereocenters.exists(nei))
                    score += 4;
                if (mol.getBondTopology(bond) == TOPOLOGY_CHAIN)
                    score += 2;
                if (mol.getVertex(nei).degree() == 1)
                    score += 1;
                // On a tie the first bond in neighbour order stays. Starting from -1 lets a bond
                // with score 0 win, such as a ring bond to another stereocentre, when nothing
                // better is left.
                if (score > bestScore)
                {
                    bestScore = score;
                    best = bond;
                }
            }
            if (best < 0)
                throw Exception("%s: no bond to mark at atom %d", monomer.id, atom);
            // A wedge is read from the beginning atom of its bond, so the bond must start at the
            // centre it describes. Otherwise the mark would speak for the neighbour.
            if (mol.getEdge(best).beg != atom)
                mol.swapEdgeEnds(best);
            // The wedge is a first guess, made without looking at the geometry; fixWedges turns it
            // into a hashed bond where the label comes out differently.
            mol.setBondDirection(best, WEDGE);
            out.marked[atom] = best;
        }
    }

    // Writes one key with its object, so the caller must have an object open in writer. Both the
    // read-back check and the final document get their text through here, which means that the
    // form checked is the form written.
    void writeTemplate(const Monomer& monomer, Prepared& prepared, JsonWriter& writer)
    {
        auto text = [&writer](const char* key, const std::string& value) {
            writer.Key(key);
            writer.String(value);
        };
        // The same prefix and id are put together in readBackCip and in the root references of
        // main; the three must stay identical or the lookups fail.
        writer.Key((std::string("monomerTemplate-") + monomer.id).c_str());
        writer.StartObject();
        text("type", "monomerTemplate");
        text("id", monomer.id);
        text("fullName", monomer.fullName);
        text("class", monomer.monomerClass);
        text("classHELM", monomer.classHelm);
        text("alias", monomer.alias);
        // The conversion to std::string makes this a comparison of text; == on two char pointers
        // would compare addresses.
        if (std::string(monomer.monomerClass) == "AminoAcid")
            text("name", monomer.id);
        // Tests the first character, so an empty string leaves out both members. In the table this
        // applies to Pyl; Ino has "X" and writes them.
        if (*monomer.naturalAnalog != 0)
        {
            text("naturalAnalog", monomer.naturalAnalog);
            text("naturalAnalogShort", monomer.naturalAnalogShort);
        }
        writer.Key("attachmentPoints");
        writer.StartArray();
        for (size_t k = 0; k < prepared.points.size(); k++)
        {
            writer.StartObject();
            if (!monomer.types.empty())
                text("type", monomer.types[k]);
            writer.Key("attachmentAtom");
            // An index into the molecule. It designates the right entry of the atoms array below
            // as long as saveAtoms writes the atoms in index order; the same holds for the leaving
            // atom.
            writer.Int(prepared.points[k].first);
            writer.Key("leavingGroup");
            writer.StartObject();
            writer.Key("atoms");
            writer.StartArray();
            writer.Int(prepared.points[k].second);
            writer.EndArray();
            writer.EndObject();
            writer.EndObject();
        }
        writer.EndArray();

        // The saver is built on an output, but here just its saveAtoms and saveBonds are used, and
        // these are given the writer to fill. The sink stands in for the output that is not
        // needed.
        NullOutput sink;
        MoleculeJsonSaver saver(sink);
        saver.fixedPrecision = true;
        saver.precision = 4;
        writer.Key("atoms");
        writer.StartArray();
        saver.saveAtoms(prepared.mol, writer);
        writer.EndArray();
        writer.Key("bonds");
        writer.StartArray();
        saver.saveBonds(prepared.mol, writer);
        writer.EndArray();
        writer.EndObject();
    }

    // The template as the one member of a JSON object, in braces.
    std::string templateObject(const Monomer& monomer, Prepared& prepared)
    {
        // Declared before the writer that is bound to it, so it outlives that writer. main relies
        // on the result starting and ending with the braces of the outer object, which it cuts
        // off.
        rapidjson::StringBuffer buffer;
        std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(false);
        writer->Reset(buffer);
        writer->StartObject();
        writeTemplate(monomer, prepared, *writer);
        writer->EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    }

    // The labels of the template read back from its JSON object, per stereocentre.
    std::map<int, CIPDesc> readBackCip(const Monomer& monomer, Prepared& prepared)
    {
        rapidjson::Document document;
        // Parse copies the text into the document, so the temporary string may go away at the end
        // of this statement.
        document.Parse(templateObject(monomer, prepared).c_str());
        Molecule holder;
        StereocentersOptions options;
        const int index = MoleculeJsonLoader::parseMonomerTemplate(
            document[(std::string("monomerTemplate-") + monomer.id).c_str()], holder, options);
        // The fragment belongs to holder, which ends with this function; the labels are therefore
        // copied into result. They are looked up by the atom indices of prepared.mol, which
        // requires that saving and loading keep the atom order.
        BaseMolecule& fragment = *holder.tgroups.getTGroup(index).fragment;
        fragment.addCIP();
        std::map<int, CIPDesc> result;
        for (const auto& centre : prepared.cip)
            result[centre.first] = fragment.getAtomCIP(centre.first);
        return result;
    }

    // Makes the drawn stereo agree with the SMILES. Exchanging wedge and hashed inverts a centre,
    // so the first pass flips the marks of the centres that read back wrongly and the second
    // confirms the outcome. If the SMILES gives S and the provisional wedge reads as R, the bond
    // becomes hashed and the second pass should find S. The whole set is read again because a
    // label can depend on other centres; a difference that remains in the second pass ends in the
    // exception.
    void fixWedges(const Monomer& monomer, Prepared& prepared)
    {
        for (int pass = 0; pass < 2; pass++)
        {
            // Has an entry for each key of prepared.cip, and prepare has stored a mark for each of
            // them or thrown, so neither at() below can miss.
            const std::map<int, CIPDesc> found = readBackCip(monomer, prepared);
            bool same = true;
            for (const auto& centre : prepared.cip)
                if (found.at(centre.first) != centre.second)
                {
                    same = false;
                    const int bond = prepared.marked.at(centre.first);
                    prepared.mol.setBondDirection(bond, prepared.mol.getBondDirection(bond) == WEDGE ? HASHED
                                                                                                       : WEDGE);
                }
            // A monomer without stereocentres, such as glycine, leaves here in the first pass, as
            // there was nothing to compare.
            if (same)
                return;
        }
        throw Exception("%s: the drawn stereo does not give the labels of the SMILES", monomer.id);
    }
}

// Returns 2 for a wrong call, 1 when a monomer or the writing fails, 0 on success. The output is
// opened after the whole document has been built and parsed, so a bad table row leaves an existing
// file as it was.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: generate_monomer_templates <output.cpp>\n";
        return 2;
    }
    try
    {
        // One line for the root and one per template keeps the committed text readable
        // and its diffs small.
        std::string document = "{\"root\": {\"nodes\": [], \"connections\": [], \"templates\": [";
        for (size_t k = 0; k < MONOMERS.size(); k++)
            document += std::string(k == 0 ? "" : ", ") + "{\"$ref\": \"monomerTemplate-" + MONOMERS[k].id + "\"}";
        // Closes the templates array and the root object but not the outermost object, to which
        // the loop adds the templates as further members. The brace appended after the loop ends
        // it.
        document += "]}";
        for (const Monomer& monomer : MONOMERS)
        {
            Prepared prepared;
            prepare(monomer, prepared);
            // Has to come before templateObject, which would otherwise write the provisional
            // wedges.
            fixWedges(monomer, prepared);

            const std::string object = templateObject(monomer, prepared);
            // Drops the outer braces to leave the bare member: {"a":1} has 7 characters, and the 5
            // from position 1 are "a":1.
            const std::string member = object.substr(1, object.size() - 2);
            document += ",\n" + member;

            std::cerr << monomer.id << ": " << prepared.mol.vertexCount() << " atoms,";
            for (const auto& centre : prepared.cip)
                std::cerr << " " << centre.first << cipText(centre.second);
            std::cerr << "\n";
        }
        document += "}\n";

        rapidjson::Document check;
        // Guards the joining of the text by hand above, where a missing comma or brace would go
        // unnoticed. It covers syntax alone, not whether the references match the templates.
        check.Parse(document.c_str());
        if (check.HasParseError())
            throw Exception("the document is no JSON");

        // Binary mode keeps the line ends as \n on Windows too, so the generated file does not
        // depend on the platform.
        std::ofstream file(argv[1], std::ios::binary);
        // The document goes into a raw string literal, so its quotes and backslashes need no
        // escaping. The one thing it must not contain is the closing sequence )json" itself.
        file << "// The built-in monomer templates as an editor JSON document. Generated by\n"
                "// tools/monomer_templates/generate_monomer_templates.cpp: edit the SMILES there and\n"
                "// rerun it rather than changing this file.\n"
                "#include \"biopolymer/monomer_templates_document.h\"\n\n"
                "namespace velmor\n{\n"
                "    const char* monomerTemplatesDocument()\n    {\n"
                "        return R\"json(";
        file << document;
        file << ")json\";\n    }\n}\n";
        // Closed before the test because buffered text may be written only now, and a failure then
        // sets the stream state. A file that could not be opened ends up in the same test.
        file.close();
        if (!file)
        {
            std::cerr << "cannot write " << argv[1] << "\n";
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
