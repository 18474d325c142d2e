// Internal to the text JSON writers (CompactJsonWriter, PrettyJsonWriter): a guard over
// rapidjson's writers and the event forwarding both share. Includes rapidjson in full;
// include it from those writers' sources only.
#pragma once

#include <cstring>

#include "base/rapidjson_config.h"
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/rect2f.h"
#include "base/vec2f.h"

namespace velmor
{
    // rapidjson checks the calling order only with assertions, which release builds drop:
    // an event before Reset writes through a null stream, and an End with nothing open pops
    // below the level stack. Those two are refused here (the event returns false); other
    // ordering mistakes keep the library's behaviour.
    // RawNumber is written as raw text: this rapidjson release quotes it like a string,
    // which would turn a number into text.
    template <typename LibraryWriter> class GuardedJsonTextWriter : public LibraryWriter
    {
    public:
        // Nearly every operation the forwarding macro generates tests this first and joins it to
        // the library call with &&, so a refused event returns false and the library is never
        // entered. Int(5) before Reset stops here and writes nothing; after Reset(buffer) the same
        // call reaches the library. WritePoint and WriteRect return void, so they leave silently
        // and their caller gets no sign of it. They ask once, at the top, because none of the
        // calls that follow unbinds the stream. IsComplete and the decimal-place accessors skip
        // the test, as they read or set the writer's own state and never touch the stream.
        bool hasOutput() const
        {
            // The stream pointer is a protected member of the library writer, which is why this
            // guard derives from that writer instead of wrapping it. The base depends on a
            // template parameter, so the name needs this-> to be looked up at instantiation; a
            // bare os_ would not compile. The pointer is null in a default-constructed writer and
            // is set by Reset. The writer stores only the address of the buffer, so a non-null
            // result says that a buffer was bound, not that it still exists: the caller must keep
            // the buffer alive while it sends events.
            return this->os_ != nullptr;
        }

        // The library pushes one level for each StartObject or StartArray and pops one for each
        // End, so a non-empty stack means there is something to close. For StartObject, Key,
        // StartArray, EndArray, EndObject the depth runs 1, 1, 2, 1, 0, and one more EndObject
        // gets false here and writes nothing. The kind of the innermost container is not looked
        // at, so the caller must match each End to its own Start. WritePoint and WriteRect call
        // the library's EndObject without this test, because their own StartObject has just pushed
        // the level it pops.
        bool hasOpenContainer() const
        {
            // The stack is empty in a new writer, after the outermost container is closed, and
            // after Reset, which clears it. Levels left open by an abandoned document therefore do
            // not count for the next one: StartObject, Reset, EndObject has its End refused. An
            // empty stack does not mean that nothing was written, since a top-level number or
            // string never pushes a level; IsComplete tells those cases apart. As with the stream
            // pointer, the member is protected in a dependent base, hence this->.
            return !this->level_stack_.Empty();
        }
    };
}

// Defines the forwarding operations of a text writer class whose _writer->w is a
// GuardedJsonTextWriter. The string forms pass pointer and length, as the library wants.
#define VELMOR_JSON_TEXT_WRITER_FORWARDING(Class)                                                                      \
    Class::Class(Class&& other) noexcept = default;                                                                    \
    Class::~Class() = default;                                                                                         \
    void Class::Reset(rapidjson::StringBuffer& buffer)                                                                 \
    {                                                                                                                  \
        _writer->w.Reset(buffer);                                                                                      \
    }                                                                                                                  \
    bool Class::IsComplete() const                                                                                     \
    {                                                                                                                  \
        return _writer->w.IsComplete();                                                                                \
    }                                                                                                                  \
    int Class::GetMaxDecimalPlaces() const                                                                             \
    {                                                                                                                  \
        return _writer->w.GetMaxDecimalPlaces();                                                                       \
    }                                                                                                                  \
    void Class::SetMaxDecimalPlaces(int places)                                                                        \
    {                                                                                                                  \
        _writer->w.SetMaxDecimalPlaces(places);                                                                        \
    }                                                                                                                  \
    bool Class::Null()                                                                                                 \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.Null();                                                            \
    }                                                                                                                  \
    bool Class::Bool(bool b)                                                                                           \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.Bool(b);                                                           \
    }                                                                                                                  \
    bool Class::Int(int i)                                                                                             \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.Int(i);                                                            \
    }                                                                                                                  \
    bool Class::Uint(unsigned u)                                                                                       \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.Uint(u);                                                           \
    }                                                                                                                  \
    bool Class::Int64(long long i)                                                                                     \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.Int64((int64_t)i);                                                 \
    }                                                                                                                  \
    bool Class::Uint64(unsigned long long u)                                                                           \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.Uint64((uint64_t)u);                                               \
    }                                                                                                                  \
    bool Class::Double(double d)                                                                                       \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.Double(d);                                                         \
    }                                                                                                                  \
    bool Class::RawNumber(const char* text, unsigned length, bool copy)                                                \
    {                                                                                                                  \
        (void)copy;                                                                                                    \
        return _writer->w.hasOutput() && _writer->w.RawValue(text, length, rapidjson::kNumberType);                    \
    }                                                                                                                  \
    bool Class::String(const std::string& s)                                                                           \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.String(s.c_str(), (rapidjson::SizeType)s.size());                  \
    }                                                                                                                  \
    bool Class::String(const char* const& s)                                                                           \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.String(s, (rapidjson::SizeType)strlen(s));                         \
    }                                                                                                                  \
    bool Class::String(const char* s, unsigned length, bool copy)                                                      \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.String(s, length, copy);                                           \
    }                                                                                                                  \
    bool Class::StartObject()                                                                                          \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.StartObject();                                                     \
    }                                                                                                                  \
    bool Class::EndObject(unsigned memberCount)                                                                        \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.hasOpenContainer() && _writer->w.EndObject(memberCount);           \
    }                                                                                                                  \
    bool Class::Key(const std::string& k)                                                                              \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.Key(k.c_str(), (rapidjson::SizeType)k.size());                     \
    }                                                                                                                  \
    bool Class::Key(const char* const& k)                                                                              \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.Key(k, (rapidjson::SizeType)strlen(k));                            \
    }                                                                                                                  \
    bool Class::Key(const char* k, unsigned length, bool copy)                                                         \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.Key(k, length, copy);                                              \
    }                                                                                                                  \
    bool Class::StartArray()                                                                                           \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.StartArray();                                                      \
    }                                                                                                                  \
    bool Class::EndArray(unsigned elementCount)                                                                        \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.hasOpenContainer() && _writer->w.EndArray(elementCount);           \
    }                                                                                                                  \
    bool Class::RawValue(const char* json, size_t length, rapidjson::Type type)                                        \
    {                                                                                                                  \
        return _writer->w.hasOutput() && _writer->w.RawValue(json, length, type);                                      \
    }                                                                                                                  \
    void Class::WritePoint(const Vec2f& p)                                                                             \
    {                                                                                                                  \
        if (!_writer->w.hasOutput())                                                                                   \
            return;                                                                                                    \
        _writer->w.StartObject();                                                                                      \
        _writer->w.Key("x");                                                                                           \
        _writer->w.Double(p.x);                                                                                        \
        _writer->w.Key("y");                                                                                           \
        _writer->w.Double(p.y);                                                                                        \
        _writer->w.Key("z");                                                                                           \
        _writer->w.Double(0.0);                                                                                        \
        _writer->w.EndObject();                                                                                        \
    }                                                                                                                  \
    void Class::WriteRect(const Rect2f& r)                                                                             \
    {                                                                                                                  \
        if (!_writer->w.hasOutput())                                                                                   \
            return;                                                                                                    \
        float width = r.right() - r.left();                                                                            \
        float height = r.top() - r.bottom();                                                                           \
        _writer->w.StartObject();                                                                                      \
        _writer->w.Key("x");                                                                                           \
        _writer->w.Double(r.left());                                                                                   \
        _writer->w.Key("y");                                                                                           \
        _writer->w.Double(r.top());                                                                                    \
        _writer->w.Key("width");                                                                                       \
        _writer->w.Double(width);                                                                                      \
        _writer->w.Key("height");                                                                                      \
        _writer->w.Double(height);                                                                                     \
        _writer->w.EndObject();                                                                                        \
    }
