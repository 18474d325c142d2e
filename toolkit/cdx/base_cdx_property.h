// BaseCDXProperty: one named property of a CDX or CDXML object, its value always given as
// the CDXML attribute text, whichever encoding the document used.
#pragma once

#include <memory>
#include <string>

namespace velmor
{
    class BaseCDXProperty
    {
    public:
        virtual ~BaseCDXProperty() = default;

        // False after the last property of an element, and for a property the element lacks.
        virtual bool isValid() const = 0;
        virtual std::unique_ptr<BaseCDXProperty> clone() const = 0;
        // The following property of the same element.
        virtual std::unique_ptr<BaseCDXProperty> next() = 0;
        // Moves this view to the property next() gives, when its kind of view can stand for
        // that property; false, unmoved, when it cannot.
        virtual bool advance()
        {
            return false;
        }

        // The walk's step: property becomes the following property, moved in place when
        // its view allows, so that a long walk makes no view per property.
        static void step(std::unique_ptr<BaseCDXProperty>& property)
        {
            if (!property->advance())
                property = property->next();
        }
        virtual std::string name() = 0;
        virtual std::string value() = 0;
    };
}
