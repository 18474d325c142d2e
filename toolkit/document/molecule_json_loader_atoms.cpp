// The "atoms" array of a molecule node.
#include <cstring>
#include <memory>
#include <string>

#include "base/cancellation_poll.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_loader_nodes.h"
#include "formats/smiles_loader.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;
using namespace velmor::json_access;

namespace
{
    using QAtom = QueryMolecule::Atom;

    // Atom number of an atom list (no element of its own).
    constexpr int ATOM_LIST = 124;
    // getAtomType's code for a text that is no generic label.
    constexpr int NOT_GENERIC = 12;

    // Element numbers of the halogens. The array must keep five entries, because genericTree
    // passes the literal length 5.
    const int HALOGENS[] = {9, 17, 35, 53, 85};
    // The halogens with hydrogen put first. genericTree passes the literal length 6, so a change
    // here needs a change there.
    const int HALOGENS_H[] = {1, 9, 17, 35, 53, 85};
    // The order in which "M" and "MH" list the non-metals; "MH" leaves out the last.
    const int NON_METALS[] = {6, 7, 8, 9, 15, 16, 17, 34, 35, 53, 85, 2, 10, 18, 36, 54, 86, 1};
    // Works out to 18. Code 5 in genericTree uses the whole list, while code 9 passes 17 and so
    // drops the last entry, hydrogen (1). Hydrogen therefore has to stay at the end of the list.
    constexpr int NON_METALS_COUNT = sizeof(NON_METALS) / sizeof(NON_METALS[0]);

    // Builds a leaf that matches one element number. The caller owns the node, and the combining
    // helpers below take it over by move.
    std::unique_ptr<QAtom> element(int number)
    {
        return std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, number);
    }

    // Wraps the element leaf in a negation, so the result matches any atom but that element.
    std::unique_ptr<QAtom> notElement(int number)
    {
        return QAtom::nicht(element(number));
    }

    // Chains the leaves with OR from left to right. For HALOGENS this gives ((((9 or 17) or 35) or
    // 53) or 85). The first number starts the tree, so a count of 0 returns null.
    std::unique_ptr<QAtom> anyOf(const int* numbers, int count)
    {
        std::unique_ptr<QAtom> tree;
        for (int k = 0; k < count; k++)
            tree = tree ? QAtom::oder(std::move(tree), element(numbers[k])) : element(numbers[k]);
        return tree;
    }

    // Excludes the whole list by joining negated leaves with AND: "not 6 and not 7 and ..." is the
    // same as "none of them". OR would be wrong here, since an atom always differs from at least
    // one of two elements. A count of 0 returns null, as in anyOf.
    std::unique_ptr<QAtom> noneOf(const int* numbers, int count)
    {
        std::unique_ptr<QAtom> tree;
        for (int k = 0; k < count; k++)
            tree = tree ? QAtom::und(std::move(tree), notElement(numbers[k])) : notElement(numbers[k]);
        return tree;
    }

    // The tree of a generic query label (getAtomType code), or a pseudo-atom leaf.
    std::unique_ptr<QAtom> genericTree(const char* label)
    {
        // Codes 0 to 9 have a tree of their own. Any other code, NOT_GENERIC among them, falls to
        // the default and keeps the label's text as a pseudo-atom.
        switch (QueryMolecule::getAtomType(label))
        {
        case 0: {
            auto any = std::make_unique<QAtom>();
            any->type = QueryMolecule::OP_ATOM_ANY;
            return any;
        }
        // An R-site leaf with value 0, so no R-group is named yet. For "rg-label" atoms
        // _parseAtoms adds the group afterwards through allowRGroupOnRSite.
        case 1:
            return std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RSITE, 0);
        case 2:
            return notElement(1);
        case 3:
            return anyOf(HALOGENS + 0, 5);
        // Neither hydrogen (1) nor carbon (6), which leaves the hetero atoms.
        case 4:
            return QAtom::und(notElement(1), notElement(6));
        case 5:
            return noneOf(NON_METALS, NON_METALS_COUNT);
        // A node built without an operation or value, so it names no element. The atom-list branch
        // of _addAtomToMoleculeQuery starts from the same kind of node.
        case 6:
            return std::make_unique<QAtom>();
        case 7:
            return anyOf(HALOGENS_H, 6);
        case 8:
            return notElement(6);
        // The same exclusion as code 5 but without the final 1 of the list, so hydrogen is
        // accepted here in addition to the metals.
        case 9:
            return noneOf(NON_METALS, NON_METALS_COUNT - 1);
        default:
            return std::make_unique<QAtom>(QueryMolecule::OP_ATOM_PSEUDO, label);
        }
    }

    // Adds one more condition to an atom that is already in the query. The atom's tree is
    // released, joined with the leaf by AND and put back, so earlier conditions stay in force. The
    // atom must therefore have been added before, and the leaf's ownership passes to the new tree.
    void andOn(QueryMolecule& qmol, int atom, std::unique_ptr<QAtom> leaf)
    {
        qmol.resetAtom(atom, QAtom::und(qmol.releaseAtom(atom), std::move(leaf)));
    }

    // The enhanced-stereo group after a label's prefix, by the standard conversion.
    int stereoGroup(const std::string& label, size_t from)
    {
        // "or3" read from position 2 gives 3, and "&1" read from position 1 gives 1. The length
        // test hands an empty text to the conversion when nothing follows the prefix, and it keeps
        // substr from being called with a start past the end.
        const int group = json_access::stoi(from < label.size() ? label.substr(from) : std::string(), "stereoLabel");
        // Zero passes this test. The callers treat it as "no group" and record no label.
        if (group < 0)
            throw MoleculeJsonLoader::Error("invalid stereo group %d in '%s'", group, label.c_str());
        return group;
    }
}

// Builds the atom's condition tree from the inside out: first what the atom is, then one AND per
// property that differs from its neutral value. Element 6 with charge 1 becomes "element 6 and
// charge 1", while a charge of 0 adds no condition at all, so such a query atom is not restricted
// to neutral atoms. Returns the index the query gave the new atom.
int MoleculeJsonLoader::_addAtomToMoleculeQuery(const char* label, int number, int charge, int valence, int radical,
                                                int isotope)
{
    std::unique_ptr<QAtom> tree;
    // Numbers from 1 to 118 are real elements and do not look at the label. An atom list gets an
    // empty node here, and the caller joins the list's own tree to it. Whatever remains is worked
    // out from the label.
    if (number >= 1 && number <= 118)
        tree = element(number);
    else if (number == ATOM_LIST)
        tree = std::make_unique<QAtom>();
    else
        tree = genericTree(label);
    if (charge != 0)
        tree = QAtom::und(std::move(tree), std::make_unique<QAtom>(QueryMolecule::OP_ATOM_CHARGE, charge));
    // Both -1, the caller's value for a missing member, and 0 add no condition.
    if (valence > 0)
        tree = QAtom::und(std::move(tree), std::make_unique<QAtom>(QueryMolecule::OP_ATOM_BOND_ORDER_SUM, valence));
    if (isotope != 0)
        tree = QAtom::und(std::move(tree), std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ISOTOPE, isotope));
    if (radical != 0)
        tree = QAtom::und(std::move(tree), std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RADICAL, radical));
    return _qmol->addAtom(std::move(tree));
}

// Fills either the plain molecule (_pmol) or the query (_qmol), one array entry at a time:
// identity first, then the atom itself, then its properties. In a query the properties become
// conditions joined to the atom's tree by andOn. Counts that depend on bonds are noted in member
// lists for _parseAtomCounts, hydrogen counts wait for the pass at the end, and stereo labels are
// handed back through labels.
void MoleculeJsonLoader::_parseAtoms(const rapidjson::Value& atoms, BaseMolecule& mol,
                                     std::vector<StereoLabel>& labels)
{
    const int count = static_cast<int>(atoms.Size());
    // These arrays are written by position inside the loop, so they need their full length
    // beforehand. Clearing first makes expandFill set all entries to 0 instead of keeping values
    // from an earlier use.
    Array<int>* perAtom[] = {&mol.getAAMArray(), &mol.getInversionArray(), &mol.getExactChangeArray()};
    for (Array<int>* array : perAtom)
    {
        array->clear();
        array->expandFill(count, 0);
    }
    // One slot per atom, 0 meaning "no hydrogen count given". The slots are filled in the loop and
    // turned into conditions after it.
    _hCounts.assign(static_cast<size_t>(count), 0);
    // Both lists hold indices of query atoms whose count has to be taken from the drawing. They
    // must start empty, since an index left from another molecule would put a condition on an
    // unrelated atom.
    _ringBondsAsDrawn.clear();
    _substituentsAsDrawn.clear();

    CancellationPoll poll(256);
    for (int i = 0; i < count; i++)
    {
        if (poll.cancelled())
            throw Error("loading has been cancelled: %s", poll.message());
        const Value& a = requireObject(atoms[static_cast<rapidjson::SizeType>(i)], "an atom");

        // Not const, because the labels "D" and "T" replace the value below.
        int isotope = getInt(a, "isotope", 0);

        if (const Value* points = find(a, "attachmentPoints"))
        {
            // A bit mask in which bit k stands for attachment point k + 1. A mask of 5 (binary
            // 101) adds points 1 and 3. Zero and negative masks add nothing, and bits from
            // MAX_ATTACHMENT_ORDER upwards are not looked at. The position i serves as the atom
            // index here, before the atom is added, so both must run in step.
            const int mask = asInt(*points, "attachmentPoints");
            for (int k = 0; mask > 0 && k < BaseMolecule::MAX_ATTACHMENT_ORDER; k++)
            {
                if ((mask >> k) & 1)
                    mol.addAttachmentPoint(k + 1, i);
            }
        }

        // These four values describe what the atom is, whichever branch below sets them. A
        // non-zero rgroup marks a reference to an R-group, and a non-null listTree carries the
        // alternatives of an atom list.
        std::string label;
        int number = 0;
        int rgroup = 0;
        std::unique_ptr<QAtom> listTree;
        const Value* type = find(a, "type");
        // Without a "type" the node is an ordinary atom named by its "label". Otherwise the type
        // must be "rg-label" or "atom-list".
        if (type == nullptr)
        {
            label = asString(member(a, "label"), "label");
            // Deuterium and tritium are stored as hydrogen with isotope 2 or 3, which overrides an
            // "isotope" member of the same atom.
            if (label == "D" || label == "T")
            {
                number = 1;
                isotope = label == "D" ? 2 : 3;
            }
            else
            {
                number = Element::fromString2(label.c_str());
                if (number < 0)
                {
                    // A text that names no element becomes a pseudo-atom. Generic labels have a
                    // meaning just in a query, where genericTree expands them, so a plain molecule
                    // refuses them here instead of storing them as ordinary pseudo-atom names.
                    number = Molecule::ELEM_PSEUDO;
                    if (_pmol != nullptr && QueryMolecule::getAtomType(label.c_str()) != NOT_GENERIC)
                        throw Error("'%s' label is allowed only for queries", label.c_str());
                }
            }
        }
        else
        {
            const std::string kind = asString(*type, "type");
            if (kind == "rg-label")
            {
                number = Molecule::ELEM_RSITE;
                label = "R";
                // The first reference alone decides the R-group; further entries of "$refs" are
                // not read. "rg-5" yields group 5.
                const Value* refs = find(a, "$refs");
                if (refs == nullptr || !refs->IsArray() || refs->Empty())
                    throw Error("invalid atom type: %s", kind.c_str());
                const std::string ref = asString((*refs)[0], "$refs");
                // Checks the prefix, so that substr(3) below starts inside or right at the end of
                // the text. A bare "rg-" passes this test and is caught by the test for an empty
                // rest.
                if (ref.size() <= 2 || ref.compare(0, 3, "rg-") != 0)
                    throw Error("invalid refs: %s", ref.c_str());
                const std::string rest = ref.substr(3);
                if (rest.empty())
                    throw Error("invalid refs: %s", rest.c_str());
                rgroup = json_access::stoi(rest, "invalid refs");
            }
            else if (kind == "atom-list")
            {
                if (_pmol != nullptr)
                    throw Error("atom-list is allowed only for queries");
                // Makes _addAtomToMoleculeQuery create an empty node, to which listTree is joined
                // once the atom exists.
                number = ATOM_LIST;
                const Value& elements = asArray(member(a, "elements"), "elements");
                // A list may hold any number of elements but at most one entry that is no element.
                // The flag lets the second such entry raise an error.
                bool pseudoSeen = false;
                for (rapidjson::SizeType k = 0; k < elements.Size(); k++)
                {
                    const std::string text = asString(elements[k], "elements");
                    const int el = Element::fromString2(text.c_str());
                    std::unique_ptr<QAtom> leaf;
                    if (el > 0)
                        leaf = element(el);
                    else
                    {
                        if (pseudoSeen)
                            throw Error("%s inside atom list, if present, must be single", text.c_str());
                        pseudoSeen = true;
                        leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_PSEUDO, text.c_str());
                    }
                    // The entries are alternatives, so they are joined by OR. The first leaf
                    // becomes the tree itself.
                    listTree = listTree ? QAtom::oder(std::move(listTree), std::move(leaf)) : std::move(leaf);
                }
                // The negation wraps the finished OR: ["N", "O"] with "notList" means "not (7 or
                // 8)". An empty list leaves listTree null, so there is nothing to negate and no
                // condition is added later.
                if (listTree && isTrue(a, "notList"))
                    listTree = QAtom::nicht(std::move(listTree));
            }
            else
                throw Error("invalid atom type: %s", kind.c_str());
        }

        const int charge = getInt(a, "charge", 0);
        // -1 stands for a missing member. A plain molecule then gets no explicit valence, whereas
        // a given 0 is set as a real valence of 0. In a query neither value adds a condition.
        const int valence = getInt(a, "explicitValence", -1);
        const int radical = getInt(a, "radical", 0);

        int idx;
        if (_pmol != nullptr)
        {
            idx = _pmol->addAtom(number);
            _pmol->setAtomCharge_Silent(idx, charge);
            _pmol->setAtomRadical(idx, radical);
            _pmol->setAtomIsotope(idx, isotope);
            // 15 is how the Molfile formats write "valence 0".
            if (valence >= 0 && valence <= 14)
                _pmol->setExplicitValence(idx, valence);
            else if (valence == 15)
                _pmol->setExplicitValence(idx, 0);
            // A pseudo-atom's number does not say which one it is, so the text is stored beside
            // it.
            if (number == Molecule::ELEM_PSEUDO)
                _pmol->setPseudoAtom(idx, label.c_str());
        }
        else
        {
            // The atom has to exist before andOn can extend its tree, which is why the list's
            // alternatives are joined in a second step.
            idx = _addAtomToMoleculeQuery(label.c_str(), number, charge, valence, radical, isotope);
            if (listTree)
                andOn(*_qmol, idx, std::move(listTree));
        }

        if (getBool(a, "selected", false))
            mol.selectAtom(idx);

        // -2 means "as drawn" and is put off, because the bonds are not read yet. -1 asks for no
        // ring bonds, and 2 or more asks for exactly that many. 0 and 1 are refused: an atom in a
        // ring has at least two ring bonds, and "none" is written as -1.
        if (const Value* ringBonds = find(a, "ringBondCount"))
        {
            const int v = asInt(*ringBonds, "ringBondCount");
            if (_pmol != nullptr)
                _queryFeatureDropped("ring bond count is allowed only for queries");
            else if (v == -2)
                _ringBondsAsDrawn.push_back(idx);
            else if (v == -1)
                andOn(*_qmol, idx, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, 0));
            else if (v >= 2)
                andOn(*_qmol, idx, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, v, v));
            else
                throw Error("ring bond count = %d makes no sense", v);
        }

        // Uses the same codes as the ring bond count, -2 for "as drawn" and -1 for none, but 1 is
        // a valid count here. 0 is refused because "none" has its own code. In a plain molecule
        // the member's presence alone is an error.
        if (const Value* substitution = find(a, "substitutionCount"))
        {
            const int v = asInt(*substitution, "substitutionCount");
            if (_pmol != nullptr)
                throw Error("substitution counts are allowed only for queries");
            if (v == -2)
                _substituentsAsDrawn.push_back(idx);
            else if (v == -1)
                andOn(*_qmol, idx, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS, 0));
            else if (v >= 1)
                andOn(*_qmol, idx, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS, v));
            else
                throw Error("invalid SUB value: %d", v);
        }

        // The value is one more than the hydrogen count it stands for, so 0 can mean "not given".
        // It is kept here and decoded after the loop.
        if (const Value* hCount = find(a, "hCount"))
        {
            const int v = asInt(*hCount, "hCount");
            if (_pmol != nullptr)
                _queryFeatureDropped("H count is allowed only for queries");
            else
                _hCounts[static_cast<size_t>(i)] = v;
        }

        // Meaningful for both kinds of molecule: a plain one stores the number, a query gets it as
        // a condition. The sign is checked before that choice. Unlike "hCount", the value is the
        // count itself, so 0 means no implicit hydrogens.
        if (const Value* implicitH = find(a, "implicitHCount"))
        {
            const int v = asInt(*implicitH, "implicitHCount");
            if (v < 0)
                throw Error("Wrong value for implicitHCount: %d", v);
            if (_pmol != nullptr)
                _pmol->setImplicitH(idx, v);
            else
                andOn(*_qmol, idx, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_IMPLICIT_H, v));
        }

        mol.getInversionArray()[i] = getInt(a, "invRet", 0);
        // In a query a false flag adds no condition; it does not demand a saturated atom. In a
        // plain molecule the member's presence is reported whatever its value.
        if (const Value* unsaturated = find(a, "unsaturatedAtom"))
        {
            if (_pmol != nullptr)
                _queryFeatureDropped("unsaturation flag is allowed only for queries");
            else if (asBool(*unsaturated, "unsaturatedAtom"))
                andOn(*_qmol, idx, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_UNSATURATION, 0));
        }
        mol.getExactChangeArray()[i] = isTrue(a, "exactChangeFlag") ? 1 : 0;
        mol.getAAMArray()[i] = getInt(a, "mapping", 0);

        // Must follow the creation of the atom, since the group is attached to its index. Group 0
        // counts as none.
        if (rgroup != 0)
            mol.allowRGroupOnRSite(idx, rgroup);
        if (number == Molecule::ELEM_RSITE)
        {
            if (const Value* orders = find(a, "attachmentOrder"))
            {
                const Value& list = asArray(*orders, "attachmentOrder");
                for (rapidjson::SizeType k = 0; k < list.Size(); k++)
                {
                    const Value& entry = requireObject(list[k], "an attachment order");
                    const Value* atom = find(entry, "attachmentAtom");
                    if (atom == nullptr)
                        continue;
                    // Checked against the length of the whole array and not against the atoms
                    // added so far, because an R-site may name a neighbour that comes later in the
                    // array.
                    const int neighbour = asInt(*atom, "attachmentAtom");
                    const int order = getInt(entry, "attachmentId", -1);
                    if (neighbour < 0 || neighbour >= count)
                        throw Error("attachment atom %d of R-site #%d is out of range", neighbour, i);
                    // The orders are kept in an array as long as the largest order.
                    if (order > BaseMolecule::MAX_ATTACHMENT_ORDER)
                        throw Error("attachment order %d of R-site #%d is out of range", order, i);
                    mol.setRSiteAttachmentOrder(idx, neighbour, order);
                }
            }
        }

        // The texts are tried in the order "abs", "or", "&". "abs" is recorded with group 1, "or2"
        // as an OR group 2 and "&1" as an AND group 1. A text with none of the three, or with
        // group 0, records nothing. The labels are collected for the caller and not set on the
        // molecule here.
        if (const Value* stereo = find(a, "stereoLabel"))
        {
            const std::string text = asString(*stereo, "stereoLabel");
            if (text.find("abs") != std::string::npos)
                labels.push_back({idx, MoleculeStereocenters::ATOM_ABS, 1});
            else if (text.find("or") != std::string::npos)
            {
                const int group = stereoGroup(text, 2);
                if (group != 0)
                    labels.push_back({idx, MoleculeStereocenters::ATOM_OR, group});
            }
            else if (text.find('&') != std::string::npos)
            {
                const int group = stereoGroup(text, 1);
                if (group != 0)
                    labels.push_back({idx, MoleculeStereocenters::ATOM_AND, group});
            }
        }

        if (const Value* location = find(a, "location"))
        {
            const Value& xyz = asArray(*location, "location");
            // An empty array counts as "no position". One or two numbers are an error, and numbers
            // after the third are not read.
            if (!xyz.Empty())
            {
                if (xyz.Size() < 3)
                    throw Error("'%s' must hold three numbers", "location");
                mol.setAtomXyz(idx, asFloat(xyz[0], "location"), asFloat(xyz[1], "location"),
                               asFloat(xyz[2], "location"));
            }
        }

        if (const Value* alias = find(a, "alias"))
            mol.setAlias(idx, asString(*alias, "alias").c_str());
        if (const Value* cip = find(a, "cip"))
        {
            const CIPDesc desc = stringToCIP(asString(*cip, "cip"));
            if (desc != CIPDesc::NONE)
                mol.setAtomCIP(idx, desc);
        }

        // Comes after all other conditions of the atom on purpose. A "customQuery" inside replaces
        // the atom's tree and takes the atom off the as-drawn lists, so it has to see what was put
        // there before.
        if (const Value* query = find(a, "queryProperties"))
        {
            if (_pmol != nullptr)
                throw Error("queryProperties is allowed only for queries");
            _parseAtomQueryProperties(asObject(*query, "queryProperties"), idx);
        }
    }

    // Decodes the stored hydrogen counts: 1 becomes "exactly 0", and 3 becomes the range 2 to 100,
    // that is "at least 2". 0 adds nothing. The pass runs after the loop, so the condition is
    // joined to the tree an atom ended up with, a custom one included.
    if (_qmol != nullptr)
    {
        for (int i = 0; i < count; i++)
        {
            const int v = _hCounts[static_cast<size_t>(i)];
            if (v == 1)
                andOn(*_qmol, i, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_TOTAL_H, 0));
            else if (v >= 2)
                andOn(*_qmol, i, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_TOTAL_H, v - 1, 100));
        }
    }
}

// Has two separate modes. A "customQuery" supplies the atom's complete tree, and the method
// returns without reading the other keys. Otherwise each key found narrows the existing tree by
// one more AND. The callers must have a query loaded, as _qmol is used without a test.
void MoleculeJsonLoader::_parseAtomQueryProperties(const rapidjson::Value& properties, int atom)
{
    if (const Value* custom = find(properties, "customQuery"))
    {
        std::unique_ptr<QAtom> tree;
        SmilesLoader::readSmartsAtomStr(asString(*custom, "customQuery"), tree);
        _qmol->resetAtom(atom, std::move(tree));
        // The SMARTS tree replaces everything read for the atom, the as-drawn counts too.
        for (std::vector<int>* pending : {&_ringBondsAsDrawn, &_substituentsAsDrawn})
        {
            // The index moves on just when nothing was erased, because erase shifts the next entry
            // into the current place. Advancing in both cases would skip that entry.
            for (size_t k = 0; k < pending->size();)
            {
                if ((*pending)[k] == atom)
                    pending->erase(pending->begin() + static_cast<std::ptrdiff_t>(k));
                else
                    k++;
            }
        }
        return;
    }
    if (const Value* aromaticity = find(properties, "aromaticity"))
    {
        const std::string text = asString(*aromaticity, "aromaticity");
        int value;
        if (text == "aromatic")
            value = 1;
        else if (text == "aliphatic")
            value = 2;
        else
            throw Error("Wrong value for aromaticity.");
        andOn(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_AROMATICITY, value));
    }
    struct IntKey
    {
        const char* key;
        int kind;
    };
    // Ties each JSON key to the query operation it sets. A further integer property that needs no
    // special treatment can be added as one more row.
    static const IntKey intKeys[] = {{"ringMembership", QueryMolecule::OP_ATOM_RING_COUNT},
                                     {"ringSize", QueryMolecule::OP_ATOM_SMALLEST_RING},
                                     {"connectivity", QueryMolecule::OP_ATOM_CONNECTIVITY}};
    for (const IntKey& k : intKeys)
    {
        // The key is passed along to the conversion as the name of the value being read.
        if (const Value* v = find(properties, k.key))
            andOn(*_qmol, atom, std::make_unique<QAtom>(k.kind, asInt(*v, k.key)));
    }
    if (const Value* chirality = find(properties, "chirality"))
    {
        const std::string text = asString(*chirality, "chirality");
        // Becomes the upper bound of the leaf, whose lower bound is 0: "clockwise" gives 0 to 2
        // and "anticlockwise" 0 to 1.
        int maximum;
        if (text == "clockwise")
            maximum = 2;
        else if (text == "anticlockwise")
            maximum = 1;
        else
            throw Error("Wrong value for chirality.");
        andOn(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_CHIRALITY, 0, maximum));
    }
}

// Settles the "as drawn" counts that _parseAtoms put off. It has to run after the bonds are in the
// molecule, since before that the atoms have no neighbours and the counts would come out as 0. For
// a plain molecule there is nothing to do.
void MoleculeJsonLoader::_parseAtomCounts(BaseMolecule& mol)
{
    if (_qmol == nullptr)
        return;
    for (int atom : _ringBondsAsDrawn)
    {
        const Vertex& v = mol.getVertex(atom);
        int ringBonds = 0;
        // Walks the atom's neighbours and counts the connecting bonds that lie in a ring. An atom
        // shared by two fused rings typically gives 3.
        for (int j = v.neiBegin(); j != v.neiEnd(); j = v.neiNext(j))
        {
            if (mol.getEdgeTopology(v.neiEdge(j)) == TOPOLOGY_RING)
                ringBonds++;
        }
        andOn(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN, ringBonds));
    }
    // The degree is the number of neighbours in the graph, so a double bond counts once.
    for (int atom : _substituentsAsDrawn)
        andOn(*_qmol, atom,
              std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN, mol.getVertex(atom).degree()));
}
