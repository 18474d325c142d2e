/*
 * Defines constant tables that are searched by exact key. One pair of tables leads from an
 * ambiguity code to its letters and another from a set of letters back to the code, so a change in
 * one direction needs its counterpart in the other. The DNA table spells its bases with T only,
 * while the reverse table also lists the sets with U.
 */
#include "biopolymer/sequence_alphabets.h"

namespace velmor
{
    const std::unordered_set<std::string> NUCLEOTIDE_LETTERS = {"A", "C", "G", "T", "U"};

    const std::unordered_set<std::string> AMINO_ACID_LETTERS = {"A", "C", "D", "E", "F", "G", "H", "I",
                                                                "K", "L", "M", "N", "O", "P", "Q", "R",
                                                                "S", "T", "U", "V", "W", "Y"};

    const std::map<std::string, std::vector<std::string>> DNA_AMBIGUITY_BASES = {
        {"R", {"A", "G"}},      {"Y", {"C", "T"}},      {"M", {"A", "C"}},      {"K", {"G", "T"}},
        {"S", {"G", "C"}},      {"W", {"A", "T"}},      {"H", {"A", "C", "T"}}, {"B", {"C", "G", "T"}},
        {"V", {"A", "C", "G"}}, {"D", {"A", "G", "T"}}, {"N", {"A", "C", "G", "T"}}};

    // Spelled out rather than taken from AMINO_ACID_LETTERS: the order of static
    // initialisation between the two is not something to rely on.
    const std::map<std::string, std::vector<std::string>> PEPTIDE_AMBIGUITY_LETTERS = {
        {"B", {"D", "N"}},
        {"J", {"L", "I"}},
        {"Z", {"E", "Q"}},
        {"X", {"A", "C", "D", "E", "F", "G", "H", "I", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W",
               "Y"}}};

    // The key is a set, so order and repetition do not matter: G, A, G finds R. A single base, or
    // a set that mixes T and U, has no entry.
    const std::map<std::set<std::string>, std::string> NUCLEOTIDE_AMBIGUITY_CODES = {
        {{"A", "G"}, "R"},           {{"C", "T"}, "Y"},           {{"C", "U"}, "rY"},          {{"A", "C"}, "M"},
        {{"G", "T"}, "K"},           {{"G", "U"}, "rK"},          {{"C", "G"}, "S"},           {{"A", "T"}, "W"},
        {{"A", "U"}, "rW"},          {{"A", "C", "T"}, "H"},      {{"A", "C", "U"}, "rH"},     {{"C", "G", "T"}, "B"},
        {{"C", "G", "U"}, "rB"},     {{"A", "C", "G"}, "V"},      {{"A", "G", "T"}, "D"},      {{"A", "G", "U"}, "rD"},
        {{"A", "C", "G", "T"}, "N"}, {{"A", "C", "G", "U"}, "rN"}};

    // X is found only by the full set of 22 letters; with one left out the lookup finds nothing.
    const std::map<std::set<std::string>, std::string> PEPTIDE_AMBIGUITY_CODES = {
        {{"D", "N"}, "B"},
        {{"L", "I"}, "J"},
        {{"E", "Q"}, "Z"},
        {{"A", "C", "D", "E", "F", "G", "H", "I", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "Y"},
         "X"}};

    const std::map<std::string, std::string> PEPTIDE_AMBIGUITY_FROM_3LETTER = {
        {"Asx", "B"}, {"Xle", "J"}, {"Xaa", "X"}, {"Glx", "Z"}};

    // The base sets of these four hold neither T nor U, so NUCLEOTIDE_AMBIGUITY_CODES lists each
    // once, without the "r".
    const std::set<std::string> CODES_WITHOUT_RNA_FORM = {"R", "M", "S", "V"};

    const std::unordered_set<std::string> IDT_PLAIN_BASES = {"A", "T", "C", "G", "U", "I", "In"};

    const std::map<std::string, int> BASE_RATIO_INDEX = {{"A", 0}, {"C", 1}, {"G", 2}, {"T", 3}, {"U", 3}};

    // Two codes pair when the complements of one's bases are the other's: B is C, G, T, whose
    // complements G, C, A make V.
    const std::set<std::pair<char, char>> COMPLEMENTARY_PAIRS = {
        {'A', 'T'}, {'T', 'A'}, {'A', 'U'}, {'U', 'A'}, {'C', 'G'}, {'G', 'C'}, {'N', 'N'}, {'B', 'V'}, {'V', 'B'},
        {'D', 'H'}, {'H', 'D'}, {'K', 'M'}, {'M', 'K'}, {'W', 'W'}, {'Y', 'R'}, {'R', 'Y'}, {'S', 'S'}};
}
