// addBuiltinTemplates: fills a monomer template library with the built-in templates
// (phosphates, sugars, bases, amino acids), so that sequence input without a library of the
// caller's finds the natural monomers by their aliases.
#pragma once

namespace velmor
{
    class MonomerTemplateLibrary;

    // Templates whose ids the library already holds are left out.
    void addBuiltinTemplates(MonomerTemplateLibrary& library);

    // A library of the built-in templates made once per process and shared by the readers
    // of sequences that come without a library. It is only ever read: nothing may add to
    // it or change its templates.
    MonomerTemplateLibrary& builtinTemplateLibrary();
}
