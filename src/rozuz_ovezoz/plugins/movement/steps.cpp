/*
 * Runs two sequence steps, entering and leaving a building, by sending an action and turning its
 * answer into a StepOutcome. An action wait gives one of three things: a StepOutcome that ends the
 * step and is passed on unchanged, an error string that becomes a Failed text, or the reply
 * itself. Entering tries again when another page came back; leaving makes a single attempt.
 */
#include "rozuz_ovezoz/plugins/movement/steps.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_tile_building.hpp"
#include "rozuz_ovezoz/sequences/steps.hpp"
#include "ruzad_ived/plugins/sequences/texts.hpp"

namespace rozuz_ovezoz::plugins::movement::steps
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace outcome = sequences::outcome;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace waits = sequences::waits;
using sequences::LOG_TARGET;
using sequences::StepOutcome;
using sequences::steps::retry_pause_stopped;
using sequences::steps::settle_after;
using waits::RunContext;

namespace texts = ruzad_ived::plugins::sequences::texts;

constexpr std::uint32_t ENTRY_ATTEMPTS = 6;

} // namespace

StepOutcome enter_building(RunContext& run, const seq::EnterBuilding& step)
{
    // Read once before the loop, so each retry asks for the same reload_frame.
    const bool settle = settle_after(run);
    const std::string_view name = texts::building_accusative(step.building);
    // Used for the debug line only. The order has to follow the numbers of step.building, and at()
    // throws std::out_of_range for 5 or more.
    constexpr std::array<std::string_view, 5> VARIANTS{"Castle", "Tower", "EmeraldShop", "Pier", "Fort"};
    for (std::uint32_t attempt = 1;; ++attempt)
    {
        // Inside the loop, so a retry also waits for readiness before it sends its action.
        auto ready = waits::readiness_wait(run);
        if (auto* ended = std::get_if<StepOutcome>(&ready))
        {
            return std::move(*ended);
        }
        auto answer = waits::direct_action_wait<kinds_tile_building::EnterBuildingReply>(
            run,
            "enter-building",
            false,
            [&](auto reply) {
                // The building crosses over by number and static_cast does not check it, so both
                // sides must number the buildings alike.
                return kinds_tile_building::EnterBuilding{
                    .reply = std::move(reply),
                    .building = static_cast<kinds_tile_building::TileBuilding>(step.building),
                    .reload_frame = settle};
            });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        if (const auto* error = std::get_if<std::string>(&answer))
        {
            return outcome::Failed{fmt::format("вход в {}: {}", name, *error)};
        }
        auto& reply = std::get<kinds_tile_building::EnterBuildingReply>(answer);
        if (std::holds_alternative<kinds_tile_building::BuildingEntered>(reply))
        {
            return outcome::Done{};
        }
        if (std::holds_alternative<kinds_tile_building::BuildingNoEntrance>(reply))
        {
            return outcome::Failed{fmt::format("на клетке нет входа в {} — проверьте клетку", name)};
        }
        // A failed request ends the step at once; only BuildingFailed, taken by the std::get
        // below, can lead to a retry. A new reply alternative needs its own check before that get,
        // or the get throws.
        if (const auto* failed = std::get_if<kinds_tile_building::BuildingRequestFailed>(&reply))
        {
            return outcome::Failed{fmt::format("вход в {}: {}", name, failed->text)};
        }
        // The executor names another page that came back instead of the building's.
        const std::string& text = std::get<kinds_tile_building::BuildingFailed>(reply).text;
        // Attempts 1 to 5 go on to the pause and try again; a sixth BuildingFailed ends the step
        // with its text and no further pause.
        if (attempt >= ENTRY_ATTEMPTS)
        {
            return outcome::Failed{fmt::format("вход в {}: {}", name, text)};
        }
        common::log::debug(
            LOG_TARGET,
            "enter-building: attempt {}/{} got a non-{} response ({}) — retrying",
            attempt,
            ENTRY_ATTEMPTS,
            VARIANTS.at(step.building),
            text);
        // A value ends the step with that outcome; none lets the loop go on to the next attempt.
        if (auto stopped = retry_pause_stopped(run))
        {
            return *stopped;
        }
    }
}

StepOutcome leave_building(RunContext& run, const seq::LeaveBuilding& step)
{
    auto answer = waits::direct_action_wait<aq::ActionResult>(run, "leave-building", false, [&](auto reply) {
        return kinds_tile_building::ExitBuilding{
            .reply = std::move(reply),
            .building = static_cast<kinds_tile_building::TileBuilding>(step.building)};
    });
    if (auto* ended = std::get_if<StepOutcome>(&answer))
    {
        return std::move(*ended);
    }
    const std::string_view name = texts::building_genitive(step.building);
    if (const auto* error = std::get_if<std::string>(&answer))
    {
        return outcome::Failed{fmt::format("выход из {}: {}", name, *error)};
    }
    // Holds success or an error: the first gives Done, the second's text goes into the Failed
    // message.
    const auto& left = std::get<aq::ActionResult>(answer);
    if (left)
    {
        return outcome::Done{};
    }
    return outcome::Failed{fmt::format("выход из {}: {}", name, left.error())};
}

} // namespace rozuz_ovezoz::plugins::movement::steps
