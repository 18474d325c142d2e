// PexalExact: the exact matcher and structure hash of a molecule context.
#pragma once

namespace zolta
{
    class ZoltaContext;

    class PexalExact
    {
    public:
        explicit PexalExact(ZoltaContext& context);
        ~PexalExact();

        PexalExact(const PexalExact&) = delete;
        PexalExact& operator=(const PexalExact&) = delete;

    private:
        [[maybe_unused]] ZoltaContext& _context;
    };
}
