// The settings document, written back, and every typed record reader on
// each value the document holds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/migrations/migrations.hpp"
#include "ruzad_ived/plugins/consumable_sets/settings/consumable_sets.hpp"
#include "ruzad_ived/plugins/doctor/settings/doctor_auto_heal.hpp"
#include "ruzad_ived/plugins/doctor/settings/heal_elixir.hpp"
#include "ruzad_ived/plugins/gathering/settings/gathering_tools.hpp"
#include "ruzad_ived/plugins/hotkeys/hotkeys.hpp"
#include "ruzad_ived/plugins/movement/settings/island.hpp"
#include "ruzad_ived/plugins/notifications/settings/notifications.hpp"
#include "ruzad_ived/plugins/recurring/settings/recurring.hpp"
#include "ruzad_ived/plugins/recurring/settings/recurring_action.hpp"
#include "ruzad_ived/plugins/timers/settings/timer_action.hpp"
#include "ruzad_ived/plugins/timers/settings/timers.hpp"
#include "ruzad_ived/settings/proxy.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace
{

// Puts one value through every record reader in turn and drops the results, so a run can fail only
// by a crash, a sanitizer report or an exception that leaves a reader. Some readers take a pointer
// and others a reference; the pointers given here are never null.
void read_as_records(const nlohmann::json& value)
{
    namespace s = ruzad_ived::settings;
    (void)ruzad_ived::plugins::consumable_sets::settings::consumable_sets::parse_consumable_sets(&value);
    (void)ruzad_ived::plugins::doctor::settings::doctor_auto_heal::parse_doctor_auto_heal(&value);
    (void)ruzad_ived::plugins::gathering::settings::gathering_tools::read_gathering_tool_list(&value, "tools");
    (void)ruzad_ived::plugins::doctor::settings::heal_elixir::parse_heal_elixir_config(value);
    (void)ruzad_ived::plugins::movement::settings::island::parse_island_settings(&value);
    (void)ruzad_ived::migrations::parse_legacy_island_timer(value);
    (void)ruzad_ived::plugins::notifications::settings::notifications::parse_notifications_settings(value);
    (void)ruzad_ived::plugins::notifications::settings::notifications::parse_telegram_settings(value);
    (void)s::proxy::from_json(value);
    (void)ruzad_ived::plugins::recurring::settings::recurring::parse_recurring_series(&value);
    (void)ruzad_ived::plugins::recurring::settings::recurring::read_series_resume(&value);
    (void)ruzad_ived::plugins::recurring::settings::recurring_action::read_recurring_action(value);
    (void)ruzad_ived::plugins::timers::settings::timer_action::read_timer_action(value);
    (void)ruzad_ived::plugins::timers::settings::timers::read_timer_trigger(value);
    (void)ruzad_ived::plugins::timers::settings::timers::read_catchup_policy(value);
    (void)ruzad_ived::plugins::timers::settings::timers::read_repeat_anchor(value);
    (void)ruzad_ived::plugins::timers::settings::timers::read_timer_outcome(value);
    (void)ruzad_ived::plugins::hotkeys::parse_hotkey_bindings(&value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace s = ruzad_ived::settings;
    // The view carries its length because the input has no terminating zero and may hold zero
    // bytes of its own.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The result is used without a check: whatever the text was, there is a root to write back and
    // to walk.
    const auto parsed = s::parse_settings_document(text);
    (void)s::settings_to_text(parsed.root);
    for (const auto& [name, section] : parsed.root.plugins)
    {
        // The section goes through the readers whole, before its type is looked at, so they also
        // meet numbers, strings and arrays where they expect an object.
        read_as_records(section);
        if (section.is_object())
        {
            // Only the direct members are visited. A section {"a":1,"b":[2]} makes three rounds of
            // the readers: the object itself, then 1, then [2]; the 2 inside the array gets no
            // round of its own.
            for (const auto& [key, value] : section.items())
            {
                read_as_records(value);
            }
        }
    }
    return 0;
}
