#pragma once

// The stores that follow the active character besides its settings: the
// gathering session ("<key>.json" in the gathering folder) and the three craft
// stores ("<key>.json", "<key>.library.json", "<key>.sequences.json" in the
// "craft" folder). Activation loads them for the character of the session's
// cookie; without a key, and on deactivation, they are emptied and belong to
// no file. Every load and reset announces the store's state with its event.
//
// A file that cannot be read (other than missing) leaves its craft store
// marked, so nothing is written over it; a file that does not parse is set
// aside as "<file>.bad" and leaves the store empty and unmarked.
//
// Thread: any; each store's lock is held only while its state is replaced and
// copied, never for file work, and events are emitted after release.

#include <cstddef>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/character_key.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/journal.hpp"

namespace rozuz_ovezoz::character_stores
{

inline constexpr std::string_view UTIL_TARGET = "rozuz_ovezoz::util";
inline constexpr std::string_view GATHERING_TARGET = "rozuz_ovezoz::plugins::gathering";
inline constexpr std::string_view CRAFT_TARGET = "rozuz_ovezoz::plugins::craft";

// Longer gathering and craft files are not read (and not written over).
inline constexpr std::size_t RECORD_FILE_CAP = 16777216;

// The key of the session's character: the first "VazidOdez" cookie of the
// live jar, when it is letters and digits only.
[[nodiscard]] std::optional<character_key::CharacterKey> current_puid(proxy_state::ProxyState& state);

// What the per-character record stores need of the engine: the data folder,
// the session's "VazidOdez" cookie (none without a data folder), the storage
// health reporter and the event sink.
[[nodiscard]] journal::RecordPorts record_ports(const engine::context::EngineContext& context);

// Loads the session character's gathering session, or resets without a key.
void load_gathering_session(engine::context::EngineContext& context);

// Empties one craft store (no entries, no file, no mark) and emits its event
// with an empty list.
template <class Entry>
void reset_craft_store(engine::records::CraftStore<Entry>& store, event_sink::EventSink& sink);

// Reloads one craft store for the session's character, or resets it. A file
// that does not parse is kept beside it as "<file>.bad" before the store
// starts empty, so the next save loses nothing.
template <class Entry>
void reload_craft_store(engine::context::EngineContext& context, engine::records::CraftStore<Entry>& store);

} // namespace rozuz_ovezoz::character_stores
