#pragma once

// What the shell needs of the engine, behind one narrow interface: the global
// `client.*` settings, the live session's character, the session lock, the
// engine's state for the command dispatcher, and its start and stop. The
// client's one engine is `RunningEngine`; shell tests put a fake of the
// interface in its place.
//
// For a character named on the command line the client also holds that
// character's session lock file ("<app id>.session.lock" in the data folder),
// so a second copy for the same character cannot open its files.
//
// Thread: the main thread, except `global_setting`, `session_character` and
// `engine_state`, which any thread may call.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/managed.hpp"
#include "app/shell/identity.hpp"
#include "platform/system/file_lock.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/events/notifier.hpp"

namespace rozuz_ovezoz::engine
{
struct Engine;
}

namespace keldmark_lib::engine_access
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::engine";
inline constexpr std::string_view SESSION_LOCK_SUFFIX = ".session.lock";
// The environment variable that points the client at one game server
// ("http://127.0.0.1:PORT"): every main-host request goes there and no host
// probe runs.
inline constexpr std::string_view GAME_BASE_VARIABLE = "KELDMARK_GAME_BASE";
// The same for the Telegram Bot API's base (tests point it at a double).
inline constexpr std::string_view TELEGRAM_BASE_VARIABLE = "KELDMARK_TELEGRAM_BASE";
// The same for the game's service host (clan files, ratings, city hall
// feeds); a fixed service base is never probed.
inline constexpr std::string_view SERVICE_BASE_VARIABLE = "KELDMARK_SERVICE_BASE";
// And for the cross-player chat service's base.
inline constexpr std::string_view GLOBAL_CHAT_BASE_VARIABLE = "KELDMARK_GLOBAL_CHAT_BASE";
// How long the engine's tasks get to end at exit before they are left behind.
inline constexpr std::chrono::seconds STOP_DEADLINE{5};

class EngineAccess
{
public:
    virtual ~EngineAccess() = default;

    // One member of a global settings section; none when missing.
    [[nodiscard]] virtual std::optional<nlohmann::json> global_setting(std::string_view section, std::string_view key)
        const = 0;
    [[nodiscard]] virtual std::expected<void, std::string> save_global_setting(
        std::string_view section,
        std::string_view key,
        nlohmann::json value) = 0;
    // The logged-in character's name; none without a live session.
    [[nodiscard]] virtual std::optional<std::string> session_character() const = 0;
    virtual void release_session_lock() = 0;

    // The engine's state as the command handlers take it; none for a fake.
    [[nodiscard]] virtual std::shared_ptr<commands::managed::EngineState> engine_state() const
    {
        return nullptr;
    }

    // Wires the plugins and starts their tasks; once, after the roster moved.
    virtual void start_plugins() {}

    // Asks every engine task to end and waits for them up to `STOP_DEADLINE`;
    // once, at exit. Tasks still running then are logged and left behind.
    virtual void stop() {}
};

// A boolean setting; a missing member or one of another type counts as `fallback`.
[[nodiscard]] bool setting_flag(
    const EngineAccess* engine,
    std::string_view section,
    std::string_view key,
    bool fallback);

struct EngineInputs
{
    std::filesystem::path data;
    std::filesystem::path config;
    // The character the command line names, as its app id; none without one.
    std::optional<std::string> character_app_id;
    // Where the engine's events go; shared with the engine.
    rozuz_ovezoz::events::event_sink::SharedEventSink sink;
    rozuz_ovezoz::events::notifier::SharedNotifier notifier;
    // The game server every main-host request goes to, from `GAME_BASE_VARIABLE`.
    std::optional<std::string> game_base;
};

using EngineFactory =
    std::function<std::expected<std::unique_ptr<EngineAccess>, std::string>(const EngineInputs& inputs)>;

// The value of `GAME_BASE_VARIABLE`: none when unset or empty; an error for a
// value that is not a plain http(s) base URL (scheme, host, optional port,
// optional "/"; no user name, path, query or fragment), or a plain http one
// whose host is not this machine.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> game_base_from(const char* value);
[[nodiscard]] std::expected<std::optional<std::string>, std::string> game_base_from_environment();

// The "tiles.bin" image built into this client (`assets::world_map::builtin_image`).
[[nodiscard]] std::span<const std::byte> bundled_tiles();

// The engine of the client.
class RunningEngine final : public EngineAccess
{
public:
    // Takes the character's session lock (an error when another copy holds
    // it), then builds the engine; nothing runs on an error.
    [[nodiscard]] static std::expected<std::unique_ptr<RunningEngine>, std::string> open(const EngineInputs& inputs);
    ~RunningEngine() override;

    [[nodiscard]] std::optional<nlohmann::json> global_setting(std::string_view section, std::string_view key)
        const override;
    // Saves under the store's locks, pushes the settings to the drivers and
    // publishes "settings:updated".
    [[nodiscard]] std::expected<void, std::string> save_global_setting(
        std::string_view section,
        std::string_view key,
        nlohmann::json value) override;
    [[nodiscard]] std::optional<std::string> session_character() const override;
    // The client's lock of the character and the engine's lock of the bound one.
    void release_session_lock() override;
    [[nodiscard]] std::shared_ptr<commands::managed::EngineState> engine_state() const override;
    void start_plugins() override;
    void stop() override;

private:
    RunningEngine(
        std::shared_ptr<commands::managed::EngineState> state,
        std::unique_ptr<rozuz_ovezoz::engine::Engine> engine,
        std::optional<platform::system::file_lock::LockFile> lock);

    std::shared_ptr<commands::managed::EngineState> state_;
    // Holds the action queue's receiving end until the plugins are wired.
    std::unique_ptr<rozuz_ovezoz::engine::Engine> engine_;
    std::mutex lock_mutex_;
    std::optional<platform::system::file_lock::LockFile> session_lock_;
    bool stopped_ = false;
};

// Builds `RunningEngine`s.
[[nodiscard]] EngineFactory engine_factory();

// The most of one roster record read; a record is a few dozen bytes.
inline constexpr std::size_t ROSTER_RECORD_CAP = 5242880;

struct RosterRecord
{
    // Milliseconds since the epoch; 0 when the record names none.
    std::int64_t added_at = 0;
    shell::identity::RosterEntry entry;
};

// One roster record's text {"id", "nick", "addedAt"}; none for text that is
// no such record, longer than the cap or nested past the JSON depth limit.
[[nodiscard]] std::optional<RosterRecord> read_roster_record(std::string_view text);

// The roster's characters: the records {"id", "nick", "addedAt"} of
// "roster/*.json" in the configuration folder, in the order they were added.
[[nodiscard]] std::vector<shell::identity::RosterEntry> load_roster(const std::filesystem::path& config);

} // namespace keldmark_lib::engine_access
