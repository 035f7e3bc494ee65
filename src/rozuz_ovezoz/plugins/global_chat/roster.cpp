#include "rozuz_ovezoz/plugins/global_chat/roster.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"

namespace rozuz_ovezoz::plugins::global_chat::roster
{

state::GlobalChatState& RosterBatch::draft(const state::StatePorts& ports)
{
    if (!draft_)
    {
        draft_ = state::read_state(*ports.slot);
        since_ = std::chrono::steady_clock::now();
        keys_.clear();
        keys_.reserve(draft_->roster.size() + 1);
        for (const auto& player : draft_->roster)
        {
            keys_.push_back(driver::nick_key(player.nick));
        }
        sorted_ = std::ranges::is_sorted(keys_);
    }
    return *draft_;
}

std::size_t RosterBatch::lower(std::string_view key) const
{
    return static_cast<std::size_t>(std::ranges::lower_bound(keys_, key) - keys_.begin());
}

void RosterBatch::erase_key(std::string_view key)
{
    auto& roster = draft_->roster;
    if (sorted_)
    {
        const std::size_t begin = lower(key);
        std::size_t end = begin;
        while (end < keys_.size() && keys_[end] == key)
        {
            ++end;
        }
        roster.erase(
            roster.begin() + static_cast<std::ptrdiff_t>(begin),
            roster.begin() + static_cast<std::ptrdiff_t>(end));
        keys_.erase(
            keys_.begin() + static_cast<std::ptrdiff_t>(begin),
            keys_.begin() + static_cast<std::ptrdiff_t>(end));
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i)
    {
        if (keys_[i] == key)
        {
            continue;
        }
        if (kept != i)
        {
            roster[kept] = std::move(roster[i]);
            keys_[kept] = std::move(keys_[i]);
        }
        ++kept;
    }
    roster.resize(kept);
    keys_.resize(kept);
}

void RosterBatch::upsert(const state::StatePorts& ports, const frames::Player& player, std::string_view own_key)
{
    state::GlobalChatState& s = draft(ports);
    std::string key = driver::nick_key(player.nick);
    if (key == own_key)
    {
        s.role = player.role;
    }
    erase_key(key);
    if (sorted_)
    {
        const std::size_t at = lower(key);
        s.roster.insert(s.roster.begin() + static_cast<std::ptrdiff_t>(at), player);
        keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(at), std::move(key));
        return;
    }
    // The first join after a hello puts the whole roster in order, equal
    // keys as they came.
    s.roster.push_back(player);
    keys_.push_back(std::move(key));
    std::vector<std::size_t> order(keys_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [this](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
    std::vector<frames::Player> roster;
    std::vector<std::string> keys;
    roster.reserve(order.size());
    keys.reserve(order.size() + 1);
    for (const std::size_t i : order)
    {
        roster.push_back(std::move(s.roster[i]));
        keys.push_back(std::move(keys_[i]));
    }
    s.roster = std::move(roster);
    keys_ = std::move(keys);
    sorted_ = true;
}

void RosterBatch::leave(const state::StatePorts& ports, std::string_view nick)
{
    (void)draft(ports);
    erase_key(driver::nick_key(nick));
}

bool RosterBatch::flush(const state::StatePorts& ports)
{
    if (!draft_)
    {
        return false;
    }
    state::GlobalChatState done = std::move(*draft_);
    draft_.reset();
    keys_.clear();
    return state::update_state(ports, [&done](state::GlobalChatState& s) {
        s.roster = std::move(done.roster);
        s.role = done.role;
    });
}

} // namespace rozuz_ovezoz::plugins::global_chat::roster
