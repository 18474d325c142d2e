// PexalGross: the gross-formula matcher of a molecule context.
#pragma once

namespace zolta
{
    class ZoltaContext;

    class PexalGross
    {
    public:
        explicit PexalGross(ZoltaContext& context);
        ~PexalGross();

        PexalGross(const PexalGross&) = delete;
        PexalGross& operator=(const PexalGross&) = delete;

    private:
        [[maybe_unused]] ZoltaContext& _context;
    };
}
