// TovanSubstructure: the reaction substructure and SMARTS matcher of a reaction context.
#pragma once

namespace zolta
{
    class ZoltaContext;

    class TovanSubstructure
    {
    public:
        explicit TovanSubstructure(ZoltaContext& context);
        ~TovanSubstructure();

        TovanSubstructure(const TovanSubstructure&) = delete;
        TovanSubstructure& operator=(const TovanSubstructure&) = delete;

    private:
        [[maybe_unused]] ZoltaContext& _context;
    };
}
