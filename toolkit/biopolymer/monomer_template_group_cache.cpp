/*
 * Stores template groups in a map under a mutex, each with its source text. A reader calls
 * copyGroup first and, when that returns false, builds the group itself and hands it to keep.
 */
#include "biopolymer/monomer_template_group_cache.h"

#include <utility>

#include "molecule/molecule_tgroups.h"
#include "molecule/stereocenters_options.h"

namespace velmor
{
    // Defined here so that the header can do with a forward declaration of TGroup.
    struct MonomerTemplateGroupCache::Entry
    {
        std::string text;
        std::unique_ptr<TGroup> group;
    };

    MonomerTemplateGroupCache::MonomerTemplateGroupCache() = default;
    MonomerTemplateGroupCache::~MonomerTemplateGroupCache() = default;

    MonomerTemplateGroupCache::Key MonomerTemplateGroupCache::_key(const MonomerTemplate* source,
                                                                   const StereocentersOptions& options)
    {
        // Two option flags join the address, so one template can have up to four entries.
        return Key(source, options.bidirectional_mode, options.detect_haworth_projection);
    }

    bool MonomerTemplateGroupCache::copyGroup(const MonomerTemplate* source, const StereocentersOptions& options,
                                              const std::string& text, TGroup& target)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto found = _entries.find(_key(source, options));
        if (found == _entries.end() || found->second.text != text)
            return false;
        target.copy(*found->second.group);
        return true;
    }

    void MonomerTemplateGroupCache::keep(const MonomerTemplate* source, const StereocentersOptions& options,
                                         std::string text, std::unique_ptr<TGroup> group)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Finds the old entry or creates an empty one; group must not be null, as copyGroup
        // dereferences it.
        Entry& entry = _entries[_key(source, options)];
        entry.text = std::move(text);
        entry.group = std::move(group);
    }
}
