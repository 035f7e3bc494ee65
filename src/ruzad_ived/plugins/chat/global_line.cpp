/*
 * Splits the leading addressees off a chat line, builds a message from an incoming one, and
 * normalises outgoing text against the limits. Incoming lines go through the addressee parser,
 * while outgoing text is only cleaned and measured, its prefixes left in place.
 */
#include "ruzad_ived/plugins/chat/global_line.hpp"

#include <algorithm>

#include "common/utf8.hpp"

namespace ruzad_ived::plugins::chat::global_line
{

namespace
{

// Peeks with a copy of the position, so the first character that is not white space stays in the
// result.
std::string_view trim_leading_white_space(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size())
    {
        std::size_t next = pos;
        if (!common::utf8::is_white_space(common::utf8::next(text, next)))
        {
            break;
        }
        pos = next;
    }
    return text.substr(pos);
}

// Control characters count too: everything up to the blank, and 0x7F to 0x9F.
bool is_separator(char32_t cp)
{
    return cp <= 0x20 || (cp >= 0x7F && cp <= 0x9F) || common::utf8::is_white_space(cp);
}

// A smiley is a colon, three digits and a colon. Matches do not overlap: ":123:456:" counts as
// one, because the middle colon is already used.
std::size_t count_smileys(std::string_view text)
{
    std::size_t count = 0;
    std::size_t i = 0;
    while (i + 5 <= text.size())
    {
        const auto digit = [&](std::size_t k) {
            return text[k] >= '0' && text[k] <= '9';
        };
        if (text[i] == ':' && digit(i + 1) && digit(i + 2) && digit(i + 3) && text[i + 4] == ':')
        {
            ++count;
            i += 5;
            continue;
        }
        ++i;
    }
    return count;
}

} // namespace

// "<A> <B> hi" gives A, B and the rest "hi". White space is dropped only after an accepted prefix.
Addressed parse_addressees(std::string_view text, bool allow_private)
{
    Addressed out;
    std::string_view current = text;
    while (!current.empty())
    {
        std::string_view candidate;
        bool is_private = false;
        if (current.starts_with('<'))
        {
            candidate = current.substr(1);
        }
        else if (allow_private && current.starts_with("%<"))
        {
            candidate = current.substr(2);
            is_private = true;
        }
        else
        {
            break;
        }
        const auto mark = candidate.find_first_of("<>");
        // An unclosed, empty or nested prefix ends the reading and stays in the rest, its "<" or
        // "%<" included.
        if (mark == std::string_view::npos || mark == 0 || candidate[mark] == '<')
        {
            break;
        }
        const auto name = common::utf8::trim_white_space(candidate.substr(0, mark));
        if (name.empty())
        {
            break;
        }
        auto known =
            std::find_if(out.names.begin(), out.names.end(), [&](const Addressee& a) { return a.name == name; });
        // A repeated name keeps its first place and turns private if any of its prefixes was: "<A>
        // %<A> hi" gives one private A.
        if (known != out.names.end())
        {
            known->is_private = known->is_private || is_private;
        }
        else
        {
            out.names.push_back({std::string(name), is_private});
        }
        current = trim_leading_white_space(candidate.substr(mark + 1));
    }
    out.rest = std::string(current);
    return out;
}

message::ChatMessage global_chat_message(
    message::ChatChannel channel,
    std::string_view sender,
    std::string_view text,
    std::uint64_t ts,
    bool self,
    std::optional<std::uint8_t> roll)
{
    // With private prefixes off, a "%<name>" ends the reading and stays in the message text.
    auto addressed = parse_addressees(text, false);
    message::ChatMessage line;
    line.ch = channel;
    line.ts = ts;
    line.n = std::string(sender);
    line.msg = std::move(addressed.rest);
    line.self = self;
    for (auto& name : addressed.names)
    {
        line.to.push_back(std::move(name.name));
    }
    line.roll = roll;
    return line;
}

std::expected<std::string, GlobalTextError> normalize_global_chat_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t chars = 0;
    bool gap = false;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const std::size_t start = pos;
        const char32_t cp = common::utf8::next(text, pos);
        if (is_separator(cp))
        {
            // The blank is only noted here and written before the next visible character, so
            // separators at either end leave nothing.
            gap = !out.empty();
            continue;
        }
        if (gap)
        {
            out.push_back(' ');
            ++chars;
            gap = false;
        }
        out.append(text.substr(start, pos - start));
        ++chars;
    }
    // Limits apply to the normalised text, counted in decoded characters, not bytes. Exactly 300
    // characters and 10 smileys pass; a text over both limits reports TooLong.
    if (out.empty())
    {
        return std::unexpected(GlobalTextError::Empty);
    }
    if (chars > GLOBAL_TEXT_MAX_CHARS)
    {
        return std::unexpected(GlobalTextError::TooLong);
    }
    if (count_smileys(out) > GLOBAL_TEXT_MAX_SMILEYS)
    {
        return std::unexpected(GlobalTextError::TooManySmileys);
    }
    return out;
}

} // namespace ruzad_ived::plugins::chat::global_line
