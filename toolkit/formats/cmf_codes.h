// CmfCodes: the byte codes of the CMF stream, shared by its writer and its reader.
#pragma once

namespace velmor
{
    namespace CmfCodes
    {
        enum
        {
            PSEUDO_ATOM = 119,
            RSITE = 120,
            BOND_SINGLE_CHAIN = 121,
            BOND_SINGLE_RING = 122,
            BOND_DOUBLE_CHAIN = 123,
            BOND_DOUBLE_RING = 124,
            BOND_DOUBLE_CHAIN_CIS_TRANS = 125, // +1 for parity 2
            BOND_DOUBLE_RING_CIS_TRANS = 127,  // +1 for parity 2
            BOND_TRIPLE_CHAIN = 129,
            BOND_TRIPLE_RING = 130,
            BOND_AROMATIC = 131,
            OPEN_BRANCH = 132,
            CLOSE_BRANCH = 133,
            CYCLE = 134, // slots 0..15
            CYCLES_PLUS = 150,
            CHARGE_ZERO = 156, // charges -5..8 around it
            SEPARATOR = 156,
            ISOTOPE_ZERO = 165,
            ISOTOPE_PLUS1 = 166,
            ISOTOPE_PLUS2 = 167,
            ISOTOPE_MINUS1 = 168,
            ISOTOPE_MINUS2 = 169,
            ISOTOPE_OTHER = 170,
            STEREO_ANY = 171,
            STEREO_AND = 171, // + group 1..4
            STEREO_OR = 175,  // + group 1..4
            STEREO_ABS = 180,
            STEREO_ODD = 9, // added to the and, or and abs codes
            ALLENE_1 = 190,
            ALLENE_2 = 191,
            VALENCE = 192, // 0..6
            IMPLICIT_H = 199, // 0..10
            RADICAL = 209, // + 1..3
            BOND_FLAG = 213, // + bit 0..2
            ATOM_FLAG = 216, // + bit 0..1
            BOND_DIR_UP = 218,
            BOND_DIR_DOWN = 219,
            BOND_DIR_EITHER = 220,
            BOND_REVERSED = 221,
            HIGHLIGHTED = 222,
            ATTACHMENT = 223,
            END = 224,
            EXT = 225,
            SGROUP_DAT = 226,
            SGROUP_SUP = 227,
            SGROUP_SRU = 228,
            SGROUP_MUL = 229,
            SGROUP_GEN = 230,
            RSITE_ATTACHMENTS = 231,
            BOND_DOUBLE_RING_IGNORED = 232,
            BOND_DOUBLE_CHAIN_IGNORED = 233,
            RSITE_EXT = 234,
            CHARGE_EXT = 235,
            VALENCE_EXT = 236,
            MAPPING = 237,
            // Bond flag bits 3 and 4, beyond the three of 213-215; written only for the
            // reacting-centre values that those three cannot hold.
            BOND_FLAG_EXT = 238
        };
    }
}
