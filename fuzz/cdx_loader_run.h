// Shared by the CDX and CDXML fuzz targets: the molecule and reaction loaders over the
// input. A toolkit error of the readers and loaders is an answer; a standard library
// exception, a value error no loader named, or a container's message is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "cdx/cdx_value_text.h"
#include "cdx/molecule_cdxml_loader.h"
#include "cdx/reaction_cdxml_loader.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"

namespace zolta_fuzz
{
    // A toolkit error is an answer, unless its message is a container's or a number
    // parser's (an input the loader did not check); any other exception escapes to the
    // fuzzer as a finding.
    template <typename Operation> void answerOrFinding(Operation operation)
    {
        try
        {
            operation();
        }
        catch (velmor::cdxtext::BadValue& e)
        {
            std::fprintf(stderr, "CDX loader: a value error left the loader without its object: %s\n", e.message());
            std::abort();
        }
        catch (velmor::Exception& e)
        {
            if (internalMessage(e.message()))
            {
                std::fprintf(stderr, "CDX loader: an internal error reached the caller: %s\n", e.message());
                std::abort();
            }
        }
    }

    inline void runCdxLoaders(const uint8_t* data, size_t size, bool binary)
    {
        answerOrFinding([&] {
            velmor::BufferScanner scanner(data, static_cast<int>(size));
            velmor::MoleculeCdxmlLoader loader(scanner, binary);
            velmor::Molecule mol;
            loader.loadMolecule(mol, true);
        });
        answerOrFinding([&] {
            velmor::BufferScanner scanner(data, static_cast<int>(size));
            velmor::ReactionCdxmlLoader loader(scanner, binary);
            velmor::Reaction reaction;
            loader.loadReaction(reaction);
        });
    }
}
