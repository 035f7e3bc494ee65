#include "ruzad_ived/plugins/movement/map_xml.hpp"

#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::movement::map_xml
{

namespace
{

namespace graph = map::graph;
using page::text::trim;

// Code points a numeric reference may name (XML 1.0 Char).
bool is_xml_char(std::uint64_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::optional<std::uint64_t> parse_hex(std::string_view digits)
{
    if (digits.empty() || digits.size() > 8)
    {
        return std::nullopt;
    }
    std::uint64_t n = 0;
    for (char c : digits)
    {
        int digit = -1;
        if (c >= '0' && c <= '9')
        {
            digit = c - '0';
        }
        else if (c >= 'a' && c <= 'f')
        {
            digit = c - 'a' + 10;
        }
        else if (c >= 'A' && c <= 'F')
        {
            digit = c - 'A' + 10;
        }
        if (digit < 0)
        {
            return std::nullopt;
        }
        n = n * 16 + static_cast<std::uint64_t>(digit);
    }
    return n;
}

std::optional<char32_t> reference(std::string_view name)
{
    if (name == "lt")
    {
        return U'<';
    }
    if (name == "gt")
    {
        return U'>';
    }
    if (name == "amp")
    {
        return U'&';
    }
    if (name == "apos")
    {
        return U'\'';
    }
    if (name == "quot")
    {
        return U'"';
    }
    if (!name.starts_with('#'))
    {
        return std::nullopt;
    }
    std::optional<std::uint64_t> code;
    if (name.size() > 1 && (name[1] == 'x' || name[1] == 'X'))
    {
        code = parse_hex(name.substr(2));
    }
    else
    {
        code = page::text::parse_decimal(name.substr(1), 0x10FFFF);
    }
    if (!code || !is_xml_char(*code))
    {
        return std::nullopt;
    }
    return static_cast<char32_t>(*code);
}

// The references of `text` resolved, or none when one of them cannot be.
std::optional<std::string> resolve_references(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const auto amp = text.find('&', pos);
        if (amp == std::string_view::npos)
        {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, amp - pos));
        const auto semicolon = text.find(';', amp + 1);
        if (semicolon == std::string_view::npos)
        {
            return std::nullopt;
        }
        const auto resolved = reference(text.substr(amp + 1, semicolon - amp - 1));
        if (!resolved)
        {
            return std::nullopt;
        }
        common::utf8::append(out, *resolved);
        pos = semicolon + 1;
    }
    return out;
}

std::optional<std::uint16_t> strict_u16(std::string_view text)
{
    if (text.starts_with('+'))
    {
        text.remove_prefix(1);
    }
    const auto n = page::text::parse_decimal(text, UINT16_MAX);
    return n ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*n)) : std::nullopt;
}

struct OpenCell
{
    std::string code;
    graph::Tile fields;
};

bool is_cell(std::string_view name)
{
    return name == "cell" || name == "Cell";
}

std::optional<OpenCell> open_cell(const pugi::xml_node& node)
{
    std::optional<std::string> code;
    graph::Tile fields;
    for (const pugi::xml_attribute& attribute : node.attributes())
    {
        const std::string_view name = attribute.name();
        const std::string_view raw = attribute.value();
        if (name == "Number" || name == "cellNumber")
        {
            code = graph::parse_tile_code(text_value(raw));
        }
        else if (name == "Label" || name == "tooltip")
        {
            fields.label = text_value(raw);
        }
        else if (name == "Title")
        {
            fields.title = text_value(raw);
        }
        else if (name == "herbGroup" || name == "HerbGroup")
        {
            fields.herb_group = text_value(raw);
        }
        else if (name == "cost" || name == "Cost")
        {
            fields.cost = number_value(raw);
        }
        else if (name == "hasWater" || name == "HasWater")
        {
            fields.has_water = flag_value(raw);
        }
        else if (name == "hasFish" || name == "HasFish")
        {
            fields.has_fish = flag_value(raw);
        }
        else if (name == "Bots")
        {
            fields.bots = bot_list_value(raw);
        }
    }
    if (!code)
    {
        return std::nullopt;
    }
    return OpenCell{.code = std::move(*code), .fields = std::move(fields)};
}

std::optional<graph::Bot> bots_element(const pugi::xml_node& node)
{
    graph::Bot bot;
    bool named = false;
    for (const pugi::xml_attribute& attribute : node.attributes())
    {
        const std::string_view name = attribute.name();
        if (name == "name")
        {
            bot.name = text_value(attribute.value());
            named = true;
        }
        else if (name == "minLevel")
        {
            bot.min_level = number_value(attribute.value());
        }
        else if (name == "maxLevel")
        {
            bot.max_level = number_value(attribute.value());
        }
    }
    if (!named || bot.name.empty())
    {
        return std::nullopt;
    }
    return bot;
}

using CellTable = std::unordered_map<std::string, graph::Tile>;

// Walks the element tree in document order without recursion, so that a
// deeply nested document cannot exhaust the stack: an opening event when a
// node is entered, a closing event when it is left.
CellTable read_cells(const pugi::xml_document& document)
{
    CellTable cells;
    std::optional<OpenCell> open;
    pugi::xml_node node = document.first_child();
    while (node)
    {
        const bool element = node.type() == pugi::node_element;
        const std::string_view name = node.name();
        if (element && is_cell(name))
        {
            open = open_cell(node);
        }
        else if (element && name == "bots" && open)
        {
            if (auto bot = bots_element(node))
            {
                open->fields.bots.push_back(std::move(*bot));
            }
        }
        if (node.first_child())
        {
            node = node.first_child();
            continue;
        }
        // Leave this node and every ancestor that has no next sibling.
        while (node)
        {
            if (node.type() == pugi::node_element && is_cell(node.name()) && open)
            {
                cells.insert_or_assign(std::move(open->code), std::move(open->fields));
                open.reset();
            }
            if (node.next_sibling())
            {
                node = node.next_sibling();
                break;
            }
            node = node.parent();
            if (node == document)
            {
                node = pugi::xml_node();
            }
        }
    }
    return cells;
}

} // namespace

std::string text_value(std::string_view raw)
{
    const std::string decoded = common::utf8::sanitize(raw);
    if (decoded.find('&') == std::string::npos)
    {
        return std::string(trim(decoded));
    }
    const auto resolved = resolve_references(decoded);
    return std::string(trim(resolved ? *resolved : decoded));
}

std::uint16_t number_value(std::string_view raw)
{
    if (common::utf8::sanitize(raw) != raw)
    {
        return 0;
    }
    return strict_u16(trim(raw)).value_or(0);
}

bool flag_value(std::string_view raw)
{
    if (raw.size() != 4)
    {
        return false;
    }
    constexpr std::string_view TRUE_TEXT = "true";
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        const char lower = raw[i] >= 'A' && raw[i] <= 'Z' ? static_cast<char>(raw[i] - 'A' + 'a') : raw[i];
        if (lower != TRUE_TEXT[i])
        {
            return false;
        }
    }
    return true;
}

std::vector<graph::Bot> bot_list_value(std::string_view raw)
{
    const std::string text = text_value(raw);
    std::vector<graph::Bot> bots;
    for (std::string_view item : page::text::split(text, '|'))
    {
        item = trim(item);
        if (item.empty())
        {
            continue;
        }
        const auto last = item.rfind(':');
        if (last == std::string_view::npos || last == 0)
        {
            continue;
        }
        const auto middle = item.rfind(':', last - 1);
        if (middle == std::string_view::npos)
        {
            continue;
        }
        const std::string_view name = trim(item.substr(0, middle));
        const auto min = strict_u16(trim(item.substr(middle + 1, last - middle - 1)));
        const auto max = strict_u16(trim(item.substr(last + 1)));
        if (name.empty() || !min || !max)
        {
            continue;
        }
        bots.push_back(graph::Bot{.name = std::string(name), .min_level = *min, .max_level = *max});
    }
    return bots;
}

std::expected<std::vector<graph::Tile>, std::string> read_map_xml(std::string_view bytes)
{
    pugi::xml_document document;
    // No escapes (the attribute values are resolved above), no DTD, no
    // line-end or attribute-space rewriting.
    const pugi::xml_parse_result parsed =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_minimal, pugi::encoding_utf8);
    if (!parsed)
    {
        return std::unexpected(
            fmt::format("разбор карты: {} at byte {}", parsed.description(), static_cast<long long>(parsed.offset)));
    }
    const CellTable cells = read_cells(document);
    std::vector<graph::Tile> tiles;
    tiles.reserve(graph::GRID_TILE_COUNT);
    for (std::uint16_t y = 0; y < graph::GRID_HEIGHT; ++y)
    {
        for (std::uint16_t x = 0; x < graph::GRID_WIDTH; ++x)
        {
            graph::Tile tile = graph::blank_tile(x, y);
            if (auto found = cells.find(tile.id); found != cells.end())
            {
                const graph::Tile& cell = found->second;
                tile.active = true;
                tile.cost = cell.cost;
                tile.has_water = cell.has_water;
                tile.has_fish = cell.has_fish;
                tile.label = cell.label;
                tile.title = cell.title;
                tile.herb_group = cell.herb_group;
                tile.bots = cell.bots;
            }
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

} // namespace ruzad_ived::plugins::movement::map_xml
