// TovanExact: the reaction exact matcher of a reaction context.
#pragma once

namespace zolta
{
    class ZoltaContext;

    class TovanExact
    {
    public:
        explicit TovanExact(ZoltaContext& context);
        ~TovanExact();

        TovanExact(const TovanExact&) = delete;
        TovanExact& operator=(const TovanExact&) = delete;

    private:
        [[maybe_unused]] ZoltaContext& _context;
    };
}
