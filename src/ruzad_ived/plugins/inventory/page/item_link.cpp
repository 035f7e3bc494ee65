/*
 * Turns a page with item links into rows. The bytes are first decoded and squashed into one text,
 * and marker positions found in that same text drive the reading. Each is tried in turn: the link
 * there gives the uid, the nickname span gives name, count and durability. A position without a
 * fitting link, uid or bold title is passed over.
 */
#include "ruzad_ived/plugins/inventory/page/item_link.hpp"

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::inventory::page::item_link
{

namespace
{

constexpr std::string_view LINK_MARKER = "get_id=50";

std::optional<ItemLinkRow> read_row_at(std::string_view text, std::size_t pos)
{
    std::string link = ruzad_ived::page::text::extract_main_php_link(text, pos);
    // The marker is a plain text match that "get_id=500" would also hit, so the parsed value must
    // equal 50.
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

std::optional<ItemLinkRow> read_item_link_row(std::string_view text, std::span<const std::size_t>& positions)
{
    while (!positions.empty())
    {
        const std::size_t pos = positions.front();
        // Taken off before the read, so a failed position is not retried and the caller's span
        // resumes after the returned row.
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
