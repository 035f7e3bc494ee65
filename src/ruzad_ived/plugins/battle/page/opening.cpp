/*
 * Reads the opening entry of a fight log into the fight's kind and participants, and works out
 * from those who attacked the character. read_opening_entry picks the entry by the declared count,
 * checks its wording, then hands the text after "начался" to fight_kind_text and the whole entry
 * to log_participants. detect_attackers works on values already read, so its caller brings the
 * kind, the participants and both names. Nothing is kept between calls, and input of another shape
 * gives an empty result, not an error.
 */
#include "ruzad_ived/plugins/battle/page/opening.hpp"

#include <algorithm>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/battle/page/parser_ops.hpp"

namespace ruzad_ived::plugins::battle::page::opening
{

namespace
{

using nlohmann::json;

std::optional<std::uint64_t> small_number(const json& value)
{
    // is_number_integer is true for unsigned values too, so these go first; read as int64, a value
    // above INT64_MAX would turn negative and be lost.
    if (value.is_number_unsigned())
    {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer())
    {
        const auto v = value.get<std::int64_t>();
        return v < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(v));
    }
    if (value.is_string())
    {
        const auto& text = value.get_ref<const std::string&>();
        // Nineteen digits fit in 64 unsigned bits even when all are 9, so std::stoull cannot throw
        // below. Signs, blanks and fractions are refused.
        if (text.empty() || text.size() > 19 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        {
            return std::nullopt;
        }
        return std::stoull(text);
    }
    return std::nullopt;
}

} // namespace

std::vector<LogParticipant> log_participants(const json& entry)
{
    std::vector<LogParticipant> out;
    if (!entry.is_array())
    {
        return out;
    }
    for (const json& part : entry)
    {
        if (!part.is_array() || part.size() < 3 || !part[0].is_number_integer() || part[0].get<std::int64_t>() != 1 ||
            !part[1].is_number_integer() || !part[2].is_string())
        {
            continue;
        }
        const auto side = part[1].get<std::int64_t>();
        if (side < 0 || side > 255)
        {
            continue;
        }
        LogParticipant p{
            .name = part[2].get<std::string>(),
            .side = static_cast<std::uint8_t>(side),
            .x = std::nullopt};
        if (part.size() > 3)
        {
            const auto x = small_number(part[3]);
            // A null mark keeps the participant without x. An unreadable one, such as "abc" or -5,
            // drops the participant, while a readable one of 65536 or more only leaves x empty.
            if (!x && !part[3].is_null())
            {
                continue;
            }
            if (x && *x < 65536)
            {
                p.x = static_cast<std::uint16_t>(*x);
            }
        }
        out.push_back(std::move(p));
    }
    return out;
}

bool mentions_attack(std::string_view text)
{
    return ruzad_ived::page::names::lower_case(text).find("нападение") != std::string::npos;
}

std::string fight_kind_text(std::string_view after)
{
    std::size_t pos = 0;
    while (true)
    {
        const auto open = after.find('(', pos);
        if (open == std::string_view::npos)
        {
            return {};
        }
        const auto close = after.find(')', open + 1);
        if (close == std::string_view::npos)
        {
            return {};
        }
        const auto next_open = after.find('(', open + 1);
        // When another group opens before this one closes, the search restarts at the inner one:
        // "(a (b) c)" gives "b".
        if (next_open != std::string_view::npos && next_open < close)
        {
            pos = next_open;
            continue;
        }
        const std::string content(ruzad_ived::page::text::trim(after.substr(open + 1, close - open - 1)));
        // With "(12) (нападение)" the first group starts with a digit, so the search goes on
        // behind it and returns "нападение".
        if (!content.empty() && !(content[0] >= '0' && content[0] <= '9'))
        {
            return content;
        }
        pos = close + 1;
    }
}

std::optional<OpeningEntry> read_opening_entry(const std::optional<log::PageLog>& log)
{
    // The opening entry sits at index declared - 1: with 12 declared and 12 shown it is entry 11,
    // with 30 declared and 12 shown it is out of view. Refusing 0 keeps the subtraction from
    // wrapping.
    if (!log || log->declared == 0 || log->declared > log->entries.size())
    {
        return std::nullopt;
    }
    const json& entry = log->entries[static_cast<std::size_t>(log->declared - 1)];
    if (!entry.is_array() || entry.empty())
    {
        return std::nullopt;
    }
    bool first_text = false;
    std::optional<std::string> after_began;
    for (const json& part : entry)
    {
        if (!part.is_string())
        {
            continue;
        }
        const auto& text = part.get_ref<const std::string&>();
        if (!first_text)
        {
            first_text = true;
            // The length is in UTF-8 bytes, two for each letter of "Бой". This first text is only
            // checked; "начался" has to come in a later text part.
            if (text.size() < 6 || !text.starts_with("Бой") || text.find("между") == std::string::npos)
            {
                return std::nullopt;
            }
            continue;
        }
        if (const auto at = text.find("начался"); at != std::string::npos)
        {
            after_began = text.substr(at + std::string_view("начался").size());
            break;
        }
    }
    if (!after_began)
    {
        return std::nullopt;
    }
    OpeningEntry out{.kind = fight_kind_text(*after_began), .participants = log_participants(entry)};
    if (out.participants.empty())
    {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<Attacker>> detect_attackers(
    std::string_view kind,
    const std::vector<LogParticipant>& participants,
    std::string_view own_name,
    std::string_view enemy_name)
{
    if (!mentions_attack(kind))
    {
        return std::nullopt;
    }
    const bool defending = std::ranges::any_of(participants, [&](const LogParticipant& p) {
        return p.side != 1 && parser_ops::listed_name_matches(p.name, own_name);
    });
    if (!defending)
    {
        return std::nullopt;
    }
    std::vector<Attacker> out;
    for (const auto& p : participants)
    {
        if (p.side != 1)
        {
            continue;
        }
        // The full enemy name is put in before the search for an earlier entry, so a shortened and
        // a full listing with the same mark add up to one attacker with count 2.
        const std::string name = parser_ops::listed_name_matches(p.name, enemy_name) ? std::string(enemy_name) : p.name;
        const auto earlier = std::ranges::find_if(out, [&](const Attacker& a) { return a.name == name && a.x == p.x; });
        if (earlier != out.end())
        {
            ++earlier->count;
        }
        else
        {
            out.push_back(Attacker{.name = name, .x = p.x, .count = 1});
        }
    }
    if (out.empty())
    {
        return std::nullopt;
    }
    return out;
}

} // namespace ruzad_ived::plugins::battle::page::opening
