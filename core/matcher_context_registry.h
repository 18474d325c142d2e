// MatcherContextRegistry: the C API's process-wide store of molecule or reaction contexts,
// one list per session id, each context found by the id of the options context it is
// bound to.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "context_registry.h"
#include "zolta_context.h"

namespace zolta
{
    template <typename Context> class MatcherContextRegistry
    {
    public:
        static MatcherContextRegistry& instance()
        {
            static MatcherContextRegistry registry;
            return registry;
        }

        Context& getContext(unsigned long long session, int id)
        {
            std::lock_guard<std::mutex> kind(_kindMutex);
            List& list = _sessionList(session);
            for (const auto& context : list)
                if (context->context->id() == id)
                    return *context;
            // Lock order: this kind's mutex, then the options kind's (inside), then a map's.
            ZoltaContext& options = ContextRegistry::instance().getContext(session, id);
            auto context = std::make_unique<Context>(options);
            list.push_back(std::move(context));
            return *list.back();
        }

        // Frees every context of the session; runs before the options contexts go.
        void release(unsigned long long session)
        {
            List released;
            std::lock_guard<std::mutex> kind(_kindMutex);
            std::unique_lock<std::shared_timed_mutex> guard(_mapLock);
            auto found = _lists.find(session);
            if (found == _lists.end())
                return;
            released = std::move(found->second);
            _lists.erase(found);
        }

    private:
        using List = std::vector<std::unique_ptr<Context>>;

        MatcherContextRegistry() = default;

        List& _sessionList(unsigned long long session)
        {
            std::unique_lock<std::shared_timed_mutex> guard(_mapLock);
            return _lists[session];
        }

        std::mutex _kindMutex;
        std::shared_timed_mutex _mapLock;
        std::unordered_map<unsigned long long, List> _lists;
    };
}
