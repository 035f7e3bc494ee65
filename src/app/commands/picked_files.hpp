#pragma once

// The desktop's file dialogs as the front end calls them ("plugin:dialog|open"
// and "plugin:dialog|save"), the files the user chose in them, and the
// command that reads a chosen text file. A file command takes only a path
// the user chose in one of these dialogs during this run: the front end
// cannot name any other file of the machine.
//
// Thread: the dialogs are shown on the main thread; the registry locks its
// own members and serves any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/command.hpp"
#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/webview/webview.hpp"

namespace keldmark_lib::commands::picked_files
{

inline constexpr std::string_view DIALOG_OPEN_COMMAND = "plugin:dialog|open";
inline constexpr std::string_view DIALOG_SAVE_COMMAND = "plugin:dialog|save";

// The limits of a dialog's options as the front end sends them.
inline constexpr std::size_t FILTER_LIMIT = 8;
inline constexpr std::size_t EXTENSION_LIMIT = 16;
inline constexpr std::size_t NAME_LIMIT = 255;

// The most bytes `read_picked_file` reads.
inline constexpr std::uint64_t PICKED_TEXT_LIMIT = 8388608;

inline constexpr std::string_view NO_DIALOG_TEXT = "выбор файла доступен только в окне клиента";
inline constexpr std::string_view NOT_CHOSEN_TEXT = "файл не выбран в окне выбора файла";
inline constexpr std::string_view NOT_UTF8_TEXT =
    "не удалось открыть файл: он не в кодировке UTF-8 — сохраните его в UTF-8";

inline constexpr std::string_view TAKE_SAVED_COMMAND = "take_saved_file";
inline constexpr std::string_view FILE_TOO_LARGE_TEXT = "файл слишком большой (больше 32 МБ)";

// The dialog a framework call asks for: {"options": {"multiple", "directory",
// "filters": [{"name", "extensions"}], "defaultPath"}}. One file, no folders;
// only the first filter is shown.
[[nodiscard]] std::expected<platform::desktop::FileDialog, std::string> read_dialog_options(
    platform::desktop::FileDialogMode mode,
    const nlohmann::json& args);

// True when `name` is one of the two dialog commands, which it then answers:
// the chosen path (remembered in `picked`), null when the user closed the
// dialog, or an error (no dialog in this host, bad options). Where the
// dialogs are the browser's, an open carries the file the browser opened
// ({"file": {"name", "data"}}, Base64; none when the user closed it) and a
// save answers a path whose file `take_saved_file` hands back.
bool invoke_dialog(
    const managed::AppHandle& app,
    std::string_view name,
    const nlohmann::json& args,
    platform::webview::CommandReply& reply);

// A file command's path, when the user chose it in a dialog during this run.
[[nodiscard]] std::expected<std::filesystem::path, std::string> chosen_path(
    const managed::AppHandle& app,
    const std::string& path);

// Once the one reader of a chosen file has it: the browser's copy of a file
// it opened is removed (and no longer chosen); the user's own files stay.
void release_opened(const managed::AppHandle& app, const std::filesystem::path& path);

// The text of a chosen file: at most 8 MiB, valid UTF-8.
[[nodiscard]] command::Answer read_picked_text(const std::filesystem::path& path);

// `read_picked_file`, and `take_saved_file` {"path"} → {"name", "data"}
// (Base64) where the dialogs are the browser's.
[[nodiscard]] std::span<const declared::Command> picked_file_commands();

} // namespace keldmark_lib::commands::picked_files
