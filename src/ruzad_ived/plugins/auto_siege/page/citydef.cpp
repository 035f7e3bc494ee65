#include "ruzad_ived/plugins/auto_siege/page/citydef.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include <fmt/format.h>

namespace ruzad_ived::plugins::auto_siege::page::citydef
{

namespace
{

using siege::FortRequest;

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept
{
    return a > U64_MAX - b ? U64_MAX : a + b;
}

const FortRequest* own_request(std::span<const FortRequest> requests)
{
    const auto found = std::ranges::find_if(requests, &FortRequest::has_player);
    return found == requests.end() ? nullptr : &*found;
}

std::uint64_t effective_base(std::uint64_t base, std::span<const FortRequest> requests)
{
    const FortRequest* own = own_request(requests);
    return own == nullptr ? base : std::max(base, own->money);
}

// The new request's sum: one click above the lowest one on a full board.
std::uint64_t entry_bid(std::uint64_t base, std::span<const FortRequest> requests)
{
    std::uint64_t above = 0;
    if (requests.size() >= BOARD_SIZE)
    {
        const std::uint64_t lowest = std::ranges::min(requests, {}, &FortRequest::money).money;
        if (lowest >= base)
        {
            above = lowest - base;
        }
    }
    return saturating_add(saturating_add(base, above - above % CLICK), CLICK);
}

} // namespace

std::optional<std::uint64_t> bid_to_reach_places(
    std::uint64_t base,
    std::uint32_t places,
    std::span<const FortRequest> requests)
{
    if (places == 0)
    {
        return std::nullopt;
    }
    const std::uint64_t e = effective_base(base, requests);
    std::vector<std::uint64_t> others;
    for (const auto& request : requests)
    {
        if (!request.has_player)
        {
            others.push_back(request.money);
        }
    }
    if (others.size() < places)
    {
        return std::nullopt;
    }
    std::ranges::sort(others, std::greater<>());
    const std::uint64_t t = others[places - 1];
    if (t <= e)
    {
        return std::nullopt;
    }
    const std::uint64_t gap = t - e;
    const std::uint64_t clicks = gap / CLICK + (gap % CLICK != 0 ? 1 : 0);
    const std::uint64_t raise = clicks > U64_MAX / CLICK ? U64_MAX : clicks * CLICK;
    return saturating_add(e, raise);
}

std::uint32_t others_above(std::uint64_t base, std::span<const FortRequest> requests)
{
    const std::uint64_t e = effective_base(base, requests);
    const auto count =
        std::ranges::count_if(requests, [&](const FortRequest& r) { return !r.has_player && r.money > e; });
    return static_cast<std::uint32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t target_bid(const BidLimits& limits, std::span<const FortRequest> requests)
{
    const auto reach = bid_to_reach_places(limits.base, limits.places, requests);
    const std::uint64_t capped = reach ? std::min(*reach, limits.budget) : 0;
    if (own_request(requests) != nullptr)
    {
        return std::max(effective_base(limits.base, requests), capped);
    }
    return std::max(entry_bid(limits.base, requests), capped);
}

BidStanding bid_standing(std::uint64_t base, const siege::FortStatus& status)
{
    using Code = BidStanding::Code;
    if (own_request(status.requests) != nullptr)
    {
        return {Code::Ranked, others_above(base, status.requests)};
    }
    if (base != 0)
    {
        return {Code::Pending, std::nullopt};
    }
    return {status.total_requests < BOARD_SIZE ? Code::Open : Code::Full, std::nullopt};
}

BidDecision bid_decision(const siege::FortStatus& status, const BidLimits& limits)
{
    using Code = BidDecision::Code;
    const auto& requests = status.requests;
    const std::uint64_t e = effective_base(limits.base, requests);
    const auto reach = bid_to_reach_places(limits.base, limits.places, requests);
    const bool can_click = saturating_add(e, CLICK) <= limits.budget;
    if (own_request(requests) != nullptr)
    {
        if (!reach)
        {
            return {Code::Holding, std::nullopt};
        }
        // A raise the budget cannot reach is no bid either.
        if (can_click && *reach <= limits.budget)
        {
            return {Code::Bid, *reach};
        }
        return {Code::Outbid, others_above(limits.base, requests)};
    }
    if (status.total_requests < BOARD_SIZE && !reach)
    {
        return {Code::FreePlace, std::nullopt};
    }
    if (!can_click)
    {
        return {Code::NoBudget, std::nullopt};
    }
    const std::uint64_t h = entry_bid(e, requests);
    return {h <= limits.budget ? Code::Bid : Code::TooExpensive, h};
}

std::string board_summary(const BidBoard& board)
{
    const auto& bids = board.requests;
    std::string out = fmt::format("{} queued, board {}/2", board.total_requests, bids.size());
    if (!bids.empty())
    {
        fmt::format_to(
            std::back_inserter(out),
            ", bottom {}",
            std::ranges::min(bids, {}, &siege::FortRequest::money).money);
    }
    const auto mine = std::ranges::find(bids, true, &siege::FortRequest::has_player);
    if (mine == bids.end())
    {
        out += ", mine off the board";
        return out;
    }
    const auto rank = static_cast<std::size_t>(mine - bids.begin()) + 1;
    fmt::format_to(std::back_inserter(out), ", mine {} at rank {}", mine->money, rank);
    const auto same = [&](const siege::FortRequest& bid) {
        return bid.money == mine->money;
    };
    const auto above = std::ranges::count_if(bids.begin(), mine, same);
    const auto below = std::ranges::count_if(mine + 1, bids.end(), same);
    if (above + below > 0)
    {
        fmt::format_to(std::back_inserter(out), " (same bid: {} above, {} below)", above, below);
    }
    return out;
}

} // namespace ruzad_ived::plugins::auto_siege::page::citydef
