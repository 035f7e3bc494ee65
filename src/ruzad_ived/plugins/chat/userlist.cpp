/*
 * Turns the roster page into a UserList by searching for markers instead of parsing the HTML, and
 * turns that list into JSON. read_userlist_page drives the helpers: counts come from bracketed
 * numbers, players from the quoted strings of the script array, each unescaped by read_js_quoted
 * before read_user_entry splits it. The page's own counts take precedence over the number of
 * parsed entries, so the list may be shorter than `here`. An unusable field becomes absent, zero
 * or empty, and an entry with too few fields is skipped without losing the others.
 */
#include "ruzad_ived/plugins/chat/userlist.hpp"

#include <cstdint>
#include <limits>
#include <utility>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/chat/parser.hpp"

namespace ruzad_ived::plugins::chat::userlist
{

namespace
{

namespace text = ruzad_ived::page::text;

// Searched for byte by byte, so the page must be in the same encoding as this literal when it gets
// here.
constexpr std::string_view TOTAL_WORD = "Всего";
constexpr std::string_view LIST_MARKER = "ChatListU";
constexpr std::string_view ARRAY_START = "new Array(";

// A trimmed decimal with an optional leading "+".
std::optional<std::uint64_t> read_unsigned(std::string_view field, std::uint64_t max)
{
    // The caller's `max` is the limit of its target type, which keeps the narrowing casts that
    // follow from losing digits.
    std::string_view digits = text::trim(field);
    if (!digits.empty() && digits.front() == '+')
    {
        digits.remove_prefix(1);
    }
    return text::parse_decimal(digits, max);
}

// The number between the first "[" at or after `from` and the "]" after it.
std::optional<std::uint32_t> bracketed_number(std::string_view page, std::size_t from)
{
    const std::size_t open = page.find('[', from);
    if (open == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::size_t close = page.find(']', open + 1);
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    // Blanks inside the brackets are allowed, so "[ 12 ]" gives 12. Without a readable number the
    // caller falls back on another count.
    const auto value =
        read_unsigned(page.substr(open + 1, close - open - 1), std::numeric_limits<std::uint32_t>::max());
    if (!value)
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

// The bold text before the first "[", absent without both tags.
std::optional<std::string> location_header(std::string_view page, std::size_t bracket)
{
    // Searching backwards picks the bold tag nearest to the bracket, not an earlier one on the
    // page.
    const std::size_t bold = page.rfind("<b>", bracket);
    if (bold == std::string_view::npos || bold + 3 > bracket)
    {
        return std::nullopt;
    }
    const std::size_t end = page.find("</b>", bold + 3);
    // The closing tag must come before the bracket: "<b>Square</b> [12]" gives "Square", while
    // "<b>Square [12]</b>" gives none.
    if (end == std::string_view::npos || end >= bracket)
    {
        return std::nullopt;
    }
    return parser::clean_html_text(page.substr(bold + 3, end - bold - 3));
}

// The script array's arguments: up to the first ")" outside a quoted string.
std::string_view array_arguments(std::string_view page)
{
    const std::size_t marker = page.find(LIST_MARKER);
    if (marker == std::string_view::npos)
    {
        return {};
    }
    const std::size_t start = page.find(ARRAY_START, marker + LIST_MARKER.size());
    if (start == std::string_view::npos)
    {
        return {};
    }
    const std::string_view rest = page.substr(start + ARRAY_START.size());
    bool quoted = false;
    for (std::size_t i = 0; i < rest.size(); ++i)
    {
        const char c = rest[i];
        // The character after a backslash is skipped, so an escaped quote does not end the string
        // and a ")" behind it in a nick does not end the array.
        if (quoted && c == '\\')
        {
            ++i;
        }
        else if (c == '"')
        {
            quoted = !quoted;
        }
        else if (!quoted && c == ')')
        {
            return rest.substr(0, i);
        }
    }
    // No closing parenthesis, for instance on a page cut at PAGE_LIMIT: the entries before the cut
    // can still be read.
    return rest;
}

// "0" or empty: absent; else the trimmed text.
std::optional<std::string> optional_text(std::string_view field)
{
    const std::string_view value = text::trim(field);
    if (value.empty() || value == "0")
    {
        return std::nullopt;
    }
    return std::string(value);
}

// The ';' pieces of a clan or faction field. pair_field never returns one with an empty `first`,
// which is what keeps ClanSign::sign and Faction::img non-empty.
struct PairField
{
    std::string first;
    std::string second;
    std::optional<std::string> third;
};

std::optional<PairField> pair_field(std::string_view field)
{
    const std::string_view value = text::trim(field);
    if (value.empty() || value == "0")
    {
        return std::nullopt;
    }
    const auto pieces = text::split(value, ';');
    // "a.gif;Wolves" gives first "a.gif", second "Wolves" and no third; pieces after the third are
    // ignored.
    PairField out;
    out.first = std::string(text::trim(pieces[0]));
    if (out.first.empty())
    {
        return std::nullopt;
    }
    if (pieces.size() > 1)
    {
        out.second = std::string(text::trim(pieces[1]));
    }
    if (pieces.size() > 2)
    {
        if (const std::string_view third = text::trim(pieces[2]); !third.empty())
        {
            out.third = std::string(third);
        }
    }
    return out;
}

} // namespace

std::optional<ChatUser> read_user_entry(std::string_view entry)
{
    const auto fields = text::split(entry, ':');
    // Guards the fixed indexes up to fields[8] below; surplus fields are ignored.
    if (fields.size() < ENTRY_FIELDS)
    {
        return std::nullopt;
    }
    ChatUser user;
    user.login = parser::clean_html_text(fields[0]);
    user.nick = parser::clean_html_text(fields[1]);
    // Tested on the raw field because clean_html_text drops the tag: "<i>Nick</i>" gives the nick
    // "Nick" and the flag set.
    user.invisible = fields[1].find("<i>") != std::string_view::npos;
    user.level =
        static_cast<std::uint32_t>(read_unsigned(fields[2], std::numeric_limits<std::uint32_t>::max()).value_or(0));
    if (auto clan = pair_field(fields[3]))
    {
        user.clan = ClanSign{std::move(clan->first), std::move(clan->second), std::move(clan->third)};
    }
    user.muted = optional_text(fields[4]);
    user.ignored = text::trim(fields[5]) == "1";
    user.trauma = optional_text(fields[6]);
    // A value above 255 becomes 0 instead of wrapping round to another number.
    user.dealer =
        static_cast<std::uint8_t>(read_unsigned(fields[7], std::numeric_limits<std::uint8_t>::max()).value_or(0));
    if (auto faction = pair_field(fields[8]))
    {
        user.faction = Faction{std::move(faction->first), std::move(faction->second)};
    }
    return user;
}

std::optional<UserList> read_userlist_page(std::string_view page)
{
    page = page.substr(0, PAGE_LIMIT);

    std::optional<std::string> location;
    std::optional<std::uint32_t> header;
    // Location and header count hang on the same first bracket, so they describe the same heading.
    if (const std::size_t bracket = page.find('['); bracket != std::string_view::npos)
    {
        location = location_header(page, bracket);
        header = bracketed_number(page, bracket);
    }
    std::optional<std::uint32_t> total;
    if (const std::size_t word = page.find(TOTAL_WORD); word != std::string_view::npos)
    {
        total = bracketed_number(page, word + TOTAL_WORD.size());
    }
    // Either sign is enough: a page with a total but no array is a valid roster without users.
    if (!total && page.find(LIST_MARKER) == std::string_view::npos)
    {
        return std::nullopt;
    }

    UserList list;
    std::string_view rest = array_arguments(page);
    // Counts accepted users only, so skipped entries do not use up the limit.
    while (list.users.size() < USERS_LIMIT)
    {
        const std::size_t quote = rest.find('"');
        if (quote == std::string_view::npos)
        {
            break;
        }
        auto [entry, after] = parser::read_js_quoted(rest.substr(quote + 1), '"');
        if (auto user = read_user_entry(entry))
        {
            list.users.push_back(std::move(*user));
        }
        // `after` starts behind the closing quote, so the next '"' found opens the next entry. It
        // is empty after an unclosed string, which ends the loop.
        rest = after;
    }

    const auto listed = static_cast<std::uint32_t>(list.users.size());
    list.here = header.value_or(listed);
    // With 12 in the header and 10 listed this is 2; with 8 in the header it stays 0, where a
    // plain unsigned subtraction would wrap. Not to be confused with ChatUser::invisible, which
    // marks a player who is listed.
    list.invisible = list.here > listed ? list.here - listed : 0;
    list.total = total.value_or(list.here);
    list.location = location.value_or(std::string());
    return list;
}

nlohmann::json userlist_json(const UserList& list)
{
    nlohmann::json users = nlohmann::json::array();
    for (const ChatUser& user : list.users)
    {
        // These keys are present for each user; the optional ones below are left out when absent,
        // not sent as null. `dealer` goes out as a number although it is stored in a byte.
        nlohmann::json one{
            {"login", user.login},
            {"nick", user.nick},
            {"level", user.level},
            {"ignored", user.ignored},
            {"dealer", user.dealer},
            {"invisible", user.invisible},
        };
        if (user.clan)
        {
            nlohmann::json clan{{"sign", user.clan->sign}, {"name", user.clan->name}};
            if (user.clan->role)
            {
                clan["role"] = *user.clan->role;
            }
            one["clan"] = std::move(clan);
        }
        if (user.faction)
        {
            one["faction"] = nlohmann::json{{"img", user.faction->img}, {"name", user.faction->name}};
        }
        if (user.muted)
        {
            one["muted"] = *user.muted;
        }
        if (user.trauma)
        {
            one["trauma"] = *user.trauma;
        }
        users.push_back(std::move(one));
    }
    return nlohmann::json{
        {"users", std::move(users)},
        {"location", list.location},
        {"here", list.here},
        {"total", list.total},
        {"invisible", list.invisible},
    };
}

// None means that the nick is not in the list, which a caller must keep apart from false, listed
// and visible.
std::optional<bool> own_invisibility(const UserList& list, std::string_view own_nick)
{
    const std::string own = page::names::lower_case(text::trim(own_nick));
    for (const ChatUser& user : list.users)
    {
        if (page::names::lower_case(text::trim(user.nick)) == own)
        {
            return user.invisible;
        }
    }
    return std::nullopt;
}

} // namespace ruzad_ived::plugins::chat::userlist
