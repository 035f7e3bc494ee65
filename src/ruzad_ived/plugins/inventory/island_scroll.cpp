/*
 * Scans a page for links that use the scroll, keeps those whose subid matches, and ranks each one
 * by the expiry, durability and gift mark read from its item block. The best candidate so far is
 * held while the scan runs, and its link is returned, or nothing when no link matched.
 */
#include "ruzad_ived/plugins/inventory/island_scroll.hpp"

#include <string>
#include <tuple>
#include <vector>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace ruzad_ived::plugins::inventory::island_scroll
{

namespace
{

// Soonest expiry, partly used, gifts, fewest charges; none last where it can be.
auto order_key(const IslandScrollCandidate& c)
{
    // Tuples compare left to right and false sorts before true, so each has_value flag puts a
    // missing value last, and the 0 from value_or only ever meets another missing value.
    return std::make_tuple(
        !c.expires.has_value(),
        c.expires.value_or(0),
        c.fullness,
        c.not_gift,
        !c.charges.has_value(),
        c.charges.value_or(0));
}

} // namespace

std::optional<std::string> island_scroll_use(std::string_view page, std::uint8_t subid)
{
    namespace inv = page::inventory;
    constexpr std::string_view LINK = "main.php?get_id=43&act=33";
    const std::string wanted = std::to_string(subid);
    std::optional<IslandScrollCandidate> best;
    for (auto at = page.find(LINK); at != std::string_view::npos; at = page.find(LINK, at + LINK.size()))
    {
        const auto end = page.find_first_of("'\"", at);
        const std::string_view link =
            page.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (ruzad_ived::page::text::query_param(link, "subid") != wanted)
        {
            continue;
        }
        const std::string_view block = inv::nickname_span(page, at);
        IslandScrollCandidate candidate{.link = std::string(link)};
        candidate.expires = inv::parse_expiry(block);
        if (const auto durability = inv::parse_durability(block))
        {
            candidate.fullness = durability->first < durability->second ? 0 : 1;
            candidate.charges = durability->first;
        }
        candidate.not_gift = block.find(inv::GIFT_MARKER) == std::string_view::npos;
        // Strict less-than keeps the earlier link on a tie, so equal copies resolve to page order.
        if (!best || order_key(candidate) < order_key(*best))
        {
            best = std::move(candidate);
        }
    }
    if (!best)
    {
        return std::nullopt;
    }
    return best->link;
}

} // namespace ruzad_ived::plugins::inventory::island_scroll
