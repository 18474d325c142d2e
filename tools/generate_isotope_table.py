#!/usr/bin/python3
"""Writes toolkit/molecule/element_isotope_table.cpp, the nuclide data behind Element.

Run with the system interpreter, which sees Debian's python3-periodictable:
    /usr/bin/python3 tools/generate_isotope_table.py > toolkit/molecule/element_isotope_table.cpp

The package carries the NIST compilation "Atomic Weights and Isotopic Compositions":
relative isotopic masses from the atomic mass evaluation and the IUPAC 1997
representative isotopic compositions. The standard atomic weights are IUPAC's abridged
values (five significant figures) and are listed here, not read from the package, which
holds the older unabridged weights. The build never runs this script: its output is
committed.

Every number is written as the published decimal text with an 'f' suffix, so the
compiler rounds the decimal once, to the nearest float.
"""

import sys

import periodictable

# IUPAC abridged standard atomic weights; the 34 elements missing here have none.
STANDARD_WEIGHTS = {
    1: "1.008", 2: "4.0026", 3: "6.94", 4: "9.0122", 5: "10.81", 6: "12.011", 7: "14.007",
    8: "15.999", 9: "18.998", 10: "20.18", 11: "22.99", 12: "24.305", 13: "26.982",
    14: "28.085", 15: "30.974", 16: "32.06", 17: "35.45", 18: "39.95", 19: "39.098",
    20: "40.078", 21: "44.956", 22: "47.867", 23: "50.942", 24: "51.996", 25: "54.938",
    26: "55.845", 27: "58.933", 28: "58.693", 29: "63.546", 30: "65.38", 31: "69.723",
    32: "72.63", 33: "74.922", 34: "78.971", 35: "79.904", 36: "83.798", 37: "85.468",
    38: "87.62", 39: "88.906", 40: "91.224", 41: "92.906", 42: "95.95", 44: "101.07",
    45: "102.91", 46: "106.42", 47: "107.87", 48: "112.41", 49: "114.82", 50: "118.71",
    51: "121.76", 52: "127.6", 53: "126.9", 54: "131.29", 55: "132.91", 56: "137.33",
    57: "138.91", 58: "140.12", 59: "140.91", 60: "144.24", 62: "150.36", 63: "151.96",
    64: "157.25", 65: "158.93", 66: "162.5", 67: "164.93", 68: "167.26", 69: "168.93",
    70: "173.05", 71: "174.97", 72: "178.49", 73: "180.95", 74: "183.84", 75: "186.21",
    76: "190.23", 77: "192.22", 78: "195.08", 79: "196.97", 80: "200.59", 81: "204.38",
    82: "207.2", 83: "208.98", 90: "232.04", 91: "231.04", 92: "238.03",
}

# For an element without a standard atomic weight, the nuclide whose mass stands for it.
WEIGHT_NUCLIDES = {
    43: 98, 61: 145, 84: 209, 85: 210, 86: 222, 87: 223, 88: 226, 89: 227, 93: 237,
    94: 244, 95: 243, 96: 247, 97: 247, 98: 251, 99: 252, 100: 257, 101: 258, 102: 259,
    103: 262, 104: 267, 105: 268, 106: 271, 107: 272, 108: 270, 109: 276, 110: 281,
    111: 280, 112: 285, 113: 284, 114: 289, 115: 288, 116: 293, 117: 292, 118: 294,
}

# Elements 1-103 take every nuclide the package lists. Rutherfordium takes 253-263 from
# the package (its 264 is left out) and 266-268 from below; 105-118 have only the
# nuclide standing for the weight. Masses of the nuclides the package lacks come from
# the atomic mass evaluation; for these short-lived nuclides they are estimates from
# systematics.
LAST_ELEMENT_FROM_PACKAGE = 103
RF_FROM_PACKAGE = range(253, 264)
EXTRA_MASSES = {
    (104, 266): "266.11795", (104, 267): "267.12152", (104, 268): "268.12364",
    (105, 268): "268.125", (106, 271): "271.133", (107, 272): "272.138",
    (108, 270): "270.135", (109, 276): "276.151", (110, 281): "281.162",
    (111, 280): "280.164", (112, 285): "285.174", (113, 284): "284.178",
    (114, 289): "289.187", (115, 288): "288.192", (116, 293): "293",
    (117, 292): "292.208", (118, 294): "294",
}


def literal(text):
    """A C++ float literal of a decimal text."""
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def decimal(value):
    """The shortest decimal text of a package value (its published decimal)."""
    return repr(float(value))


def nuclides(z):
    """(mass number, mass text, abundance text) in ascending mass number."""
    if z <= LAST_ELEMENT_FROM_PACKAGE:
        element = periodictable.elements[z]
        return [(a, decimal(element[a].mass), decimal(element[a].abundance or 0.0))
                for a in sorted(element.isotopes)]
    rows = []
    if z == 104:
        element = periodictable.elements[z]
        rows += [(a, decimal(element[a].mass), "0.0") for a in RF_FROM_PACKAGE]
    rows += [(a, EXTRA_MASSES[(e, a)], "0.0") for (e, a) in sorted(EXTRA_MASSES) if e == z]
    return rows


def main():
    rows = []
    for z in range(1, 119):
        if z in STANDARD_WEIGHTS:
            rows.append((z, -1, STANDARD_WEIGHTS[z], "0.0"))
        for a, mass, abundance in nuclides(z):
            rows.append((z, a, mass, abundance))

    natural = sum(1 for r in rows if r[1] == -1)
    occurring = sum(1 for r in rows if r[1] != -1 and float(r[3]) > 0)
    assert len(STANDARD_WEIGHTS) + len(WEIGHT_NUCLIDES) == 118
    assert not set(STANDARD_WEIGHTS) & set(WEIGHT_NUCLIDES)
    assert (len(rows), natural, occurring) == (2980, 84, 288), (len(rows), natural, occurring)
    assert len(set((r[0], r[1]) for r in rows)) == len(rows)
    for z, a in WEIGHT_NUCLIDES.items():
        assert any(r[0] == z and r[1] == a for r in rows), (z, a)

    out = sys.stdout
    out.write("// Generated by tools/generate_isotope_table.py from the NIST compilation of atomic\n"
              "// weights and isotopic compositions (Debian python3-periodictable). Do not edit.\n"
              "#include \"molecule/element_isotope_table.h\"\n\n"
              "namespace velmor\n{\n")
    out.write("    const ElementIsotopeRow ELEMENT_ISOTOPE_ROWS[] = {\n")
    for z, a, mass, abundance in rows:
        out.write("        {%d, %d, %s, %s},\n" % (z, a, literal(mass), literal(abundance)))
    out.write("    };\n\n")
    out.write("    const int ELEMENT_ISOTOPE_ROW_COUNT = %d;\n\n" % len(rows))
    out.write("    const ElementWeightNuclide ELEMENT_WEIGHT_NUCLIDES[] = {\n")
    for z in sorted(WEIGHT_NUCLIDES):
        out.write("        {%d, %d},\n" % (z, WEIGHT_NUCLIDES[z]))
    out.write("    };\n\n")
    out.write("    const int ELEMENT_WEIGHT_NUCLIDE_COUNT = %d;\n" % len(WEIGHT_NUCLIDES))
    out.write("}\n")


if __name__ == "__main__":
    main()
