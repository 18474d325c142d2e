// Loops over the properties and the children of a CDX element for the CDX and CDXML
// loaders, asking the cancellation handler as they go (documents may hold millions of
// objects).
#pragma once

#include <memory>
#include <string>

#include "base/cancellation_poll.h"
#include "base/exception.h"
#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"

namespace velmor
{
    namespace cdxwalk
    {
        VELMOR_DECLARE_ERROR(CancelledError, "CDXML loader: ");

        inline void poll(CancellationPoll& cancellation)
        {
            if (cancellation.cancelled())
                throw CancelledError("loading has been cancelled: %s", cancellation.message());
        }

        // handler(name, property) for each property, in document order; the value is read
        // only by handlers that want it, so a damaged value of an unused property is harmless.
        template <typename Handler>
        void forEachProperty(BaseCDXElement& element, CancellationPoll& cancellation, Handler handler)
        {
            for (std::unique_ptr<BaseCDXProperty> property = element.firstProperty(); property->isValid();
                 BaseCDXProperty::step(property))
            {
                poll(cancellation);
                const std::string name = property->name();
                handler(name, *property);
            }
        }

        template <typename Handler>
        void forEachChild(BaseCDXElement& element, CancellationPoll& cancellation, Handler handler)
        {
            for (std::unique_ptr<BaseCDXElement> child = element.firstChildElement(); child->isValid();
                 BaseCDXElement::step(child))
            {
                poll(cancellation);
                handler(*child);
            }
        }
    }
}
