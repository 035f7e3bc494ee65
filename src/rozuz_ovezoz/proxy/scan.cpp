#include "rozuz_ovezoz/proxy/scan.hpp"

#include <algorithm>
#include <utility>

#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::proxy::scan
{

namespace
{

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool equals_ascii_nocase_at(std::string_view text, std::size_t pos, std::string_view lower_text)
{
    if (pos > text.size() || text.size() - pos < lower_text.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < lower_text.size(); ++i)
    {
        if (lower(text[pos + i]) != lower(lower_text[i]))
        {
            return false;
        }
    }
    return true;
}

bool closing_tag_at(std::string_view body, std::size_t pos, std::string_view name)
{
    const std::size_t end = pos + 2 + name.size();
    if (pos > body.size() || end >= body.size() || body[pos] != '<' || body[pos + 1] != '/')
    {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        if (lower(body[pos + 2 + i]) != lower(name[i]))
        {
            return false;
        }
    }
    return is_tag_gap(body[end]) || body[end] == '>';
}

std::string splice(std::string body, std::size_t pos, std::string_view text)
{
    body.insert(std::min(pos, body.size()), text);
    return body;
}

namespace
{

std::optional<std::size_t> last_closing(std::string_view body, std::string_view name)
{
    const std::size_t shortest = 3 + name.size();
    if (body.size() < shortest)
    {
        return std::nullopt;
    }
    // memrchr goes from "<" to "<" by blocks; a page closes its body within
    // its last few of them, but one without the tag is read whole.
    std::size_t left = body.size() - shortest + 1;
    while (left > 0)
    {
        const void* found = memrchr(body.data(), '<', left);
        if (found == nullptr)
        {
            break;
        }
        const auto pos = static_cast<std::size_t>(static_cast<const char*>(found) - body.data());
        if (closing_tag_at(body, pos, name))
        {
            return pos;
        }
        left = pos;
    }
    return std::nullopt;
}

std::optional<std::size_t> first_closing(std::string_view body, std::string_view name)
{
    for (std::size_t pos = body.find("</"); pos != std::string_view::npos; pos = body.find("</", pos + 1))
    {
        if (closing_tag_at(body, pos, name))
        {
            return pos;
        }
    }
    return std::nullopt;
}

} // namespace

std::string insert_before_closing(std::string body, std::string_view block)
{
    auto at = last_closing(body, "body");
    if (!at)
    {
        at = last_closing(body, "html");
    }
    const std::size_t pos = at.value_or(body.size());
    return splice(std::move(body), pos, block);
}

std::vector<std::size_t> find_matches(
    std::string_view body,
    std::string_view needle,
    std::optional<char> skip,
    std::size_t from)
{
    std::vector<std::size_t> at;
    if (needle.empty() || needle.size() > body.size())
    {
        return at;
    }
    // The string search stops at every occurrence of the needle's first
    // byte, which in a page is a quote or a slash as often as not; memmem
    // sets itself up anew on each call, and a page may hold a needle every
    // few dozen bytes. `find_text` compares two of the needle's rarer bytes
    // at a block of places at a time.
    const auto next = [&](std::size_t start) {
        return ruzad_ived::page::text::find_text(body, needle, start);
    };
    for (std::size_t pos = next(from); pos != std::string_view::npos;)
    {
        const std::size_t after = pos + needle.size();
        if (skip && after < body.size() && body[after] == *skip)
        {
            pos = next(pos + 1);
            continue;
        }
        at.push_back(pos);
        pos = next(after);
    }
    return at;
}

std::string replace_at(
    std::string_view body,
    std::span<const std::size_t> at,
    std::size_t removed,
    std::string_view text)
{
    std::string out;
    replace_at_into(out, body, at, removed, text);
    return out;
}

void replace_at_into(
    std::string& out,
    std::string_view body,
    std::span<const std::size_t> at,
    std::size_t removed,
    std::string_view text,
    std::size_t front,
    std::size_t back)
{
    const std::size_t size = body.size() - at.size() * removed + at.size() * text.size();
    write_into(out, front, size, back, [&](char* to) {
        std::size_t copied = 0;
        for (const std::size_t pos : at)
        {
            to = put(put(to, body.substr(copied, pos - copied)), text);
            copied = pos + removed;
        }
        put(to, body.substr(copied));
    });
}

std::string replace_all(
    std::string body,
    std::string_view needle,
    std::string_view replacement,
    std::optional<char> skip)
{
    const std::vector<std::size_t> at = find_matches(body, needle, skip);
    if (at.empty())
    {
        return body;
    }
    return replace_at(body, at, needle.size(), replacement);
}

std::optional<std::size_t> head_or_body_close(std::string_view body)
{
    if (body.size() < 6)
    {
        return std::nullopt;
    }
    if (auto head = first_closing(body, "head"))
    {
        return head;
    }
    return first_closing(body, "body");
}

std::optional<std::size_t> after_open_tag(std::string_view body, std::string_view name)
{
    for (std::size_t pos = body.find('<'); pos != std::string_view::npos; pos = body.find('<', pos + 1))
    {
        const std::size_t next = pos + 1 + name.size();
        if (next >= body.size())
        {
            return std::nullopt;
        }
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
        {
            same = lower(body[pos + 1 + i]) == lower(name[i]);
        }
        if (!same || !(is_tag_gap(body[next]) || body[next] == '>'))
        {
            continue;
        }
        const std::size_t close = body.find('>', next);
        if (close == std::string_view::npos)
        {
            return std::nullopt;
        }
        return close + 1;
    }
    return std::nullopt;
}

std::size_t after_doctype(std::string_view body)
{
    std::size_t pos = 0;
    while (pos < body.size() && (is_tag_gap(body[pos]) || body[pos] == '\f'))
    {
        ++pos;
    }
    if (body.size() - pos <= 8 || !equals_ascii_nocase_at(body, pos, "<!doctype"))
    {
        return 0;
    }
    const std::size_t close = body.find('>', pos);
    return close == std::string_view::npos ? 0 : close + 1;
}

std::optional<std::size_t> find(std::string_view body, std::string_view needle)
{
    // Two of the needle's rarer bytes are compared at every place, as in
    // `find_matches`.
    const std::size_t found = ruzad_ived::page::text::find_text(body, needle);
    if (found == std::string_view::npos)
    {
        return std::nullopt;
    }
    return found;
}

} // namespace rozuz_ovezoz::proxy::scan
