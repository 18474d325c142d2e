// Drawings built in code for the reaction-scheme tests: molecules from SMILES laid out and
// centred where the test wants them, merged into one drawing molecule, with arrows, plus
// signs and multi-tailed arrows added to the drawing's drawing objects; and the reaction
// the detector builds from such a drawing.
#pragma once

#include <memory>
#include <string>

#include "base/buffer_scanner.h"
#include "base/vec3f.h"
#include "formats/smiles_loader.h"
#include "layout/molecule_layout.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "reaction/schemes/reaction_multistep_detector.h"

namespace velmor
{
    namespace scheme_test
    {
        // A molecule from SMILES, laid out with bond length 1 and moved so that the centre of
        // its atoms' box lies at (x, y). A single atom sits exactly at (x, y).
        inline std::unique_ptr<Molecule> placed(const char* smiles, float x, float y)
        {
            auto mol = std::make_unique<Molecule>();
            BufferScanner scanner(smiles);
            SmilesLoader loader(scanner);
            loader.loadMolecule(*mol);
            if (mol->vertexCount() > 1)
            {
                MoleculeLayout layout(*mol, false);
                layout.make();
            }
            Rect2f box;
            mol->getBoundingBox(box);
            const Vec2f c = box.center();
            mol->offsetCoordinates(Vec3f(x - c.x, y - c.y, 0));
            return mol;
        }

        class Drawing
        {
        public:
            Drawing& add(const char* smiles, float x, float y)
            {
                std::unique_ptr<Molecule> mol = placed(smiles, x, y);
                molecule->mergeWithMolecule(*mol, nullptr, 0);
                return *this;
            }

            Drawing& arrow(Vec2f begin, Vec2f end, int type = ReactionArrowObject::OPEN_ANGLE)
            {
                molecule->meta().addMetaObject(std::make_unique<ReactionArrowObject>(type, begin, end));
                return *this;
            }

            Drawing& plus(Vec2f position)
            {
                molecule->meta().addMetaObject(std::make_unique<ReactionPlusObject>(position));
                return *this;
            }

            Drawing& multitail(Vec2f head, const std::vector<Vec2f>& tails, Vec2f spineBegin, Vec2f spineEnd)
            {
                Array<Vec2f> list;
                for (const Vec2f& t : tails)
                    list.push(t);
                molecule->meta().addMetaObject(
                    std::make_unique<ReactionMultitailArrowObject>(head, list, spineBegin, spineEnd));
                return *this;
            }

            // Owned through a pointer so that a drawing can sit in a table of cases.
            std::unique_ptr<Molecule> molecule = std::make_unique<Molecule>();
        };

        // The reaction that detector builds from drawing once it has classified it (result
        // of classifyDrawing): multi-step or single-step, carrying the drawing's objects.
        inline void buildDetectedReaction(ReactionMultistepDetector& detector, int classified, const Drawing& drawing,
                                          Reaction& reaction)
        {
            reaction.meta().clone(drawing.molecule->meta());
            if (classified == ReactionMultistepDetector::MULTI_STEP)
                detector.buildMultistepReaction(reaction);
            else
                detector.buildSingleStepReaction(reaction);
        }
    }
}
