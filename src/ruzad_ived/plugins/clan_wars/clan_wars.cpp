/*
 * Turns comma-separated lines into war records, all or nothing for each line. A line is split into
 * views, then its status, both parties and both times are checked, and one bad field rejects the
 * line. A rejected line only raises a counter, and parsing goes on with the next one. The views
 * point into the caller's text until a party is built, which copies the sign and name.
 */
#include "ruzad_ived/plugins/clan_wars/clan_wars.hpp"

#include <charconv>
#include <limits>
#include <optional>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::clan_wars
{

namespace
{

// By index: 0-3 attacker and 4-7 victim (sign, name, align, level), 8 status, 9 and 10 their
// scores, 11 and 12 start and end in seconds. Further fields are ignored.
constexpr std::size_t FIELDS = 13;
constexpr std::int64_t MS_PER_SECOND = 1000;

// Empty pieces are kept, so field indexes stay fixed: "a,,b" gives three pieces and "" gives one
// empty piece.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos)
        {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Optional "+" (and "-" when signed), then digits only, in T's range.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// std::from_chars takes no leading plus, so it is stripped first. A minus counts only without a
// plus: "+5" reads as 5, while "+-5" and "+" are rejected.
template <class T>
std::optional<T> strict_number(std::string_view field)
{
    const bool plus = field.starts_with('+');
    if (plus)
    {
        field.remove_prefix(1);
    }
    const bool minus = !plus && std::numeric_limits<T>::is_signed && field.size() > 1 && field.front() == '-';
    if (field.empty() || (!is_digit(field.front()) && !(minus && is_digit(field[1]))))
    {
        return std::nullopt;
    }
    T value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Catches overflow, such as "300" for an 8-bit type, and trailing text, such as "12x".
    if (error != std::errc{} || end != field.data() + field.size())
    {
        return std::nullopt;
    }
    return value;
}

// Indexes without checking, so the caller must have verified the field count. An empty sign
// rejects the party; an empty name does not.
std::optional<WarParty> read_party(const std::vector<std::string_view>& f, std::size_t first, std::size_t score)
{
    if (f[first].empty())
    {
        return std::nullopt;
    }
    const auto align = strict_number<std::uint8_t>(f[first + 2]);
    const auto level = strict_number<std::int16_t>(f[first + 3]);
    const auto points = strict_number<std::int32_t>(f[score]);
    if (!align || !level || !points)
    {
        return std::nullopt;
    }
    return WarParty{
        .sign = std::string(f[first]),
        .name = std::string(f[first + 1]),
        .align = *align,
        .level = *level,
        .score = *points};
}

std::optional<std::int64_t> seconds_to_ms(std::string_view field)
{
    const auto seconds = strict_number<std::int64_t>(field);
    // The range is tested before multiplying because signed overflow is undefined behaviour.
    if (!seconds || *seconds > std::numeric_limits<std::int64_t>::max() / MS_PER_SECOND ||
        *seconds < std::numeric_limits<std::int64_t>::min() / MS_PER_SECOND)
    {
        return std::nullopt;
    }
    return *seconds * MS_PER_SECOND;
}

std::optional<WarEntry> read_war(std::string_view line)
{
    const auto f = split(line, ',');
    if (f.size() < FIELDS)
    {
        return std::nullopt;
    }
    WarStatus status{};
    if (f[8] == "1")
    {
        status = WarStatus::Declared;
    }
    else if (f[8] == "2")
    {
        status = WarStatus::Running;
    }
    else
    {
        return std::nullopt;
    }
    auto attacker = read_party(f, 0, 9);
    auto victim = read_party(f, 4, 10);
    const auto start = seconds_to_ms(f[11]);
    const auto end = seconds_to_ms(f[12]);
    if (!attacker || !victim || !start || !end)
    {
        return std::nullopt;
    }
    return WarEntry{
        .attacker = std::move(*attacker),
        .victim = std::move(*victim),
        .status = status,
        .start_ms = *start,
        .end_ms = *end};
}

} // namespace

WarList parse_war_list(std::string_view text)
{
    WarList list;
    for (std::string_view line : split(text, '\n'))
    {
        if (line.ends_with('\r'))
        {
            line.remove_suffix(1);
        }
        line = page::text::trim(line);
        if (line.empty())
        {
            continue;
        }
        if (auto war = read_war(line))
        {
            list.wars.push_back(std::move(*war));
        }
        else
        {
            ++list.skipped;
        }
    }
    return list;
}

} // namespace ruzad_ived::plugins::clan_wars
