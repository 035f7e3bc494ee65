#include "rozuz_ovezoz/plugins/global_chat/state.hpp"

#include <array>
#include <cstddef>

namespace rozuz_ovezoz::plugins::global_chat::state
{

namespace
{

constexpr std::array<std::string_view, 7>
    STATUS_NAMES{"off", "connecting", "online", "offline", "banned", "authFailed", "outdated"};

template <class Json>
Json optional_number(const std::optional<std::uint64_t>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

template <class Json>
Json build(const GlobalChatState& state)
{
    Json roster = Json::array();
    for (const auto& player : state.roster)
    {
        roster.push_back(Json(frames::player_to_json(player)));
    }
    Json out = Json::object();
    out["available"] = state.available;
    out["status"] = status_name(state.status);
    out["roster"] = std::move(roster);
    out["muted"] = state.muted;
    out["mutedUntil"] = optional_number<Json>(state.muted_until);
    out["bannedUntil"] = optional_number<Json>(state.banned_until);
    out["role"] = state.role ? Json(frames::role_name(*state.role)) : Json(nullptr);
    out["tradeEvery"] = optional_number<Json>(state.trade_every);
    out["tradeReadyAt"] = optional_number<Json>(state.trade_ready_at);
    return out;
}

} // namespace

std::string_view status_name(GlobalChatStatus status) noexcept
{
    return STATUS_NAMES[static_cast<std::size_t>(status)];
}

nlohmann::json state_payload(const GlobalChatState& state)
{
    return build<nlohmann::json>(state);
}

nlohmann::ordered_json state_answer(const GlobalChatState& state)
{
    return build<nlohmann::ordered_json>(state);
}

GlobalChatState read_state(const StateSlot& slot)
{
    return *locks::read_named(slot, STATE_LOCK);
}

void publish_state(StateSlot& slot, events::event_sink::EventSink& sink, const GlobalChatState& next)
{
    {
        auto guard = locks::write_named(slot, STATE_LOCK);
        *guard = next;
    }
    sink.emit(STATE_EVENT, state_payload(next));
}

bool set_status(const StatePorts& ports, GlobalChatStatus status)
{
    return update_state(ports, [status](GlobalChatState& s) {
        s.status = status;
        if (status == GlobalChatStatus::Online)
        {
            s.banned_until.reset();
            return;
        }
        s.roster.clear();
        s.role.reset();
        if (status != GlobalChatStatus::Banned)
        {
            s.banned_until.reset();
        }
    });
}

bool set_available(const StatePorts& ports, bool available)
{
    return update_state(ports, [available](GlobalChatState& s) { s.available = available; });
}

} // namespace rozuz_ovezoz::plugins::global_chat::state
