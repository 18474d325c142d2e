#include "zolta_pg_interrupt.h"

#include "base/cancellation_handler.h"
#include "zolta_pg_error.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_server.h"

namespace zolta
{
    namespace
    {
        // Polled from the toolkit's loops, so it does nothing but read the server's flags;
        // the server's own processing of the interrupt happens later, in
        // zoltaPgCheckInterrupts, outside the toolkit.
        class ServerInterruptHandler : public velmor::CancellationHandler
        {
        public:
            bool isCancelled() override
            {
                return zoltaPgInterruptPending();
            }

            const char* cancelledRequestMessage() override
            {
                return "the server asked to cancel the statement";
            }
        };
    }

    ZoltaPgInterruptScope::ZoltaPgInterruptScope()
        : _previous(velmor::resetCancellationHandler(std::make_shared<ServerInterruptHandler>()))
    {
    }

    ZoltaPgInterruptScope::~ZoltaPgInterruptScope()
    {
        velmor::resetCancellationHandler(std::move(_previous));
    }

    // Only what the server's next interrupt check would act on: while it holds interrupts
    // back (a critical section, say) stopping the computation would end the call with a
    // plain error instead of the cancel.
    bool zoltaPgInterruptPending()
    {
        if (!InterruptPending || InterruptHoldoffCount != 0 || CritSectionCount != 0)
            return false;
        return ProcDiePending || (QueryCancelPending && QueryCancelHoldoffCount == 0);
    }

    void zoltaPgCheckInterrupts()
    {
        if (!zoltaPgInterruptPending())
            return;
        zoltaPgGuardedCall<ZoltaPgError>("%s", [&] {
            CHECK_FOR_INTERRUPTS();
        });
    }
}
