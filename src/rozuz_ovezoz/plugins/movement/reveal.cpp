/*
 * Reads whether the reveal scroll may be used automatically, and turns reveal and dig outcomes
 * into changes of two absence flags. The flags belong to the caller and are changed only by atomic
 * exchange, whose old value tells whether this call made the change; that decides both the log
 * line and the returned bool.
 */
#include "rozuz_ovezoz/plugins/movement/reveal.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/movement/driver.hpp"

namespace rozuz_ovezoz::plugins::movement::reveal
{

namespace
{

constexpr std::string_view SECTION = "movement";
constexpr std::string_view KEY = "autoReveal";

bool is_boolean(const std::optional<nlohmann::json>& value)
{
    return value && value->is_boolean();
}

} // namespace

bool read_auto_reveal_setting(settings::PlayerSettings& player, settings::GlobalSettings& global)
{
    // A boolean of the character wins even when it is false: own false with global true gives
    // false. An own value such as the string "true" is not a boolean, so the global one decides.
    if (auto own = settings::read_player_setting(player, SECTION, KEY); is_boolean(own))
    {
        return own->get<bool>();
    }
    auto shared = settings::read_global_setting(global, SECTION, KEY);
    return is_boolean(shared) && shared->get<bool>();
}

bool note_reveal_outcome(
    std::atomic<bool>& reveal_absent,
    const ruzad_ived::plugins::movement::driver::state::RevealOutcome& outcome)
{
    using Kind = ruzad_ived::plugins::movement::driver::state::RevealOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Used:
            if (reveal_absent.exchange(false))
            {
                common::log::info(
                    driver::LOG_TARGET,
                    "movement: RevealScroll absence latch lifted (a scroll was used)");
            }
            return false;
        case Kind::NoScroll:
            // An old value of true means the absence was already noted, so repeats stay silent.
            if (reveal_absent.exchange(true))
            {
                return false;
            }
            common::log::info(driver::LOG_TARGET, "movement: RevealScroll confirmed missing — latched");
            return true;
        case Kind::Failed:
            break;
    }
    return false;
}

bool note_dig_outcome(
    std::atomic<bool>& shovel_absent,
    const ruzad_ived::plugins::movement::driver::state::DigOutcome& outcome)
{
    using Kind = ruzad_ived::plugins::movement::driver::state::DigOutcome::Kind;
    if (outcome.kind == Kind::Ok && outcome.secs > 0)
    {
        if (shovel_absent.exchange(false))
        {
            common::log::info(driver::LOG_TARGET, "movement: Shovel absence latch lifted (a dig went through)");
        }
        return false;
    }
    // The exchange runs only for NoShovel, because || stops at the first true operand; an Ok with
    // secs 0 therefore returns here with the latch untouched.
    if (outcome.kind != Kind::NoShovel || shovel_absent.exchange(true))
    {
        return false;
    }
    common::log::info(driver::LOG_TARGET, "movement: Shovel confirmed missing — latched");
    return true;
}

} // namespace rozuz_ovezoz::plugins::movement::reveal
