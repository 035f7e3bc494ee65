/*
 * Turns the text of a fight log page into a FetchedPage by pulling script globals out of it and
 * parsing each as JSON. Only "params" is essential: without it there is no result, while a missing
 * "logs" or side global just leaves its fields empty. The parsing itself is left to the shared
 * helpers for script globals and to the battle page parser.
 */
#include "ruzad_ived/plugins/battle_log/log_page.hpp"

#include <algorithm>
#include <limits>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace ruzad_ived::plugins::battle_log::log_page
{

namespace
{

// Finds a bracketed array literal only; not found and not parsable both give none.
std::optional<nlohmann::json> global(std::string_view text, std::string_view name)
{
    auto literal = page::jsglobals::find_js_global(text, name, '[', ']');
    if (!literal)
    {
        return std::nullopt;
    }
    auto value = page::jsglobals::parse_js_value(*literal);
    if (!value)
    {
        return std::nullopt;
    }
    return std::move(*value);
}

// Caps instead of wrapping: 5000000000 becomes 4294967295.
std::optional<std::uint32_t> saturated_u32(const nlohmann::json& value)
{
    auto n = page::util::json_is_unsigned_int(value);
    if (!n)
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

std::optional<FetchedPage> read_fight_log_page(std::string_view text)
{
    auto params = global(text, "params");
    if (!params || !params->is_array() || params->size() < 3)
    {
        return std::nullopt;
    }
    auto params_text = page::jsglobals::js_value_to_text((*params)[2]);
    if (!params_text)
    {
        return std::nullopt;
    }
    FetchedPage out;
    out.params_text = std::move(*params_text);
    if (auto logs = battle::page::parser::read_logs_global(text); logs && !logs->empty())
    {
        const nlohmann::json& head = logs->front();
        if (head.is_array() && !head.empty())
        {
            if (auto started = battle::page::parser::json_uint(head[0]))
            {
                std::optional<std::int64_t> kind =
                    head.size() > 1 ? battle::page::parser::json_uint(head[1]) : std::nullopt;
                out.header = FightHeader{.started_at = *started, .kind = kind.value_or(0)};
            }
        }
        // The first element is left out of the entries even when it yielded no header. The check
        // for a non-empty array above makes begin() + 1 valid.
        out.entries.assign(logs->begin() + 1, logs->end());
    }
    out.g1 = global(text, "lives_g1");
    out.g2 = global(text, "lives_g2");
    if (params->size() > 3)
    {
        out.page = saturated_u32((*params)[3]).value_or(1);
    }
    // In "params" the first element is the page count, the third the text and the optional fourth
    // the page served.
    out.pages = saturated_u32((*params)[0]).value_or(0);
    return out;
}

} // namespace ruzad_ived::plugins::battle_log::log_page
