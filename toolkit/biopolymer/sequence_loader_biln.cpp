// SequenceLoader::loadBILN: chains of BILN monomer names with numbered cross-links into an
// editor document. Every failure has the one message of the notation.
#include "biopolymer/sequence_loader.h"

#include <cctype>
#include <climits>
#include <unordered_map>

#include "base/scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"

namespace velmor
{
    namespace
    {
        // Being noreturn, it lets the parser go on after a failed test without a return or a dummy
        // value.
        [[noreturn]] void invalidBiln()
        {
            throw SequenceLoader::Error("The string cannot be interpreted as a valid BILN string.");
        }

        // The cast matters because isspace is undefined for negative values, which a plain char
        // can hold.
        bool isBlank(char c)
        {
            return std::isspace(static_cast<unsigned char>(c)) != 0;
        }

        // One end of a numbered cross-link. The id is the index in decimal, the form
        // getMonomerById takes, and point is the number behind the 'R': 3 means R3.
        struct CrossLinkEnd
        {
            std::size_t index;
            std::string id;
            int point;
        };

        // Monomer indices in written order. When reversed is set, each bond runs from R1 of the
        // earlier monomer to R2 of the later one instead of from R2 to R1.
        struct Chain
        {
            std::vector<std::size_t> monomers;
            bool reversed = false;
        };
    }

    // Parses the text and places the monomers first, just collecting chains and cross-links. Then
    // it checks the cross-links, chooses a direction for each chain, and adds connections once all
    // of that has succeeded. A failure throws with the monomers placed so far still in the
    // document, but before this method has added a connection.
    void SequenceLoader::loadBILN(DovDocument& document)
    {
        std::string text;
        if (!_scanner.isEOF())
            _scanner.readAll(text);
        const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
        if (first == std::string::npos)
            invalidBiln();
        text = text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);

        _row = 0;
        _col = 0;
        _seq_id = 1;
        _last_backbone_idx = -1;
        _generated_name_count = 0;
        _ambiguous_templates.clear();

        const std::size_t n = text.size();
        std::size_t p = 0;
        auto skipBlanks = [&]() {
            while (p < n && isBlank(text[p]))
                p++;
        };
        // Reads a number from 1 to INT_MAX with blanks allowed on both sides. The limit is tested
        // after every digit in a wider type, so long input fails before it can overflow:
        // 2147483648 is rejected at its tenth digit. Leading zeros are accepted, but zero itself
        // is not.
        auto readNumber = [&]() {
            skipBlanks();
            long long value = 0;
            const std::size_t start = p;
            while (p < n && std::isdigit(static_cast<unsigned char>(text[p])))
            {
                value = value * 10 + (text[p] - '0');
                if (value > INT_MAX)
                    invalidBiln();
                p++;
            }
            if (p == start || value < 1)
                invalidBiln();
            skipBlanks();
            return static_cast<int>(value);
        };

        std::vector<Chain> chains;
        // Kept in order of first appearance, with the map giving the position for a number, so
        // connections are later added in the order of the text and not of the numbers.
        std::vector<std::pair<int, std::vector<CrossLinkEnd>>> crossLinks;
        std::unordered_map<int, std::size_t> crossLinkByNumber;

        bool inputEnds = false;
        while (p < n && !inputEnds)
        {
            _pollCancellation();
            skipBlanks();
            if (p < n && text[p] == '.')
                invalidBiln();
            _col = 0;
            Chain chain;
            while (true)
            {
                _pollCancellation();
                skipBlanks();
                if (p == n)
                {
                    inputEnds = true;
                    break;
                }
                if (text[p] == '-' || text[p] == '.')
                    invalidBiln();

                std::string name;
                // Brackets allow a '-' inside a name: '[a-b]' is one monomer, while a bare 'a-b'
                // is two. The other separators and blanks stay forbidden, and '[]' fails the test
                // for an empty name.
                if (text[p] == '[')
                {
                    p++;
                    while (true)
                    {
                        if (p == n)
                            invalidBiln();
                        const char c = text[p++];
                        if (c == ']')
                            break;
                        if (c == '(' || c == ')' || c == ',' || c == '.' || c == '[' || isBlank(c))
                            invalidBiln();
                        name += c;
                    }
                }
                else
                {
                    while (p < n && text[p] != '(' && text[p] != '-' && text[p] != '.' && !isBlank(text[p]))
                    {
                        const char c = text[p++];
                        if (c == ')' || c == ',' || c == '[' || c == ']')
                            invalidBiln();
                        name += c;
                    }
                }
                if (name.empty())
                    invalidBiln();

                std::vector<std::pair<int, int>> marks;
                skipBlanks();
                // A monomer may carry several marks, each a link number and an attachment point:
                // '(1,3)' means that link 1 ends at R3 of this monomer.
                while (p < n && text[p] == '(')
                {
                    _pollCancellation();
                    p++;
                    const int number = readNumber();
                    if (p == n || text[p] != ',')
                        invalidBiln();
                    p++;
                    const int point = readNumber();
                    if (p == n || text[p] != ')')
                        invalidBiln();
                    p++;
                    skipBlanks();
                    marks.emplace_back(number, point);
                }

                const std::string& id = _library.getMonomerTemplateIdByAliasBILN(name);
                if (id.empty())
                    invalidBiln();
                const MonomerTemplate& monomerTemplate = _library.getMonomerTemplateById(id);
                const MonomerClass monomerClass = monomerTemplate.monomerClass();
                if (monomerClass != MonomerClass::AminoAcid && monomerClass != MonomerClass::CHEM)
                    invalidBiln();
                _checkAddTemplate(document, monomerTemplate);
                // addHelmMonomer is given just the name, so the name is tied to the template found
                // here first. An entry already present for the same class and name is kept.
                _helm_alias_to_id.emplace(TemplateKey(monomerClass, name), id);

                HelmMonomer monomer;
                monomer.alias = name;
                const std::size_t index =
                    addHelmMonomer(document, monomer, monomerClass, Vec3f(_col * 1.5f, _row * -1.5f, 0));
                chain.monomers.push_back(index);
                for (const auto& mark : marks)
                {
                    auto found = crossLinkByNumber.find(mark.first);
                    if (found == crossLinkByNumber.end())
                    {
                        // The number must be mapped to the current size before the entry is
                        // appended, as that size is the new entry's position.
                        found = crossLinkByNumber.emplace(mark.first, crossLinks.size()).first;
                        crossLinks.emplace_back(mark.first, std::vector<CrossLinkEnd>());
                    }
                    crossLinks[found->second].second.push_back(
                        CrossLinkEnd{index, std::to_string(index), mark.second});
                }
                _col++;

                skipBlanks();
                if (p == n)
                {
                    inputEnds = true;
                    break;
                }
                if (text[p] == '-')
                {
                    p++;
                    continue;
                }
                if (text[p] == '.')
                {
                    p++;
                    skipBlanks();
                    // A '.' promises another chain, so it may not end the text.
                    if (p == n)
                        invalidBiln();
                    break;
                }
                // Reached when something other than a separator follows a monomer, such as a
                // second name after a mere blank.
                invalidBiln();
            }
            chains.push_back(std::move(chain));
            _row++;
        }

        // Pairs of monomer id and attachment point already taken. Cross-links claim theirs first
        // because the text names their points, while a chain can still choose its direction.
        std::set<std::pair<std::string, std::string>> used;
        for (const auto& crossLink : crossLinks)
        {
            // Exactly two ends are required, which also makes the access to elements 0 and 1 at
            // the end of the method valid.
            if (crossLink.second.size() != 2)
                invalidBiln();
            for (const CrossLinkEnd& end : crossLink.second)
            {
                const std::string point = "R" + std::to_string(end.point);
                if (document.getMonomerById(end.id)->attachmentPoints().count(point) == 0)
                    invalidBiln();
                if (!used.emplace(end.id, point).second)
                    invalidBiln();
            }
        }

        for (Chain& chain : chains)
        {
            if (chain.monomers.size() < 2)
                continue;
            bool joined = false;
            // The whole chain is tried from R2 to R1 first, then the other way round. If a
            // cross-link holds R2 of the first monomer in 'C(1,2)-A', the first try fails at once
            // and the second joins R1 of C to R2 of A, provided both points exist.
            for (bool reversed : {false, true})
            {
                // Each try claims points in a copy, so a try that fails halfway leaves no claims
                // behind to block the next one.
                std::set<std::pair<std::string, std::string>> scratch = used;
                bool fits = true;
                for (std::size_t k = 0; fits && k + 1 < chain.monomers.size(); k++)
                {
                    const std::string earlier = std::to_string(chain.monomers[k]);
                    const std::string later = std::to_string(chain.monomers[k + 1]);
                    const std::string earlierPoint = reversed ? "R1" : "R2";
                    const std::string laterPoint = reversed ? "R2" : "R1";
                    fits = document.getMonomerById(earlier)->attachmentPoints().count(earlierPoint) != 0 &&
                           document.getMonomerById(later)->attachmentPoints().count(laterPoint) != 0 &&
                           scratch.emplace(earlier, earlierPoint).second && scratch.emplace(later, laterPoint).second;
                }
                if (fits)
                {
                    chain.reversed = reversed;
                    used = std::move(scratch);
                    joined = true;
                    break;
                }
            }
            if (!joined)
                invalidBiln();
        }

        for (const Chain& chain : chains)
            for (std::size_t k = 0; k + 1 < chain.monomers.size(); k++)
            {
                // The points were checked and reserved above, so this loop only repeats the chosen
                // direction.
                const DovBaseMonomer& earlier = *document.getMonomerById(std::to_string(chain.monomers[k]));
                const DovBaseMonomer& later = *document.getMonomerById(std::to_string(chain.monomers[k + 1]));
                document.addConnection(earlier.ref(), chain.reversed ? "R1" : "R2", later.ref(),
                                       chain.reversed ? "R2" : "R1");
            }

        for (const auto& crossLink : crossLinks)
        {
            const CrossLinkEnd& end1 = crossLink.second[0];
            const CrossLinkEnd& end2 = crossLink.second[1];
            const std::string point1 = "R" + std::to_string(end1.point);
            const std::string point2 = "R" + std::to_string(end2.point);
            const DovBaseMonomer& monomer1 = *document.getMonomerById(end1.id);
            const DovBaseMonomer& monomer2 = *document.getMonomerById(end2.id);
            // A link between R1 and R2, in either order, is added like a chain bond. This is how a
            // ring closes: in 'A(1,1)-G-G(1,2)' link 1 joins R1 of the first monomer to R2 of the
            // last. Other pairs, such as R3 with R3, become explicit connections.
            if ((point1 == "R1" && point2 == "R2") || (point1 == "R2" && point2 == "R1"))
            {
                document.addConnection(monomer1.ref(), point1, monomer2.ref(), point2);
                continue;
            }
            _addExplicitConnection(document, monomer1.ref(), point1, monomer2.ref(), point2);
        }
    }
}
