/*
 * Splits long figures on a game page into groups of three digits, joined by "&nbsp;". It finds the
 * first place of each known label in one pass, looks behind each for a digit run in the same table
 * row, then builds a new body with the runs regrouped. Positions in the search result and in
 * `labels()` share one index, so both must come from the same list.
 */
#include "rozuz_ovezoz/proxy/digit_groups.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "common/cp1251.hpp"
#include "common/literal_set.hpp"

namespace rozuz_ovezoz::proxy::digit_groups
{

namespace
{

constexpr std::string_view NBSP = "&nbsp;";

const std::vector<std::string>& labels()
{
    // Encoded to CP1251 once, because the search compares raw bytes with the page body.
    static const std::vector<std::string> once = [] {
        constexpr std::array<std::string_view, 11> texts = {
            "id=\"user_nv\"",
            "id=\"user_goldmoney\"",
            "id=\"user_deamoney\"",
            "Боевой:",
            "Слава:",
            "Доблесть:",
            "До уровня:",
            "Побед:",
            "Поражений:",
            "Побед над NPC:",
            "Поражений от NPC:",
        };
        std::vector<std::string> encoded;
        for (const auto text : texts)
        {
            encoded.push_back(common::cp1251::encode(text));
        }
        return encoded;
    }();
    return once;
}

// The labels in one pass over a page, not one pass each.
const common::LiteralSet& label_set()
{
    static const common::LiteralSet once(labels());
    return once;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The run behind the label of `label_size` bytes found first at `at`.
std::optional<DigitRun> run_after(std::size_t at, std::size_t label_size, std::string_view body)
{
    const std::size_t start = at + label_size;
    std::size_t end = body.size();
    // "</tr" is 4 bytes long, so a shorter rest cannot hold it. The row's end keeps a label from
    // taking a figure out of the next row.
    if (body.size() - start >= 4)
    {
        const std::size_t row_end = body.find("</tr", start);
        if (row_end != std::string_view::npos)
        {
            end = row_end;
        }
    }
    std::size_t pos = start;
    // "&nbsp;" needs 6 bytes. `pos` never passes `end`, so the unsigned difference cannot wrap.
    while (end - pos > 5)
    {
        const std::size_t entity = body.substr(0, end).find(NBSP, pos);
        if (entity == std::string_view::npos)
        {
            return std::nullopt;
        }
        const std::size_t digits = entity + NBSP.size();
        std::size_t digits_end = digits;
        while (digits_end < end && is_digit(body[digits_end]))
        {
            ++digits_end;
        }
        const std::size_t count = digits_end - digits;
        // Four digits are the shortest run that gets a separator: "&nbsp;1500" is taken.
        if (count >= 4)
        {
            return DigitRun{digits, digits_end};
        }
        // One to three digits end the search, so a short figure does not send it on to a later
        // one. This also leaves a grouped figure alone on a second run: "&nbsp;1&nbsp;500" stops
        // at "1".
        if (count >= 1)
        {
            return std::nullopt;
        }
        // No digit follows this entity, as with the first one in "&nbsp;&nbsp;1500"; go on right
        // behind it.
        pos = digits;
    }
    return std::nullopt;
}

} // namespace

std::size_t label_count()
{
    return labels().size();
}

std::optional<DigitRun> next_digit_run(std::size_t label_index, std::string_view body)
{
    if (label_index >= labels().size())
    {
        return std::nullopt;
    }
    const std::string& label = labels()[label_index];
    const std::size_t at = label.size() > body.size() ? std::string_view::npos : body.find(label);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    return run_after(at, label.size(), body);
}

std::string apply_digit_groups(std::string body, bool enabled)
{
    if (!enabled)
    {
        return body;
    }
    std::vector<DigitRun> runs;
    const std::vector<std::size_t> first = label_set().find_first(body);
    for (std::size_t i = 0; i < labels().size(); ++i)
    {
        if (first[i] == common::LiteralSet::NPOS)
        {
            continue;
        }
        if (auto run = run_after(first[i], labels()[i].size(), body))
        {
            runs.push_back(*run);
        }
    }
    if (runs.empty())
    {
        return body;
    }
    // The slot machine overlay removes this call when it runs; a page that still
    // has it keeps the game's own figures.
    if (body.size() > 12 && body.find("new Roulette(") != std::string::npos)
    {
        return body;
    }
    // Runs come in label order, but the copy below moves forward through the body and needs them
    // by position.
    std::stable_sort(runs.begin(), runs.end(), [](const DigitRun& a, const DigitRun& b) { return a.first < b.first; });
    // Two labels in one row can reach the same run. A duplicate would make `start - copied` wrap
    // below zero.
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    std::string out;
    std::size_t extra = 0;
    for (const auto& [start, end] : runs)
    {
        // Separators per run: 4 and 6 digits need 1, 7 digits need 2.
        extra += NBSP.size() * ((end - start - 1) / 3);
    }
    out.reserve(body.size() + extra);
    std::size_t copied = 0;
    for (const auto& [start, end] : runs)
    {
        out.append(body, copied, start - copied);
        const std::size_t count = end - start;
        // The leading group takes the remainder, or three digits when there is none: 1234567
        // becomes 1, 234, 567 and 123456 becomes 123, 456.
        const std::size_t first = count % 3 == 0 ? 3 : count % 3;
        out.append(body, start, first);
        for (std::size_t pos = start + first; pos < end; pos += 3)
        {
            out.append(NBSP).append(body, pos, 3);
        }
        copied = end;
    }
    // Copies the rest of the page behind the last run.
    out.append(body, copied, std::string::npos);
    return out;
}

bool digit_groups_enabled(settings::GlobalSettings& global)
{
    const auto value = settings::read_global_setting(global, "client", "groupDigits");
    // Grouping is on by default: a missing or non-boolean value counts as on, and only an explicit
    // false turns it off.
    return !(value && value->is_boolean() && !value->get<bool>());
}

} // namespace rozuz_ovezoz::proxy::digit_groups
