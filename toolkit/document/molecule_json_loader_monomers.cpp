// Templates, monomers, monomer shapes and the ends of monomer connections: monomers become
// template atoms of the target molecule, templates its template groups.
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "base/cancellation_poll.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_loader_nodes.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_annotation.h"
#include "molecule/dov_monomer_shape.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/molecule_tgroups.h"

namespace velmor
{
    using namespace json_access;

    namespace
    {
        // Fills the target molecule from the lists that the sorted document holds in _nodes,
        // reading user values through the json_access helpers, which throw Error on a wrong type.
        // _loadMonomers stores the atom made for a monomer in _monomerAtoms under its number.
        // _connectionEnd later goes from a reference name to that number and then to the atom, so
        // monomers have to be loaded before connection ends are resolved. Ends on ordinary atoms
        // go through _mappings instead, which needs the molecule nodes to be loaded by then. The
        // loops poll for cancellation and leave by exception, so a cancelled load can leave a
        // partly filled molecule.
        void setText(Array<char>& out, const std::string& text)
        {
            out.readString(text.c_str(), true);
        }

        // Turns a cancellation into an exception, so the loading loops need no return code.
        // Nothing is rolled back here: what was added before the throw stays in the molecule.
        void poll(CancellationPoll& cancellation)
        {
            if (cancellation.cancelled())
                throw MoleculeJsonLoader::Error("loading has been cancelled: %s", cancellation.message());
        }

        // A missing coordinate counts as 0, so {"x": 2.5} gives (2.5, 0), while a coordinate that
        // is present but no number throws.
        Vec2f readPoint(const Value& object, const char* key)
        {
            // The key only labels the error message. The caller has already fetched the point, so
            // no member of that name is looked up here.
            const Value& point = asObject(object, key);
            return Vec2f(getFloat(point, "x", 0), getFloat(point, "y", 0));
        }

        // The standard string-to-int conversion of a monomer id.
        int monomerNumber(const std::string& text)
        {
            // The text label as second argument selects json_access::stoi. The string argument
            // also brings std::stoi into the lookup, but that one takes a size_t pointer in this
            // place. The text "12a" gives 12, and text without a leading number throws.
            return stoi(text, "monomer id");
        }
    }

    // All three members are optional. Without "rotate" and "shift" the result has a rotation of 0
    // and a shift of (0, 0).
    Transformation MoleculeJsonLoader::parseTransformation(const rapidjson::Value& value)
    {
        const Value& object = asObject(value, "transformation");
        const float rotate = getFloat(object, "rotate", 0);
        Vec2f shift(0, 0);
        if (const Value* s = find(object, "shift"))
            shift = readPoint(*s, "shift");
        return Transformation(rotate, shift, getString(object, "flip"));
    }

    void MoleculeJsonLoader::_loadTemplates(BaseMolecule& mol)
    {
        CancellationPoll cancellation(16);
        for (const rapidjson::Value& object : _nodes->templates)
        {
            poll(cancellation);
            // The type is tested by hand because getString would throw on a value that is no
            // string, whereas here such an object is passed over, as is one of a kind not named
            // below.
            const Value* type = find(object, "type");
            if (type == nullptr || !type->IsString())
                continue;
            const std::string kind = type->GetString();
            if (kind == "monomerTemplate")
                parseMonomerTemplate(object, mol, _options.stereocenters_options);
            else if (kind == "ambiguousMonomerTemplate")
                parseAmbiguousMonomerTemplate(object, mol);
        }
    }

    // Works in two phases: the options are collected in two parallel vectors and checked, then the
    // group is made and filled from them. A throw in the first phase leaves mol.tgroups unchanged.
    void MoleculeJsonLoader::parseAmbiguousMonomerTemplate(const rapidjson::Value& value, BaseMolecule& mol)
    {
        requireObject(value, "an ambiguous monomer template");
        // Everything is read before the group is made, so that a failing object adds none.
        const std::string id = getString(value, "id");
        std::string idtBase;
        if (const Value* idt = find(value, "idtAliases"))
            idtBase = getString(asObject(*idt, "idtAliases"), "base");
        // A missing subtype counts as a mixture; any other text than "mixture" makes it false. The
        // flag also decides which key the option values are read from below.
        const bool mixture = !has(value, "subtype") || getString(value, "subtype") == "mixture";
        const std::string alias = getString(value, "alias");
        std::vector<std::string> ids;
        std::vector<float> values;
        std::string monomerClass;
        if (const Value* options = find(value, "options"))
        {
            const Value& list = asArray(*options, "options");
            CancellationPoll cancellation(64);
            for (rapidjson::SizeType k = 0; k < list.Size(); k++)
            {
                poll(cancellation);
                const Value& option = requireObject(list[k], "an ambiguous monomer option");
                ids.push_back(getString(option, "templateId"));
                // An option without a value gets -1, which keeps both vectors the same length. In
                // a mixture, the options {"templateId": "A", "ratio": 3} and {"templateId": "B"}
                // give the values 3 and -1.
                values.push_back(getFloat(option, mixture ? "ratio" : "probability", -1));
            }
            if (!ids.empty())
            {
                // A name of the user's text that names nothing is this loader's error.
                // The option's template must be one this reader makes a template group of.
                auto found = _nodes->templateIndexById.find(ids.front());
                // The test against end() has to come first, because the second test uses
                // found->second. A first option that names another ambiguous template is refused
                // with the same message as an unknown one.
                if (found == _nodes->templateIndexById.end() ||
                    getString(_nodes->templates[static_cast<size_t>(found->second)], "type") != "monomerTemplate")
                    throw Error("ambiguous monomer template '%s' has an option of the unknown template '%s'",
                                id.c_str(), ids.front().c_str());
                // The class of the whole group is taken from its first option; the ids of later
                // options are stored as text without a lookup.
                monomerClass = getString(_nodes->templates[static_cast<size_t>(found->second)], "class");
            }
        }

        const int index = mol.tgroups.addTGroup();
        TGroup& group = mol.tgroups.getTGroup(index);
        // Template ids count from 1 while group indices count from 0, so the group at index 0 gets
        // id 1.
        group.template_id = index + 1;
        group.ambiguous = true;
        group.mixture = mixture;
        setText(group.text_id, id);
        setText(group.idt_alias_base, idtBase);
        setText(group.alias, alias);
        // Id and value are appended in the same turn, so position k in option_ids and position k
        // in option_ratios describe the same option.
        for (size_t k = 0; k < ids.size(); k++)
        {
            setText(group.option_ids.add(), ids[k]);
            group.option_ratios.push(values[k]);
        }
        if (!ids.empty())
            setText(group.template_class, monomerClass);
    }

    // Makes one template atom for each monomer node. Optional members are held in locals that
    // remember whether they were present, and the setters for absent ones are not called, so the
    // new atom keeps its defaults there.
    void MoleculeJsonLoader::_loadMonomers(BaseMolecule& mol)
    {
        CancellationPoll cancellation(16);
        for (const rapidjson::Value& node : _nodes->monomers)
        {
            poll(cancellation);
            const Value* aliasValue = find(node, "alias");
            if (aliasValue == nullptr)
                throw Error("Monomer alias is missing");
            const std::string alias = asString(*aliasValue, "alias");
            // The node is read whole before its atom is made.
            const int id = monomerNumber(getString(node, "id"));
            Transformation transformation;
            // The pointer is kept for the second test further down: without it, a missing
            // transformation could not be told from one that is all defaults.
            const Value* transformationValue = find(node, "transformation");
            if (transformationValue != nullptr)
                transformation = parseTransformation(*transformationValue);
            // An optional separates a monomer without a position from one placed at (0, 0).
            std::optional<Vec2f> position;
            if (const Value* p = find(node, "position"))
                position = readPoint(*p, "position");
            std::optional<DovObjectAnnotation> annotation;
            if (const Value* a = find(node, "annotation"))
            {
                annotation.emplace();
                annotation->parseOptsFromDov(asObject(*a, "annotation"));
            }
            const Value* seqid = find(node, "seqid");
            // The 0 is a filler for an absent seqid. The pointer decides whether it is stored, so
            // an explicit 0 in the document does reach the atom.
            const int seqidValue = seqid != nullptr ? asInt(*seqid, "seqid") : 0;
            const std::string templateId = getString(node, "templateId");

            const int atom = mol.addTemplateAtom(alias.c_str());
            // With a repeated number emplace keeps the first atom. The ids "7" and "7a" both
            // convert to 7: two atoms are made, and connections to either end at the first.
            _monomerAtoms.emplace(id, atom);
            if (seqid != nullptr)
                mol.setTemplateAtomSeqid(atom, seqidValue);
            if (annotation)
                mol.setTemplateAtomAnnotation(atom, *annotation);
            if (position)
                mol.setAtomXyz(atom, position->x, position->y, 0);
            if (isTrue(node, "selected"))
                mol.selectAtom(atom);
            // Three outcomes: an absent key leaves the display option alone, true expands the
            // monomer, and false or a value of another type contracts it.
            if (has(node, "expanded"))
                mol.setTemplateAtomDisplayOption(atom, isTrue(node, "expanded") ? DisplayOption::Expanded
                                                                               : DisplayOption::Contracted);
            if (transformationValue != nullptr)
                mol.setTemplateAtomTransform(atom, transformation);
            auto found = _nodes->templateIndexById.find(templateId);
            // A template id that matches nothing is no error for a monomer: its atom stays in the
            // molecule without a class or template index from here.
            if (found != _nodes->templateIndexById.end())
            {
                const std::string monomerClass =
                    monomerMolClass(monomerTemplateClass(_nodes->templates[static_cast<size_t>(found->second)]));
                mol.setTemplateAtomClass(atom, monomerClass.c_str());
                mol.setTemplateAtomTemplateIndex(atom, found->second);
            }
        }
    }

    // Unlike a monomer, a shape without a position is placed at (0, 0).
    void MoleculeJsonLoader::_loadMonomerShapes(BaseMolecule& mol)
    {
        CancellationPoll cancellation(16);
        for (const rapidjson::Value& node : _nodes->shapes)
        {
            poll(cancellation);
            Vec2f position(0, 0);
            if (const Value* p = find(node, "position"))
                position = readPoint(*p, "position");
            std::vector<std::string> monomers;
            if (const Value* list = find(node, "monomers"))
            {
                const Value& array = asArray(*list, "monomers");
                for (rapidjson::SizeType k = 0; k < array.Size(); k++)
                {
                    // Polled in the inner loop as well, since a single shape can list many
                    // monomers.
                    poll(cancellation);
                    // The names are kept as text and not matched against the loaded monomers.
                    // asString copies them, so the list does not point into the JSON memory.
                    monomers.push_back(asString(array[k], "monomers"));
                }
            }
            mol.monomerShapes.add(std::make_unique<DovMonomerShape>(getString(node, "id"), isTrue(node, "collapsed"),
                                                      getString(node, "shape"), position, monomers));
        }
    }

    // Returns the index of the end's atom in the target molecule. The attachment point is written
    // just for a monomer that names one; otherwise the caller's string keeps its value, so the
    // caller has to initialise it.
    int MoleculeJsonLoader::_connectionEnd(const rapidjson::Value& endpoint, std::string& attachmentPoint)
    {
        // "monomerId" takes precedence: when it is present, "moleculeId" and "atomId" are not
        // looked at.
        if (const Value* monomer = find(endpoint, "monomerId"))
        {
            const std::string ref = asString(*monomer, "monomerId");
            auto id = _nodes->monomerIdByRef.find(ref);
            // Two lookups in a row, reference name to number and number to atom. A miss in either
            // gives _monomerAtoms.end(), so one test covers both.
            auto atom = id == _nodes->monomerIdByRef.end() ? _monomerAtoms.end() : _monomerAtoms.find(id->second);
            if (atom == _monomerAtoms.end())
                throw Error("a connection names the unknown monomer '%s'", ref.c_str());
            if (const Value* point = find(endpoint, "attachmentPointId"))
                attachmentPoint = apLabel(asString(*point, "attachmentPointId"));
            return atom->second;
        }
        const Value* moleculeId = find(endpoint, "moleculeId");
        const Value* atomId = find(endpoint, "atomId");
        if (moleculeId == nullptr || atomId == nullptr)
            throw Error("Invalid endpoint");
        const std::string molName = asString(*moleculeId, "moleculeId");
        const std::string atomText = asString(*atomId, "atomId");
        // The node is the n-th molecule node, whatever its reference name.
        if (molName.compare(0, 3, "mol") != 0 || molName.size() == 3)
            throw Error("Invalid endpoint");
        // Skips the three letters, so "mol2" gives 2, the third molecule node. A number too long
        // for long long is clamped by strtoll and then fails the range test.
        const long long node = std::strtoll(molName.c_str() + 3, nullptr, 10);
        if (node < 0 || node >= static_cast<long long>(_mappings.size()))
            throw Error("Invalid endpoint");
        const Array<int>& mapping = _mappings[static_cast<size_t>(node)];
        const long long atom = std::strtoll(atomText.c_str(), nullptr, 10);
        if (atom < 0 || atom >= mapping.size())
            throw Error("Invalid endpoint");
        // The atom number counts within its own molecule node and is translated here: for "mol1"
        // and atom "4" the result is entry 4 of the second node's mapping.
        return mapping[static_cast<int>(atom)];
    }
}
