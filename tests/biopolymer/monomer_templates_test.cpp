/*
 * Tests the built-in monomer templates through their lookups by class and alias and through the
 * splitting of nucleotide names into sugar, base and phosphate. A lookup fills a TGroup owned by
 * the caller, and its fragment is then examined as a drawn molecule. Helpers turn attachment
 * points, stereocentres and drawing problems into short texts that are compared with tables. The
 * atom indices in those tables follow the drawings, so redrawing a monomer means updating its row.
 * The JSON document of the templates is also parsed directly to compare its keys and order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "base/vec3f.h"
#include "biopolymer/monomer_templates.h"
#include "biopolymer/monomer_templates_document.h"
#include "molecule/base_molecule.h"
#include "molecule/cip_desc.h"
#include "molecule/molecule_stereocenters.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    // The length is limited by both the first zero and the array size, so arrays with and without
    // a terminator give the same string. An empty array is answered first, so its pointer is not
    // used.
    std::string text(const Array<char>& chars)
    {
        if (chars.size() == 0)
            return "";
        return std::string(chars.ptr(), strnlen(chars.ptr(), static_cast<size_t>(chars.size())));
    }

    std::string symbol(BaseMolecule& mol, int atom)
    {
        Array<char> out;
        mol.getAtomSymbol(atom, out);
        return text(out);
    }

    // The monomer's own superatom (not a leaving group).
    Superatom& monomerSuperatom(BaseMolecule& mol)
    {
        // Takes the first superatom whose class is not LGRP, so the leaving groups must carry that
        // class to be passed over. The result is a reference, so a fragment without such a
        // superatom ends in an exception and not in a null.
        for (int s = mol.sgroups.begin(); s != mol.sgroups.end(); s = mol.sgroups.next(s))
        {
            SGroup& group = mol.sgroups.getSGroup(s);
            // The type is tested first because the cast to Superatom is valid only for
            // SG_TYPE_SUP.
            if (group.type == SGroup::SG_TYPE_SUP && text(static_cast<Superatom&>(group).class_name) != "LGRP")
                return static_cast<Superatom&>(group);
        }
        throw std::runtime_error("no monomer superatom");
    }

    // "Al:N-H Br:C-O": per point its id, the attachment atom and the leaving atom.
    std::string pointsOf(BaseMolecule& mol)
    {
        Superatom& monomer = monomerSuperatom(mol);
        std::string result;
        for (int p = monomer.attachment_points.begin(); p != monomer.attachment_points.end();
             p = monomer.attachment_points.next(p))
        {
            const Superatom::_AttachmentPoint& point = monomer.attachment_points.at(p);
            if (!result.empty())
                result += " ";
            // A negative leaving atom means that nothing leaves. It is written as "none" because
            // there is no atom whose symbol could be asked for.
            result += text(point.id) + ":" + symbol(mol, point.atom) + "-" +
                      (point.leaving_atom < 0 ? std::string("none") : symbol(mol, point.leaving_atom));
        }
        return result;
    }

    std::string cipText(CIPDesc desc)
    {
        switch (desc)
        {
        case CIPDesc::R:
            return "R";
        case CIPDesc::S:
            return "S";
        // Everything but R and S becomes "?", a text that no table row contains, so an unexpected
        // label makes the comparison fail.
        default:
            return "?";
        }
    }

    // "1R 2S": the stereocentres with their CIP labels, in atom order; every centre absolute.
    std::string stereoOf(BaseMolecule& mol)
    {
        // The labels have to be assigned before the loop reads them with getAtomCIP.
        mol.addCIP();
        std::string result;
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        {
            // Atoms that are not stereocentres add nothing, so a lost centre shows up as a shorter
            // text and a monomer without centres gives an empty one.
            if (!mol.stereocenters.exists(atom))
                continue;
            if (!result.empty())
                result += " ";
            result += std::to_string(atom) + cipText(mol.getAtomCIP(atom));
            // The suffix appears in no table row, so a centre of another type fails the comparison
            // even if its label is right.
            if (mol.stereocenters.getType(atom) != MoleculeStereocenters::ATOM_ABS)
                result += "(not abs)";
        }
        return result;
    }

    // Problems of the drawing: atoms closer than half a bond, bonds far from unit length, and
    // stereo marks that do not start at a centre or that touch a leaving atom (they would be
    // lost with it when the monomer is joined to its neighbours).
    std::string drawingFaults(BaseMolecule& mol)
    {
        // Collected before the bonds are examined. A point without a leaving atom adds a negative
        // number here, which equals no atom index and so does no harm.
        std::set<int> leaving;
        Superatom& monomer = monomerSuperatom(mol);
        for (int p = monomer.attachment_points.begin(); p != monomer.attachment_points.end();
             p = monomer.attachment_points.next(p))
            leaving.insert(monomer.attachment_points.at(p).leaving_atom);
        std::string faults;
        for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
            for (int b = mol.vertexNext(a); b != mol.vertexEnd(); b = mol.vertexNext(b))
                if (Vec3f::dist(mol.getAtomXyz(a), mol.getAtomXyz(b)) < 0.5f)
                    faults += " atoms " + std::to_string(a) + "," + std::to_string(b) + " overlap;";
        for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
        {
            const Edge& edge = mol.getEdge(bond);
            const float length = Vec3f::dist(mol.getAtomXyz(edge.beg), mol.getAtomXyz(edge.end));
            // Bonds are drawn with length 1, and 0.8 to 1.2 is accepted: 1.15 passes, while 1.25
            // is reported with its length.
            if (length < 0.8f || length > 1.2f)
                faults += " bond " + std::to_string(bond) + " has length " + std::to_string(length) + ";";
            // Direction 0 is a bond without a stereo mark, and the two rules below concern marked
            // bonds only.
            if (mol.getBondDirection(bond) == 0)
                continue;
            // A stereo mark applies to the atom where the bond begins, so the order of the two
            // atoms matters: a bond drawn from the neighbour towards the centre is reported.
            if (!mol.stereocenters.exists(edge.beg))
                faults += " marked bond " + std::to_string(bond) + " starts at no centre;";
            if (leaving.count(edge.beg) != 0 || leaving.count(edge.end) != 0)
                faults += " marked bond " + std::to_string(bond) + " touches a leaving atom;";
        }
        return faults;
    }

    // Looks a template up by the enum value and gives its id, or an empty string on a miss, so
    // that hits and misses can be compared in one expression.
    std::string idOf(MonomerClass monomerClass, const char* alias)
    {
        TGroup group;
        if (!MonomerTemplates::getMonomerTemplate(monomerClass, alias, group))
            return "";
        return text(group.text_id);
    }
}

// First in the file, so that the threads race for the construction of the set.
TEST(MonomerTemplatesTest, ThreadsShareOneConstruction)
{
    // There is one slot per thread. Each thread writes only its own element and the vector is not
    // resized, so no lock is needed. The results are read after all threads are joined.
    std::vector<std::string> found(4);
    std::vector<std::thread> threads;
    // k is captured by value because the loop goes on changing it while the threads run; found is
    // shared by reference and outlives them.
    for (size_t k = 0; k < found.size(); k++)
        threads.emplace_back([&found, k]() {
            TGroup group;
            MonomerTemplates::NucleotideParts parts;
            // Each thread uses two lookups, so the set must be complete for both kinds. If either
            // fails, the slot stays empty and the comparison below reports it. A part is reached
            // through two reference wrappers, one around the map entry and one around its
            // template, hence the two get calls.
            if (MonomerTemplates::getMonomerTemplate("AA", "W", group) &&
                MonomerTemplates::splitNucleotide(NucleotideType::DNA, "dG", parts))
                found[k] = text(group.text_id) + " " + text(parts.at(MonomerClass::Base).get().second.get().text_id);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& result : found)
        EXPECT_EQ("Trp Gua", result);
    // Comparing addresses shows that repeated calls give one and the same object.
    EXPECT_EQ(&MonomerTemplates::_instance(), &MonomerTemplates::_instance());
}

TEST(MonomerTemplatesTest, EveryTemplateDrawsItsMonomer)
{
    using MC = MonomerClass;
    // Besides the texts of the group, a row holds the number of atoms with the leaving ones
    // included: Gly has 6, of which an H and an O leave. The points and stereo texts have the form
    // that pointsOf and stereoOf produce.
    struct Case
    {
        MonomerClass monomerClass;
        const char* alias;
        const char* id;
        const char* groupClass;
        const char* fullName;
        const char* natreplace;
        int atoms;
        const char* points;
        // The centres with their labels, by atom index of the drawing.
        const char* stereo;
    };
    // Alias and id can differ, as with sugar R, whose id is Rib. The alpha carbon is atom 2 in the
    // chiral amino acids except Pro, where it is atom 5. Cys and Sec have the label R although
    // they are L-amino acids like the others, because sulfur or selenium makes the side chain
    // outrank the carboxyl group.
    const Case cases[] = {
        {MC::Phosphate, "P", "P", "PHOSPHATE", "Phosphate", "PHOSPHATE/P", 5, "Al:P-O Br:P-O", ""},
        {MC::Phosphate, "sP", "sP", "PHOSPHATE", "Phosphate", "PHOSPHATE/P", 5, "Al:P-O Br:P-O", ""},
        {MC::Sugar, "R", "Rib", "SUGAR", "Ribose", "SUGAR/R", 12, "Al:O-H Br:O-H Cx:C-O", "1R 2S 3R 4R"},
        {MC::Sugar, "LR", "LR", "SUGAR", "2,'4'-locked-Ribose", "SUGAR/R", 13, "Al:O-H Br:O-H Cx:C-O", "1S 2S 3R 4R"},
        {MC::Sugar, "mR", "mR", "SUGAR", "2'-O-Methyl-Ribose", "SUGAR/R", 13, "Al:O-H Br:O-H Cx:C-O", "1R 2R 3R 4R"},
        {MC::Base, "A", "Ade", "BASE", "Adenine", "BASE/A", 11, "Al:N-H", ""},
        {MC::Base, "C", "Cyt", "BASE", "Cytosine", "BASE/C", 9, "Al:N-H", ""},
        {MC::Base, "G", "Gua", "BASE", "Guanine", "BASE/G", 12, "Al:N-H", ""},
        {MC::Base, "T", "Thy", "BASE", "Thymine", "BASE/T", 10, "Al:N-H", ""},
        {MC::Base, "U", "Ura", "BASE", "Uracil", "BASE/U", 9, "Al:N-H", ""},
        {MC::Base, "I", "Ino", "BASE", "Inosine", "BASE/X", 11, "Al:N-H", ""},
        {MC::Sugar, "dR", "dRib", "SUGAR", "Deoxy-Ribose", "SUGAR/R", 11, "Al:O-H Br:O-H Cx:C-O", "1R 2S 4R"},
        {MC::AminoAcid, "A", "Ala", "AA", "Alanine", "AA/A", 7, "Al:N-H Br:C-O", "2S"},
        {MC::AminoAcid, "D", "Asp", "AA", "Aspartic acid", "AA/D", 11, "Al:N-H Br:C-O Cx:O-H", "2S"},
        {MC::AminoAcid, "E", "Glu", "AA", "Glutamic acid", "AA/E", 12, "Al:N-H Br:C-O Cx:O-H", "2S"},
        {MC::AminoAcid, "F", "Phe", "AA", "Phenylalanine", "AA/F", 13, "Al:N-H Br:C-O", "2S"},
        {MC::AminoAcid, "G", "Gly", "AA", "Glycine", "AA/G", 6, "Al:N-H Br:C-O", ""},
        {MC::AminoAcid, "H", "His", "AA", "Histidine", "AA/H", 13, "Al:N-H Br:C-O Cx:N-H", "2S"},
        {MC::AminoAcid, "I", "Ile", "AA", "Isoleucine", "AA/I", 10, "Al:N-H Br:C-O", "2S 3S"},
        {MC::AminoAcid, "K", "Lys", "AA", "Lysine", "AA/K", 12, "Al:N-H Br:C-O Cx:N-H", "2S"},
        {MC::AminoAcid, "L", "Leu", "AA", "Leucine", "AA/L", 10, "Al:N-H Br:C-O", "2S"},
        {MC::AminoAcid, "M", "Met", "AA", "Methionine", "AA/M", 10, "Al:N-H Br:C-O", "2S"},
        {MC::AminoAcid, "N", "Asn", "AA", "Asparagine", "AA/N", 11, "Al:N-H Br:C-O Cx:N-H", "2S"},
        {MC::AminoAcid, "P", "Pro", "AA", "Proline", "AA/P", 9, "Al:N-H Br:C-O", "5S"},
        {MC::AminoAcid, "Q", "Gln", "AA", "Glutamine", "AA/Q", 12, "Al:N-H Br:C-O Cx:N-H", "2S"},
        {MC::AminoAcid, "R", "Arg", "AA", "Arginine", "AA/R", 14, "Al:N-H Br:C-O Cx:N-H", "2S"},
        {MC::AminoAcid, "S", "Ser", "AA", "Serine", "AA/S", 9, "Al:N-H Br:C-O Cx:O-H", "2S"},
        {MC::AminoAcid, "U", "Sec", "AA", "Selenocysteine", "AA/C", 8, "Al:N-H Br:C-O", "2R"},
        {MC::AminoAcid, "T", "Thr", "AA", "Threonine", "AA/T", 10, "Al:N-H Br:C-O Cx:O-H", "2S 3R"},
        {MC::AminoAcid, "V", "Val", "AA", "Valine", "AA/V", 9, "Al:N-H Br:C-O", "2S"},
        {MC::AminoAcid, "W", "Trp", "AA", "Tryptophan", "AA/W", 17, "Al:N-H Br:C-O Cx:N-H", "2S"},
        {MC::AminoAcid, "Y", "Tyr", "AA", "Tyrosine", "AA/Y", 15, "Al:N-H Br:C-O Cx:O-H", "2S"},
        {MC::AminoAcid, "C", "Cys", "AA", "Cysteine", "AA/C", 9, "Al:N-H Br:C-O Cx:S-H", "2R"},
        {MC::AminoAcid, "O", "Pyl", "AA", "Pyrrolysine", "", 19, "Al:N-H Br:C-O", "2S 10R"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        TGroup group;
        // Asserted because the rest of the loop reads a group that only a hit fills.
        ASSERT_TRUE(MonomerTemplates::getMonomerTemplate(c.monomerClass, c.alias, group));
        EXPECT_EQ(c.id, text(group.text_id));
        EXPECT_EQ(c.groupClass, text(group.template_class));
        EXPECT_EQ(c.alias, text(group.alias));
        EXPECT_EQ(c.fullName, text(group.full_name));
        EXPECT_EQ(c.natreplace, text(group.natreplace));
        // The template name is compared for amino acids only, the one class whose entries in the
        // document have a name key.
        if (c.monomerClass == MC::AminoAcid)
        {
            EXPECT_EQ(c.id, text(group.template_name));
        }
        // The fragment is dereferenced on the next line, so a null has to stop the test here.
        ASSERT_TRUE(group.fragment != nullptr);
        BaseMolecule& mol = *group.fragment;
        EXPECT_EQ(c.atoms, mol.vertexCount());
        EXPECT_EQ(c.points, pointsOf(mol));
        EXPECT_EQ(c.stereo, stereoOf(mol));
        EXPECT_EQ("", drawingFaults(mol));
    }
}

TEST(MonomerTemplatesTest, DocumentListsTheTemplatesInOrder)
{
    rapidjson::Document document;
    document.Parse(monomerTemplatesDocument());
    // The lines below index into the document, which makes sense only after a successful parse.
    ASSERT_FALSE(document.HasParseError());
    const rapidjson::Value& root = document["root"];
    EXPECT_TRUE(root["nodes"].IsArray() && root["nodes"].Empty());
    EXPECT_TRUE(root["connections"].IsArray() && root["connections"].Empty());
    // ids gathers the template ids in the order of the list, and typed gathers those templates
    // whose points state a type.
    std::string ids;
    std::string typed;
    for (const rapidjson::Value& ref : root["templates"].GetArray())
    {
        const std::string name = ref["$ref"].GetString();
        // Position 0 means that the reference begins with the prefix and does not merely contain
        // it.
        ASSERT_EQ(0u, name.find("monomerTemplate-"));
        // Asserted because rapidjson's operator[] on a constant value needs the key to exist.
        ASSERT_TRUE(document.HasMember(name.c_str())) << name;
        const rapidjson::Value& t = document[name.c_str()];
        const std::string id = t["id"].GetString();
        ids += (ids.empty() ? "" : " ") + id;
        SCOPED_TRACE(id);
        EXPECT_EQ("monomerTemplate", std::string(t["type"].GetString()));
        // The reference has to be the prefix followed by the id, so Rib is listed as
        // "monomerTemplate-Rib".
        EXPECT_EQ(name, "monomerTemplate-" + id);
        for (const char* key : {"fullName", "class", "classHELM", "alias", "attachmentPoints", "atoms", "bonds"})
            EXPECT_TRUE(t.HasMember(key)) << key;
        const bool aminoAcid = std::string(t["class"].GetString()) == "AminoAcid";
        // The name key depends on the class: an amino acid must have it, with the id as its value,
        // and the other templates must not.
        EXPECT_EQ(aminoAcid, t.HasMember("name"));
        if (aminoAcid)
        {
            EXPECT_EQ(id, t["name"].GetString());
        }
        // Pyl is the one template without a natural analogue and must lack both keys, in line with
        // its empty natreplace in the table of monomers.
        EXPECT_EQ(id != "Pyl", t.HasMember("naturalAnalog"));
        EXPECT_EQ(id != "Pyl", t.HasMember("naturalAnalogShort"));
        std::string types;
        for (const rapidjson::Value& point : t["attachmentPoints"].GetArray())
        {
            EXPECT_TRUE(point.HasMember("attachmentAtom"));
            // Exactly one atom leaves at each point, which suits the single leaving_atom that a
            // superatom's attachment point can hold.
            EXPECT_EQ(1u, point["leavingGroup"]["atoms"].Size());
            if (point.HasMember("type"))
                types += std::string(types.empty() ? "" : ",") + point["type"].GetString();
        }
        // Templates whose points state no type are left out, so the final text names just the ones
        // that do, for example "LR:left,right,side".
        if (!types.empty())
            typed += (typed.empty() ? "" : " ") + id + ":" + types;
    }
    // One joined text covers both content and order: a template that is added, dropped or moved
    // changes it at that place.
    EXPECT_EQ("P sP Rib LR mR Ade Cyt Gua Thy Ura Ino dRib Ala Asp Glu Phe Gly His Ile Lys Leu Met Asn Pro Gln Arg "
              "Ser Sec Thr Val Trp Tyr Cys Pyl",
              ids);
    EXPECT_EQ("sP:left,right LR:left,right,side mR:left,right,side", typed);
}

// The sugars named by their own atoms: C1' carries the base point, C3' the carbon under the
// 3'-O point, C2' the other ring carbon next to C1'. 2'-O-methylation makes C2' outrank C4'
// seen from C3', so the same beta-D drawing gives C3' the label R in "mR".
TEST(MonomerTemplatesTest, SugarsAreBetaDRibofuranoses)
{
    // The labels are given by the role of the atom and not by its index. An empty c2 means that
    // C2' is not a stereocentre, and c2Substituent holds the symbols of what is bonded to C2'
    // apart from C1' and C3'.
    struct Case
    {
        const char* alias;
        const char* c1;
        const char* c2;
        const char* c3;
        const char* c2Substituent;
    };
    // In dR the atom C2' carries no oxygen and is therefore neither a centre nor substituted, so
    // both of its texts are empty.
    const Case cases[] = {
        {"R", "R", "R", "S", "O"},
        {"LR", "R", "R", "S", "O"},
        {"mR", "R", "R", "R", "O"},
        {"dR", "R", "", "S", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alias);
        TGroup group;
        ASSERT_TRUE(MonomerTemplates::getMonomerTemplate(MonomerClass::Sugar, c.alias, group));
        BaseMolecule& mol = *group.fragment;
        mol.addCIP();
        Superatom& monomer = monomerSuperatom(mol);
        // The base point is taken by its place, the third after begin, so this relies on the
        // sugars listing their points as Al, Br, Cx.
        const int c1 = monomer.attachment_points.at(monomer.attachment_points.next(
                                                        monomer.attachment_points.next(monomer.attachment_points.begin())))
                           .atom;
        // The second point sits on the oxygen and not on the ring, so C3' has to be found through
        // the neighbours of that oxygen.
        const int o3 =
            monomer.attachment_points.at(monomer.attachment_points.next(monomer.attachment_points.begin())).atom;
        int c3 = -1;
        const Vertex& o3Vertex = mol.getVertex(o3);
        // The neighbours are the leaving hydrogen and one carbon, so the symbol alone picks out
        // C3'.
        for (int i = o3Vertex.neiBegin(); i != o3Vertex.neiEnd(); i = o3Vertex.neiNext(i))
            if (symbol(mol, o3Vertex.neiVertex(i)) == "C")
                c3 = o3Vertex.neiVertex(i);
        // Asserted because -1 is no atom index and would be used as one further down.
        ASSERT_GE(c3, 0);
        int c2 = -1;
        const Vertex& c1Vertex = mol.getVertex(c1);
        // C1' is bonded to the ring oxygen, the leaving oxygen and one carbon, so that carbon is
        // C2'.
        for (int i = c1Vertex.neiBegin(); i != c1Vertex.neiEnd(); i = c1Vertex.neiNext(i))
            if (symbol(mol, c1Vertex.neiVertex(i)) == "C")
                c2 = c1Vertex.neiVertex(i);
        ASSERT_GE(c2, 0);
        std::string c2Substituent;
        const Vertex& c2Vertex = mol.getVertex(c2);
        // The two ring neighbours are skipped. In mR the methyl group hangs on the oxygen and not
        // on C2', so the text is still a single O.
        for (int i = c2Vertex.neiBegin(); i != c2Vertex.neiEnd(); i = c2Vertex.neiNext(i))
            if (c2Vertex.neiVertex(i) != c1 && c2Vertex.neiVertex(i) != c3)
                c2Substituent += symbol(mol, c2Vertex.neiVertex(i));

        EXPECT_EQ(c.c1, cipText(mol.getAtomCIP(c1)));
        // Whether C2' is a centre is asked first, because cipText would give "?" for dR where the
        // row expects an empty text.
        EXPECT_EQ(c.c2, mol.stereocenters.exists(c2) ? cipText(mol.getAtomCIP(c2)) : std::string());
        EXPECT_EQ(c.c3, cipText(mol.getAtomCIP(c3)));
        EXPECT_EQ(c.c2Substituent, c2Substituent);
    }
}

TEST(MonomerTemplatesTest, LooksTemplatesUpByClassNameAndAlias)
{
    struct Case
    {
        const char* monomerClass;
        const char* alias;
        const char* id; // empty: not found
    };
    // Class names must match exactly: AA and PEPTIDE both lead to the amino acids, AminoAcid and
    // aa do not. The search goes by alias and not by id, so A finds Ala while Ala finds nothing.
    // The class decides between equal aliases: P is the phosphate or Pro.
    const Case cases[] = {
        {"PEPTIDE", "W", "Trp"}, {"AA", "W", "Trp"},        {"AminoAcid", "W", ""}, {"SUGAR", "dR", "dRib"},
        {"SUGAR", "R", "Rib"},   {"BASE", "I", "Ino"},      {"BASE", "X", ""},      {"PHOSPHATE", "sP", "sP"},
        {"PHOSPHATE", "P", "P"}, {"AA", "P", "Pro"},        {"AA", "O", "Pyl"},     {"BASE", "A", "Ade"},
        {"AA", "A", "Ala"},      {"AA", "a", ""},           {"AA", "Ala", ""},      {"RNA", "A", ""},
        {"CHEM", "A", ""},       {"aa", "W", ""},           {"", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.monomerClass) + "/" + c.alias);
        TGroup group;
        const bool found = MonomerTemplates::getMonomerTemplate(c.monomerClass, c.alias, group);
        // An empty id marks a row that must not be found, and its first character is then the
        // terminating zero. The group is new in each pass, so its id must also still be empty
        // after a miss.
        EXPECT_EQ(*c.id != 0, found);
        EXPECT_EQ(c.id, text(group.text_id));
    }
    EXPECT_EQ("dRib", idOf(MonomerClass::Sugar, "dR"));
    EXPECT_EQ("", idOf(MonomerClass::Base, "X"));
    EXPECT_EQ("", idOf(MonomerClass::Sugar, "A"));
}

TEST(MonomerTemplatesTest, MissLeavesTheOutputAlone)
{
    TGroup group;
    // Recognisable values are set first, so that the two misses, one for an unknown alias and one
    // for an unknown class name, can be seen to leave them alone.
    group.template_id = 77;
    group.text_id.readString("mine", true);
    EXPECT_FALSE(MonomerTemplates::getMonomerTemplate(MonomerClass::Base, "X", group));
    EXPECT_FALSE(MonomerTemplates::getMonomerTemplate("AminoAcid", "W", group));
    EXPECT_EQ(77, group.template_id);
    EXPECT_EQ("mine", text(group.text_id));
    EXPECT_EQ(nullptr, group.fragment);

    MonomerTemplates::NucleotideParts parts;
    // Filled by a success first, so that the two failing calls after it have contents they could
    // disturb.
    ASSERT_TRUE(MonomerTemplates::splitNucleotide(NucleotideType::RNA, "A", parts));
    EXPECT_FALSE(MonomerTemplates::splitNucleotide(NucleotideType::RNA, "dA", parts));
    EXPECT_FALSE(MonomerTemplates::splitNucleotide("CHEM", "A", parts));
    // Asserted so that the lookup of the sugar below works on a filled map.
    ASSERT_EQ(3u, parts.size());
    EXPECT_EQ("Rib", text(parts.at(MonomerClass::Sugar).get().second.get().text_id));
}

TEST(MonomerTemplatesTest, CopiesAreIndependentOfTheBuiltInSet)
{
    TGroup first;
    ASSERT_TRUE(MonomerTemplates::getMonomerTemplate(MonomerClass::AminoAcid, "G", first));
    // Empties the caller's structure and renames its alias. The second lookup must still give six
    // atoms and the alias G, so the fragment cannot be shared with the set or with the first
    // group.
    first.fragment->clear();
    first.alias.readString("changed", true);
    TGroup second;
    ASSERT_TRUE(MonomerTemplates::getMonomerTemplate(MonomerClass::AminoAcid, "G", second));
    EXPECT_EQ(6, second.fragment->vertexCount());
    EXPECT_EQ("G", text(second.alias));
}

TEST(MonomerTemplatesTest, SplitsNucleotidesIntoSugarBaseAndPhosphate)
{
    struct Case
    {
        const char* monomerClass;
        const char* alias;
        // "sugar base phosphate" template ids; empty: not a nucleotide.
        const char* parts;
    };
    const Case cases[] = {
        {"RNA", "A", "Rib Ade P"},     {"RNA", "AMP", "Rib Ade P"},   {"RNA", "C", "Rib Cyt P"},
        {"RNA", "GMP", "Rib Gua P"},   {"RNA", "T", "Rib Thy P"},     {"RNA", "UMP", "Rib Ura P"},
        {"RNA", "dA", ""},             {"RNA", "dAMP", ""},           {"DNA", "A", "dRib Ade P"},
        {"DNA", "dA", "dRib Ade P"},   {"DNA", "dAMP", "dRib Ade P"}, {"DNA", "dC", "dRib Cyt P"},
        {"DNA", "G", "dRib Gua P"},    {"DNA", "dTMP", "dRib Thy P"}, {"DNA", "dU", "dRib Ura P"},
        {"DNA", "AMP", ""},            {"MODDNA", "T", "dRib Thy P"}, {"XLINKRNA", "U", "Rib Ura P"},
        {"MODRNA", "CMP", "Rib Cyt P"}, {"CHEM", "A", ""},            {"AA", "A", ""},
        {"dna", "A", ""},              {"DNA", "I", ""},              {"RNA", "a", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.monomerClass) + "/" + c.alias);
        MonomerTemplates::NucleotideParts parts;
        const bool found = MonomerTemplates::splitNucleotide(c.monomerClass, c.alias, parts);
        std::string ids;
        if (found)
        {
            EXPECT_EQ(3u, parts.size());
            // The fixed order of this list gives the text its order of sugar, base and phosphate,
            // however the map orders its entries.
            for (MonomerClass part : {MonomerClass::Sugar, MonomerClass::Base, MonomerClass::Phosphate})
            {
                auto entry = parts.find(part);
                // Asserted before the iterator is dereferenced.
                ASSERT_NE(parts.end(), entry);
                // The entry's key names the part it holds.
                EXPECT_EQ(part, entry->second.get().first.first);
                ids += (ids.empty() ? "" : " ") + text(entry->second.get().second.get().text_id);
            }
        }
        // Rows with empty parts must be refused, and ids then stays empty, which the next
        // comparison expects.
        EXPECT_EQ(*c.parts != 0, found);
        EXPECT_EQ(c.parts, ids);
    }
}

TEST(MonomerTemplatesTest, TranslatesClassNames)
{
    struct Case
    {
        MonomerClass monomerClass;
        const char* name; // null: no short name
    };
    const Case cases[] = {
        {MonomerClass::AminoAcid, "AA"}, {MonomerClass::Sugar, "SUGAR"}, {MonomerClass::Phosphate, "PHOSPHATE"},
        {MonomerClass::Base, "BASE"},    {MonomerClass::CHEM, "CHEM"},   {MonomerClass::DNA, "DNA"},
        {MonomerClass::RNA, "RNA"},      {MonomerClass::Linker, nullptr}, {MonomerClass::Terminator, nullptr},
        {MonomerClass::Unknown, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.monomerClass));
        if (c.name == nullptr)
        {
            try
            {
                // A class without a short name must throw, so reaching the next statement is
                // itself a failure. The message is compared in full as well as the exception type.
                MonomerTemplates::classToStr(c.monomerClass);
                ADD_FAILURE() << "no error";
            }
            catch (const std::out_of_range& e)
            {
                EXPECT_STREQ("invalid unordered_map<K, T> key", e.what());
            }
            continue;
        }
        EXPECT_EQ(c.name, MonomerTemplates::classToStr(c.monomerClass));
        // The name has to lead back to the class it came from, which ties the two directions of
        // the mapping together.
        EXPECT_EQ(c.monomerClass, MonomerTemplates::getStrToMonomerType().at(c.name));
    }

    const auto& names = MonomerTemplates::getStrToMonomerType();
    // Eight names cover seven classes: the seven short names of the table and PEPTIDE, a second
    // name for AminoAcid that classToStr does not return. MODDNA and similar names, which
    // splitNucleotide accepts, are not among them.
    EXPECT_EQ(8u, names.size());
    EXPECT_EQ(MonomerClass::AminoAcid, names.at("PEPTIDE"));
    EXPECT_EQ(0u, names.count("AminoAcid"));
}
