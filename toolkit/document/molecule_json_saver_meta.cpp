// The drawing objects of a molecule: inline nodes of the "nodes" array of "root".
#include <string>

#include "base/exception.h"
#include "base/json_writer.h"
#include "base/vec2f.h"
#include "document/molecule_json_saver.h"
#include "molecule/embedded_image_object.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "molecule/simple_text_object.h"
#include "reaction/schemes/reaction_multistep_detector.h"

namespace velmor
{
    namespace
    {
        // Writes the drawing objects of a molecule as JSON objects into an array that the caller
        // has open. saveMetaData makes one pass over the storage, picks the layout by class id,
        // and afterwards adds one "complexMol" object for each mixture of the reaction detector,
        // if there is one. With schemeOutput on, arrows, pluses and texts get ids from running
        // counters in storage order. saveDetectedReaction builds the same names from numbers
        // alone, so a change to the counting here breaks its references. Unknown arrow types fall
        // back to a default name, while unknown shapes and image formats end the write with an
        // exception.
        const char* arrowModeName(int type)
        {
            // Indexed by the distance from OPEN_ANGLE, so the 18 names must stand in the order of
            // the arrow constants up to RETROSYNTHETIC. A type of OPEN_ANGLE + 4, for example,
            // gives "failed". A new constant within the range needs its name at the same place.
            static const char* const names[] = {"open-angle",
                                                "filled-triangle",
                                                "filled-bow",
                                                "dashed-open-angle",
                                                "failed",
                                                "both-ends-filled-triangle",
                                                "equilibrium-filled-half-bow",
                                                "equilibrium-filled-triangle",
                                                "equilibrium-open-angle",
                                                "unbalanced-equilibrium-filled-half-bow",
                                                "unbalanced-equilibrium-large-filled-half-bow",
                                                "unbalanced-equilibrium-open-half-angle",
                                                "unbalanced-equilibrium-filled-half-triangle",
                                                "elliptical-arc-arrow-filled-bow",
                                                "elliptical-arc-arrow-filled-triangle",
                                                "elliptical-arc-arrow-open-angle",
                                                "elliptical-arc-arrow-open-half-angle",
                                                "retrosynthetic"};
            // Keeps the index inside the table: a type outside the range is written as
            // "open-angle" and does not stop the save.
            if (type < ReactionArrowObject::OPEN_ANGLE || type > ReactionArrowObject::RETROSYNTHETIC)
                return names[0];
            return names[type - ReactionArrowObject::OPEN_ANGLE];
        }

        const char* shapeModeName(int mode)
        {
            switch (mode)
            {
            case SimpleGraphicsObject::ELLIPSE:
                return "ellipse";
            case SimpleGraphicsObject::RECTANGLE:
                return "rectangle";
            case SimpleGraphicsObject::LINE:
                return "line";
            default:
                // There is no fallback as there is for arrows: an unknown mode throws, and since
                // saveMetaData has opened the object by then, the JSON written so far stays
                // incomplete.
                throw MoleculeJsonSaver::Error("unknown simple object mode %d", mode);
            }
        }
    }

    // Meta objects lie in the plane, so z is a constant 0 that only fills the third coordinate of
    // the point object.
    void MoleculeJsonSaver::_writeMetaPoint(JsonWriter& writer, const Vec2f& point)
    {
        writer.StartObject();
        writer.Key("x");
        writeFloat(writer, point.x);
        writer.Key("y");
        writeFloat(writer, point.y);
        writer.Key("z");
        writer.Double(0.0);
        writer.EndObject();
    }

    void MoleculeJsonSaver::saveMetaData(JsonWriter& writer, const MetaDataStorage& storage)
    {
        // Each kind has its own counter, so a storage holding arrow, plus, arrow gives arrow0,
        // plus0, arrow1. Objects of other kinds in between use up no number.
        int arrows = 0;
        int pluses = 0;
        int texts = 0;
        // Multi-tailed arrows continue the numbering of the plain arrows.
        int multitailArrows = storage.getMetaCount(ReactionArrowObject::CID);
        const PtrArray<MetaObject>& objects = storage.metaData();
        // Writes a key, so it may be called only while an object is open and a key is due. The
        // counter moves on only when an id is really written; without schemeOutput the objects
        // carry no id at all.
        const auto writeId = [&](const char* prefix, int& counter) {
            if (!schemeOutput)
                return;
            writer.Key("id");
            writer.String(prefix + std::to_string(counter++));
        };
        for (int i = 0; i < objects.size(); i++)
        {
            _pollCancellation();
            const MetaObject* object = objects.getPtr(i);
            // An empty slot is passed over before its class id is read, and it takes no number.
            if (object == nullptr)
                continue;
            switch (object->classId())
            {
            case ReactionArrowObject::CID: {
                const auto& arrow = static_cast<const ReactionArrowObject&>(*object);
                writer.StartObject();
                writeId("arrow", arrows);
                writer.Key("type");
                writer.String("arrow");
                writer.Key("data");
                writer.StartObject();
                writer.Key("mode");
                writer.String(arrowModeName(arrow.arrowType()));
                writer.Key("pos");
                writer.StartArray();
                _writeMetaPoint(writer, arrow.beginPoint());
                _writeMetaPoint(writer, arrow.endPoint());
                writer.EndArray();
                writer.EndObject();
                writer.EndObject();
                break;
            }
            case ReactionPlusObject::CID: {
                const auto& plus = static_cast<const ReactionPlusObject&>(*object);
                writer.StartObject();
                writeId("plus", pluses);
                writer.Key("type");
                writer.String("plus");
                writer.Key("location");
                // The location of a plus is a bare array of x, y and 0, unlike the x/y/z objects
                // that _writeMetaPoint makes for arrows.
                writer.StartArray();
                writeFloat(writer, plus.position().x);
                writeFloat(writer, plus.position().y);
                writer.Double(0.0);
                writer.EndArray();
                writer.EndObject();
                break;
            }
            case SimpleGraphicsObject::CID: {
                const auto& shape = static_cast<const SimpleGraphicsObject&>(*object);
                // Shapes get no id, with or without schemeOutput, and no counter moves for them.
                writer.StartObject();
                writer.Key("type");
                writer.String("simpleObject");
                writer.Key("data");
                writer.StartObject();
                writer.Key("mode");
                writer.String(shapeModeName(shape.mode()));
                writer.Key("pos");
                writer.StartArray();
                writer.WritePoint(shape.firstPoint());
                writer.WritePoint(shape.secondPoint());
                writer.EndArray();
                writer.EndObject();
                writer.EndObject();
                break;
            }
            case SimpleTextObject::CID: {
                const auto& text = static_cast<const SimpleTextObject&>(*object);
                writer.StartObject();
                writeId("text", texts);
                writer.Key("type");
                writer.String("text");
                // Major version 1 takes the first layout and any other major version the second.
                // Both add their members to the text object that is already open, after its id and
                // type.
                if (version.major == 1)
                    saveTextV1(writer, text);
                else
                    saveTextV2(writer, text);
                writer.EndObject();
                break;
            }
            case EmbeddedImageObject::CID: {
                const auto& image = static_cast<const EmbeddedImageObject&>(*object);
                writer.StartObject();
                writer.Key("type");
                writer.String("image");
                writer.Key("format");
                // The format decides the media type. Any format other than PNG and SVG throws in
                // the middle of the object, after the "format" key, so the output is not usable
                // after that.
                if (image.imageFormat() == EmbeddedImageObject::PNG)
                    writer.String("image/png");
                else if (image.imageFormat() == EmbeddedImageObject::SVG)
                    writer.String("image/svg+xml");
                else
                    throw Exception("Bad image format: %d", static_cast<int>(image.imageFormat()));
                // The box is given by its left top corner and its size. Height is top minus bottom
                // because y grows upwards here: left 1, right 4, top 5 and bottom 2 give x 1, y 5,
                // width 3 and height 3.
                const Rect2f& box = image.boundingBox();
                writer.Key("boundingBox");
                writer.StartObject();
                writer.Key("x");
                writeFloat(writer, box.left());
                writer.Key("y");
                writeFloat(writer, box.top());
                writer.Key("z");
                writer.Double(0.0);
                writer.Key("width");
                writeFloat(writer, box.right() - box.left());
                writer.Key("height");
                writeFloat(writer, box.top() - box.bottom());
                writer.EndObject();
                writer.Key("data");
                writer.String(encodeBase64(image));
                writer.EndObject();
                break;
            }
            case ReactionMultitailArrowObject::CID: {
                const auto& arrow = static_cast<const ReactionMultitailArrowObject&>(*object);
                writer.StartObject();
                // The prefix is shared with plain arrows, but the counter starts at their count.
                // With two plain arrows the first multi-tailed one is arrow2, even if it stands
                // before them in the storage, so no two arrows share an id.
                writeId("arrow", multitailArrows);
                writer.Key("type");
                writer.String("multi-tailed-arrow");
                writer.Key("data");
                writer.StartObject();
                writer.Key("head");
                writer.StartObject();
                writer.Key("position");
                _writeMetaPoint(writer, arrow.head());
                writer.EndObject();
                writer.Key("spine");
                writer.StartObject();
                writer.Key("pos");
                writer.StartArray();
                _writeMetaPoint(writer, arrow.spineBegin());
                _writeMetaPoint(writer, arrow.spineEnd());
                writer.EndArray();
                writer.EndObject();
                writer.Key("tails");
                writer.StartObject();
                writer.Key("pos");
                writer.StartArray();
                // The tails keep the order of the arrow object; each is one point, while the spine
                // above is given by its two ends.
                for (int t = 0; t < arrow.tails().size(); t++)
                    _writeMetaPoint(writer, arrow.tails()[t]);
                writer.EndArray();
                writer.EndObject();
                writer.Key("zOrder");
                writer.Int(0);
                writer.EndObject();
                writer.EndObject();
                break;
            }
            // Objects of other classes are left out without an error.
            default:
                break;
            }
        }

        // Mixtures come from the detector alone, so without one the drawing objects are the whole
        // output.
        if (_detector == nullptr)
            return;
        for (const auto& entry : _detector->mixtures())
        {
            const Mixture& mixture = entry.second;
            writer.StartObject();
            writer.Key("id");
            // The name is built from the mixture's own number and not from its map key, just as
            // memberName does when a reaction refers to it. Number 0 with sources 1 and 3 gives id
            // "complexMol0" and molecules "mol1" and "mol3".
            writer.String("complexMol" + std::to_string(mixture.number));
            writer.Key("type");
            writer.String("complexMol");
            writer.Key("molecules");
            writer.StartArray();
            for (uint64_t source : mixture.sourceIndexes)
                writer.String("mol" + std::to_string(source));
            writer.EndArray();
            writer.EndObject();
        }
    }
}
