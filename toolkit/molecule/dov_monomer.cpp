/*
 * Adds to the base monomer what a plain one needs: a reference string, the names of its bool and
 * int options, and a transformation.
 */
#include "molecule/dov_monomer.h"

namespace velmor
{
    DovMonomer::DovMonomer(const std::string& id, const std::string& alias, const std::string& templateId)
        : DovBaseMonomer(MonomerType::Monomer, id, alias, templateId)
    {
        // With id "12" the reference becomes "monomer12"; no separator is put between prefix and
        // id.
        setRef(ref_prefix + id);
    }

    DovMonomer::DovMonomer(const DovMonomer& other) = default;
    DovMonomer::DovMonomer(DovMonomer&& other) = default;
    DovMonomer& DovMonomer::operator=(const DovMonomer& other) = default;
    DovMonomer& DovMonomer::operator=(DovMonomer&& other) = default;
    DovMonomer::~DovMonomer() = default;

    const DovObjWithProps::KeyTable& DovMonomer::getBoolPropStrToIdx() const
    {
        // The ids come from the enum in the class, so a new bool option needs an entry in both.
        static const KeyTable table = {{"expanded", EXPANDED}, {"selected", SELECTED}};
        return table;
    }

    const DovObjWithProps::KeyTable& DovMonomer::getIntPropStrToIdx() const
    {
        static const KeyTable table = {{"seqid", SEQID}};
        return table;
    }

    const Transformation& DovMonomer::getTransformation() const
    {
        return _transformation;
    }

    void DovMonomer::setTransformation(const Transformation& transformation)
    {
        _transformation = transformation;
    }
}
