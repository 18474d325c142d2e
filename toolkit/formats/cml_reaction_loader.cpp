/*
 * Reads a CML reaction from a scanner into a BaseReaction. The whole text is parsed into an XML
 * document, and the molecules of the reactant, product and spectator lists are then loaded one by
 * one with CmlLoader and added to the reaction, spectators as catalysts. The reaction is cleared
 * first, so an error midway leaves it with just the components added so far.
 */
#include "formats/cml_reaction_loader.h"

#include <strings.h>

#include <string>

#include <tinyxml2.h>

#include "base/scanner.h"
#include "formats/cml_loader.h"
#include "molecule/molecule.h"
#include "reaction/base_reaction.h"

using namespace velmor;
using tinyxml2::XMLElement;

ReactionCmlLoader::ReactionCmlLoader(Scanner& scanner) : _scanner(scanner)
{
}

void ReactionCmlLoader::loadReaction(BaseReaction& rxn)
{
    rxn.clear();
    std::string text;
    _scanner.readAll(text);
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        throw Error("XML parsing error: %s", doc.ErrorStr());

    // The reaction may be the root or sit directly inside a "cml" root; the first one found is
    // read.
    const XMLElement* reaction = doc.FirstChildElement("reaction");
    if (reaction == nullptr)
        if (const XMLElement* cml = doc.FirstChildElement("cml"))
            reaction = cml->FirstChildElement("reaction");
    if (reaction == nullptr)
        throw Error("no <reaction>?");

    if (const char* title = reaction->Attribute("title"))
        rxn.name.readString(title, true);

    static const struct
    {
        const char* list;
        int (BaseReaction::*add)(BaseMolecule&, Array<int>*, Array<int>*);
    } lists[] = {{"reactantList", &BaseReaction::addReactantCopy},
                 {"productList", &BaseReaction::addProductCopy},
                 {"spectatorList", &BaseReaction::addCatalystCopy}};
    Molecule component;
    for (const auto& list : lists)
    {
        // A missing list is no error, so a reaction without products still loads.
        const XMLElement* element = reaction->FirstChildElement(list.list);
        if (element == nullptr)
            continue;
        for (const XMLElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
        {
            if (strcasecmp(child->Name(), "molecule") != 0)
                continue;
            CmlLoader loader(*child);
            // The options must reach the loader before loadMolecule, which works under them.
            copyStereocentersOptions(loader, *this);
            loader.loadMolecule(component);
            (rxn.*list.add)(component, nullptr, nullptr);
        }
    }
}
