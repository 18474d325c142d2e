// The fingerprint-type and similarity-type words of the builder.
#include <strings.h>

#include "search/molecule_fingerprint_builder.h"

using namespace velmor;

namespace
{
    // Case is ignored, so "Sub-Tau" matches "sub-tau". strcasecmp needs two real strings, so
    // callers test for null first.
    bool sameWord(const char* a, const char* b)
    {
        return strcasecmp(a, b) == 0;
    }

    // Indexed by the numeric value of SimilarityType, so the order must follow the enum: ECFP4 is
    // 3 and finds the fourth word.
    const char* const SIMILARITY_WORDS[] = {"SIM",   "CHEM",  "ECFP2", "ECFP4", "ECFP6",
                                            "ECFP8", "FCFP2", "FCFP4", "FCFP6", "FCFP8"};
}

// Skip flags are only ever set to true here, so one left true by an earlier call stays true. An
// unknown word throws after query has already been assigned.
void MoleculeFingerprintBuilder::parseFingerprintType(const char* type, bool isQuery)
{
    query = isQuery;

    // Null and empty both mean "sim". The pointer test must come first, since the other two read
    // the string.
    if (type == nullptr || *type == 0 || sameWord(type, "sim"))
    {
        skip_ord = true;
        skip_tau = true;
        skip_ext = true;
        skip_any_atoms = true;
        skip_any_bonds = true;
        skip_any_atoms_bonds = true;
    }
    else if (sameWord(type, "sub"))
    {
        skip_sim = true;
        skip_tau = true;
    }
    else if (sameWord(type, "sub-res"))
    {
        skip_ord = true;
        skip_sim = true;
        skip_tau = true;
        skip_ext_charge = true;
        skip_any_atoms = true;
    }
    else if (sameWord(type, "sub-tau"))
    {
        skip_ord = true;
        skip_sim = true;
        skip_any_atoms = true;
        skip_any_bonds = true;
        skip_any_atoms_bonds = true;
    }
    else if (sameWord(type, "full"))
    {
        // This word sets no skip flag; for a query it throws instead.
        if (isQuery)
            throw Error("%s", "there can not be 'full' fingerprint of a query molecule");
    }
    else
        throw Error("unknown molecule fingerprint type: %s", type);
}

SimilarityType MoleculeFingerprintBuilder::parseSimilarityType(const char* word)
{
    if (word == nullptr || *word == 0 || sameWord(word, "SIM"))
        return SimilarityType::SIM;
    if (sameWord(word, "CHEM"))
        return SimilarityType::CHEM;
    if (sameWord(word, "ECFP2"))
        return SimilarityType::ECFP2;
    if (sameWord(word, "ECFP4"))
        return SimilarityType::ECFP4;
    if (sameWord(word, "ECFP6"))
        return SimilarityType::ECFP6;
    if (sameWord(word, "ECFP8"))
        return SimilarityType::ECFP8;
    throw Exception("Unknown similarity type '%s'", word);
}

const char* MoleculeFingerprintBuilder::printSimilarityType(SimilarityType type)
{
    // An enum class variable can hold a number outside its enumerators, so the range is tested
    // before indexing. Such a value gives null, which callers must handle.
    const int value = static_cast<int>(type);
    if (value < 0 || value > 9)
        return nullptr;
    return SIMILARITY_WORDS[value];
}

// Half the digit in the name: ECFP4 and FCFP4 both give 2. SIM and CHEM fall to the default, -1.
int MoleculeFingerprintBuilder::getSimilarityTypeOrder(SimilarityType type)
{
    switch (type)
    {
    case SimilarityType::ECFP2:
    case SimilarityType::FCFP2:
        return 1;
    case SimilarityType::ECFP4:
    case SimilarityType::FCFP4:
        return 2;
    case SimilarityType::ECFP6:
    case SimilarityType::FCFP6:
        return 3;
    case SimilarityType::ECFP8:
    case SimilarityType::FCFP8:
        return 4;
    default:
        return -1;
    }
}
