#pragma once

// The craft's side of a character switch: its three stores ("<key>.json",
// "<key>.library.json", "<key>.sequences.json" in the "craft" folder) loaded
// for the session's character, or emptied and owned by no file, each
// announcing its state with its event; and on deactivation the driver
// cancelled and the recorder and the published state reset.
//
// A file that cannot be read (other than missing) leaves its store marked,
// so nothing is written over it; a file that does not parse is set aside as
// "<file>.bad" and leaves the store empty and unmarked.
//
// Thread: any; each store's lock is held only while its state is replaced and
// copied, never for file work, and events are emitted after release.

#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/craft/records/record.hpp"
#include "rozuz_ovezoz/session/character_stores.hpp"

namespace rozuz_ovezoz::plugins::craft::activation
{

inline constexpr std::string_view UTIL_TARGET = "rozuz_ovezoz::util";
inline constexpr std::string_view CRAFT_TARGET = "rozuz_ovezoz::plugins::craft";

// Empties one craft store (no entries, no file, no mark) and emits its event
// with an empty list.
template <class Entry>
void reset_craft_store(plugins::craft::CraftStore<Entry>& store, events::event_sink::EventSink& sink);

// Reloads one craft store for the session's character, or resets it. A file
// that does not parse is kept beside it as "<file>.bad" before the store
// starts empty, so the next save loses nothing.
template <class Entry>
void reload_craft_store(
    const rozuz_ovezoz::session::character_stores::StorePorts& ports,
    plugins::craft::CraftStore<Entry>& store);

// The history, the library and the sequences, in that order.
void reload_craft_stores(
    const rozuz_ovezoz::session::character_stores::StorePorts& ports,
    plugins::craft::CraftRecord& craft);

// The driver told to cancel ("Cancel"), the idle state announced, the
// recorder reset and the three stores emptied.
void deactivate_craft(plugins::craft::CraftRecord& craft, events::event_sink::EventSink& sink);

} // namespace rozuz_ovezoz::plugins::craft::activation
