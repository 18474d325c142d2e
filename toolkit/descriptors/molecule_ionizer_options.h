// IonizeOptions: the pKa model an ionization uses and the depths of its environment keys;
// read by MoleculeIonizer and by the estimators of MoleculePkaModel.
#pragma once

namespace velmor
{
    enum PkaModel
    {
        PKA_MODEL_SIMPLE = 0,
        PKA_MODEL_ADVANCED = 1
    };

    // No defaults on purpose: every caller states all three fields.
    struct IonizeOptions
    {
        // A PkaModel value; anything else is refused by the ionizer.
        int model;
        // Depth of the advanced model's environment keys.
        int level;
        // Depth down to which the advanced lookup falls back to shorter keys.
        int min_level;
    };
}
