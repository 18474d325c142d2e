// SmilesSaver: atom text, hydrogen counts and aromatic flags.
#include <cctype>
#include <cstring>

#include "base/output.h"
#include "formats/query_counts.h"
#include "formats/smiles_saver.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/valence_model.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // Element numbers written in lower case when aromatic. Besides the classic aromatic
    // symbols this holds B, Si and Te, so that an aromatic ring containing them is read
    // back aromatic ("b", "[si]", "[te]") instead of as a broken Kekule structure.
    const int LOWERCASE_ELEMENTS[] = {5, 6, 7, 8, 14, 15, 16, 33, 34, 52};
    constexpr int LOWERCASE_COUNT = sizeof(LOWERCASE_ELEMENTS) / sizeof(LOWERCASE_ELEMENTS[0]);

    // parseQueryAtom kinds.
    enum
    {
        // The numbers must stay equal to what QueryMolecule::parseQueryAtom returns, because its
        // plain int result is compared with them here and in writeSpecialAtom.
        KIND_ANY_NOT_H = 1,
        KIND_HALOGEN = 2,
        KIND_HETERO = 3,
        KIND_METAL = 4,
        KIND_ANY = 5,
        KIND_HALOGEN_H = 6,
        KIND_HETERO_H = 7,
        KIND_METAL_H = 8,
        KIND_LIST = 9,
        KIND_NOT_LIST = 10
    };
}

// Fills the per-atom records that _writeAtom and _hydrogenCountWanted read, so it has to run
// before either of them, and after the flags of left-out atoms are set. Pseudo, template and
// R-site atoms of a plain molecule keep a count of 0.
void SmilesSaver::_calcHydrogensAndAromaticity()
{
    // One body for both kinds of molecule: through Molecule (a final class) the atom
    // questions of the plain case are direct inline calls instead of virtual ones.
    auto run = [this](auto& mol, bool query) {
        const int vertexEnd = mol.vertexEnd();
        const int* const ignored = _ignored_atoms;
        _WriterAtom* const atoms = _atoms.ptr();
        for (int i = mol.vertexBegin(); i != vertexEnd; i = mol.vertexNext(i))
        {
            int count = 0;
            if (query)
                count = saverHydrogenCount(*_bmol, i, mol.getAtomNumber(i), mol.getAtomCharge(i));
            else if (!mol.isPseudoAtom(i) && !mol.isTemplateAtom(i) && !mol.isRSite(i))
                count = _mol->getImplicitH_NoThrow(i, -1);
            _WriterAtom& record = atoms[i];
            record.implicit_h = count;

            // An unknown count stays negative and gets no left-out hydrogens added: -1 plus one
            // hydrogen would give 0 and pass for a known count.
            int left = 0;
            if (_any_ignored && count >= 0)
            {
                const Vertex& vertex = mol.getVertex(i);
                for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
                {
                    const int h = vertex.neiVertex(k);
                    // Counts plain hydrogens alone; a left-out neighbour with an isotope is not
                    // folded into the count, which could not express it.
                    if (ignored[h] != 0 && mol.getAtomNumber(h) == 1 && mol.getAtomIsotope(h) == 0)
                        left++;
                }
                count += left;
            }
            // With 2 implicit hydrogens and 1 left out, the record holds implicit_h 2, ignored_h 1
            // and hcount 3.
            record.ignored_h = left;
            record.hcount = count;

            // The flags are raised here but not cleared, so the records must arrive with both
            // false. An aromatic atom of an element outside the table is aromatic but keeps its
            // capital symbol.
            if (mol.getAtomAromaticity(i) == 1)
            {
                record.aromatic = true;
                if (mol.atomNumberBelongs(i, LOWERCASE_ELEMENTS, LOWERCASE_COUNT))
                    record.lowercase = true;
            }
        }
    };
    if (_qmol != nullptr)
        run(*_bmol, true);
    else
        run(*_mol, false);
}

// The same test that sets the lowercase flag in _calcHydrogensAndAromaticity, asked of the
// molecule directly so that it needs no records. Change the two together, or the bonds judged with
// it will disagree with the symbols written.
bool SmilesSaver::_lowercaseAtom(BaseMolecule& mol, int atom)
{
    return mol.getAtomAromaticity(atom) == 1 && mol.atomNumberBelongs(atom, LOWERCASE_ELEMENTS, LOWERCASE_COUNT);
}

// A single charge is the bare sign and zero writes nothing: 2 gives "+2", -1 gives "-", -3 gives
// "-3". The value is printed as it comes, so _writeAtom turns -100 into 0 beforehand.
void SmilesSaver::_writeCharge(int charge) const
{
    if (charge > 1)
        _output.printf("+%d", charge);
    else if (charge < -1)
        _output.printf("-%d", -charge);
    else if (charge == 1)
        _output.writeChar('+');
    else if (charge == -1)
        _output.writeChar('-');
}

void SmilesSaver::_writeChirality(int chirality) const
{
    if (chirality == 1)
        _output.writeChar('@');
    else if (chirality > 0)
        _output.writeString("@@");
}

void SmilesSaver::_writeAtom(int atom, bool aromatic, bool lowercase, int chirality) const
{
    (void)aromatic;
    // Through Molecule (a final class) the atom questions are direct inline calls.
    auto write = [&](auto& mol) {

        if (mol.isRSite(atom))
        {
            // An R-site that allows several groups is written with the first of them alone. One
            // with no bits set takes the other branch, so the list is not indexed without an
            // entry.
            if (rsite_numbers_as_maps && mol.getRSiteBits(atom) != 0)
            {
                Array<int> allowed;
                mol.getAllowedRGroups(atom, allowed);
                _output.printf("[*:%d]", allowed[0]);
            }
            else
                _output.writeString("[*]");
            return;
        }

        // The raw charge is kept beside the written one: -100 is written as no charge, yet
        // _hydrogenCountWanted still sees it as different from 0.
        const int storedCharge = mol.getAtomCharge(atom);
        int charge = storedCharge;
        if (charge == -100)
            charge = 0;

        // Tested before the element number is asked for, so these atoms become a star that keeps
        // its charge and chirality mark.
        if (mol.isPseudoAtom(atom) || mol.isTemplateAtom(atom))
        {
            _writeStarAtom(chirality, charge);
            return;
        }

        const int number = mol.getAtomNumber(atom);
        if (number >= 1)
        {
            const int isotope = mol.getAtomIsotope(atom);
            int aam = 0;
            // The map array may be shorter than the atom range; atoms past its end have no map.
            if (write_atom_maps && atom < mol.aamArray.size())
                aam = mol.aamArray[atom];

            bool brackets = chirality > 0 || charge != 0 || isotope > 0 || aam > 0;
            if (!brackets && !QueryMolecule::isOrganicSubset(number))
                brackets = true;

            // A reader takes a bracketed atom without H as having no hydrogens, so the count has
            // to be found once brackets are certain. -1 means there is no count to write.
            int h = -1;
            bool needed = false;
            if (_mol != nullptr)
            {
                // An atom already in brackets gets its count whatever the answer (see below),
                // so the question is only asked for atoms that could stay bare.
                if (brackets || _hydrogenCountWanted(atom, number, storedCharge))
                {
                    h = _atoms[atom].hcount;
                    needed = true;
                }
            }
            else
            {
                // For a query atom the computed count is the fallback, and a total hydrogen count
                // fixed by the query replaces it.
                h = _atoms[atom].hcount;
                int sure = 0;
                if (_qmol->getAtom(atom).sureValue(QueryMolecule::OP_ATOM_TOTAL_H, sure))
                    h = sure;
            }
            if (h >= 0)
                brackets = true;
            if (_mol != nullptr && brackets && h == -1)
            {
                h = _atoms[atom].hcount;
                needed = true;
            }
            if (_mol != nullptr && needed && h < 0)
            {
                if (!tolerate_unknown_hcount)
                {
                    // Called first so that an error of its own, if it raises one, reaches the
                    // caller; the general message below covers the case where it returns.
                    _mol->getImplicitH(atom);
                    throw Error("unsure hydrogen count on atom #%d, element %s, charge %d, connectivity %d", atom,
                                Element::toString(number), charge, _mol->getAtomConnectivity_noImplH(atom));
                }
            }

            if (chirality > 0 && h >= 2 && charge == 0 && isotope <= 0 && aam <= 0)
            {
                brackets = false;
                chirality = 0;
                h = -1;
            }

            const char* symbol = Element::toString(number);
            // Zero-filled with room for three letters, so the text is terminated whatever the
            // symbol's length.
            char text[4] = {0, 0, 0, 0};
            for (int k = 0; k < 3 && symbol[k] != 0; k++)
                text[k] = lowercase ? static_cast<char>(std::tolower(static_cast<unsigned char>(symbol[k]))) : symbol[k];

            if (!brackets)
            {
                _output.writeString(text);
                return;
            }
            // SMILES fixes the order of the parts: isotope, symbol, chirality, hydrogens, charge,
            // map. Carbon with isotope 13, chirality 1, one hydrogen and map 2 becomes
            // "[13C@H:2]".
            _output.writeChar('[');
            if (isotope > 0)
                _output.printf("%d", isotope);
            _output.writeString(text);
            // An atom with two or more hydrogens has identical neighbours and cannot be a
            // tetrahedral centre, so its mark is dropped while the count stays.
            if (chirality > 0 && h < 2)
                _writeChirality(chirality);
            if (h > 1)
                _output.printf("H%d", h);
            else if (h == 1)
                _output.writeChar('H');
            _writeCharge(charge);
            if (aam > 0)
                _output.printf(":%d", aam);
            _output.writeChar(']');
            return;
        }

        if (_qmol != nullptr)
        {
            // The star alone does not tell which kind of special atom it is; writeSpecialAtom
            // supplies the tag for that.
            if (QueryMolecule::queryAtomIsSpecial(*_qmol, atom))
            {
                _output.writeChar('*');
                return;
            }
            int value = 0;
            if (_qmol->getAtom(atom).sureValueInv(QueryMolecule::OP_ATOM_ELEMENT, value) && value == 1)
            {
                _writeStarAtom(chirality, charge);
                return;
            }
            Array<int> list;
            // A star would silently lose the list, so both plain and negated lists are refused;
            // other kinds fall through to the star.
            const int kind = QueryMolecule::parseQueryAtom(*_qmol, atom, list);
            if (kind == KIND_LIST || kind == KIND_NOT_LIST)
                throw Error("atom list can be used only with smarts_mode");
        }
        _output.writeChar('*');
    };
    if (_mol != nullptr)
        write(*_mol);
    else
        write(*_bmol);
}

// Molecule::shouldWriteHCountEx(molecule, atom, left-out hydrogens) for an element atom of
// a plain molecule (not a pseudo, template or R-site atom), answered from what this save
// has computed already: the implicit hydrogen count and the aromatic flag. The questions
// that cannot change the answer are not asked: the aromatic connectivity of a carbon with
// at most three bonds (only a carbon with more than three counts) and the five-valent
// nitrogen test of any other element.
bool SmilesSaver::_hydrogenCountWanted(int atom, int number, int charge) const
{
    Molecule& mol = *_mol;
    // A bare symbol is read as filled up to its normal valence, which would lose the radical.
    if (mol.getAtomRadical_NoThrow(atom, -1) >= 1)
        return true;

    if (_atoms[atom].aromatic)
    {
        // Aromatic atoms other than neutral carbon and oxygen state their count: an uncharged ring
        // nitrogen comes out as "[n]" or "[nH]", which a reader could not otherwise tell apart.
        if (!((number == 6 || number == 8) && charge == 0))
            return true;
        if (number == 8 || mol.getVertex(atom).degree() > 3)
        {
            int aromaticBonds, minConnectivity;
            mol.calcAromaticAtomConnectivity(atom, aromaticBonds, minConnectivity);
            if (number == 8 && minConnectivity != 2)
                return true;
            if (number == 6 && minConnectivity > 3)
                return true;
        }
    }

    const int ignored = _atoms[atom].ignored_h;
    const int hydrogens = _atoms[atom].implicit_h;
    const int given = hydrogens < 0 ? hydrogens : hydrogens + ignored;

    int expected;
    // Decided before the unknown-count test, so such a nitrogen with an unknown count still
    // differs from 0 and is reported as wanted.
    if (number == 7 && mol.isNitrogenV5(atom))
        expected = 0;
    else
    {
        if (given < 0)
            return false;
        // Left-out hydrogens are still bonds in the molecule, so they move from connectivity to
        // hydrogens. A methyl carbon with three of them has connectivity 4 - 3 = 1 and given 3,
        // the expected count, and stays a bare "C".
        const int connectivity = mol.getAtomConnectivity_noImplH(atom) - ignored;
        if (connectivity < 0)
            return false;
        // Where the model has no answer, a reader could not derive the count either, so it is
        // written.
        if (!_expectedHydrogens(number, charge, connectivity, expected))
            return true;
    }
    return given != expected;
}

bool SmilesSaver::_expectedHydrogens(int number, int charge, int connectivity, int& expected) const
{
    // An answer the model flags as incorrect counts as no answer.
    auto ask = [&]() {
        int valence;
        bool incorrect = false;
        return ValenceModel::instance(_mol->getValenceMode())
                   .calcValence(number, charge, 0, connectivity, valence, expected, false, &incorrect) &&
               !incorrect;
    };
    // Questions whose parts do not fit the packed form are always asked.
    if (number < 0 || number > 255 || charge < -128 || charge > 127 || connectivity > 255)
        return ask();
    // Each part has its own 8 bits, so different triples give different keys, none equal to the
    // initial -1. Connectivity must not be negative, which the caller ensures. Number 7, charge 1,
    // connectivity 4 gives 491780. The valence mode is not in the key, so stored answers hold only
    // while it is unchanged.
    const int question = (number << 16) | ((charge + 128) << 8) | connectivity;
    // The mask works because the table size is a power of two, and it also brings a negative sum
    // into range. The triple above lands in slot 62 & 31 = 30; a colliding question simply
    // replaces the entry.
    _ValenceAnswer& answer = _valence_answers[(number * 7 + connectivity * 3 + charge) & (VALENCE_ANSWERS - 1)];
    if (answer.question != question)
    {
        answer.question = question;
        answer.known = ask();
        answer.expected = expected;
    }
    expected = answer.expected;
    return answer.known;
}

// Writes to the given output, not to _output. A plain molecule, and kinds without a case such as
// lists, write nothing.
void SmilesSaver::writeSpecialAtom(int atom, Output& output)
{
    if (_qmol == nullptr)
        return;
    Array<int> list;
    const int kind = QueryMolecule::parseQueryAtom(*_qmol, atom, list);
    switch (kind)
    {
    case KIND_HALOGEN:
        output.writeString("X_p");
        break;
    case KIND_HETERO:
        output.writeString("Q_e");
        break;
    case KIND_METAL:
        output.writeString("M_p");
        break;
    case KIND_ANY: {
        // An atom of the "any" kind is told apart by its alias: exactly "*" gives star_e, while
        // another alias or none gives AH_p.
        const char* alias = _qmol->isAlias(atom) ? _qmol->getAlias(atom) : nullptr;
        if (alias != nullptr && std::strcmp(alias, "*") == 0)
            output.writeString("star_e");
        else
            output.writeString("AH_p");
        break;
    }
    case KIND_HALOGEN_H:
        output.writeString("XH_p");
        break;
    case KIND_HETERO_H:
        output.writeString("QH_p");
        break;
    case KIND_METAL_H:
        output.writeString("MH_p");
        break;
    default:
        break;
    }
}

// "*" alone, or in brackets when it carries a chirality mark or a charge.
void SmilesSaver::_writeStarAtom(int chirality, int charge) const
{
    if (chirality == 0 && charge == 0)
    {
        _output.writeChar('*');
        return;
    }
    // Chirality goes before charge, as in element brackets: chirality 2 with charge -1 gives
    // "[*@@-]".
    _output.writeString("[*");
    _writeChirality(chirality);
    _writeCharge(charge);
    _output.writeChar(']');
}
