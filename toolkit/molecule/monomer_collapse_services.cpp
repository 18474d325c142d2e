/*
 * Keeps four function pointers in one process-wide set of slots and forwards each call to the
 * matching one, so that the collapse code can use higher libraries without linking to them.
 * install fills the slots, installed tells whether all four are filled, and the remaining methods
 * go through loaded, which throws while their slot is empty.
 */
#include "molecule/monomer_collapse_services.h"

#include <atomic>

namespace velmor
{
    namespace
    {
        // Written once at start-up by the installer, read by every collapse afterwards.
        struct Slots
        {
            std::atomic<MonomerCollapseServices::CanonicalString> canonical{nullptr};
            std::atomic<MonomerCollapseServices::ExactMatch> exact{nullptr};
            std::atomic<MonomerCollapseServices::HasTemplates> hasTemplates{nullptr};
            std::atomic<MonomerCollapseServices::LibraryTemplate> libraryTemplate{nullptr};
        };

        // A function-local static is built on first use, so install also works when called during
        // the static initialisation of another source file.
        Slots& slots()
        {
            static Slots instance;
            return instance;
        }

        template <typename F> F loaded(const std::atomic<F>& slot)
        {
            // The slot is read once into a local, so the pointer that was checked is the one that
            // gets called.
            const F f = slot.load();
            if (f == nullptr)
                throw MonomerCollapseServices::Error("not installed");
            return f;
        }
    }

    void MonomerCollapseServices::install(CanonicalString canonical, ExactMatch exact, HasTemplates hasTemplates,
                                          LibraryTemplate libraryTemplate)
    {
        Slots& s = slots();
        // The four stores are separate, so a concurrent reader may find some slots filled and
        // others still null. Passing null leaves that service not installed.
        s.canonical.store(canonical);
        s.exact.store(exact);
        s.hasTemplates.store(hasTemplates);
        s.libraryTemplate.store(libraryTemplate);
    }

    bool MonomerCollapseServices::installed()
    {
        Slots& s = slots();
        // Requires all four slots, so a partly finished install still reads as not installed.
        return s.canonical.load() != nullptr && s.exact.load() != nullptr && s.hasTemplates.load() != nullptr &&
               s.libraryTemplate.load() != nullptr;
    }

    std::string MonomerCollapseServices::canonicalString(BaseMolecule& molecule)
    {
        return loaded(slots().canonical)(molecule);
    }

    bool MonomerCollapseServices::exactMatch(BaseMolecule& query, BaseMolecule& target, Array<int>& targetMapping)
    {
        return loaded(slots().exact)(query, target, targetMapping);
    }

    bool MonomerCollapseServices::hasTemplates(const MonomerTemplateLibrary& library)
    {
        return loaded(slots().hasTemplates)(library);
    }

    bool MonomerCollapseServices::libraryTemplate(const MonomerTemplateLibrary& library, const std::string& monomerClass,
                                                  const std::string& name, const std::string& alias, TGroup& out,
                                                  std::string& id)
    {
        return loaded(slots().libraryTemplate)(library, monomerClass, name, alias, out, id);
    }
}
