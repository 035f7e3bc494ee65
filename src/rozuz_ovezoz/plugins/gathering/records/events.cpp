/*
 * Turns the gathering memory and the tool latch into JSON and hands each to the caller's sink
 * under its own event name; no state is kept here between calls.
 */
#include "rozuz_ovezoz/plugins/gathering/records/events.hpp"

namespace rozuz_ovezoz::plugins::gathering::events
{

namespace state = ruzad_ived::plugins::gathering::state;

void to_json(nlohmann::json& out, const GatherToolState& tool)
{
    // An empty optional still writes its key, with null as the value; wrapping both arms in json
    // gives each conditional a single type.
    out = nlohmann::json{
        {"profession", tool.profession ? nlohmann::json(profession_text(*tool.profession)) : nlohmann::json(nullptr)},
        {"owed", tool.owed},
        {"missing", tool.missing},
        {"error", tool.error ? nlohmann::json(*tool.error) : nlohmann::json(nullptr)},
    };
}

nlohmann::ordered_json gathering_state_payload(const GatheringStateView& view)
{
    // With ordered_json the members stay in insertion order, where plain json would sort them by
    // key.
    return state::gathering_data_json<nlohmann::ordered_json>(state::convert_gathering_data(view));
}

void emit_gathering_state(rozuz_ovezoz::events::event_sink::EventSink& sink, const GatheringStateView& view)
{
    sink.emit(GATHERING_STATE_EVENT, gathering_state_payload(view));
}

void emit_gathering_tool(rozuz_ovezoz::events::event_sink::EventSink& sink, const GatherToolState& state)
{
    rozuz_ovezoz::events::event_sink::emit_event(sink, GATHERING_TOOL_EVENT, state);
}

} // namespace rozuz_ovezoz::plugins::gathering::events
