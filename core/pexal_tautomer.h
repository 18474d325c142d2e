// PexalTautomer: the tautomer matcher of a molecule context.
#pragma once

namespace zolta
{
    class ZoltaContext;

    class PexalTautomer
    {
    public:
        explicit PexalTautomer(ZoltaContext& context);
        ~PexalTautomer();

        PexalTautomer(const PexalTautomer&) = delete;
        PexalTautomer& operator=(const PexalTautomer&) = delete;

    private:
        [[maybe_unused]] ZoltaContext& _context;
    };
}
