// The one-pass literal scan against a search per literal. The first line
// holds the literals, split at "|" (at most 16); the rest is the text.

#include "common/literal_set.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Splits the input at its first newline, scans the text once for the whole set and checks each
// reported place against a plain find. Input without a newline is passed over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    if (newline == std::string_view::npos)
    {
        return 0;
    }
    std::vector<std::string> literals;
    std::string_view rest = input.substr(0, newline);
    // Empty and repeated pieces stay in the list: "a||a" gives three literals. Pieces past the
    // sixteenth are ignored.
    while (literals.size() < 16)
    {
        const auto bar = rest.find('|');
        literals.emplace_back(rest.substr(0, bar));
        if (bar == std::string_view::npos)
        {
            break;
        }
        rest.remove_prefix(bar + 1);
    }
    const std::string_view text = input.substr(newline + 1);
    const common::LiteralSet set(literals);
    const std::vector<std::size_t> first = set.find_first(text);
    for (std::size_t i = 0; i < literals.size(); ++i)
    {
        // A plain find would place an empty literal at 0, but the set must report NPOS. With
        // "ab|b" and the text "xab", the places are 1 and 2.
        const std::size_t expected = literals[i].empty() ? common::LiteralSet::NPOS : text.find(literals[i]);
        if (first[i] != expected)
        {
            std::abort();
        }
    }
    return 0;
}
