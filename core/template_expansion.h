// Template atoms replaced by their full structures before a molecule is stored, fingerprinted or matched.
#pragma once

namespace velmor
{
    class BaseMolecule;
}

namespace zolta
{
    // Expands every template atom of `molecule` in place when it carries template groups;
    // the expanded atoms are what the index keeps and what the matchers compare, so that a
    // sequence or a Molfile with templates is found by fragments of its full structure.
    // Template atoms without template groups stay as they are (named atoms). A structure
    // whose templates cannot be expanded is refused with the expansion's error, and so is
    // a query whose templates are plain molecules (a sequence given as a query).
    void expandTemplateAtoms(velmor::BaseMolecule& molecule);
}
