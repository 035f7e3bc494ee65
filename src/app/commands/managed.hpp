#pragma once

// What the dispatcher hands to the command handlers: the engine (argument key
// "engine"), the vault state ("vault") and the application handle. Both states
// are registered before the main window exists; a handler that asks for one
// that is not answers an error naming the key and the command.
//
// Thread: any. The state itself is fixed once the dispatcher is built; what it
// points to locks its own members.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/commands/command.hpp"
#include "app/shell/identity.hpp"
#include "app/update/updater.hpp"
#include "app/vault/vault.hpp"
#include "platform/desktop/desktop.hpp"
#include "rozuz_ovezoz/tasks/runtime.hpp"

namespace rozuz_ovezoz::proxy_state
{
struct ProxyState;
}

namespace keldmark_lib::commands::managed
{

// The engine's side, defined in `engine_state.hpp` for the handlers that
// reach into it.
struct EngineState;

// What the shell reaches of the engine without its ports' header, taken in
// `engine_ports.cpp`: the engine's task runtime and its proxy state, each
// none where the state was built without it.
[[nodiscard]] std::shared_ptr<rozuz_ovezoz::tasks::runtime::TaskRuntime> task_runtime(const EngineState& engine);
[[nodiscard]] std::shared_ptr<rozuz_ovezoz::proxy_state::ProxyState> proxy_state(const EngineState& engine);

// The files the user chose in the desktop's file dialogs during this run,
// the newest last; at most `LIMIT`, the oldest forgotten first.
class PickedFiles
{
public:
    static constexpr std::size_t LIMIT = 32;

    void remember(const std::filesystem::path& path);
    void forget(std::string_view path);
    [[nodiscard]] bool contains(std::string_view path) const;

private:
    mutable std::mutex mutex_;
    std::deque<std::string> paths_;
};

// Where the host's dialogs are the browser's (the loopback host): a file the
// browser opened is handed over whole and kept here, and a file to save is
// written here and handed back to the browser as a download. One private
// folder per run (0700, named with the run's process id, in a 0700 folder),
// removed with this object; the folders of runs no longer alive go when the
// next one is made. Each file has a folder of its own, so it keeps the name
// the browser knows it by; an opened file goes once its reader has it.
class BrowserFiles
{
public:
    // The most bytes a file handed over or back may have.
    static constexpr std::uint64_t LIMIT = 33554432;

    // A fresh folder below `parent` (created as needed), after the folders
    // there of runs that are gone.
    [[nodiscard]] static std::expected<std::shared_ptr<BrowserFiles>, std::string> create(
        const std::filesystem::path& parent);
    ~BrowserFiles();
    BrowserFiles(const BrowserFiles&) = delete;
    BrowserFiles& operator=(const BrowserFiles&) = delete;

    // Writes a file the browser opened; its path.
    [[nodiscard]] std::expected<std::filesystem::path, std::string> keep(std::string_view name, std::string_view bytes);
    // Removes a file `keep` wrote; false for any other path.
    bool release(std::string_view path);
    // A path for a file to save, which `take` then hands back.
    [[nodiscard]] std::expected<std::filesystem::path, std::string> place(std::string_view name);
    // The bytes written to a path `place` gave, which is removed; an error for
    // any other path and for one nothing was written to.
    [[nodiscard]] std::expected<std::string, std::string> take(std::string_view path);

private:
    explicit BrowserFiles(std::filesystem::path folder);
    std::expected<std::filesystem::path, std::string> fresh_path(std::string_view name);

    std::filesystem::path folder_;
    std::mutex mutex_;
    std::uint64_t next_ = 0;
    std::deque<std::string> placed_;
    std::deque<std::string> kept_;
};

// Shows the desktop's file dialog; the answer may come on another thread.
using ChooseFile = std::function<void(platform::desktop::FileDialog, platform::desktop::FileChosen)>;

// What the launch commands reach of the running copy.
struct LaunchHandle
{
    // The character the command line names, resolved once before the engine.
    std::optional<shell::identity::LaunchIdentity> target;
    // Starts another copy without arguments; failures are only logged.
    std::function<void()> spawn_new_instance;
    std::filesystem::path logs_folder;
    // Opens a folder in the file manager.
    std::function<std::expected<void, std::string>(const std::filesystem::path&)> open_folder;
    // Hands the launch check to the main thread, which ends the client when
    // another copy serves the character; an error when it cannot be handed over.
    std::function<std::expected<void, std::string>()> focus_running_character;
};

// The application's side, which handlers reach without a key.
struct AppHandle
{
    // Its "roster" folder holds the roster.
    std::filesystem::path data_folder;
    // Rebuilds the notification-area icon and its menu; unset where there is none.
    std::function<void()> build_tray;
    // Titles and groups the main window for a character (none: no character);
    // unset where there is no window.
    std::function<void(const std::optional<std::string>&)> stamp_window_identity{};
    // Unset where there is no window (the loopback host).
    ChooseFile choose_file{};
    // Set where the dialogs are the browser's (then `choose_file` is unset).
    std::shared_ptr<BrowserFiles> browser_files{};
    std::shared_ptr<PickedFiles> picked = std::make_shared<PickedFiles>();
    // Unset in hosts without one; the launch commands then answer as a copy
    // started without "--character".
    std::shared_ptr<const LaunchHandle> launch{};
    // This build's updater; none only where a host offers no updates at all.
    std::shared_ptr<update::updater::Updater> updater{};
    // Ends the client and starts it again; unset where the host cannot.
    std::function<void()> restart{};
    // The desktop's default handler for an address, and the file manager.
    std::function<std::expected<void, std::string>(const std::string& uri)> open_uri{};
    std::function<std::expected<void, std::string>(const std::filesystem::path& folder)> open_folder{};
};

struct ManagedState
{
    std::shared_ptr<EngineState> engine;
    std::shared_ptr<keldmark_lib::vault::VaultState> vault;
    AppHandle app;
};

// "state `<key>` is not managed for command `<name>`"
[[nodiscard]] std::string not_managed(std::string_view key, std::string_view command);

[[nodiscard]] std::expected<EngineState*, std::string> engine(const ManagedState& state, std::string_view command);
[[nodiscard]] std::expected<keldmark_lib::vault::VaultState*, std::string> vault(
    const ManagedState& state,
    std::string_view command);

} // namespace keldmark_lib::commands::managed
