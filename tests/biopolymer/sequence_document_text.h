// Short texts of what the sequence readers put into a document, for comparing in tests:
// monomers as "alias/template:seqid(x,y)" and connections as "ref.point-ref.point".
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "base/exception.h"
#include "biopolymer/dov_document.h"

namespace sequence_test
{
    // Follows the order of monomersIds(), so a monomer's place in the text is stable and can be
    // matched with the numbers in connectionsOf. A monomer without a seqid shows -1, one without a
    // position (0,0).
    inline std::string monomersOf(const velmor::DovDocument& document)
    {
        std::string text;
        for (const std::string& id : document.monomersIds())
        {
            const velmor::DovBaseMonomer& monomer = *document.monomers().at(id);
            char buf[256];
            const int seqid = monomer.hasIntProp(velmor::DovBaseMonomer::SEQID)
                                  ? monomer.getIntProp(velmor::DovBaseMonomer::SEQID)
                                  : -1;
            // Adding 0.0f turns a negative zero into a positive one; otherwise %g would print "-0"
            // and the comparison would fail.
            const float x = monomer.position() ? monomer.position()->x + 0.0f : 0;
            const float y = monomer.position() ? monomer.position()->y + 0.0f : 0;
            std::snprintf(buf, sizeof(buf), "%s%s/%s:%d(%g,%g)", text.empty() ? "" : " ", monomer.alias().c_str(),
                          monomer.templateId().c_str(), seqid, x, y);
            text += buf;
        }
        return text;
    }

    // Lists connections in document order; hydrogen bonds get "(h)" at the end, and an end that
    // names no attachment point is written without the dot, as in "1-9(h)".
    inline std::string connectionsOf(const velmor::DovDocument& document)
    {
        using velmor::DovConnectionEndPoint;
        std::string text;
        for (const velmor::DovConnection& connection : document.connections())
        {
            auto end = [](const DovConnectionEndPoint& ep) {
                // Plain monomers by their number, ambiguous ones marked by "~".
                std::string result = "?";
                if (ep.hasStringProp(DovConnectionEndPoint::MONOMER_ID))
                {
                    const std::string& ref = ep.getStringProp(DovConnectionEndPoint::MONOMER_ID);
                    // Start of the trailing number: in "monomer12" the last non-digit is at 6, so
                    // the number starts at 7. If the reference is all digits, npos + 1 wraps to 0
                    // and the whole text is kept.
                    const std::size_t digits = ref.find_last_not_of("0123456789") + 1;
                    result = (ref.compare(0, 7, "monomer") == 0 ? "" : "~") + ref.substr(digits);
                }
                if (ep.hasStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID))
                    result += "." + ep.getStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID);
                return result;
            };
            if (!text.empty())
                text += " ";
            text += end(connection.ep1()) + "-" + end(connection.ep2());
            if (connection.connectionType() == velmor::DovConnection::TYPE_NAME_HYDROGEN)
                text += "(h)";
        }
        return text;
    }

    // Turns the outcome of an action into text: the library's message as it is, a standard
    // exception behind "std: ", and an empty string when nothing was thrown.
    inline std::string errorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const velmor::Exception& e)
        {
            return e.message();
        }
        catch (const std::exception& e)
        {
            return std::string("std: ") + e.what();
        }
        return "";
    }
}
