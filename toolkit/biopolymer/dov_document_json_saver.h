// DovDocumentJsonSaver: writes the editor document model as editor JSON: a whole document
// (raw molecules, R-groups and drawing objects, monomers, ambiguous monomers, monomer
// shapes, connections, templates and the annotation), a monomer template library as a
// document of templates only, and the template objects alone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"

namespace velmor
{
    class DovAmbiguousMonomer;
    class DovAmbiguousMonomerTemplate;
    class DovConnection;
    class DovConnectionEndPoint;
    class DovDocument;
    class DovMolecule;
    class DovMonomer;
    class DovMonomerShape;
    class DovObjectAnnotation;
    class IdtAlias;
    class JsonWriter;
    class MonomerGroupTemplate;
    class MonomerTemplate;
    class MonomerTemplateLibrary;
    class Output;

    class DovDocumentJsonSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "DovDocument json saver: ");

        explicit DovDocumentJsonSaver(Output& output);

        // The text goes to the output in a single write once it is complete.
        void saveDovDocument(const DovDocument& document);
        void saveMonomerLibrary(const MonomerTemplateLibrary& library);

        static void saveDovDocument(JsonWriter& writer, const DovDocument& document);
        static void saveMonomerLibrary(JsonWriter& writer, const MonomerTemplateLibrary& library);
        static void saveMonomer(JsonWriter& writer, const DovMonomer& monomer);
        static void saveVariantMonomer(JsonWriter& writer, const DovAmbiguousMonomer& monomer);
        static void saveMonomerShape(JsonWriter& writer, const DovMonomerShape& shape);
        static void saveMolecule(JsonWriter& writer, const std::string& ref, const DovMolecule& molecule);
        static void saveAnnotation(JsonWriter& writer, const std::optional<DovObjectAnnotation>& annotation);

        // One member named by the template's ref. The IDT names are written for an
        // unresolved template, and for a resolved one only withIdtAlias.
        static void saveMonomerTemplate(JsonWriter& writer, const MonomerTemplate& monomerTemplate, bool withIdtAlias);
        static void saveVariantMonomerTemplate(JsonWriter& writer, const DovAmbiguousMonomerTemplate& ambiguous);
        static void saveMonomerTemplateGroup(JsonWriter& writer, const MonomerGroupTemplate& group);
        // "idtAliases" unless the base is empty and no names were given.
        static void saveIdtAlias(JsonWriter& writer, const IdtAlias& idtAlias);
        // "atoms" and "bonds" of a template, as a molecule node writes them.
        static void saveDovAtoms(JsonWriter& writer, const MonomerTemplate& monomerTemplate);
        static void saveDovBonds(JsonWriter& writer, const MonomerTemplate& monomerTemplate);
        // A bare number printed with "%f"; a value that is not finite is refused.
        static void writeFloat(JsonWriter& writer, float value);

        bool pretty = false;

        // A "connections" array (nothing when there are none); rewrite adjusts a copy of each
        // end point before it is written.
        static void saveConnections(JsonWriter& writer, const std::vector<DovConnection>& connections,
                                    const std::function<void(DovConnectionEndPoint&)>& rewrite);

    private:
        Output& _output;
    };
}
