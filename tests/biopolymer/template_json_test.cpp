/*
 * Checks how monomer templates are read from JSON and written back to it. The reader side feeds
 * literal JSON to the loader and compares either the message of the exception it throws or the
 * fields of the template it returns. The writer side builds a template in code, compares the saved
 * text character by character, then parses that text into a second, empty library to see what
 * survives the trip. Every parse gets a library of its own, so templates and aliases registered by
 * one check cannot affect another.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json_writer.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include "biopolymer/dov_document_json_loader.h"
#include "biopolymer/dov_document_json_saver.h"
#include "biopolymer/monomer_template_library.h"

using namespace velmor;

namespace
{
    // Returns the message of the library's exception, or an empty string when parsing succeeds, so
    // a table row with an empty error states that its text must be accepted. An exception of
    // another type is not caught and fails the test.
    std::string readError(const char* text)
    {
        rapidjson::Document document;
        document.Parse(text);
        MonomerTemplateLibrary library;
        try
        {
            DovDocumentJsonLoader::parseMonomerTemplate(document, library);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }

    // The saver emits a key and its value, such as "monomerTemplate-L":{...}, which is legal only
    // inside an open object. The StartObject and EndObject calls supply those outer braces.
    std::string written(const MonomerTemplate& t, bool withIdtAlias)
    {
        rapidjson::StringBuffer buffer;
        std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(false);
        writer->Reset(buffer);
        writer->StartObject();
        DovDocumentJsonSaver::saveMonomerTemplate(*writer, t, withIdtAlias);
        writer->EndObject();
        return buffer.GetString();
    }
}

TEST(TemplateJsonTest, ReaderErrors)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // An alias block with no base and one with an empty base must give the same message. The last
    // row shows that id and class alone are enough.
    const Case cases[] = {
        {R"({"class": "Sugar"})", "DovDocument json loader: Monomer template without id"},
        {R"({"id": "R"})", "DovDocument json loader: Monomer template without class"},
        {R"({"id": "R", "class": "Sugar", "idtAliases": {}})",
         "DovDocument json loader: Monomer template R contains IDT alias without base."},
        {R"({"id": "R", "class": "Sugar", "idtAliases": {"base": ""}})",
         "DovDocument json loader: Monomer template R contains IDT alias without base."},
        {R"({"id": "R", "class": "Sugar", "attachmentPoints": [{"type": "up"}]})",
         "DovDocument json loader: Unknown attachment point type up"},
        {R"({"id": "R", "class": "Sugar", "bonds": [{"type": 12, "atoms": [0, 1]}]})", "Dov Bond: Invalid bond type 12"},
        {R"({"id": "R", "class": "Sugar"})", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, readError(c.text)) << c.text;
}

TEST(TemplateJsonTest, ReaderNamesAttachmentPointsByTypeOrLabel)
{
    rapidjson::Document document;
    document.Parse(R"({"id": "X", "class": "chem", "alias": "x", "aliasHELM": "xh", "unresolved": true,
        "idtAliases": {"base": "Xb", "modifications": {"endpoint5": "/5Xb/"}},
        "modificationTypes": ["m"],
        "attachmentPoints": [{"type": "side", "attachmentAtom": 1}, {"type": "left"}, {"type": "side"},
                             {"label": "Q"}, {"attachmentAtom": 2, "leavingGroup": {"atoms": [3]}}],
        "atoms": [{"label": "C"}, {"label": "C"}, {"label": "O"}, {"label": "H"}],
        "bonds": [{"type": 1, "atoms": [0, 1]}]})");
    MonomerTemplateLibrary library;
    MonomerTemplate& t = DovDocumentJsonLoader::parseMonomerTemplate(document, library);
    // The class is spelled "chem" in the input, so this also pins that the lower-case form is
    // accepted.
    EXPECT_EQ(MonomerClass::CHEM, t.monomerClass());
    EXPECT_TRUE(t.unresolved());
    EXPECT_EQ("xh", t.getStringProp(MonomerTemplate::ALIAS_HELM));
    EXPECT_EQ("/5Xb/", t.idtAlias().getFivePrimeEnd());
    // The input names only a five-prime form, and the base "Xb" does not cause an internal one to
    // be filled in. Compare the round trip below, where a base without modifications does yield an
    // internal form.
    EXPECT_FALSE(t.idtAlias().hasInternal());
    EXPECT_EQ((std::vector<std::string>{"m"}), t.modificationTypes());
    std::vector<std::string> ids;
    for (const auto& entry : t.attachmentPoints())
        ids.push_back(entry.first);
    // The ids come out in sorted order, not in array order. The first "side" point becomes R3,
    // "left" becomes R1, the second "side" R4, the labelled one keeps Q, and the point with
    // neither type nor label becomes R5.
    EXPECT_EQ((std::vector<std::string>{"Q", "R1", "R3", "R4", "R5"}), ids);
    EXPECT_EQ(1, t.attachmentPoints().at("R3").attachment_atom());
    // The "left" point gives no attachmentAtom, which reads as atom 0.
    EXPECT_EQ(0, t.attachmentPoints().at("R1").attachment_atom());
    EXPECT_EQ(std::vector<int>{3}, *t.attachmentPoints().at("R5").leavingGroup());
    EXPECT_EQ(4u, t.atoms().size());
    // Finding "X" by its five-prime name shows that parsing also registers the template's IDT
    // aliases in the library passed to it.
    IdtModification position = IdtModification::INTERNAL;
    EXPECT_EQ("X", library.getMonomerTemplateIdByIdtAlias("/5Xb/", position));
}

TEST(TemplateJsonTest, WriterRoundTripsThroughTheReader)
{
    MonomerTemplate t("L", MonomerClass::Linker, IdtAlias("Lk"), false);
    t.setStringProp(MonomerTemplate::ALIAS, "l");
    t.AddAtom("C", Vec3f(1.5f, 0, 0));
    t.AddAtom("O", Vec3f());
    t.AddBond(1, 0, 1);
    DovAttachmentPoint& point = t.AddAttachmentPoint("R1", 0);
    point.setLeavingGroup({1});

    // The whole text is compared, so key order and the six decimals of each coordinate are part of
    // the expectation. The Linker class is written as "CHEM", and the alias block is left out
    // because the flag is false.
    EXPECT_EQ(R"({"monomerTemplate-L":{"type":"monomerTemplate","id":"L","class":"CHEM","alias":"l",)"
              R"("attachmentPoints":[{"attachmentAtom":0,"label":"R1","leavingGroup":{"atoms":[1]}}],)"
              R"("atoms":[{"label":"C","location":[1.500000,0.000000,0.000000]},)"
              R"({"label":"O","location":[0.000000,0.000000,0.000000]}],"bonds":[{"type":1,"atoms":[0,1]}]}})",
              written(t, false));
    EXPECT_NE(std::string::npos, written(t, true).find(R"("idtAliases":{"base":"Lk"})"));

    rapidjson::Document document;
    // The template object sits under its "monomerTemplate-L" key, so the loader is handed that
    // member and not the document root.
    document.Parse(written(t, true).c_str());
    MonomerTemplateLibrary library;
    MonomerTemplate& back = DovDocumentJsonLoader::parseMonomerTemplate(document["monomerTemplate-L"], library);
    EXPECT_EQ(MonomerClass::CHEM, back.monomerClass());
    EXPECT_EQ("Lk", back.idtAlias().getBase());
    // Only the base "Lk" was saved; the internal form "/iLk/" is derived from it on reading.
    EXPECT_EQ("/iLk/", back.idtAlias().getInternal());
    EXPECT_EQ(2u, back.atoms().size());
    EXPECT_EQ(std::vector<int>{1}, *back.attachmentPoints().at("R1").leavingGroup());
}
