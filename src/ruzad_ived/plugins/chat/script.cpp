/*
 * Cuts three independent things out of a chat answer's script text without running it: the quoted
 * message fragments, the newest message id and the order to the main frame. Fragments and
 * addresses both go through parser::read_js_quoted, so they share one escape rule. read_directive
 * narrows the text from statement to quoted address to host to path; once a statement is found, a
 * step that fails gives a reload, and only an address that passes them all becomes a navigation.
 * No state is kept between calls.
 */
#include "ruzad_ived/plugins/chat/script.hpp"

#include <array>
#include <limits>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/chat/parser.hpp"

namespace ruzad_ived::plugins::chat::script
{

namespace
{

// The opening quote is part of the marker because read_js_quoted expects it to be passed already.
constexpr std::string_view ADD_MSG = "add_msg('";
constexpr std::string_view SET_LMID = "set_lmid(";
constexpr std::string_view LOCATION = ".location";
constexpr std::array<std::string_view, 4> FRAME_REFERENCES = {
    "frames['main_top']",
    "frames[\"main_top\"]",
    "frames['main']",
    "frames[\"main\"]",
};
// Kept in lower case: starts_with_ignoring_case lowers only the text it tests, not the prefix.
constexpr std::array<std::string_view, 3> NEVER_FOLLOWED = {"javascript:", "data:", "vbscript:"};

bool is_stop(char c)
{
    return c == '\n' || c == ';' || c == '<';
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
    {
        c = ascii_lower(c);
    }
    return out;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == prefix;
}

// The statement after the first reference that reaches ".location" without
// a stop character between them.
std::optional<std::string_view> directive_statement(std::string_view text)
{
    // The spellings are tried in order over the whole text, so a "main_top" statement wins over a
    // "main" one that stands earlier.
    for (const auto reference : FRAME_REFERENCES)
    {
        std::size_t from = 0;
        while (true)
        {
            const auto at = text.find(reference, from);
            if (at == std::string_view::npos)
            {
                break;
            }
            const std::size_t end = at + reference.size();
            const auto location = text.find(LOCATION, end);
            // With no ".location" after this reference there is none after its later occurrences
            // either, so the next spelling is tried.
            if (location == std::string_view::npos)
            {
                break;
            }
            bool stopped = false;
            for (std::size_t i = end; i < location; ++i)
            {
                stopped = stopped || is_stop(text[i]);
            }
            if (!stopped)
            {
                std::string_view rest = text.substr(location + LOCATION.size());
                std::size_t stop = 0;
                while (stop < rest.size() && !is_stop(rest[stop]))
                {
                    ++stop;
                }
                return rest.substr(0, stop);
            }
            // A stop character lay between, as in "frames['main'].x; a.location", so the search
            // goes on behind this reference.
            from = end;
        }
    }
    return std::nullopt;
}

// A path the main frame may be pointed at: relative or with one leading '/',
// no scheme-like ':' and no '\'.
bool plain_game_path(std::string_view address)
{
    // Browsers read a leading "//" as the start of a host name and treat '\' like '/', so either
    // could lead off the game's server.
    if (address.starts_with("//") || address.find('\\') != std::string_view::npos)
    {
        return false;
    }
    const auto colon = address.find(':');
    if (colon == std::string_view::npos)
    {
        return true;
    }
    // A ':' is harmless once the path or query has begun: "main.php?go=a:b" has '?' at 8 and ':'
    // at 13 and passes, while "foo:bar/x" has ':' at 3 before '/' at 7 and is refused.
    const auto first_part_end = address.find_first_of("/?#");
    return first_part_end != std::string_view::npos && first_part_end < colon;
}

} // namespace

std::vector<std::string> message_fragments(std::string_view text)
{
    std::vector<std::string> out;
    std::string_view rest = text;
    while (true)
    {
        const auto at = rest.find(ADD_MSG);
        if (at == std::string_view::npos)
        {
            return out;
        }
        auto [fragment, after] = parser::read_js_quoted(rest.substr(at + ADD_MSG.size()), '\'');
        out.push_back(std::move(fragment));
        rest = after;
    }
}

std::optional<std::uint32_t> message_id(std::string_view text)
{
    const auto at = text.rfind(SET_LMID);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::size_t pos = at + SET_LMID.size();
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
    {
        ++end;
    }
    // A digit must follow the parenthesis at once; a blank or a sign there gives no id.
    if (end == pos)
    {
        return std::nullopt;
    }
    const auto value =
        page::text::parse_decimal(text.substr(pos, end - pos), std::numeric_limits<std::uint32_t>::max());
    if (!value)
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

ChatDirective read_directive(std::string_view text, std::string_view domain)
{
    if (text.find(LOCATION) == std::string_view::npos)
    {
        return DirectiveNone{};
    }
    const auto statement = directive_statement(text);
    if (!statement)
    {
        return DirectiveNone{};
    }
    const auto quote_at = statement->find_first_of("'\"");
    if (quote_at == std::string_view::npos)
    {
        return DirectiveReload{};
    }
    const auto [quoted, rest] = parser::read_js_quoted(statement->substr(quote_at + 1), (*statement)[quote_at]);
    (void)rest;
    // A view into `quoted`, which ends with this call, so the result below copies it. Trimming
    // comes first because a leading blank would hide a scheme from the prefix test.
    std::string_view address = page::text::trim(quoted);
    if (address.empty())
    {
        return DirectiveReload{};
    }
    for (const auto scheme : NEVER_FOLLOWED)
    {
        if (starts_with_ignoring_case(address, scheme))
        {
            return DirectiveReload{};
        }
    }
    if (const auto scheme_end = address.find("://"); scheme_end != std::string_view::npos)
    {
        const std::string_view after = address.substr(scheme_end + 3);
        const auto slash = after.find('/');
        const std::string host = lower(after.substr(0, slash));
        const std::string wanted = lower(domain);
        // The added dot keeps "badgame.example" from passing as a subdomain of "game.example".
        const bool ours = host == wanted || (host.size() > wanted.size() && host.ends_with("." + wanted));
        if (!ours)
        {
            return DirectiveReload{};
        }
        address = slash == std::string_view::npos ? std::string_view("/") : after.substr(slash);
    }
    // Runs after the host is cut off, since the remaining path may itself start with "//".
    if (!plain_game_path(address))
    {
        return DirectiveReload{};
    }
    // Used only for the comparison; the returned address keeps its slash. "/main.php" is a reload,
    // but "/main.php?x=1" differs from the bare name and navigates.
    std::string_view bare = address;
    while (bare.starts_with('/'))
    {
        bare.remove_prefix(1);
    }
    if (bare.empty() || bare == "main.php" || bare == "game.php")
    {
        return DirectiveReload{};
    }
    return DirectiveNavigate{.address = std::string(address)};
}

} // namespace ruzad_ived::plugins::chat::script
