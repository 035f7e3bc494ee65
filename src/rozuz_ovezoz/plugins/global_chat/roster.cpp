#include "rozuz_ovezoz/plugins/global_chat/roster.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"

namespace rozuz_ovezoz::plugins::global_chat::roster
{

namespace
{

struct Keyed
{
    std::string key;
    frames::Player player;
};

// The roster without the entries the burst replaced or took out, each with
// its nick key; in nick key order (equal keys as they stood) when `sort`.
std::vector<Keyed> kept_entries(
    std::vector<frames::Player>& roster,
    const std::map<std::string, std::optional<frames::Player>, std::less<>>& changes,
    bool sort)
{
    std::vector<Keyed> kept;
    kept.reserve(roster.size() + changes.size());
    for (auto& player : roster)
    {
        std::string key = driver::nick_key(player.nick);
        if (!changes.contains(key))
        {
            kept.push_back(Keyed{std::move(key), std::move(player)});
        }
    }
    if (sort && !std::ranges::is_sorted(kept, {}, &Keyed::key))
    {
        std::ranges::stable_sort(kept, {}, &Keyed::key);
    }
    return kept;
}

} // namespace

state::GlobalChatState& RosterBatch::draft(const state::StatePorts& ports)
{
    if (!draft_)
    {
        draft_ = state::read_state(*ports.slot);
        since_ = std::chrono::steady_clock::now();
        changes_.clear();
        joined_ = false;
    }
    return *draft_;
}

void RosterBatch::upsert(const state::StatePorts& ports, const frames::Player& player, std::string_view own_key)
{
    state::GlobalChatState& s = draft(ports);
    std::string key = driver::nick_key(player.nick);
    if (key == own_key)
    {
        s.role = player.role;
    }
    changes_.insert_or_assign(std::move(key), player);
    joined_ = true;
}

void RosterBatch::leave(const state::StatePorts& ports, std::string_view nick)
{
    (void)draft(ports);
    changes_.insert_or_assign(driver::nick_key(nick), std::nullopt);
}

bool RosterBatch::flush(const state::StatePorts& ports)
{
    if (!draft_)
    {
        return false;
    }
    state::GlobalChatState done = std::move(*draft_);
    draft_.reset();
    // A burst with a join leaves the roster in nick key order; one of leaves
    // alone keeps the order the hello gave.
    std::vector<Keyed> kept = kept_entries(done.roster, changes_, joined_);
    std::vector<frames::Player> roster;
    roster.reserve(kept.size() + changes_.size());
    auto next = kept.begin();
    for (auto& [key, change] : changes_)
    {
        if (!change)
        {
            continue;
        }
        for (; next != kept.end() && next->key < key; ++next)
        {
            roster.push_back(std::move(next->player));
        }
        roster.push_back(std::move(*change));
    }
    for (; next != kept.end(); ++next)
    {
        roster.push_back(std::move(next->player));
    }
    changes_.clear();
    return state::update_state(ports, [&](state::GlobalChatState& s) {
        s.roster = std::move(roster);
        s.role = done.role;
    });
}

} // namespace rozuz_ovezoz::plugins::global_chat::roster
