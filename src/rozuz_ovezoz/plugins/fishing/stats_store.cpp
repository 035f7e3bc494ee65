/*
 * Keeps the fishing statistics through one process-wide journal store, whose spec says how a
 * record is written, read back and published. Recording, reading and clearing all go through that
 * spec and therefore share one folder, one lock label and one event. Changes are made in callbacks
 * that journal::update_stats runs on the record.
 */
#include "rozuz_ovezoz/plugins/fishing/stats_store.hpp"

#include <utility>

namespace rozuz_ovezoz::plugins::fishing::stats_store
{

namespace
{

namespace stats = ruzad_ived::plugins::fishing::stats;
namespace journal = rozuz_ovezoz::records::journal;

// The dump replaces invalid UTF-8, where a strict dump would throw, and parsing the text gives the
// cleaned value.
nlohmann::json event_payload(const FishingStats& record)
{
    // The written form holds only finite numbers; texts are made valid.
    return nlohmann::json::parse(stats_payload(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

journal::StatsSpec<FishingStats>& fishing_stats()
{
    // Built on the first call and shared from then on; the language makes that first call
    // thread-safe.
    static journal::StatsSpec<FishingStats> store{
        .folder = STATS_FOLDER,
        .label = STATS_LOCK,
        .event = STATS_EVENT,
        .encode = [](const FishingStats& record) -> std::expected<std::string, std::string> {
            return stats_payload(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        },
        .parse = [](std::string_view text) -> std::expected<std::optional<FishingStats>, std::string> {
            auto parsed = stats::read_fishing_stats_record(text);
            if (!parsed)
            {
                // An unreadable text is passed on as an error and not turned into an empty record.
                return std::unexpected(std::move(parsed.error()));
            }
            return std::optional<FishingStats>(std::move(*parsed));
        },
        .payload_view = event_payload,
        .seed = {},
        .derived_view = {},
        .derived_event = {},
    };
    return store;
}

void record_fishing(
    const journal::RecordPorts& ports,
    const std::optional<ruzad_ived::plugins::fishing::FishingCatch>& result,
    const std::optional<std::string>& bait,
    const std::optional<std::string>& rod,
    std::uint64_t now_ms)
{
    // A bait alone is not recorded, as it only accompanies a result.
    if (!result && !rod)
    {
        return;
    }
    (void)journal::update_stats(fishing_stats(), ports, [&](FishingStats& record) {
        if (result)
        {
            stats::note_fishing_result(record, *result, bait, now_ms);
        }
        if (rod)
        {
            stats::note_spent_rod(record, *rod, now_ms);
        }
        return true;
    });
}

void record_fishing_bliss(const journal::RecordPorts& ports, std::string_view item, std::uint64_t now_ms)
{
    (void)journal::update_stats(fishing_stats(), ports, [&](FishingStats& record) {
        stats::note_bliss_used(record, std::string(item), now_ms);
        return true;
    });
}

FishingStats snapshot_fishing_stats(const journal::RecordPorts& ports)
{
    return journal::read_stats(fishing_stats(), ports);
}

std::expected<void, std::string> clear_fishing_stats(const journal::RecordPorts& ports)
{
    return journal::clear_stats(fishing_stats(), ports, [&] {
        // Listeners get the empty record in the same form as any other change.
        ports.sink->emit(STATS_EVENT, event_payload(FishingStats{}));
    });
}

nlohmann::ordered_json stats_payload(const FishingStats& stats)
{
    return stats::fishing_stats_json(stats);
}

} // namespace rozuz_ovezoz::plugins::fishing::stats_store
