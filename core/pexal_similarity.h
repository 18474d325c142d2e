// PexalSimilarity: the similarity matcher of a molecule context.
#pragma once

namespace zolta
{
    class ZoltaContext;

    class PexalSimilarity
    {
    public:
        explicit PexalSimilarity(ZoltaContext& context);
        ~PexalSimilarity();

        PexalSimilarity(const PexalSimilarity&) = delete;
        PexalSimilarity& operator=(const PexalSimilarity&) = delete;

    private:
        [[maybe_unused]] ZoltaContext& _context;
    };
}
