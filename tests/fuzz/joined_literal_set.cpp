// The joined literal scan against each member's own scan. The first line
// holds the literals, split at "|" (at most 16); each literal's first byte
// picks its member: four members, the odd ones matching either case, the
// last two marking theirs as recurring. The rest is the text.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/literal_set.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    if (newline == std::string_view::npos)
    {
        return 0;
    }
    constexpr std::size_t MEMBERS = 4;
    std::array<std::vector<std::string>, MEMBERS> literals;
    std::string_view rest = input.substr(0, newline);
    for (std::size_t count = 0; count < 16; ++count)
    {
        const auto bar = rest.find('|');
        const std::string_view piece = rest.substr(0, bar);
        if (!piece.empty())
        {
            literals[static_cast<unsigned char>(piece[0]) % MEMBERS].emplace_back(piece.substr(1));
        }
        if (bar == std::string_view::npos)
        {
            break;
        }
        rest.remove_prefix(bar + 1);
    }
    std::vector<common::LiteralSet> sets;
    for (std::size_t m = 0; m < MEMBERS; ++m)
    {
        // The last two members mark their literals as recurring.
        sets.emplace_back(
            literals[m],
            common::LiteralSet::Options{
                .caseless = m % 2 == 1,
                .recurring = m >= 2 ? literals[m] : std::vector<std::string>()});
    }
    std::vector<const common::LiteralSet*> members;
    for (const auto& set : sets)
    {
        members.push_back(&set);
    }
    const common::JoinedLiteralSet joined(members);
    const std::string_view text = input.substr(newline + 1);
    const common::JoinedLiteralSet::Found found = joined.find_first(text);
    for (std::size_t m = 0; m < MEMBERS; ++m)
    {
        if (!std::ranges::equal(found.of(m), sets[m].find_first(text)))
        {
            std::abort();
        }
        // Recurring marks leave every first place where it is.
        const common::LiteralSet unmarked(literals[m], common::LiteralSet::Options{.caseless = m % 2 == 1});
        if (!std::ranges::equal(found.of(m), unmarked.find_first(text)))
        {
            std::abort();
        }
    }
    return 0;
}
