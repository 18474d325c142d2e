// TovanAAM: the atom-to-atom mapper of a reaction context: reads one reaction, maps it (or
// clears its mapping) and writes it back as a Rxnfile.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class Reaction;
}

namespace zolta
{
    class ZoltaContext;

    class TovanAAM
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "tovan AAM: ");

        explicit TovanAAM(ZoltaContext& context);
        ~TovanAAM();

        TovanAAM(const TovanAAM&) = delete;
        TovanAAM& operator=(const TovanAAM&) = delete;

        void loadReaction(const char* text, int length);
        // "CLEAR", "DISCARD", "KEEP" or "ALTER", case ignored; runs on the loaded reaction.
        void parse(const char* mode);
        // The automapper's mode of the word, CLEAR_MODE for "CLEAR"; another word fails.
        static constexpr int CLEAR_MODE = -1;
        static int parseMode(const char* mode);
        // The reaction as a Rxnfile, NUL-terminated.
        void getResult(velmor::Array<char>& result);

    private:
        ZoltaContext& _context;
        std::unique_ptr<velmor::Reaction> _reaction;
    };
}
