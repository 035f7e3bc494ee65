/*
 * Copies the "marks" list out of the active player's settings, merges it into the mine tiles
 * store, and then empties the list in the settings. The order matters: the list is cleared last,
 * so a failed merge leaves it in place for the next run. With no active player, or a missing,
 * non-array or empty list, nothing happens.
 */
#include "rozuz_ovezoz/plugins/mines/marks_migration.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/mines/records/knowledge.hpp"
#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"
#include "rozuz_ovezoz/settings/save.hpp"

namespace rozuz_ovezoz::plugins::mines::marks_migration
{

void migrate_mine_marks(const Ports& ports)
{
    std::optional<nlohmann::json> marks;
    std::optional<std::string> key;
    {
        // marks and key are copied inside this scope so that the player lock is released before
        // the merge and the save that follow.
        auto active = lock_player_settings(*ports.publish.player);
        if (!active->has_value())
        {
            return;
        }
        key = (*active)->puid.text();
        const auto section = (*active)->root.plugins.find("mine");
        if (section != (*active)->root.plugins.end() && section->second.is_object())
        {
            if (const auto found = section->second.find("marks"); found != section->second.end())
            {
                marks = *found;
            }
        }
    }
    if (!marks || !marks->is_array() || marks->empty())
    {
        return;
    }
    std::vector<std::string> warnings;
    tiles::MineKnowledgeBatch batch{.tiles = knowledge::read_mine_marks(*marks, warnings)};
    for (const std::string& warning : warnings)
    {
        common::log::info(rozuz_ovezoz::settings::LOG_TARGET, "mine tiles: migrating marks — {}", warning);
    }
    // When no mark could be read the merge is skipped, but the list is still emptied below.
    if (!batch.tiles.empty())
    {
        // Taken before batch is moved away. It counts tiles, so two marks on one cell are logged
        // as 1.
        const std::size_t read = batch.tiles.size();
        const auto report = tiles::merge_mine_tiles(
            tiles::mine_tiles_path(*ports.data_folder, key),
            std::move(batch),
            std::nullopt,
            [&ports](const nlohmann::json& tiles) { ports.publish.sink->emit(tiles::EVENT, tiles); });
        // The marks stay in the settings until the store holds them.
        if (!report.saved)
        {
            common::log::warn(
                rozuz_ovezoz::settings::LOG_TARGET,
                "mine tiles: migrated marks were not saved — keeping them in the settings");
            return;
        }
        common::log::info("rozuz_ovezoz::mine_tiles", "mine tiles: migrated {} mark(s) from settings", read);
    }
    auto cleared = rozuz_ovezoz::settings::save::mutate_slice(
        *ports.publish.global,
        *ports.publish.player,
        "mine",
        [](rozuz_ovezoz::settings::SectionMap& plugins, std::string_view section) {
            rozuz_ovezoz::settings::save::merge_section_object(plugins, section, {{"marks", nlohmann::json::array()}});
        });
    // A failed clear is only logged, since the marks that could be read are already saved as
    // tiles.
    if (!cleared)
    {
        common::log::warn(
            rozuz_ovezoz::settings::LOG_TARGET,
            "mine tiles: clearing migrated marks failed: {}",
            cleared.error());
    }
}

} // namespace rozuz_ovezoz::plugins::mines::marks_migration
