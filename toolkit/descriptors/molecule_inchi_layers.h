// MoleculeInChILayers: the five layers of one connected component in the layered canonical
// string (formula, connections, hydrogens, double-bond and tetrahedral stereo). Each layer
// compares components, compares candidate canonical numberings, checks that a self-mapping
// keeps what it describes, and prints its part of the text. Used by MoleculeInChI only.
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class Molecule;

    namespace MoleculeInChILayers
    {
        // A candidate numbering: position -> atom, and atom -> position (-1 when unlisted).
        struct Numbering
        {
            const Array<int>& order;
            const Array<int>& inverse;
        };

        class AbstractLayer
        {
        public:
            VELMOR_DECLARE_ERROR(Error, "InChI layer: ");

            AbstractLayer() = default;
            virtual ~AbstractLayer() = default;
            AbstractLayer(const AbstractLayer&) = delete;
            AbstractLayer& operator=(const AbstractLayer&) = delete;

            void bindMolecule(Molecule& mol);

        protected:
            Molecule& _getMolecule() const;
            virtual void _buildLayer()
            {
            }

            Molecule* _mol = nullptr;
        };

        class MainLayerFormula : public AbstractLayer
        {
        public:
            int compareAtomCounts(MainLayerFormula& other);
            void printFormulaText(Array<char>& text);

        protected:
            void _buildLayer() override;

        private:
            Array<int> _atomCounts;
        };

        class MainLayerConnections : public AbstractLayer
        {
        public:
            int compareTables(MainLayerConnections& other);
            int compareByNumberings(const Numbering& n1, const Numbering& n2);
            void printConnectionText(Array<char>& text);

        protected:
            void _buildLayer() override;

        private:
            Array<int> _connectionTable;
        };

        class HydrogensLayer : public AbstractLayer
        {
        public:
            int compareHydrogenLists(HydrogensLayer& other);
            int compareByNumberings(const Numbering& n1, const Numbering& n2);
            bool preservedByMapping(const Array<int>& mapping);
            void printHydrogenText(Array<char>& text);

        protected:
            void _buildLayer() override;

        private:
            Array<int> _hydrogenCounts;
            Array<int> _atomList;
        };

        class CisTransStereochemistryLayer : public AbstractLayer
        {
        public:
            int compareByNumberings(const Numbering& n1, const Numbering& n2);
            bool preservedByMapping(const Array<int>& mapping);
            void printCisTransText(Array<char>& text);

        protected:
            void _buildLayer() override;

        private:
            Array<int> _isCisTransBond;
        };

        class TetrahedralStereochemistryLayer : public AbstractLayer
        {
        public:
            int compareFirstCentreSign(TetrahedralStereochemistryLayer& other);
            int compareByNumberings(const Numbering& n1, const Numbering& n2);
            bool preservedByMapping(const Array<int>& mapping);
            void printCentreText(Array<char>& text);
            void printMirrorText(Array<char>& text);

        private:
            // The sign of the centre at atom (0 when none); under a numbering, of the centre at
            // the numbering's atom at that position, its pyramid read in positions.
            int _centreSign(int atom, const Numbering* numbering);
            int _firstCentreSign();
        };
    }
}
