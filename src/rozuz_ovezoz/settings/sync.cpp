#include "rozuz_ovezoz/settings/sync.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"
#include "ruzad_ived/plugins/consumable_sets/settings/consumable_sets.hpp"
#include "ruzad_ived/plugins/doctor/settings/doctor_auto_heal.hpp"
#include "ruzad_ived/plugins/doctor/settings/heal_elixir.hpp"
#include "ruzad_ived/plugins/fishing/fishing.hpp"
#include "ruzad_ived/plugins/gathering/settings/gathering_tools.hpp"
#include "ruzad_ived/plugins/hunt/hunt.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/loadout/settings/loadout.hpp"
#include "ruzad_ived/plugins/movement/settings/island.hpp"
#include "ruzad_ived/plugins/reminders/reminders.hpp"
#include "ruzad_ived/plugins/timers/settings/timers.hpp"

namespace rozuz_ovezoz::settings::sync
{

namespace rules
{

const nlohmann::json& empty_object()
{
    static const nlohmann::json empty = nlohmann::json::object();
    return empty;
}

const nlohmann::json& section(const ruzad_ived::settings::SectionMap& plugins, std::string_view name)
{
    auto found = plugins.find(std::string(name));
    return found != plugins.end() && found->second.is_object() ? found->second : empty_object();
}

const nlohmann::json& object_at(const nlohmann::json& object, std::string_view key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_object() ? *found : empty_object();
}

bool switch_at(const nlohmann::json& object, std::string_view key, bool fallback)
{
    auto found = object.find(key);
    return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

std::optional<double> number_at(const nlohmann::json& object, std::string_view key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_number())
    {
        return std::nullopt;
    }
    const double value = found->get<double>();
    if (!std::isfinite(value) || value < 0)
    {
        return std::nullopt;
    }
    return std::trunc(value);
}

} // namespace rules

namespace
{

namespace rr = common::record_reader;
namespace ps = push_state;
using nlohmann::json;
using ruzad_ived::settings::SectionMap;

constexpr std::string_view ELIXIR_TARGET = "rozuz_ovezoz::elixir_watch";
constexpr std::string_view RESTORE_TARGET = "ruzad_ived::plugins::doctor::restore";
constexpr std::string_view MOVEMENT_TARGET = "rozuz_ovezoz::plugins::movement";
constexpr std::string_view TIMERS_TARGET = "rozuz_ovezoz::plugins::timers";
constexpr std::string_view WATCHDOG_TARGET = "rozuz_ovezoz::frame_watchdog";

template <class T>
void send(const event_sender::EventSender<T>& to, T message)
{
    event_sender::send_event(to, SEND_LABEL, std::move(message));
}

json config_message(json config)
{
    return json{{"Config", std::move(config)}};
}

json string_list(const json& object, std::string_view key, std::vector<std::string> fallback)
{
    auto list = ruzad_ived::page::names::lookup_by_name(&object, key);
    return json(list ? std::move(*list) : std::move(fallback));
}

std::uint8_t percent_1_99(std::uint8_t value)
{
    return std::clamp<std::uint8_t>(value, 1, 99);
}

// ---- Step 1 ----

constexpr std::string_view RESTORE_FIELDS[] = {"hpEnabled", "hpThreshold", "mpEnabled", "mpThreshold"};

rr::Result<ps::RestoreElixirConfig> read_restore_elixir(const json& value)
{
    auto record = rr::Record::open(value, RESTORE_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    const ps::RestoreElixirConfig defaults;
    ps::RestoreElixirConfig out{
        .hp_enabled = record->or_default("hpEnabled", rr::read_bool, defaults.hp_enabled),
        .hp_threshold = record->or_default("hpThreshold", rr::read_integer<std::uint8_t>, defaults.hp_threshold),
        .mp_enabled = record->or_default("mpEnabled", rr::read_bool, defaults.mp_enabled),
        .mp_threshold = record->or_default("mpThreshold", rr::read_integer<std::uint8_t>, defaults.mp_threshold),
    };
    return record->finish(std::move(out));
}

void push_restore_elixir(const SyncPorts& ports, const SectionMap& plugins)
{
    ps::RestoreElixirConfig config;
    const json& doctor = rules::section(plugins, "doctor");
    if (auto stored = doctor.find("restoreElixir"); stored != doctor.end())
    {
        auto read = read_restore_elixir(*stored);
        if (read)
        {
            config = *read;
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
        auto last = rozuz_ovezoz::util::lock_named(
            ports.push_state->elixir_last_config,
            settings::push_state::ELIXIR_LAST_CONFIG_SLOT);
        first = !last->has_value();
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

// ---- Steps 2 and 3 ----

void push_battle(const SyncPorts& ports, const SectionMap& plugins)
{
    // The gate compares what the driver is configured with: the switches
    // and waits as read, the groups as stored. The section's other keys
    // (bosses, alerts, reports) are read where they are used.
    const json& config = rules::section(plugins, "battle");
    auto read = ruzad_ived::plugins::battle::scenario::config::read_battle_settings(&config);
    const auto groups = config.is_object() ? config.find("groups") : config.end();
    const json gated{
        {"autoBattle", read.auto_battle},
        {"hpWait", read.between_battles.hp_wait},
        {"mpWait", read.between_battles.mp_wait},
        {"groups", config.is_object() && groups != config.end() ? *groups : json(nullptr)},
    };
    if (config_gates::pass_gate(ports.config_gates->battle, gated))
    {
        send(
            *ports.battle,
            ruzad_ived::plugins::battle::BattleEvent(ruzad_ived::plugins::battle::event::Config{
                .groups = std::move(read.groups),
                .hp_wait = read.between_battles.hp_wait,
                .mp_wait = read.between_battles.mp_wait,
                .auto_battle = read.auto_battle,
            }));
    }
}

void push_battle_log(const SyncPorts& ports, const SectionMap& plugins)
{
    const json& section = rules::section(plugins, "battle_log");
    std::uint32_t retention = 10;
    if (auto days = rules::number_at(section, "retentionDays"))
    {
        retention = static_cast<std::uint32_t>(std::clamp(*days, 1.0, 10.0));
    }
    const json config{{"retention_days", retention}, {"enabled", rules::switch_at(section, "enabled", true)}};
    if (config_gates::pass_gate(ports.config_gates->battle_log, config))
    {
        send(
            *ports.battle_log,
            plugins::battle_log::BattleLogMsg(plugins::battle_log::Config{
                .retention_days = config["retention_days"].get<std::uint32_t>(),
                .enabled = config["enabled"].get<bool>(),
            }));
    }
}

// ---- Steps 4 to 8 ----

void push_hunt(const SyncPorts& ports, const SectionMap& plugins)
{
    auto found = plugins.find("hunt");
    const auto hunt = ruzad_ived::plugins::hunt::read_hunt_settings(found != plugins.end() ? &found->second : nullptr);
    const json config{
        {"knives", hunt.knives},
        {"auto_hunt", hunt.auto_hunt},
        {"auto_equip_knife", hunt.auto_equip_knife},
        {"show_results_in_chat", hunt.show_results_in_chat},
        {"stop_on_overweight", hunt.stop_on_overweight},
    };
    if (config_gates::pass_gate(ports.config_gates->hunt, config))
    {
        send(*ports.hunt, config_message(config));
    }
}

const std::vector<std::string>& fallback_rods()
{
    namespace fishing = ruzad_ived::plugins::fishing;
    static const std::vector<std::string> rods(
        fishing::ROD_CATALOGUE.begin(),
        fishing::ROD_CATALOGUE.begin() + fishing::DEFAULT_ROD_COUNT);
    return rods;
}

void push_fishing(const SyncPorts& ports, const SectionMap& plugins)
{
    const json& section = rules::section(plugins, "fishing");
    const json config{
        {"rods", string_list(section, "rods", fallback_rods())},
        {"baits", string_list(section, "baits", {})},
        {"auto_fish", rules::switch_at(section, "autoFish", false)},
        {"stop_on_overweight", rules::switch_at(section, "stopOnOverweight", false)},
        {"show_results_in_chat", rules::switch_at(section, "showResultsInChat", true)},
        {"equip_net", rules::switch_at(section, "equipNet", false)},
        {"require_net", rules::switch_at(section, "requireNet", false)},
    };
    if (config_gates::pass_gate(ports.config_gates->fishing, config))
    {
        send(*ports.fishing, config_message(config));
    }
}

void push_loadout(const SyncPorts& ports, const SectionMap& plugins)
{
    const json config = ruzad_ived::plugins::loadout::settings::loadout::read_loadout_settings(plugins);
    if (config_gates::pass_gate(ports.config_gates->loadout, config))
    {
        send(*ports.loadout, config_message(config));
    }
}

void push_mine(const SyncPorts& ports, const SectionMap& plugins)
{
    using ruzad_ived::plugins::mines::driver::MineEvent;
    namespace mine_event = ruzad_ived::plugins::mines::driver::event;
    const json& section = rules::section(plugins, "mine");
    const json auto_mine = rules::switch_at(section, "autoMine", false);
    if (config_gates::pass_config_gate(ports.config_gates->auto_mine, auto_mine))
    {
        send(*ports.mine, MineEvent{mine_event::SetAutoMine{auto_mine.get<bool>()}});
    }
    const json auto_torch = rules::switch_at(section, "autoTorch", true);
    if (config_gates::pass_config_gate(ports.config_gates->auto_torch, auto_torch))
    {
        send(*ports.mine, MineEvent{mine_event::SetAutoTorch{auto_torch.get<bool>()}});
    }
    // Absence is its own value: {"present": false} never equals a stored null.
    auto torches = section.find("torches");
    const json stored =
        torches != section.end() ? json{{"present", true}, {"value", *torches}} : json{{"present", false}};
    if (config_gates::pass_gate(ports.config_gates->torches, stored))
    {
        send(*ports.mine, MineEvent{mine_event::TorchesChanged{}});
    }
}

std::optional<ps::Profession> gathering_profession(const json& section)
{
    const json& auto_equip = rules::object_at(section, "autoEquip");
    const bool lumberjack = rules::switch_at(auto_equip, "lumberjack", false);
    const bool herbalist = rules::switch_at(auto_equip, "herbalist", false);
    if (lumberjack == herbalist)
    {
        return std::nullopt;
    }
    return lumberjack ? ps::Profession::Lumberjack : ps::Profession::Herbalist;
}

void push_gathering_tool(const SyncPorts& ports, const SectionMap& plugins)
{
    namespace tools = ruzad_ived::plugins::gathering::settings::gathering_tools;
    auto found = plugins.find("gathering");
    const json* section = found != plugins.end() ? &found->second : nullptr;
    ps::GatherToolConfig config{
        .profession = gathering_profession(rules::section(plugins, "gathering")),
        .axes = tools::read_gathering_tool_list(section, "axes"),
        .knives = tools::read_gathering_tool_list(section, "knives"),
    };
    ps::VisibleToolState before;
    ps::VisibleToolState after;
    // A new automatic profession has its doll checked at once.
    std::optional<ps::Profession> check;
    {
        auto state = rozuz_ovezoz::util::lock_named(ports.push_state->gather_tool, ps::GATHER_TOOL_SLOT);
        before = ps::visible_tool_state(*state);
        if (state->config != config)
        {
            const bool had_missing = !state->missing.empty();
            const auto old_effective = ps::effective_profession(*state);
            state->config = std::move(config);
            state->missing.clear();
            state->attempts = 0;
            state->last_error.reset();
            state->equip_due_ms = 0;
            const auto new_effective = ps::effective_profession(*state);
            if (new_effective != old_effective)
            {
                state->owed.reset();
            }
            if (new_effective && new_effective != old_effective)
            {
                check = new_effective;
            }
            else if (had_missing)
            {
                // The absence latch was just emptied: the next look checks the doll.
                state->recheck_on_look = true;
            }
        }
        after = ps::visible_tool_state(*state);
    }
    ports.tool_changed(before, after);
    if (check)
    {
        ports.start_tool_check(*check);
    }
}

// ---- Steps 9 to 16 ----

void push_location_monitor(const SyncPorts& ports, const SectionMap& plugins)
{
    const json& section = rules::section(plugins, "location_monitor");
    const json config{
        {"enabled", rules::switch_at(section, "enabled", false)},
        {"notify_arrive", rules::switch_at(section, "notifyArrive", true)},
        {"notify_leave", rules::switch_at(section, "notifyLeave", true)},
        {"notify_invisible", rules::switch_at(section, "notifyInvisible", true)},
    };
    if (config_gates::pass_gate(ports.config_gates->monitor, config))
    {
        send(*ports.location_monitor, config_message(config));
    }
}

struct InvisItem
{
    std::string_view id;
    std::uint64_t duration_ms;
};

constexpr InvisItem FOG_SCROLL{"svitok_iskazhayuschego_tumana", 3600000};
constexpr InvisItem INVIS_POTION{"zelye_nevidimosti", 10800000};

void push_auto_invis(const SyncPorts& ports, const SectionMap& plugins)
{
    const json& section = rules::section(plugins, "auto_invis");
    std::vector<InvisItem> items;
    auto names = ruzad_ived::page::names::lookup_by_name(&section, "items");
    if (!names)
    {
        items = {FOG_SCROLL, INVIS_POTION};
    }
    else
    {
        for (const std::string& name : *names)
        {
            const std::string wanted = ruzad_ived::page::names::normalize_name(name);
            for (const auto& def : ruzad_ived::plugins::inventory::page::consumables::CONSUMABLES)
            {
                if (ruzad_ived::page::names::normalize_name(def.name) != wanted)
                {
                    continue;
                }
                for (const InvisItem& item : {FOG_SCROLL, INVIS_POTION})
                {
                    const bool listed = std::any_of(items.begin(), items.end(), [&](const InvisItem& have) {
                        return have.id == item.id;
                    });
                    if (def.id == item.id && !listed)
                    {
                        items.push_back(item);
                    }
                }
                break;
            }
        }
    }
    json list = json::array();
    for (const InvisItem& item : items)
    {
        list.push_back({{"id", item.id}, {"duration_ms", item.duration_ms}});
    }
    const json config{{"items", std::move(list)}, {"enabled", rules::switch_at(section, "enabled", false)}};
    if (config_gates::pass_gate(ports.config_gates->auto_invis, config))
    {
        send(*ports.auto_invis, config_message(config));
    }
}

void push_reminders(const SyncPorts& ports, const SectionMap& plugins)
{
    namespace reminders = ruzad_ived::plugins::reminders;
    auto found = plugins.find("reminders");
    const auto read = reminders::parse_reminders(found != plugins.end() ? &found->second : nullptr);
    json items = json::array();
    for (const auto& reminder : read.items)
    {
        items.push_back(json(reminders::reminder_to_json(reminder)));
    }
    const json config{{"items", std::move(items)}, {"auctionLeadMinutes", read.auction_lead_minutes}};
    if (config_gates::pass_gate(ports.config_gates->reminders, config))
    {
        send(*ports.reminders, config_message(config));
    }
}

void push_store_watch(const SyncPorts& ports, const SectionMap& plugins)
{
    const json& watch = rules::object_at(rules::section(plugins, "city_hall"), "storeWatch");
    json character;
    {
        auto active = lock_player_settings(*ports.player_settings);
        if (active->has_value())
        {
            character = (*active)->puid.text();
        }
    }
    const json config{
        {"character", std::move(character)},
        {"enabled", rules::switch_at(watch, "enabled", false)},
        {"forpost", rules::switch_at(watch, "forpost", true)},
        {"oktal", rules::switch_at(watch, "oktal", true)},
        {"turotor", rules::switch_at(watch, "turotor", true)},
        {"swamp", rules::switch_at(watch, "swamp", true)},
        {"fort", rules::switch_at(watch, "fort", true)},
    };
    if (config_gates::pass_gate(ports.config_gates->store_watch, config))
    {
        send(*ports.city_hall, config_message(config));
    }
}

void push_doctor(const SyncPorts& ports, const SectionMap& plugins)
{
    namespace heal = ruzad_ived::plugins::doctor::settings::doctor_auto_heal;
    auto found = plugins.find("doctor");
    const auto read = heal::parse_doctor_auto_heal(found != plugins.end() ? &found->second : nullptr);
    json grades = json::array();
    for (const heal::TraumaGrade grade : read.auto_grades)
    {
        grades.push_back(static_cast<int>(grade));
    }
    const json config{
        {"auto_grades", std::move(grades)},
        {"scope", static_cast<int>(read.scope)},
        {"skip_low_levels", read.skip_low_levels},
        {"notify_in_chat", read.notify_in_chat},
        {"skip_crafted_bags", read.skip_crafted_bags},
        {"turbo", read.turbo},
    };
    if (config_gates::pass_gate(ports.config_gates->doctor, config))
    {
        send(*ports.doctor, config_message(config));
    }
}

void push_fast_roster(const SyncPorts& ports, const SectionMap& plugins)
{
    const json& chat = rules::section(plugins, "chat");
    const bool enabled = rules::switch_at(chat, "fastRoster", false);
    std::uint64_t interval_ms = 2000;
    if (auto secs = rules::number_at(chat, "fastRosterSecs"))
    {
        interval_ms = static_cast<std::uint64_t>(std::clamp(*secs, 2.0, 60.0)) * 1000;
    }
    const json config{{"enabled", enabled}, {"interval_ms", interval_ms}};
    {
        auto last =
            rozuz_ovezoz::util::lock_named(ports.config_gates->fast_roster.last, ports.config_gates->fast_roster.name);
        if (last->has_value())
        {
            const bool was_on = (**last)["enabled"].get<bool>();
            if ((!was_on && !enabled) || (was_on && enabled && **last == config))
            {
                return;
            }
        }
        *last = config;
    }
    if (!ports.chat_fast_roster(enabled, interval_ms))
    {
        // The line names the command itself, not the channel's own "chat send".
        common::log::warn(LOG_TARGET, "sync_drivers: chat fast-roster command: {}", rt::SendError::text());
    }
}

void push_heal_elixir(const SyncPorts& ports, const SectionMap& plugins)
{
    namespace heal = ruzad_ived::plugins::doctor::settings::heal_elixir;
    heal::HealElixirConfig config;
    const json& doctor = rules::section(plugins, "doctor");
    if (auto stored = doctor.find("healElixir"); stored != doctor.end())
    {
        if (auto read = heal::parse_heal_elixir_config(*stored))
        {
            config = *read;
            config.complect_after = ruzad_ived::settings::non_blank_text(config.complect_after);
            for (std::uint8_t* count : {&config.hard, &config.medium, &config.light, &config.total})
            {
                *count = std::min<std::uint8_t>(*count, 99);
            }
        }
    }
    bool differed = false;
    {
        auto last = rozuz_ovezoz::util::lock_named(
            ports.push_state->heal_last_config,
            settings::push_state::HEAL_LAST_CONFIG_SLOT);
        differed = last->has_value() && **last != config;
        *last = config;
    }
    if (differed)
    {
        ports.lift_heal_latch("settings changed");
    }
}

void push_bliss(const SyncPorts& ports, const SectionMap& plugins)
{
    const auto read = ruzad_ived::plugins::bliss::items::read_bliss_settings(&plugins);
    const json config{
        {"enabled", read.enabled},
        {"order", static_cast<int>(read.order)},
        {"pohlebka_enabled", read.pohlebka_enabled},
        {"skip_during_hunt", read.skip_during_hunt},
        {"auto_hunt", read.auto_hunt},
        {"keep_last_bliss_potion", read.keep_last_bliss_potion},
        {"threshold", read.threshold},
        {"pohlebka_threshold", read.pohlebka_threshold},
    };
    // The bliss driver's channel carries one-byte kinds: on a change it is
    // told to read its settings again.
    if (config_gates::pass_gate(ports.config_gates->bliss, config) && ports.bliss)
    {
        send(*ports.bliss, std::uint8_t{1});
    }
}

// ---- Steps 17 to 22 ----

void push_route_options(const SyncPorts& ports, const SectionMap& plugins)
{
    const json& movement = rules::section(plugins, "movement");
    const json options{
        {"use_teleports", rules::switch_at(movement, "useTeleports", true)},
        {"use_cities", rules::switch_at(movement, "useCities", true)},
        {"use_planar", rules::switch_at(movement, "usePlanar", true)},
    };
    auto passed = config_gates::pass_config_gate(ports.config_gates->route_options, options);
    if (passed && passed->previous.has_value())
    {
        send(
            *ports.movement_events,
            ruzad_ived::plugins::movement::driver::state::MovementEvent{
                ruzad_ived::plugins::movement::driver::state::event::RouteOptionsChanged{}});
    }
}

void push_absence_latches(const SyncPorts& ports, const SectionMap& plugins)
{
    ps::PushState& state = *ports.push_state;
    const bool reveal = rules::switch_at(rules::section(plugins, "movement"), "autoReveal", false);
    bool reveal_changed = false;
    {
        auto slot = rozuz_ovezoz::util::lock_named(state.auto_reveal, ps::AUTO_REVEAL_SLOT);
        reveal_changed = *slot != reveal;
        *slot = reveal;
    }
    if (reveal_changed && state.reveal_scroll_absent.exchange(false))
    {
        common::log::info(MOVEMENT_TARGET, "movement: RevealScroll absence latch lifted (its setting changed)");
    }
    auto found = plugins.find("digging");
    const std::optional<json> digging = found != plugins.end() ? std::optional<json>(found->second) : std::nullopt;
    {
        auto slot = rozuz_ovezoz::util::lock_named(state.digging, ps::DIGGING_SLOT);
        if (slot->has_value() && **slot == digging)
        {
            return;
        }
        *slot = digging;
    }
    if (state.shovel_absent.exchange(false))
    {
        common::log::info(MOVEMENT_TARGET, "movement: Shovel absence latch lifted (its settings changed)");
    }
}

void push_sound(const SyncPorts& ports, const SectionMap& plugins)
{
    const json sound = rules::switch_at(rules::section(plugins, "notifications"), "sound", true);
    if (config_gates::pass_config_gate(ports.config_gates->sound, sound) && !sound.get<bool>())
    {
        ports.stop_sounds();
    }
}

// The world map named by "mapXmlPath" (loaded on a blocking worker when it
// changed) and island mode's configuration, over its typed channel.
void push_map_path(const SyncPorts& ports, const SectionMap&)
{
    ports.sync_movement_map();
}

void push_island(const SyncPorts& ports, const SectionMap&)
{
    ports.push_island_config();
}

void push_timers(const SyncPorts& ports, const SectionMap& plugins)
{
    namespace timers = ruzad_ived::plugins::timers::settings::timers;
    namespace sets = ruzad_ived::plugins::consumable_sets::settings::consumable_sets;
    json valid = json::array();
    const json& section = rules::section(plugins, "timers");
    if (auto list = section.find("timers"); list != section.end() && list->is_array())
    {
        for (const json& element : *list)
        {
            timers::TimerCursor cursor(json::array_t{element});
            if (timers::deserialize_timer(cursor))
            {
                valid.push_back(element);
            }
        }
    }
    json consumable_sets = json::array();
    auto found = plugins.find("consumable_sets");
    for (const sets::ConsumableSet& set :
         sets::parse_consumable_sets(found != plugins.end() ? &found->second : nullptr))
    {
        json items = json::array();
        for (const sets::ConsumableSetItem& item : set.items)
        {
            items.push_back({{"item", item.item}, {"count", item.count}});
        }
        consumable_sets.push_back(
            {{"id", set.id}, {"name", set.name}, {"items", std::move(items)}, {"confirm", set.confirm}});
    }
    auto sent = event_sender::try_send_event(
        *ports.timers,
        config_message(json{{"timers", std::move(valid)}, {"consumable_sets", std::move(consumable_sets)}}));
    if (!sent)
    {
        common::log::warn(TIMERS_TARGET, "sync_drivers: timers push failed: {}", sent.error());
    }
}

// ---- Steps 23 to 25 ----

void push_dnv_market(const SyncPorts& ports, const SectionMap& plugins)
{
    const json& section = rules::section(plugins, "dnv_market");
    std::uint32_t interval = 12;
    if (auto minutes = rules::number_at(section, "intervalMinutes"))
    {
        interval = static_cast<std::uint32_t>(std::clamp(*minutes, 5.0, 4294967295.0));
    }
    std::uint64_t max_spend = 0;
    if (auto spend = rules::number_at(section, "maxSpend"))
    {
        // 2^64 itself is the first double past the range.
        max_spend = *spend >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                                     : static_cast<std::uint64_t>(*spend);
    }
    const json config{
        {"max_spend", max_spend},
        {"interval_minutes", interval},
        {"enabled", rules::switch_at(section, "enabled", false)},
    };
    send(*ports.dnv_market, config_message(config));
}

void push_global_chat(const SyncPorts& ports, const SectionMap& plugins)
{
    const json& section = rules::section(plugins, "global_chat");
    ports.global_chat_settings(rules::switch_at(section, "enabled", false), rules::switch_at(section, "trade", true));
}

void push_keepalive(const SyncPorts& ports, const SectionMap& plugins)
{
    std::optional<std::chrono::seconds> gap;
    if (auto minutes = rules::number_at(rules::section(plugins, "client"), "keepaliveMinutes"))
    {
        gap = std::chrono::seconds(static_cast<std::int64_t>(std::clamp(*minutes, 2.0, 10.0)) * 60);
    }
    {
        auto slot = rozuz_ovezoz::util::lock_named(ports.push_state->keepalive, ps::KEEPALIVE_SLOT);
        if (*slot == gap)
        {
            return;
        }
        *slot = gap;
    }
    if (gap)
    {
        common::log::info(WATCHDOG_TARGET, "frame watchdog: gap {} min (Settings)", gap->count() / 60);
    }
    else
    {
        common::log::info(WATCHDOG_TARGET, "frame watchdog: gap back to the adapter's");
    }
}

} // namespace

void sync_drivers(const SyncPorts& ports)
{
    const auto effective = effective_plugin_settings(*ports.settings_data, *ports.player_settings);
    const SectionMap& plugins = effective.plugins;
    push_restore_elixir(ports, plugins);
    push_battle(ports, plugins);
    push_battle_log(ports, plugins);
    push_hunt(ports, plugins);
    push_fishing(ports, plugins);
    push_loadout(ports, plugins);
    push_mine(ports, plugins);
    push_gathering_tool(ports, plugins);
    push_location_monitor(ports, plugins);
    push_auto_invis(ports, plugins);
    push_reminders(ports, plugins);
    push_store_watch(ports, plugins);
    push_doctor(ports, plugins);
    push_fast_roster(ports, plugins);
    push_heal_elixir(ports, plugins);
    push_bliss(ports, plugins);
    push_route_options(ports, plugins);
    push_absence_latches(ports, plugins);
    push_sound(ports, plugins);
    push_map_path(ports, plugins);
    push_island(ports, plugins);
    push_timers(ports, plugins);
    push_dnv_market(ports, plugins);
    push_global_chat(ports, plugins);
    push_keepalive(ports, plugins);
}

} // namespace rozuz_ovezoz::settings::sync
