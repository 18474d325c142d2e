// Test helper: a compact text form of constraint trees, so that test tables can state a
// tree in one line and compare trees by their text.
//   atoms:  none, any, el6, ch-1, ch-1..1, iso13, rad2, val4, conn3, bos4, th2, ih1..100,
//           subst2, ring2, small6, rb2, unsat1, arom1, rs4, pi1, pseudo:Ab, templ:Gly,
//           and(...), or(...), not(...)
//   bonds:  none, bany, ord1, ord1/1 (order with direction), top1, and(...), or(...), not(...)
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "search/query_molecule.h"

namespace query_tree_text
{
    using velmor::QueryMolecule;
    using Atom = QueryMolecule::Atom;
    using Bond = QueryMolecule::Bond;

    // One table serves both directions: Reader takes the name as a prefix and dump writes it back,
    // so an entry added here can be read and printed at once. The order matters to reading only,
    // because dump looks an entry up by type.
    struct AtomKind
    {
        const char* name;
        int type;
    };

    // Longer names first where one is a prefix of another.
    inline const AtomKind ATOM_KINDS[] = {
        {"el", QueryMolecule::OP_ATOM_ELEMENT},
        {"chir", QueryMolecule::OP_ATOM_CHIRALITY},
        {"ch", QueryMolecule::OP_ATOM_CHARGE},
        {"iso", QueryMolecule::OP_ATOM_ISOTOPE},
        {"rad", QueryMolecule::OP_ATOM_RADICAL},
        {"val", QueryMolecule::OP_ATOM_VALENCE},
        {"conn", QueryMolecule::OP_ATOM_CONNECTIVITY},
        {"bos", QueryMolecule::OP_ATOM_BOND_ORDER_SUM},
        {"th", QueryMolecule::OP_ATOM_TOTAL_H},
        {"ih", QueryMolecule::OP_ATOM_IMPLICIT_H},
        {"substd", QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN},
        {"subst", QueryMolecule::OP_ATOM_SUBSTITUENTS},
        {"ring", QueryMolecule::OP_ATOM_RING_COUNT},
        {"small", QueryMolecule::OP_ATOM_SMALLEST_RING},
        {"rbd", QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN},
        {"rb", QueryMolecule::OP_ATOM_RING_BONDS},
        {"unsat", QueryMolecule::OP_ATOM_UNSATURATION},
        {"arom", QueryMolecule::OP_ATOM_AROMATICITY},
        {"rs", QueryMolecule::OP_ATOM_RSITE},
        {"pi", QueryMolecule::OP_ATOM_PI_BONDED},
        {"hl", QueryMolecule::OP_HIGHLIGHTING},
    };

    // A recursive descent reader over one C string. atom() and bond() call themselves through
    // _children for nested operators, and all of them advance the same _p, so each call must leave
    // _p just behind what it has consumed.
    class Reader
    {
    public:
        // Only the pointer is kept, so the text must outlive the reader.
        explicit Reader(const char* text) : _p(text)
        {
        }

        std::unique_ptr<Atom> atom()
        {
            // The bracket is part of the operator word, which keeps "or(" apart from "ord1" and
            // "not(" from "none". The first letter is then enough to choose the node type.
            for (const char* op : {"and(", "or(", "not("})
                if (_take(op))
                {
                    auto node = std::make_unique<Atom>();
                    node->type = op[0] == 'a' ? QueryMolecule::OP_AND
                                 : op[0] == 'o' ? QueryMolecule::OP_OR
                                                : QueryMolecule::OP_NOT;
                    // The nested call continues at the shared position, so children are added in
                    // the order written: "and(el6,not(ch1))" gives an element node and then a NOT
                    // node holding the charge.
                    _children([&] { node->children.add(atom()); });
                    return node;
                }
            if (_take("none"))
                return std::make_unique<Atom>();
            if (_take("any"))
            {
                auto node = std::make_unique<Atom>();
                node->type = QueryMolecule::OP_ATOM_ANY;
                return node;
            }
            // The temporary string lives until the end of the full expression, so the pointer from
            // c_str() is valid throughout the constructor call.
            if (_take("pseudo:"))
                return std::make_unique<Atom>(QueryMolecule::OP_ATOM_PSEUDO, _word().c_str());
            if (_take("templ:"))
                return std::make_unique<Atom>(QueryMolecule::OP_ATOM_TEMPLATE, _word().c_str());
            for (const AtomKind& kind : ATOM_KINDS)
                if (_take(kind.name))
                {
                    // The two numbers are read in separate statements because the evaluation order
                    // of function arguments is unspecified. "ch-1..1" gives min -1 and max 1,
                    // while "el6" has no ".." and gives 6 for both.
                    const int min = _number();
                    const int max = _take("..") ? _number() : min;
                    return std::make_unique<Atom>(kind.type, min, max);
                }
            throw std::runtime_error(std::string("bad atom text at: ") + _p);
        }

        // Follows the same scheme as atom(), but the leaves are written out one by one because a
        // bond takes an order with an optional direction, a topology, or no number at all.
        std::unique_ptr<Bond> bond()
        {
            for (const char* op : {"and(", "or(", "not("})
                if (_take(op))
                {
                    auto node = std::make_unique<Bond>(op[0] == 'a'   ? QueryMolecule::OP_AND
                                                       : op[0] == 'o' ? QueryMolecule::OP_OR
                                                                      : QueryMolecule::OP_NOT);
                    _children([&] { node->children.add(bond()); });
                    return node;
                }
            if (_take("none"))
                return std::make_unique<Bond>();
            if (_take("bany"))
                return std::make_unique<Bond>(QueryMolecule::OP_BOND_ANY);
            if (_take("ord"))
            {
                const int order = _number();
                // A missing direction reads as 0, so "ord1" and "ord1/0" build the same node, and
                // dump writes both as "ord1".
                const int direction = _take("/") ? _number() : 0;
                return std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, order, direction);
            }
            if (_take("top"))
                return std::make_unique<Bond>(QueryMolecule::OP_BOND_TOPOLOGY, _number());
            throw std::runtime_error(std::string("bad bond text at: ") + _p);
        }

    private:
        // Moves the position only on a full match; after a failure the caller can try the next
        // word at the same place. strncmp stops at the terminating zero, so a word longer than the
        // remaining text simply does not match.
        bool _take(const char* word)
        {
            const size_t n = std::strlen(word);
            if (std::strncmp(_p, word, n) != 0)
                return false;
            _p += n;
            return true;
        }

        // strtol accepts a sign, which charges need, and stops at the first character that is not
        // a digit: in "-1..1" it returns -1 and leaves "..1" for the range check.
        int _number()
        {
            char* end;
            const long value = std::strtol(_p, &end, 10);
            // strtol returns 0 both for "0" and for no digits at all; only the unmoved end pointer
            // tells them apart.
            if (end == _p)
                throw std::runtime_error(std::string("number expected at: ") + _p);
            _p = end;
            return static_cast<int>(value);
        }

        // The name runs up to a comma, a closing bracket or the end of the text, so a pseudo atom
        // or template name in these texts cannot contain either character.
        std::string _word()
        {
            std::string word;
            while (*_p != 0 && *_p != ',' && *_p != ')')
                word += *_p++;
            return word;
        }

        // Reads children until the closing bracket. The comma is optional, and "and()" gives a
        // node without children. If the bracket is missing, readOne meets the end of the text and
        // throws, which ends the loop.
        void _children(const std::function<void()>& readOne)
        {
            while (!_take(")"))
            {
                readOne();
                _take(",");
            }
        }

        const char* _p;
    };

    // Reading stops where the first complete tree ends.
    inline std::unique_ptr<Atom> atom(const char* text)
    {
        return Reader(text).atom();
    }

    inline std::unique_ptr<Bond> bond(const char* text)
    {
        return Reader(text).bond();
    }

    // Every type other than AND and OR comes out as "not", so callers first check that the type is
    // an operator.
    inline std::string operatorName(int type)
    {
        return type == QueryMolecule::OP_AND ? "and" : type == QueryMolecule::OP_OR ? "or" : "not";
    }

    // Children are written in stored order, so comparing dumps is sensitive to order:
    // "and(el6,ch1)" and "and(ch1,el6)" count as different trees.
    inline std::string dump(const Atom& node)
    {
        // The range test relies on OP_AND, OP_OR and OP_NOT having consecutive values.
        if (node.type >= QueryMolecule::OP_AND && node.type <= QueryMolecule::OP_NOT)
        {
            std::string text = operatorName(node.type) + "(";
            for (int i = 0; i < node.children.size(); i++)
                text += (i > 0 ? "," : "") + dump(*node.child(i));
            return text + ")";
        }
        switch (node.type)
        {
        case QueryMolecule::OP_NONE:
            return "none";
        case QueryMolecule::OP_ATOM_ANY:
            return "any";
        case QueryMolecule::OP_ATOM_PSEUDO:
            return std::string("pseudo:") + node.text.ptr();
        case QueryMolecule::OP_ATOM_TEMPLATE:
            return std::string("templ:") + node.text.ptr();
        // A fragment holds a whole query molecule, which this form does not spell out. The word is
        // for output only: Reader throws on it.
        case QueryMolecule::OP_ATOM_FRAGMENT:
            return "fragment";
        default:
            break;
        }
        for (const AtomKind& kind : ATOM_KINDS)
            if (kind.type == node.type)
            {
                std::string text = kind.name + std::to_string(node.min_value);
                // Equal limits collapse to one number, so "ch-1..-1" is written back as "ch-1".
                if (node.max_value != node.min_value)
                    text += ".." + std::to_string(node.max_value);
                return text;
            }
        // A type without a table entry still gets a distinct text, so a failed comparison shows
        // its number. Reader does not accept this form.
        return "kind" + std::to_string(node.type);
    }

    // "null" means there is no tree at all, as opposed to "none", which is an existing node of
    // type OP_NONE.
    inline std::string dump(const std::unique_ptr<Atom>& node)
    {
        return node ? dump(*node) : "null";
    }

    inline std::string dump(const Bond& node)
    {
        if (node.type >= QueryMolecule::OP_AND && node.type <= QueryMolecule::OP_NOT)
        {
            std::string text = operatorName(node.type) + "(";
            for (int i = 0; i < node.children.size(); i++)
                text += (i > 0 ? "," : "") + dump(*node.child(i));
            return text + ")";
        }
        switch (node.type)
        {
        case QueryMolecule::OP_NONE:
            return "none";
        case QueryMolecule::OP_BOND_ANY:
            return "bany";
        case QueryMolecule::OP_BOND_ORDER:
            return "ord" + std::to_string(node.value) +
                   (node.direction != 0 ? "/" + std::to_string(node.direction) : std::string());
        case QueryMolecule::OP_BOND_TOPOLOGY:
            return "top" + std::to_string(node.value);
        default:
            return "kind" + std::to_string(node.type);
        }
    }

    inline std::string dump(const std::unique_ptr<Bond>& node)
    {
        return node ? dump(*node) : "null";
    }

    // The message of the exception a call raises, or "no error".
    inline std::string errorOf(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return "no error";
    }

    inline std::string yesNo(bool value)
    {
        return value ? "true" : "false";
    }
}
