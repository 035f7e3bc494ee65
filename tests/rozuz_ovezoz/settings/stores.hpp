#pragma once

// A settings folder in a sandbox with the two stores over it, and helpers to
// make a character active and to read the files back.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "support/sandbox.hpp"

namespace test_support
{

struct Stores
{
    Sandbox box;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    rozuz_ovezoz::records::storage_health::StorageHealth health{box.root(), box.root(), sink};
    rozuz_ovezoz::settings::GlobalSettings global{box.path("settings.json"), health};
    rozuz_ovezoz::settings::PlayerSettings player{box.path("players"), health};

    // Makes `key` the active character with the given sections.
    void activate(
        const std::string& key,
        const nlohmann::json& plugins = nlohmann::json::object(),
        bool read_failed = false)
    {
        auto checked = rozuz_ovezoz::records::character_key::character_key(key);
        ASSERT_TRUE(checked) << key;
        rozuz_ovezoz::settings::SettingsRoot root;
        root.plugins = plugins.get<rozuz_ovezoz::settings::SectionMap>();
        *rozuz_ovezoz::settings::lock_player_settings(player) = rozuz_ovezoz::settings::ActivePlayer{
            .puid = *checked,
            .path = rozuz_ovezoz::settings::player_settings_path(player.players, *checked),
            .root = std::move(root),
            .read_failed = read_failed,
        };
    }

    // The global document in memory.
    [[nodiscard]] rozuz_ovezoz::settings::SettingsRoot global_data()
    {
        return *rozuz_ovezoz::locks::lock_named(global.data, rozuz_ovezoz::settings::DATA_SLOT);
    }

    // The active character's sections in memory (none active: null).
    [[nodiscard]] nlohmann::json player_plugins()
    {
        auto inner = rozuz_ovezoz::settings::lock_player_settings(player);
        return inner->has_value() ? nlohmann::json((*inner)->root.plugins) : nlohmann::json();
    }

    // A file's root as JSON.
    [[nodiscard]] nlohmann::json file_json(const std::string& relative) const
    {
        return nlohmann::json::parse(box.read(relative));
    }
};

} // namespace test_support
