// PexalSubstructure: the substructure and SMARTS matcher of a molecule context.
#pragma once

namespace zolta
{
    class ZoltaContext;

    class PexalSubstructure
    {
    public:
        explicit PexalSubstructure(ZoltaContext& context);
        ~PexalSubstructure();

        PexalSubstructure(const PexalSubstructure&) = delete;
        PexalSubstructure& operator=(const PexalSubstructure&) = delete;

    private:
        [[maybe_unused]] ZoltaContext& _context;
    };
}
