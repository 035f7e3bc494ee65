/*
 * Reads a mine page into one MinePage value by picking named JavaScript globals out of its text.
 * "mine", "pos" and "pg_id" must be there, and the first problem met ends the parse with an error.
 * "actions" and "buttons" may be missing or broken and then leave their fields empty, while
 * "tunnels" may be missing but not broken. The small readers at the top check a JSON value's type
 * and range before converting it, so odd page data becomes an empty result, not an exception.
 */
#include "ruzad_ived/plugins/mines/parser.hpp"

#include <limits>

#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "common/debug_text.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/jsglobals.hpp"

namespace ruzad_ived::plugins::mines::parser
{

namespace
{

namespace text = page::text;
using nlohmann::json;
using text::PageParseError;

// The highest x or y, itself included.
constexpr std::uint8_t GRID_MAX = 20;

// A JSON integer 0..max; fractions, negatives and strings are not.
std::optional<std::uint64_t> whole_number(const json& value)
{
    if (value.is_number_unsigned())
    {
        return value.get<std::uint64_t>();
    }
    // The parser stores non-negative literals as unsigned, but a json built from a C++ int is
    // signed even when positive.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

// The caller must have checked that pos is an array, since indexing a const json of another type
// throws. A value such as 256 is refused, not wrapped to 0.
std::optional<std::uint8_t> pos_byte(const json& pos, std::size_t index)
{
    if (index >= pos.size())
    {
        return std::nullopt;
    }
    const auto number = whole_number(pos[index]);
    if (!number || *number > 255)
    {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*number);
}

// "var pg_id", as a whole word, "=" and its digits. An earlier longer name
// ("var pg_idx") is passed over rather than hiding the real one.
std::optional<std::uint64_t> read_pg_id(const page::jsglobals::PageVars& vars)
{
    constexpr std::string_view NEEDLE = "var pg_id";
    const std::string_view page = vars.page();
    for (auto at = vars.find("pg_id"); at != std::string_view::npos; at = vars.find("pg_id", at + 1))
    {
        // The offset found is taken as that of "var", so adding the needle's length lands just
        // behind the name.
        std::size_t pos = at + NEEDLE.size();
        if (pos < page.size())
        {
            const char32_t next = vars.character_at(pos);
            if (next == '_' || text::is_alphabetic(next) || text::is_numeric(next))
            {
                continue;
            }
        }
        std::string_view rest = vars.trim_start(page.substr(pos));
        // The first whole-word match decides: with no "=" after it the search ends instead of
        // trying later ones.
        if (!rest.starts_with('='))
        {
            return std::nullopt;
        }
        rest = vars.trim_start(rest.substr(1));
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
        {
            ++digits;
        }
        // Leading zeros do not count against the 64-bit range.
        std::string_view run = rest.substr(0, digits);
        // One digit is left standing, so "000" reads as 0 and "0042" as 42.
        while (run.size() > 1 && run.front() == '0')
        {
            run.remove_prefix(1);
        }
        return text::parse_decimal(run, std::numeric_limits<std::uint64_t>::max());
    }
    return std::nullopt;
}

// A value that is no array, a short array and an element that is no string all give the empty
// string, so callers can't tell them apart from a real empty one.
std::string string_at(const json& array, std::size_t index)
{
    if (array.is_array() && index < array.size() && array[index].is_string())
    {
        return array[index].get<std::string>();
    }
    return {};
}

// An optional global whose parse failure is dropped.
std::optional<json> optional_global(const page::jsglobals::PageVars& vars, std::string_view name)
{
    // The result has two layers: the outer one fails on a bad literal, the inner one is empty when
    // the page lacks the global. Both end as none here.
    auto read = vars.read_array_raw(name);
    if (!read || !*read)
    {
        return std::nullopt;
    }
    return std::move(**read);
}

// ASCII letters and digits only, so "-", "_", "." and "~" get encoded as well.
bool is_unreserved(unsigned char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string percent_encode(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value)
    {
        // Through unsigned char a byte above 0x7F formats as two hex digits and not as a negative
        // number. For example "a&b=1" becomes "a%26b%3D1".
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte))
        {
            out.push_back(c);
        }
        else
        {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

} // namespace

// All or nothing: one bad row or cell fails the whole grid. Rows may differ in length, and an
// empty array gives an empty grid.
std::expected<TunnelGrid, std::string> parse_tunnels(const json& value)
{
    if (!value.is_array())
    {
        return std::unexpected(std::string("tunnels is not an array"));
    }
    TunnelGrid grid;
    grid.reserve(value.size());
    for (const auto& row : value)
    {
        if (!row.is_array())
        {
            return std::unexpected(std::string("tunnels row is not an array"));
        }
        std::vector<TunnelCell> cells;
        cells.reserve(row.size());
        for (const auto& cell : row)
        {
            if (!cell.is_array())
            {
                return std::unexpected(std::string("tunnel cell is not an array"));
            }
            // The emptiness test comes first because cell[0] must not be read from an empty array.
            const auto variant = cell.empty() ? std::nullopt : whole_number(cell[0]);
            if (!variant)
            {
                return std::unexpected(std::string("tunnel cell variant"));
            }
            // Clamped before narrowing, so 70000 becomes 65535 instead of wrapping to 4464.
            TunnelCell out{.variant = static_cast<std::uint16_t>(std::min<std::uint64_t>(*variant, 65535))};
            // The flags follow the variant, so opening i is element i + 1, and missing ones stay
            // closed: [12, 1, 0, 0, 1] is variant 12, open up and left.
            for (std::size_t i = 0; i < 4; ++i)
            {
                if (i + 1 < cell.size())
                {
                    const auto& flag = cell[i + 1];
                    // The type is tested before get, which would throw on a string. Only the
                    // integer 1 opens a side; true, 1.0 and 2 leave it closed.
                    out.open[i] =
                        (flag.is_number_unsigned() || flag.is_number_integer()) && flag.get<std::int64_t>() == 1;
                }
            }
            cells.push_back(out);
        }
        grid.push_back(std::move(cells));
    }
    return grid;
}

// A stem may stand anywhere in the name, so its ending does not matter, but letter case does.
std::optional<std::uint8_t> mine_id_from_name(std::string_view name)
{
    static constexpr std::pair<std::string_view, std::uint8_t> STEMS[] = {
        {"Подгорн", 1},
        {"Провал", 2},
        {"Пыльн", 3},
    };
    for (const auto& [stem, id] : STEMS)
    {
        if (name.find(stem) != std::string_view::npos)
        {
            return id;
        }
    }
    return std::nullopt;
}

std::optional<std::string> mine_button_link(std::string_view id, std::string_view vcode)
{
    if (vcode.empty() || !page::button::map_button_from_code(id).has_built_link())
    {
        return std::nullopt;
    }
    return page::button::button_link(id, percent_encode(vcode));
}

MinePageButton make_mine_page_button(std::string id, std::string label, std::string vcode)
{
    // Built before the moves below, since the link is made from id and vcode while they still hold
    // their text.
    auto url = mine_button_link(id, vcode);
    return MinePageButton{
        .id = std::move(id),
        .label = std::move(label),
        .vcode = std::move(vcode),
        .url = std::move(url)};
}

std::expected<MinePage, PageParseError> parse_mine_page(std::string_view bytes)
{
    // Six globals: the page is searched for them once, in its bytes as they
    // came unless a byte-order mark makes them another encoding; only the
    // literals read are decoded.
    std::string decoded;
    // The decoded text is assigned to a local declared before vars, so it lives at least as long
    // as vars does.
    const page::jsglobals::PageVars vars = common::cp1251::has_byte_order_mark(bytes)
                                               ? page::jsglobals::PageVars(decoded = text::decode_cp1251(bytes))
                                               : page::jsglobals::PageVars::of_windows_1251(bytes);
    auto mine = vars.read_required_array("mine");
    if (!mine)
    {
        return std::unexpected(std::move(mine.error()));
    }
    auto pos = vars.read_required_array("pos");
    if (!pos)
    {
        return std::unexpected(std::move(pos.error()));
    }
    const auto pg_id = read_pg_id(vars);
    if (!pg_id)
    {
        return std::unexpected(PageParseError::missing_marker("pg_id"));
    }
    if (!pos->is_array())
    {
        return std::unexpected(PageParseError::unexpected_shape("pos"));
    }
    // The row comes first: pos [7, 3, 1, 40] means y 7, x 3, level 1 and a cooldown of 40.
    const auto y = pos_byte(*pos, 0);
    const auto x = pos_byte(*pos, 1);
    const auto level = pos_byte(*pos, 2);
    if (!x || !y || !level)
    {
        return std::unexpected(PageParseError::unexpected_shape("pos field"));
    }
    // The grid bound applies to levels from 1 up; at level 0 any byte is accepted for x and y.
    if (*level != 0 && (*x > GRID_MAX || *y > GRID_MAX))
    {
        return std::unexpected(PageParseError::unexpected_shape("pos off the mine grid"));
    }
    // Required as well: a missing, negative or fractional cooldown fails the page instead of
    // counting as 0.
    const auto cooldown = pos->size() > 3 ? whole_number((*pos)[3]) : std::nullopt;
    if (!cooldown)
    {
        return std::unexpected(PageParseError::unexpected_shape("pos[3]"));
    }

    // A "mine" that is not an array does not fail the page; it gives an empty name and so mine id
    // 0.
    MinePage out{
        .pg_id = *pg_id,
        .x = *x,
        .y = *y,
        .level = *level,
        .cooldown_sec = static_cast<std::uint16_t>(std::min<std::uint64_t>(*cooldown, 65535)),
        .mine_name = string_at(*mine, 0),
    };
    out.mine_id = mine_id_from_name(out.mine_name).value_or(0);

    if (const auto actions = optional_global(vars, "actions"); actions && actions->is_array())
    {
        for (std::size_t i = 0; i < 4; ++i)
        {
            // The order here is up, down, left, right, unlike the openings of a TunnelCell: index
            // 1 is down here but right there.
            out.dir_vcodes[i] = string_at(*actions, i);
        }
    }
    if (const auto buttons = optional_global(vars, "buttons"); buttons && buttons->is_array())
    {
        for (const auto& item : *buttons)
        {
            // The id and label must be strings, or the entry is skipped. The vcode may be missing;
            // the button is then kept with an empty vcode and no url.
            if (!item.is_array() || item.size() < 2 || !item[0].is_string() || !item[1].is_string())
            {
                continue;
            }
            out.buttons.push_back(
                make_mine_page_button(item[0].get<std::string>(), item[1].get<std::string>(), string_at(item, 2)));
        }
    }
    // Read directly and not through optional_global, which would hide a malformed literal as a
    // missing one.
    auto tunnels = vars.read_array_raw("tunnels");
    if (!tunnels)
    {
        return std::unexpected(PageParseError::malformed_json("var tunnels: " + tunnels.error().message));
    }
    if (*tunnels)
    {
        auto grid = parse_tunnels(**tunnels);
        // The detailed text from parse_tunnels is dropped here; the caller sees just the shape
        // error "tunnels".
        if (!grid)
        {
            return std::unexpected(PageParseError::unexpected_shape("tunnels"));
        }
        out.tunnels = std::move(*grid);
    }
    out.hpmp = page::vitals::parse_inshp(vars);
    return out;
}

std::string value(const MineCoord& coord)
{
    return common::debug_text::record(
        "MineCoord",
        {{"x", common::debug_text::value(coord.x)}, {"y", common::debug_text::value(coord.y)}});
}

std::string value(const TunnelCell& cell)
{
    // The flags print in array order: up, right, down, left.
    const std::vector<bool> open(cell.open.begin(), cell.open.end());
    return common::debug_text::record(
        "TunnelCell",
        {{"variant", common::debug_text::value(cell.variant)}, {"open", common::debug_text::value(open)}});
}

} // namespace ruzad_ived::plugins::mines::parser
