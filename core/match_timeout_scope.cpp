#include "match_timeout_scope.h"

#include <optional>

#include "base/cancellation_handler.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // The host is asked first: when both fire, the host's reason is the one reported.
        class TimeoutOverHost : public CancellationHandler
        {
        public:
            // Arms the handler for one request: a fresh clock and message, over this host.
            void start(int timeoutMs, std::shared_ptr<CancellationHandler> host)
            {
                _timeout.emplace(timeoutMs);
                _host = std::move(host);
                _hostFired = false;
            }

            bool isCancelled() override
            {
                if (_host && _host->isCancelled())
                {
                    _hostFired = true;
                    return true;
                }
                return _timeout->isCancelled();
            }

            const char* cancelledRequestMessage() override
            {
                return _hostFired ? _host->cancelledRequestMessage() : _timeout->cancelledRequestMessage();
            }

        private:
            std::optional<TimeoutCancellationHandler> _timeout;
            std::shared_ptr<CancellationHandler> _host;
            bool _hostFired = false;
        };

        // An index scan opens a scope per candidate: the thread's handler is armed again for
        // each instead of being allocated. A scope opened inside another makes its own.
        struct SpareHandler
        {
            std::shared_ptr<TimeoutOverHost> handler;
            bool inUse = false;
        };

        SpareHandler& spareHandler()
        {
            static thread_local SpareHandler spare;
            return spare;
        }
    }

    MatchTimeoutScope::MatchTimeoutScope(int timeoutMs) : _host(getCancellationHandler())
    {
        if (timeoutMs <= 0)
            return;
        SpareHandler& spare = spareHandler();
        std::shared_ptr<TimeoutOverHost> handler;
        if (!spare.inUse)
        {
            if (spare.handler == nullptr)
                spare.handler = std::make_shared<TimeoutOverHost>();
            handler = spare.handler;
            spare.inUse = true;
            _usesSpare = true;
        }
        else
            handler = std::make_shared<TimeoutOverHost>();
        handler->start(timeoutMs, _host);
        getCancellationHandler() = std::move(handler);
    }

    MatchTimeoutScope::~MatchTimeoutScope()
    {
        getCancellationHandler() = std::move(_host);
        if (_usesSpare)
            spareHandler().inUse = false;
    }
}
