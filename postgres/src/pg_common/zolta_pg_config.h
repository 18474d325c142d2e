// ZoltaPgConfig: the configuration of one core session, gathered from a schema's
// configuration tables, an index's relation options or an index's stored configuration
// block, and set into the session's core.
#pragma once

#include <map>
#include <set>
#include <string>

#include "base/array.h"
#include "base/exception.h"

namespace zolta
{
    class ZoltaServerFace;

    class ZoltaPgConfig
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "zolta postgres config: ");

        struct TauParameter
        {
            std::string begin;
            std::string end;
        };

        // What the configuration tables held, as read: the part that a cache may keep.
        struct TableValues
        {
            std::map<std::string, std::string> parameters;
            std::map<int, TauParameter> tauRules;
        };

        explicit ZoltaPgConfig(ZoltaServerFace& core);

        // <schema>.zolta_config and <schema>.zolta_tau_config; the maps are emptied first.
        void readDefaultConfig(const char* schema);
        void setTauParameter(int index, const char* begin, const char* end);
        // rdOptions is the index relation's parsed options (null when it has none).
        void applyRelationOptions(const void* rdOptions);
        void setUpConfiguration();

        void exportValues(TableValues& values) const;
        // Whether both hold the very same parameters (names and value bytes) and rules.
        bool sameValues(const ZoltaPgConfig& other) const;
        // Replaces everything held, as readDefaultConfig does.
        void importValues(const TableValues& values);

        // The configuration block image: little-endian counts and lengths, names in byte order.
        void serialize(velmor::Array<char>& bytes) const;
        void deserialize(const char* data, int length);

    private:
        ZoltaServerFace& _core;
        // Values as held: table texts keep their terminating zero, relation options do not.
        std::map<std::string, std::string> _rawParameters;
        std::set<std::string> _binaryParameters;
        std::map<int, TauParameter> _tauParameters;
    };
}
