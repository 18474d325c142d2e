// Shared by the CDX and CDXML fuzz targets: the molecule and reaction loaders over the
// input. A toolkit error or a standard number or lookup failure of a value text is an
// answer; anything else is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "cdx/molecule_cdxml_loader.h"
#include "cdx/reaction_cdxml_loader.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"

namespace zolta_fuzz
{
    template <typename Operation> void answerOrFinding(Operation operation)
    {
        try
        {
            operation();
        }
        catch (velmor::Exception&)
        {
        }
        catch (std::logic_error&)
        {
        }
        catch (std::runtime_error&)
        {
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
