// The multi-step detector stops a long detection when the thread's cancellation handler
// asks it to, with the handler's message.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/cancellation_handler.h"
#include "layout/drawing_units_options.h"
#include "molecule/molecule.h"
#include "reaction/schemes/reaction_multistep_detector.h"

#include "../base/always_cancelled.h"

using namespace velmor;
using test_support::AlwaysCancelled;

TEST(DetectorCancellation, ManyComponentsStopWithTheHandlersMessage)
{
    Molecule drawing;
    // The carbons get no bonds and stand 5 apart, so the drawing holds 200 separate components for
    // the detector to work through.
    for (int i = 0; i < 200; i++)
        drawing.setAtomXyz(drawing.addAtom(6), 5.0f * i, 0, 0);
    DrawingUnitsOptions options;

    // The handler has to be in place before classifyDrawing runs, and it stays in force until the
    // scope object is destroyed.
    ScopedCancellationHandler scope(std::make_shared<AlwaysCancelled>("stopped by the test"));
    ReactionMultistepDetector detector(drawing, options);
    try
    {
        detector.classifyDrawing();
        FAIL() << "the detection ran to its end";
    }
    catch (const ReactionMultistepDetector::Error& e)
    {
        // The error text is the detector's own prefix followed by the handler's message, so both
        // parts are compared.
        EXPECT_EQ(std::string(e.message()), "reaction multistep detector: stopped by the test");
    }
}
