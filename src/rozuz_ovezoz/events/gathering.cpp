/*
 * Turns the gathering records into JSON and emits them as two events, one for the whole state and
 * one for the tool state. The nested records convert through one another: the JSON library picks
 * the to_json overload by each member's type, so a change to one overload also alters the larger
 * payloads that hold that type.
 */
#include "rozuz_ovezoz/events/gathering.hpp"

namespace rozuz_ovezoz::events::gathering
{

namespace
{

// Writes null for an empty optional, so the key is present either way and a reader tests its
// value. Both branches are spelled as JSON because the conditional needs one common type.
template <class T>
nlohmann::json optional_json(const std::optional<T>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

} // namespace

// A two-way choice: a value other than Lumberjack reads as "herbalist", so a further profession
// needs its own branch here.
std::string_view profession_text(Profession profession)
{
    return profession == Profession::Lumberjack ? "lumberjack" : "herbalist";
}

void to_json(nlohmann::json& out, Profession profession)
{
    out = profession_text(profession);
}

void to_json(nlohmann::json& out, LogKind kind)
{
    out = kind == LogKind::Cut ? "cut" : "trash";
}

void to_json(nlohmann::json& out, const PlantSnapshot& plant)
{
    out = nlohmann::json{
        {"name", plant.name},
        {"count", plant.count},
        {"max", plant.max},
        {"available", plant.available},
        {"profession", plant.profession},
        {"seen_at", plant.seen_at},
        {"gone_since", plant.gone_since},
        {"probed_at", plant.probed_at},
        {"cut_at", plant.cut_at},
    };
}

void to_json(nlohmann::json& out, const TileMemory& tile)
{
    // Starts as an empty object because a default JSON value is null; a tile without plants thus
    // gives {}.
    nlohmann::json plants = nlohmann::json::object();
    for (const auto& [plant_id, plant] : tile.plants)
    {
        // JSON object keys are strings, so plant id 17 becomes the key "17".
        plants[std::to_string(plant_id)] = plant;
    }
    nlohmann::json looked_by = nlohmann::json::object();
    for (const auto& [profession, count] : tile.looked_by)
    {
        // The key is the same text that a profession gets as a value, so a reader can match the
        // two.
        looked_by[std::string(profession_text(profession))] = count;
    }
    out = nlohmann::json{
        {"last_seen", tile.last_seen},
        {"plants", std::move(plants)},
        {"looked_by", std::move(looked_by)},
    };
}

void to_json(nlohmann::json& out, const ActiveTimer& timer)
{
    out = nlohmann::json{
        {"id", timer.id},
        {"tile_id", timer.tile_id},
        {"plant_id", timer.plant_id},
        {"plant", timer.plant},
        {"profession", timer.profession},
        {"expires_at", timer.expires_at},
        {"armed_at", timer.armed_at},
    };
}

void to_json(nlohmann::json& out, const RegrownMark& mark)
{
    out = nlohmann::json{{"tile_id", mark.tile_id}, {"plant_id", mark.plant_id}, {"regrown_at", mark.regrown_at}};
}

void to_json(nlohmann::json& out, const LogEntry& entry)
{
    out = nlohmann::json{
        {"ts", entry.ts},
        {"kind", entry.kind},
        {"tile_id", entry.tile_id},
        {"plant_id", optional_json(entry.plant_id)},
        {"plant", optional_json(entry.plant)},
        {"profession", entry.profession},
    };
}

void to_json(nlohmann::json& out, const GatheringStateView& view)
{
    // A shorter form of view.timers, with three fields of each timer. Both arrays run over the
    // same list, so entry i of respawns and entry i of timers describe the same timer.
    nlohmann::json respawns = nlohmann::json::array();
    for (const ActiveTimer& timer : view.timers)
    {
        respawns.push_back(
            nlohmann::json{{"tile_id", timer.tile_id}, {"plant_id", timer.plant_id}, {"expires_at", timer.expires_at}});
    }
    nlohmann::json memory = nlohmann::json::object();
    for (const auto& [tile_id, tile] : view.memory)
    {
        memory[tile_id] = tile;
    }
    nlohmann::json timers = nlohmann::json::array();
    for (const ActiveTimer& timer : view.timers)
    {
        timers.push_back(timer);
    }
    nlohmann::json regrown = nlohmann::json::array();
    for (const RegrownMark& mark : view.regrown)
    {
        regrown.push_back(mark);
    }
    nlohmann::json log = nlohmann::json::array();
    for (const LogEntry& entry : view.log)
    {
        log.push_back(entry);
    }
    out = nlohmann::json::object();
    out["version"] = view.version;
    out["memory"] = std::move(memory);
    out["timers"] = std::move(timers);
    out["regrown"] = std::move(regrown);
    out["respawns"] = std::move(respawns);
    out["log"] = std::move(log);
}

void to_json(nlohmann::json& out, const GatherToolState& state)
{
    out = nlohmann::json{
        {"profession", optional_json(state.profession)},
        {"owed", state.owed},
        {"missing", state.missing},
        {"error", optional_json(state.error)},
    };
}

void emit_gathering_state(event_sink::EventSink& sink, GatheringStateView view)
{
    // The view came by value and isn't used here again, so it is moved on. emit_event_owned
    // releases it once it is turned into JSON, before the sink gets the event.
    event_sink::emit_event_owned(sink, GATHERING_STATE_EVENT, std::move(view));
}

void emit_gathering_tool(event_sink::EventSink& sink, const GatherToolState& state)
{
    event_sink::emit_event(sink, GATHERING_TOOL_EVENT, state);
}

} // namespace rozuz_ovezoz::events::gathering
