/*
 * Carries out one belt and pocket step: the run's effective settings go into one LoadoutEnsure
 * action, the step waits for its reply, and the reply becomes chat lines and an outcome. Nothing
 * configured counts as done, while a missing belt or a failed fill leaves the step incomplete.
 */
#include "rozuz_ovezoz/plugins/loadout/steps.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/kinds.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/sequences/steps.hpp"
#include "ruzad_ived/plugins/loadout/settings/loadout.hpp"

namespace rozuz_ovezoz::plugins::loadout::steps
{

namespace
{

namespace control = sequences::control;
namespace outcome = sequences::outcome;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace waits = sequences::waits;
using sequences::StepOutcome;
using sequences::steps::settle_after;
using waits::RunContext;

using sequences::steps::effective_plugins;

} // namespace

StepOutcome belt_pocket(RunContext& run, const seq::BeltPocket&)
{
    const bool settle = settle_after(run);
    const auto settings =
        ruzad_ived::plugins::loadout::settings::loadout::read_loadout_settings(effective_plugins(run));
    const bool scroll_wanted = settings.scroll.enabled && !settings.scroll.names.empty();
    // Scrolls switched on without names count as not wanted; with no potions either, the step ends
    // as done and no action is sent.
    if (!settings.enabled || (settings.potions.empty() && !scroll_wanted))
    {
        return outcome::Done{};
    }
    // settle_flag is 1 when settle_after holds for the run and 2 when not; 0 is never sent from
    // here.
    auto answer = waits::deferred_action_wait<kinds::LoadoutReply>(run, [&](auto reply) {
        return kinds::LoadoutEnsure{
            .settings = settings,
            .reply = std::move(reply),
            .settle_flag = static_cast<std::uint8_t>(settle ? 1 : 2)};
    });
    // The wait can itself end the step; there is then no reply to read, and its outcome is passed
    // on.
    if (auto* ended = std::get_if<StepOutcome>(&answer))
    {
        return std::move(*ended);
    }
    auto& reply = std::get<kinds::LoadoutReply>(answer);
    if (const auto* filled = std::get_if<kinds::LoadoutFilled>(&reply))
    {
        if (!filled->put_on.empty())
        {
            std::string items;
            for (const auto& name : filled->put_on)
            {
                items += items.empty() ? "" : ", ";
                items += fmt::format("«{}»", name);
            }
            control::post_line(run.ports, fmt::format("Боевой набор пополнен: {}.", items), 0);
        }
        // Neither alert makes the step incomplete: a pocket left empty still ends as done.
        if (filled->no_suitable_scroll)
        {
            control::post_alert_line(run.ports, "Пояс+Карман: подходящего свитка нет — карман пуст", 0);
        }
        if (filled->scroll_unconfirmed)
        {
            control::post_alert_line(run.ports, "Пояс+Карман: свиток не встал в карман — карман пуст", 0);
        }
        return outcome::Done{};
    }
    if (std::holds_alternative<kinds::LoadoutNoDoll>(reply))
    {
        return outcome::Incomplete{"пояс не надет"};
    }
    // std::get throws unless the reply is LoadoutFailed, so a new reply kind must be handled above
    // this line.
    return outcome::Incomplete{std::get<kinds::LoadoutFailed>(reply).text};
}

} // namespace rozuz_ovezoz::plugins::loadout::steps
