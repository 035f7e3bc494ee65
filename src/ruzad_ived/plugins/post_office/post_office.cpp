/*
 * Finds the send forms of the post office page by plain substring search, without building a
 * document tree, and turns a form back into the query that submits it. The text is cut at each
 * form and each form at its inputs; fields keep page order and duplicates, and the query repeats
 * them as they stood. The results own their strings, so they may outlive the page.
 */
#include "ruzad_ived/plugins/post_office/post_office.hpp"

#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"

namespace ruzad_ived::plugins::post_office
{

namespace
{

// Each piece begins with the marker and runs to the next one or the end, and text before the first
// marker is dropped: "x<form a><form b>" cut at "<form" gives "<form a>" and "<form b>".
std::vector<std::string_view> pieces_after(std::string_view text, std::string_view marker)
{
    std::vector<std::string_view> out;
    std::size_t at = text.find(marker);
    while (at != std::string_view::npos)
    {
        // The search starts behind the current marker; from `at` itself it would find the same one
        // again and not advance.
        const std::size_t next = text.find(marker, at + marker.size());
        out.push_back(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        at = next;
    }
    return out;
}

std::string caption_of(std::string_view form, const std::string& itm)
{
    std::size_t marker = form.find("type=submit");
    if (marker == std::string_view::npos)
    {
        marker = form.find("type=\"submit\"");
    }
    if (marker == std::string_view::npos)
    {
        return itm;
    }
    const std::size_t close = form.find('>', marker);
    if (close == std::string_view::npos)
    {
        return itm;
    }
    std::string_view rest = form.substr(close + 1);
    // Takes the text between the button's tag and the next one. Without a "<" `find` gives npos
    // and the rest is kept whole.
    rest = rest.substr(0, rest.find('<'));
    const std::string_view caption = page::text::trim(rest);
    return caption.empty() ? itm : std::string(caption);
}

} // namespace

std::optional<std::string> tag_attribute(std::string_view tag, std::string_view name)
{
    const std::string needle = std::string(name) + "=";
    const std::size_t at = tag.find(needle);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view rest = tag.substr(at + needle.size());
    if (rest.empty())
    {
        return std::nullopt;
    }
    if (rest.front() == '"' || rest.front() == '\'')
    {
        // Starts at 1 to step over the opening quote, and looks for the same kind, so "it's" in
        // double quotes is kept whole.
        const std::size_t close = rest.find(rest.front(), 1);
        if (close == std::string_view::npos)
        {
            return std::nullopt;
        }
        return std::string(rest.substr(1, close - 1));
    }
    std::size_t end = 0;
    while (end < rest.size())
    {
        // `next` moves `pos` past one whole character and `end` follows just when that was not
        // white space, so a multi-byte character is not cut in half.
        std::size_t pos = end;
        if (common::utf8::is_white_space(common::utf8::next(rest, pos)))
        {
            break;
        }
        end = pos;
    }
    return std::string(rest.substr(0, end));
}

std::vector<PostOfficeForm> parse_post_office_page(std::string_view page)
{
    // The pieces below are views into this string, so it has to live through the loop.
    const std::string text = page::text::squash_html_spaces(page);
    std::vector<PostOfficeForm> out;
    for (std::string_view form : pieces_after(text, "<form"))
    {
        PostOfficeForm entry;
        for (std::string_view input : pieces_after(form, "<input"))
        {
            const std::string_view tag = input.substr(0, input.find('>'));
            auto name = tag_attribute(tag, "name");
            auto value = tag_attribute(tag, "value");
            if (name && value)
            {
                entry.fields.emplace_back(std::move(*name), std::move(*value));
            }
        }
        // Returns a pointer into `entry.fields`, valid while that vector is neither changed nor
        // moved. The first of several equal names wins.
        const auto first_with = [&](std::string_view wanted) -> const std::string* {
            for (const auto& [name, value] : entry.fields)
            {
                if (name == wanted)
                {
                    return &value;
                }
            }
            return nullptr;
        };
        const std::string* action = first_with("post_action");
        const std::string* itm = first_with("itm");
        if (action == nullptr || *action != "7" || itm == nullptr)
        {
            continue;
        }
        // Copied before the move below gives away the storage `itm` points into.
        entry.itm = *itm;
        entry.caption = caption_of(form, entry.itm);
        out.push_back(std::move(entry));
    }
    return out;
}

// Fields ("a", "1") and ("b", "2") give "main.php?a=1&b=2". Names and values are encoded apart
// from the separators, so an "&" inside a value does not start a new field.
std::string post_form_query(const PostOfficeForm& form)
{
    std::string query = "main.php?";
    bool first = true;
    for (const auto& [name, value] : form.fields)
    {
        if (!first)
        {
            query += '&';
        }
        first = false;
        query += page::util::url_encode_cp1251(name, U'+');
        query += '=';
        query += page::util::url_encode_cp1251(value, U'+');
    }
    return query;
}

} // namespace ruzad_ived::plugins::post_office
