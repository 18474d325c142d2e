/*
 * Gives the base monomer a fixed type tag and a ref built from the id, and supplies the tables
 * that turn option names into indexes. Each table is a function-local static, built on the first
 * call and shared by all instances, so the returned reference outlives any one monomer.
 */
#include "molecule/dov_ambiguous_monomer.h"

namespace velmor
{
    DovAmbiguousMonomer::DovAmbiguousMonomer(const std::string& id, const std::string& alias,
                                             const std::string& templateId)
        : DovBaseMonomer(MonomerType::AmbiguousMonomer, id, alias, templateId)
    {
        // An id of "7" gives the ref "ambiguousMonomer-7".
        setRef(ref_prefix + id);
    }

    DovAmbiguousMonomer::DovAmbiguousMonomer(const DovAmbiguousMonomer& other) = default;
    DovAmbiguousMonomer::DovAmbiguousMonomer(DovAmbiguousMonomer&& other) = default;
    DovAmbiguousMonomer& DovAmbiguousMonomer::operator=(const DovAmbiguousMonomer& other) = default;
    DovAmbiguousMonomer& DovAmbiguousMonomer::operator=(DovAmbiguousMonomer&& other) = default;
    DovAmbiguousMonomer::~DovAmbiguousMonomer() = default;

    const DovObjWithProps::KeyTable& DovAmbiguousMonomer::getBoolPropStrToIdx() const
    {
        static const KeyTable table = {{"selected", SELECTED}};
        return table;
    }

    const DovObjWithProps::KeyTable& DovAmbiguousMonomer::getIntPropStrToIdx() const
    {
        static const KeyTable table = {{"seqid", SEQID}};
        return table;
    }

    // ALIAS and SELECTED are both 0 without clashing, because each value type has its own table
    // and its own numbering.
    const DovObjWithProps::KeyTable& DovAmbiguousMonomer::getStringPropStrToIdx() const
    {
        static const KeyTable table = {{"alias", ALIAS}};
        return table;
    }
}
