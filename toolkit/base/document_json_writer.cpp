/*
 * Turns a stream of writer calls into a rapidjson tree. Each value call wraps its argument in a
 * rapidjson Value and passes it to _add, which moves it into the innermost open container or, with
 * none open, makes it the root. Starting a container pushes a frame holding the address of the
 * stored container, ending one pops that frame, and a key waits in the top frame until the next
 * value uses it. Strings and members are allocated from the document's own allocator, so the tree
 * does not depend on the callers' buffers.
 */
#include "base/document_json_writer.h"

#include <cstring>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "base/rect2f.h"
#include "base/vec2f.h"

namespace velmor
{
    DocumentJsonWriter::DocumentJsonWriter() : _document(new rapidjson::Document())
    {
    }

    // Defaulted here because destroying the unique_ptr needs the complete rapidjson::Document
    // type. A moved-from writer has a null _document, so it may be destroyed or assigned to, but
    // not written to.
    DocumentJsonWriter::DocumentJsonWriter(DocumentJsonWriter&& other) noexcept = default;
    DocumentJsonWriter& DocumentJsonWriter::operator=(DocumentJsonWriter&& other) noexcept = default;
    DocumentJsonWriter::~DocumentJsonWriter() = default;

    // Returns the address of the stored value, or null when it was dropped. The argument is moved
    // from, so callers must go on with the returned address and not with their local Value.
    rapidjson::Value* DocumentJsonWriter::_add(rapidjson::Value& value)
    {
        if (_frames.empty())
        {
            // rapidjson's assignment moves the value into place.
            rapidjson::Value& root = *_document;
            // A further value at root level replaces the previous root.
            root = value;
            return &root;
        }
        _Frame& top = _frames.back();
        if (top.value == nullptr)
            return nullptr;
        rapidjson::Document::AllocatorType& allocator = _document->GetAllocator();
        if (top.isArray)
        {
            // PushBack may move the array's elements to new storage. The frame pointers survive
            // this because only the innermost container grows, and containers stored inside it
            // have already been closed.
            top.value->PushBack(value, allocator);
            return &(*top.value)[top.value->Size() - 1];
        }
        if (top.key.empty())
            return nullptr;
        // Passing the allocator makes rapidjson copy the name, which has to outlive the clearing
        // of top.key below.
        rapidjson::Value name(top.key.c_str(), (rapidjson::SizeType)top.key.size(), allocator);
        top.value->AddMember(name, value, allocator);
        // A key serves one value: Key("a"), Int(1), Int(2) stores a = 1 and drops the 2.
        top.key.clear();
        // AddMember appends without looking for an equal name, so the last member is the one just
        // added, and a repeated key yields two members.
        return &(top.value->MemberEnd() - 1)->value;
    }

    bool DocumentJsonWriter::_start(bool isArray)
    {
        rapidjson::Value container(isArray ? rapidjson::kArrayType : rapidjson::kObjectType);
        rapidjson::Value* added = _add(container);
        // The frame is pushed even when added is null, so that the matching end call pops this
        // frame and not the parent's.
        _frames.push_back(_Frame{added, isArray, std::string()});
        return true;
    }

    bool DocumentJsonWriter::_end()
    {
        // An end call with nothing open is ignored, and the kind of the closed container is not
        // compared with the call.
        if (!_frames.empty())
            _frames.pop_back();
        return true;
    }

    // The allocator overload of SetString copies the characters, so s may be released after the
    // call. A null s is stored as an empty string.
    bool DocumentJsonWriter::_string(const char* s, size_t length)
    {
        rapidjson::Value value;
        if (s == nullptr)
            value.SetString("", 0, _document->GetAllocator());
        else
            value.SetString(s, (rapidjson::SizeType)length, _document->GetAllocator());
        _add(value);
        return true;
    }

    bool DocumentJsonWriter::_key(const char* k, size_t length)
    {
        // A second key before a value replaces the first. In an array frame the key is stored but
        // not used by _add.
        if (!_frames.empty())
            _frames.back().key.assign(k != nullptr ? k : "", k != nullptr ? length : 0);
        return true;
    }

    void DocumentJsonWriter::Reset(rapidjson::StringBuffer& /*buffer*/)
    {
        // The frames point into the tree, so the root and the frames have to be dropped together.
        _document->SetNull();
        _frames.clear();
    }

    bool DocumentJsonWriter::IsComplete() const
    {
        // Also true before the first value, when the root is still null.
        return _frames.empty();
    }

    int DocumentJsonWriter::GetMaxDecimalPlaces() const
    {
        return -1;
    }

    void DocumentJsonWriter::SetMaxDecimalPlaces(int /*places*/)
    {
    }

    bool DocumentJsonWriter::Null()
    {
        rapidjson::Value value;
        _add(value);
        return true;
    }

    bool DocumentJsonWriter::Bool(bool b)
    {
        rapidjson::Value value(b);
        _add(value);
        return true;
    }

    bool DocumentJsonWriter::Int(int i)
    {
        rapidjson::Value value(i);
        _add(value);
        return true;
    }

    bool DocumentJsonWriter::Uint(unsigned u)
    {
        rapidjson::Value value(u);
        _add(value);
        return true;
    }

    bool DocumentJsonWriter::Int64(long long i)
    {
        // The cast picks one constructor: where int64_t is long, a plain long long would match
        // several of them equally well.
        rapidjson::Value value((int64_t)i);
        _add(value);
        return true;
    }

    bool DocumentJsonWriter::Uint64(unsigned long long u)
    {
        rapidjson::Value value((uint64_t)u);
        _add(value);
        return true;
    }

    bool DocumentJsonWriter::Double(double d)
    {
        rapidjson::Value value(d);
        _add(value);
        return true;
    }

    bool DocumentJsonWriter::RawNumber(const char* text, unsigned length, bool /*copy*/)
    {
        return _string(text, length);
    }

    bool DocumentJsonWriter::String(const std::string& s)
    {
        return _string(s.c_str(), s.size());
    }

    bool DocumentJsonWriter::String(const char* const& s)
    {
        // strlen must not be given null; _string turns the null pointer into an empty string.
        return _string(s, s != nullptr ? strlen(s) : 0);
    }

    bool DocumentJsonWriter::String(const char* s, unsigned length, bool /*copy*/)
    {
        return _string(s, length);
    }

    bool DocumentJsonWriter::StartObject()
    {
        return _start(false);
    }

    bool DocumentJsonWriter::EndObject(unsigned /*memberCount*/)
    {
        return _end();
    }

    bool DocumentJsonWriter::Key(const std::string& k)
    {
        return _key(k.c_str(), k.size());
    }

    bool DocumentJsonWriter::Key(const char* const& k)
    {
        return _key(k, k != nullptr ? strlen(k) : 0);
    }

    bool DocumentJsonWriter::Key(const char* k, unsigned length, bool /*copy*/)
    {
        return _key(k, length);
    }

    bool DocumentJsonWriter::StartArray()
    {
        return _start(true);
    }

    bool DocumentJsonWriter::EndArray(unsigned /*elementCount*/)
    {
        return _end();
    }

    bool DocumentJsonWriter::RawValue(const char* json, size_t length, rapidjson::Type /*type*/)
    {
        if (json == nullptr)
            return false;
        // A UTF-8 byte-order mark is not JSON; text editors put one in front of files.
        if (length >= 3 && memcmp(json, "\xEF\xBB\xBF", 3) == 0)
        {
            json += 3;
            length -= 3;
        }
        // The parsed tree lives in the allocator of this local document and dies with it, hence
        // the deep copy into _document's allocator before adding.
        rapidjson::Document parsed;
        parsed.Parse(json, length);
        if (parsed.HasParseError())
            return false;
        rapidjson::Value copy(parsed, _document->GetAllocator());
        // The result is true for any json that parses, even if _add drops the copy for want of a
        // key.
        _add(copy);
        return true;
    }

    void DocumentJsonWriter::WritePoint(const Vec2f& p)
    {
        // Goes through the public calls, so inside an object a Key must come first, as for any
        // other value. z is written as a constant 0.
        StartObject();
        Key("x");
        Double(p.x);
        Key("y");
        Double(p.y);
        Key("z");
        Double(0.0);
        EndObject();
    }

    void DocumentJsonWriter::WriteRect(const Rect2f& r)
    {
        // Height is top minus bottom, so y grows upwards and the written x, y is the left top
        // corner. Left 1, right 4, bottom 2, top 7 gives x 1, y 7, width 3, height 5.
        float width = r.right() - r.left();
        float height = r.top() - r.bottom();
        StartObject();
        Key("x");
        Double(r.left());
        Key("y");
        Double(r.top());
        Key("width");
        Double(width);
        Key("height");
        Double(height);
        EndObject();
    }

    rapidjson::Document& DocumentJsonWriter::GetDocument()
    {
        // This is the live tree: changing it while containers are open can invalidate the
        // addresses held in the frames.
        return *_document;
    }

    const rapidjson::Document& DocumentJsonWriter::GetDocument() const
    {
        return *_document;
    }
}
