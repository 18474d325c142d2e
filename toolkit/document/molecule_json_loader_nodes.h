// The sorted editor document of MoleculeJsonLoader and the checked typed access its node
// readers use. Only the loader's sources include it: it brings RapidJSON's document model.
#pragma once

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "document/molecule_json_loader.h"
#include "molecule/dov_text_helpers.h"

namespace velmor
{
    struct MoleculeJsonLoader::Nodes
    {
        // The scanner's text and the document parsed from it in place, for a loader built
        // over a scanner.
        std::string ownText;
        rapidjson::Document ownDocument;
        // The values are moved out of the caller's document and still point into its
        // memory: the document outlives the loader.
        std::vector<rapidjson::Value> molecules;
        std::map<std::string, int> moleculeIndexByRef;
        std::vector<std::pair<int, rapidjson::Value>> rgroups;
        std::vector<rapidjson::Value> meta;
        std::vector<rapidjson::Value> connections;
        std::vector<rapidjson::Value> annotations;
        std::string versionText;
        // Monomer and ambiguous monomer nodes, monomer shapes and template objects, in
        // document order; templates by "id" and by reference name (first wins), monomer
        // reference names to the atoi value of their "id" (first wins).
        std::vector<rapidjson::Value> monomers;
        std::vector<rapidjson::Value> shapes;
        std::vector<rapidjson::Value> templates;
        std::unordered_map<std::string, int> templateIndexById;
        std::map<std::string, std::string> templateIdByRef;
        std::map<std::string, int> monomerIdByRef;
    };

    // Typed access on user JSON: every reader checks the type before it asks for the value,
    // so a value of another type is this loader's error and never reaches the library's
    // internal checks.
    namespace json_access
    {
        using Error = MoleculeJsonLoader::Error;
        using Value = rapidjson::Value;

        inline const char* typeName(const Value& v)
        {
            if (v.IsNull())
                return "null";
            if (v.IsBool())
                return "boolean";
            if (v.IsNumber())
                return "number";
            if (v.IsString())
                return "string";
            if (v.IsArray())
                return "array";
            if (v.IsObject())
                return "object";
            return "unknown";
        }

        inline const Value& requireObject(const Value& v, const char* what)
        {
            if (!v.IsObject())
                throw Error("%s must be an object, got %s", what, typeName(v));
            return v;
        }

        // The member or null when absent; the object was checked by the caller.
        inline const Value* find(const Value& object, const char* key)
        {
            auto it = object.FindMember(key);
            return it == object.MemberEnd() ? nullptr : &it->value;
        }

        inline bool has(const Value& object, const char* key)
        {
            return find(object, key) != nullptr;
        }

        inline const Value& member(const Value& object, const char* key)
        {
            const Value* v = find(object, key);
            if (v == nullptr)
                throw Error("'%s' is missing", key);
            return *v;
        }

        inline int asInt(const Value& v, const char* key)
        {
            if (!v.IsInt())
                throw Error("'%s' must be an integer, got %s", key, typeName(v));
            return v.GetInt();
        }

        // Coordinates are floats: a number beyond their range is refused, not converted.
        inline float asFloat(const Value& v, const char* key)
        {
            if (!v.IsNumber())
                throw Error("'%s' must be a number, got %s", key, typeName(v));
            const double d = v.GetDouble();
            if (!(d >= -FLT_MAX && d <= FLT_MAX))
                throw Error("'%s' is out of range", key);
            return static_cast<float>(d);
        }

        inline bool asBool(const Value& v, const char* key)
        {
            if (!v.IsBool())
                throw Error("'%s' must be a boolean, got %s", key, typeName(v));
            return v.GetBool();
        }

        inline std::string asString(const Value& v, const char* key)
        {
            if (!v.IsString())
                throw Error("'%s' must be a string, got %s", key, typeName(v));
            return std::string(v.GetString(), v.GetStringLength());
        }

        inline const Value& asArray(const Value& v, const char* key)
        {
            if (!v.IsArray())
                throw Error("'%s' must be an array, got %s", key, typeName(v));
            return v;
        }

        inline const Value& asObject(const Value& v, const char* key)
        {
            if (!v.IsObject())
                throw Error("'%s' must be an object, got %s", key, typeName(v));
            return v;
        }

        inline int getInt(const Value& object, const char* key, int fallback)
        {
            const Value* v = find(object, key);
            return v ? asInt(*v, key) : fallback;
        }

        inline float getFloat(const Value& object, const char* key, float fallback)
        {
            const Value* v = find(object, key);
            return v ? asFloat(*v, key) : fallback;
        }

        inline bool getBool(const Value& object, const char* key, bool fallback)
        {
            const Value* v = find(object, key);
            return v ? asBool(*v, key) : fallback;
        }

        inline std::string getString(const Value& object, const char* key, const std::string& fallback = "")
        {
            const Value* v = find(object, key);
            return v ? asString(*v, key) : fallback;
        }

        // True only for the literal true; any other value, of any type, counts as false.
        inline bool isTrue(const Value& object, const char* key)
        {
            const Value* v = find(object, key);
            return v != nullptr && v->IsTrue();
        }

        // The letter form of an R label ("R2" -> "Br"); an "R" followed by text that is no
        // number is this loader's error rather than the conversion's.
        inline std::string apLabel(const std::string& label)
        {
            try
            {
                return rLabelToApLabel(label);
            }
            catch (const std::logic_error&)
            {
                throw Error("attachment point '%s' has no number after R", label.c_str());
            }
        }

        // The standard string-to-int conversion: blanks and a sign, then at least one digit;
        // what the text holds after the number is ignored. Failures name the key.
        inline int stoi(const std::string& text, const char* what)
        {
            const char* begin = text.c_str();
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(begin, &end, 10);
            if (end == begin)
                throw Error("%s: no number in '%s'", what, text.c_str());
            if (errno == ERANGE || v > INT_MAX || v < INT_MIN)
                throw Error("%s: number out of range in '%s'", what, text.c_str());
            return static_cast<int>(v);
        }
    }
}
