// The constant alphabets of the sequence readers: plain nucleotide and amino-acid letters,
// ambiguity codes in both directions, three-letter ambiguity names, the IDT plain bases,
// the positions of mixed-base ratios and the complementary base pairs. Built when the
// library is loaded and only read afterwards; every lookup is exact and case-sensitive.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmor
{
    extern const std::unordered_set<std::string> NUCLEOTIDE_LETTERS;
    extern const std::unordered_set<std::string> AMINO_ACID_LETTERS;
    // Code -> the bases it stands for, in order.
    extern const std::map<std::string, std::vector<std::string>> DNA_AMBIGUITY_BASES;
    extern const std::map<std::string, std::vector<std::string>> PEPTIDE_AMBIGUITY_LETTERS;
    // Set of bases -> code; sets with U give the code with "r" in front.
    extern const std::map<std::set<std::string>, std::string> NUCLEOTIDE_AMBIGUITY_CODES;
    extern const std::map<std::set<std::string>, std::string> PEPTIDE_AMBIGUITY_CODES;
    extern const std::map<std::string, std::string> PEPTIDE_AMBIGUITY_FROM_3LETTER;
    // Mixed-base codes without T or U, one code for DNA and RNA.
    extern const std::set<std::string> CODES_WITHOUT_RNA_FORM;
    extern const std::unordered_set<std::string> IDT_PLAIN_BASES;
    // Where a base's share sits among the four numbers of a mixed-base ratio.
    extern const std::map<std::string, int> BASE_RATIO_INDEX;
    // Ordered pairs: "A" then "T" and "T" then "A" are both listed.
    extern const std::set<std::pair<char, char>> COMPLEMENTARY_PAIRS;
}
