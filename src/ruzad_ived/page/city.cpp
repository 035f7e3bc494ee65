#include "ruzad_ived/page/city.hpp"

#include <cmath>
#include <limits>

#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::city
{

namespace
{

constexpr std::string_view LINK_START = "main.php?";
// Where a link in page markup ends.
constexpr std::string_view LINK_END = "'\" <>";

bool is_code_char(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::optional<double> repair_amount(std::string_view field)
{
    const auto amount = json_fields::parse_float(text::trim(field));
    // -0 compares equal to 0 and passes.
    if (!amount || !std::isfinite(*amount) || *amount < 0)
    {
        return std::nullopt;
    }
    return amount;
}

std::optional<RepairNeed> repair_need(std::string_view entry)
{
    std::string_view fields[3];
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto bar = entry.find('|');
        if ((i < 2) != (bar != std::string_view::npos))
        {
            return std::nullopt;
        }
        fields[i] = entry.substr(0, bar);
        entry.remove_prefix(bar == std::string_view::npos ? entry.size() : bar + 1);
    }
    const auto id = json_fields::parse_plus_decimal(text::trim(fields[0]), std::numeric_limits<std::uint32_t>::max());
    const auto required = repair_amount(fields[1]);
    const auto delivered = repair_amount(fields[2]);
    if (!id || !required || !delivered)
    {
        return std::nullopt;
    }
    return RepairNeed{.id = static_cast<std::uint32_t>(*id), .required = *required, .delivered = *delivered};
}

std::optional<CityBuilding> read_building_line(std::string_view line)
{
    line = text::trim(line);
    const auto comma = line.find(',');
    if (comma == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view code = text::trim(line.substr(0, comma));
    if (code.empty())
    {
        return std::nullopt;
    }
    for (const char c : code)
    {
        if (!is_code_char(c))
        {
            return std::nullopt;
        }
    }
    const std::string_view rest = line.substr(comma + 1);
    std::string_view name = rest;
    std::string_view repair;
    if (const auto second = rest.find(','); second != std::string_view::npos)
    {
        if (rest.find('|', second + 1) != std::string_view::npos)
        {
            name = rest.substr(0, second);
            repair = rest.substr(second + 1);
        }
    }
    name = text::trim(name);
    if (name.empty())
    {
        return std::nullopt;
    }
    CityBuilding building{.code = std::string(code), .name = std::string(name), .repair = {}};
    while (!repair.empty())
    {
        const auto at = repair.find('@');
        if (auto need = repair_need(repair.substr(0, at)))
        {
            building.repair.push_back(*need);
        }
        repair.remove_prefix(at == std::string_view::npos ? repair.size() : at + 1);
    }
    return building;
}

} // namespace

std::optional<std::string_view> CityLines::next_line() noexcept
{
    if (!rest_)
    {
        return std::nullopt;
    }
    const auto feed = rest_->find('\n');
    std::string_view line = rest_->substr(0, feed);
    if (feed == std::string_view::npos)
    {
        rest_.reset();
    }
    else
    {
        rest_->remove_prefix(feed + 1);
        if (line.ends_with('\r'))
        {
            line.remove_suffix(1);
        }
    }
    return line;
}

CityLinks parse_city_links(std::string_view page)
{
    CityLinks links;
    for (auto at = page.find(LINK_START); at != std::string_view::npos; at = page.find(LINK_START, at + 1))
    {
        const auto end = page.find_first_of(LINK_END, at);
        const std::string_view link = page.substr(at, end == std::string_view::npos ? end : end - at);
        std::optional<std::string_view> go;
        std::optional<std::string_view> pl;
        std::optional<std::string_view> vcode;
        // The last of a repeated key counts.
        text::for_each_query_pair(link, [&](std::string_view key, std::string_view value) {
            if (key == "go")
            {
                go = value;
            }
            else if (key == "pl")
            {
                pl = value;
            }
            else if (key == "vcode")
            {
                vcode = value;
            }
            return true;
        });
        if (!go || !vcode)
        {
            continue;
        }
        if (*go == "build")
        {
            if (pl)
            {
                links.build_links.try_emplace(std::string(*pl), *vcode);
            }
        }
        else
        {
            links.go_links.try_emplace(std::string(*go), *vcode);
        }
    }
    return links;
}

std::optional<std::string> building_entry_url(const BuildingTarget& target, const CityLinks& links)
{
    if (const auto* build = std::get_if<BuildingTarget::Build>(&target.target))
    {
        const auto found = links.build_links.find(build->number);
        if (found == links.build_links.end())
        {
            return std::nullopt;
        }
        return "main.php?get_id=56&act=10&go=build&pl=" + build->number + "&vcode=" + found->second;
    }
    const auto& code = std::get<BuildingTarget::Code>(target.target).code;
    const auto found = links.go_links.find(code);
    if (found == links.go_links.end())
    {
        return std::nullopt;
    }
    return "main.php?get_id=56&act=10&go=" + code + "&vcode=" + found->second;
}

std::string_view leading_digits(std::string_view text) noexcept
{
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9')
    {
        ++n;
    }
    return text.substr(0, n);
}

std::optional<std::string> prefixed_digits(std::string_view text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
    {
        return std::nullopt;
    }
    const auto digits = leading_digits(text.substr(prefix.size()));
    if (digits.empty())
    {
        return std::nullopt;
    }
    return std::string(prefix) + std::string(digits);
}

std::optional<CityBuilding> next_city_building(CityLines& lines)
{
    while (const auto line = lines.next_line())
    {
        if (auto building = read_building_line(*line))
        {
            return building;
        }
    }
    return std::nullopt;
}

} // namespace ruzad_ived::page::city
