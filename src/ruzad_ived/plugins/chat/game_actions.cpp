/*
 * Scans a page for start tags and sorts those with an onclick into game actions and unrecognized
 * buttons, dropping the chat's own controls. It is a single forward pass: the tag reader advances
 * the shared position past each tag, so a "<" inside a quoted attribute does not start another
 * one. Labels, scripts and icons are then taken from the attributes of that one tag.
 */
#include "ruzad_ived/plugins/chat/game_actions.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::chat::game_actions
{

namespace
{

using page::text::trim;

// Looked for anywhere in the script, so a control is recognized even when its call is wrapped in
// other code.
constexpr std::array<std::string_view, 9> CHAT_CONTROLS = {
    "sbmsg.click",
    "clr_input",
    "smile_open",
    "clan_private",
    "ch_refresh",
    "clr_chat",
    "change_chatsetup",
    "change_chatspeed",
    "change_latrus",
};

struct Attribute
{
    std::string name; // lower case
    std::string value;
};

// ASCII only; other bytes pass unchanged, whatever the locale.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The attributes of the start tag whose name begins at `pos`; moves `pos` past its ">".
std::vector<Attribute> read_attributes(std::string_view page, std::size_t& pos)
{
    std::vector<Attribute> out;
    while (pos < page.size() && !is_space(page[pos]) && page[pos] != '>' && page[pos] != '/')
    {
        ++pos;
    }
    while (pos < page.size())
    {
        while (pos < page.size() && (is_space(page[pos]) || page[pos] == '/'))
        {
            ++pos;
        }
        // At the end of the page this leaves pos one past the size, which the caller's find
        // answers with npos.
        if (pos >= page.size() || page[pos] == '>')
        {
            ++pos;
            break;
        }
        Attribute attribute;
        while (pos < page.size() && !is_space(page[pos]) && page[pos] != '=' && page[pos] != '>')
        {
            attribute.name += lower(page[pos]);
            ++pos;
        }
        // No blanks around "=": `title = "x"` is a bare `title`, then a
        // nameless attribute holding "x".
        if (pos < page.size() && page[pos] == '=')
        {
            ++pos;
            if (pos < page.size() && (page[pos] == '"' || page[pos] == '\''))
            {
                const char quote = page[pos++];
                const auto end = page.find(quote, pos);
                // An unclosed quote takes the rest of the page as the value, which ends the scan.
                const auto stop = end == std::string_view::npos ? page.size() : end;
                attribute.value = std::string(page.substr(pos, stop - pos));
                pos = stop == page.size() ? stop : stop + 1;
            }
            else
            {
                // A "/" does not end an unquoted value: src=a.gif/> gives "a.gif/".
                while (pos < page.size() && !is_space(page[pos]) && page[pos] != '>')
                {
                    attribute.value += page[pos];
                    ++pos;
                }
            }
        }
        out.push_back(std::move(attribute));
    }
    return out;
}

// The first of repeated attributes wins. The pointer leads into the vector and lasts only as long
// as it does; null means the attribute is absent, while a bare one gives an empty string.
const std::string* find(const std::vector<Attribute>& attributes, std::string_view name)
{
    for (const Attribute& attribute : attributes)
    {
        if (attribute.name == name)
        {
            return &attribute.value;
        }
    }
    return nullptr;
}

std::string label_of(const std::vector<Attribute>& attributes)
{
    const std::string* title = find(attributes, "title");
    // Only a missing title falls back to alt; an empty title stays and gives an empty label.
    if (title == nullptr)
    {
        title = find(attributes, "alt");
    }
    const std::string label = title == nullptr ? std::string() : page::text::decode_html_entities(*title);
    return std::string(trim(label));
}

// Upper case, quotes and brackets are refused. That also stops two joined calls such as
// use_action('a'),f('b'), whose outer quotes match but whose inner text is no id.
bool valid_id(std::string_view id)
{
    return !id.empty() && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// The onclick text trimmed, without one trailing ';'.
std::string_view script_of(std::string_view onclick)
{
    std::string_view call = trim(onclick);
    if (call.ends_with(';'))
    {
        call.remove_suffix(1);
        call = page::text::trim_end(call);
    }
    return call;
}

// The whole script must be one call with a quoted id. For use_action('heal'), 18 characters, the
// opening takes 11 and the bracket 1, which leaves the 6 of 'heal' and, without quotes, the id
// heal.
std::optional<std::string> action_id(std::string_view call)
{
    constexpr std::string_view OPEN = "use_action(";
    // The 3 stands for two quotes and the closing bracket; an empty id passes here and is refused
    // by valid_id.
    if (!call.starts_with(OPEN) || !call.ends_with(')') || call.size() < OPEN.size() + 3)
    {
        return std::nullopt;
    }
    std::string_view inner = call.substr(OPEN.size(), call.size() - OPEN.size() - 1);
    if (inner.size() < 2 || (inner.front() != '\'' && inner.front() != '"') || inner.back() != inner.front())
    {
        return std::nullopt;
    }
    const std::string_view id = inner.substr(1, inner.size() - 2);
    if (!valid_id(id))
    {
        return std::nullopt;
    }
    return std::string(id);
}

// Cuts after the first "<image_host>/" wherever it stands in src, so the scheme before it goes
// too. An empty host would reduce the marker to "/", so src is then kept whole.
std::string icon_of(const std::vector<Attribute>& attributes, std::string_view image_host)
{
    const std::string* src = find(attributes, "src");
    if (src == nullptr)
    {
        return {};
    }
    const std::string marker = std::string(image_host) + "/";
    const auto at = image_host.empty() ? std::string::npos : src->find(marker);
    return at == std::string::npos ? *src : src->substr(at + marker.size());
}

} // namespace

ChatButtons parse_chat_game_actions(std::string_view page, std::string_view image_host)
{
    ChatButtons out;
    std::size_t pos = 0;
    while ((pos = page.find('<', pos)) != std::string_view::npos)
    {
        ++pos;
        // A letter must follow "<", which skips closing tags and comments.
        if (pos >= page.size() || !((page[pos] >= 'a' && page[pos] <= 'z') || (page[pos] >= 'A' && page[pos] <= 'Z')))
        {
            continue;
        }
        const auto attributes = read_attributes(page, pos);
        const std::string* onclick = find(attributes, "onclick");
        if (onclick == nullptr)
        {
            continue;
        }
        std::string label = label_of(attributes);
        // A view into the attribute's text, so it must be copied before it is stored beyond this
        // pass.
        const std::string_view script = script_of(*onclick);
        if (auto id = action_id(script))
        {
            out.actions.push_back(
                {.action = std::move(*id), .title = std::move(label), .icon = icon_of(attributes, image_host)});
            continue;
        }
        // Checked after the action test, so a valid use_action call is never taken for a control.
        const bool control = std::ranges::any_of(CHAT_CONTROLS, [&](std::string_view name) {
            return script.find(name) != std::string_view::npos;
        });
        if (!control)
        {
            out.unrecognized.push_back({.label = std::move(label), .onclick = std::string(script)});
        }
    }
    return out;
}

} // namespace ruzad_ived::plugins::chat::game_actions
