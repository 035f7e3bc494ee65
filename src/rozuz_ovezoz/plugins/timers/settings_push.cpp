/*
 * Builds a single config message from the saved settings and sends it through the timers sender.
 * Timers are passed on as raw JSON once a trial parse accepts them, while consumable sets are
 * parsed and written out again field by field.
 */
#include "rozuz_ovezoz/plugins/timers/settings_push.hpp"

#include <utility>

#include "common/log.hpp"
#include "ruzad_ived/plugins/consumable_sets/settings/consumable_sets.hpp"
#include "ruzad_ived/plugins/timers/settings/timers.hpp"

namespace rozuz_ovezoz::plugins::timers::settings_push
{

namespace
{

namespace rules = rozuz_ovezoz::settings::sync::rules;
namespace sync = rozuz_ovezoz::settings::sync;
using nlohmann::json;
using sync::config_message;

constexpr std::string_view TIMERS_TARGET = "rozuz_ovezoz::plugins::timers";

} // namespace

void push_timers(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    namespace timers = ruzad_ived::plugins::timers::settings::timers;
    namespace sets = ruzad_ived::plugins::consumable_sets::settings::consumable_sets;
    json valid = json::array();
    const json& section = rules::section(plugins, "timers");
    if (auto list = section.find("timers"); list != section.end() && list->is_array())
    {
        for (const json& element : *list)
        {
            // The cursor reads from an array, so the element is wrapped in one of its own. Out of
            // three elements with a malformed second, the first and third are still sent.
            timers::TimerCursor cursor(json::array_t{element});
            if (timers::deserialize_timer(cursor))
            {
                // The stored element is sent, not the parsed timer, so keys the parser ignores
                // still reach the receiver.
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
    auto sent = events::event_sender::try_send_event(
        *ports.timers,
        config_message(json{{"timers", std::move(valid)}, {"consumable_sets", std::move(consumable_sets)}}));
    // Nothing is returned to the caller, so a failed send shows up only in this log line.
    if (!sent)
    {
        common::log::warn(TIMERS_TARGET, "sync_drivers: timers push failed: {}", sent.error());
    }
}

} // namespace rozuz_ovezoz::plugins::timers::settings_push
