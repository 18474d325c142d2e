/*
 * Keeps the bonds and structures of all groups in two flat arrays, with one record per group
 * saying where its part begins and how much it holds. The group records and bond list are filled
 * first, because the bond count fixes the byte size of a structure. Structures are then appended
 * group by group, and lookups turn a group and structure number into a byte offset.
 */
#include "molecule/dearomatizations_storage.h"

#include "base/bit_array.h"

using namespace velmor;

DearomatizationsStorage::DearomatizationsStorage() : _mode(PARAMS_NO_DEAROMATIZATIONS)
{
}

void DearomatizationsStorage::clear()
{
    _aromaticBonds.clear();
    _groups.clear();
    _structures.clear();
    _mode = PARAMS_NO_DEAROMATIZATIONS;
}

// The mode and bond ranges survive, so groups can be filled again without rewriting their bonds.
void DearomatizationsStorage::clearStructures()
{
    _structures.clear();
    for (int g = 0; g < _groups.size(); g++)
    {
        _groups[g].structureCount = 0;
        _groups[g].structureOffset = 0;
    }
}

// Only the records are reset; bond and structure bytes already held stay until cleared.
void DearomatizationsStorage::setGroupCount(int count)
{
    _groups.resize(count);
    for (int g = 0; g < count; g++)
        _groups[g] = DearomatizationGroupInfo{0, 0, 0, 0};
}

int DearomatizationsStorage::getGroupCount() const
{
    return _groups.size();
}

int DearomatizationsStorage::getMode() const
{
    return _mode;
}

void DearomatizationsStorage::setMode(int mode)
{
    _mode = static_cast<unsigned char>(mode);
}

DearomatizationGroupInfo& DearomatizationsStorage::getGroup(int group)
{
    return _groups[group];
}

const DearomatizationGroupInfo& DearomatizationsStorage::getGroup(int group) const
{
    return _groups[group];
}

Array<int>& DearomatizationsStorage::getAromaticBonds()
{
    return _aromaticBonds;
}

const Array<int>& DearomatizationsStorage::getAromaticBonds() const
{
    return _aromaticBonds;
}

int DearomatizationsStorage::getGroupBondCount(int group) const
{
    return _groups[group].bondCount;
}

const int* DearomatizationsStorage::getGroupBonds(int group) const
{
    const DearomatizationGroupInfo& info = _groups[group];
    // An empty group may have an offset at the very end of the bond array, where there is no
    // element to point to.
    if (info.bondCount == 0)
        return nullptr;
    return &_aromaticBonds[info.bondOffset];
}

int DearomatizationsStorage::getGroupDearomatizationCount(int group) const
{
    return _groups[group].structureCount;
}

int DearomatizationsStorage::getGroupStructureSize(int group) const
{
    return bitGetSize(_groups[group].bondCount);
}

void DearomatizationsStorage::addGroupDearomatization(int group, const unsigned char* bits)
{
    DearomatizationGroupInfo& info = _groups[group];
    // With 2-byte structures, offset 4 and count 3, the group ends at 4 + 3 * 2 = 10, so the array
    // must hold exactly 10 bytes for a fourth to be added.
    const int size = bitGetSize(info.bondCount);

    // Structures of one group are contiguous, so only the group owning the tail may grow.
    if (info.structureCount > 0 && info.structureOffset + info.structureCount * size != _structures.size())
        throw Error("Dearomatizations::addGroupDearomatization: unable to add dearomatization");

    // The offset is fixed by the first structure, so groups may be filled in any order, one at a
    // time.
    if (info.structureCount == 0)
        info.structureOffset = _structures.size();
    for (int i = 0; i < size; i++)
        _structures.push(bits[i]);
    info.structureCount++;
}

unsigned char* DearomatizationsStorage::getGroupDearomatization(int group, int j)
{
    const DearomatizationGroupInfo& info = _groups[group];
    const int size = bitGetSize(info.bondCount);
    // Widened before multiplying, so a large j cannot overflow int and slip past the bound below.
    const long long offset = static_cast<long long>(info.structureOffset) + static_cast<long long>(j) * size;
    // The bound is the end of all groups' bytes, so callers must keep j below this group's
    // structure count.
    if (j < 0 || offset + size > _structures.size() || size == 0)
        return nullptr;
    return _structures.ptr() + offset;
}

const unsigned char* DearomatizationsStorage::getGroupDearomatization(int group, int j) const
{
    // The other overload modifies no member, and the result becomes const again on return.
    return const_cast<DearomatizationsStorage*>(this)->getGroupDearomatization(group, j);
}
