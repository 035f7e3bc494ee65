#pragma once

// The engine's gathering store: the tile memory shared by every character
// ("gathering-memory.json" in the data folder), the active character's
// timers, regrown marks and log ("gathering/<key>.json"), the gathering
// cooldown and the latest look-around, each behind its named lock; loading
// both files, writing them, the reset sweep and the session's activation.
//
// A file that does not parse is left as it is until the next save of it,
// which first renames it "<name>.bad" so that nothing is lost; a file that
// cannot be read at all is replaced by that save.
//
// Locks, always in this order: `GatheringDataState.persist_io`,
// `GatheringDataState`, `GatheringDataState.session_path`. No file is
// written while `GatheringDataState` is held, and events are emitted after
// every lock is released.
//
// Thread: any.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/record.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "ruzad_ived/plugins/gathering/look.hpp"
#include "ruzad_ived/plugins/gathering/state.hpp"

namespace rozuz_ovezoz::plugins::gathering
{

namespace state = ruzad_ived::plugins::gathering::state;
using state::GatheringProfession;

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::gathering";
inline constexpr std::string_view UTIL_TARGET = "rozuz_ovezoz::util";
inline constexpr std::string_view MEMORY_FILE = "gathering-memory.json";
inline constexpr std::string_view LEGACY_FILE = "gathering-state.json";
inline constexpr std::string_view SESSION_FOLDER = "gathering";
inline constexpr std::string_view BAD_SUFFIX = ".bad";

inline constexpr std::string_view DATA_LOCK = "GatheringDataState";
inline constexpr std::string_view COOLDOWN_LOCK = "GatheringDataState.cooldown";
inline constexpr std::string_view SESSION_PATH_LOCK = "GatheringDataState.session_path";
inline constexpr std::string_view PERSIST_LOCK = "GatheringDataState.persist_io";
inline constexpr std::string_view LOOK_LOCK = "GatheringLookState";

// The map-action wait after a cut, for the profession that cut.
struct GatheringCooldown
{
    GatheringProfession profession = GatheringProfession::Lumberjack;
    std::uint64_t deadline = 0; // Unix ms
};

// The latest look-around on the current tile.
struct GatheringLook
{
    std::string tile_id{};
    GatheringProfession profession = GatheringProfession::Lumberjack;
    ruzad_ived::plugins::gathering::LookPayload payload{};
};

// What the writer knows of the files on disk.
struct PersistIo
{
    // The memory file did not parse: it goes aside before the next save.
    bool memory_bad = false;
    // The session file of this path did not parse.
    std::optional<std::filesystem::path> bad_session{};
};

struct GatheringStore
{
    GatheringStore(std::filesystem::path data_folder, state::Memory memory);

    const std::filesystem::path memory_path;
    const std::filesystem::path folder; // neither created nor read until used
    locks::RwLock<state::GatheringData> data;
    locks::RwLock<std::optional<GatheringCooldown>> cooldown;
    locks::RwLock<std::optional<std::filesystem::path>> session_path;
    locks::Mutex<PersistIo> persist_io;
    locks::RwLock<std::optional<GatheringLook>> look;
};

// The store of the engine that owns `record` (the context's gathering
// member). Engine construction attaches the loaded store; a record made by
// hand, as tests do, gets an empty store over its folder on first use.
void attach_gathering_store(
    const std::shared_ptr<plugins::gathering::GatheringRecord>& record,
    std::shared_ptr<GatheringStore> store);
[[nodiscard]] std::shared_ptr<GatheringStore> gathering_store(
    const std::shared_ptr<plugins::gathering::GatheringRecord>& record);

[[nodiscard]] locks::ReadGuard<state::GatheringData> read_gathering_data_state(const GatheringStore& store);
[[nodiscard]] locks::WriteGuard<state::GatheringData> write_gathering_data_state(GatheringStore& store);
[[nodiscard]] locks::WriteGuard<std::optional<std::filesystem::path>> write_gathering_session_path(
    GatheringStore& store);
[[nodiscard]] locks::ReadGuard<std::optional<GatheringLook>> read_gathering_look_state(const GatheringStore& store);
[[nodiscard]] locks::WriteGuard<std::optional<GatheringCooldown>> write_gathering_cooldown(GatheringStore& store);

// Builds the store from the data folder: a lone "gathering-state.json" is
// carried over into the memory file once and deleted; then the memory file
// is read. Never fails: every problem is logged, the worst being an empty
// memory.
[[nodiscard]] std::shared_ptr<GatheringStore> load_gathering_files(const std::filesystem::path& data_folder);

enum class PersistTarget : std::uint8_t
{
    Memory,
    Session,
    Both,
};

// Writes the memory file, the session file (when a character's file is
// open) or both, from one copy of the state. Failures are logged.
void persist_gathering_data(GatheringStore& store, PersistTarget target);

// A copy of the state for "gathering:state", taken and emitted after release.
void emit_gathering_snapshot(const GatheringStore& store, rozuz_ovezoz::events::event_sink::EventSink& sink);

// Empties timers, regrown marks and log (the memory stays), closes the
// session file and emits "gathering:state". Writes nothing.
void reset_gathering_data(GatheringStore& store, rozuz_ovezoz::events::event_sink::EventSink& sink);

// Opens the character's session file "gathering/<key>.json" and puts its
// lists in place (an absent or bad file gives an empty session); without a
// key, resets. Emits "gathering:state".
void activate_gathering_session(
    GatheringStore& store,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    const std::optional<rozuz_ovezoz::records::character_key::CharacterKey>& key);

struct SweepCounts
{
    std::uint64_t tiles = 0;
    std::uint64_t plants = 0;
    std::uint64_t timers = 0;
};

// The Unix ms of the latest resource reset (server 00:50, 06:50, 12:50,
// 18:50) from the server's seconds of the day; 0 before the epoch allows it.
[[nodiscard]] std::uint64_t reset_cutoff(std::uint64_t now_ms, std::uint32_t server_seconds_of_day);

// Forgets what was learnt before the cutoff (a time equal to it stays);
// when anything went, persists both files, emits and answers the counts.
std::optional<SweepCounts> gathering_reset_sweep(
    GatheringStore& store,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    std::uint64_t cutoff);

// The wall clock in Unix ms (0 before 1970).
[[nodiscard]] std::uint64_t wall_clock_ms();

} // namespace rozuz_ovezoz::plugins::gathering
