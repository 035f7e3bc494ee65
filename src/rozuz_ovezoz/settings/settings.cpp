/*
 * Loads the global document at start-up and answers reads of the global and character documents,
 * singly or layered. Readers lock a document, copy what they need and unlock, so a result doesn't
 * change with later saves. The effective views replace a whole section with the character's,
 * whereas a switch falls back member by member. The load also fills the pair `data` and `on_disk`,
 * which the save transaction later compares with the file.
 */
#include "rozuz_ovezoz/settings/settings.hpp"

#include <utility>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/settings/files.hpp"

namespace rozuz_ovezoz::settings
{

namespace fs = std::filesystem;
namespace rs = ruzad_ived::settings;

namespace
{

// The pointer leads into `plugins`, so it is good only while the caller holds the lock on that
// document. A member stored as JSON null gives a pointer to that null, not `nullptr`.
const nlohmann::json* member_of(const SectionMap& plugins, std::string_view section, std::string_view key)
{
    auto found = plugins.find(std::string(section));
    if (found == plugins.end() || !found->second.is_object())
    {
        return nullptr;
    }
    const auto& members = found->second.get_ref<const nlohmann::json::object_t&>();
    auto member = members.find(std::string(key));
    return member == members.end() ? nullptr : &member->second;
}

// Makes the copy that outlives the lock: callers use it in their return expression, which is
// evaluated before the guard is released.
std::optional<nlohmann::json> copy_of(const nlohmann::json* value)
{
    return value == nullptr ? std::nullopt : std::optional<nlohmann::json>(*value);
}

// A character's own section that stands over the global one: a section of
// per-character scope, other than the login.
bool overlays_global(std::string_view name)
{
    if (name == "login")
    {
        return false;
    }
    // A name missing from the table is treated as not overlaying, so a stray section in a
    // character's file can't shadow a global one.
    const auto* spec = rs::find_section(name);
    return spec != nullptr && spec->scope == rs::SectionScope::PerCharacter;
}

} // namespace

GlobalSettings::GlobalSettings(fs::path file, rozuz_ovezoz::records::storage_health::StorageHealth& health)
    : path(std::move(file))
    , health(health)
{}

PlayerSettings::PlayerSettings(fs::path players, rozuz_ovezoz::records::storage_health::StorageHealth& health)
    : players(std::move(players))
    , health(health)
{}

fs::path player_settings_path(const fs::path& players, const rozuz_ovezoz::records::character_key::CharacterKey& key)
{
    return players / key.text() / "settings.json";
}

fs::path template_settings_path(const fs::path& players)
{
    return players / TEMPLATE_FOLDER / "settings.json";
}

// `data` gets the defaults and `on_disk` doesn't, which lets later saves tell another copy's write
// from defaults this copy added. Locks are taken in the same order as in a global save, since a
// reversed order could deadlock.
std::expected<void, std::string> load_global_settings(GlobalSettings& global)
{
    auto on_disk = locks::lock_named(global.on_disk, ON_DISK_SLOT);
    auto lock = files::lock_config_file(global.path.parent_path());
    if (!lock)
    {
        return std::unexpected("global settings: " + lock.error());
    }
    auto file = files::read_settings_file(global.path, global.health);
    if (!file)
    {
        // The empty snapshot matters later: if a save can read the file by then, its content
        // differs from the snapshot and is used as the base, so these defaults don't overwrite it.
        SettingsRoot defaults;
        rs::apply_section_defaults(defaults.plugins, rs::SECTION_TABLE, rs::SectionScope::Global);
        *locks::lock_named(global.data, DATA_SLOT) = std::move(defaults);
        *on_disk = SettingsRoot{};
        return std::unexpected(fmt::format(
            "global settings: can't read {}: {}",
            common::debug_text::quoted(global.path.string()),
            file.error().message()));
    }
    SettingsRoot live = *file;
    rs::apply_section_defaults(live.plugins, rs::SECTION_TABLE, rs::SectionScope::Global);
    *on_disk = std::move(*file);
    // Compared after `on_disk` has taken the file's content, so a failed write below still leaves
    // the snapshot matching the file. If the file lacks one defaulted section, `live` has it, the
    // two differ and the file is written.
    const bool differs = live != *on_disk;
    *locks::lock_named(global.data, DATA_SLOT) = live;
    // A file that already holds the defaults isn't rewritten at each start.
    if (!differs)
    {
        return {};
    }
    // `data` is already set, so a failure here costs only the write; the defaults stay in force
    // and a later save can write them.
    auto written = files::write_settings_file(global.path, live);
    if (!written)
    {
        return std::unexpected(std::move(written.error().text));
    }
    *on_disk = rs::parse_settings_text(*written);
    return {};
}

locks::MutexGuard<std::optional<ActivePlayer>> lock_player_settings(PlayerSettings& player)
{
    return locks::lock_named(player.inner, INNER_SLOT);
}

std::expected<SettingsRoot, std::error_code> load_player_settings_map(PlayerSettings& player, std::string_view puid)
{
    // The key becomes a folder name, so it is checked before a path is built from it.
    auto key = rozuz_ovezoz::records::character_key::character_key(puid);
    if (!key)
    {
        return std::unexpected(files::make_error_code(files::SettingsFileErrc::UnsafeKey));
    }
    {
        auto inner = lock_player_settings(player);
        // With `read_failed` set, the document in memory doesn't reflect the file, so the file is
        // tried again. The block ends the inner lock before that file work starts.
        if (inner->has_value() && (*inner)->puid == *key && !(*inner)->read_failed)
        {
            return (*inner)->root;
        }
    }
    return files::read_settings_file(player_settings_path(player.players, *key), player.health);
}

SettingsRoot read_player_settings_file(PlayerSettings& player, std::string_view puid)
{
    // The check is made here as well as in the load so that a rejected key gets its own message,
    // quoted because its text is unchecked.
    if (!rozuz_ovezoz::records::character_key::character_key(puid))
    {
        common::log::warn(
            LOG_TARGET,
            "read_player_settings_file: rejecting unsafe puid {}",
            common::debug_text::quoted(puid));
        return SettingsRoot{};
    }
    auto root = load_player_settings_map(player, puid);
    if (!root)
    {
        common::log::warn(
            LOG_TARGET,
            "read_player_settings_file: reading {}'s settings failed: {}; using defaults",
            puid,
            root.error().message());
        return SettingsRoot{};
    }
    return std::move(*root);
}

EffectiveSettings effective_plugin_settings(GlobalSettings& global, PlayerSettings& player)
{
    EffectiveSettings out;
    {
        // The block releases the global lock before the character's is taken. A save can land
        // between the two, so the result isn't one joint snapshot of both documents.
        auto data = locks::lock_named(global.data, DATA_SLOT);
        out.version = data->version;
        out.plugins = data->plugins;
    }
    auto inner = lock_player_settings(player);
    if (!inner->has_value())
    {
        return out;
    }
    for (const auto& [name, value] : (*inner)->root.plugins)
    {
        if (overlays_global(name))
        {
            // The section is replaced whole: with {"a":1,"b":2} global and {"a":5} the
            // character's, the result is {"a":5} and b is gone.
            out.plugins.insert_or_assign(name, value);
        }
    }
    return out;
}

SectionMap effective_sections(
    GlobalSettings& global,
    PlayerSettings& player,
    std::initializer_list<std::string_view> names)
{
    SectionMap out;
    {
        auto data = locks::lock_named(global.data, DATA_SLOT);
        for (const std::string_view name : names)
        {
            // A name found in neither document is simply absent from the result, so callers must
            // allow for a missing section.
            if (auto found = data->plugins.find(name); found != data->plugins.end())
            {
                out.insert_or_assign(found->first, found->second);
            }
        }
    }
    auto inner = lock_player_settings(player);
    if (!inner->has_value())
    {
        return out;
    }
    const auto& own = (*inner)->root.plugins;
    for (const std::string_view name : names)
    {
        // This pass doesn't depend on the first: a per-character section that the global document
        // lacks is still added.
        if (const auto found = own.find(name); found != own.end() && overlays_global(name))
        {
            out.insert_or_assign(found->first, found->second);
        }
    }
    return out;
}

std::optional<nlohmann::json> read_player_section(PlayerSettings& player, std::string_view section)
{
    auto inner = lock_player_settings(player);
    if (!inner->has_value())
    {
        return std::nullopt;
    }
    const auto& plugins = (*inner)->root.plugins;
    auto found = plugins.find(std::string(section));
    return found == plugins.end() ? std::nullopt : std::optional<nlohmann::json>(found->second);
}

std::optional<nlohmann::json> read_player_setting(
    PlayerSettings& player,
    std::string_view section,
    std::string_view key)
{
    auto inner = lock_player_settings(player);
    if (!inner->has_value())
    {
        return std::nullopt;
    }
    // An engaged result can hold JSON null, so callers have to check the type as well as the
    // presence.
    return copy_of(member_of((*inner)->root.plugins, section, key));
}

std::optional<nlohmann::json> read_global_setting(
    GlobalSettings& global,
    std::string_view section,
    std::string_view key)
{
    auto data = locks::lock_named(global.data, DATA_SLOT);
    return copy_of(member_of(data->plugins, section, key));
}

std::optional<bool> read_setting_switch(
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    std::string_view key)
{
    // Both values are read before the loop starts, each under its own lock, and the character's
    // comes first so that it wins. A character's "yes" with a global false gives false, since the
    // string is passed over.
    for (const auto& value : {read_player_setting(player, section, key), read_global_setting(global, section, key)})
    {
        if (value && value->is_boolean())
        {
            return value->get<bool>();
        }
    }
    return std::nullopt;
}

} // namespace rozuz_ovezoz::settings
