// Small text forms used by the parts of MoleculeJsonSaver: the CIP descriptor letters and
// the R form of a template attachment-point label. Internal to the writer's sources.
#pragma once

#include <string>

#include "molecule/cip_desc.h"

namespace velmor
{
    namespace json_saver_text
    {
        // "R", "S", "r", "s", "E", "Z"; empty for anything else.
        inline std::string cipText(CIPDesc cip)
        {
            switch (cip)
            {
            case CIPDesc::R:
                return "R";
            case CIPDesc::S:
                return "S";
            case CIPDesc::r:
                return "r";
            case CIPDesc::s:
                return "s";
            case CIPDesc::E:
                return "E";
            case CIPDesc::Z:
                return "Z";
            default:
                return "";
            }
        }

        // "Al" -> "R1", "Br" -> "R2", a capital letter and "x" -> "R" and the letter's
        // place in the alphabet; any other label unchanged.
        inline std::string rLabel(const std::string& label)
        {
            if (label.size() != 2 || label[0] < 'A' || label[0] > 'Z')
                return label;
            if (label == "Al")
                return "R1";
            if (label == "Br")
                return "R2";
            if (label[1] == 'x')
                return "R" + std::to_string(label[0] - 64);
            return label;
        }
    }
}
