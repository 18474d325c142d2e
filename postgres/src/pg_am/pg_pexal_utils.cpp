// Molecule conversions and checks, one molecule per call.
#include <memory>
#include <string>

#include "base/exception.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_zolta_arguments.h"
#include "pg_zolta_conversion.h"

using zolta::ZoltaServerFace;
using zolta::ZoltaPgConversion;
using zolta::ZoltaPgText;

namespace
{
    // A function with the molecule as argument 1 and one text result.
    template <typename Convert>
    Datum moleculeToText(FunctionCallInfo fcinfo, const char* label, Convert&& convert)
    {
        // Starts false and goes to the conversion as an in-out flag; it is looked at only after
        // run has returned, and it takes precedence over the returned Datum.
        bool isNull = false;
        const Datum result =
            ZoltaPgConversion::run(fcinfo->flinfo->fn_oid, label, isNull, zolta::zoltaPgArgument(fcinfo, 0),
                                   [&](ZoltaServerFace& core, uintptr_t& out) {
                                       // Slots count from 0, so SQL argument 1 is slot 0. The
                                       // object stays in this scope until convert has returned,
                                       // because bytes was obtained from it.
                                       ZoltaPgText molecule(zolta::zoltaPgArgument(fcinfo, 0));
                                       int size = 0;
                                       const char* bytes = molecule.getText(size);
                                       return zolta::zoltaPgTextResult(convert(core, bytes, size), out);
                                   });
        // PG_RETURN_NULL sets fcinfo->isnull and returns a zero Datum, so it works in this helper
        // only because the parameter is named fcinfo. The SQL functions pass that Datum straight
        // on and need no null check of their own.
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }

    // Argument 2 as the option text of a conversion, checked before the molecule is read.
    auto optionCheck(FunctionCallInfo fcinfo, ZoltaServerFace::OptionText kind)
    {
        // Both captures are by value, as the lambda is called after optionCheck has returned; a
        // reference to either parameter would dangle by then.
        return [fcinfo, kind](ZoltaServerFace& core) {
            ZoltaPgText options(zolta::zoltaPgArgument(fcinfo, 1));
            core.checkOptionText(kind, options.getString());
        };
    }

    // Allocates the callback record in fn_mcxt, the context whose reset triggers it, so the record
    // lives as long as it can be needed. It comes back zeroed and unregistered; the caller fills
    // in func and arg and then hands it to registerCallback.
    MemoryContextCallback* cacheCallback(FmgrInfo* info)
    {
        // The pointer itself is volatile, not what it points to. PostgreSQL errors travel by
        // longjmp, and a local changed after the matching sigsetjmp has a defined value afterwards
        // only when it is volatile.
        void* volatile callback = nullptr;
        zolta::zoltaPgGuardedCall<zolta::ZoltaPgError>("internal error: can not cache the session: %s", [&] {
            callback = MemoryContextAllocZero(info->fn_mcxt, sizeof(MemoryContextCallback));
        });
        return static_cast<MemoryContextCallback*>(callback);
    }

    // Links the filled record into fn_mcxt. PostgreSQL keeps the pointer rather than a copy and
    // calls func(arg) once, at the next reset or deletion of that context, so both fields must be
    // set before this call.
    void registerCallback(FmgrInfo* info, MemoryContextCallback* callback)
    {
        zolta::zoltaPgGuardedCall<zolta::ZoltaPgError>("internal error: can not cache the session: %s", [&] {
            MemoryContextRegisterResetCallback(info->fn_mcxt, callback);
        });
    }

    // checkmolecule keeps its session in the call site's cache; this frees it with the cache.
    void releaseCachedSession(void* handler)
    {
        // The void pointer carries no type, so this cast must name the same type that
        // checkmolecule stores in callback->arg; otherwise the wrong destructor would run.
        delete static_cast<zolta::ZoltaPgCommon::ZoltaSessionHandler*>(handler);
    }
}

// PostgreSQL finds these functions by their plain symbol names, so they need C linkage. Each
// PG_FUNCTION_INFO_V1 line exports the record that announces the version 1 calling convention and
// must carry the same name as the function below it.
extern "C"
{
    PG_FUNCTION_INFO_V1(smiles);
    Datum smiles(PG_FUNCTION_ARGS)
    {
        return moleculeToText(fcinfo, "smiles", [](ZoltaServerFace& core, const char* bytes, int size) {
            return core.pexalSMILES(bytes, size, false);
        });
    }

    PG_FUNCTION_INFO_V1(cansmiles);
    Datum cansmiles(PG_FUNCTION_ARGS)
    {
        return moleculeToText(fcinfo, "cansmiles", [](ZoltaServerFace& core, const char* bytes, int size) {
            // The true flag is the only difference from smiles in how the core is called.
            return core.pexalSMILES(bytes, size, true);
        });
    }

    PG_FUNCTION_INFO_V1(molfile);
    Datum molfile(PG_FUNCTION_ARGS)
    {
        return moleculeToText(fcinfo, "molfile", [](ZoltaServerFace& core, const char* bytes, int size) {
            return core.pexalMolfile(bytes, size);
        });
    }

    PG_FUNCTION_INFO_V1(cml);
    Datum cml(PG_FUNCTION_ARGS)
    {
        return moleculeToText(fcinfo, "cml", [](ZoltaServerFace& core, const char* bytes, int size) {
            return core.pexalCML(bytes, size);
        });
    }

    PG_FUNCTION_INFO_V1(gross);
    Datum gross(PG_FUNCTION_ARGS)
    {
        return moleculeToText(fcinfo, "gross", [](ZoltaServerFace& core, const char* bytes, int size) {
            return core.pexalGross(bytes, size);
        });
    }

    PG_FUNCTION_INFO_V1(inchi);
    Datum inchi(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        const Datum result = ZoltaPgConversion::runChecked(
            fcinfo->flinfo->fn_oid, "inchi", isNull, zolta::zoltaPgArgument(fcinfo, 0),
            optionCheck(fcinfo, ZoltaServerFace::OptionText::INCHI), [&](ZoltaServerFace& core, uintptr_t& out) {
                ZoltaPgText molecule(zolta::zoltaPgArgument(fcinfo, 0));
                // Opened again because the object that optionCheck used ended with the check's
                // lambda.
                ZoltaPgText options(zolta::zoltaPgArgument(fcinfo, 1));
                int size = 0;
                const char* bytes = molecule.getText(size);
                // The core call requires this output, but the text result is built from the
                // returned pointer alone. The byte results of compactmolecule and fingerprint do
                // pass their length on.
                int length = 0;
                return zolta::zoltaPgTextResult(core.pexalInChI(bytes, size, options.getString(), length), out);
            });
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }

    PG_FUNCTION_INFO_V1(standardize);
    Datum standardize(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        const Datum result = ZoltaPgConversion::runChecked(
            fcinfo->flinfo->fn_oid, "standardize", isNull, zolta::zoltaPgArgument(fcinfo, 0),
            optionCheck(fcinfo, ZoltaServerFace::OptionText::STANDARDIZE), [&](ZoltaServerFace& core, uintptr_t& out) {
                ZoltaPgText molecule(zolta::zoltaPgArgument(fcinfo, 0));
                ZoltaPgText options(zolta::zoltaPgArgument(fcinfo, 1));
                int size = 0;
                const char* bytes = molecule.getText(size);
                return zolta::zoltaPgTextResult(core.pexalStandardize(bytes, size, options.getString()), out);
            });
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }

    PG_FUNCTION_INFO_V1(inchikey);
    Datum inchikey(PG_FUNCTION_ARGS)
    {
        return moleculeToText(fcinfo, "inchikey", [](ZoltaServerFace& core, const char* bytes, int size) {
            // The argument is an InChI string, not a structure.
            std::string inchi(bytes != nullptr ? bytes : "", static_cast<size_t>(size));
            // The bytes come with a separate size, so the copy of exactly that many characters
            // supplies the terminating zero that c_str() promises.
            return core.pexalInChIKey(inchi.c_str());
        });
    }

    PG_FUNCTION_INFO_V1(getmass);
    Datum getmass(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        double mass = 0;
        // The returned Datum is dropped: the number leaves through the captured mass, and the
        // unnamed output parameter stays unwritten. Only isNull is taken from the call, and when
        // it is set the value in mass is ignored.
        ZoltaPgConversion::run(fcinfo->flinfo->fn_oid, "getmass", isNull, zolta::zoltaPgArgument(fcinfo, 0),
                               [&](ZoltaServerFace& core, uintptr_t&) {
                                   ZoltaPgText molecule(zolta::zoltaPgArgument(fcinfo, 0));
                                   int size = 0;
                                   const char* bytes = molecule.getText(size);
                                   // The null third argument means that no mass specifier is
                                   // given; getweight makes the same call with the text of its
                                   // second argument there.
                                   core.pexalMassD(bytes, size, nullptr, mass);
                                   return true;
                               });
        if (isNull)
            PG_RETURN_NULL();
        PG_RETURN_FLOAT8(mass);
    }

    PG_FUNCTION_INFO_V1(getweight);
    Datum getweight(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        double mass = 0;
        ZoltaPgConversion::runChecked(fcinfo->flinfo->fn_oid, "getweight", isNull, zolta::zoltaPgArgument(fcinfo, 0),
                                      optionCheck(fcinfo, ZoltaServerFace::OptionText::MASS_SPECIFIER),
                                      [&](ZoltaServerFace& core, uintptr_t&) {
                                          ZoltaPgText molecule(zolta::zoltaPgArgument(fcinfo, 0));
                                          ZoltaPgText specifier(zolta::zoltaPgArgument(fcinfo, 1));
                                          int size = 0;
                                          const char* bytes = molecule.getText(size);
                                          core.pexalMassD(bytes, size, specifier.getString(), mass);
                                          return true;
                                      });
        if (isNull)
            PG_RETURN_NULL();
        PG_RETURN_FLOAT8(mass);
    }

    PG_FUNCTION_INFO_V1(compactmolecule);
    Datum compactmolecule(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        const Datum result =
            ZoltaPgConversion::run(fcinfo->flinfo->fn_oid, "compactmolecule", isNull, zolta::zoltaPgArgument(fcinfo, 0),
                                   [&](ZoltaServerFace& core, uintptr_t& out) {
                                       ZoltaPgText molecule(zolta::zoltaPgArgument(fcinfo, 0));
                                       // The raw Datum is compared with zero, which is how
                                       // PostgreSQL encodes a boolean: false is 0 and gives
                                       // keepXyz false, true is 1 and gives true.
                                       const bool keepXyz = zolta::zoltaPgArgument(fcinfo, 1) != 0;
                                       int size = 0;
                                       const char* bytes = molecule.getText(size);
                                       int length = 0;
                                       // The length set here goes on with the pointer, so a zero
                                       // byte inside the data does not end the result early.
                                       const char* compact = core.pexalICM(bytes, size, keepXyz, length);
                                       return zolta::zoltaPgBytesResult(compact, length, out);
                                   });
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }

    PG_FUNCTION_INFO_V1(fingerprint);
    Datum fingerprint(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        const Datum result = ZoltaPgConversion::runChecked(
            fcinfo->flinfo->fn_oid, "fingerprint", isNull, zolta::zoltaPgArgument(fcinfo, 0),
            optionCheck(fcinfo, ZoltaServerFace::OptionText::MOLECULE_FINGERPRINT),
            [&](ZoltaServerFace& core, uintptr_t& out) {
                ZoltaPgText molecule(zolta::zoltaPgArgument(fcinfo, 0));
                ZoltaPgText options(zolta::zoltaPgArgument(fcinfo, 1));
                int size = 0;
                const char* bytes = molecule.getText(size);
                int length = 0;
                const char* print = core.pexalFingerprint(bytes, size, options.getString(), length);
                return zolta::zoltaPgBytesResult(print, length, out);
            });
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }

    PG_FUNCTION_INFO_V1(checkmolecule);
    Datum checkmolecule(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        // The session is set up here rather than inside the conversion call, so the error wrapper
        // has to enclose both the set-up and the conversion.
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            using Handler = zolta::ZoltaPgCommon::ZoltaSessionHandler;
            FmgrInfo* info = fcinfo->flinfo;
            // fn_extra is null on the first call through this FmgrInfo and is kept between calls.
            // A query that checks 1000 rows at one call site builds one handler and reuses it 999
            // times; a second call site has its own FmgrInfo and builds another.
            if (info->fn_extra == nullptr)
            {
                // Allocated before the handler exists, so a failure here leaves nothing to clean
                // up. If the handler's constructor throws afterwards, the unregistered record is
                // plain memory that goes with its context.
                MemoryContextCallback* callback = cacheCallback(info);
                std::unique_ptr<Handler> handler = std::make_unique<Handler>(info->fn_oid);
                handler->setFunctionName("checkmolecule");
                callback->func = releaseCachedSession;
                // Only a borrowed pointer at this point: the unique_ptr still owns the handler and
                // deletes it if registration throws, and the callback, not being registered,
                // cannot delete it a second time.
                callback->arg = handler.get();
                registerCallback(info, callback);
                // Ownership passes to the registered callback here. Releasing earlier would leak
                // the handler on a failed registration, and releasing later would free it twice.
                // Since fn_extra is set last, a failed set-up leaves it null and the next call
                // starts afresh.
                info->fn_extra = handler.release();
            }
            Handler& handler = *static_cast<Handler*>(info->fn_extra);
            // Runs on the kept core, so whatever state the core holds carries over from one row to
            // the next. The function's OID is not passed, as the handler received it when it was
            // built.
            return ZoltaPgConversion::runWith(handler.core, "checkmolecule", isNull, zolta::zoltaPgArgument(fcinfo, 0),
                                              [&](ZoltaServerFace& core, uintptr_t& out) {
                                                  ZoltaPgText molecule(zolta::zoltaPgArgument(fcinfo, 0));
                                                  int size = 0;
                                                  const char* bytes = molecule.getText(size);
                                                  return zolta::zoltaPgTextResult(
                                                      core.pexalCheckMolecule(bytes, size), out);
                                              });
        });
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }
}
