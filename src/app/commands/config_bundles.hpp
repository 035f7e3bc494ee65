#pragma once

// The character-config commands: the preview of a bundle, applying one to the
// character it names or to a roster character, the exports of a character's
// configuration (whole, or shared without its private keys and identity), and
// the writing of texts the front end built (mine tiles, a theme, a battle
// group, the notebook) to a file the user chose in this run's save dialog. Every file is
// written atomically through a 0600 temporary file.
//
// Thread: the main thread; each takes the settings locks for one read or save.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "app/commands/declared.hpp"
#include "ruzad_ived/settings/bundles.hpp"

namespace keldmark_lib::commands::config_bundles
{

inline constexpr std::string_view NO_CHARACTER_TEXT = "в файле нет персонажа";
inline constexpr std::string_view NO_PUID_TEXT =
    "не удалось определить персонажа — выполните вход этим персонажем хотя бы один раз";
inline constexpr std::string_view LIVE_ELSEWHERE_TEXT =
    "персонаж открыт в другом окне клиента — закройте его и повторите";

// Writes the bundle's text to `path` atomically; "не удалось записать файл: "
// and the system's text when that fails.
[[nodiscard]] std::expected<void, std::string> write_bundle_file(
    const std::filesystem::path& path,
    const ruzad_ived::settings::bundles::ConfigBundle& bundle);

[[nodiscard]] std::span<const declared::Command> config_bundle_commands();

} // namespace keldmark_lib::commands::config_bundles
