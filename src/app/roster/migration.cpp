/*
 * Turns the character list of the settings document into the roster folder, at most once per data
 * folder. One entry point is handed the list; the other reads it from disk and then calls the
 * first. The list is filtered in memory, written as records into a temporary folder named after
 * the process, and renamed into place. The folder's existence is tested before and again after the
 * lock is taken, so of two copies starting together the later one finds the work done. A failure
 * is logged and leaves no roster folder, which is what lets a later call try again.
 */
#include "app/roster/migration.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/roster/roster.hpp"
#include "common/bounded_read.hpp"
#include "common/debug_text.hpp"
#include "common/folders.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "rozuz_ovezoz/settings/startup_settings.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace keldmark_lib::roster::migration
{

namespace
{

// The process id is appended to this name for writing, and `remove_leftovers` matches on it alone,
// so it finds the folders of other processes too.
constexpr std::string_view TEMPORARY_PREFIX = "roster.migrating-";

// Whatever sits at the path counts, not just a folder. A path whose status can't be told counts as
// absent, and nothing is thrown.
bool folder_exists(const std::filesystem::path& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::status(path, ignored));
}

// Runs before the new temporary folder is made: process ids are reused, and records of an earlier
// broken move could otherwise end up in the new roster. A failed listing step ends the loop, and a
// failed removal is passed over.
void remove_leftovers(const std::filesystem::path& data_folder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(data_folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        const std::string name = it->path().filename().string();
        // A name that sanitizing would change is left alone even if it has the prefix.
        if (name.starts_with(TEMPORARY_PREFIX) && common::utf8::sanitize(name) == name)
        {
            std::error_code ignored;
            std::filesystem::remove_all(it->path(), ignored);
        }
    }
}

// Keeps an element when its id passes the id rule, its trimmed nick is not empty and its id was
// not taken before. No list, or one that is no array, gives no entries, and the caller then still
// makes an empty roster folder.
std::vector<RosterEntry> collect(const std::optional<nlohmann::json>& legacy)
{
    std::vector<RosterEntry> taken;
    if (!legacy || !legacy->is_array())
    {
        return taken;
    }
    // Counts rejected elements too, so a logged index is the position in the legacy list.
    std::size_t index = 0;
    for (const nlohmann::json& element : *legacy)
    {
        // A member of the wrong type is treated as missing, and an element that is no object
        // leaves all three unset.
        std::optional<std::string> id;
        std::string nick;
        std::optional<bool> secure;
        if (element.is_object())
        {
            if (auto found = element.find("id"); found != element.end() && found->is_string())
            {
                id = found->get<std::string>();
            }
            if (auto found = element.find("nick"); found != element.end() && found->is_string())
            {
                nick = std::string(ruzad_ived::page::text::trim(found->get_ref<const std::string&>()));
            }
            if (auto found = element.find("secure"); found != element.end() && found->is_boolean())
            {
                secure = found->get<bool>();
            }
        }
        // Only entries already taken are compared: an id first seen with an empty nick can still
        // come in through a later element.
        const bool repeated = id && std::ranges::any_of(taken, [&](const RosterEntry& e) { return e.id == *id; });
        if (id && is_roster_id(*id) && !nick.empty() && !repeated)
        {
            // The old list has no times, so the position among the taken entries stands in: of
            // three elements with the second rejected, the others get 0 and 1. This keeps their
            // order when the roster is sorted, ahead of entries stamped with the current time.
            taken.push_back(RosterEntry{
                .id = *id,
                .nick = std::move(nick),
                .secure = secure.value_or(false),
                .added_at = taken.size(),
            });
        }
        else if (id)
        {
            common::log::warn(
                LOG_TARGET,
                "roster: legacy entry {} (id {}) not carried over",
                index,
                common::debug_text::quoted(*id));
        }
        else
        {
            common::log::warn(LOG_TARGET, "roster: legacy entry {} (no id) not carried over", index);
        }
        ++index;
    }
    return taken;
}

// Writes the entries into a fresh temporary folder and renames it into place;
// answers how many were written.
std::expected<std::size_t, std::string> move_into_place(
    const std::filesystem::path& temporary,
    const std::filesystem::path& folder,
    const std::vector<RosterEntry>& entries)
{
    std::error_code error = common::folders::create_private_folders(temporary);
    if (error)
    {
        return std::unexpected("create " + temporary.string() + ": " + error.message());
    }
    for (const RosterEntry& entry : entries)
    {
        // The id has passed `is_roster_id` in `collect`, so it has no path separator and the
        // record lands inside the temporary folder.
        if (auto written = write_roster_record(temporary / (entry.id + ".json"), entry); !written)
        {
            return std::unexpected(std::move(written.error()));
        }
    }
    // Must follow the last record, since the folder's existence marks the move as finished. A
    // roster folder that already holds files makes the rename fail instead of being replaced.
    std::filesystem::rename(temporary, folder, error);
    if (error)
    {
        return std::unexpected("rename " + temporary.string() + " -> " + folder.string() + ": " + error.message());
    }
    return entries.size();
}

} // namespace

void migrate_legacy_roster(const std::filesystem::path& data_folder, const std::optional<nlohmann::json>& legacy)
{
    const std::filesystem::path folder = data_folder / ROSTER_FOLDER;
    if (folder_exists(folder))
    {
        return;
    }
    // Stays in scope to the end of the function, so the cleanup, the writing and the rename all
    // run under it.
    auto lock = rozuz_ovezoz::settings::files::lock_config_file(data_folder);
    if (!lock)
    {
        common::log::warn(LOG_TARGET, "roster: {} — migrating without it", lock.error());
    }
    // Another copy of the program may have finished while this one waited.
    if (folder_exists(folder))
    {
        return;
    }
    remove_leftovers(data_folder);
    const std::vector<RosterEntry> entries = collect(legacy);
    // Process 4321, for example, writes into "roster.migrating-4321".
    const std::filesystem::path temporary = data_folder / (std::string(TEMPORARY_PREFIX) + std::to_string(::getpid()));
    auto moved = move_into_place(temporary, folder, entries);
    if (moved)
    {
        common::log::info(
            LOG_TARGET,
            "roster: moved {} character(s) out of settings.json into {}",
            *moved,
            folder.string());
        return;
    }
    common::log::warn(LOG_TARGET, "roster: migration failed: {} — will retry next start", moved.error());
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
}

void migrate_before_launch(const std::filesystem::path& config_folder)
{
    if (folder_exists(config_folder / ROSTER_FOLDER))
    {
        return;
    }
    namespace files = rozuz_ovezoz::settings::files;
    auto file = common::bounded_read::read_file_bounded(
        config_folder / rozuz_ovezoz::settings::startup_settings::SETTINGS_FILE,
        files::SETTINGS_FILE_CAP);
    std::optional<nlohmann::json> legacy;
    if (file)
    {
        // Going on without the list would create an empty roster folder, and the characters would
        // then count as moved. The same holds for the two returns below.
        if (file->exceeds)
        {
            return;
        }
        auto parsed = ruzad_ived::settings::parse_settings_document(common::utf8::sanitize(file->bytes));
        if (!parsed.is_document)
        {
            return;
        }
        const auto login = parsed.root.plugins.find("login");
        // Settings without this section, or without the list in it, go on with no legacy list and
        // get an empty roster.
        if (login != parsed.root.plugins.end() && login->second.is_object())
        {
            if (const auto list = login->second.find("characters"); list != login->second.end())
            {
                legacy = *list;
            }
        }
    }
    else if (file.error() != std::errc::no_such_file_or_directory)
    {
        // Only a missing file goes on to the move; with any other read error the list may exist
        // but is unknown.
        return;
    }
    migrate_legacy_roster(config_folder, legacy);
}

} // namespace keldmark_lib::roster::migration
