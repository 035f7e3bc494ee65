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
#include <memory>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/craft/record.hpp"
#include "rozuz_ovezoz/plugins/gathering/record.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"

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

// What loading the stores uses: the session's jar (for the character's key),
// the storage health reporter and the sink the stores' events go to.
struct StorePorts
{
    proxy_state::SharedProxyState proxy_state;
    std::shared_ptr<storage_health::StorageHealth> health;
    event_sink::SharedEventSink sink;
};

// Loads the session character's gathering session, or resets without a key.
void load_gathering_session(
    const StorePorts& ports,
    const std::shared_ptr<engine::records::GatheringRecord>& gathering);

// Empties one craft store (no entries, no file, no mark) and emits its event
// with an empty list.
template <class Entry>
void reset_craft_store(engine::records::CraftStore<Entry>& store, event_sink::EventSink& sink);

// Reloads one craft store for the session's character, or resets it. A file
// that does not parse is kept beside it as "<file>.bad" before the store
// starts empty, so the next save loses nothing.
template <class Entry>
void reload_craft_store(const StorePorts& ports, engine::records::CraftStore<Entry>& store);

} // namespace rozuz_ovezoz::character_stores
