/*
 * Decides from two monomer classes and two attachment points whether a link continues a chain.
 * isSequenceConnection holds the strict rules and refuses whatever none of them names.
 * isExtendedSequenceConnection accepts all that the strict rules accept and then tries its looser
 * ones.
 */
#include "biopolymer/sequence_connection_rules.h"

#include <set>

namespace velmor
{
    namespace
    {
        bool isNucleotide(MonomerClass c)
        {
            return c == MonomerClass::DNA || c == MonomerClass::RNA;
        }

        bool isBackbone(MonomerClass c)
        {
            return c == MonomerClass::Sugar || c == MonomerClass::Phosphate;
        }
    }

    bool isSequenceConnection(MonomerClass a, const std::string& pa, MonomerClass b, const std::string& pb)
    {
        // A base hangs on the R3 of its sugar by its own R1; this test and the next cover the two
        // orders of the arguments.
        if (a == MonomerClass::Sugar && pa == "R3" && b == MonomerClass::Base)
            return pb == "R1";
        if (b == MonomerClass::Sugar && pb == "R3" && a == MonomerClass::Base)
            return pa == "R1";
        const bool either = (pa == "R1" && pb == "R2") || (pa == "R2" && pb == "R1");
        const bool forward = pa == "R2" && pb == "R1";
        if (a == MonomerClass::AminoAcid && b == MonomerClass::AminoAcid)
            return either;
        if ((a == MonomerClass::Sugar && b == MonomerClass::Phosphate) ||
            (a == MonomerClass::Phosphate && b == MonomerClass::Sugar) ||
            (a == MonomerClass::Sugar && b == MonomerClass::Sugar))
            return either;
        // The order of the arguments counts here: DNA at R2 with a phosphate at R1 passes, the
        // same link given from the phosphate's side does not.
        if ((isNucleotide(a) && isBackbone(b)) || (isBackbone(a) && isNucleotide(b)))
            return forward;
        if ((a == MonomerClass::DNA && b == MonomerClass::DNA) || (a == MonomerClass::RNA && b == MonomerClass::RNA))
            return either;
        // DNA with RNA ends here, as do two phosphates and any link with CHEM.
        return false;
    }

    bool isExtendedSequenceConnection(MonomerClass a, const std::string& pa, MonomerClass b, const std::string& pb)
    {
        if (isSequenceConnection(a, pa, b, pb))
            return true;
        static const std::set<MonomerClass> classes = {MonomerClass::Sugar, MonomerClass::Phosphate,
                                                       MonomerClass::CHEM, MonomerClass::DNA, MonomerClass::RNA};
        if (classes.count(a) == 0 || classes.count(b) == 0)
            return false;
        if ((pa == "R1" && pb == "R2") || (pa == "R2" && pb == "R1"))
            return true;
        // R1 to R1 needs CHEM on at least one side, so two sugars joined that way are refused.
        return (a == MonomerClass::CHEM || b == MonomerClass::CHEM) && pa == "R1" && pb == "R1";
    }
}
