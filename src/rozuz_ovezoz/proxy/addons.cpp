/*
 * Adds to a page's text: a tile label behind engraved coordinates, the hotkey script before the
 * end of the body, and the banner style at the head. The functions take the body by value and hand
 * it back unchanged when there is nothing to insert, so a caller can move one buffer through them
 * in turn. Two readers fetch from the player's settings the key list and the hide flag that the
 * injections take as arguments.
 */
#include "rozuz_ovezoz/proxy/addons.hpp"

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/proxy/injected.hpp"
#include "rozuz_ovezoz/proxy/scan.hpp"
#include "rozuz_ovezoz/proxy/script_block.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/hotkeys/hotkeys.hpp"

namespace rozuz_ovezoz::proxy::addons
{

namespace
{

// "Гравировка:" in windows-1251.
constexpr std::string_view ENGRAVING = "\xc3\xf0\xe0\xe2\xe8\xf0\xee\xe2\xea\xe0:";

std::size_t skip_blanks(std::string_view body, std::size_t pos)
{
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
    {
        ++pos;
    }
    return pos;
}

// Digits at `pos` as a coordinate; the position after them.
std::optional<std::pair<std::uint16_t, std::size_t>> coordinate(std::string_view body, std::size_t pos)
{
    // Leading zeros are accepted. The range test runs after each digit, so the value is at most
    // 65535 before a multiplication and 655359 after it, which cannot overflow 32 bits. "65536"
    // gives nothing instead of a shortened number.
    std::uint32_t value = 0;
    std::size_t end = pos;
    while (end < body.size() && body[end] >= '0' && body[end] <= '9')
    {
        value = value * 10 + static_cast<std::uint32_t>(body[end] - '0');
        if (value > 65535)
        {
            return std::nullopt;
        }
        ++end;
    }
    // No digit was read, so a missing number is not taken for 0.
    if (end == pos)
    {
        return std::nullopt;
    }
    return std::pair{static_cast<std::uint16_t>(value), end};
}

} // namespace

std::string engraving_label(const ruzad_ived::plugins::movement::map::graph::Tile& tile)
{
    return tile.title.empty() ? tile.label : tile.label + " " + tile.title;
}

const common::LiteralSet& engraving_mark_set()
{
    // The colon is dropped because it is the one ASCII byte of the constant, and the set must hold
    // none.
    static const common::LiteralSet set(
        std::vector<std::string>{std::string(ENGRAVING.substr(0, ENGRAVING.size() - 1))});
    return set;
}

std::string annotate_engravings(std::string body, const TileLabels& labels)
{
    const std::string_view in(body);
    // The text search compares two of the word's letters at every place;
    // the string search would stop at every "Г" of the page.
    std::size_t at = ruzad_ived::page::text::find_text(in, ENGRAVING);
    if (at == std::string_view::npos)
    {
        return body;
    }
    std::string out;
    out.reserve(in.size() + 64);
    // Everything before `copied` is already in `out`. A place that is skipped needs no copying of
    // its own: its text goes out with the next match or with the tail.
    std::size_t copied = 0;
    for (; at != std::string_view::npos; at = ruzad_ived::page::text::find_text(in, ENGRAVING, at + 1))
    {
        const std::size_t after = at + ENGRAVING.size();
        // For "12, 7 north" behind the mark, `x` holds 12 and the position of the comma, and `y`
        // holds 7 and the position of the blank after it, where the label goes.
        const auto x = coordinate(in, skip_blanks(in, after));
        std::optional<std::pair<std::uint16_t, std::size_t>> y;
        if (x)
        {
            const std::size_t comma = skip_blanks(in, x->second);
            if (comma < in.size() && in[comma] == ',')
            {
                y = coordinate(in, skip_blanks(in, comma + 1));
            }
        }
        if (!y)
        {
            continue;
        }
        out.append(in.substr(copied, y->second - copied));
        copied = y->second;
        // A bracket here means the label is already present, so annotating a page twice does not
        // double it.
        if (in.substr(y->second, 2) == " [")
        {
            continue;
        }
        // An empty `labels` function counts as no label. The label comes as UTF-8 and must be
        // encoded to match the page's windows-1251 bytes.
        if (const auto label = labels ? labels(x->first, y->first) : std::nullopt)
        {
            out.append(" [").append(common::cp1251::encode(*label)).append("]");
        }
    }
    out.append(in.substr(copied));
    return out;
}

std::string inject_hotkey_forwarder(std::string body, const std::vector<std::string>& keys)
{
    // "</body" takes 6 bytes; a shorter text would make the unsigned subtraction below wrap
    // around.
    if (body.size() < 6)
    {
        return body;
    }
    std::optional<std::size_t> close;
    // Walks backwards so that the last tag wins. With 10 bytes the first place tried is 4, the
    // last one where 6 bytes still fit.
    for (std::size_t pos = body.size() - 6 + 1; pos-- > 0;)
    {
        if (body[pos] == '<' && scan::closing_tag_at(body, pos, "body"))
        {
            close = pos;
            break;
        }
    }
    if (!close)
    {
        return body;
    }
    const std::string list = "window.__kdHotkeys=" + script_block::json_string_list(keys) + ";";
    return scan::splice(std::move(body), *close, script_block::script_block({list, injected::HOTKEY_FORWARDER_JS}));
}

std::vector<std::string> bound_hotkeys(settings::PlayerSettings& player)
{
    // Without a "hotkeys" section the parser is given a null pointer.
    const auto section = settings::read_player_section(player, "hotkeys");
    std::vector<std::string> keys;
    for (const auto& binding : ruzad_ived::plugins::hotkeys::parse_hotkey_bindings(section ? &*section : nullptr))
    {
        keys.push_back(binding.key);
    }
    return keys;
}

std::string inject_banner_hiding(std::string body, bool hide)
{
    if (!hide)
    {
        return body;
    }
    const auto at = scan::head_or_body_close(body);
    if (!at)
    {
        return body;
    }
    std::string style = "<style>";
    style.append(injected::BANNER_CSS).append("</style>");
    return scan::splice(std::move(body), *at, style);
}

bool banner_hidden(settings::PlayerSettings& player)
{
    const auto value = settings::read_player_setting(player, "market", "hideBanner");
    // The type is tested first because `get<bool>` throws on another type; a string "true" or the
    // number 1 therefore leaves the banners visible.
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace rozuz_ovezoz::proxy::addons
