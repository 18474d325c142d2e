// Reaction conversions, mapping and checks, one reaction per call.
#include "pg_zolta_arguments.h"
#include "pg_zolta_conversion.h"

using zolta::ZoltaServerFace;
using zolta::ZoltaPgConversion;
using zolta::ZoltaPgText;

namespace
{
    // Argument 2 as the option text of a conversion, checked before the reaction is read.
    auto optionCheck(FunctionCallInfo fcinfo, ZoltaServerFace::OptionText kind)
    {
        // The closure runs after this helper has returned, so it captures both parameters by
        // value; captured references would dangle by then.
        return [fcinfo, kind](ZoltaServerFace& core) {
            // Argument numbers count from zero here, so 1 is the second SQL argument. One that is
            // NULL or was not passed arrives as 0.
            ZoltaPgText options(zolta::zoltaPgArgument(fcinfo, 1));
            core.checkOptionText(kind, options.getString());
        };
    }

    // The reaction as argument 1, an optional text as argument 2, and a text result.
    template <typename Convert>
    Datum reactionToText(FunctionCallInfo fcinfo, const char* label, Convert&& convert)
    {
        bool isNull = false;
        const Datum result = ZoltaPgConversion::run(
            fcinfo->flinfo->fn_oid, label, isNull, zolta::zoltaPgArgument(fcinfo, 0),
            [&](ZoltaServerFace& core, uintptr_t& out) {
                ZoltaPgText reaction(zolta::zoltaPgArgument(fcinfo, 0));
                // A function declared with a single argument can use this helper too:
                // zoltaPgArgument tests PG_NARGS() first and gives 0 instead of reading past the
                // arguments.
                ZoltaPgText second(zolta::zoltaPgArgument(fcinfo, 1));
                int size = 0;
                // getText sets size, so it needs a statement of its own: written as an argument of
                // convert beside size, it could be evaluated after size had been read.
                const char* bytes = reaction.getText(size);
                // The result's length is taken with strlen, so this path suits only converters
                // that return zero-terminated strings. A null string gives false and leaves out
                // unset, which stands for SQL NULL.
                return zolta::zoltaPgTextResult(convert(core, bytes, size, second.getString()), out);
            });
        // PG_RETURN_NULL sets the flag in the fcinfo shared with the exported function, which can
        // therefore return this helper's value as it is.
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }
}

// The server looks these functions up by name in the loaded library, and C linkage keeps the names
// unmangled.
extern "C"
{
    PG_FUNCTION_INFO_V1(aam);
    Datum aam(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        // The mode is read twice from the same argument: optionCheck passes it to the core's
        // check, and the conversion callback reads it again for the mapping itself.
        const Datum result = ZoltaPgConversion::runChecked(
            fcinfo->flinfo->fn_oid, "aam", isNull, zolta::zoltaPgArgument(fcinfo, 0),
            optionCheck(fcinfo, ZoltaServerFace::OptionText::AAM_MODE), [&](ZoltaServerFace& core, uintptr_t& out) {
                ZoltaPgText reaction(zolta::zoltaPgArgument(fcinfo, 0));
                ZoltaPgText mode(zolta::zoltaPgArgument(fcinfo, 1));
                int size = 0;
                const char* bytes = reaction.getText(size);
                return zolta::zoltaPgTextResult(core.tovanAAM(bytes, size, mode.getString()), out);
            });
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }

    PG_FUNCTION_INFO_V1(checkreaction);
    Datum checkreaction(PG_FUNCTION_ARGS)
    {
        // There is no option text to check, so the shared helper is enough, and the lambda drops
        // the second text.
        return reactionToText(fcinfo, "checkreaction",
                              [](ZoltaServerFace& core, const char* bytes, int size, const char*) {
                                  return core.tovanCheckReaction(bytes, size);
                              });
    }

    PG_FUNCTION_INFO_V1(rcml);
    Datum rcml(PG_FUNCTION_ARGS)
    {
        return reactionToText(fcinfo, "rcml", [](ZoltaServerFace& core, const char* bytes, int size, const char*) {
            return core.tovanRCML(bytes, size);
        });
    }

    PG_FUNCTION_INFO_V1(rsmiles);
    Datum rsmiles(PG_FUNCTION_ARGS)
    {
        return reactionToText(fcinfo, "rsmiles", [](ZoltaServerFace& core, const char* bytes, int size, const char*) {
            return core.tovanRSMILES(bytes, size);
        });
    }

    PG_FUNCTION_INFO_V1(rxnfile);
    Datum rxnfile(PG_FUNCTION_ARGS)
    {
        return reactionToText(fcinfo, "rxnfile", [](ZoltaServerFace& core, const char* bytes, int size, const char*) {
            return core.tovanRxnfile(bytes, size);
        });
    }

    PG_FUNCTION_INFO_V1(compactreaction);
    Datum compactreaction(PG_FUNCTION_ARGS)
    {
        // The helper does not fit here: the second argument is a boolean instead of a text, and
        // the result is bytes with a length.
        bool isNull = false;
        const Datum result =
            ZoltaPgConversion::run(fcinfo->flinfo->fn_oid, "compactreaction", isNull, zolta::zoltaPgArgument(fcinfo, 0),
                                   [&](ZoltaServerFace& core, uintptr_t& out) {
                                       ZoltaPgText reaction(zolta::zoltaPgArgument(fcinfo, 0));
                                       // A boolean Datum holds its value directly, so it is
                                       // compared, not read as a text: true gives 1 and sets
                                       // keepXyz, while false, NULL and a missing argument all
                                       // give 0 and leave it off.
                                       const bool keepXyz = zolta::zoltaPgArgument(fcinfo, 1) != 0;
                                       int size = 0;
                                       const char* bytes = reaction.getText(size);
                                       int length = 0;
                                       const char* compact = core.tovanICR(bytes, size, keepXyz, length);
                                       // The explicit length lets the result contain zero bytes,
                                       // which would cut it short in zoltaPgTextResult.
                                       return zolta::zoltaPgBytesResult(compact, length, out);
                                   });
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }

    PG_FUNCTION_INFO_V1(rfingerprint);
    Datum rfingerprint(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        const Datum result = ZoltaPgConversion::runChecked(
            fcinfo->flinfo->fn_oid, "rfingerprint", isNull, zolta::zoltaPgArgument(fcinfo, 0),
            optionCheck(fcinfo, ZoltaServerFace::OptionText::REACTION_FINGERPRINT),
            [&](ZoltaServerFace& core, uintptr_t& out) {
                ZoltaPgText reaction(zolta::zoltaPgArgument(fcinfo, 0));
                ZoltaPgText options(zolta::zoltaPgArgument(fcinfo, 1));
                int size = 0;
                const char* bytes = reaction.getText(size);
                int length = 0;
                // length is filled by this call, so the result is built in a separate statement;
                // nested in one call, length might be read while still 0.
                const char* print = core.tovanFingerprint(bytes, size, options.getString(), length);
                return zolta::zoltaPgBytesResult(print, length, out);
            });
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }
}
