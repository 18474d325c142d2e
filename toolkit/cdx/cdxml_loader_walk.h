// Loops over the properties and the children of a CDX element for the CDX and CDXML
// loaders, asking the cancellation handler as they go (documents may hold millions of
// objects). A value that a property handler refuses becomes the loader's own error naming
// the object, its id and the property.
#pragma once

#include <memory>
#include <string>

#include "base/cancellation_poll.h"
#include "base/exception.h"
#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"
#include "cdx/cdx_property.h"
#include "cdx/cdx_value_text.h"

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

        // "bond 5", "node 3", "bracketed group 20": the element's kind and, when it has a
        // numeric id, the id; for messages.
        std::string describe(BaseCDXElement& element);

        template <typename Error>
        [[noreturn]] void refuseValue(const std::string& object, const std::string& property, const Exception& e)
        {
            throw Error("%s, %s: %s", object.c_str(), cdxtext::quoted(property).c_str(), e.message());
        }

        // read(), in which a value of the property is parsed; a value it refuses
        // (cdxtext::BadValue, or a binary value without a text) is thrown as Error:
        // "<object>, <property>: <what is wrong>", the object named by describeObject().
        template <typename Error, typename Describe, typename Read>
        void reading(const std::string& property, Describe describeObject, Read read)
        {
            try
            {
                read();
            }
            catch (const cdxtext::BadValue& e)
            {
                refuseValue<Error>(describeObject(), property, e);
            }
            catch (const CDXProperty::Error& e)
            {
                refuseValue<Error>(describeObject(), property, e);
            }
        }

        // handler(name, property) for each property, in document order; the value is read
        // only by handlers that want it, so a damaged value of an unused property is harmless.
        // A refused value is thrown as Error, as reading() says.
        template <typename Error, typename Handler>
        void forEachProperty(BaseCDXElement& element, CancellationPoll& cancellation, Handler handler)
        {
            for (std::unique_ptr<BaseCDXProperty> property = element.firstProperty(); property->isValid();
                 BaseCDXProperty::step(property))
            {
                poll(cancellation);
                const std::string name = property->name();
                reading<Error>(
                    name, [&] { return describe(element); }, [&] { handler(name, *property); });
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
