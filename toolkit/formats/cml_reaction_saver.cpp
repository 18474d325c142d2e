/*
 * Streams the reaction straight to the output: the optional header, the opening tag with the
 * title, one list element for each side that has components, then the closing tags. All components
 * go through a single CmlSaver bound to the same output, so frame text and molecules follow each
 * other in call order. A component is built in full before it is output, while the frame lines
 * before it are already out.
 */
#include "formats/cml_reaction_saver.h"

#include <string>

#include <tinyxml2.h>

#include "base/cancellation_poll.h"
#include "base/output.h"
#include "formats/cml_saver.h"
#include "molecule/molecule.h"
#include "reaction/base_reaction.h"

using namespace velmor;

ReactionCmlSaver::ReactionCmlSaver(Output& output) : _output(output)
{
}

void ReactionCmlSaver::saveReaction(BaseReaction& rxn)
{
    if (!no_header)
    {
        _output.printf("<?xml version=\"1.0\" ?>\n");
        _output.printf("<cml>\n");
    }

    if (rxn.name.size() > 0)
    {
        int length = 0;
        // Stops at the first zero or at the end of the array, so the name needs no terminator.
        while (length < rxn.name.size() && rxn.name[length] != 0)
            length++;
        const std::string title(rxn.name.ptr(), static_cast<size_t>(length));
        // PushText escapes the ampersand and angle brackets but not a double quote, which would
        // end the attribute early.
        if (title.find('"') != std::string::npos)
            throw Error("can not save reaction with '\"' in title");
        // Escaped as any attribute value is, so that "&" or "<" in a name keeps the
        // document well-formed.
        tinyxml2::XMLPrinter printer;
        printer.PushText(title.c_str());
        _output.printf("<reaction title=\"%s\">\n", printer.CStr());
    }
    else
    {
        _output.printf("<reaction>\n");
    }

    CmlSaver saver(_output);
    // An XML declaration may stand only at the start of a document.
    saver.no_header = true;

    static const struct
    {
        int side;
        const char* list;
    } lists[] = {{BaseReaction::REACTANT, "reactantList"},
                 {BaseReaction::PRODUCT, "productList"},
                 {BaseReaction::CATALYST, "spectatorList"}};
    // Asked once per molecule: a reaction of many small ones never reaches the poll of the
    // molecule writer.
    CancellationPoll cancellation;
    for (const auto& list : lists)
    {
        // An empty side gets no list element at all.
        if (rxn.sideBegin(list.side) == rxn.sideEnd())
            continue;
        _output.printf("<%s>\n", list.list);
        for (int i = rxn.sideBegin(list.side); i != rxn.sideEnd(); i = rxn.sideNext(list.side, i))
        {
            if (cancellation.cancelled())
                throw Error("writing has been cancelled: %s", cancellation.message());
            saver.saveMolecule(rxn.getBaseMolecule(i).asMolecule());
        }
        _output.printf("</%s>\n", list.list);
    }

    _output.printf("</reaction>\n");
    if (!no_header)
        _output.printf("</cml>\n");
}
