#include "tovan_aam.h"

#include <strings.h>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "formats/reaction_auto_loader.h"
#include "formats/rxnfile_saver.h"
#include "output_layout.h"
#include "reaction/reaction.h"
#include "reaction/reaction_automapper.h"
#include "zolta_context.h"

using namespace velmor;

namespace zolta
{
    TovanAAM::TovanAAM(ZoltaContext& context) : _context(context), _reaction(std::make_unique<Reaction>())
    {
    }

    TovanAAM::~TovanAAM() = default;

    void TovanAAM::loadReaction(const char* text, int length)
    {
        BufferScanner scanner(text, length);
        ReactionAutoLoader loader(scanner);
        _context.setReactionLoaderOptions(loader);
        loader.loadReaction(*_reaction);
    }

    void TovanAAM::parse(const char* mode)
    {
        if (mode == nullptr)
            mode = "";
        if (strcasecmp(mode, "CLEAR") == 0)
        {
            _reaction->clearAAM();
            return;
        }
        int automapperMode;
        if (strcasecmp(mode, "DISCARD") == 0)
            automapperMode = ReactionAutomapper::AAM_REGEN_DISCARD;
        else if (strcasecmp(mode, "KEEP") == 0)
            automapperMode = ReactionAutomapper::AAM_REGEN_KEEP;
        else if (strcasecmp(mode, "ALTER") == 0)
            automapperMode = ReactionAutomapper::AAM_REGEN_ALTER;
        else
            throw Error("unknown mode: %s", mode);
        ReactionAutomapper automapper(*_reaction);
        automapper.automap(automapperMode);
    }

    void TovanAAM::getResult(Array<char>& result)
    {
        layOutIfUndrawn(*_reaction);
        result.clear();
        ArrayOutput output(result);
        RxnfileSaver saver(output);
        _context.setRxnfileSaverOptions(saver);
        saver.saveReaction(*_reaction);
        result.push(0);
    }
}
