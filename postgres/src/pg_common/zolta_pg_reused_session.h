// ZoltaPgReusedSession: the configured core session of one conversion call, lent from the
// backend's last session for the same schema and role while the configuration it was set
// up with is still the kept one; a call that ends by an exception does not give it back.
#pragma once

#include <memory>

#include "zolta_pg_common.h"
#include "zolta_pg_config_cache.h"

namespace zolta
{
    class ZoltaPgReusedSession
    {
    public:
        explicit ZoltaPgReusedSession(unsigned int functionOid);
        ~ZoltaPgReusedSession();

        ZoltaPgReusedSession(const ZoltaPgReusedSession&) = delete;
        ZoltaPgReusedSession& operator=(const ZoltaPgReusedSession&) = delete;

        ZoltaServerFace& core()
        {
            return _session->core;
        }
        void setFunctionName(const char* name)
        {
            _session->setFunctionName(name);
        }

    private:
        const int _exceptions;
        ZoltaPgConfigCache::Version _version;
        std::unique_ptr<ZoltaPgCommon::ZoltaSessionHandler> _session;
    };
}
