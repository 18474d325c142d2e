/*
 * Carries configuration from a schema's tables to the core. readDefaultConfig fills two maps,
 * parameters by name and tautomer rules by number; applyRelationOptions may then override
 * parameters, and setUpConfiguration pushes the result into the core. The same maps can be moved
 * between objects with exportValues and importValues, or as bytes with serialize and deserialize;
 * neither way touches the core, so setUpConfiguration still has to follow.
 */
#include "zolta_pg_config.h"

#include <string>

#include "base/array_memory.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "zolta_pg_cursor.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_relation_options.h"
#include "zolta_pg_server.h"
#include "zolta_pg_text.h"
#include "zolta_server_face.h"

namespace zolta
{
    namespace
    {
        // The zero becomes part of the string: "10" is stored with size 3, while c_str() still
        // reads "10". Null gives a lone zero.
        std::string withZero(const char* text)
        {
            std::string value(text != nullptr ? text : "");
            value.push_back(0);
            return value;
        }

        std::string quotedSchema(const char* schema)
        {
            const char* volatile quoted = nullptr;
            zoltaPgGuardedCall<ZoltaPgConfig::Error>("internal error: can not quote a name: %s", [&] {
                quoted = quote_identifier(schema);
            });
            // Copied into a std::string on return; the pointer is not freed, as quote_identifier
            // may return schema itself.
            return quoted;
        }

        // The two reading plans of each schema's configuration tables, kept for the life of
        // the backend: every call still reads the tables, but only the first parses and
        // plans the queries.
        struct ConfigPlans
        {
            // Both slots go by address to ZoltaPgCursor, so a plan kept there is found again by
            // the next call.
            void* parameters = nullptr;
            void* rules = nullptr;
        };

        ConfigPlans& configPlans(const std::string& quotedSchema)
        {
            static std::map<std::string, ConfigPlans> plans;
            // A new schema gets an entry with two null plans. References into a std::map stay
            // valid when other schemas are added, so the caller may hold this one.
            return plans[quotedSchema];
        }

        // The length goes first because the bytes may themselves contain zeros; readBytes relies
        // on it.
        void writeBytes(velmor::Output& out, const std::string& bytes)
        {
            out.writeBinaryInt(static_cast<int>(bytes.size()));
            out.write(bytes.data(), static_cast<int>(bytes.size()));
        }

        std::string readBytes(velmor::Scanner& in)
        {
            const int length = in.readBinaryInt();
            // Checked before allocating, so a damaged length can neither ask for huge memory nor
            // read past the block: with 10 bytes left, 11 is refused.
            if (length < 0 || length > in.length() - in.tell())
                throw ZoltaPgConfig::Error("damaged configuration block: length %d", length);
            std::string bytes(static_cast<size_t>(length), '\0');
            if (length > 0)
                in.read(length, &bytes[0]);
            return bytes;
        }
    }

    ZoltaPgConfig::ZoltaPgConfig(ZoltaServerFace& core) : _core(core)
    {
        // setUpConfiguration sends these two as words and every other parameter as an integer.
        // Names are matched exactly, case included.
        _binaryParameters.insert("SIMILARITY_TYPE");
        _binaryParameters.insert("CT_FORMAT_MODE");
    }

    // Starts from empty maps, so relation options applied earlier would be lost; apply them
    // afterwards.
    void ZoltaPgConfig::readDefaultConfig(const char* schema)
    {
        _rawParameters.clear();
        _tauParameters.clear();
        const std::string quoted = quotedSchema(schema);
        ConfigPlans& plans = configPlans(quoted);
        {
            // The block ends this cursor's life before the one for the rules is made.
            ZoltaPgCursor cursor(&plans.parameters, "SELECT cname, cvalue FROM %s.zolta_config", quoted.c_str());
            while (cursor.fetch())
            {
                ZoltaPgText name;
                ZoltaPgText value;
                cursor.getText(1, name);
                cursor.getText(2, value);
                // If a name occurs in several rows, the last one fetched wins.
                _rawParameters[name.getString()] = withZero(value.getString());
            }
        }
        {
            ZoltaPgCursor cursor(&plans.rules, "SELECT rule_idx, tau_beg, tau_end FROM %s.zolta_tau_config",
                                 quoted.c_str());
            while (cursor.fetch())
            {
                const int index = DatumGetInt32(cursor.getDatum(1));
                ZoltaPgText begin;
                ZoltaPgText end;
                cursor.getText(2, begin);
                cursor.getText(3, end);
                setTauParameter(index, begin.getString(), end.getString());
            }
        }
    }

    // Replaces a rule that already has this index, whereas deserialize rejects a repeated one.
    void ZoltaPgConfig::setTauParameter(int index, const char* begin, const char* end)
    {
        TauParameter& rule = _tauParameters[index];
        rule.begin = withZero(begin);
        rule.end = withZero(end);
    }

    // Overwrites values read from the tables, so it belongs between readDefaultConfig and
    // setUpConfiguration. These values are stored without the extra zero that withZero adds.
    void ZoltaPgConfig::applyRelationOptions(const void* rdOptions)
    {
        for (const auto& option : ZoltaPgRelationOptions::given(rdOptions))
            _rawParameters[option.first] = std::to_string(option.second);
    }

    void ZoltaPgConfig::setUpConfiguration()
    {
        // Rules alone do not count as a configuration: at least one parameter is required.
        if (_rawParameters.empty())
            throw Error("configuration not set yet");
        for (const auto& parameter : _rawParameters)
        {
            // Cuts the value at its first zero, so values stored with and without one are treated
            // alike: "abc" plus zero has size 4, value has 3, and the length passed below is 4
            // again.
            const std::string value(parameter.second.c_str());
            if (_binaryParameters.count(parameter.first) > 0)
                // The length counts the terminating zero: the core reads the word up to
                // whichever of the two comes first.
                _core.setConfigBin(parameter.first.c_str(), value.c_str(), static_cast<int>(value.size()) + 1);
            else
            {
                velmor::BufferScanner scanner(parameter.second.data(), static_cast<int>(parameter.second.size()));
                _core.setConfigInt(parameter.first.c_str(), scanner.readInt());
            }
        }
        for (const auto& rule : _tauParameters)
            _core.addTautomerRule(rule.first, rule.second.begin.c_str(), rule.second.end.c_str());
        // The call's bound on the toolkit's memory, from here to the next configuration.
        int megabytes = 0;
        // Read back from the core, so it must come after the loop that sets the parameters.
        _core.getConfigInt("max_call_memory", megabytes);
        // Megabytes to bytes, widened before the shift: 4096 gives 4294967296, which would not fit
        // in 32 bits. Zero and negative settings both pass 0.
        velmor::ArrayMemory::setLimit(megabytes > 0 ? static_cast<int64_t>(megabytes) << 20 : 0);
    }

    void ZoltaPgConfig::exportValues(TableValues& values) const
    {
        values.parameters = _rawParameters;
        values.tauRules = _tauParameters;
    }

    bool ZoltaPgConfig::sameValues(const ZoltaPgConfig& other) const
    {
        if (_rawParameters != other._rawParameters || _tauParameters.size() != other._tauParameters.size())
            return false;
        // Both maps are sorted by index and, after the check above, equal in size, so equal maps
        // match position by position and mine cannot run past its end.
        auto mine = _tauParameters.begin();
        for (const auto& rule : other._tauParameters)
        {
            if (mine->first != rule.first || mine->second.begin != rule.second.begin ||
                mine->second.end != rule.second.end)
                return false;
            ++mine;
        }
        return true;
    }

    void ZoltaPgConfig::importValues(const TableValues& values)
    {
        _rawParameters = values.parameters;
        _tauParameters = values.tauRules;
    }

    // Layout: parameter count, then name and value of each; rule count, then index, begin and end
    // of each. deserialize reads in exactly this order, so change both together.
    void ZoltaPgConfig::serialize(velmor::Array<char>& bytes) const
    {
        velmor::ArrayOutput out(bytes);
        out.writeBinaryInt(static_cast<int>(_rawParameters.size()));
        for (const auto& parameter : _rawParameters)
        {
            writeBytes(out, withZero(parameter.first.c_str()));
            writeBytes(out, parameter.second);
        }
        out.writeBinaryInt(static_cast<int>(_tauParameters.size()));
        for (const auto& rule : _tauParameters)
        {
            out.writeBinaryInt(rule.first);
            writeBytes(out, rule.second.begin);
            writeBytes(out, rule.second.end);
        }
    }

    // Replaces the current values. A throw midway leaves the entries read so far in the maps.
    void ZoltaPgConfig::deserialize(const char* data, int length)
    {
        velmor::BufferScanner in(data, length);
        _rawParameters.clear();
        _tauParameters.clear();
        const int count = in.readBinaryInt();
        for (int i = 0; i < count; i++)
        {
            const std::string name = readBytes(in);
            // Drops the zero that serialize added to the name; with it, the key would not match
            // lookups by plain name.
            const std::string key(name.c_str());
            if (!_rawParameters.emplace(key, readBytes(in)).second)
                throw Error("insert(): key %s already present", key.c_str());
        }
        const int rules = in.readBinaryInt();
        for (int i = 0; i < rules; i++)
        {
            const int index = in.readBinaryInt();
            TauParameter rule;
            rule.begin = readBytes(in);
            rule.end = readBytes(in);
            // serialize writes each index once, so a repeat means the block is damaged.
            if (!_tauParameters.emplace(index, rule).second)
                throw Error("insert(): key already present");
        }
    }
}
