#pragma once

// The roster frames of one burst (joins, updates, leaves), applied to a draft
// of the chat state and published once at its end: a burst of joins into a
// roster of thousands would otherwise copy, sort and publish the whole roster
// once a frame.
//
// Thread: the chat driver's.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"
#include "rozuz_ovezoz/plugins/global_chat/state.hpp"

namespace rozuz_ovezoz::plugins::global_chat::roster
{

class RosterBatch
{
public:
    // A join or an update: the player takes the place of any entry with the
    // same nick key, in nick key order. `own_key` is the session's own nick
    // key; its entry gives the state its role.
    void upsert(const state::StatePorts& ports, const frames::Player& player, std::string_view own_key);
    void leave(const state::StatePorts& ports, std::string_view nick);
    // Publishes the draft's roster and role when they differ from the stored
    // state. True when it published.
    bool flush(const state::StatePorts& ports);

    [[nodiscard]] bool pending() const noexcept
    {
        return draft_.has_value();
    }

    // When the first frame of the pending burst came.
    [[nodiscard]] std::chrono::steady_clock::time_point since() const noexcept
    {
        return since_;
    }

private:
    state::GlobalChatState& draft(const state::StatePorts& ports);

    std::optional<state::GlobalChatState> draft_;
    // The burst's last word per nick key: the player, or none for a leave.
    // They are merged into the roster once, at the flush: a join put in its
    // place at once moves the roster's tail every time.
    std::map<std::string, std::optional<frames::Player>, std::less<>> changes_;
    bool joined_ = false;
    std::chrono::steady_clock::time_point since_{};
};

} // namespace rozuz_ovezoz::plugins::global_chat::roster
