// ZoltaIndex: the common base of the record preparers (molecules, reactions) that single-record
// and parallel index preparation share, so that the dispatcher drives both the same way.
#pragma once

#include <exception>
#include <mutex>

#include "base/array.h"

namespace velmor
{
    class Scanner;
    class Output;
}

namespace zolta
{
    class ZoltaContext;

    // Which failures of a record's preparation reject the record instead of ending the work.
    enum class RecordErrors
    {
        MOLECULE, // the molecule read errors and CmfSaver's
        REACTION, // the reaction read errors, CmfSaver's and CrfSaver's
        ANY       // all of the above (parallel preparation, which serves both kinds)
    };

    // True, with the failure's message NUL-terminated in message, when the failure is one
    // of those that reject a record.
    bool isRecordReadError(const std::exception_ptr& failure, RecordErrors kind, velmor::Array<char>& message);

    class ZoltaIndex
    {
    public:
        ZoltaIndex() = default;
        virtual ~ZoltaIndex() = default;

        ZoltaIndex(const ZoltaIndex&) = delete;
        ZoltaIndex& operator=(const ZoltaIndex&) = delete;

        // Prepares one record from the structure text in input and writes the record's index
        // payload to output. lock, when given, guards the context's shared compression
        // dictionary while the compact form goes through it.
        virtual void prepare(velmor::Scanner& input, velmor::Output& output, std::mutex* lock) = 0;
        // Forgets the last record.
        virtual void clear() = 0;

        bool skip_calculate_fp = false;
        // The exact-match hash is left out: it cannot reject a record, and it is what costs
        // most for long chains, so a check of whether the index would store a structure
        // (ZoltaCore::pexalIndexCheckRecord) does without it.
        bool skip_exact_hash = false;
        // Molecules: the compact form is left uncompressed until something asks for the
        // stored form. A check of one row matches it at once and stores nothing, so it
        // neither pays for the compression nor grows the session's dictionary.
        bool defer_compression = false;
        // Not owned: the session's options, fingerprint parameters and dictionary.
        ZoltaContext* context = nullptr;
    };
}
