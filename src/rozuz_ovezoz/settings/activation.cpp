#include "rozuz_ovezoz/settings/activation.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "rozuz_ovezoz/settings/publish.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "ruzad_ived/migrations/migrations.hpp"
#include "ruzad_ived/migrations/player_migrations.hpp"

namespace rozuz_ovezoz::settings::activation
{

namespace fs = std::filesystem;
namespace rs = ruzad_ived::settings;
namespace migrations = ruzad_ived::migrations;
namespace player_migrations = migrations::player_migrations;

namespace
{

using IslandOutcome = std::optional<player_migrations::IslandTimerRetirement>;

bool file_exists(const fs::path& path)
{
    std::error_code error;
    (void)fs::status(path, error);
    return !error;
}

void seed_from_template(
    PlayerSettings& player,
    SettingsRoot& root,
    const rozuz_ovezoz::records::character_key::CharacterKey& key)
{
    const CheckedSettings templ = check_settings_storage(template_settings_path(player.players), player.health);
    for (const auto& [name, value] : templ.root.plugins)
    {
        root.plugins.try_emplace(name, value);
    }
    common::log::info(LOG_TARGET, "player settings: seeding new character {} from template", key.text());
}

void seed_location_tab(SectionMap& plugins)
{
    auto& chat = plugins.try_emplace("chat", nlohmann::json::object()).first->second;
    if (!chat.is_object())
    {
        return;
    }
    if (auto seeded = chat.find("locTabSeeded"); seeded != chat.end() && *seeded == true)
    {
        return;
    }
    if (auto visible = chat.find("visibleChannels"); visible != chat.end() && visible->is_array())
    {
        bool listed = false;
        for (const auto& channel : *visible)
        {
            listed = listed || channel == "loc";
        }
        if (!listed)
        {
            visible->push_back("loc");
        }
    }
    chat["locTabSeeded"] = true;
    common::log::info(LOG_TARGET, "player settings: «Локация» chat tab seeded");
}

void write_when_needed(
    PlayerSettings& player,
    const CheckedSettings& loaded,
    bool existed,
    const SettingsRoot& root,
    const fs::path& path,
    const rozuz_ovezoz::records::character_key::CharacterKey& key)
{
    if (loaded.read_failed || loaded.kept_aside)
    {
        return;
    }
    if (existed && root == loaded.root)
    {
        return;
    }
    auto written = files::write_settings_file(path, root);
    if (written)
    {
        return;
    }
    common::log::warn(
        LOG_TARGET,
        "player settings save for {} failed: {} — continuing in-memory",
        key.text(),
        written.error().text);
    startup_settings::report_write_failure(player.health, path, written.error().error);
}

// Runs with "player_settings.save_lock" held.
void switch_settings(
    PlayerSettings& player,
    const rozuz_ovezoz::records::character_key::CharacterKey& key,
    const std::function<void(std::string_view)>& client_line,
    const std::function<void()>& reset_watches)
{
    // The outgoing character's watches and fights are forgotten before the
    // new one's file is touched.
    if (reset_watches)
    {
        reset_watches();
    }
    const fs::path path = player_settings_path(player.players, key);
    const bool existed = file_exists(path);
    const CheckedSettings loaded = check_settings_storage(path, player.health);
    SettingsRoot root = loaded.root;
    if (!existed && !loaded.read_failed)
    {
        seed_from_template(player, root, key);
    }
    const IslandOutcome island =
        player_migrations::island_timer_retirement(migrations::migrate_island_target_timers(root.plugins));
    if (migrations::move_restore_elixir_to_doctor(root.plugins))
    {
        common::log::info(LOG_TARGET, "player settings: moved restoreElixir from battle to doctor");
    }
    player_migrations::migrate_player_settings(root.plugins);
    rs::retain_player_sections(root.plugins);
    seed_location_tab(root.plugins);
    rs::apply_section_defaults(root.plugins, rs::SECTION_TABLE, rs::SectionScope::PerCharacter);
    write_when_needed(player, loaded, existed, root, path, key);
    *lock_player_settings(player) = ActivePlayer{
        .puid = key,
        .path = path,
        .root = std::move(root),
        .read_failed = loaded.read_failed || loaded.kept_aside,
    };
    retire_island_point_timers(client_line, island);
}

// Steps that do not depend on the key.
void load_character_stores(const ActivationPorts& ports)
{
    ports.load_stores();
}

} // namespace

void clear_active_player(PlayerSettings& player)
{
    lock_player_settings(player)->reset();
}

void push_and_publish(const PublishPorts& ports)
{
    ports.sync_drivers();
    publish::PublishLock own;
    publish::publish_settings(
        ports.publish_lock ? *ports.publish_lock : own,
        *ports.sink,
        *ports.global,
        *ports.player);
}

void retire_island_point_timers(
    const std::function<void(std::string_view)>& client_line,
    std::optional<player_migrations::IslandTimerRetirement> outcome)
{
    const auto line = player_migrations::island_retirement_line(outcome);
    if (line && client_line)
    {
        client_line(*line);
    }
}

void activate_player(const ActivationPorts& ports)
{
    PlayerSettings& player = *ports.publish.player;
    auto key = ports.current_key();
    if (!key)
    {
        common::log::warn(LOG_TARGET, "{}", NO_KEY_WARNING);
        clear_active_player(player);
    }
    else
    {
        auto save = locks::lock_named(player.save_lock, SAVE_SLOT);
        bool active;
        {
            auto inner = lock_player_settings(player);
            active = inner->has_value() && (*inner)->puid == *key;
        }
        if (!active)
        {
            switch_settings(player, *key, ports.client_line, ports.reset_watches);
        }
    }
    load_character_stores(ports);
    push_and_publish(ports.publish);
}

} // namespace rozuz_ovezoz::settings::activation
