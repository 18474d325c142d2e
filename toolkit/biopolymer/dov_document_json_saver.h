// DovDocumentJsonSaver: writes the objects of the editor document model as editor JSON:
// monomer templates with their IDT names, atoms and bonds. The template conversions of the
// monomer library write templates through it.
#pragma once

#include "base/exception.h"

namespace velmor
{
    class DovMolecule;
    class IdtAlias;
    class JsonWriter;
    class MonomerTemplate;

    class DovDocumentJsonSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "DovDocument json saver: ");

        // One member named by the template's ref. The IDT names are written for an
        // unresolved template, and for a resolved one only withIdtAlias.
        static void saveMonomerTemplate(JsonWriter& writer, const MonomerTemplate& monomerTemplate, bool withIdtAlias);
        // "idtAliases" unless the base is empty and no names were given.
        static void saveIdtAlias(JsonWriter& writer, const IdtAlias& idtAlias);
        // "atoms" and "bonds" of a template, as a molecule node writes them.
        static void saveDovAtoms(JsonWriter& writer, const MonomerTemplate& monomerTemplate);
        static void saveDovBonds(JsonWriter& writer, const MonomerTemplate& monomerTemplate);
        // A bare number printed with "%f".
        static void writeFloat(JsonWriter& writer, float value);
    };
}
