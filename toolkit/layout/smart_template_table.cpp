/*
 * Serves a built-in table of template texts by index; an index outside the table gives null.
 */
#include "layout/smart_template_table.h"

namespace
{
    const char* const TEMPLATES[] = {
#include "layout/smart_template_table.inc"
    };
}

int velmor::smart_templates::count()
{
    return (int)(sizeof(TEMPLATES) / sizeof(TEMPLATES[0]));
}

const char* velmor::smart_templates::text(int i)
{
    return i >= 0 && i < count() ? TEMPLATES[i] : nullptr;
}
