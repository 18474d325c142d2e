/*
 * Writes a molecule as one JSON document: a root object whose nodes array holds references,
 * followed by the referenced objects under matching keys. saveMolecule works on a clone, lets
 * saveRoot split it into connected parts and write the references, and then writes the parts that
 * saveRoot left in _savedMolecules. The two steps share the saved molecules, their atom mappings
 * and the monomer numbers, so saveRoot has to run first. Numbering must agree between both steps,
 * or a reference would point to nothing.
 */
#include "document/molecule_json_saver.h"

#include <cmath>
#include <string>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/cancellation_poll.h"
#include "base/json_writer.h"
#include "base/output.h"
#include "base/vec3f.h"
#include "document/json_number_output.h"
#include "graph/filter.h"
#include "layout/molecule_layout.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_monomer_shape.h"
#include "reaction/schemes/reaction_multistep_detector.h"

namespace velmor
{
    namespace
    {
        // Used both for the reference in the nodes array and for the key of the shape object,
        // which keeps the two equal.
        std::string shapeReference(int k)
        {
            return std::string(DovMonomerShape::ref_prefix) + std::to_string(k);
        }

        // Free JSON carried through unchanged, as one raw value.
        void writeJsonValue(JsonWriter& writer, const rapidjson::Value& value)
        {
            // The value is serialised separately by a compact writer and then inserted as finished
            // text, so its inner layout does not follow prettyOutput.
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> text(buffer);
            value.Accept(text);
            writer.RawValue(buffer.GetString(), buffer.GetSize(), value.GetType());
        }
    }

    MoleculeJsonSaver::MoleculeJsonSaver(Output& output) : _output(output)
    {
    }

    // Keeps a pointer to the detector, which must therefore outlive the saver. With a detector
    // set, the root also lists the detected reactions.
    MoleculeJsonSaver::MoleculeJsonSaver(Output& output, ReactionMultistepDetector& detector)
        : _output(output), _detector(&detector)
    {
    }

    // Defaulted here, where CancellationPoll is a complete type, as deleting _poll requires.
    MoleculeJsonSaver::~MoleculeJsonSaver() = default;

    void MoleculeJsonSaver::_pollCancellation()
    {
        // _poll is created at the start of saveMolecule and reset at its end, so outside a save
        // this does nothing.
        if (_poll && _poll->cancelled())
            throw Error("writing has been cancelled: %s", _poll->message());
    }

    void MoleculeJsonSaver::saveMolecule(BaseMolecule& mol)
    {
        // The text goes out only once it is complete, so a failed save writes nothing.
        rapidjson::StringBuffer buffer;
        buffer.Reserve(256);
        std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(prettyOutput);
        writer->Reset(buffer);
        saveMolecule(mol, *writer);
        _output.write(buffer.GetString(), static_cast<int>(buffer.GetSize()));
    }

    // Writes the whole document into the given writer. If it throws, the writer is left with an
    // unfinished object, and the overload above then drops its buffer.
    void MoleculeJsonSaver::saveMolecule(BaseMolecule& mol, JsonWriter& writer)
    {
        _poll = std::make_unique<CancellationPoll>();
        // This is done on the caller's molecule, before cloning, so the clone is made from the
        // molecule with its CIP data and the caller's object is changed by it.
        if (computeCip)
            mol.addCIP();

        std::unique_ptr<BaseMolecule> copy = mol.neu();
        // Layout, collapsing and bond marking below change only this clone. Keeping the indices
        // means that atom numbers still correspond to those of the caller's molecule at this
        // point.
        copy->clone_KeepIndices(mol);
        // Only a molecule without coordinates is laid out, so an existing drawing keeps its
        // positions and wedges.
        if (!BaseMolecule::hasCoord(*copy))
        {
            MoleculeLayout layout(*copy, false);
            layout.orientation_mode = 0;
            layout.make();
            // The format keeps stereocentres only as wedges (and their labels): without
            // coordinates there were no wedges to keep, so the new drawing gets its own.
            copy->clearBondDirections();
            copy->stereocenters.markBonds(*copy);
            copy->alleneStereo.markBonds(*copy);
        }
        // Collapsing comes before saveRoot because the mappings built there hold atom indices of
        // the clone as it stands at that moment.
        BaseMolecule::collapse(*copy);
        MonomerTemplatesMap templates;
        copy->getTemplatesMap(templates);

        // Opens the document object and leaves it open. The sections below add their keys to it,
        // and the EndObject at the end of this method closes it.
        saveRoot(*copy, writer);

        // Monomer nodes are written whenever the molecule has template atoms, also without
        // template groups: their references are in "nodes" either way.
        if (_hasMonomers(*copy))
        {
            _saveMonomers(*copy, templates, writer);
            _saveTemplates(*copy, writer);
        }

        for (int k = 0; k < static_cast<int>(_savedMolecules.size()); k++)
        {
            BaseMolecule& saved = *_savedMolecules[k];
            if (saved.vertexCount() == 0)
                continue;
            // k is the index that saveMoleculeReference used, so the reference mol0 in the nodes
            // array finds the key mol0 here.
            writer.Key(("mol" + std::to_string(k)).c_str());
            writer.StartObject();
            writer.Key("type");
            writer.String("molecule");
            saveFragment(saved, writer);
            saveAttachmentGroups(*copy, k, writer);
            Vec3f position;
            if (mol.getStereoFlagPosition(k, position))
            {
                writer.Key("stereoFlagPosition");
                writePos(writer, position);
            }
            writer.EndObject();
        }

        for (int r = 1; r <= copy->rgroups.getRGroupCount(); r++)
            saveRGroup(copy->rgroups.getRGroup(r), r, writer);

        if (_detector != nullptr && schemeOutput)
            saveDetectedReactions(writer);

        _saveMonomerShapes(*copy, writer);
        writer.EndObject();
        _poll.reset();
    }

    void MoleculeJsonSaver::_saveMonomerShapes(BaseMolecule& mol, JsonWriter& writer)
    {
        for (int k = 0; k < mol.monomerShapes.size(); k++)
        {
            const DovMonomerShape* shape = mol.monomerShapes.getPtr(k);
            // The pool can have gaps. They are skipped without renumbering, here and in saveRoot:
            // shapes in slots 0 and 2 are referenced and written with 0 and 2.
            if (shape == nullptr)
                continue;
            writer.Key(shapeReference(k).c_str());
            writer.StartObject();
            writer.Key("type");
            writer.String("monomerShape");
            writer.Key("id");
            writer.String(shape->id());
            writer.Key("collapsed");
            writer.Bool(shape->collapsed());
            writer.Key("shape");
            writer.String(DovMonomerShape::shapeTypeToStr(shape->shape()));
            writer.Key("position");
            writer.StartObject();
            writer.Key("x");
            writeFloat(writer, shape->position().x);
            writer.Key("y");
            writeFloat(writer, shape->position().y);
            writer.EndObject();
            writer.Key("monomers");
            writer.StartArray();
            for (const std::string& monomer : shape->monomers())
                writer.String(monomer);
            writer.EndArray();
            writer.EndObject();
        }
    }

    // Resets the state of an earlier save, then writes the root: the nodes array, the annotation,
    // the connections and the template references. It closes root but not the document object
    // around it, which saveMolecule still needs.
    void MoleculeJsonSaver::saveRoot(BaseMolecule& mol, JsonWriter& writer)
    {
        _savedMolecules.clear();
        _savedMoleculeMappings.clear();
        _atomToMoleculeNumber.clear();
        _monomerNumbers.clear();

        writer.StartObject();
        // The version key appears only for a major version above 1.
        if (version.major > 1)
        {
            Array<char> text;
            saveFormatMode(version, text);
            writer.Key("dov_version");
            writer.String(text.ptr());
        }
        writer.Key("root");
        writer.StartObject();
        writer.Key("nodes");
        writer.StartArray();

        // S-groups, query components and haptic systems hold their atoms in one node even
        // where no bond joins them.
        Graph::VertexGroups groups;
        mol.collectExternalNeighbors(groups);
        // countComponents must come before getDecomposition, which returns the component number of
        // each atom from that count. Atoms sharing one of the collected groups get the same number
        // even without a bond.
        const int components = mol.countComponents(groups);
        const Array<int>& decomposition = mol.getDecomposition();
        for (int c = 0; c < components; c++)
        {
            _pollCancellation();
            Filter filter(decomposition.ptr(), Filter::EQ, c);
            std::unique_ptr<BaseMolecule> part = mol.neu();
            Array<int> mapping;
            // mapping goes from an atom of mol to its index in the part, with -1 for atoms of
            // other components.
            part->makeSubmolecule(mol, filter, nullptr, &mapping, 0);
            // A component without monomers becomes one molecule node as it is. Part and mapping
            // are pushed together, so the two vectors stay parallel and the last index serves
            // both.
            if (part->countTemplateAtoms() == 0)
            {
                _savedMolecules.push_back(std::move(part));
                _savedMoleculeMappings.push_back(std::move(mapping));
                saveMoleculeReference(static_cast<int>(_savedMolecules.size()) - 1, writer);
                continue;
            }
            // Monomers are nodes of their own: the plain atoms of the component give one
            // molecule node per piece they fall into.
            Array<int> plainAtoms;
            for (int atom = part->vertexBegin(); atom != part->vertexEnd(); atom = part->vertexNext(atom))
                if (!part->isTemplateAtom(atom))
                    plainAtoms.push(atom);
            // A component made of monomers only gives no molecule node here.
            if (plainAtoms.size() == 0)
                continue;
            std::unique_ptr<BaseMolecule> plain = mol.neu();
            Array<int> plainMapping;
            plain->makeSubmolecule(*part, plainAtoms, &plainMapping, 0);
            // Taking out the monomers can split the rest, so components are counted again. Two
            // plain chains joined only through a monomer become two molecule nodes. No extra
            // groups are passed this time, so only bonds hold a piece together.
            const int pieces = plain->countComponents();
            const Array<int>& pieceOf = plain->getDecomposition();
            for (int p = 0; p < pieces; p++)
            {
                _pollCancellation();
                Filter pieceFilter(pieceOf.ptr(), Filter::EQ, p);
                std::unique_ptr<BaseMolecule> piece = mol.neu();
                Array<int> pieceMapping;
                piece->makeSubmolecule(*plain, pieceFilter, nullptr, &pieceMapping, 0);
                Array<int> composed;
                // Chains the three mappings, so the result again starts from an atom of mol. If
                // atom 7 is 3 in the part, 1 in the plain atoms and 0 in the piece, composed[7] is
                // 0. An atom missing at any stage gets -1, and the size checks prevent indexing
                // with that -1 or past the end.
                composed.expandFill(mapping.size(), -1);
                for (int atom = 0; atom < mapping.size(); atom++)
                {
                    const int inPart = mapping[atom];
                    const int inPlain = inPart >= 0 && inPart < plainMapping.size() ? plainMapping[inPart] : -1;
                    composed[atom] = inPlain >= 0 && inPlain < pieceMapping.size() ? pieceMapping[inPlain] : -1;
                }
                _savedMolecules.push_back(std::move(piece));
                _savedMoleculeMappings.push_back(std::move(composed));
                saveMoleculeReference(static_cast<int>(_savedMolecules.size()) - 1, writer);
            }
        }

        // Called after the loop, when every molecule node and its mapping is known.
        collectAttachmentGroups(mol);
        if (_detector != nullptr)
            for (size_t n = 0; n < _detector->detectedReactions().size(); n++)
            {
                writer.StartObject();
                writer.Key("$ref");
                writer.String(("reaction" + std::to_string(n)).c_str());
                writer.EndObject();
            }
        saveMetaData(writer, mol.meta());

        // R-groups count from 1, unlike molecules and shapes, which count from 0. Those without
        // fragments get no reference.
        for (int r = 1; r <= mol.rgroups.getRGroupCount(); r++)
            if (mol.rgroups.getRGroup(r).fragments.size() > 0)
            {
                writer.StartObject();
                writer.Key("$ref");
                writer.String(("rg" + std::to_string(r)).c_str());
                writer.EndObject();
            }

        _numberMonomers(mol, writer);

        for (int k = 0; k < mol.monomerShapes.size(); k++)
        {
            if (mol.monomerShapes.getPtr(k) == nullptr)
                continue;
            writer.StartObject();
            writer.Key("$ref");
            writer.String(shapeReference(k).c_str());
            writer.EndObject();
        }
        writer.EndArray();

        if (mol.moleculeAnnotation.has_value())
        {
            writer.Key("annotation");
            writer.StartObject();
            mol.moleculeAnnotation->saveOptsToDov(writer);
            const rapidjson::Document* extended = mol.moleculeAnnotation->extended();
            if (extended != nullptr)
            {
                writer.Key("extended");
                writeJsonValue(writer, *extended);
            }
            writer.EndObject();
        }

        const bool monomers = _hasMonomers(mol);
        // Monomer and haptic connections share one array. With neither present the key is left out
        // instead of being written empty.
        if (monomers || hasHapticConnections(mol))
        {
            writer.Key("connections");
            writer.StartArray();
            if (monomers)
                _saveMonomerConnections(mol, writer);
            saveHapticConnections(mol, writer);
            writer.EndArray();
        }
        if (monomers)
            _saveTemplateRefs(mol, writer);
        writer.EndObject();
    }

    // Writes the reference and records which molecule node each atom went to. The molecule and its
    // mapping must have been pushed before the call, since at() throws on a missing mapping. Atoms
    // mapped to -1 belong elsewhere and are not recorded.
    void MoleculeJsonSaver::saveMoleculeReference(int k, JsonWriter& writer)
    {
        writer.StartObject();
        writer.Key("$ref");
        writer.String(("mol" + std::to_string(k)).c_str());
        writer.EndObject();
        const Array<int>& mapping = _savedMoleculeMappings.at(k);
        for (int atom = 0; atom < mapping.size(); atom++)
            if (mapping[atom] >= 0)
                _atomToMoleculeNumber.emplace(atom, k);
    }

    // Looks up the number given to a template atom during the current save. An atom without one is
    // an error, as a default would produce a reference to the wrong monomer.
    int MoleculeJsonSaver::getMonomerNumber(int atom) const
    {
        auto found = _monomerNumbers.find(atom);
        if (found == _monomerNumbers.end())
            throw Error("Monomer index: %d not found", atom);
        return found->second;
    }

    void MoleculeJsonSaver::writeFloat(JsonWriter& writer, float value)
    {
        // The JSON writers refuse non-finite numbers and would leave the text broken.
        if (!std::isfinite(value))
            throw Error("a coordinate or number is not finite");
        // Without fixedPrecision the float is widened to double, which exposes its rounding: 0.1f
        // is passed on as about 0.1000000015.
        if (fixedPrecision)
            writeFixedFloat(writer, value, precision);
        else
            writer.Double(value);
    }

    // All three coordinates go through writeFloat, so one that is not finite throws and ends the
    // save with this object still open.
    void MoleculeJsonSaver::writePos(JsonWriter& writer, const Vec3f& pos)
    {
        writer.StartObject();
        writer.Key("x");
        writeFloat(writer, pos.x);
        writer.Key("y");
        writeFloat(writer, pos.y);
        writer.Key("z");
        writeFloat(writer, pos.z);
        writer.EndObject();
    }
}
