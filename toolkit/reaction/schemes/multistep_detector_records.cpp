/*
 * Gives the detector's records value semantics although they hold their molecules through
 * unique_ptr. Copying goes through _copyOf, which duplicates the molecule, while moving hands it
 * over and leaves the source without one.
 */
#include "reaction/schemes/multistep_detector_records.h"

#include "molecule/base_molecule.h"

namespace velmor
{
    namespace
    {
        std::unique_ptr<BaseMolecule> _copyOf(const std::unique_ptr<BaseMolecule>& molecule)
        {
            if (!molecule)
                return nullptr;
            // neu() supplies an empty molecule of the same concrete class, so a QueryMolecule does
            // not turn into a plain Molecule when clone fills it.
            std::unique_ptr<BaseMolecule> copy = molecule->neu();
            copy->clone(*molecule, nullptr, nullptr);
            return copy;
        }
    }

    DrawingComponent::DrawingComponent() = default;

    DrawingComponent::DrawingComponent(std::unique_ptr<BaseMolecule> mol, DetectorPolygon box)
        : molecule(std::move(mol)), outline(std::move(box))
    {
    }

    DrawingComponent::DrawingComponent(const DrawingComponent& other)
        : molecule(_copyOf(other.molecule)), outline(other.outline), sourceIndexes(other.sourceIndexes)
    {
    }

    // Being noexcept, the move lets a growing std::vector move its records instead of deep-copying
    // every molecule.
    DrawingComponent::DrawingComponent(DrawingComponent&& other) noexcept = default;

    DrawingComponent& DrawingComponent::operator=(const DrawingComponent& other)
    {
        // Spares a needless deep copy on self-assignment.
        if (this != &other)
        {
            molecule = _copyOf(other.molecule);
            outline = other.outline;
            sourceIndexes = other.sourceIndexes;
        }
        return *this;
    }

    DrawingComponent& DrawingComponent::operator=(DrawingComponent&& other) noexcept = default;

    // Defined here because the header only declares BaseMolecule, and unique_ptr needs the
    // complete type to delete it.
    DrawingComponent::~DrawingComponent() = default;

    DrawingObject::DrawingObject(int k, const Rect2f& b, int i, std::unique_ptr<BaseMolecule> mol)
        : kind(k), box(b), molecule(std::move(mol)), index(i)
    {
    }

    // The members are listed by hand here and in the copy assignment, so a new field must be added
    // to both; the defaulted moves pick it up themselves.
    DrawingObject::DrawingObject(const DrawingObject& other)
        : kind(other.kind), box(other.box), molecule(_copyOf(other.molecule)), group(other.group),
          recordIndex(other.recordIndex), points(other.points), index(other.index)
    {
    }

    DrawingObject::DrawingObject(DrawingObject&& other) noexcept = default;

    DrawingObject& DrawingObject::operator=(const DrawingObject& other)
    {
        if (this != &other)
        {
            kind = other.kind;
            box = other.box;
            molecule = _copyOf(other.molecule);
            group = other.group;
            recordIndex = other.recordIndex;
            points = other.points;
            index = other.index;
        }
        return *this;
    }

    DrawingObject& DrawingObject::operator=(DrawingObject&& other) noexcept = default;

    DrawingObject::~DrawingObject() = default;

    ReactionComponent::ReactionComponent() : role(8), step(-1)
    {
    }

    ReactionComponent::ReactionComponent(const Rect2f& b) : box(b), role(8), step(-1)
    {
    }
}
