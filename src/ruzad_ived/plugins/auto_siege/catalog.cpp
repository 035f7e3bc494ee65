#include "ruzad_ived/plugins/auto_siege/catalog.hpp"

#include <optional>

#include "common/log.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::auto_siege::catalog
{

namespace
{

constexpr std::string_view ATTENTION = "Внимание! ";

} // namespace

std::optional<std::size_t> siege_announcement_kind(std::string_view text)
{
    const std::string lower = ruzad_ived::page::names::lower_case(text);
    const auto has = [&](std::string_view phrase) {
        return lower.find(phrase) != std::string::npos;
    };
    if (has("октал атакован"))
    {
        return 2;
    }
    if (has("защитникам дозорной башни"))
    {
        return 3;
    }
    if (has("форпост атакован"))
    {
        if (has("без артефактов"))
        {
            return 0;
        }
        if (has("с артефактами"))
        {
            return 1;
        }
        common::log::warn(
            LOG_TARGET,
            "siege announcement: «Форпост атакован» with no artifact clause — it names no siege type: {}",
            text);
    }
    return std::nullopt;
}

std::vector<SiegeAnnouncement> classify_siege_announcement(
    const std::vector<std::string>& texts,
    const SiegeSwitches& switches)
{
    std::vector<SiegeAnnouncement> out;
    for (const std::string& text : texts)
    {
        const auto kind = siege_announcement_kind(text);
        if (!kind || !switches[*kind])
        {
            continue;
        }
        std::string_view rest = text;
        if (rest.starts_with(ATTENTION))
        {
            rest.remove_prefix(ATTENTION.size());
        }
        out.push_back(SiegeAnnouncement{
            .label = std::string(SIEGE_LABELS[*kind]),
            .text = std::string(ruzad_ived::page::text::trim(rest))});
    }
    return out;
}

} // namespace ruzad_ived::plugins::auto_siege::catalog
