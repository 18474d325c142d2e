// TovanAAM: the atom-to-atom mapper of a reaction context.
#pragma once

namespace zolta
{
    class ZoltaContext;

    class TovanAAM
    {
    public:
        explicit TovanAAM(ZoltaContext& context);
        ~TovanAAM();

        TovanAAM(const TovanAAM&) = delete;
        TovanAAM& operator=(const TovanAAM&) = delete;

    private:
        [[maybe_unused]] ZoltaContext& _context;
    };
}
