// SequenceLoader: construction, the grid, and one-letter and FASTA sequences into a molecule
// of template atoms.
#include "biopolymer/sequence_loader.h"

#include <functional>
#include <memory>

#include "base/properties_map.h"
#include "base/scanner.h"
#include "biopolymer/monomer_template.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/monomer_templates.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/monomer_naming.h"

namespace velmor
{
    namespace
    {
        const char* const kFastaHeader = "FASTA_HEADER";

        bool inNumberRange(int c)
        {
            return c >= SequenceLoader::NUM_BEGIN && c < SequenceLoader::NUM_END;
        }

        // Builds the list shown in the error text: rejecting 1 and then ? gives "1,?".
        void appendRejected(std::string& rejected, char c)
        {
            if (!rejected.empty())
                rejected += ',';
            rejected += c;
        }
    }

    // The class is mixed in so that one alias used in two classes, such as A for a base and for an
    // amino acid, gives two different hashes.
    std::size_t SequenceLoader::TemplateKeyHash::operator()(const TemplateKey& key) const
    {
        return std::hash<std::string>()(key.second) * 31 + static_cast<std::size_t>(key.first);
    }

    SequenceLoader::SequenceLoader(Scanner& scanner, MonomerTemplateLibrary& library)
        : _scanner(scanner), _seq_id(0), _last_backbone_idx(-1), _row(-1), _col(0), _library(library),
          _generated_name_count(0), _cancellation(256)
    {
    }

    SequenceLoader::~SequenceLoader() = default;

    void SequenceLoader::_pollCancellation()
    {
        if (_cancellation.cancelled())
            throw Error("loading has been cancelled: %s", _cancellation.message());
    }

    // The match is exact, so "rna" throws like any unknown name.
    SequenceLoader::SeqType SequenceLoader::seqTypeByName(const std::string& name)
    {
        if (name == "DNA")
            return DNA;
        if (name == "RNA")
            return RNA;
        if (name == "PEPTIDE")
            return PEPTIDE;
        throw Error("Bad sequence type: %s", name.c_str());
    }

    // Columns run to the right and rows downwards in steps of 1.5: column 2 in row 2 lies at (3,
    // -3).
    Vec3f SequenceLoader::getBackboneMonomerPosition() const
    {
        return Vec3f(_col * 1.5f, _row * -1.5f, 0);
    }

    // A nucleotide chain moves down two rows because its bases hang one row below the sugars; a
    // peptide chain fills a single row. Setting _seq_id back to 0 is what keeps the next monomer
    // from being bonded to the previous chain.
    void SequenceLoader::_newChain(SeqType seqType)
    {
        _seq_id = 0;
        _col = 0;
        _row += seqType == PEPTIDE ? 1 : 2;
    }

    // Puts the first chain in row 0, so it is read without a call to _newChain.
    void SequenceLoader::_startGrid()
    {
        _seq_id = 0;
        _last_backbone_idx = -1;
        _row = 0;
        _col = 0;
    }

    // Reads plain or numbered text and passes its letters to addLetter. In plain text a space
    // starts a new chain and a line break does not: "ACG TT" gives chains of three and two. In
    // numbered text spaces and the digits that open a line are dropped, so "1 acg" followed by a
    // line "4 tt" is one chain of five. Rejected letters are gathered to the end of the input and
    // reported in one error.
    void SequenceLoader::_readLetters(SeqType seqType, const LetterSink& addLetter)
    {
        std::string rejected;
        bool atStart = true;
        bool numbered = false;
        bool lineStart = true;
        while (!_scanner.isEOF())
        {
            _pollCancellation();
            char c = _scanner.readChar();
            if (c == '\n' || c == '\r')
            {
                lineStart = true;
                continue;
            }
            if (atStart)
            {
                if (c == ' ' || c == '\t')
                    continue;
                // The first character that is neither blank nor a line break settles the form for
                // the whole input.
                numbered = inNumberRange(c);
                atStart = false;
            }
            if (numbered)
            {
                if (c == ' ')
                    continue;
                // lineStart stays true while only digits and spaces have been read, so a number of
                // several digits is skipped whole. A digit after a letter goes to addLetter.
                if (lineStart && inNumberRange(c))
                    continue;
                lineStart = false;
            }
            else if (c == ' ')
            {
                _newChain(seqType);
                continue;
            }
            addLetter(c, numbered, rejected);
        }
        if (!rejected.empty())
            throw Error("Invalid symbols in the sequence: %s", rejected.c_str());
    }

    // Splits FASTA text into comment, header and sequence lines and leaves their meaning to the
    // three callbacks. afterLine runs after every sequence line, empty ones included, but not
    // after headers or comments. Unlike _readLetters, it reports rejected letters at the end of
    // the line that holds them.
    void SequenceLoader::_readFastaLines(SeqType seqType, const std::function<void(const std::string&)>& onHeader,
                                         const std::function<void(char, std::string&)>& addLetter,
                                         const std::function<void()>& afterLine)
    {
        std::string line;
        while (!_scanner.isEOF())
        {
            _pollCancellation();
            _scanner.readLine(line);
            if (!line.empty() && line[0] == ';')
                continue;
            if (!line.empty() && line[0] == '>')
            {
                // A chain without monomers is reused, so the first header, or one that follows
                // another header, does not leave an empty row.
                if (_seq_id != 0)
                    _newChain(seqType);
                _last_backbone_idx = -1;
                onHeader(line);
                continue;
            }
            std::string rejected;
            for (char c : line)
            {
                _pollCancellation();
                // Gap signs are dropped and take up neither a column nor a sequence number.
                if (c == '-')
                    continue;
                addLetter(c, rejected);
            }
            if (!rejected.empty())
                throw Error("Invalid symbols in the sequence: %s", rejected.c_str());
            afterLine();
        }
    }

    void SequenceLoader::loadSequence(BaseMolecule& mol, const std::string& seqTypeName)
    {
        loadSequence(mol, seqTypeByName(seqTypeName));
    }

    void SequenceLoader::loadFasta(BaseMolecule& mol, const std::string& seqTypeName)
    {
        loadFasta(mol, seqTypeByName(seqTypeName));
    }

    // Clears mol and adds one monomer per accepted letter. Input with rejected letters throws only
    // after all of it has been read, so mol then holds the accepted ones.
    void SequenceLoader::loadSequence(BaseMolecule& mol, SeqType seqType)
    {
        _startGrid();
        mol.clear();
        _readLetters(seqType, [&](char c, bool numbered, std::string& rejected) {
            // Numbered lines may be written in lower case.
            if (numbered && c >= CHAR_LOWERCASE_BEGIN && c < CHAR_LOWERCASE_END)
                c = static_cast<char>(c - CHAR_SHIFT_CONVERT);
            if (!_addMonomer(mol, c, seqType))
                appendRejected(rejected, c);
        });
    }

    void SequenceLoader::loadFasta(BaseMolecule& mol, SeqType seqType)
    {
        _startGrid();
        // Holds the header until a sequence line has been read; afterLine then files it under
        // recordIndex and empties it, so the further lines of the record file nothing.
        PropertiesMap pending;
        int recordIndex = 0;
        auto onHeader = [&](const std::string& header) {
            pending.insert(kFastaHeader, header);
            // The first header meets no atoms and keeps index 0; once its record has added some,
            // the next header moves on to 1.
            if (mol.vertexCount() > 0)
                recordIndex++;
        };
        auto addLetter = [&](char c, std::string& rejected) {
            // In a peptide a star ends the chain, and what follows starts a new row within the
            // same record. A star before the first atom is treated as an ordinary letter.
            if (c == '*' && seqType == PEPTIDE && mol.vertexCount() > 0)
                _newChain(seqType);
            else if (!_addMonomer(mol, c, seqType))
                appendRejected(rejected, c);
        };
        auto afterLine = [&]() {
            if (pending.is_empty())
                return;
            // A record whose lines added no atoms leaves the index where it was; the
            // next record then takes the next free one instead of colliding.
            while (mol.properties().find(recordIndex))
                recordIndex++;
            mol.properties().insert(recordIndex).copy(pending);
            pending.clear();
        };
        _readFastaLines(seqType, onHeader, addLetter, afterLine);
        if (mol.properties().size() == 0)
            throw Error("Invalid FASTA: no '>' headers");
    }

    // Adds one residue or nucleotide at the end of the current chain. Returns false for a letter
    // without a built-in template; no atom has been added by then and the counters have not moved,
    // so the caller can note the letter and read on.
    bool SequenceLoader::_addMonomer(BaseMolecule& mol, char letter, SeqType seqType)
    {
        const MonomerClass monomerClass = seqType == PEPTIDE ? MonomerClass::AminoAcid : MonomerClass::Base;
        const std::string alias(1, letter);
        if (_added_templates.count(TemplateKey(monomerClass, alias)) == 0 && !_addTemplate(mol, alias, monomerClass))
            return false;
        if (seqType != PEPTIDE)
        {
            // The first nucleotide of a chain needs only the sugar, and the phosphate first
            // appears between the first and the second, so input of a single letter gets no
            // phosphate template.
            if (_seq_id == 0)
                _addMonomerTemplate(mol, MonomerClass::Sugar, seqType == RNA ? "R" : "dR");
            else if (_seq_id == 1)
                _addMonomerTemplate(mol, MonomerClass::Phosphate, "P");
        }
        // Raised before the atoms are made: numbers start at 1, and _seq_id > 1 means that the
        // chain already has a monomer to bond to.
        _seq_id++;
        if (seqType == PEPTIDE)
            _addAminoAcid(mol, letter);
        else
            _addNucleotide(mol, alias, seqType == RNA ? "R" : "dR", "P", true);
        // For nucleotides this is the second step, as _addNucleotide has already moved one column
        // for the phosphate. The sugars of "AC" thus stand at x = 0 and 3, with the phosphate at
        // 1.5.
        _col++;
        return true;
    }

    void SequenceLoader::_addAminoAcid(BaseMolecule& mol, char letter)
    {
        const Vec3f position = getBackboneMonomerPosition();
        const std::string label = expandMonomerAlias("AA", std::string(1, letter));
        const int atom = _addTemplateAtom(mol, label.c_str(), "AA", _seq_id);
        mol.setAtomXyz(atom, position);
        if (_seq_id > 1)
        {
            // An amino acid is a single atom, so the previous residue is the atom just before this
            // one. The bond runs from its "Br" to the "Al" of the new residue.
            mol.asMolecule().addBond_Silent(atom - 1, atom, 1);
            mol.setTemplateAtomAttachmentOrder(atom - 1, atom, "Br");
            mol.setTemplateAtomAttachmentOrder(atom, atom - 1, "Al");
        }
    }

    // Adds a sugar, its base unless that is empty, and a phosphate placed in one of three ways:
    // none, before the sugar or after it. _last_backbone_idx carries the open end of the backbone
    // from one call to the next and must end up on the last sugar or phosphate, never on a base,
    // or the next nucleotide would be bonded to the wrong atom.
    void SequenceLoader::_addNucleotide(BaseMolecule& mol, std::string base, const std::string& sugar,
                                        const std::string& phosphate, bool phosphateBeforeSugar)
    {
        const Vec3f position = getBackboneMonomerPosition();
        const int s = _addTemplateAtom(mol, sugar.c_str(), "SUGAR", _seq_id);
        mol.setAtomXyz(s, position);
        if (!base.empty())
        {
            const int b = _addTemplateAtom(mol, base.c_str(), "BASE", _seq_id);
            mol.setAtomXyz(b, Vec3f(position.x, position.y - 1.5f, 0));
            _addTemplateBond(mol, s, b, true);
        }
        if (phosphate.empty())
        {
            // Without a phosphate the sugar is bonded straight to the open end, and _col is left
            // for the caller to move.
            if (_last_backbone_idx >= 0)
                _addTemplateBond(mol, _last_backbone_idx, s, false);
            _last_backbone_idx = s;
        }
        else if (phosphateBeforeSugar)
        {
            if (_seq_id > 1)
            {
                // The linking phosphate belongs to the nucleotide before it and takes that one's
                // number. "ACG" gives three sugars, three bases and two phosphates numbered 1 and
                // 2; the last sugar stays the open end.
                const int p = _addTemplateAtom(mol, phosphate.c_str(), "PHOSPHATE", _seq_id - 1);
                mol.setAtomXyz(p, Vec3f(position.x - 1.5f, position.y, 0));
                _addTemplateBond(mol, _last_backbone_idx, p, false);
                _addTemplateBond(mol, p, s, false);
            }
            _col++;
            _last_backbone_idx = s;
        }
        else
        {
            // Here the phosphate closes its own nucleotide: it shares the number, stands to the
            // right of the sugar and becomes the open end that the next sugar is bonded to.
            const int p = _addTemplateAtom(mol, phosphate.c_str(), "PHOSPHATE", _seq_id);
            mol.setAtomXyz(p, Vec3f(position.x + 1.5f, position.y, 0));
            if (_last_backbone_idx >= 0)
                _addTemplateBond(mol, _last_backbone_idx, s, false);
            _addTemplateBond(mol, s, p, false);
            _last_backbone_idx = p;
            _col++;
        }
        if (_last_backbone_idx < 0)
            _last_backbone_idx = s;
    }

    int SequenceLoader::_addTemplateAtom(BaseMolecule& mol, const char* alias, const char* templateClass, int seqId)
    {
        const int atom = mol.asMolecule().addTemplateAtom(alias);
        mol.setTemplateAtomClass(atom, templateClass);
        mol.setTemplateAtomSeqid(atom, seqId);
        return atom;
    }

    // The order of left and right matters: left gives its "Br", or "Cx" when the bond branches off
    // to a base, and right always gives its "Al".
    void SequenceLoader::_addTemplateBond(BaseMolecule& mol, int left, int right, bool branch)
    {
        mol.asMolecule().addBond_Silent(left, right, 1);
        mol.setTemplateAtomAttachmentOrder(left, right, branch ? "Cx" : "Br");
        mol.setTemplateAtomAttachmentOrder(right, left, "Al");
    }

    // Looks in the MonomerTemplates table and not in _library, so one-letter and FASTA input does
    // not depend on the library that the caller passed.
    bool SequenceLoader::_builtinTemplate(MonomerClass monomerClass, const std::string& alias, TGroup& out) const
    {
        return MonomerTemplates::getMonomerTemplate(monomerClass, alias, out);
    }

    bool SequenceLoader::_addTemplate(BaseMolecule& mol, std::string alias, MonomerClass monomerClass)
    {
        const int index = mol.tgroups.addTGroup();
        TGroup& group = mol.tgroups.getTGroup(index);
        if (!_builtinTemplate(monomerClass, alias, group))
            return false;
        group.template_id = index + 1;
        _added_templates.emplace(monomerClass, alias);
        return true;
    }

    // Used for the sugar and phosphate of the backbone. The group has to exist before the lookup
    // can fill it, so it is removed again when no template is found. No key goes into
    // _added_templates.
    bool SequenceLoader::_addMonomerTemplate(BaseMolecule& mol, MonomerClass monomerClass, const std::string& alias)
    {
        const int index = mol.tgroups.addTGroup();
        TGroup& group = mol.tgroups.getTGroup(index);
        if (!_builtinTemplate(monomerClass, alias, group))
        {
            mol.tgroups.remove(index);
            return false;
        }
        group.template_id = index + 1;
        return true;
    }

    // True means that the template is in the molecule, whether it was added now or earlier.
    bool SequenceLoader::checkAddTemplate(BaseMolecule& mol, MonomerClass monomerClass, std::string alias)
    {
        if (_added_templates.count(TemplateKey(monomerClass, alias)) != 0)
            return true;
        return _addTemplate(mol, alias, monomerClass);
    }

    void SequenceLoader::checkAddTemplate(BaseMolecule& mol, const MonomerTemplate& monomerTemplate)
    {
        const std::string alias = monomerTemplate.hasStringProp(MonomerTemplate::ALIAS)
                                      ? monomerTemplate.getStringProp(MonomerTemplate::ALIAS)
                                      : std::string();
        TemplateKey key(monomerTemplate.monomerClass(), alias);
        if (_added_templates.count(key) != 0)
            return;
        // Built before a group is added, so a template that fails to convert leaves no empty group
        // in mol. The key is recorded last for the same reason: a failed template does not count
        // as added.
        std::unique_ptr<TGroup> built = monomerTemplate.getTGroup(false);
        const int index = mol.tgroups.addTGroup();
        TGroup& group = mol.tgroups.getTGroup(index);
        group.copy(*built);
        group.template_id = index + 1;
        group.idt_alias_base.readString(monomerTemplate.idtAlias().getBase().c_str(), true);
        _added_templates.insert(std::move(key));
    }
}
