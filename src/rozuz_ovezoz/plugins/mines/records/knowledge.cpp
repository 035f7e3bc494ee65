/*
 * Turns an imported JSON text, or the marks list from the settings, into a map from tile key to
 * tile. import_mine_knowledge checks size and nesting before it parses, then picks the tiles or
 * the marks reader by the "kind" member. Problems with the text as a whole return an error;
 * unusable tiles or marks are skipped and end up as counted warnings. Both readers accept only
 * cells that lie on the grid and in a level the atlas lists, and both write the key in one normal
 * form, so the last item taken for a cell wins.
 */
#include "rozuz_ovezoz/plugins/mines/records/knowledge.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "common/json_limits.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"

namespace rozuz_ovezoz::plugins::mines::knowledge
{

namespace
{

using nlohmann::json;
namespace atlas = ruzad_ived::plugins::mines::atlas;
using tiles::MineTile;
using tiles::TileKind;
using tiles::TileSample;

constexpr std::uint64_t COUNT_MAX = std::numeric_limits<std::uint32_t>::max();

// A whole number without a sign: no fraction, exponent or minus.
std::optional<std::uint64_t> integer(const json& value)
{
    // The parser stores 5 as unsigned, while a value built in code may hold it as signed, hence
    // the second branch. 5.0 is a float and gives none, as do -5 and "5".
    if (value.is_number_unsigned())
    {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<std::uint64_t> integer_at(const json& object, std::string_view key)
{
    const auto it = object.find(key);
    // A missing member and one of the wrong type both read as none.
    return it == object.end() ? std::nullopt : integer(*it);
}

std::size_t char_count(std::string_view text)
{
    // Counts the bytes that do not continue a UTF-8 sequence: "Да" is 4 bytes, 2 of them of the
    // form 10xxxxxx, so the result is 2.
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_blank(char32_t c)
{
    // Unicode white space, including the no-break space; the zero-width space U+200B is not in it.
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code points of `text`, without control characters unless kept.
std::u32string code_points(std::string_view text, bool keep_controls = false)
{
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const char32_t c = common::utf8::next(text, pos);
        if (keep_controls || !is_control(c))
        {
            out.push_back(c);
        }
    }
    return out;
}

std::string utf8_of(std::u32string_view points)
{
    std::string out;
    for (const char32_t c : points)
    {
        common::utf8::append(out, c);
    }
    return out;
}

// A source id or a resource name: 1 to 64 characters once the control
// characters are gone.
std::optional<std::string> name_text(std::string_view raw)
{
    const std::u32string points = code_points(raw);
    // A name that is too long is rejected, not cut, so two long names cannot fall together on one
    // shortened form.
    if (points.empty() || points.size() > MAX_NAME_CHARS)
    {
        return std::nullopt;
    }
    return utf8_of(points);
}

std::optional<std::string> note_text(const json& tile)
{
    const auto it = tile.find("note");
    if (it == tile.end() || !it->is_string())
    {
        return std::nullopt;
    }
    return clean_mine_note(it->get_ref<const std::string&>());
}

std::optional<TileSample> read_sample(const json& value)
{
    TileSample sample;
    // Counts are held at the 32-bit maximum instead of wrapping: 5000000000 becomes 4294967295. A
    // missing or mistyped count is 0.
    sample.digs = static_cast<std::uint32_t>(std::min(integer_at(value, "digs").value_or(0), COUNT_MAX));
    sample.finds = static_cast<std::uint32_t>(std::min(integer_at(value, "finds").value_or(0), COUNT_MAX));
    sample.last_ts_ms = integer_at(value, "last_ts_ms").value_or(0);
    if (const auto res = value.find("res"); res != value.end() && res->is_object())
    {
        // nlohmann keeps object members in key order.
        for (const auto& [raw, count] : res->items())
        {
            // The limit is on names kept, so skipped members do not use it up; the names earliest
            // in key order win.
            if (sample.res.size() >= MAX_RESOURCES)
            {
                break;
            }
            const auto name = name_text(raw);
            const auto amount = integer(count);
            if (name && amount)
            {
                // Two raw names that differ only in control characters meet here, and the later
                // amount replaces the earlier.
                sample.res[*name] = *amount;
            }
        }
    }
    // Keeps digs at or above finds: digs 3 with finds 5 becomes 5 and 5.
    sample.digs = std::max(sample.digs, sample.finds);
    if (sample.digs == 0 && sample.finds == 0 && sample.res.empty())
    {
        return std::nullopt;
    }
    return sample;
}

// Does not refuse a tile: parts that cannot be read stay unset, and read_tiles then drops a tile
// with nothing left.
MineTile read_tile(const json& value)
{
    MineTile tile;
    if (const auto kind = value.find("kind"); kind != value.end())
    {
        tile.kind = parse_mine_tile_kind(*kind);
    }
    tile.note = note_text(value);
    tile.kind_at = integer_at(value, "kindAt");
    tile.note_at = integer_at(value, "noteAt");
    if (const auto samples = value.find("samples"); samples != value.end() && samples->is_object())
    {
        for (const auto& [raw, sample_value] : samples->items())
        {
            const auto source = name_text(raw);
            if (!source || !sample_value.is_object())
            {
                continue;
            }
            if (auto sample = read_sample(sample_value))
            {
                tile.shared[*source] = std::move(*sample);
            }
        }
    }
    return tile;
}

// "m:l:x:y", each part 0-255 in decimal (a leading "+" and zeros allowed).
std::optional<std::array<std::uint8_t, 4>> key_parts(std::string_view key)
{
    std::array<std::uint8_t, 4> parts{};
    std::size_t count = 0;
    while (true)
    {
        const std::size_t colon = key.find(':');
        std::string_view part = key.substr(0, colon);
        // A fifth part, as in "1:2:3:4:5" or after a trailing colon, is refused before it could be
        // written past the array.
        if (count == parts.size())
        {
            return std::nullopt;
        }
        if (part.starts_with('+'))
        {
            part.remove_prefix(1);
        }
        unsigned value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops at the first non-digit, so the end check refuses "1a"; the range test
        // refuses 256, and an empty part as in "1::3:4" fails too.
        if (part.empty() || error != std::errc{} || end != part.data() + part.size() || value > 255)
        {
            return std::nullopt;
        }
        parts[count++] = static_cast<std::uint8_t>(value);
        if (colon == std::string_view::npos)
        {
            break;
        }
        key.remove_prefix(colon + 1);
    }
    if (count != parts.size())
    {
        return std::nullopt;
    }
    return parts;
}

bool tile_has_content(const MineTile& tile)
{
    // A time without its kind or note counts as content, so such a tile is kept.
    return tile.kind_at || tile.note_at || tile.kind || tile.note || !tile.shared.empty();
}

std::vector<std::string> read_tiles(const json& tiles, std::map<std::string, MineTile>& out)
{
    std::uint64_t invalid = 0;
    std::uint64_t unlisted = 0;
    std::uint64_t over = 0;
    // Tiles of the file taken, whatever spelling of their key.
    std::size_t taken = 0;
    for (const auto& [key, value] : tiles.items())
    {
        const auto parts = key_parts(key);
        // Only x and y are measured against the grid; mine and level are checked by the atlas
        // lookup below.
        if (!parts || (*parts)[2] >= atlas::MINE_GRID || (*parts)[3] >= atlas::MINE_GRID)
        {
            ++invalid;
            continue;
        }
        if (atlas::find_mine_level(atlas::mine_atlas(), (*parts)[0], (*parts)[1]) == nullptr)
        {
            ++unlisted;
            continue;
        }
        if (!value.is_object())
        {
            ++invalid;
            continue;
        }
        MineTile tile = read_tile(value);
        if (!tile_has_content(tile))
        {
            ++invalid;
            continue;
        }
        if (taken >= MAX_TILES)
        {
            ++over;
            continue;
        }
        ++taken;
        // The key is rebuilt from the numbers: "01:2:3:4" and "1:2:3:4" land on one entry, and the
        // one visited later, "1:2:3:4", replaces the other.
        out[atlas::mine_tile_key((*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3])] = std::move(tile);
    }
    std::vector<std::string> warnings;
    if (invalid > 0)
    {
        warnings.push_back("Пропущено некорректных клеток: " + std::to_string(invalid));
    }
    if (unlisted > 0)
    {
        warnings.push_back("Пропущено клеток из неизвестных шахт: " + std::to_string(unlisted));
    }
    if (over > 0)
    {
        warnings.push_back(
            "Пропущено клеток сверх лимита (" + std::to_string(MAX_TILES) + "): " + std::to_string(over));
    }
    return warnings;
}

} // namespace

// Accepts a plain string or an object with one null member, such as "good" or {"good":null}; other
// shapes and names give none.
std::optional<TileKind> parse_mine_tile_kind(const json& value)
{
    std::string_view name;
    if (value.is_string())
    {
        name = value.get_ref<const std::string&>();
    }
    else if (value.is_object() && value.size() == 1 && value.begin().value().is_null())
    {
        name = value.begin().key();
    }
    if (name == "good")
    {
        return TileKind::Good;
    }
    if (name == "neutral")
    {
        return TileKind::Neutral;
    }
    if (name == "bad")
    {
        return TileKind::Bad;
    }
    return std::nullopt;
}

std::map<std::string, MineTile> read_mine_marks(const json& elements, std::vector<std::string>& warnings)
{
    std::map<std::string, MineTile> out;
    std::uint64_t invalid = 0;
    std::uint64_t unlisted = 0;
    std::size_t held = 0;
    if (elements.is_array())
    {
        for (const json& element : elements)
        {
            if (!element.is_object())
            {
                ++invalid;
                continue;
            }
            std::array<std::uint8_t, 4> parts{};
            bool ok = true;
            std::size_t i = 0;
            for (const char* key : {"mine_id", "level", "x", "y"})
            {
                const auto number = integer_at(element, key);
                ok = ok && number && *number <= 255;
                // Once a part is bad ok stays false, so the later parts become 0 and the whole
                // element is refused below.
                parts[i++] = ok ? static_cast<std::uint8_t>(*number) : 0;
            }
            const auto kind_value = element.find("kind");
            const auto kind = kind_value == element.end() ? std::nullopt : parse_mine_tile_kind(*kind_value);
            // A mark needs a readable kind, unlike a tile, which may carry just a note.
            if (!ok || !kind || parts[2] >= atlas::MINE_GRID || parts[3] >= atlas::MINE_GRID)
            {
                ++invalid;
                continue;
            }
            if (atlas::find_mine_level(atlas::mine_atlas(), parts[0], parts[1]) == nullptr)
            {
                ++unlisted;
                continue;
            }
            // held counts marks taken, repeats of a cell included. Reaching the limit ends the
            // walk, so what follows is in neither warning count.
            if (held >= MAX_MARKS)
            {
                break;
            }
            ++held;
            out[atlas::mine_tile_key(parts[0], parts[1], parts[2], parts[3])] = MineTile{.kind = kind};
        }
    }
    if (invalid > 0)
    {
        warnings.push_back("Пропущено некорректных строк: " + std::to_string(invalid));
    }
    if (unlisted > 0)
    {
        warnings.push_back("Пропущено меток из неизвестных шахт: " + std::to_string(unlisted));
    }
    return out;
}

std::optional<std::string> clean_mine_note(std::string_view raw)
{
    // Only the ends are trimmed: a note may hold several lines.
    const std::u32string points = code_points(raw, true);
    std::u32string_view view(points);
    while (!view.empty() && is_blank(view.front()))
    {
        view.remove_prefix(1);
    }
    while (!view.empty() && is_blank(view.back()))
    {
        view.remove_suffix(1);
    }
    if (view.empty())
    {
        return std::nullopt;
    }
    // The cut is made in code points and after trimming, so it splits no UTF-8 sequence and
    // leading blanks do not use up the limit.
    return utf8_of(view.substr(0, MAX_NOTE_CHARS));
}

std::expected<tiles::MineKnowledgeBatch, std::string> import_mine_knowledge(std::string_view text)
{
    // The byte size is tested first, which spares counting the characters of a huge text.
    if (text.size() > MAX_TEXT_BYTES || char_count(text) > MAX_TEXT_CHARS)
    {
        return std::unexpected(std::string(TOO_LARGE_TEXT));
    }
    // Comes before the parse so that text nested deeper than MAX_DEPTH builds no tree.
    if (auto checked = common::json_limits::check_json_text(text, MAX_TEXT_BYTES, MAX_DEPTH); !checked)
    {
        // A NUL byte is in no JSON text; only the nesting limit is a matter of format.
        return std::unexpected(
            std::string(checked.error() == common::json_limits::NUL_IN_TEXT ? NOT_JSON_TEXT : BAD_FORMAT_TEXT));
    }
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded())
    {
        return std::unexpected(std::string(NOT_JSON_TEXT));
    }
    if (!root.is_object())
    {
        return std::unexpected(std::string(BAD_FORMAT_TEXT));
    }
    const auto kind = root.find("kind");
    if (kind == root.end() || !kind->is_string() || (*kind != TILES_KIND && *kind != MARKS_KIND))
    {
        return std::unexpected(std::string(NOT_KNOWLEDGE_TEXT));
    }
    // From here on no error is returned: a format problem becomes a warning, and the batch may
    // come back with no tiles.
    tiles::MineKnowledgeBatch batch;
    const auto version = integer_at(root, "version");
    // A newer file is still read. A missing version, 0 and a non-integer such as "2" share the
    // other warning.
    if (version && *version > CURRENT_VERSION)
    {
        batch.warnings.emplace_back("Файл из более новой версии клиента — часть данных может быть пропущена");
    }
    else if (!version || *version == 0)
    {
        batch.warnings.emplace_back("В файле не указана версия формата");
    }
    if (*kind == TILES_KIND)
    {
        const auto tiles = root.find("tiles");
        if (tiles == root.end() || !tiles->is_object())
        {
            batch.warnings.emplace_back("В файле нет списка клеток");
            return batch;
        }
        for (auto& warning : read_tiles(*tiles, batch.tiles))
        {
            batch.warnings.push_back(std::move(warning));
        }
        return batch;
    }
    const auto marks = root.find("marks");
    if (marks == root.end() || !marks->is_array())
    {
        batch.warnings.emplace_back("В файле нет списка меток");
        return batch;
    }
    batch.tiles = read_mine_marks(*marks, batch.warnings);
    return batch;
}

} // namespace rozuz_ovezoz::plugins::mines::knowledge
