// The texts of the canonical string layers. Atom numbers in texts are index + 1.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/output.h"
#include "descriptors/molecule_inchi_layers.h"
#include "descriptors/molecule_inchi_utils.h"
#include "graph/dfs_walk.h"
#include "molecule/element.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace MoleculeInChILayers
    {
        namespace
        {
            void finish(Array<char>& text, const std::string& value)
            {
                text.readString(value.c_str(), true);
            }
        }

        // With carbon present the order is carbon, hydrogen, then the rest by symbol. Without it
        // hydrogen takes its ordinary place among the symbols, so one hydrogen and one chlorine
        // give "ClH". Counts are indexed by atomic number, and a count of 1 is left unwritten.
        void MainLayerFormula::printFormulaText(Array<char>& text)
        {
            _getMolecule();
            std::string out;
            auto write = [this, &out](int element) {
                const int count = _atomCounts[element];
                if (count == 0)
                    return;
                out += Element::toString(element);
                if (count != 1)
                    out += std::to_string(count);
            };
            const Array<int>& order = MoleculeInChIUtils::lexicographicElementOrder();
            const bool hill = _atomCounts[6] != 0;
            if (hill)
            {
                write(6);
                write(1);
            }
            for (int k = 0; k < order.size(); k++)
                if (!hill || (order[k] != 6 && order[k] != 1))
                    write(order[k]);
            finish(text, out);
        }

        // Atoms are grouped by hydrogen count in ascending order, and consecutive numbers within a
        // group shrink to a range. With one hydrogen on atoms 0, 1 and 2 and three on atom 4 the
        // text is "1-3H,5H3". Ranges form only between neighbours in _atomList, so the list has to
        // be ascending.
        void HydrogensLayer::printHydrogenText(Array<char>& text)
        {
            _getMolecule();
            // Stays 0 when no listed atom carries hydrogens; the loop over h then never runs and
            // the text is empty.
            int most = 0;
            for (int k = 0; k < _atomList.size(); k++)
                most = std::max(most, _hydrogenCounts[_atomList[k]]);
            std::string out;
            for (int h = 1; h <= most; h++)
            {
                std::vector<int> atoms;
                for (int k = 0; k < _atomList.size(); k++)
                    if (_hydrogenCounts[_atomList[k]] == h)
                        atoms.push_back(_atomList[k] + 1);
                if (atoms.empty())
                    continue;
                for (size_t i = 0; i < atoms.size();)
                {
                    // j ends on the last atom of the run that starts at i. For 1, 2, 3, 5 the
                    // first pass stops at 3 and writes "1-3", and the next writes "5".
                    size_t j = i;
                    while (j + 1 < atoms.size() && atoms[j + 1] == atoms[j] + 1)
                        j++;
                    if (i != 0)
                        out += ",";
                    out += std::to_string(atoms[i]);
                    if (j > i)
                        out += "-" + std::to_string(atoms[j]);
                    i = j + 1;
                }
                out += "H";
                if (h != 1)
                    out += std::to_string(h);
                out += ",";
            }
            // Each group ends with a comma, so one is left over after the last group.
            if (!out.empty())
                out.pop_back();
            finish(text, out);
        }

        void CisTransStereochemistryLayer::printCisTransText(Array<char>& text)
        {
            Molecule& mol = _getMolecule();
            // Keyed by the higher atom of the bond, so the text comes out in ascending atom order
            // whatever the order of the edges.
            std::map<int, std::string> items;
            for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            {
                if (_isCisTransBond[e] == 0)
                    continue;
                const Edge& edge = mol.getEdge(e);
                const int hi = std::max(edge.beg, edge.end);
                const int lo = std::min(edge.beg, edge.end);
                // This call throws for a bond whose stored parity is 0, so _isCisTransBond may
                // flag only bonds that have a parity. For a bond between atoms 2 and 3 with side
                // -1 the item reads "4-3-".
                const int side = MoleculeInChIUtils::doubleBondSideParity(mol, e);
                items[hi] = std::to_string(hi + 1) + "-" + std::to_string(lo + 1) + (side == -1 ? "-" : "+");
            }
            std::string out;
            for (const auto& item : items)
            {
                if (!out.empty())
                    out += ",";
                out += item.second;
            }
            finish(text, out);
        }

        // Signs are written relative to _firstCentreSign(): an equal sign gives "-", the opposite
        // one "+". Signs 1, -1, 1 with a first sign of 1 give "-", "+", "-", and so do -1, 1, -1
        // with a first sign of -1. Two mirror images therefore share this text, and
        // printMirrorText tells them apart.
        void TetrahedralStereochemistryLayer::printCentreText(Array<char>& text)
        {
            Molecule& mol = _getMolecule();
            const int first = _firstCentreSign();
            std::string out;
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            {
                const int sign = _centreSign(v, nullptr);
                if (sign == 0)
                    continue;
                if (!out.empty())
                    out += ",";
                out += std::to_string(v + 1) + (sign == first ? "-" : "+");
            }
            finish(text, out);
        }

        void TetrahedralStereochemistryLayer::printMirrorText(Array<char>& text)
        {
            const int first = _firstCentreSign();
            finish(text, first == 1 ? "1" : first == -1 ? "0" : ".");
        }

        // A depth-first walk first splits the bonds into tree edges and ring closures and weighs
        // each branch; a second pass then writes the atoms from an explicit stack. At a fork all
        // continuations but the last go in parentheses. Three end atoms 0, 1 and 2 around atom 3
        // give "1-4(2)3".
        void MainLayerConnections::printConnectionText(Array<char>& text)
        {
            Molecule& mol = _getMolecule();
            // Leaving early also guarantees that an atom exists below, so start cannot remain -1
            // when it is used as an index.
            if (mol.edgeCount() == 0)
            {
                finish(text, "");
                return;
            }

            // The strict comparison keeps the lowest index among atoms of equal degree, which
            // makes the starting point unique for a given numbering.
            int start = -1;
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
                if (start == -1 || mol.getVertex(v).degree() < mol.getVertex(start).degree())
                    start = v;

            // One entry per index up to vertexEnd(), gaps included, because ranks are looked up by
            // atom index. The start gets -1, below every other rank: the walk has to be rooted
            // where the text begins, or the weights would not describe the branches as they are
            // written.
            Array<int> ranks;
            for (int v = 0; v < mol.vertexEnd(); v++)
                ranks.push(v);
            ranks[start] = -1;
            DfsWalk walk(mol);
            walk.vertex_ranks = ranks.ptr();
            walk.walk();
            const Array<DfsWalk::SeqElem>& steps = walk.getSequence();

            std::vector<char> treeEdge(mol.edgeEnd(), 0);
            std::vector<int> weight(mol.vertexEnd(), 0);
            for (int k = 0; k < steps.size(); k++)
                if (steps[k].parent_edge >= 0 && !walk.isClosure(steps[k].parent_edge))
                    treeEdge[steps[k].parent_edge] = 1;
            // Going backwards finishes an atom's weight before it is added to its parent. In a
            // chain of three atoms the weights from the far end are 1, 2 and 3. A ring closure
            // adds one to the atom it is recorded under.
            for (int k = steps.size() - 1; k >= 0; k--)
            {
                const DfsWalk::SeqElem& step = steps[k];
                if (step.parent_vertex < 0)
                    weight[step.idx]++;
                else if (walk.isClosure(step.parent_edge))
                    weight[step.parent_vertex]++;
                else
                {
                    weight[step.idx]++;
                    weight[step.parent_vertex] += weight[step.idx];
                }
            }

            // Punctuation shares the stack with atom indices; being negative, the marks cannot
            // collide with an atom.
            enum
            {
                CLOSE = -1,
                COMMA = -2
            };
            std::string out;
            std::vector<char> written(mol.vertexEnd(), 0);
            std::vector<int> stack{start};
            // True when the next atom directly continues the one just written. Any parenthesis or
            // comma already separates the two, so it clears the flag.
            bool dash = false;
            while (!stack.empty())
            {
                const int item = stack.back();
                stack.pop_back();
                if (item == CLOSE || item == COMMA)
                {
                    out += item == CLOSE ? ")" : ",";
                    dash = false;
                    continue;
                }
                if (dash)
                    out += "-";
                out += std::to_string(item + 1);
                written[item] = 1;

                // A ring bond is skipped at the end written first, since the other end is still
                // unwritten there, and appears once, at the later end. The tree edge back to the
                // parent falls in neither list. A ring of three atoms gives "1-2-3-1".
                std::vector<int> closures;
                std::vector<int> children;
                const Vertex& vertex = mol.getVertex(item);
                for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                {
                    const int neighbour = vertex.neiVertex(i);
                    const bool tree = treeEdge[vertex.neiEdge(i)] != 0;
                    if (written[neighbour] && !tree)
                        closures.push_back(neighbour);
                    else if (!written[neighbour] && tree)
                        children.push_back(neighbour);
                }
                std::sort(closures.begin(), closures.end());
                // The heaviest branch comes last and so continues the text outside the
                // parentheses; equal weights fall back to the atom index to keep the result
                // unique.
                std::sort(children.begin(), children.end(), [&weight](int a, int b) {
                    return weight[a] != weight[b] ? weight[a] < weight[b] : a < b;
                });
                const size_t total = closures.size() + children.size();
                dash = true;
                if (total > 1)
                {
                    out += "(";
                    dash = false;
                }
                for (size_t c = 0; c < closures.size(); c++)
                {
                    // With no children the last closure takes the place outside the parentheses:
                    // atom 4 closing to 1 and 2 reads "4(1)2".
                    const bool lastOfAll = c + 1 == closures.size() && children.empty();
                    if (total > 1 && lastOfAll)
                        out += ")";
                    else if (c != 0)
                        out += ",";
                    else if (total == 1)
                        out += "-";
                    out += std::to_string(closures[c] + 1);
                }
                // Separates the closures from the first bracketed child, as in "4(1,5)6". With a
                // single child the closing parenthesis does that, as in "4(1)5".
                if (total > 1 && !closures.empty() && children.size() > 1)
                    out += ",";
                // Pushed in reverse because the stack pops the last entry first. For children a,
                // b, c the pops are a, comma, b, closing parenthesis, c, and the whole subtree of
                // a is written before the comma is reached.
                for (size_t c = children.size(); c-- > 0;)
                {
                    stack.push_back(children[c]);
                    if (c + 1 == children.size())
                    {
                        if (total > 1)
                            stack.push_back(CLOSE);
                    }
                    else if (c != 0)
                        stack.push_back(COMMA);
                }
            }
            finish(text, out);
        }
    }
}
