// The per-value pattern of the conversion and check functions: a session for the called
// function, one core call in a scope of its own, and on failure an ERROR when the
// configuration rejects invalid structures, otherwise a WARNING and SQL NULL.
#pragma once

#include <cstdint>

#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_reused_session.h"

namespace zolta
{
    class ZoltaPgConversion
    {
    public:
        // After a failed conversion: throws ZoltaPgError("%s: %s", label, message) when
        // reject_invalid_structures is above 0 (a configuration that never set it fails
        // here with the core's message), else issues the WARNING; either with the DETAIL
        // line that quotes the input (input: its datum, 0 for none). message null: unknown.
        static void rejectOrWarn(ZoltaServerFace& core, const char* label, const char* message, uintptr_t input = 0);

        // convert(core, result) returns whether result holds a value; false is SQL NULL.
        // input: the datum of the value converted, quoted when the conversion fails.
        template <typename Convert>
        static uintptr_t run(unsigned int functionOid, const char* label, bool& isNull, uintptr_t input,
                             Convert&& convert)
        {
            return zoltaPgErrorForm([&]() -> uintptr_t {
                ZoltaPgReusedSession handler(functionOid);
                handler.setFunctionName(label);
                return runWith(handler.core(), label, isNull, input, convert);
            });
        }

        // check(core) runs first, outside the per-value scope: an option word that the
        // conversion does not know ends the statement, whatever the configuration says
        // about invalid structures, with ERROR "error: %s" and the label.
        template <typename Check, typename Convert>
        static uintptr_t runChecked(unsigned int functionOid, const char* label, bool& isNull, uintptr_t input,
                                    Check&& check, Convert&& convert)
        {
            return zoltaPgErrorForm([&]() -> uintptr_t {
                ZoltaPgReusedSession handler(functionOid);
                handler.setFunctionName(label);
                labelledCall(label, [&] { check(handler.core()); });
                return runWith(handler.core(), label, isNull, input, convert);
            });
        }

        // The per-value scope alone, for a session that outlives the call.
        template <typename Convert>
        static uintptr_t runWith(ZoltaServerFace& core, const char* label, bool& isNull, uintptr_t input,
                                 Convert&& convert)
        {
            uintptr_t result = 0;
            bool present = false;
            bool failed = false;
            bool unknown = false;
            char message[velmor::Exception::MESSAGE_SIZE];
            try
            {
                present = convert(core, result);
            }
            catch (const ZoltaPgCanceled&)
            {
                throw;
            }
            catch (const velmor::Exception& e)
            {
                failed = true;
                _copy(message, sizeof(message), e.message());
            }
            catch (...)
            {
                failed = true;
                unknown = true;
            }
            if (failed)
            {
                rejectOrWarn(core, label, unknown ? nullptr : message, input);
                present = false;
            }
            isNull = !present;
            return present ? result : 0;
        }

    private:
        static void _copy(char* target, int size, const char* text);
    };
}
