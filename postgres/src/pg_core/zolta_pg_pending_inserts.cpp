/*
 * Keeps the waiting structures of each index in one process-wide list that all the methods reach
 * through waiting(). add appends to an index's entry, take moves the entry's structures out and
 * removes it, and putBack merges taken structures in again. add and putBack create an entry only
 * to fill it, so empty() and indexes() answer from the entries alone, without looking at sizes.
 */
#include "zolta_pg_pending_inserts.h"

#include <list>
#include <utility>

namespace zolta
{
    namespace
    {
        struct Waiting
        {
            unsigned int index = 0;
            std::vector<ZoltaPgPendingStructure> structures;
        };

        // Few indexes at a time: a list, searched from the front. Never destroyed, as the
        // backend's other kept state.
        std::list<Waiting>& waiting()
        {
            static std::list<Waiting>* all = new std::list<Waiting>();
            return *all;
        }

        // The pointer holds while other entries come and go, as list nodes do not move; it ends
        // when take or discardAll removes its entry.
        Waiting* find(unsigned int index)
        {
            for (Waiting& entry : waiting())
                if (entry.index == index)
                    return &entry;
            return nullptr;
        }
    }

    void ZoltaPgPendingInserts::add(unsigned int index, ZoltaPgPendingStructure structure)
    {
        Waiting* entry = find(index);
        if (entry == nullptr)
        {
            waiting().emplace_back();
            entry = &waiting().back();
            entry->index = index;
            // Room for a full batch at once, so that the vector need not move its elements as it
            // fills. LIMIT is not enforced here: a further add just makes the vector grow.
            entry->structures.reserve(LIMIT);
        }
        entry->structures.push_back(std::move(structure));
    }

    int ZoltaPgPendingInserts::count(unsigned int index)
    {
        const Waiting* entry = find(index);
        return entry != nullptr ? static_cast<int>(entry->structures.size()) : 0;
    }

    bool ZoltaPgPendingInserts::empty()
    {
        return waiting().empty();
    }

    std::vector<unsigned int> ZoltaPgPendingInserts::indexes()
    {
        std::vector<unsigned int> result;
        for (const Waiting& entry : waiting())
            result.push_back(entry.index);
        return result;
    }

    std::vector<ZoltaPgPendingStructure> ZoltaPgPendingInserts::take(unsigned int index)
    {
        std::list<Waiting>& all = waiting();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it->index == index)
            {
                // Moved out before the erase, which destroys the node and whatever is still in it.
                std::vector<ZoltaPgPendingStructure> result = std::move(it->structures);
                all.erase(it);
                return result;
            }
        return {};
    }

    void ZoltaPgPendingInserts::putBack(unsigned int index, std::vector<ZoltaPgPendingStructure> structures)
    {
        // An entry made for nothing would turn empty() false with no structure waiting.
        if (structures.empty())
            return;
        Waiting* entry = find(index);
        if (entry == nullptr)
        {
            waiting().emplace_back();
            waiting().back().index = index;
            waiting().back().structures = std::move(structures);
            return;
        }
        // The structures put back are the older ones: with A and B put back while C waits, the
        // entry becomes A, B, C.
        for (ZoltaPgPendingStructure& added : entry->structures)
            structures.push_back(std::move(added));
        entry->structures = std::move(structures);
    }

    void ZoltaPgPendingInserts::discard(unsigned int index)
    {
        // An index with nothing waiting is no error: take then gives an empty vector.
        take(index);
    }

    void ZoltaPgPendingInserts::discardAll()
    {
        waiting().clear();
    }
}
