#include "ruzad_ived/plugins/abilities/abilities.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/util.hpp"

namespace ruzad_ived::plugins::abilities
{

namespace
{

struct AbilityRow
{
    AbilityKind kind;
    std::string_view name;
    // Which call gives the key: 1 "abil_1(", 2 "abil_2(", 0 the veteran link.
    int slot;
    std::string_view field;
    int post_id;
};

constexpr std::array<AbilityRow, 5> TABLE = {{
    {AbilityKind::Veteran, "БОНУС ВЕТЕРАНА", 0, "", 0},
    {AbilityKind::AngelBlessing, "БЛАГОСЛОВЕНИЕ АНГЕЛА", 1, "abiluser", 31},
    {AbilityKind::DarkCurse, "ТЕМНОЕ ПРОКЛЯТИЕ", 1, "abiluser", 31},
    {AbilityKind::Berserker, "БЕРСЕРКЕР", 1, "abiluser", 31},
    {AbilityKind::DistortingFog, "ИСКАЖАЮЩИЙ ТУМАН", 2, "pnick", 32},
}};

const AbilityRow& row_of(AbilityKind kind)
{
    return *std::ranges::find(TABLE, kind, &AbilityRow::kind);
}

} // namespace

std::string_view page_name(AbilityKind kind)
{
    return row_of(kind).name;
}

std::optional<std::string> find_veteran_link(std::string_view page)
{
    constexpr std::string_view MARK = "location='";
    for (auto at = page.find(MARK); at != std::string_view::npos; at = page.find(MARK, at + MARK.size()))
    {
        auto link = page::button::read_location_link(page.substr(at));
        if (link && link->find("get_id=56&act=301") != std::string::npos)
        {
            return link;
        }
    }
    return std::nullopt;
}

std::optional<std::string> read_ability_slots(std::string_view page, std::string_view prefix)
{
    const auto at = page.find(prefix);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view rest = page.substr(at + prefix.size());
    const auto close = rest.find(')');
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view inside = rest.substr(0, close);
    const auto open = inside.find('\'');
    if (open == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto end = inside.find('\'', open + 1);
    if (end == std::string_view::npos)
    {
        return std::nullopt;
    }
    return std::string(inside.substr(open + 1, end - open - 1));
}

AbilitiesPage read_abilities_page(std::string_view page)
{
    AbilitiesPage out;
    for (const AbilityRow& row : TABLE)
    {
        if (page.find(row.name) != std::string_view::npos)
        {
            out.present.emplace_back(row.name);
        }
    }
    out.veteran_link = find_veteran_link(page);
    out.abil_1 = read_ability_slots(page, "abil_1(");
    out.abil_2 = read_ability_slots(page, "abil_2(");
    out.is_abilities_page = page.find(PAGE_MARKER) != std::string_view::npos;
    return out;
}

AbilityUse parse_abilities_page(AbilityKind kind, const AbilitiesPage& page, std::string_view nick)
{
    const AbilityRow& row = row_of(kind);
    if (row.slot == 0)
    {
        if (page.veteran_link)
        {
            return UseLink{*page.veteran_link};
        }
        return UseUnavailable{};
    }
    const auto& key = row.slot == 1 ? page.abil_1 : page.abil_2;
    if (!key || std::ranges::find(page.present, row.name) == page.present.end())
    {
        return UseUnavailable{};
    }
    // The key and the nick come from outside: both are encoded for the form.
    return UsePost{fmt::format(
        "useaction=addon-action&addid=1&post_id={}&vcode={}&{}={}",
        row.post_id,
        page::util::url_encode_cp1251(*key, std::nullopt),
        row.field,
        page::util::url_encode_cp1251(nick, U'+'))};
}

} // namespace ruzad_ived::plugins::abilities
