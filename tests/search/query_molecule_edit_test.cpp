// The query molecule as a molecule: answers from the trees, editing, merging, removal and
// flipping keep trees, flags and components consistent with the graph.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "molecule/molecule.h"
#include "query_tree_text.h"

using namespace velmor;
using namespace query_tree_text;

namespace
{
    // A chain of atoms joined by the given bond trees (bond k joins atom k and k + 1).
    std::unique_ptr<QueryMolecule> chain(std::vector<const char*> atoms, std::vector<const char*> bonds)
    {
        auto query = std::make_unique<QueryMolecule>();
        for (const char* tree : atoms)
            query->addAtom(atom(tree));
        // Bond k needs atoms k and k + 1, so there must be fewer bonds than atoms. Atoms beyond
        // the last bond stay unconnected, and an empty bond list gives loose atoms only.
        for (size_t k = 0; k < bonds.size(); k++)
            query->addBond(static_cast<int>(k), static_cast<int>(k + 1), bond(bonds[k]));
        return query;
    }

    // Writes the atom trees, a bar, then each bond as beg-end:tree, for example "el6 el8 |
    // 0-1:ord1". The walk uses the graph's own iteration, so slots of removed atoms and bonds are
    // skipped while the printed end indices remain the real ones.
    std::string treesOf(QueryMolecule& query)
    {
        std::string text;
        for (int a = query.vertexBegin(); a != query.vertexEnd(); a = query.vertexNext(a))
            text += (text.empty() ? "" : " ") + dump(query.getAtom(a));
        text += " |";
        for (int b = query.edgeBegin(); b != query.edgeEnd(); b = query.edgeNext(b))
        {
            const Edge& edge = query.getEdge(b);
            text += " " + std::to_string(edge.beg) + "-" + std::to_string(edge.end) + ":" + dump(query.getBond(b));
        }
        return text;
    }

    // run returns its findings as one text, so rows with quite different questions share a table.
    // expected holds either that text or the message of the error that run is meant to raise.
    struct Case
    {
        const char* name;
        std::function<std::string()> run;
        const char* expected;
    };

    // Each row builds its own molecules inside its lambda, so no row depends on another or on
    // their order.
    const Case CASES[] = {
        {"UnfixedElementAndCharge",
         [] {
             // Two possible elements give no single number, hence -1, and the missing charge leaf
             // reads as -100. The possible... questions treat a missing leaf differently: charge 0
             // is accepted, but charge 1 and radical 1 are not.
             auto q = chain({"or(el6,el7)"}, {});
             return std::to_string(q->getAtomNumber(0)) + " " + std::to_string(q->getAtomCharge(0)) + " " +
                    yesNo(q->possibleAtomCharge(0, 0)) + " " + yesNo(q->possibleAtomCharge(0, 1)) + " " +
                    yesNo(q->possibleAtomNumber(0, 7)) + " " + yesNo(q->possibleAtomRadical(0, 1));
         },
         "-1 -100 true false true false"},
        {"FixedValuesFromTrees",
         [] {
             // The getters are called in the order of the leaves, so the expected numbers can be
             // read straight off the tree.
             auto q = chain({"and(el7,ch1,iso15,rad2,arom1,bos4,subst3,rb2)"}, {});
             return std::to_string(q->getAtomNumber(0)) + " " + std::to_string(q->getAtomCharge(0)) + " " +
                    std::to_string(q->getAtomIsotope(0)) + " " + std::to_string(q->getAtomRadical(0)) + " " +
                    std::to_string(q->getAtomAromaticity(0)) + " " + std::to_string(q->getExplicitValence(0)) + " " +
                    std::to_string(q->getAtomSubstCount(0)) + " " + std::to_string(q->getAtomRingBondsCount(0));
         },
         "7 1 15 2 1 4 3 2"},
        {"SubstituentCountFromItsOnlyRangeLeaf",
         [] { return std::to_string(chain({"and(el6,subst2..3)"}, {})->getAtomSubstCount(0)); }, "2"},
        {"PairQuestions",
         [] {
             // The pair must fit within one branch of the or. Number 7 with charge 1 is possible
             // because the el7 branch says nothing about charge, and isotope 13 is possible
             // because the el6 branch says nothing about isotopes.
             auto q = chain({"or(and(el6,ch1),and(el7,iso15))"}, {});
             return yesNo(q->possibleAtomNumberAndCharge(0, 6, 1)) + " " +
                    yesNo(q->possibleAtomNumberAndCharge(0, 7, 1)) + " " +
                    yesNo(q->possibleAtomNumberAndIsotope(0, 7, 15)) + " " + yesNo(q->possibleAtomIsotope(0, 13));
         },
         "true true true true"},
        {"AtomNumberBelongs",
         [] {
             // Every element the tree allows must be in the list, so the alternative el7 is enough
             // to make the second answer false.
             const int carbon[] = {6};
             return yesNo(chain({"and(el6,ch1)"}, {})->atomNumberBelongs(0, carbon, 1)) + " " +
                    yesNo(chain({"or(el6,el7)"}, {})->atomNumberBelongs(0, carbon, 1));
         },
         "true false"},
        {"NitrogenV5NeedsNeutralNitrogen",
         [] {
             return yesNo(chain({"el7"}, {})->possibleNitrogenV5(0)) + " " +
                    yesNo(chain({"and(el7,ch1)"}, {})->possibleNitrogenV5(0));
         },
         "true false"},
        {"RingOfGraphWinsOverChainTree",
         [] {
             // The added bond 0-2 closes a ring over atoms 0, 1 and 2. Bond 0 then answers 1 in
             // spite of its top2 leaf, and bond 1 answers 1 without any leaf. Bond 2, which leads
             // to atom 3, stays outside the ring and keeps the 2 from its tree.
             auto q = chain({"el6", "el6", "el6", "el6"}, {"and(ord1,top2)", "ord1", "and(ord1,top2)"});
             q->addBond(0, 2, bond("ord1"));
             return std::to_string(q->getBondTopology(0)) + " " + std::to_string(q->getBondTopology(2)) + " " +
                    std::to_string(q->getBondTopology(1));
         },
         "1 2 1"},
        {"ChainBondWithoutTopologyLeaf",
         [] { return std::to_string(chain({"el6", "el6"}, {"ord1"})->getBondTopology(0)); }, "-1"},
        {"BondOrderQuestions",
         [] {
             // Bond 1 allows orders 1 and 4, so it has no single order and gives -1, yet order 4
             // is still possible and order 2 is not.
             auto q = chain({"el6", "el6", "el6"}, {"and(ord2,top1)", "or(ord1,ord4)"});
             return std::to_string(q->getBondOrder(0)) + " " + std::to_string(q->getBondOrder(1)) + " " +
                    yesNo(q->possibleBondOrder(1, 4)) + " " + yesNo(q->possibleBondOrder(1, 2));
         },
         "2 -1 true false"},
        {"PossibleAromaticBondNeedsAromaticEnds",
         [] {
             // Bond 0 has no constraint and two aromatic ends, so it may be aromatic. Bond 1 would
             // allow order 4, but atom 2 is not stated to be aromatic. In plain both ends qualify,
             // but the order is fixed at 2.
             auto q = chain({"and(el6,arom1)", "and(el6,arom1)", "el6"}, {"none", "or(ord1,ord4)"});
             auto plain = chain({"and(el6,arom1)", "and(el6,arom1)"}, {"ord2"});
             return yesNo(q->possibleAromaticBond(0)) + " " + yesNo(q->possibleAromaticBond(1)) + " " +
                    yesNo(plain->possibleAromaticBond(0));
         },
         "true false false"},
        {"SetExplicitValenceAddsBondOrderSum",
         [] {
             // The atom has no bos leaf to update, so the setter joins a new one to the old tree
             // with an and.
             auto q = chain({"el6"}, {});
             q->setExplicitValence(0, 4);
             return dump(q->getAtom(0)) + " " + std::to_string(q->getExplicitValence(0));
         },
         "and(el6,bos4) 4"},
        {"AddAtomByCode",
         [] {
             // Code 121 becomes an r-site leaf rather than an element leaf. Its bits start at 0,
             // meaning that no group number has been allowed yet.
             QueryMolecule q;
             q.addAtom(121);
             q.addAtom(8);
             return dump(q.getAtom(0)) + " " + dump(q.getAtom(1)) + " " + yesNo(q.isRSite(0)) + " " +
                    std::to_string(q.getRSiteBits(0));
         },
         "rs0 el8 true 0"},
        {"AddBondByQueryBondType",
         [] {
             // Type 5 is not an order of its own: it becomes a tree that allows single or double
             // and rules out order 4.
             auto q = chain({"el6", "el6"}, {});
             q->addBond(0, 1, 5);
             return dump(q->getBond(0));
         },
         "and(not(ord4),or(ord1,ord2))"},
        {"AddBondSilentlyByOrder",
         [] {
             auto q = chain({"el6", "el6"}, {});
             q->addBond_Silent(0, 1, 2);
             return dump(q->getBond(0)) + " " + yesNo(q->aromaticity.canBeAromatic(0));
         },
         "ord2 false"},
        {"AllowRGroupSetsBitOfRSiteChild",
         [] {
             // Group n sets bit n - 1: group 3 gives 4 and group 32 gives 2147483648, together
             // 2147483652. The leaf prints the same 32 bits as a signed number, -2147483644, while
             // getRSiteBits returns them unsigned. The r-site leaf is found below the and, and the
             // charge leaf is kept.
             auto q = chain({"and(rs0,ch1)"}, {});
             q->allowRGroupOnRSite(0, 3);
             q->allowRGroupOnRSite(0, 32);
             return dump(q->getAtom(0)) + " " + std::to_string(q->getRSiteBits(0));
         },
         "and(rs-2147483644,ch1) 2147483652"},
        {"AllowRGroupRefusesNumberAbove32",
         [] { return errorOf([] { chain({"rs0"}, {})->allowRGroupOnRSite(0, 33); }); },
         "molecule: allowRGroupOnRSite(): rgroup number 33 is invalid"},
        {"AllowRGroupRefusesZero", [] { return errorOf([] { chain({"rs0"}, {})->allowRGroupOnRSite(0, 0); }); },
         "molecule: allowRGroupOnRSite(): rgroup number 0 is invalid"},
        {"AllowRGroupRefusesNonRSite",
         [] { return errorOf([] { chain({"el6", "el6"}, {})->allowRGroupOnRSite(1, 1); }); },
         "molecule: allowRGroupOnRSite(): atom #1 does not seem to be an r-site"},
        {"RSiteBitsOfNonRSite", [] { return errorOf([] { chain({"el6"}, {})->getRSiteBits(0); }); },
         "molecule: getRSiteBits(): atom #0 is not an r-site"},
        {"PseudoAtomUnderAnd",
         [] {
             // The pseudo leaf is the second child of the and, so both calls have to look below
             // the root of the tree.
             auto q = chain({"and(ch1,pseudo:Ab)"}, {});
             return yesNo(q->isPseudoAtom(0)) + " " + q->getPseudoAtom(0);
         },
         "true Ab"},
        {"PseudoAtomOfElement", [] { return errorOf([] { chain({"el6"}, {})->getPseudoAtom(0); }); },
         "molecule: getPseudoAtom() applied to something that is not a pseudo-atom"},
        {"TemplateOccurrenceOfElement",
         [] { return errorOf([] { chain({"el6"}, {})->getTemplateAtomOccurrence(0); }); },
         "molecule: getTemplateAtomOccurrence() applied to something that is not a template atom"},
        {"TemplateAtomHasItsName",
         [] {
             QueryMolecule q;
             const int a = q.addTemplateAtom("Gly");
             return yesNo(q.isTemplateAtom(a)) + " " + q.getTemplateAtom(a) + " " + dump(q.getAtom(a));
         },
         "true Gly templ:Gly"},
        {"ValenceIsNotImplemented", [] { return errorOf([] { chain({"el6"}, {})->getAtomValence(0); }); },
         "molecule: not implemented"},
        {"SaturationIsNotImplemented", [] { return errorOf([] { chain({"el6"}, {})->isSaturatedAtom(0); }); },
         "molecule: not implemented"},
        {"QueryIsNoPlainMolecule", [] { return errorOf([] { chain({"el6"}, {})->asMolecule(); }); },
         "molecule: casting to molecule is invalid"},
        {"ReleaseOfMissingAtom", [] { return errorOf([] { chain({"el6"}, {})->releaseAtom(5); }); },
         "ptr array: release(): invalid index 5 (size=1)"},
        {"ResetOfMissingBond", [] { return errorOf([] { chain({"el6"}, {})->resetBond(2, bond("ord1")); }); },
         "ptr array: reset(): invalid index 2 (size=0)"},
        {"ResetWithCurrentTreeKeepsIt",
         [] {
             // The molecule already owns this tree, so the new unique_ptr is a second owner of the
             // same object. resetAtom must notice the equal pointer and keep the tree; deleting
             // the old one first would leave the slot pointing at freed memory.
             auto q = chain({"el6"}, {});
             Atom* current = &q->getAtom(0);
             q->resetAtom(0, std::unique_ptr<Atom>(current));
             return dump(q->getAtom(0)) + " " + yesNo(&q->getAtom(0) == current);
         },
         "el6 true"},
        {"ReleasedAtomHasNoTree",
         [] {
             // Releasing takes only the tree and leaves the atom in the graph. Reading the atom
             // must then raise an error instead of following a null pointer.
             auto q = chain({"el6"}, {});
             auto tree = q->releaseAtom(0);
             return errorOf([&] { q->getAtomNumber(0); });
         },
         "molecule: atom #0 has no constraint tree"},
        {"StereoCareFalseBeyondArrayDoesNotGrow",
         [] {
             // An index beyond the array already reads as false, so storing false there needs no
             // new entry. Bond 7 does not exist here, and the size must stay 0.
             auto q = chain({"el6", "el6"}, {"ord2"});
             const int before = q->bond_stereo_care.size();
             q->setBondStereoCare(7, false);
             return std::to_string(before) + " " + std::to_string(q->bond_stereo_care.size()) + " " +
                    yesNo(q->bondStereoCare(7));
         },
         "0 0 false"},
        {"StereoCareWithoutCisTransParity",
         [] {
             // Setting the flag does not check the bond; the check comes when the flag is read, so
             // the error shows up only in bondStereoCare.
             auto q = chain({"el6", "el6"}, {"ord2"});
             q->setBondStereoCare(0, true);
             return errorOf([&] { q->bondStereoCare(0); });
         },
         "molecule: bond #0 has stereo-care flag, but is not cis-trans bond"},
        {"ComponentsGroupTwoOrMoreAtoms",
         [] {
             // Atom 1 keeps component id 0 and joins no group. Id 2 has only atom 3 among the
             // molecule's atoms, so just the group of atoms 0 and 2 is reported. Registering index
             // 6 copies the id of atom 3 to it, though no atom has that index, and this adds no
             // group.
             auto q = chain({"el6", "el6", "el8", "el7"}, {});
             q->component_ids[0] = 1;
             q->component_ids[2] = 1;
             q->component_ids[3] = 2;
             q->registerUnfoldedHydrogenQueryComponent(3, 6);
             Graph::VertexGroups groups;
             q->getComponentNeighbors(groups);
             std::string text = std::to_string(groups.size()) + " " + std::to_string(q->component_ids[6]);
             for (const auto& group : groups)
                 text += " " + std::to_string(group.size()) + yesNo(group.count(0) == 1 && group.count(2) == 1);
             return text;
         },
         "1 2 2true"},
        {"PoolFactoryMakesQueries",
         [] {
             auto factory = QueryMolecule::poolFactory();
             auto made = factory.create(factory.context);
             return yesNo(made->isQueryMolecule()) + " " + yesNo(chain({}, {})->neu()->isQueryMolecule());
         },
         "true true"},
        {"OptimizeInlinesSingleAtomFragments",
         [] {
             // The sub-query has a single atom, so optimize() can put that atom's tree in place of
             // the fragment leaf. The leaf owns the sub-query, which is why it is filled
             // completely before being moved in.
             auto sub = std::make_unique<QueryMolecule>();
             sub->addAtom(atom("and(el6,arom1)"));
             sub->fragment_smarts.readString("c", true);
             QueryMolecule q;
             q.addAtom(Atom::und(atom("ch0"), std::make_unique<Atom>(QueryMolecule::OP_ATOM_FRAGMENT, std::move(sub))));
             q.optimize();
             return dump(q.getAtom(0));
         },
         "and(ch0,and(el6,arom1))"},

        // merging
        {"MergeCopiesTreesAndFlags",
         [] {
             // The target already has one atom, so source atoms 0, 1 and 2 become 1, 2 and 3.
             // Everything that refers to atoms has to shift with them: the bond ends, the
             // component ids (now on 2 and 3) and the fixed atom, which goes from 2 to 3. Bond
             // indices stay the same because the target had no bonds.
             auto source = chain({"el6", "or(el7,el8)", "el6"}, {"ord1", "or(ord1,ord4)"});
             source->aromaticity.setCanBeAromatic(1, true);
             source->component_ids[1] = 3;
             source->component_ids[2] = 3;
             source->fixed_atoms_3d.push(2);
             auto target = chain({"el9"}, {});
             Array<int> mapping;
             target->mergeWithMolecule(*source, &mapping);
             return treesOf(*target) + " " + yesNo(target->aromaticity.canBeAromatic(1)) + " " +
                    std::to_string(target->component_ids[2]) + std::to_string(target->component_ids[3]) + " " +
                    std::to_string(target->fixed_atoms_3d[0]);
         },
         "el9 el6 or(el7,el8) el6 | 1-2:ord1 2-3:or(ord1,ord4) true 33 3"},
        {"MergeWithoutAromaticFlags",
         [] {
             // With 0x400 among the skip flags the target keeps its default of false, even though
             // the bond tree itself is ord4.
             auto source = chain({"el6", "el6"}, {"ord4"});
             source->aromaticity.setCanBeAromatic(0, true);
             QueryMolecule target;
             target.mergeWithMolecule(*source, nullptr, 0x400);
             return yesNo(target.aromaticity.canBeAromatic(0));
         },
         "false"},
        {"MergeWithoutComponentsAndFixedAtoms",
         [] {
             // Component ids and the fixed atom list are both set in the source, so the two zeros
             // below show that the flags kept them out of the target.
             auto source = chain({"el6", "el6"}, {"ord1"});
             source->component_ids[0] = 1;
             source->component_ids[1] = 1;
             source->fixed_atoms_3d.push(0);
             QueryMolecule target;
             target.mergeWithMolecule(*source, nullptr, 0x800 | 0x200);
             return std::to_string(target.component_ids[0]) + " " + std::to_string(target.fixed_atoms_3d.size());
         },
         "0 0"},
        {"MergeOfPlainMoleculeIsRefused",
         [] {
             // A plain molecule is refused by the cast to a query molecule, before any of its
             // atoms can be merged.
             Molecule plain;
             plain.addAtom(6);
             QueryMolecule target;
             return errorOf([&] { target.mergeWithMolecule(plain, nullptr); });
         },
         "molecule: casting to query molecule is invalid"},
        {"MergedTemplateAtomGetsItsOwnOccurrence",
         [] {
             // The atom put into the target first moves the template atom to index 1. Its
             // occurrence number must be valid in the target, since a number taken over unchanged
             // from the source would refer to the source's own list.
             QueryMolecule source;
             source.addTemplateAtom("Gly");
             QueryMolecule target;
             target.addAtom(6);
             target.mergeWithMolecule(source, nullptr);
             const int occurrence = target.getTemplateAtomOccurrence(1);
             return std::string(target.getTemplateAtom(1)) + " " + yesNo(target.isValidTemplateOccurrence(occurrence));
         },
         "Gly true"},
        {"CloneKeepsTrees",
         [] {
             auto source = chain({"and(el6,ch1)", "el8"}, {"and(ord2,top2)"});
             QueryMolecule copy;
             copy.clone(*source, nullptr, nullptr);
             return treesOf(copy);
         },
         "and(el6,ch1) el8 | 0-1:and(ord2,top2)"},

        // removal and flipping
        {"RemovingAtomRemovesItsBondTrees",
         [] {
             // Atom 1 has bonds 0 and 1, and both their trees must go with it. The remaining atoms
             // and bonds are not renumbered, so the last bond is still 2-3 and the freed tree
             // slots hold null.
             auto q = chain({"el6", "el7", "el8", "el9"}, {"ord1", "ord2", "ord3"});
             q->removeAtom(1);
             return treesOf(*q) + " " + yesNo(q->bond_trees.getPtr(0) == nullptr) + yesNo(q->bond_trees.getPtr(1) == nullptr);
         },
         "el6 el8 el9 | 2-3:ord3 truetrue"},
        {"RemovedAtomLeavesAttachmentPoints",
         [] {
             auto q = chain({"el6", "el7"}, {"ord1"});
             q->addAttachmentPoint(1, 1);
             q->removeAtom(1);
             return std::to_string(q->attachmentPointCount());
         },
         "0"},
        {"RemovedAtomSlotIsReusedCleanly",
         [] {
             // The next added atom gets the freed index 1 again. Whatever was stored for that
             // index has to be reset on the way; otherwise the new atom would inherit component 4.
             auto q = chain({"el6", "el7"}, {"ord1"});
             q->component_ids[1] = 4;
             q->removeAtom(1);
             const int again = q->addAtom(atom("el8"));
             return std::to_string(again) + " " + treesOf(*q) + " " + std::to_string(q->component_ids[again]);
         },
         "1 el6 el8 | 0"},
        {"RemovingBondKeepsOthers",
         [] {
             auto q = chain({"el6", "el7", "el8"}, {"ord1", "ord2"});
             q->removeBond(0);
             return treesOf(*q);
         },
         "el6 el7 el8 | 1-2:ord2"},
        {"FlipMovesTreeAndFlags",
         [] {
             // The bond 0-1 becomes 0-2. Its index is looked up again because the moved bond need
             // not keep the old one; the tree and the aromatic flag must be found under whichever
             // index it now has.
             auto q = chain({"el6", "el7", "el8"}, {"or(ord1,ord4)"});
             q->aromaticity.setCanBeAromatic(0, true);
             q->flipBond(0, 1, 2);
             const int moved = q->findEdgeIndex(0, 2);
             return treesOf(*q) + " " + yesNo(q->aromaticity.canBeAromatic(moved));
         },
         "el6 el7 el8 | 0-2:or(ord1,ord4) true"},
        {"ClearEmptiesEverything",
         [] {
             // The row first puts something into the lists and caches, including max_h_cache
             // through getAtomMaxH, so that the zeros after clear() show real emptying.
             auto q = chain({"el6", "el7"}, {"ord1"});
             q->fixed_atoms_3d.push(0);
             q->fragment_smarts.readString("CN", true);
             q->getAtomMaxH(0);
             q->clear();
             return std::to_string(q->vertexCount()) + " " + std::to_string(q->atom_trees.size()) + " " +
                    std::to_string(q->bond_trees.size()) + " " + std::to_string(q->fixed_atoms_3d.size()) + " " +
                    std::to_string(q->fragment_smarts.size()) + " " + std::to_string(q->max_h_cache.size()) + " " +
                    std::to_string(q->component_ids.size());
         },
         "0 0 0 0 0 0 0"},
    };

    TEST(QueryMoleculeEditTest, Cases)
    {
        for (const Case& c : CASES)
        {
            SCOPED_TRACE(c.name);
            std::string result;
            // errorOf gives "no error" when run finishes, and the message otherwise. The
            // comparison below therefore uses the result in the first case and the message in the
            // second; a row that fails unexpectedly shows its message as the actual value.
            const std::string error = errorOf([&] { result = c.run(); });
            EXPECT_EQ(error == "no error" ? result : error, c.expected);
        }
    }

    // The stereo-care flag may only be read on a bond with a cis-trans parity, so the two must be
    // copied or left out together.
    TEST(QueryMoleculeEditTest, MergeCopiesStereoCareOfCisTransBonds)
    {
        auto source = chain({"el6", "el6", "el6", "el6"}, {"ord1", "ord2", "ord1"});
        // The double bond 1-2 has one neighbour on each side, atoms 0 and 3; -1 marks the places
        // with no second substituent.
        const int substituents[4] = {0, -1, 3, -1};
        source->cisTrans.add(1, substituents, 1);
        source->setBondStereoCare(1, true);
        // Stops the test here if the source itself lacks the flag, as the comparisons below would
        // then mean nothing.
        ASSERT_TRUE(source->bondStereoCare(1));

        QueryMolecule copy;
        copy.mergeWithMolecule(*source, nullptr);
        EXPECT_TRUE(copy.bondStereoCare(1));

        // Without the parity, a copied flag would make bondStereoCare raise an error, so leaving
        // out cis-trans data must leave out the flag as well.
        QueryMolecule withoutCisTrans;
        withoutCisTrans.mergeWithMolecule(*source, nullptr, BaseMolecule::OMIT_CIS_TRANS);
        EXPECT_FALSE(withoutCisTrans.bondStereoCare(1));
    }

    // Trees stored in a molecule are bounded in depth, so that every recursive reader is
    // safe; the refused tree leaves the molecule unchanged.
    TEST(QueryMoleculeEditTest, RefusesDegenerateDeepTrees)
    {
        std::unique_ptr<Atom> deep = atom("el6");
        // Each round adds two levels, a not above an and, so 1000 rounds give about 2000 levels,
        // well past the limit of 1000.
        for (int level = 0; level < 1000; level++)
            deep = Atom::nicht(Atom::und(atom("ch1"), std::move(deep)));
        QueryMolecule q;
        EXPECT_EQ(errorOf([&] { q.addAtom(std::move(deep)); }), "molecule: constraint tree is deeper than 1000 levels");
        // The depth is checked before the graph grows, so no atom without a tree is left behind.
        EXPECT_EQ(q.vertexCount(), 0);

        std::unique_ptr<Atom> shallow = atom("el6");
        // 400 rounds give about 800 levels, which is deep but still allowed. This shows that the
        // bound does not refuse usable trees and that matching and writing cope with such depth.
        for (int level = 0; level < 400; level++)
            shallow = Atom::nicht(Atom::und(atom("ch1"), std::move(shallow)));
        const int index = q.addAtom(std::move(shallow));
        EXPECT_TRUE(q.possibleAtomNumber(index, 6));
        EXPECT_FALSE(q.getSmartsAtomStr(&q.getAtom(index), 0, false).empty());

        std::unique_ptr<Bond> deepBond = bond("ord1");
        for (int level = 0; level < 1000; level++)
            deepBond = Bond::nicht(Bond::und(bond("top1"), std::move(deepBond)));
        // Atom 0 is the accepted deep tree. A second atom is needed so that the bond has two valid
        // ends and is refused for its depth alone.
        q.addAtom(6);
        EXPECT_EQ(errorOf([&] { q.addBond(0, 1, std::move(deepBond)); }),
                  "molecule: constraint tree is deeper than 1000 levels");
        EXPECT_EQ(q.edgeCount(), 0);
    }

    // Recursive SMARTS nests sub-queries inside fragment leaves; the nesting counts towards
    // the depth bound, and destroying a long chain of nested sub-queries does not recurse.
    TEST(QueryMoleculeEditTest, BoundsNestedFragments)
    {
        // Wraps a tree one level deeper: it becomes the only atom of a new sub-query, which is
        // then owned by a fragment leaf. A tree that is already too deep makes this throw, and the
        // moved tree is then lost.
        auto nest = [](std::unique_ptr<Atom> inner) {
            auto sub = std::make_unique<QueryMolecule>();
            sub->addAtom(std::move(inner));
            sub->fragment_smarts.readString("*", true);
            return std::make_unique<Atom>(QueryMolecule::OP_ATOM_FRAGMENT, std::move(sub));
        };
        std::unique_ptr<Atom> tree = atom("el6");
        std::unique_ptr<Atom> deepestAccepted;
        int levels = 0;
        std::string error = "no error";
        // Nests until the depth check refuses. The limit of 1000 rounds ends the loop if no
        // refusal ever comes, and the check on the message then fails.
        while (error == "no error" && levels < 1000)
        {
            // Copied before the attempt because nest takes the tree over and a refusal destroys
            // it. The copy is kept only if nesting succeeded, so at the end deepestAccepted is the
            // tree that went into the last successful step.
            std::unique_ptr<Atom> candidate = tree->clone();
            error = errorOf([&] { tree = nest(std::move(tree)); });
            if (error == "no error")
                deepestAccepted = std::move(candidate);
            levels++;
        }
        EXPECT_EQ(error, "molecule: constraint tree is deeper than 1000 levels");
        // Guards the other side of the bound: nesting that is only moderately deep must not be
        // refused.
        EXPECT_GT(levels, 50);

        // The deepest accepted nesting is still read, copied and written through every level.
        QueryMolecule holder;
        // The element is known only at the innermost atom, so the answer 6 means that the read
        // passed through every fragment.
        const int index = holder.addAtom(std::move(deepestAccepted));
        EXPECT_EQ(holder.getAtomNumber(index), 6);
        QueryMolecule copy;
        copy.clone(holder, nullptr, nullptr);
        EXPECT_EQ(copy.getAtomNumber(0), 6);
        // The description uses the SMARTS text stored with the outermost fragment, so it shows a
        // single "*" however deep the nesting goes.
        EXPECT_EQ(holder.getAtomDescription(index), "[$(*)]");

        // A chain assembled behind the molecule's back (no depth check) still goes away.
        std::unique_ptr<Atom> chainRoot = atom("el6");
        for (int level = 0; level < 5000; level++)
        {
            auto sub = std::make_unique<QueryMolecule>();
            sub->addAtom(atom("el6"));
            // The el6 atom only creates the vertex and its slot. The slot is then emptied and
            // filled directly in atom_trees, which bypasses the depth check in addAtom and lets
            // the chain reach 5000 levels.
            sub->atom_trees.reset(0);
            sub->atom_trees.set(0, std::move(chainRoot));
            chainRoot = std::make_unique<Atom>(QueryMolecule::OP_ATOM_FRAGMENT, std::move(sub));
        }
        // Destroys the whole chain at this point in the test. If each sub-query destroyed the next
        // one from within its own destructor, 5000 levels of nested calls could exhaust the stack.
        chainRoot.reset();
    }
}
