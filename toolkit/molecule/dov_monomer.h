// DovMonomer: a plain monomer of the editor document: an instance of one monomer template
// placed on the canvas, with the transformation under which it is drawn.
#pragma once

#include <string>

#include "base/exception.h"
#include "molecule/dov_base_monomer.h"
#include "molecule/transformation.h"

namespace velmor
{
    class DovMonomer : public DovBaseMonomer
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Monomer: ");

        static constexpr const char* ref_prefix = "monomer";

        // Bool options.
        enum : int
        {
            EXPANDED = 0,
            SELECTED = 1
        };

        DovMonomer(const std::string& id, const std::string& alias, const std::string& templateId);
        DovMonomer(const DovMonomer& other);
        DovMonomer(DovMonomer&& other);
        DovMonomer& operator=(const DovMonomer& other);
        DovMonomer& operator=(DovMonomer&& other);
        ~DovMonomer() override;

        const KeyTable& getBoolPropStrToIdx() const override;
        const KeyTable& getIntPropStrToIdx() const override;

        const Transformation& getTransformation() const;
        void setTransformation(const Transformation& transformation);

    private:
        Transformation _transformation;
    };
}
