#pragma once

// The one-time move of the roster that older versions kept in "settings.json"
// (the member "characters" of the section "login": objects with "id", "nick"
// and optionally "secure") into the roster folder. The folder's existence is
// the only mark of a finished move; "settings.json" is never changed. The
// entries are written into "roster.migrating-<pid>" first and the folder comes
// into being by one rename, so no reader sees a half-moved roster; a crash
// leaves only that temporary folder, which the next start removes.
//
// Thread: the set-up's, once per start, before and after the engine is built
// (the second finds the folder made and does nothing). Log target
// "rozuz_ovezoz::roster"; rejected legacy elements are logged by index and id
// only, as they may carry more than a nick.

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace keldmark_lib::roster::migration
{

// `legacy` is a copy of the legacy member (none when absent), read from the
// global settings in memory, e.g. `read_global_setting(global, "login",
// "characters")`. Everything that happens is logged; nothing is returned.
void migrate_legacy_roster(const std::filesystem::path& data_folder, const std::optional<nlohmann::json>& legacy);

// The same move before the engine is built, for the launch identity that the
// start resolves first and looks up in the roster: the legacy list is read
// straight from "settings.json" of `config_folder` (a missing file has none).
// A file that does not read cleanly (unreadable, too large, no document) is
// left to the engine's start, which sets it aside and moves the roster after
// it. Nothing happens once the roster folder exists.
void migrate_before_launch(const std::filesystem::path& config_folder);

} // namespace keldmark_lib::roster::migration
