#include "ruzad_ived/plugins/movement/settings/island.hpp"

#include "common/record_reader.hpp"

namespace ruzad_ived::plugins::movement::settings::island
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;

constexpr std::string_view SCHEDULE_FIELDS[] = {"enabled", "from", "to", "target"};
constexpr std::string_view CONFIG_FIELDS[] = {"enabled", "target", "renewEarly", "schedule"};

rr::Result<IslandSchedule> read_schedule(const json& value)
{
    auto record = rr::Record::open(value, SCHEDULE_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    IslandSchedule schedule{
        .enabled = record->or_default("enabled", rr::read_bool, false),
        .from = record->or_default("from", rr::read_text, ""),
        .to = record->or_default("to", rr::read_text, ""),
        .target = record->or_default("target", rr::read_text, ""),
    };
    return record->finish(std::move(schedule));
}

rr::Result<IslandConfig> read_config(const json& value)
{
    auto record = rr::Record::open(value, CONFIG_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    IslandConfig config{
        .enabled = record->or_default("enabled", rr::read_bool, false),
        .target = record->or_default("target", rr::read_text, ""),
        .renew_early = record->or_default("renewEarly", rr::read_bool, false),
        .schedule = record->or_default("schedule", read_schedule, IslandSchedule{}),
    };
    return record->finish(std::move(config));
}

} // namespace

IslandConfig parse_island_settings(const nlohmann::json* movement_section)
{
    if (movement_section == nullptr || !movement_section->is_object())
    {
        return {};
    }
    auto island = movement_section->find("island");
    if (island == movement_section->end())
    {
        return {};
    }
    return read_config(*island).value_or(IslandConfig{});
}

} // namespace ruzad_ived::plugins::movement::settings::island
