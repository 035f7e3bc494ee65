/*
 * Applies a section change to the document it belongs to, has the file callbacks write the result
 * and installs it in memory. The save functions end in one dispatcher and differ in the edit they
 * pass and the name a routing warning shows. The per-character path starts from memory alone,
 * while the global path first compares the file with a snapshot of its last known content to
 * choose what the edit is applied to. Both hold their outer lock until they return, so two saves
 * of one store in this process can't lose each other's change.
 */
#include "rozuz_ovezoz/settings/save.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/settings/files.hpp"

namespace rozuz_ovezoz::settings::save
{

namespace rs = ruzad_ived::settings;

namespace
{

using Result = std::expected<void, std::string>;

// The login is answered before the table is asked, so its scope there has no say. An unknown name
// doesn't fail the save.
bool is_per_character(std::string_view section, std::string_view form)
{
    if (section == "login")
    {
        return false;
    }
    const auto* spec = rs::find_section(section);
    if (spec == nullptr)
    {
        common::log::warn(
            LOG_TARGET,
            "{}: unknown plugin {}; routing to global",
            form,
            common::debug_text::quoted(section));
        return false;
    }
    return spec->scope == rs::SectionScope::PerCharacter;
}

// The inner lock is taken once to copy the document and again to install the result, so readers
// don't wait for the disk. Because the edit works on `copy`, dropping a refused change needs no
// undo.
Result save_player(
    const SaveFiles& disk,
    PlayerSettings& player,
    std::string_view section,
    const SectionEdit& edit,
    Unwritten unwritten)
{
    auto save = locks::lock_named(player.save_lock, SAVE_SLOT);
    SettingsRoot copy;
    std::filesystem::path path;
    std::optional<rozuz_ovezoz::records::character_key::CharacterKey> puid;
    {
        auto inner = lock_player_settings(player);
        if (!inner->has_value())
        {
            return std::unexpected(std::string(NO_ACTIVE_CHARACTER));
        }
        // After a failed read `root` doesn't stand for what the file holds, and writing it would
        // replace that character's stored settings.
        if ((*inner)->read_failed)
        {
            common::log::warn(LOG_TARGET, "{}", NOT_SAVING_UNREAD);
            if (unwritten == Unwritten::Kept)
            {
                // The edit goes straight into the live document here, under the inner lock, and
                // lasts only as long as this character stays active.
                edit((*inner)->root.plugins, section);
                return {};
            }
            return std::unexpected(std::string(NOT_SAVING_UNREAD));
        }
        copy = (*inner)->root;
        path = (*inner)->path;
        puid = (*inner)->puid;
        edit(copy.plugins, section);
    }
    auto written = disk.write(path, copy);
    // A plain disk failure installs the copy in either mode, although the caller still gets the
    // error. If turning a flag off meets a full disk, memory has the flag off, and the next save
    // of any section of this character starts from that memory and writes the flag too.
    if (written || !written.error().refused || unwritten == Unwritten::Kept)
    {
        // Memory takes the copy, unless another character took over meanwhile.
        auto inner = lock_player_settings(player);
        if (inner->has_value() && (*inner)->puid == *puid && (*inner)->path == path)
        {
            (*inner)->root = std::move(copy);
        }
    }
    if (!written)
    {
        return std::unexpected(std::move(written.error().text));
    }
    return {};
}

// Three versions meet here: the file as just read, `on_disk` as its last known content, and `data`
// as the live settings. Suppose `on_disk` and memory both say a=1. If the file now says a=2, an
// edit of b is applied to the file's version and a=2 survives; if it still says a=1, the edit is
// applied to memory.
Result save_global(
    const SaveFiles& disk,
    GlobalSettings& global,
    std::string_view section,
    const SectionEdit& edit,
    Unwritten unwritten)
{
    // Stays locked while `data` is free during the write; otherwise a second save could start from
    // the same memory and drop this change.
    auto on_disk = locks::lock_named(global.on_disk, ON_DISK_SLOT);
    auto lock = disk.lock(global.path.parent_path());
    if (!lock)
    {
        return std::unexpected("global settings: " + lock.error());
    }
    // The read has to follow the folder lock, or another copy could write between this read and
    // the write below.
    auto file = disk.read(global.path, global.health);
    if (!file)
    {
        return std::unexpected(fmt::format(
            "global settings: can't re-read {}: {}",
            common::debug_text::quoted(global.path.string()),
            file.error().message()));
    }
    SettingsRoot copy;
    // Another copy's version, when the change was made on it.
    std::optional<SettingsRoot> theirs;
    {
        auto data = locks::lock_named(global.data, DATA_SLOT);
        if (file->state != files::FileState::Read)
        {
            // Gone or kept aside: no other copy's version to take, and the
            // settings in memory are not to be reset to defaults for it.
            common::log::warn(
                LOG_TARGET,
                "global settings: {} {}; writing this copy's settings back",
                common::debug_text::quoted(global.path.string()),
                file->state == files::FileState::Missing ? "is missing" : "could not be used");
            copy = *data;
        }
        else if (file->root != *on_disk)
        {
            common::log::info(
                LOG_TARGET,
                "global settings: another copy wrote the file — applying this change to its version");
            copy = file->root;
            // `copy` is about to become the live document, and the raw file may lack global
            // sections that rely on defaults.
            rs::apply_section_defaults(copy.plugins, rs::SECTION_TABLE, rs::SectionScope::Global);
            // Keeps the version without defaults or edit, since the snapshot is compared with raw
            // file content.
            theirs = std::move(file->root);
        }
        else
        {
            // Memory may be ahead of the file: a change whose write failed earlier is only in
            // `data`, and this save carries it out.
            copy = *data;
        }
        edit(copy.plugins, section);
    }
    // On success the returned text is parsed into the snapshot, so the next save compares like
    // with like: both sides come from file text.
    auto written = disk.write(global.path, copy);
    // Neither `data` nor `on_disk` has changed yet, so returning here leaves both as they were,
    // and another copy's version is noticed again by the next save.
    if (!written && written.error().refused && unwritten == Unwritten::Dropped)
    {
        return std::unexpected(std::move(written.error().text));
    }
    *locks::lock_named(global.data, DATA_SLOT) = std::move(copy);
    if (!written)
    {
        // Memory took the other copy's version: the snapshot follows it, so
        // the next save builds on memory and keeps this change.
        if (theirs)
        {
            *on_disk = std::move(*theirs);
        }
        return std::unexpected(std::move(written.error().text));
    }
    *on_disk = rs::parse_settings_text(*written);
    return {};
}

Result run(
    const SaveFiles& disk,
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    std::string_view form,
    const SectionEdit& edit,
    Unwritten unwritten = Unwritten::Dropped)
{
    if (is_per_character(section, form))
    {
        return save_player(disk, player, section, edit, unwritten);
    }
    return save_global(disk, global, section, edit, unwritten);
}

} // namespace

SaveFiles disk_files()
{
    return SaveFiles{
        .write = [](const std::filesystem::path& path,
                    const SettingsRoot& root) -> std::expected<std::string, WriteFailure> {
            auto written = files::write_settings_file(path, root);
            if (!written)
            {
                // `TooLarge` only serves to reach its category: an error of that category counts
                // as a refusal, and one of another category as a disk failure.
                const bool refused = written.error().error.category() ==
                                     files::make_error_code(files::SettingsFileErrc::TooLarge).category();
                return std::unexpected(WriteFailure{.text = std::move(written.error().text), .refused = refused});
            }
            return std::move(*written);
        },
        .read = files::read_settings_file_state,
        .lock = [](const std::filesystem::path& folder) -> std::expected<std::shared_ptr<void>, std::string> {
            auto lock = files::lock_config_file(folder);
            if (!lock)
            {
                return std::unexpected(std::move(lock.error()));
            }
            // The `shared_ptr<void>` hides the lock's type but still runs its destructor when the
            // last handle goes.
            return std::make_shared<platform::system::file_lock::LockFile>(std::move(*lock));
        },
    };
}

Result mutate_slice(
    const SaveFiles& disk,
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    const SectionEdit& edit,
    Unwritten unwritten)
{
    return run(disk, global, player, section, "mutate_slice", edit, unwritten);
}

Result mutate_slice(
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    const SectionEdit& edit,
    Unwritten unwritten)
{
    return mutate_slice(disk_files(), global, player, section, edit, unwritten);
}

Result set_slice(
    const SaveFiles& disk,
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    nlohmann::json value)
{
    // Moving `value` out through the captured reference works because the edit runs once; a second
    // run would store a moved-from value.
    return run(disk, global, player, section, "set_slice", [&value](SectionMap& plugins, std::string_view name) {
        plugins.insert_or_assign(std::string(name), std::move(value));
    });
}

Result set_slice(GlobalSettings& global, PlayerSettings& player, std::string_view section, nlohmann::json value)
{
    return set_slice(disk_files(), global, player, section, std::move(value));
}

Result merge_slice(
    const SaveFiles& disk,
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    nlohmann::json::object_t object)
{
    return run(disk, global, player, section, "set_slice", [&object](SectionMap& plugins, std::string_view name) {
        merge_section_object(plugins, name, std::move(object));
    });
}

Result merge_slice(
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    nlohmann::json::object_t object)
{
    return merge_slice(disk_files(), global, player, section, std::move(object));
}

void merge_section_object(SectionMap& plugins, std::string_view section, nlohmann::json::object_t object)
{
    // Merging {"b":{"x":5}} into {"a":1,"b":{"x":1,"y":2}} keeps a and leaves b as {"x":5},
    // without y.
    auto& target = rs::section_object_mut(plugins, section).get_ref<nlohmann::json::object_t&>();
    for (auto& [key, member] : object)
    {
        target.insert_or_assign(key, std::move(member));
    }
}

void set_section_flag(SectionMap& plugins, std::string_view section, std::string_view key, bool value)
{
    merge_section_object(plugins, section, {{std::string(key), value}});
}

} // namespace rozuz_ovezoz::settings::save
