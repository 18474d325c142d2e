// Helpers of the index preparation tests: a session configured for indexing, and the
// toolkit's own view of a prepared structure (canonical text, hashed part) to compare the
// core's records with.
// Header only: every tests/core/*.cpp is its own program.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/array.h"
#include "base/array_output.h"
#include "formats/canonical_smiles_saver.h"
#include "molecule/molecule.h"
#include "zolta_api.h"

namespace index_test_support
{
    // Binds the context and gives every flag that record preparation reads a value (the
    // reject flag none when rejectInvalid is negative, the flag named unset none); the
    // fingerprint sizes are the cartridge's usual ones.
    inline void configureForIndexing(int contextId, int rejectInvalid = 0, const char* unset = nullptr)
    {
        ASSERT_EQ(zoltaSetContext(contextId), 1);
        const char* flags[] = {"treat-x-as-pseudoatom",
                               "ignore-closing-bond-direction-mismatch",
                               "ignore-stereocenter-errors",
                               "stereochemistry-bidirectional-mode",
                               "stereochemistry-detect-haworth-projection",
                               "ignore-cistrans-errors",
                               "allow-non-unique-dearomatization",
                               "zero-unknown-aromatic-hydrogens",
                               "ignore-bad-valence"};
        for (const char* flag : flags)
        {
            if (unset != nullptr && std::strcmp(flag, unset) == 0)
                continue;
            ASSERT_EQ(zoltaSetConfigInt(flag, 0), 1) << flag;
        }
        if (rejectInvalid >= 0)
        {
            ASSERT_EQ(zoltaSetConfigInt("reject-invalid-structures", rejectInvalid), 1);
        }
        ASSERT_EQ(zoltaSetConfigInt("FP_ORD_SIZE", 25), 1);
        ASSERT_EQ(zoltaSetConfigInt("FP_ANY_SIZE", 15), 1);
        ASSERT_EQ(zoltaSetConfigInt("FP_TAU_SIZE", 10), 1);
        ASSERT_EQ(zoltaSetConfigInt("FP_SIM_SIZE", 8), 1);
    }

    inline std::string bytes(const char* data, int length)
    {
        return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
    }

    inline std::string bytes(const velmor::Array<char>& data)
    {
        return bytes(data.ptr(), data.size());
    }

    inline std::string canonical(velmor::Molecule& mol)
    {
        velmor::Array<char> text;
        velmor::ArrayOutput out(text);
        velmor::CanonicalSmilesSaver saver(out);
        saver.saveMolecule(mol);
        return bytes(text);
    }

    // The molecule without its hydrogen atoms, which is what the record hash is taken of.
    inline void heavyAtomSubmolecule(velmor::Molecule& mol, velmor::Molecule& sub)
    {
        velmor::Array<int> heavy;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (mol.getAtomNumber(v) != 1)
                heavy.push(v);
        sub.makeSubmolecule(mol, heavy, nullptr);
    }
}
