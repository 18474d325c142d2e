// MonomerTemplateGroupCache: the template groups that the molecules built of documents take
// for the templates of one monomer template library, kept by that library so that every
// document copying its templates reads each template's group once. A group is kept with the
// JSON text it was read from and served only for that text: a template changed since reads
// again, and its new group replaces the old one.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace velmor
{
    class MonomerTemplate;
    class TGroup;
    struct StereocentersOptions;

    class MonomerTemplateGroupCache
    {
    public:
        MonomerTemplateGroupCache();
        ~MonomerTemplateGroupCache();
        MonomerTemplateGroupCache(const MonomerTemplateGroupCache&) = delete;
        MonomerTemplateGroupCache& operator=(const MonomerTemplateGroupCache&) = delete;

        // Copies into target the group kept for source under the stereo options when it was
        // read from text; false, target untouched, otherwise. source is a template of the
        // library and only compared.
        bool copyGroup(const MonomerTemplate* source, const StereocentersOptions& options, const std::string& text,
                       TGroup& target);
        // Keeps group, read from text, for source under the stereo options, in place of the
        // one kept before.
        void keep(const MonomerTemplate* source, const StereocentersOptions& options, std::string text,
                  std::unique_ptr<TGroup> group);

    private:
        using Key = std::tuple<const MonomerTemplate*, bool, bool>;
        struct Entry;

        static Key _key(const MonomerTemplate* source, const StereocentersOptions& options);

        // A copy reads the kept group's fragment, whose molecule may fill caches as it is
        // read: copies of one library's groups for documents on two threads take turns.
        std::mutex _mutex;
        // One entry per template and options: the library's templates bound the cache.
        std::map<Key, Entry> _entries;
    };
}
