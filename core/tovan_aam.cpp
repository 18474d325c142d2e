/*
 * Reads a reaction, changes its atom-to-atom mapping and writes it out as Rxnfile text. The steps
 * work on one reaction kept in the object: loadReaction fills it, parse changes its mapping in
 * place and getResult writes the state it is then in. A second parse without a new load therefore
 * starts from the mapping the first one left.
 */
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

    int TovanAAM::parseMode(const char* mode)
    {
        // strcasecmp cannot take null. The empty word matches no mode, so null ends in the error
        // below.
        if (mode == nullptr)
            mode = "";
        if (strcasecmp(mode, "CLEAR") == 0)
            return CLEAR_MODE;
        if (strcasecmp(mode, "DISCARD") == 0)
            return ReactionAutomapper::AAM_REGEN_DISCARD;
        if (strcasecmp(mode, "KEEP") == 0)
            return ReactionAutomapper::AAM_REGEN_KEEP;
        if (strcasecmp(mode, "ALTER") == 0)
            return ReactionAutomapper::AAM_REGEN_ALTER;
        throw Error("unknown mode: %s", mode);
    }

    void TovanAAM::parse(const char* mode)
    {
        // The word is resolved before the reaction is touched, so an unknown mode leaves the
        // mapping as it was.
        const int automapperMode = parseMode(mode);
        // CLEAR_MODE is this class's own value and must not reach automap.
        if (automapperMode == CLEAR_MODE)
        {
            _reaction->clearAAM();
            return;
        }
        ReactionAutomapper automapper(*_reaction);
        automapper.automap(automapperMode);
    }

    void TovanAAM::getResult(Array<char>& result)
    {
        layOutIfUndrawn(*_reaction, &_context.ringDrawings());
        result.clear();
        ArrayOutput output(result);
        RxnfileSaver saver(output);
        _context.setRxnfileSaverOptions(saver);
        saver.saveReaction(*_reaction);
        result.push(0);
    }
}
