// The multi-step detector stops a long detection when the thread's cancellation handler
// asks it to, with the handler's message.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/cancellation_handler.h"
#include "layout/drawing_units_options.h"
#include "molecule/molecule.h"
#include "reaction/schemes/reaction_multistep_detector.h"

using namespace velmor;

namespace
{
    class AlwaysCancelled : public CancellationHandler
    {
    public:
        bool isCancelled() override
        {
            return true;
        }
        const char* cancelledRequestMessage() override
        {
            return "stopped by the test";
        }
    };
}

TEST(DetectorCancellation, ManyComponentsStopWithTheHandlersMessage)
{
    Molecule drawing;
    for (int i = 0; i < 200; i++)
        drawing.setAtomXyz(drawing.addAtom(6), 5.0f * i, 0, 0);
    DrawingUnitsOptions options;

    ScopedCancellationHandler scope(std::make_shared<AlwaysCancelled>());
    ReactionMultistepDetector detector(drawing, options);
    try
    {
        detector.classifyDrawing();
        FAIL() << "the detection ran to its end";
    }
    catch (const ReactionMultistepDetector::Error& e)
    {
        EXPECT_EQ(std::string(e.message()), "reaction multistep detector: stopped by the test");
    }
}
