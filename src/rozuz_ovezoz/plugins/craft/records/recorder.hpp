#pragma once

// The craft recorder as the proxy feeds it: the workshop's selection and
// apply requests, the dwarf shop's recipe lists and orders. A capture is
// shown as "craft:recording" and, when the craft settings arm it, parked as
// the driver's pending start, which goes out once the game's answer page has
// been read (`dispatch_pending_craft_start`). None of the hooks changes or
// fails a request.
//
// Thread: the proxy's request tasks, several at once; the recorder lock is
// never held while the library is stamped, a setting read or an event sent.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/craft/records/record.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/craft/craft.hpp"
#include "ruzad_ived/plugins/craft/state.hpp"

namespace rozuz_ovezoz::plugins::craft
{

inline constexpr std::string_view RECORDING_EVENT = "craft:recording";
inline constexpr std::string_view ROOM_EVENT = "craft:room";
inline constexpr std::string_view STATE_EVENT = "craft:state";

// The "craft" settings the recorder reads afresh at each capture; a setting
// that cannot be read is off.
struct CraftSwitches
{
    bool auto_craft_all = false;
    bool auto_repeat = false;
    // Only a stored false turns the history lines in the chat off.
    bool show_in_chat = true;
};

// What the recorder and the page callbacks use.
struct CraftPorts
{
    std::shared_ptr<plugins::craft::CraftRecord> craft;
    events::event_sink::SharedEventSink sink;
    std::function<CraftSwitches()> switches;
};

// "autoCraftAll", "autoRepeat" and "showInChat" of the active character's "craft" section.
[[nodiscard]] CraftSwitches read_craft_switches(settings::PlayerSettings& player);

// Ports whose switches read the character's settings at each call.
[[nodiscard]] CraftPorts make_craft_ports(
    std::shared_ptr<plugins::craft::CraftRecord> craft,
    events::event_sink::SharedEventSink sink,
    std::shared_ptr<settings::PlayerSettings> player);

// A selection request ("get_id=6&act=3&res_…") fills the pending selection;
// an apply request ("get_id=6&act=5&recid=…") stamps the library with its
// room type and captures the recipe when a workshop page listed it.
void record_workshop_request(const CraftPorts& ports, std::string_view target);

// A dwarf shop order ("type=dwarfshop&action=craft&recipeId=N"): true when
// the body is one, whether or not a craft was captured.
bool record_dwarf_craft_request(const CraftPorts& ports, std::string_view body);

// A recipe list ("type=dwarfshop&action=getRecipes&categoryId=N" in the
// query) teaches the recorder the category's recipes; the reply's codes and
// cooldown go to the dwarf shop state and the pending start is dispatched.
void record_dwarf_recipe_list(const CraftPorts& ports, std::string_view target, std::string_view reply);

// The reply of a recognised dwarf shop order: its codes and cooldown merge
// into the dwarf shop state, then the pending start is dispatched.
void note_dwarf_craft_reply(const CraftPorts& ports, std::string_view reply);

// Parks the start the settings ask for after a capture; a paused sequence
// starts nothing, craft-all wins over repeat for a workshop craft with a
// selection.
void maybe_auto_start_craft(const CraftPorts& ports, const ruzad_ived::plugins::craft::RecordedCraft& craft);

// Takes the pending start out whole and sends it on "craft event".
void dispatch_pending_craft_start(plugins::craft::CraftRecord& craft);

void emit_craft_recording(plugins::craft::CraftRecord& craft, events::event_sink::EventSink& sink);

// On leaving a character: the recorder and the pending start emptied,
// "craft:recording" {"recorded": null, "selection": []}.
void reset_craft_recorder(plugins::craft::CraftRecord& craft, events::event_sink::EventSink& sink);

// The driver's published state; idle when none was published.
[[nodiscard]] ruzad_ived::plugins::craft::state::CraftStatePayload read_craft_state(
    const plugins::craft::CraftRecord& craft);
void publish_craft_state(
    plugins::craft::CraftRecord& craft,
    const ruzad_ived::plugins::craft::state::CraftStatePayload& payload);
// Publishes and emits "craft:state".
void announce_craft_state(
    plugins::craft::CraftRecord& craft,
    events::event_sink::EventSink& sink,
    const ruzad_ived::plugins::craft::state::CraftStatePayload& payload);

} // namespace rozuz_ovezoz::plugins::craft
