/*
 * Serves the launch commands from the optional launch handle in the managed state, and decides at
 * launch whether this copy should end in favour of another. The handle's actions are callbacks
 * that may be unset, so they are tested before being called. Commands that dereference the handle
 * are built by `with_launch`, which attaches the `launch_held` check; `launch_target` goes without
 * it and answers null when there is no handle. `launch_check` takes its outside effects through
 * ports and shares no state with the commands.
 */
#include "app/commands/launch.hpp"

#include <expected>
#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/log.hpp"

namespace keldmark_lib::commands::launch
{

namespace
{

using command::Answer;
using declared::Needs;
using managed::ManagedState;

// Every command but the target's needs the launch handle.
std::expected<void, std::string> launch_held(const ManagedState& state, std::string_view name)
{
    if (!state.app.launch)
    {
        return std::unexpected(managed::not_managed("app", name));
    }
    return {};
}

Answer launch_target(const declared::Call& call)
{
    return launch_target_json(call.state.app.launch ? call.state.app.launch->target : std::nullopt);
}

// With no callback set there is nothing to bring forward, and the answer is null, just as on
// success. An error appears only when the callback ran and reported one.
Answer focus_running_character(const declared::Call& call)
{
    const managed::LaunchHandle& launch = *call.state.app.launch;
    if (!launch.focus_running_character)
    {
        return nullptr;
    }
    if (auto handed = launch.focus_running_character(); !handed)
    {
        return std::unexpected(std::move(handed.error()));
    }
    return nullptr;
}

Answer open_new_instance(const declared::Call& call)
{
    const managed::LaunchHandle& launch = *call.state.app.launch;
    if (launch.spawn_new_instance)
    {
        launch.spawn_new_instance();
    }
    return nullptr;
}

Answer open_logs_dir(const declared::Call& call)
{
    const managed::LaunchHandle& launch = *call.state.app.launch;
    const auto& folder = launch.logs_folder;
    if (folder.empty())
    {
        return std::unexpected(std::string("app_log_dir: no log folder"));
    }
    // The screen puts «Не удалось открыть папку логов:» before the answer; the
    // platform's own (English) reason goes to the log.
    std::error_code error;
    // The error code is tested rather than the returned bool, which is false also when the folder
    // already exists. Creating it first means the path named in the later messages is there to be
    // opened by hand.
    std::filesystem::create_directories(folder, error);
    if (error)
    {
        common::log::warn(LOG_TARGET, "open_logs_dir: creating {} failed: {}", folder.string(), error.message());
        return std::unexpected(fmt::format("папку {} не удалось создать.", folder.string()));
    }
    if (!launch.open_folder)
    {
        return std::unexpected(fmt::format("здесь нет файлового менеджера. Папка логов: {}", folder.string()));
    }
    if (auto opened = launch.open_folder(folder); !opened)
    {
        common::log::warn(LOG_TARGET, "open_logs_dir: opening {} failed: {}", folder.string(), opened.error());
        return std::unexpected(
            fmt::format("на этой машине нет программы, которая показывает папки. Папка логов: {}", folder.string()));
    }
    return nullptr;
}

// Handlers listed through this may dereference `state.app.launch` untested. A new command that
// uses the handle belongs here, not in a plain row like the target's.
constexpr declared::Command with_launch(std::string_view name, Answer (*handler)(const declared::Call&))
{
    return {.name = name, .needs = Needs::Nothing, .args = {}, .handler = handler, .held = launch_held};
}

constexpr declared::Command COMMANDS[] = {
    {"launch_target", Needs::Nothing, {}, launch_target},
    with_launch("focus_running_character", focus_running_character),
    with_launch("open_new_instance", open_new_instance),
    with_launch("open_logs_dir", open_logs_dir),
};

} // namespace

// Three cases: no target gives null, a found one gives its id and nick, and the remaining one
// gives the nick alone under "unknown".
nlohmann::ordered_json launch_target_json(const std::optional<shell::identity::LaunchIdentity>& target)
{
    if (!target)
    {
        return nullptr;
    }
    nlohmann::ordered_json out;
    if (const auto* found = std::get_if<shell::identity::Found>(&*target))
    {
        out["kind"] = "found";
        out["id"] = found->id;
        out["nick"] = found->nick;
        return out;
    }
    out["kind"] = "unknown";
    out["nick"] = std::get<shell::identity::Unknown>(*target).nick;
    return out;
}

std::string running_in_tray_text(std::string_view nick)
{
    return fmt::format(
        "{} уже запущен в другом окне Keldmark.\n\n"
        "Окно свёрнуто в трей — откройте его через значок Keldmark в области уведомлений.",
        nick);
}

// The window is tried before the session lock, so the tray message appears only when no copy
// raised a window. An unset port counts as a "no": with both questions unset, even a found target
// answers false and this copy goes on.
bool launch_check(const std::optional<shell::identity::LaunchIdentity>& target, const CheckPorts& ports)
{
    const auto* found = target ? std::get_if<shell::identity::Found>(&*target) : nullptr;
    if (found == nullptr)
    {
        return false;
    }
    if (ports.focus_other_window && ports.focus_other_window())
    {
        common::log::info(
            LOG_TARGET,
            "launch: {} has a window in another copy \u2014 focused it, exiting",
            found->nick);
        return true;
    }
    if (!ports.session_held_elsewhere || !ports.session_held_elsewhere())
    {
        return false;
    }
    common::log::info(
        LOG_TARGET,
        "launch: {} is running in another copy with no window (tray) \u2014 exiting",
        found->nick);
    // The box is optional, but the result is not: the character is held elsewhere, so this copy
    // ends with or without the message.
    if (ports.message_box)
    {
        ports.message_box(BOX_TITLE, running_in_tray_text(found->nick));
    }
    return true;
}

std::span<const declared::Command> launch_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::launch
