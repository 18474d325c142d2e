#include "match_timeout_scope.h"

#include "base/cancellation_handler.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // The host is asked first: when both fire, the host's reason is the one reported.
        class TimeoutOverHost : public TimeoutCancellationHandler
        {
        public:
            TimeoutOverHost(int timeoutMs, std::shared_ptr<CancellationHandler> host)
                : TimeoutCancellationHandler(timeoutMs), _host(std::move(host))
            {
            }

            bool isCancelled() override
            {
                if (_host && _host->isCancelled())
                {
                    _hostFired = true;
                    return true;
                }
                return TimeoutCancellationHandler::isCancelled();
            }

            const char* cancelledRequestMessage() override
            {
                return _hostFired ? _host->cancelledRequestMessage() : TimeoutCancellationHandler::cancelledRequestMessage();
            }

        private:
            std::shared_ptr<CancellationHandler> _host;
            bool _hostFired = false;
        };
    }

    MatchTimeoutScope::MatchTimeoutScope(int timeoutMs) : _host(getCancellationHandler())
    {
        if (timeoutMs > 0)
            getCancellationHandler() = std::make_shared<TimeoutOverHost>(timeoutMs, _host);
    }

    MatchTimeoutScope::~MatchTimeoutScope()
    {
        getCancellationHandler() = std::move(_host);
    }
}
