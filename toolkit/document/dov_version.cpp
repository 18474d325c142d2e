// The version text of the editor JSON format.
#include <string>
#include <vector>

#include "document/molecule_json_saver.h"

namespace velmor
{
    // Fields without a piece keep the value the caller passed in: "2.1" read over 1.0.0 gives
    // 2.1.0, and a null or empty text changes nothing.
    void MoleculeJsonSaver::parseFormatMode(const char* text, DOVVersion& version)
    {
        // Pieces are the non-empty runs between dots.
        std::vector<std::string> pieces;
        std::string piece;
        for (const char* c = text; c != nullptr && *c != 0; c++)
        {
            if (*c == '.')
            {
                if (!piece.empty())
                    pieces.push_back(piece);
                piece.clear();
            }
            else
                piece += *c;
        }
        if (!piece.empty())
            pieces.push_back(piece);

        int* const fields[] = {&version.major, &version.minor, &version.patch};
        for (size_t k = 0; k < pieces.size(); k++)
        {
            // Pieces past the third are converted too, so "1.2.3.x" throws std::invalid_argument
            // although only three are stored. Trailing text after digits is dropped: "4rc" reads
            // as 4.
            const int value = std::stoi(pieces[k], nullptr, 10);
            if (k < 3)
                *fields[k] = value;
        }
    }

    void MoleculeJsonSaver::saveFormatMode(DOVVersion& version, Array<char>& out)
    {
        const std::string text =
            std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
        out.readString(text.c_str(), true);
    }
}
