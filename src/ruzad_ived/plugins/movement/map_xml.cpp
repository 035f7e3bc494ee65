/*
 * Turns the map's XML document into a complete list of grid tiles, active where the document has a
 * cell for the position. read_map_xml parses the bytes, and index_cells walks the elements once
 * and notes the last closed cell for each tile code. The grid loop then starts every position as a
 * blank tile and lays the noted cell's values over it. Attribute values stay raw until that point,
 * and the *_value functions decode them. The index holds handles into the parsed document, so the
 * document must live until the grid is filled.
 */
#include "ruzad_ived/plugins/movement/map_xml.hpp"

#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/movement/xml_walk.hpp"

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
    // Eight digits fill 32 bits at most, so the sum below cannot overflow. Longer input is refused
    // even when its extra digits are leading zeros.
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
        // Each digit shifts the earlier ones up by one hex place: "1F" gives 1, then 1 * 16 + 15 =
        // 31.
        n = n * 16 + static_cast<std::uint64_t>(digit);
    }
    return n;
}

// Takes the name between "&" and ";", without either mark. Both "#x41" and "#65" give "A". Names
// outside the five predefined ones yield none, as no DTD entities are known here.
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
    // Parsing alone lets through values that are no characters. "#xD800", for instance, is a
    // surrogate, which has no valid UTF-8 form, and "#0" would put a null byte into the text.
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
        // The search goes on behind the reference, so its result is not read again: "&amp;lt;"
        // becomes "&lt;" and not "<".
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

bool is_cell(std::string_view name)
{
    return name == "cell" || name == "Cell";
}

bool is_code_attribute(std::string_view name)
{
    return name == "Number" || name == "cellNumber";
}

// The tile code of a cell element; the last code attribute decides, also
// when it does not read.
std::optional<std::string> cell_code(const pugi::xml_node& node)
{
    std::optional<std::string> code;
    for (const pugi::xml_attribute& attribute : node.attributes())
    {
        if (is_code_attribute(attribute.name()))
        {
            code = graph::parse_tile_code(text_value(attribute.value()));
        }
    }
    return code;
}

// The fields a cell element's attributes give, its code aside.
graph::Tile cell_fields(const pugi::xml_node& node)
{
    // Coordinates, id and the active mark keep their defaults here and must not be taken from the
    // result. Where two attributes feed the same field, such as Label and tooltip, the later one
    // in the element wins.
    graph::Tile fields;
    for (const pugi::xml_attribute& attribute : node.attributes())
    {
        const std::string_view name = attribute.name();
        const std::string_view raw = attribute.value();
        if (name == "Label" || name == "tooltip")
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
    return fields;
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
    // A bot without a name is dropped, but one without readable levels is kept with 0 for them.
    // The list form in bot_list_value is stricter and drops such an item.
    if (!named || bot.name.empty())
    {
        return std::nullopt;
    }
    return bot;
}

// A cell that closed while it was the open one: its element and the range of
// "bots" elements entered meanwhile. Only the last one of each code gives a
// tile, so the values are read once per code, when the grid is filled, and
// not for every cell the document repeats.
struct ClosedCell
{
    // A pugixml node is a light handle into the document's tree, so keeping one copies no content
    // and is valid only while the document lives.
    pugi::xml_node node;
    std::size_t bots_begin = 0;
    std::size_t bots_end = 0;
};

struct CellIndex
{
    std::unordered_map<std::string, ClosedCell> by_code;
    // One list shared by all cells, in document order; each cell refers to its part by the
    // half-open range [bots_begin, bots_end).
    std::vector<pugi::xml_node> bots;

    [[nodiscard]] graph::Tile fields(const ClosedCell& cell) const
    {
        // Bots from the cell's own attribute come first, then those of its "bots" elements in
        // document order.
        graph::Tile out = cell_fields(cell.node);
        for (std::size_t i = cell.bots_begin; i < cell.bots_end; ++i)
        {
            if (auto bot = bots_element(bots[i]))
            {
                out.bots.push_back(std::move(*bot));
            }
        }
        return out;
    }
};

// A cell opens when it is entered and closes when it is left; a cell entered
// before the open one closed replaces it, so the outer one is lost, and a
// "bots" element counts for the cell open when it is entered.
CellIndex index_cells(const pugi::xml_document& document)
{
    struct OpenCell
    {
        std::string code;
        pugi::xml_node node;
        std::size_t bots_begin = 0;
    };

    CellIndex index;
    std::optional<OpenCell> open;
    xml_walk::walk_elements(
        document,
        [&](const pugi::xml_node& node) {
            const std::string_view name = node.name();
            if (is_cell(name))
            {
                auto code = cell_code(node);
                // The open cell is dropped before the new code is tested, so a nested cell without
                // a readable code also ends the outer one, and later "bots" elements are not
                // credited to the wrong tile.
                open.reset();
                if (code)
                {
                    // The range starts at the current end of the shared list. If 3 elements were
                    // noted before and 2 follow inside this cell, its range is [3, 5).
                    open = OpenCell{.code = std::move(*code), .node = node, .bots_begin = index.bots.size()};
                }
            }
            else if (name == "bots" && open)
            {
                index.bots.push_back(node);
            }
            return true;
        },
        [&](const pugi::xml_node& node) {
            // After a nested cell has closed, nothing is open, so leaving the outer cell stores
            // nothing.
            if (open && is_cell(node.name()))
            {
                // Assignment over an existing entry makes the last closed cell of a code win; a
                // plain insert would keep the first.
                index.by_code.insert_or_assign(
                    std::move(open->code),
                    ClosedCell{.node = open->node, .bots_begin = open->bots_begin, .bots_end = index.bots.size()});
                open.reset();
            }
        });
    return index;
}

} // namespace

std::string text_value(std::string_view raw)
{
    // The order matters: invalid bytes are replaced first, then references are resolved, and
    // trimming comes last so that blanks written as references, such as "&#32;", are removed too.
    const std::string decoded = common::utf8::sanitize(raw);
    if (decoded.find('&') == std::string::npos)
    {
        return std::string(trim(decoded));
    }
    const auto resolved = resolve_references(decoded);
    // Resolving is all or nothing. One bad reference leaves the whole text as written, so "A &amp;
    // B &x;" keeps both references.
    return std::string(trim(resolved ? *resolved : decoded));
}

std::uint16_t number_value(std::string_view raw)
{
    // Numbers are not repaired and their references are not resolved. Invalid UTF-8, "70000" and
    // "&#53;" all read as 0, the same as a missing attribute.
    if (common::utf8::sanitize(raw) != raw)
    {
        return 0;
    }
    return strict_u16(trim(raw)).value_or(0);
}

bool flag_value(std::string_view raw)
{
    // The length test keeps the index inside TRUE_TEXT. Nothing is trimmed, so "TRUE" is true
    // while " true" is false.
    if (raw.size() != 4)
    {
        return false;
    }
    constexpr std::string_view TRUE_TEXT = "true";
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        // Only ASCII letters are lowered, by arithmetic, so the result does not depend on the
        // locale.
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
    // References are resolved before the split, so a "|" or ":" written as a reference separates
    // just like a plain one.
    const std::string text = text_value(raw);
    std::vector<graph::Bot> bots;
    for (std::string_view item : page::text::split(text, '|'))
    {
        item = trim(item);
        if (item.empty())
        {
            continue;
        }
        // The two numbers are cut off from the right, so a name may contain colons: "A:B:3:5"
        // gives the name "A:B" with levels 3 to 5.
        const auto last = item.rfind(':');
        // A colon at 0 must stop here, because last - 1 would wrap to npos and the next search
        // would find the same colon again.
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
        // Only the faulty item is left out; the rest of the list is still read.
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
    const CellIndex cells = index_cells(document);
    std::vector<graph::Tile> tiles;
    tiles.reserve(graph::GRID_TILE_COUNT);
    // Rows outside and columns inside give the grid order x + 180 * y, with each position exactly
    // once, so the list has the 20520 tiles that build_tile_graph demands.
    for (std::uint16_t y = 0; y < graph::GRID_HEIGHT; ++y)
    {
        for (std::uint16_t x = 0; x < graph::GRID_WIDTH; ++x)
        {
            graph::Tile tile = graph::blank_tile(x, y);
            // The lookup goes from grid to document, so a cell whose code names no grid position,
            // such as "40-1", is ignored without an error.
            if (auto found = cells.by_code.find(tile.id); found != cells.by_code.end())
            {
                graph::Tile cell = cells.fields(found->second);
                // Values are copied one by one, not by assigning the whole cell, which would
                // overwrite the id, area, number and coordinates that blank_tile set. A new
                // content field in Tile must be added here too.
                tile.active = true;
                tile.cost = cell.cost;
                tile.has_water = cell.has_water;
                tile.has_fish = cell.has_fish;
                tile.label = std::move(cell.label);
                tile.title = std::move(cell.title);
                tile.herb_group = std::move(cell.herb_group);
                tile.bots = std::move(cell.bots);
            }
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

} // namespace ruzad_ived::plugins::movement::map_xml
