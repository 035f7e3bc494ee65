/*
 * Turns the doctor section's two elixir settings into configurations with their numbers held in
 * range, and lifts the matching out-of-stock latch when one has changed. Both pushes start from
 * defaults, lay a readable stored value over them, then compare the result with the copy kept from
 * the push before and replace it, under its lock. The latch is lifted after that lock is released,
 * and not on a first push, which has nothing to compare with.
 */
#include "rozuz_ovezoz/plugins/upkeep/settings_push.hpp"

#include <algorithm>
#include <utility>

#include "common/log.hpp"
#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/doctor/settings/heal_elixir.hpp"

namespace rozuz_ovezoz::plugins::upkeep::settings_push
{

namespace
{

namespace rules = rozuz_ovezoz::settings::sync::rules;
namespace ps = rozuz_ovezoz::settings::push_state;
namespace rr = common::record_reader;
using nlohmann::json;

constexpr std::string_view ELIXIR_TARGET = "rozuz_ovezoz::elixir_watch";

constexpr std::string_view RESTORE_TARGET = "ruzad_ived::plugins::doctor::restore";

std::uint8_t percent_1_99(std::uint8_t value)
{
    // 0 becomes 1 and 150 becomes 99; a limit of 0 could never ask for a drink, as no share lies
    // below it.
    return std::clamp<std::uint8_t>(value, 1, 99);
}

constexpr std::string_view RESTORE_FIELDS[] = {"hpEnabled", "hpThreshold", "mpEnabled", "mpThreshold"};

rr::Result<ps::RestoreElixirConfig> read_restore_elixir(const json& value)
{
    auto record = rr::Record::open(value, RESTORE_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // Its values are the fallbacks for the fields, so this reader and push_restore_elixir share
    // one set of defaults.
    const ps::RestoreElixirConfig defaults;
    ps::RestoreElixirConfig out{
        .hp_enabled = record->or_default("hpEnabled", rr::read_bool, defaults.hp_enabled),
        .hp_threshold = record->or_default("hpThreshold", rr::read_integer<std::uint8_t>, defaults.hp_threshold),
        .mp_enabled = record->or_default("mpEnabled", rr::read_bool, defaults.mp_enabled),
        .mp_threshold = record->or_default("mpThreshold", rr::read_integer<std::uint8_t>, defaults.mp_threshold),
    };
    return record->finish(std::move(out));
}

} // namespace

void push_restore_elixir(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    ps::RestoreElixirConfig config;
    const json& doctor = rules::section(plugins, "doctor");
    if (auto stored = doctor.find("restoreElixir"); stored != doctor.end())
    {
        auto read = read_restore_elixir(*stored);
        if (read)
        {
            config = *read;
            // Clamped before the comparison below: a stored limit going from 0 to 1 is then no
            // change and lifts no latch.
            config.hp_threshold = percent_1_99(config.hp_threshold);
            config.mp_threshold = percent_1_99(config.mp_threshold);
        }
        else
        {
            common::log::warn(
                RESTORE_TARGET,
                "doctor settings: restoreElixir malformed ({}); using defaults",
                read.error().message);
        }
    }
    bool first = false;
    bool differed = false;
    {
        auto last = rozuz_ovezoz::locks::lock_named(ports.push_state->elixir_last_config, ps::ELIXIR_LAST_CONFIG_SLOT);
        first = !last->has_value();
        // first guards the dereference, as the slot is empty until a push has filled it.
        differed = !first && **last != config;
        *last = config;
    }
    if (first || differed)
    {
        common::log::info(ELIXIR_TARGET, "restore-elixir cfg: {}", ps::debug_form(config));
    }
    if (differed)
    {
        ports.lift_restore_latch("settings changed");
    }
}

void push_heal_elixir(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    namespace heal = ruzad_ived::plugins::doctor::settings::heal_elixir;
    heal::HealElixirConfig config;
    const json& doctor = rules::section(plugins, "doctor");
    if (auto stored = doctor.find("healElixir"); stored != doctor.end())
    {
        // A stored value that fails to parse leaves the defaults standing, without a log line from
        // here.
        if (auto read = heal::parse_heal_elixir_config(*stored))
        {
            config = *read;
            config.complect_after = ruzad_ived::settings::non_blank_text(config.complect_after);
            // Capped at the top only: 120 becomes 99, but 0 has to stay 0, since heal_due reads it
            // as a switched-off rule.
            for (std::uint8_t* count : {&config.hard, &config.medium, &config.light, &config.total})
            {
                *count = std::min<std::uint8_t>(*count, 99);
            }
        }
    }
    bool differed = false;
    {
        auto last = rozuz_ovezoz::locks::lock_named(ports.push_state->heal_last_config, ps::HEAL_LAST_CONFIG_SLOT);
        differed = last->has_value() && **last != config;
        *last = config;
    }
    if (differed)
    {
        ports.lift_heal_latch("settings changed");
    }
}

} // namespace rozuz_ovezoz::plugins::upkeep::settings_push
