/*
 * Builds a tree from the lexemes of a chemical name, with a level's substituents placed before its
 * base chain. Call addBase first, then processParseResults, which hands the lexemes in turn to a
 * handler picked by token name. The handlers share _current, the node being filled, and
 * _startNewSubstituent, which tells the next locant to open a substituent instead of extending the
 * present one. Suffixes and closing brackets move _current back to a base or out a level, and a
 * locant may consume a suffix ahead of the loop. Refused grammar returns false, while mismatched
 * locant counts throw Error.
 */
#include "descriptors/name_tree_builder.h"

#include <string>

#include "descriptors/name_parse.h"
#include "molecule/element.h"

namespace velmor
{
    namespace
    {
        using Lexeme = MoleculeNameParser::Lexeme;

        constexpr int CARBON = 6;
        constexpr long long LAST_ELEMENT = 118;

        bool isSuffix(const Lexeme& lexeme)
        {
            return lexeme.token.name == "alkanes" && lexeme.token.type == MoleculeNameParser::suffixes;
        }

        bool isLocant(const Lexeme& lexeme)
        {
            return lexeme.token.type == MoleculeNameParser::locant;
        }

        // Values are small decimal numbers; a longer text is refused rather than overflowed.
        bool readNumber(const std::string& text, long long limit, long long& value)
        {
            value = 0;
            if (text.empty())
                return false;
            for (char c : text)
            {
                if (c < '0' || c > '9')
                    return false;
                // The limit is checked after each digit, so value is within it before the next
                // multiplication and can't overflow. With limit 118, "119" goes 1, 11, 119 and is
                // refused at the last digit.
                value = value * 10 + (c - '0');
                if (value > limit)
                    return false;
            }
            return true;
        }
    }

    MoleculeNameParser::TreeBuilder::TreeBuilder(Parse& parse) : _parse(parse)
    {
    }

    void MoleculeNameParser::TreeBuilder::addBase()
    {
        auto base = std::make_unique<FragmentNodeBase>();
        // The raw pointer is taken before the move empties the unique_ptr. The tree owns the node
        // from then on, and _current only refers to it.
        _current = base.get();
        _tree.currentRoot()->addNode(std::move(base));
    }

    MoleculeNameParser::FragmentNodeBase* MoleculeNameParser::TreeBuilder::_asBase(FragmentNode* node)
    {
        if (node == nullptr)
            return nullptr;
        // Substituents pass as well because their class extends the base class, so a stem or
        // multiplier can be stored in either kind of node. A root gives null.
        if (node->type != FragmentNode::FragmentNodeType::base && node->type != FragmentNode::FragmentNodeType::substituent)
            return nullptr;
        return static_cast<FragmentNodeBase*>(node);
    }

    MoleculeNameParser::FragmentNodeSubstituent* MoleculeNameParser::TreeBuilder::_asSubstituent(FragmentNode* node)
    {
        if (node == nullptr || node->type != FragmentNode::FragmentNodeType::substituent)
            return nullptr;
        return static_cast<FragmentNodeSubstituent*>(node);
    }

    MoleculeNameParser::FragmentNodeBase* MoleculeNameParser::TreeBuilder::_getCurrentBase() const
    {
        if (_current == nullptr)
            return nullptr;
        if (_current->type == FragmentNode::FragmentNodeType::base)
            return static_cast<FragmentNodeBase*>(_current);
        if (_current->parent == nullptr)
            return nullptr;
        // The base is found as the last child of the parent, which is why new substituents are
        // inserted before it and not appended.
        return _asBase(_current->parent->lastNode());
    }

    const MoleculeNameParser::Lexeme& MoleculeNameParser::TreeBuilder::_nextLexeme() const
    {
        // The end-of-stream lexeme is never handed out before the loop stops, so the
        // position always names an entry.
        return _parse.lexemes.at(_parse.currentLexeme);
    }

    bool MoleculeNameParser::TreeBuilder::_endsComponent(const Lexeme& lexeme) const
    {
        return lexeme.token.type == endOfStream || Parse::isBlank(lexeme);
    }

    bool MoleculeNameParser::TreeBuilder::processParseResults()
    {
        for (;;)
        {
            // Handlers use _current without testing it. A call made before addBase ends here with
            // a refusal.
            if (_current == nullptr)
                return false;
            Lexeme& lexeme = _parse.getNextLexeme();
            // _processLocant may already have applied this suffix or multiplier while looking
            // ahead, and applying it twice would change the structure.
            if (lexeme.processed)
                continue;
            const Token& token = lexeme.token;
            if (token.type == endOfStream)
                return true;
            if (token.type == noType || token.type == text)
                return false;

            bool ok = true;
            if (token.name == "alkanes")
            {
                if (token.type == bases)
                {
                    // The stem starts the substituent's group, so this is the point where
                    // "1,1,1-methylethane" throws: the commas set the flag and no numeral cleared
                    // it.
                    _checkLocantCount();
                    FragmentNodeBase* base = _asBase(_current);
                    long long value = 0;
                    if (base == nullptr || !readNumber(token.value, MAX_MULTIPLIER, value))
                        return false;
                    base->kind = FragmentNodeBase::BaseKind::chain;
                    // The stem only records its chain length and kind. Element and bond order wait
                    // for the suffix.
                    base->multipliers.push_back(static_cast<int>(value));
                }
                else if (token.type == suffixes)
                    ok = _processSuffix(lexeme);
            }
            else if (token.name == "multiplier")
                ok = _processMultiplier(lexeme);
            else if (token.name == "separator")
                ok = _processSeparator(lexeme);
            else if (token.name == "basicElement")
                ok = _processBasicElement(lexeme);
            else if (token.name == "flags")
                ok = _processFlags(lexeme);
            else if (token.name == "skeletal" && token.type == skeletal_prefix)
                ok = _processSkeletalPrefix(lexeme);
            else
                // A trivial name inside a longer name would be dropped from the structure:
                // refused, so no part of a name goes unused.
                ok = false;
            if (!ok)
                return false;
        }
    }

    // Applies the suffix to the current node, then moves _current to where the following text
    // belongs. _processLocant also calls this with a suffix that lies ahead, so _nextLexeme is not
    // necessarily the lexeme after the suffix.
    bool MoleculeNameParser::TreeBuilder::_processSuffix(Lexeme& lexeme)
    {
        _applySuffix(lexeme);
        // A closing bracket makes its own climb in _processSeparator. Climbing here too would
        // leave two levels for one bracket.
        if (_nextLexeme().token.type != closingBracket)
        {
            if (_current->type == FragmentNode::FragmentNodeType::substituent)
            {
                // After "2-methyl" in "2-methylbutane" the level's base becomes current again, so
                // that the stem "but" fills the main chain and not the substituent.
                _current = _getCurrentBase();
                if (_current == nullptr)
                    return false;
            }
            else if (!_upOneLevel())
                return false;
        }
        lexeme.processed = true;
        return true;
    }

    void MoleculeNameParser::TreeBuilder::_checkLocantCount() const
    {
        // A "," set the flag, and only a numeral giving the number of locants clears it: a
        // substituent whose group starts with the flag set has several locants and no
        // multiplier ("1,1,1-methylethane").
        if (_current == nullptr || _current->type != FragmentNode::FragmentNodeType::substituent)
            return;
        if (static_cast<const FragmentNodeSubstituent*>(_current)->expectFragmentMultiplier)
            throw Error("Locants and fragment multiplier don't match");
    }

    void MoleculeNameParser::TreeBuilder::_applySuffix(const Lexeme& lexeme)
    {
        _checkLocantCount();
        FragmentNodeBase* base = _asBase(_current);
        if (base == nullptr)
            throw Error("Can't get current level base node");
        // With a stem read first, the kind is already chain and stays so. A locant taken straight
        // to its suffix, as in "2-butene", has no stem in its node, which then marks the position
        // of a bond.
        if (base->kind == FragmentNodeBase::BaseKind::undetermined)
            base->kind = FragmentNodeBase::BaseKind::bondPosition;
        base->element = CARBON;
        base->symbol = "C";
        // A node without a stem or numeral counts as one, so the list is not empty once a suffix
        // has been applied.
        if (base->multipliers.empty())
            base->multipliers.push_back(1);
        const std::string& suffix = lexeme.lexeme;
        if (suffix == "ane" || suffix == "yl")
            base->bondOrder = 1;
        else if (suffix == "ene")
            base->bondOrder = 2;
        else if (suffix == "yne" || suffix == "yn")
            base->bondOrder = 3;

        if (_current->type == FragmentNode::FragmentNodeType::substituent)
        {
            FragmentNode* levelBase = _current->parent == nullptr ? nullptr : _current->parent->lastNode();
            if (levelBase == nullptr || levelBase->type != FragmentNode::FragmentNodeType::base)
                throw Error("Can't get current level base node");
            // The level's base may get no suffix of its own: in "2-butene" the "ene" is spent on
            // the locant's node and later skipped. Its carbon is therefore set here, since the
            // stem handler doesn't set an element.
            static_cast<FragmentNodeBase*>(levelBase)->element = CARBON;
            static_cast<FragmentNodeBase*>(levelBase)->symbol = "C";
            _startNewSubstituent = true;
        }
    }

    // Leaves a finished level for the base of the enclosing one. At the end of the stream, or at a
    // blank on the main chain, it succeeds without moving, because no more text belongs to this
    // component.
    bool MoleculeNameParser::TreeBuilder::_upOneLevel()
    {
        const Lexeme& next = _nextLexeme();
        if (next.token.type == endOfStream)
            return true;
        // A blank ends a component only on its main chain, not inside a bracket.
        if (Parse::isBlank(next) && _current->parent != nullptr &&
            _current->parent->type == FragmentNode::FragmentNodeType::root)
            return true;
        if (_current->type == FragmentNode::FragmentNodeType::base && _current->parent == nullptr)
            return false;
        _startNewSubstituent = true;
        // The parent is the node that holds the bracket and the grandparent is the enclosing
        // level. From a base inside a bracket under substituent S, this goes to S, then to S's
        // parent, and takes that level's last node, its base.
        if (_current->parent != nullptr && _current->parent->parent != nullptr)
        {
            _current = _asBase(_current->parent->parent->lastNode());
            return _current != nullptr;
        }
        _current = nullptr;
        return false;
    }

    // Handles numerals, which either confirm the number of locants or build up a chain length. The
    // flag expectFragmentMultiplier on the current substituent decides which of the two applies.
    bool MoleculeNameParser::TreeBuilder::_processMultiplier(Lexeme& lexeme)
    {
        long long value = 0;
        const int type = lexeme.token.type;
        if (type == group || type == ending || type == ringAssembly)
            // "bis", "kis", "bi"...: nothing builds with them, so the name is refused rather
            // than read as if the word were not there.
            return false;
        if (type != factor && type != basic)
            return false;
        if (!readNumber(lexeme.token.value, MAX_MULTIPLIER, value))
            return false;

        FragmentNodeSubstituent* substituent = _asSubstituent(_current);
        if (type == factor)
        {
            if (substituent != nullptr && substituent->expectFragmentMultiplier)
                substituent->expectFragmentMultiplier = false;
            else
            {
                FragmentNodeBase* base = _asBase(_current);
                if (base == nullptr)
                    return false;
                if (!base->multipliers.empty())
                {
                    // A factor scales the last entry: 3 followed by a factor of 10 becomes 30.
                    // Both operands are at most 100000, so the product fits a long long and is
                    // checked before it is narrowed to int.
                    const long long product = static_cast<long long>(base->multipliers.back()) * value;
                    if (product > MAX_MULTIPLIER)
                        return false;
                    base->multipliers.back() = static_cast<int>(product);
                }
                else
                    base->multipliers.push_back(static_cast<int>(value));
                base->kind = FragmentNodeBase::BaseKind::chain;
            }
        }
        else
        {
            if (substituent != nullptr && substituent->expectFragmentMultiplier)
            {
                // In "1,2-dimethyl" the two locants must meet the value 2 of "di"; "tri" in its
                // place would throw.
                if (value != static_cast<long long>(substituent->locants.size()))
                    throw Error("Locants and fragment multiplier don't match");
                // When a factor follows, the numeral isn't finished. The flag stays set so that
                // the factor clears it and isn't taken for a chain length.
                substituent->expectFragmentMultiplier = _nextLexeme().token.type == factor;
            }
            else
            {
                FragmentNodeBase* base = _asBase(_current);
                if (base == nullptr)
                    return false;
                // A basic numeral adds its own entry, unlike a factor, which multiplies the last
                // one.
                base->multipliers.push_back(static_cast<int>(value));
                base->kind = FragmentNodeBase::BaseKind::chain;
            }
        }
        lexeme.processed = true;
        return true;
    }

    bool MoleculeNameParser::TreeBuilder::_processSeparator(Lexeme& lexeme)
    {
        switch (lexeme.token.type)
        {
        case punctuation:
            if (Parse::isBlank(lexeme))
            {
                // A blank starts another component. addBase appends to the current root, so the
                // new root has to exist first.
                _tree.addRoot();
                addBase();
                _startNewSubstituent = true;
            }
            else if (lexeme.lexeme == ",")
            {
                FragmentNodeSubstituent* substituent = _asSubstituent(_current);
                if (substituent == nullptr)
                    return false;
                // A comma promises more than one locant. The flag stays until a numeral confirms
                // the count, and _checkLocantCount throws if the group begins before that. A comma
                // with no open substituent is refused.
                substituent->expectFragmentMultiplier = true;
            }
            lexeme.processed = true;
            return true;
        case openingBracket: {
            if (_nextLexeme().token.type == closingBracket)
                return false;
            _checkLocantCount();
            int nesting = 0;
            // Counts the current node and its ancestors, not the brackets themselves. A count of
            // 64 still opens a bracket and 65 refuses it.
            for (const FragmentNode* node = _current; node != nullptr; node = node->parent)
                nesting++;
            if (nesting > 2 * MAX_NESTING)
                return false;
            auto base = std::make_unique<FragmentNodeBase>();
            base->kind = FragmentNodeBase::BaseKind::chain;
            FragmentNode* added = base.get();
            // The bracket's content hangs under the current node as a level of its own, starting
            // with an empty base. _current moves into it, and the matching _upOneLevel brings it
            // back out.
            _current->addNode(std::move(base));
            _current = added;
            _startNewSubstituent = true;
            lexeme.processed = true;
            return true;
        }
        case closingBracket:
            if (!_upOneLevel())
                return false;
            lexeme.processed = true;
            return true;
        case locant:
            return _processLocant(lexeme);
        case prime:
            lexeme.processed = true;
            return true;
        default:
            return false;
        }
    }

    // Adds one locant to the current substituent, opening a new one if needed. Unless IUPAC_STRICT
    // is set, the last locant of a group also looks ahead to see whether the group numbers a
    // double or triple bond rather than a substituent. Zero and values over 100000 are refused.
    bool MoleculeNameParser::TreeBuilder::_processLocant(Lexeme& lexeme)
    {
        long long value = 0;
        if (!readNumber(lexeme.token.value, MAX_MULTIPLIER, value) || value == 0)
            return false;

        if (_startNewSubstituent)
        {
            FragmentNodeBase* levelBase = _getCurrentBase();
            if (levelBase == nullptr || _current->parent == nullptr)
                return false;
            auto created = std::make_unique<FragmentNodeSubstituent>();
            FragmentNode* substituent = created.get();
            // Inserting before the base keeps the base last in its level, as _getCurrentBase,
            // _applySuffix and _upOneLevel expect.
            if (!_current->parent->insertBefore(std::move(created), levelBase))
                return false;
            _current = substituent;
            // Further locants join this substituent until a suffix, bracket, blank or skeletal
            // prefix sets the flag again: "1,2" gives one node with locants 1 and 2.
            _startNewSubstituent = false;
        }

        FragmentNodeSubstituent* substituent = _asSubstituent(_current);
        if (substituent == nullptr)
            return false;
        substituent->locants.push_back(static_cast<int>(value));

        if (!(_parse.parser.getOptions() & IUPAC_STRICT))
        {
            // Locants written before the stem ("2-butene") may number the suffix's bond.
            std::vector<Lexeme>& lexemes = _parse.lexemes;
            const Lexeme& next = _nextLexeme();
            // Only the last locant of a group may look ahead, because the choice below depends on
            // the complete count.
            const bool more = (next.token.type == punctuation && next.lexeme == ",") || isLocant(next);
            if (!more)
            {
                size_t k = _parse.currentLexeme;
                for (;;)
                {
                    const Lexeme& examined = lexemes[k];
                    if (isSuffix(examined))
                        break;
                    // A skeletal prefix comes before the suffix, so the locants are its own and
                    // _processSkeletalPrefix will use them.
                    if (examined.token.type == skeletal_prefix)
                    {
                        lexeme.processed = true;
                        return true;
                    }
                    if (_endsComponent(examined))
                        return false;
                    // Another locant stands between this group and the suffix, so this group
                    // doesn't claim it. The test for the end of the stream comes first, which
                    // keeps k + 1 within the list.
                    if (isLocant(lexemes[k + 1]))
                    {
                        lexeme.processed = true;
                        return true;
                    }
                    k++;
                }
                Lexeme& suffix = lexemes[k];
                // "yl" names a substituent group, so in "2-methyl" the locant stays an attachment
                // position and the stem is read in the normal way.
                if (suffix.lexeme != "yl")
                {
                    // For "2-butene" the node with locant 2 takes "ene" at once and gets bond
                    // order 2. _current returns to the base, which "but" then fills, and the loop
                    // skips the processed "ene".
                    if (substituent->locants.size() == 1)
                        return _processSuffix(suffix);
                    Lexeme& before = lexemes[k - 1];
                    if (before.token.name == "multiplier" && before.token.type == basic)
                    {
                        // In "1,3-butadiene" the numeral "di" matches the two locants. It must be
                        // handled before the suffix, since _applySuffix throws while the flag is
                        // still set.
                        if (!_processMultiplier(before))
                            return false;
                        return _processSuffix(suffix);
                    }
                }
            }
        }
        lexeme.processed = true;
        return true;
    }

    bool MoleculeNameParser::TreeBuilder::_processBasicElement(Lexeme& lexeme)
    {
        if (_current->type != FragmentNode::FragmentNodeType::base)
            return false;
        const std::string& value = lexeme.token.value;
        const size_t separator = value.find('_');
        long long number = 0;
        // The value has the form number, underscore, symbol: "7_N" would give element 7 and symbol
        // N. A missing underscore, an empty number or one above 118 refuses the name.
        if (separator == std::string::npos || !readNumber(value.substr(0, separator), LAST_ELEMENT, number))
            return false;
        FragmentNodeBase* base = static_cast<FragmentNodeBase*>(_current);
        base->element = static_cast<int>(number);
        base->symbol = value.substr(separator + 1);
        base->kind = FragmentNodeBase::BaseKind::element;
        base->multipliers.push_back(1);
        lexeme.processed = true;
        return true;
    }

    bool MoleculeNameParser::TreeBuilder::_processFlags(Lexeme& lexeme)
    {
        if (lexeme.lexeme == "cyclo")
        {
            FragmentNodeBase* base = nullptr;
            if (_current->type == FragmentNode::FragmentNodeType::base)
                base = static_cast<FragmentNodeBase*>(_current);
            else if (_current->parent != nullptr)
                base = _asBase(_current->parent->lastNode());
            // A base can be made cyclic once; a second "cyclo" for it refuses the name.
            if (base == nullptr || base->cyclo)
                return false;
            base->cyclo = true;
            lexeme.processed = true;
            return true;
        }
        if (lexeme.lexeme == "cis" || lexeme.lexeme == "trans")
        {
            // The words are read but build no stereo: the structure is the same for both.
            if (_asBase(_current) == nullptr)
                return false;
            lexeme.processed = true;
            return true;
        }
        return false;
    }

    // Records the replacement of chain atoms by another element. The locants come from the current
    // substituent, or a new one with locant 1 is made, and afterwards the level's base is current
    // again for the stem.
    bool MoleculeNameParser::TreeBuilder::_processSkeletalPrefix(Lexeme& lexeme)
    {
        _checkLocantCount();
        if (_current->type != FragmentNode::FragmentNodeType::substituent)
        {
            // Without locants the prefix replaces atom 1.
            FragmentNodeBase* levelBase = _getCurrentBase();
            if (levelBase == nullptr || _current->parent == nullptr)
                return false;
            auto created = std::make_unique<FragmentNodeSubstituent>();
            created->locants.push_back(1);
            FragmentNode* substituent = created.get();
            if (!_current->parent->insertBefore(std::move(created), levelBase))
                return false;
            _current = substituent;
        }
        const std::string& value = lexeme.token.value;
        const size_t separator = value.find('_');
        if (separator == std::string::npos)
            return false;
        // _current is a substituent on both paths here, either from the locants or just created,
        // so the cast holds.
        FragmentNodeBase* replaced = static_cast<FragmentNodeBase*>(_current);
        replaced->symbol = value.substr(separator + 1);
        replaced->element = Element::fromString(replaced->symbol.c_str());
        replaced->kind = FragmentNodeBase::BaseKind::replacement;
        replaced->bondOrder = 1;
        replaced->multipliers.push_back(1);
        _current = _getCurrentBase();
        if (_current == nullptr)
            return false;
        // The next locant must open its own substituent; otherwise it would be added to the
        // positions of this replacement.
        _startNewSubstituent = true;
        lexeme.processed = true;
        return true;
    }
}
