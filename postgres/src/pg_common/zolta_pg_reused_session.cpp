#include "zolta_pg_reused_session.h"

#include <exception>
#include <map>
#include <utility>

namespace zolta
{
    namespace
    {
        struct IdleSession
        {
            ZoltaPgConfigCache::Version version;
            std::unique_ptr<ZoltaPgCommon::ZoltaSessionHandler> session;
        };

        // One idle session per schema and role; a session set up with an older
        // configuration is dropped when the next call finds it.
        std::map<std::pair<unsigned int, unsigned int>, IdleSession>& idleSessions()
        {
            static std::map<std::pair<unsigned int, unsigned int>, IdleSession> sessions;
            return sessions;
        }
    }

    ZoltaPgReusedSession::ZoltaPgReusedSession(unsigned int functionOid) : _exceptions(std::uncaught_exceptions())
    {
        _version = ZoltaPgConfigCache::current(functionOid);
        if (_version.valid)
        {
            auto found = idleSessions().find(std::make_pair(_version.schema, _version.role));
            if (found != idleSessions().end())
            {
                if (found->second.version == _version)
                    _session = std::move(found->second.session);
                idleSessions().erase(found);
            }
        }
        if (!_session)
        {
            _session = std::make_unique<ZoltaPgCommon::ZoltaSessionHandler>(functionOid);
            // What the session was just set up with, when that is kept.
            _version = ZoltaPgConfigCache::current(functionOid);
        }
    }

    ZoltaPgReusedSession::~ZoltaPgReusedSession()
    {
        // A failed call may have left the core halfway through anything.
        if (!_version.valid || std::uncaught_exceptions() > _exceptions)
            return;
        try
        {
            IdleSession& idle = idleSessions()[std::make_pair(_version.schema, _version.role)];
            idle.version = _version;
            idle.session = std::move(_session);
        }
        catch (...)
        {
            // Not kept: the next call sets up a new session.
        }
    }
}
