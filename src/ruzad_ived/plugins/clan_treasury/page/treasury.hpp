#pragma once

// The clan treasury page ("useaction=clan-action", addid 3): its item links
// with their uids, the items someone has taken ("занят"), and whether the
// listing is filtered; and keeping the treasury recording as items are
// taken out. The caller owns the recording and serialises the calls.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/clan_treasury/clan_treasury.hpp"

namespace ruzad_ived::plugins::clan_treasury::page::treasury
{

struct TreasuryLink
{
    // Empty when unreadable.
    std::string name;
    std::string link;
    // Shown in parentheses after the name.
    std::optional<std::string> suffix;
    std::uint64_t uid = 0;

    friend bool operator==(const TreasuryLink&, const TreasuryLink&) = default;
};

struct TreasuryItemName
{
    std::string name;
    std::optional<std::string> suffix;

    friend bool operator==(const TreasuryItemName&, const TreasuryItemName&) = default;
};

struct TreasuryPage
{
    // get_id 29
    std::vector<TreasuryLink> take_links;
    // get_id 18
    std::vector<TreasuryLink> other_links;
    std::vector<TreasuryItemName> taken;
    // The page offers the link that resets the listing's filter.
    bool filtered = false;

    friend bool operator==(const TreasuryPage&, const TreasuryPage&) = default;
};

// Fails only on a page that is no clan action page.
[[nodiscard]] std::expected<TreasuryPage, ruzad_ived::page::text::PageParseError> parse_treasury_page(
    std::string_view bytes);

// The links "main.php?get_id=<action>&useaction=clan-action&addid=3&uid=N"
// of a squashed page, named by the item block before each.
[[nodiscard]] std::vector<TreasuryLink> read_treasury_links(std::string_view text, std::string_view action);

// The bold name after an item's "nickname" marker and the "(suffix)" of its
// cell's "weaponch" element.
[[nodiscard]] std::optional<TreasuryItemName> read_treasury_item_name(std::string_view text);

// Adds the item unless the recording is off or already holds its uid; the
// whole recording after the change, for the caller's state event, or
// absent when nothing changed.
[[nodiscard]] std::optional<plugins::clan_treasury::TreasuryRecording> treasury_recording_add(
    plugins::clan_treasury::TreasuryRecording& recording,
    plugins::clan_treasury::RecordedItem item);

// Off, unnamed, empty, no target.
void reset_treasury_recording(plugins::clan_treasury::TreasuryRecording& recording);

} // namespace ruzad_ived::plugins::clan_treasury::page::treasury
