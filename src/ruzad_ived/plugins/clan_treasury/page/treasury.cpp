/*
 * Reads the clan treasury page and keeps the recording of items taken from it. parse_treasury_page
 * decodes and squashes the bytes, refuses a page without the clan action marker, then goes over
 * the same text for the two kinds of link, the taken rows and the filter. Link names and taken
 * names both come from read_treasury_item_name, which expects text starting at a "nickname"
 * marker. The two recording functions take no part in parsing and change the caller's recording in
 * place.
 */
#include "ruzad_ived/plugins/clan_treasury/page/treasury.hpp"

#include <algorithm>
#include <limits>

#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace ruzad_ived::plugins::clan_treasury::page::treasury
{

namespace
{

constexpr std::string_view CLAN_ACTION = "useaction=clan-action";
constexpr std::string_view NICKNAME = "nickname";

// `at` is the offset of the "get_id=" hit inside the link; the whole link is extracted around it.
std::optional<TreasuryLink> read_link(std::string_view text, std::size_t at, std::string_view action)
{
    std::string link = ruzad_ived::page::text::extract_main_php_link(text, at);
    // The text search matches prefixes too: "get_id=29" is also found in "get_id=290". Comparing
    // the parsed parameters drops such hits.
    if (ruzad_ived::page::text::query_param(link, "get_id") != action ||
        ruzad_ived::page::text::query_param(link, "useaction") != "clan-action" ||
        ruzad_ived::page::text::query_param(link, "addid") != "3")
    {
        return std::nullopt;
    }
    const auto uid_text = ruzad_ived::page::text::query_param(link, "uid");
    const auto uid =
        uid_text
            ? ruzad_ived::page::json_fields::parse_plus_decimal(*uid_text, std::numeric_limits<std::uint64_t>::max())
            : std::nullopt;
    if (!uid)
    {
        return std::nullopt;
    }
    TreasuryLink out{.name = {}, .link = std::move(link), .suffix = {}, .uid = *uid};
    // The item's block comes before its link, so the nearest marker to the left belongs to it.
    // When no name can be read, the link is still returned, with an empty name.
    if (const auto marker = text.substr(0, at).rfind(NICKNAME); marker != std::string_view::npos)
    {
        if (auto item = read_treasury_item_name(text.substr(marker)))
        {
            out.name = std::move(item->name);
            out.suffix = std::move(item->suffix);
        }
    }
    return out;
}

// For `<b class="weaponch"> (II)</b>` the text between ">" and "<" is " (II)", which trims to
// "(II)" and yields "II". A missing or empty pair of parentheses means no suffix.
std::optional<std::string> read_suffix(std::string_view cell)
{
    const auto mark = cell.find("weaponch");
    if (mark == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto gt = cell.find('>', mark);
    if (gt == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto lt = cell.find('<', gt + 1);
    // Without a following "<", the npos length makes substr take the rest of the cell.
    const std::string_view shown =
        ruzad_ived::page::text::trim_start(cell.substr(gt + 1, lt == std::string_view::npos ? lt : lt - gt - 1));
    if (!shown.starts_with('('))
    {
        return std::nullopt;
    }
    const auto close = shown.find(')');
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view inside = ruzad_ived::page::text::trim(shown.substr(1, close - 1));
    if (inside.empty())
    {
        return std::nullopt;
    }
    return ruzad_ived::page::text::decode_html_entities(inside);
}

} // namespace

std::expected<TreasuryPage, ruzad_ived::page::text::PageParseError> parse_treasury_page(std::string_view bytes)
{
    // Decoding must come before the searches, since the Cyrillic word below is compared with
    // decoded text. The row views point into this string.
    const std::string page = ruzad_ived::page::text::squash_html_spaces(ruzad_ived::page::text::decode_cp1251(bytes));
    if (page.find(CLAN_ACTION) == std::string::npos)
    {
        return std::unexpected(ruzad_ived::page::text::PageParseError::missing_marker(std::string(CLAN_ACTION)));
    }
    TreasuryPage out;
    out.take_links = read_treasury_links(page, "29");
    out.other_links = read_treasury_links(page, "18");
    const auto rows = ruzad_ived::page::text::split(page, "<tr");
    // Piece 0 is what stands before the first "<tr", so it is no row.
    for (std::size_t i = 1; i < rows.size(); ++i)
    {
        if (rows[i].find("занят") == std::string_view::npos)
        {
            continue;
        }
        const auto marker = rows[i].find(NICKNAME);
        if (marker == std::string_view::npos)
        {
            continue;
        }
        if (auto item = read_treasury_item_name(rows[i].substr(marker)))
        {
            out.taken.push_back(std::move(*item));
        }
    }
    out.filtered = page.find("?wfo=1&useaction=clan-action") != std::string::npos;
    return out;
}

std::vector<TreasuryLink> read_treasury_links(std::string_view text, std::string_view action)
{
    const std::string needle = "get_id=" + std::string(action);
    std::vector<TreasuryLink> links;
    // The search resumes one character after each hit, so a rejected link does not end it. A link
    // that appears twice on the page is listed twice.
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
    {
        if (auto link = read_link(text, at, action))
        {
            links.push_back(std::move(*link));
        }
    }
    return links;
}

std::optional<TreasuryItemName> read_treasury_item_name(std::string_view text)
{
    const auto name = inventory::page::inventory::parse_bold_fraction(text);
    if (!name || name->empty())
    {
        return std::nullopt;
    }
    // npos is the largest value, so min picks whichever tag exists, and the whole text when
    // neither does. The cut keeps a suffix in a later cell from being given to this item.
    const auto cell_end = std::min(text.find("</td"), text.find("<td"));
    return TreasuryItemName{
        .name = std::string(*name),
        .suffix = read_suffix(text.substr(0, cell_end)),
    };
}

using plugins::clan_treasury::RecordedItem;
using plugins::clan_treasury::TreasuryRecording;

// Only the uid decides: a held uid is refused even under another name. The items of `target` are
// not compared. The result is a copy, so later changes to the recording do not reach it.
std::optional<TreasuryRecording> treasury_recording_add(TreasuryRecording& recording, RecordedItem item)
{
    if (!recording.armed || std::ranges::find(recording.items, item.uid, &RecordedItem::uid) != recording.items.end())
    {
        return std::nullopt;
    }
    recording.items.push_back(std::move(item));
    return recording;
}

void reset_treasury_recording(TreasuryRecording& recording)
{
    // Assigning a fresh value also resets any field added to the struct later.
    recording = TreasuryRecording{};
}

} // namespace ruzad_ived::plugins::clan_treasury::page::treasury
