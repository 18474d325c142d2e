// DovObjectAnnotation and DovAnnotation: the editor's annotations. The first is the small
// text annotation of an atom, bond, template atom, monomer or connection; the second the
// annotation of a whole document or molecule, which adds free-form JSON data to its options.
// Only rapidjson's forward declarations are included here.
#pragma once

#include <memory>

#include "base/rapidjson_config.h"
#include <rapidjson/fwd.h>

#include "base/exception.h"
#include "molecule/dov_obj_with_props.h"

namespace velmor
{
    class DovObjectAnnotation : public DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Object Annotation: ");

        // String option "text".
        enum : int
        {
            TEXT = 0
        };

        DovObjectAnnotation();
        DovObjectAnnotation(const DovObjectAnnotation& other);
        DovObjectAnnotation& operator=(const DovObjectAnnotation& other);
        DovObjectAnnotation(DovObjectAnnotation&& other) noexcept;
        DovObjectAnnotation& operator=(DovObjectAnnotation&& other) noexcept;
        ~DovObjectAnnotation() override;

        const KeyTable& getStringPropStrToIdx() const override;
    };

    class DovAnnotation : public DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Annotation: ");

        DovAnnotation();
        // Copying goes through copy(); a move copies the options and moves the extended data.
        DovAnnotation(const DovAnnotation&) = delete;
        DovAnnotation& operator=(const DovAnnotation&) = delete;
        DovAnnotation(DovAnnotation&& other);
        DovAnnotation& operator=(DovAnnotation&& other);
        ~DovAnnotation() override;

        // The extended JSON data, null when there is none.
        const rapidjson::Document* extended() const;
        // Replaces the extended data by a deep copy of data (a whole document, or a member
        // of one such as an annotation's "extended"), held in a document with its own
        // allocator.
        void setExtended(const rapidjson::Value& data);

        // Copies the options, and the extended data when other has some; when other has
        // none this annotation keeps its own.
        void copy(const DovAnnotation& other);

    private:
        std::unique_ptr<rapidjson::Document> _extended;
    };
}
