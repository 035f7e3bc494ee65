/*
 * Turns one line of chat HTML into a `ParsedChatLine`. `parse_chat_line` reads the time class and
 * the stamp from the whole line, then hands it to one of three forms: `<SPL>`-separated, with a
 * sender in a span, or a system line. The forms share the cutting and cleaning helpers, and only
 * the system form also builds message parts, so that links survive. Nothing is kept between calls;
 * the texts in the result are owned copies, while `text_between` and `read_js_quoted` hand back
 * views into their input.
 */
#include "ruzad_ived/plugins/chat/parser.hpp"

#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::chat::parser
{

namespace
{

using message::MsgPart;
using message::PartLink;
using message::PartText;

// The white space of HTML markup, used to split tag names and attributes; visible text goes by the
// wider Unicode test instead.
bool is_ascii_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool is_ascii_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

char ascii_lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the first `class=` counts, and its leading word must match whole: `class="yochattime"` does
// not pass for `chattime`. The word ends at the first other character, so further class names
// after a space are ignored.
ChatTimeClass time_class_of(std::string_view html)
{
    const auto at = html.find("class=");
    if (at == std::string_view::npos)
    {
        return ChatTimeClass::Other;
    }
    std::size_t pos = at + 6;
    while (pos < html.size() && (html[pos] == '\'' || html[pos] == '"'))
    {
        ++pos;
    }
    const std::size_t begin = pos;
    while (pos < html.size())
    {
        const char c = html[pos];
        const bool word = is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!word)
        {
            break;
        }
        ++pos;
    }
    const std::string_view run = html.substr(begin, pos - begin);
    if (run == "chattime")
    {
        return ChatTimeClass::Chattime;
    }
    if (run == "yochattime")
    {
        return ChatTimeClass::Yochattime;
    }
    if (run == "prchattime")
    {
        return ChatTimeClass::Prchattime;
    }
    if (run == "massm")
    {
        return ChatTimeClass::Massm;
    }
    return ChatTimeClass::Other;
}

// Takes the first dd:dd:dd found anywhere, matched by shape alone: "[12:05:09]" gives {12, 5, 9}.
// Two digits make at most 99, which fits the byte.
std::optional<message::ServerTime> time_of(std::string_view html)
{
    if (html.size() < 8)
    {
        return std::nullopt;
    }
    auto two = [&](std::size_t at) {
        return static_cast<std::uint8_t>((html[at] - '0') * 10 + (html[at + 1] - '0'));
    };
    for (std::size_t i = 0; i + 8 <= html.size(); ++i)
    {
        const bool stamp = is_ascii_digit(html[i]) && is_ascii_digit(html[i + 1]) && html[i + 2] == ':' &&
                           is_ascii_digit(html[i + 3]) && is_ascii_digit(html[i + 4]) && html[i + 5] == ':' &&
                           is_ascii_digit(html[i + 6]) && is_ascii_digit(html[i + 7]);
        if (stamp)
        {
            return message::ServerTime{two(i), two(i + 3), two(i + 6)};
        }
    }
    return std::nullopt;
}

// The tags of a pair must agree in case. An empty span still gives a sender, an empty string, and
// so still leads `parse_chat_line` to the sender form.
std::optional<std::string> sender_of(std::string_view html)
{
    auto slice = text_between(html, "<SPAN>", "</SPAN>");
    if (!slice)
    {
        slice = text_between(html, "<span>", "</span>");
    }
    if (!slice)
    {
        return std::nullopt;
    }
    return clean_html_text(*slice);
}

// Needs at least one `<SPL>` in `html`, which the caller has checked, since `pieces[1]` is read
// without a test. That piece holds the sender, the next one the recipient list and the last one
// the text.
ParsedChatLine spl_form(std::string_view html)
{
    const auto pieces = page::text::split(html, "<SPL>");
    ParsedChatLine out;
    out.sender = sender_of(pieces[1]);
    out.addressed_openly = true;
    if (pieces.size() >= 3)
    {
        const std::string_view list = page::text::trim(pieces[2]);
        std::vector<std::pair<std::string, bool>> tokens;
        std::size_t pos = 0;
        while (true)
        {
            const auto lt = list.find('<', pos);
            if (lt == std::string_view::npos)
            {
                break;
            }
            const auto gt = list.find('>', lt + 1);
            if (gt == std::string_view::npos)
            {
                break;
            }
            // A "%" right before the "<" marks a recipient as not openly addressed; the test for 0
            // keeps the look back inside the list.
            const bool open = lt == 0 || list[lt - 1] != '%';
            tokens.emplace_back(clean_html_text(list.substr(lt + 1, gt - lt - 1)), open);
            pos = gt + 1;
        }
        if (!tokens.empty())
        {
            std::size_t first = 0;
            // Only a leading "clan" is a marker, and it is kept out of `to`; later on it would be
            // a plain recipient. The first real recipient decides the openness: `<clan>%<Ann>`
            // gives clan set, `to` = {Ann} and not openly addressed. With "clan" alone its own
            // mark decides.
            if (tokens[0].first == "clan")
            {
                out.clan = true;
                first = 1;
                out.addressed_openly = tokens.size() > 1 ? tokens[1].second : tokens[0].second;
            }
            else
            {
                out.addressed_openly = tokens[0].second;
            }
            for (std::size_t i = first; i < tokens.size(); ++i)
            {
                out.to.push_back(std::move(tokens[i].first));
            }
        }
    }
    out.text = clean_html_text(pieces.back());
    return out;
}

// The text starts after the first closing span, the upper-case one being looked for first; 7 is
// the length of either tag. If a `<font` follows, whatever stands between the name and it is
// dropped.
ParsedChatLine sender_form(std::string_view html, std::string sender)
{
    ParsedChatLine out;
    out.sender = std::move(sender);
    std::string_view body = html;
    if (const auto end = html.find("</SPAN>"); end != std::string_view::npos)
    {
        body = html.substr(end + 7);
    }
    else if (const auto lower_end = html.find("</span>"); lower_end != std::string_view::npos)
    {
        body = html.substr(lower_end + 7);
    }
    if (const auto font = body.find("<font"); font != std::string_view::npos)
    {
        body = body.substr(font);
    }
    out.text = clean_html_text(body);
    return out;
}

// The absolute address of an "a" tag's href, if any.
std::optional<std::string> link_address(std::string_view tag)
{
    // Lowering ASCII letters alone keeps the length, so positions found in `lower` hold in `tag`,
    // from which the value is cut with its case intact.
    std::string lower(tag);
    for (char& c : lower)
    {
        c = ascii_lower(c);
    }
    std::size_t from = 0;
    while (true)
    {
        const auto at = lower.find("href", from);
        if (at == std::string::npos)
        {
            return std::nullopt;
        }
        from = at + 1;
        // White space must stand before the name, so `data-href` is passed over and the search
        // goes on one byte further.
        if (at == 0 || !is_ascii_space(lower[at - 1]))
        {
            continue;
        }
        // Around "=" any white space counts, a no-break space too.
        const auto after_white = [&tag](std::size_t from) {
            return tag.size() - page::text::trim_start(tag.substr(from)).size();
        };
        std::size_t pos = after_white(at + 4);
        if (pos >= tag.size() || tag[pos] != '=')
        {
            continue;
        }
        pos = after_white(pos + 1);
        std::string_view value;
        if (pos < tag.size() && (tag[pos] == '\'' || tag[pos] == '"'))
        {
            // Without a closing quote the value runs to the end of the tag.
            const auto close = tag.find(tag[pos], pos + 1);
            value = tag.substr(pos + 1, close == std::string_view::npos ? std::string_view::npos : close - pos - 1);
        }
        else
        {
            std::size_t end = pos;
            while (end < tag.size() && !is_ascii_space(tag[end]))
            {
                ++end;
            }
            value = tag.substr(pos, end - pos);
        }
        std::string address = page::text::decode_html_entities(value);
        std::string head = address.substr(0, 8);
        for (char& c : head)
        {
            c = ascii_lower(c);
        }
        if (head.starts_with("http://") || head.starts_with("https://"))
        {
            return address;
        }
        return std::nullopt;
    }
}

// A stretch of the body between link borders, its text still holding entities. A set `href` is
// what makes it a link.
struct Segment
{
    std::string text;
    std::optional<std::string> href;
};

// Works in two passes: the first cuts the body into segments at link tags, the second decodes them
// and squeezes white space across their borders. None when no link with visible text comes out, so
// a caller then has only the plain text.
std::optional<std::vector<MsgPart>> system_parts(std::string_view body)
{
    std::vector<Segment> segments(1);
    bool in_link = false;
    std::size_t pos = 0;
    while (true)
    {
        const auto lt = body.find('<', pos);
        if (lt == std::string_view::npos)
        {
            segments.back().text += body.substr(pos);
            break;
        }
        segments.back().text += body.substr(pos, lt - pos);
        const auto gt = body.find('>', lt + 1);
        // An unclosed "<" ends the reading; the text before it is already kept.
        if (gt == std::string_view::npos)
        {
            break;
        }
        const std::string_view tag = page::text::trim(body.substr(lt + 1, gt - lt - 1));
        pos = gt + 1;
        if (tag.starts_with('/'))
        {
            const auto name = page::text::trim(tag.substr(1));
            // A closing tag counts only inside an open link. That way the `</a>` of a link whose
            // address was refused does not split the plain text around it.
            if (in_link && (name == "a" || name == "A"))
            {
                segments.emplace_back();
                in_link = false;
            }
            continue;
        }
        // Tags inside a link are dropped while their text stays, and a nested `a` cannot replace
        // the address.
        if (in_link)
        {
            continue;
        }
        std::size_t name_end = 0;
        while (name_end < tag.size() && !is_ascii_space(tag[name_end]))
        {
            ++name_end;
        }
        const auto name = tag.substr(0, name_end);
        if (name != "a" && name != "A")
        {
            continue;
        }
        if (auto address = link_address(tag))
        {
            segments.push_back(Segment{"", std::move(address)});
            in_link = true;
        }
    }

    // Runs of collected characters, each in one segment.
    std::vector<std::pair<std::size_t, std::string>> runs;
    auto collect = [&](std::size_t segment, std::string_view bytes) {
        if (runs.empty() || runs.back().first != segment)
        {
            runs.emplace_back(segment, std::string());
        }
        runs.back().second += bytes;
    };
    // White space is only remembered here and written before the next visible character, as one
    // space. This drops it at both ends and joins runs of it that span several segments.
    bool pending_space = false;
    std::optional<std::size_t> previous;
    for (std::size_t index = 0; index < segments.size(); ++index)
    {
        // Decoding comes after the tags are cut, so an escaped "&lt;" stays text and cannot open a
        // tag.
        const std::string text = page::text::decode_html_entities(segments[index].text);
        std::size_t at = 0;
        while (at < text.size())
        {
            const std::size_t begin = at;
            const char32_t c = common::utf8::next(text, at);
            if (page::text::is_white_space(c))
            {
                pending_space = true;
                continue;
            }
            if (pending_space && previous)
            {
                // The space goes to the earlier segment unless that is a link, which must not end
                // in one. "See ", link "map", " now" thus become "See ", "map" and " now"; between
                // two links the space falls to the second.
                collect(segments[*previous].href ? index : *previous, " ");
            }
            pending_space = false;
            collect(index, std::string_view(text).substr(begin, at - begin));
            previous = index;
        }
    }
    std::vector<MsgPart> parts;
    bool has_link = false;
    // Segments without visible characters have no run, so a link around nothing but an image
    // yields no part.
    for (auto& [index, run] : runs)
    {
        if (segments[index].href)
        {
            has_link = true;
            parts.emplace_back(PartLink{std::move(run), *segments[index].href});
        }
        else
        {
            parts.emplace_back(PartText{std::move(run)});
        }
    }
    if (!has_link)
    {
        return std::nullopt;
    }
    return parts;
}

// Whatever stands up to the first `</font>` is left out of both the parts and the text; without
// that tag the whole line is the body.
ParsedChatLine system_form(std::string_view html)
{
    std::string_view body = html;
    if (const auto font = html.find("</font>"); font != std::string_view::npos)
    {
        body = html.substr(font + 7);
    }
    ParsedChatLine out;
    out.parts = system_parts(body);
    out.text = clean_html_text(body);
    return out;
}

} // namespace

// The end mark is searched for only behind the start mark. Nothing between them gives an empty
// view, which differs from none. The view lives no longer than `text`.
std::optional<std::string_view> text_between(std::string_view text, std::string_view start, std::string_view end)
{
    const auto from = text.find(start);
    if (from == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto body = from + start.size();
    const auto to = text.find(end, body);
    if (to == std::string_view::npos)
    {
        return std::nullopt;
    }
    return text.substr(body, to - body);
}

// A removed tag leaves no space behind: "x<br>y" becomes "xy". After an unclosed "<" the rest is
// dropped. Tags go before entities are decoded, so escaped angle brackets survive as text, and the
// final split trims the ends and leaves single spaces.
std::string clean_html_text(std::string_view html)
{
    std::string plain;
    plain.reserve(html.size());
    bool in_tag = false;
    for (const char c : html)
    {
        if (c == '<')
        {
            in_tag = true;
        }
        else if (c == '>')
        {
            in_tag = false;
        }
        else if (!in_tag)
        {
            plain += c;
        }
    }
    const std::string decoded = page::text::decode_html_entities(plain);
    std::string out;
    for (const auto piece : page::text::split_white_space(decoded))
    {
        if (!out.empty())
        {
            out += ' ';
        }
        out += piece;
    }
    return out;
}

// `s` must begin just after the opening quote, or the result is empty at once. Returns the value
// and what follows the closing quote; if none closes it, all that was read and an empty rest, the
// same rest as when the quote is the last byte.
std::pair<std::string, std::string_view> read_js_quoted(std::string_view s, char quote)
{
    std::string value;
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const char c = s[i];
        if (c == '\\')
        {
            if (i + 1 < s.size())
            {
                // The escaped byte is taken as it stands: `\'` gives a quote, and `\n` the letter
                // n, not a line break. A backslash at the very end is dropped.
                value += s[++i];
            }
            continue;
        }
        if (c == quote)
        {
            return {std::move(value), s.substr(i + 1)};
        }
        value += c;
    }
    return {std::move(value), std::string_view()};
}

ParsedChatLine parse_chat_line(std::string_view html)
{
    const auto time_class = time_class_of(html);
    const auto time = time_of(html);
    ParsedChatLine out;
    // Tested before the sender, since an `<SPL>` line carries its sender in a span too and would
    // otherwise be taken for the sender form.
    if (html.find("<SPL>") != std::string_view::npos)
    {
        out = spl_form(html);
    }
    else if (auto sender = sender_of(html))
    {
        out = sender_form(html, std::move(*sender));
    }
    else
    {
        out = system_form(html);
    }
    // Set last, because the chosen form replaces `out` as a whole.
    out.time_class = time_class;
    out.time = time;
    return out;
}

} // namespace ruzad_ived::plugins::chat::parser
