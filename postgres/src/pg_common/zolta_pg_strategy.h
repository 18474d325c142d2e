// The operator classes of a zolta index: the strategy number of each operator, the support
// function registered under the same number, the type of the operator's right operand and
// the search-type name the core takes for it. The install script declares these members;
// the access method's validation checks every operator class against these tables, the
// scan reads the strategy of each key through them, and the row-by-row match functions
// name their search type through them.
#pragma once

#include <cstddef>

namespace zolta
{
    // Strategies of the molecule operator classes (molecule_text_ops, molecule_bytea_ops).
    struct ZoltaPgMoleculeStrategy
    {
        enum : int
        {
            SUB = 1,
            EXACT = 2,
            SMARTS = 3,
            GROSS = 4,
            MASS_LESS = 5,
            MASS_GREATER = 6,
            SIM = 7,
            COUNT = 7
        };
        // The search type a molecule scan keeps for either mass strategy: one search whose
        // keys may bound the mass from both sides.
        static constexpr int MASS_SEARCH = 100;

        static bool isMass(int strategy)
        {
            return strategy == MASS_LESS || strategy == MASS_GREATER;
        }
    };

    // Strategies of the reaction operator classes (reaction_text_ops, reaction_bytea_ops).
    struct ZoltaPgReactionStrategy
    {
        enum : int
        {
            SUB = 1,
            EXACT = 2,
            SMARTS = 3,
            COUNT = 3
        };
    };

    // The strategies (and support functions) of a molecule or reaction class: 1 to this.
    inline int zoltaPgStrategyCount(bool molecule)
    {
        return molecule ? static_cast<int>(ZoltaPgMoleculeStrategy::COUNT)
                        : static_cast<int>(ZoltaPgReactionStrategy::COUNT);
    }

    // What the access method tells the server: the largest strategy and support numbers of
    // any operator class.
    constexpr int ZOLTA_PG_STRATEGY_NUMBERS = ZoltaPgMoleculeStrategy::COUNT;
    constexpr int ZOLTA_PG_SUPPORT_NUMBERS = ZoltaPgMoleculeStrategy::COUNT;
    // The support function whose name tells a molecule index from a reaction index.
    constexpr int ZOLTA_PG_KIND_SUPPORT = 1;

    // One member of an operator class: operator and support function share the number.
    struct ZoltaPgOpclassMember
    {
        int number;
        // The operator's name and the name of its right operand's type (schema zolta).
        const char* operatorName;
        const char* rightType;
        // The support function registered under the number.
        const char* supportFunction;
        // The core's search-type name, or nullptr where the core takes none (mass).
        const char* coreSearchName;
    };

    inline constexpr ZoltaPgOpclassMember ZOLTA_PG_MOLECULE_MEMBERS[] = {
        {ZoltaPgMoleculeStrategy::SUB, "@", "sub", "matchsub", "SUB"},
        {ZoltaPgMoleculeStrategy::EXACT, "@", "exact", "matchexact", "EXACT"},
        {ZoltaPgMoleculeStrategy::SMARTS, "@", "smarts", "matchsmarts", "SMARTS"},
        {ZoltaPgMoleculeStrategy::GROSS, "@", "formula", "matchgross", "GROSS"},
        {ZoltaPgMoleculeStrategy::MASS_LESS, "<", "mass", "_match_mass_less", nullptr},
        {ZoltaPgMoleculeStrategy::MASS_GREATER, ">", "mass", "_match_mass_great", nullptr},
        {ZoltaPgMoleculeStrategy::SIM, "@", "sim", "matchsim", "SIM"},
    };

    inline constexpr ZoltaPgOpclassMember ZOLTA_PG_REACTION_MEMBERS[] = {
        {ZoltaPgReactionStrategy::SUB, "@", "rsub", "matchrsub", "RSUB"},
        {ZoltaPgReactionStrategy::EXACT, "@", "rexact", "matchrexact", "REXACT"},
        {ZoltaPgReactionStrategy::SMARTS, "@", "rsmarts", "matchrsmarts", "RSMARTS"},
    };

    // The member of a molecule or reaction operator class under a number, or nullptr.
    inline const ZoltaPgOpclassMember* zoltaPgOpclassMember(int number, bool molecule)
    {
        const ZoltaPgOpclassMember* members = molecule ? ZOLTA_PG_MOLECULE_MEMBERS : ZOLTA_PG_REACTION_MEMBERS;
        const std::size_t count = molecule ? sizeof(ZOLTA_PG_MOLECULE_MEMBERS) / sizeof(ZOLTA_PG_MOLECULE_MEMBERS[0])
                                           : sizeof(ZOLTA_PG_REACTION_MEMBERS) / sizeof(ZOLTA_PG_REACTION_MEMBERS[0]);
        for (std::size_t i = 0; i < count; i++)
            if (members[i].number == number)
                return &members[i];
        return nullptr;
    }

    // The core's search-type name for a strategy, or nullptr where there is none: the one
    // mapping between the server's strategy numbers and the core's search types.
    inline const char* zoltaPgCoreSearchName(int strategy, bool molecule)
    {
        const ZoltaPgOpclassMember* member = zoltaPgOpclassMember(strategy, molecule);
        return member != nullptr ? member->coreSearchName : nullptr;
    }
}
