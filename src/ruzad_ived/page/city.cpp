/*
 * Reads town pages and the buildings list by cutting views out of the text, and builds entry
 * requests from what it found. `parse_city_links` walks a page forward and fills two maps, which
 * `building_entry_url` then looks up by number or by code. `CityLines` cuts the list into lines,
 * and `next_city_building` pulls from it until a line parses, so the cursor carries the position
 * from call to call. Text that does not fit is skipped rather than reported.
 */
#include "ruzad_ived/page/city.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ruzad_ived/page/forward_find.hpp"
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

// NaN compares false with 0 and would pass the sign test, so finiteness is tested as well.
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

// Parses "id|required|delivered": "7|10|2.5" gives id 7, required 10 and delivered 2.5. One bad
// field drops the whole entry.
std::optional<RepairNeed> repair_need(std::string_view entry)
{
    std::string_view fields[3];
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto bar = entry.find('|');
        // Fields 0 and 1 must be followed by a bar and field 2 must not: "7|10" fails at i = 1,
        // "7|10|2|1" at i = 2.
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

// Parses "code,name" with an optional third part of repair needs joined by '@'. "abc,Old
// Forge,7|10|2@8|5|0" gives code "abc", name "Old Forge" and two needs.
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
    // The repair part follows the last comma, so a name may hold commas.
    if (const auto last = rest.rfind(','); last != std::string_view::npos)
    {
        // Only a bar after the last comma makes that tail repair data. "abc,Inn, Old" has none, so
        // its name stays "Inn, Old".
        if (rest.find('|', last + 1) != std::string_view::npos)
        {
            name = rest.substr(0, last);
            repair = rest.substr(last + 1);
        }
    }
    name = text::trim(name);
    if (name.empty())
    {
        return std::nullopt;
    }
    CityBuilding building{.code = std::string(code), .name = std::string(name), .repair = {}};
    // Noted now because the loop below uses `repair` up.
    const bool has_repair = !repair.empty();
    while (!repair.empty())
    {
        const auto at = repair.find('@');
        // An unreadable entry is dropped alone and the others still count. Without a further '@'
        // the rest is taken as the last entry.
        if (auto need = repair_need(repair.substr(0, at)))
        {
            building.repair.push_back(*need);
        }
        repair.remove_prefix(at == std::string_view::npos ? repair.size() : at + 1);
    }
    // A repair part that names no need in a readable form breaks the line.
    if (has_repair && building.repair.empty())
    {
        return std::nullopt;
    }
    return building;
}

} // namespace

// While `rest_` holds a value a line is still due, even an empty one: "a\n" yields "a" and then
// "". Taking the piece after the last feed resets it, and later calls give nothing.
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

namespace
{

// The last "go", "pl" and "vcode" among a link's query pieces.
struct LinkKeys
{
    std::optional<std::string_view> go;
    std::optional<std::string_view> pl;
    std::optional<std::string_view> vcode;

    // A later call overwrites an earlier one; keys other than these three are ignored.
    void take(std::string_view key, std::string_view value)
    {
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
    }

    // These keys, each one missing taken from `earlier`.
    [[nodiscard]] LinkKeys over(const LinkKeys& earlier) const
    {
        return {go ? go : earlier.go, pl ? pl : earlier.pl, vcode ? vcode : earlier.vcode};
    }
};

// A piece without '=' is ignored. The value starts after the first '=', so "go=a=b" gives "a=b".
void take_piece(LinkKeys& keys, std::string_view piece)
{
    if (const auto eq = piece.find('='); eq != std::string_view::npos)
    {
        keys.take(piece.substr(0, eq), piece.substr(eq + 1));
    }
}

// The links that start before one link end all run to that end: past the
// first '&' of each, their query pieces are the same, so the keys of those
// pieces are worked out once per run rather than once per link.
struct LinkRun
{
    // Offset of the character that ends the run, or the page size.
    std::size_t end = 0;
    // Offsets of the '&'s after the run's first "main.php?", ascending.
    std::vector<std::size_t> amps;
    // after[j]: the keys of the pieces after amps[j].
    std::vector<LinkKeys> after;
    // Index of the first '&' not behind the current link's query. It only grows within a run.
    std::size_t next_amp = 0;

    void start(std::string_view page, std::size_t at)
    {
        end = std::min(page.find_first_of(LINK_END, at), page.size());
        const std::string_view run = page.substr(0, end);
        amps.clear();
        for (auto amp = run.find('&', at + LINK_START.size()); amp != std::string_view::npos;
             amp = run.find('&', amp + 1))
        {
            amps.push_back(amp);
        }
        // The extra last entry stays empty and seeds the backward pass.
        after.assign(amps.size() + 1, LinkKeys{});
        // Going backwards, each entry overlays its own piece with the later ones, so later keys
        // win. For "main.php?go=a&pl=1&go=b", after[1] holds go=b, and after[0] holds go=b with
        // pl=1.
        for (std::size_t j = amps.size(); j-- > 0;)
        {
            const std::size_t piece_end = j + 1 < amps.size() ? amps[j + 1] : end;
            LinkKeys own;
            take_piece(own, page.substr(amps[j] + 1, piece_end - amps[j] - 1));
            after[j] = after[j + 1].over(own);
        }
        next_amp = 0;
    }
};

} // namespace

CityLinks parse_city_links(std::string_view page)
{
    CityLinks links;
    LinkRun run;
    // Query offsets only grow in this loop, which is what ForwardFind needs to reuse its last hit.
    forward_find::ForwardFind next_eq(page, "=");
    bool in_run = false;
    for (auto at = page.find(LINK_START); at != std::string_view::npos; at = page.find(LINK_START, at + 1))
    {
        if (!in_run || at >= run.end)
        {
            run.start(page, at);
            in_run = true;
        }
        // The link's own first piece, up to its first '&', then the shared ones.
        const std::size_t query = at + LINK_START.size();
        // An '&' before this query belongs to an earlier link of the same run.
        while (run.next_amp < run.amps.size() && run.amps[run.next_amp] < query)
        {
            ++run.next_amp;
        }
        const std::size_t first_end = run.next_amp < run.amps.size() ? run.amps[run.next_amp] : run.end;
        LinkKeys first;
        // npos is the largest value, so this test also fails when no '=' is left on the page.
        if (const auto eq = next_eq(query); eq < first_end)
        {
            first.take(page.substr(query, eq - query), page.substr(eq + 1, first_end - eq - 1));
        }
        // The last of a repeated key counts.
        const LinkKeys keys = run.next_amp < run.amps.size() ? run.after[run.next_amp].over(first) : first;
        if (!keys.go || !keys.vcode)
        {
            continue;
        }
        if (*keys.go == "build")
        {
            if (keys.pl)
            {
                // try_emplace leaves an existing entry alone, which keeps the first link of each
                // number. A build link without "pl" is dropped.
                links.build_links.try_emplace(std::string(*keys.pl), *keys.vcode);
            }
        }
        else
        {
            links.go_links.try_emplace(std::string(*keys.go), *keys.vcode);
        }
    }
    return links;
}

// Gives nothing when the page had no link for the target. Number, code and vcode are put in
// without escaping.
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

// Empty when the text starts with anything but a digit. The result is a view into `text`.
std::string_view leading_digits(std::string_view text) noexcept
{
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9')
    {
        ++n;
    }
    return text.substr(0, n);
}

// The prefix alone is not enough: with "loc", "loc12.gif" gives "loc12" and "loc.gif" nothing.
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

// Lines that do not parse are used up on the way, so the next call starts after the building
// returned here.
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
