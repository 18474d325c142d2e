// DovMolecule: a molecule of the editor document as its atom nodes and bonds, and the two
// readers of a JSON "atoms" and "bonds" array that molecule nodes and monomer templates
// share. Atom nodes are shared so that templates copied from one another keep one set.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include <rapidjson/fwd.h>

#include "molecule/dov_atom_nodes.h"
#include "molecule/dov_bond.h"
#include "molecule/dov_sgroup_nodes.h"

namespace velmor
{
    class DovMolecule
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Molecule: ");

        static constexpr const char* ref_prefix = "molecule";

        using Atoms = std::vector<std::shared_ptr<DovBaseAtomType>>;
        using Bonds = std::vector<DovBond>;
        using SGroups = std::vector<std::unique_ptr<DovBaseSGroup>>;

        DovMolecule();
        DovMolecule(DovMolecule&& other);
        DovMolecule& operator=(DovMolecule&& other);
        DovMolecule(const DovMolecule&) = delete;
        DovMolecule& operator=(const DovMolecule&) = delete;
        ~DovMolecule();

        const Atoms& atoms() const;
        Atoms& writableAtoms();
        const Bonds& bonds() const;
        Bonds& writableBonds();
        const SGroups& sgroups() const;

        std::shared_ptr<DovBaseAtomType>& addAtom(const std::string& label);
        std::shared_ptr<DovBaseAtomType>& addAtom(const std::string& label, const std::string& customQuery);
        std::shared_ptr<DovBaseAtomType>& addAtomList(const std::vector<std::string>& labels);
        std::shared_ptr<DovBaseAtomType>& addRGLabel();
        void addBond(DovBond& bond);
        std::unique_ptr<DovBaseSGroup>& addMulSGroup(const std::vector<int>& atoms, int multiplier);
        std::unique_ptr<DovBaseSGroup>& addRUSGroup(const std::vector<int>& atoms, const std::string& text);
        std::unique_ptr<DovBaseSGroup>& addSASGroup(const std::vector<int>& atoms, const std::string& text);
        std::unique_ptr<DovBaseSGroup>& addDataSGroup(const std::vector<int>& atoms, const std::string& text,
                                                      const std::string& secondText);
        std::unique_ptr<DovBaseSGroup>& addQueryComponentSGroup(const std::vector<int>& atoms);
        // Takes over the list, which is left empty.
        void setAtoms(Atoms& atoms);

        // Append the nodes of an editor JSON "atoms" or "bonds" array; entries already in
        // the list stay, and so do those read before a failing element.
        static void parseDovAtoms(Atoms& atoms, const rapidjson::Value& value);
        static void parseDovBonds(Bonds& bonds, const rapidjson::Value& value);
        void parseDovAtoms(const rapidjson::Value& value);
        void parseDovBonds(const rapidjson::Value& value);
        // The document keeps no S-groups of a molecule node: the array is accepted and left.
        void parseDovSGroups(const rapidjson::Value& value);

    private:
        Atoms _atoms;
        Bonds _bonds;
        SGroups _sgroups;
    };
}
