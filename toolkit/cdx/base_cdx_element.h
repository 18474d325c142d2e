// BaseCDXElement: one object of a CDX or CDXML drawing (document, page, fragment, node,
// bond, text run ...) as the loaders see it, whichever encoding the document used. Every
// navigation returns a new caller-owned view; the reader must outlive it.
#pragma once

#include <memory>
#include <string>

namespace velmor
{
    class BaseCDXProperty;

    class BaseCDXElement
    {
    public:
        virtual ~BaseCDXElement() = default;

        // False for the element that stands for "nothing": the end of a child list, a
        // missing root.
        virtual bool isValid() const = 0;
        virtual std::unique_ptr<BaseCDXElement> clone() const = 0;

        virtual std::unique_ptr<BaseCDXProperty> firstProperty() = 0;
        // The property of that name, or an invalid one when the element lacks it.
        virtual std::unique_ptr<BaseCDXProperty> findProperty(const std::string& name) = 0;
        virtual std::unique_ptr<BaseCDXElement> firstChildElement() = 0;
        virtual std::unique_ptr<BaseCDXElement> nextSiblingElement() = 0;
        // Moves this view to the element nextSiblingElement() gives, when its kind of view
        // can stand for that element; false, unmoved, when it cannot.
        virtual bool advanceToNextSibling()
        {
            return false;
        }

        // The walk's step: element becomes its next sibling, moved in place when its view
        // allows, so that a long walk makes no view per element.
        static void step(std::unique_ptr<BaseCDXElement>& element)
        {
            if (!element->advanceToNextSibling())
                element = element->nextSiblingElement();
        }

        // The CDXML element name ("page", "fragment", "n", "b", "t", "s" ...).
        virtual std::string name() = 0;
        // The same text as name().
        virtual std::string value() = 0;
        virtual std::string getText() = 0;
    };
}
