// DOVVersion: the version of the editor JSON format that a document declares, three
// numbers. The writer's default is 1.0.0; documents of major version 1 carry no version key.
#pragma once

namespace velmor
{
    struct DOVVersion
    {
        int major = 1;
        int minor = 0;
        int patch = 0;
    };
}
