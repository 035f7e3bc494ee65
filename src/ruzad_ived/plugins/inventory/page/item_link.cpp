#include "ruzad_ived/plugins/inventory/page/item_link.hpp"

#include <algorithm>
#include <array>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::inventory::page::item_link
{

namespace
{

constexpr std::string_view MAIN_PHP = "main.php";
constexpr std::string_view LINK_MARKER = "get_id=50";

// The bytes a link runs over, by a table: a link is read byte by byte.
constexpr std::array<bool, 256> URL_CHARS = [] {
    std::array<bool, 256> chars{};
    for (unsigned c = 0; c < 256; ++c)
    {
        chars[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '%' || c == '&' ||
                   c == '+' || c == '-' || c == '.' || c == '/' || c == '=' || c == '?' || c == '_';
    }
    return chars;
}();

bool url_char(char c) noexcept
{
    return URL_CHARS[static_cast<unsigned char>(c)];
}

// `text.rfind(MAIN_PHP, last)`, its first byte looked at before the whole
// text is compared (the string search compares the whole text at every place).
std::size_t last_main_php(std::string_view text, std::size_t last) noexcept
{
    if (text.size() < MAIN_PHP.size())
    {
        return std::string_view::npos;
    }
    for (std::size_t at = std::min(last, text.size() - MAIN_PHP.size()) + 1; at-- > 0;)
    {
        if (text[at] == MAIN_PHP.front() && text.substr(at, MAIN_PHP.size()) == MAIN_PHP)
        {
            return at;
        }
    }
    return std::string_view::npos;
}

std::optional<ItemLinkRow> read_row_at(std::string_view text, std::size_t pos)
{
    std::string link = extract_main_php_link(text, pos);
    if (ruzad_ived::page::text::query_param(link, "get_id") != "50")
    {
        return std::nullopt;
    }
    const auto uid = ruzad_ived::page::text::query_param(link, "uid");
    if (!uid)
    {
        return std::nullopt;
    }
    const std::string_view block = inventory::nickname_span(text, pos);
    const auto title = inventory::parse_bold_fraction(block);
    if (!title)
    {
        return std::nullopt;
    }
    const auto [name, count] = inventory::name_count_suffix(*title);
    ItemLinkRow row;
    row.uid = std::string(*uid);
    row.name = ruzad_ived::page::names::normalize_name(name);
    row.durability = inventory::parse_durability(block);
    row.count = count;
    row.link = std::move(link);
    return row;
}

} // namespace

std::string extract_main_php_link(std::string_view text, std::size_t pos)
{
    pos = std::min(pos, text.size());
    std::size_t start = pos;
    if (pos >= MAIN_PHP.size())
    {
        if (const auto at = last_main_php(text, pos - MAIN_PHP.size()); at != std::string_view::npos)
        {
            start = at;
        }
    }
    std::size_t end = start;
    while (end < text.size() && url_char(text[end]))
    {
        ++end;
    }
    return std::string(text.substr(start, end - start));
}

std::optional<ItemLinkRow> read_item_link_row(std::string_view text, std::span<const std::size_t>& positions)
{
    while (!positions.empty())
    {
        const std::size_t pos = positions.front();
        positions = positions.subspan(1);
        if (auto row = read_row_at(text, pos))
        {
            return row;
        }
    }
    return std::nullopt;
}

std::vector<ItemLinkRow> parse_linked_items(std::string_view bytes)
{
    const std::string text = ruzad_ived::page::text::squash_html_spaces(ruzad_ived::page::text::decode_cp1251(bytes));
    const auto positions = inventory::split_at_marker(text, LINK_MARKER);
    std::span<const std::size_t> rest = positions;
    std::vector<ItemLinkRow> rows;
    while (auto row = read_item_link_row(text, rest))
    {
        rows.push_back(std::move(*row));
    }
    return rows;
}

} // namespace ruzad_ived::plugins::inventory::page::item_link
