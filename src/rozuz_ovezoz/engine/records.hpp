#pragma once

// The shared records of the engine context that belong to the plugins and
// services, each with the content construction gives it (its channels, names
// and initial values). The chat, movement and sequence records lie with
// their features (`plugins/chat/record.hpp`, `plugins/movement/record.hpp`,
// `sequences/record.hpp`), which the context includes.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/channels.hpp"
#include "rozuz_ovezoz/engine/driver_states.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/battle_log/battle_log.hpp"
#include "rozuz_ovezoz/plugins/craft/slots.hpp"
#include "rozuz_ovezoz/plugins/mines/view.hpp"
#include "rozuz_ovezoz/plugins/telegram/telegram.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/settings/config_gates.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/sync.hpp"
#include "runtime/watch.hpp"
#include "ruzad_ived/page/captcha.hpp"
#include "ruzad_ived/plugins/craft/craft.hpp"
#include "ruzad_ived/plugins/doctor/auto_heal.hpp"

namespace rozuz_ovezoz::engine::records
{

using channels::DriverChannel;

// The message of a driver that reads its channel as JSON, each driver parsing
// its own shapes.
using DriverMessage = nlohmann::json;
// A configuration pushed through a gate.
using settings::config_gates::DriverConfig;
// Bliss messages are one-byte kinds (2 too tired, 3 inventory opened).
using BlissMessage = std::uint8_t;

inline constexpr std::chrono::seconds SENDER_CLIENT_TIMEOUT{10};

// The login attempt store of the login guard: its folder; opened on use.
struct LoginAttemptStore
{
    std::filesystem::path folder; // D/"login-attempts"
    std::shared_ptr<storage_health::StorageHealth> health;
};

// Telegram notices leave through here. No client means every send fails.
struct TelegramSender
{
    DriverChannel<plugins::telegram::TelegramMessage> channel{"telegram message"};
    std::shared_ptr<http::Client> client;
    // The Bot API's base address; fixed at construction.
    std::string api_base;
};

inline constexpr std::string_view CUE_THROTTLE_SLOT = "notifications.cue_throttle";

// When each of the seven cues last played (local Unix ms), in cue order.
struct NotificationsRecord
{
    // The application data folder, which holds "custom-sounds".
    std::filesystem::path data;
    util::Mutex<std::array<std::optional<std::uint64_t>, 7>> cue_throttle;
};

inline constexpr std::string_view MINE_STATE_SLOT = "mine_state";
inline constexpr std::string_view MINE_PAGE_SLOT = "mine_page";

struct MineRecord
{
    DriverChannel<ruzad_ived::plugins::movement::mine::driver::MineEvent> events{"mine event"};
    // The walker's phase, for the idle checks; written with `view`.
    util::RwLock<driver_states::MineState> state;
    util::RwLock<plugins::movement_mine::MineStateView> view;
    // The last mine page; none before the first one.
    util::RwLock<std::optional<ruzad_ived::plugins::movement::mine::parser::MinePage>> page;
    // Mine steps and digs answered since the engine started; wraps.
    std::atomic<std::uint32_t> steps{0};
};

struct BattleLogRecord
{
    DriverChannel<plugins::battle_log::BattleLogMsg> events{"battle log event"};
    // Mirrors the "battle_log" setting "enabled": the battle driver builds
    // page snapshots only while it is set.
    std::atomic<bool> battle_log_enabled{true};
};

struct HuntRecord
{
    DriverChannel<DriverMessage> events{"hunt event"};
    util::Mutex<std::optional<DriverMessage>> state;
};

inline constexpr std::string_view FISHING_STATE_SLOT = "rozuz_ovezoz::plugins::fishing::FishingStatePayload";
inline constexpr std::string_view CRAFT_STATE_SLOT = "rozuz_ovezoz::plugins::craft::CraftStatePayload";

struct FishingRecord
{
    DriverChannel<DriverMessage> events{"fishing event"};
    util::RwLock<std::optional<driver_states::FishingStatePayload>> state;
};

inline constexpr std::string_view DOCTOR_STATION_SLOT = "doctor.station";

// The kits tab as the turbo heal last read it, with the frame epoch and the
// engine page stamp of that moment, so that a later heal can tell whether
// the game moved on since.
struct DoctorStation
{
    std::string page;
    std::uint64_t epoch = 0;
    std::uint64_t stamp = 0;
    friend bool operator==(const DoctorStation&, const DoctorStation&) = default;
};

// The doctor's record: the driver's channel (JSON messages, see
// plugins/doctor/driver.hpp), the auto-heal status the driver publishes,
// the kits tab of the turbo heals and the pace between heals.
struct DoctorShared
{
    DriverChannel<DriverMessage> events{"doctor event"};
    // Written by the driver only.
    util::RwLock<ruzad_ived::plugins::doctor::auto_heal::AutoHealStatus> status;
    util::Mutex<std::optional<DoctorStation>> station;
    // Milliseconds between heals: a fixed value when set, else drawn from
    // 300 to 500 each time.
    util::Mutex<std::optional<std::uint32_t>> fixed_pace_ms;
};

// What the gathering files hold once loaded (memory, timers, regrown marks, log).
struct GatheringData
{
    DriverMessage memory = nlohmann::json::object();
    DriverMessage timers = nlohmann::json::object();
    DriverMessage regrown = nlohmann::json::object();
    DriverMessage log = nlohmann::json::array();
};

inline constexpr std::string_view GATHERING_STATE_SLOT = "GatheringDataState";
inline constexpr std::string_view GATHERING_SESSION_PATH_SLOT = "GatheringDataState.session_path";

struct GatheringRecord
{
    // `sessions` is the folder of the per-character session files; it is
    // neither created nor read here.
    explicit GatheringRecord(GatheringData data, std::filesystem::path sessions = {})
        : folder(std::move(sessions))
        , state(std::move(data))
    {}

    const std::filesystem::path folder;
    util::Mutex<GatheringData> state;
    // The active character's session file; none while no character is active.
    util::Mutex<std::optional<std::filesystem::path>> session_path;
};

// What a craft store holds for the active character.
template <class Entry>
struct CraftStoreState
{
    // The records of the file, oldest first.
    std::vector<Entry> entries;
    std::optional<std::filesystem::path> path;
    // The file could not be read: the store does not write over it.
    bool read_failed = false;
    // The player was told once that the changes stay in memory.
    bool unsaved_warned = false;
};

// A persisted store of the craft plugin: one file per character in its folder.
// Its lock and its save mutex are named by its label; a save takes the save
// mutex before it lets go of the lock, so saves follow the changes' order.
template <class Entry>
struct CraftStore
{
    using EntryType = Entry;

    CraftStore(
        std::filesystem::path store_folder,
        std::string_view file_suffix,
        std::string_view name,
        std::string_view event_name)
        : folder(std::move(store_folder))
        , suffix(file_suffix)
        , label(name)
        , event(event_name)
    {}

    std::filesystem::path folder;
    std::string_view suffix;
    std::string_view label;
    std::string_view event;
    util::RwLock<CraftStoreState<Entry>> state;
    util::Mutex<std::monostate> save;
};

inline constexpr std::string_view CRAFT_RECORDER_SLOT = "craft.recorder";
inline constexpr std::string_view CRAFT_PENDING_START_SLOT = "craft.pending_start";
inline constexpr std::string_view CRAFT_ROOM_SLOT = "std::option::Option<u32>";
inline constexpr std::string_view CRAFT_RUN_WATCH_SLOT = "craft.run_watch";

// Whoever wants to learn how the next craft run ends arms the watch (with a
// signal); the craft driver moves it on and fires the signal.
struct CraftRunWatch
{
    enum class State : std::uint8_t
    {
        Idle,
        Armed,
        Started,
        Ended,
    };

    State state = State::Idle;
    std::optional<rt::OneshotSender<ruzad_ived::plugins::craft_state::CraftEndReason>> signal;
};

struct CraftRecord
{
    CraftRecord(const std::filesystem::path& folder, std::shared_ptr<storage_health::StorageHealth> storage)
        : history{folder, ".json", "craft history", "craft:history"}
        , library{folder, ".library.json", "craft library", "craft:library"}
        , sequences{folder, ".sequences.json", "craft sequences", "craft:sequences"}
        , health(std::move(storage))
    {}

    CraftStore<ruzad_ived::plugins::craft::CraftLogEntry> history;
    CraftStore<ruzad_ived::plugins::craft::SavedCraft> library;
    CraftStore<ruzad_ived::plugins::craft::CraftSequence> sequences;
    std::shared_ptr<storage_health::StorageHealth> health;
    DriverChannel<DriverMessage> events{"craft event"};
    util::RwLock<std::optional<driver_states::CraftStatePayload>> state;
    // The last workshop form seen, and the dwarf shop's codes and cooldown.
    craft_slots::CraftPageSlot page_slot;
    craft_slots::DwarfShopSlot dwarf_shop;
    // The room type the last workshop page's header named.
    util::RwLock<std::optional<std::uint32_t>> room;
    util::Mutex<ruzad_ived::plugins::craft::RecorderState> recorder;
    // A hand craft's start for the driver, sent once the answer page is read.
    util::Mutex<std::optional<ruzad_ived::plugins::craft::PendingStart>> pending_start;
    util::Mutex<CraftRunWatch> run_watch;
};

inline constexpr std::string_view ACTIVE_MODIFIERS_SLOT = "active_modifiers.state";

// One modifier switched on or off.
struct ModifierChange
{
    enum class Edge : std::uint8_t
    {
        On,
        Off,
    };

    Edge edge = Edge::On;
    ruzad_ived::page::Modifier modifier = ruzad_ived::page::Modifier::Captcha;

    friend bool operator==(const ModifierChange&, const ModifierChange&) = default;
};

// The modifiers the game demands now (a captcha), empty at start, and the
// senders of everyone told of their changes.
struct ActiveModifiers
{
    util::Mutex<ruzad_ived::page::Modifiers> state;
    util::Mutex<std::vector<rt::Sender<ModifierChange>>> subscribers;
};

[[nodiscard]] inline bool is_captcha_active(ActiveModifiers& modifiers)
{
    const ruzad_ived::page::Modifiers now = *util::lock_named(modifiers.state, ACTIVE_MODIFIERS_SLOT);
    return now.contains(ruzad_ived::page::Modifier::Captcha);
}

} // namespace rozuz_ovezoz::engine::records
