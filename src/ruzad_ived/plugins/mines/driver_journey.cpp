// The walking side of the mine walker: single steps along a route, the atlas
// check of each accepted step, parking for a reload, journeys across levels
// through the lifts, and the replies to steps and rides.

#include <array>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"
#include "ruzad_ived/plugins/mines/driver_internal.hpp"

namespace ruzad_ived::plugins::mines::driver
{

namespace
{

namespace dt = common::debug_text;

// A walk advances one request at a time: `follow_route` sends a step, and `on_step_reply` moves
// `place` and either cools down before the next step or closes the route. `continue_journey` then
// plans again from the new place and starts the next leg or lift ride, whose answer comes to
// `on_lift_reply`. Refusals go through `step_refused` into a pause that `retry_check` ends. When
// the position or the page codes can't be relied on, `park` asks for a resync.
constexpr std::string_view NEED_TORCH = "нужен факел";

// Refused steps not caused by tiredness, by `error_streak`.
constexpr std::array<std::uint32_t, 6> ERROR_RETRY_SECS = {30, 30, 60, 120, 300, 600};
// Reached once `error_streak` is 6 or more.
constexpr std::uint32_t ERROR_RETRY_LAST_SECS = 900;

// Tiredness, by `tired_streak` − 1; the same ladder as `tired_pause`.
constexpr std::array<std::uint32_t, 4> TIRED_RETRY_SECS = {5, 20, 60, 300};
constexpr std::uint32_t TIRED_RETRY_LAST_SECS = 600;

// The array order is up, right, down, left. The result is compared as a whole with the atlas
// cell's exits.
std::uint8_t open_bits(const std::array<bool, 4>& open) noexcept
{
    return static_cast<std::uint8_t>(
        (open[0] ? atlas::EXIT_UP : 0) | (open[1] ? atlas::EXIT_RIGHT : 0) | (open[2] ? atlas::EXIT_DOWN : 0) |
        (open[3] ? atlas::EXIT_LEFT : 0));
}

// Up, right, down, left; a neighbour off the grid never matches.
std::optional<MineDir> direction_to(MinePlace from, MineCoord to)
{
    // Held as `int` so that `x - 1` in column 0 is -1, which `is` rejects.
    const int x = from.x;
    const int y = from.y;
    const auto is = [&](int nx, int ny) {
        return nx >= 0 && ny >= 0 && nx < atlas::MINE_GRID && ny < atlas::MINE_GRID && to.x == nx && to.y == ny;
    };
    if (is(x, y - 1))
        return MineDir::Up;
    if (is(x + 1, y))
        return MineDir::Right;
    if (is(x, y + 1))
        return MineDir::Down;
    if (is(x - 1, y))
        return MineDir::Left;
    return std::nullopt;
}

std::string lift_name(bool up)
{
    return up ? "Up" : "Down";
}

} // namespace

// Sends the step to `route[idx]`, which must be a direct neighbour of `place`. Effects already in
// `out` stay ahead of the new ones.
MineEffects MineWalker::follow_route(MineRoute route, std::size_t idx, MineEffects out)
{
    const auto dest = detail::last_cell(route);
    // While walking, an empty route stands for a lift leg or a leg still to be planned, so
    // planning decides what comes next.
    if (route.empty() && journey == JourneyMode::Walking)
    {
        return continue_journey(0, std::move(out));
    }
    if (!codes)
    {
        return park(dest, "контекст шахты потерян", std::move(out));
    }
    if (idx >= route.size())
    {
        return park(dest, "маршрут короче ожидаемого", std::move(out));
    }
    // The same cell, a diagonal or a cell further off gives no direction, which means that `place`
    // and the route have drifted apart.
    const auto dir = direction_to(place, route[idx]);
    if (!dir)
    {
        return park(dest, "позиция разошлась с маршрутом", std::move(out));
    }
    // The direction's numeric value is the index, so `MineDir` and `dir_vcodes` must keep the same
    // order.
    const auto& code = codes->dir_vcodes[static_cast<std::size_t>(*dir)];
    if (code.empty())
    {
        return park(dest, "нет кода направления", std::move(out));
    }
    out.push_back(effect::Step{*dir, codes->pg_id, code});
    out.push_back(effect::PublishState{});
    // `place` stays on the old cell while the step is out; `on_step_reply` moves it once the step
    // is accepted. The route is moved last, as the checks above read it.
    phase = phase::Stepping{std::move(route), idx};
    return out;
}

// Gives up the current route but not its destination, which waits in `WaitingPage`. Without a
// destination the walker goes idle. `text` only reaches the log.
MineEffects MineWalker::park(std::optional<MineCoord> dest, std::string_view text, MineEffects out)
{
    common::log::warn(LOG_TARGET, "mine walker: route parked for resync ({})", text);
    if (dest)
    {
        phase = phase::WaitingPage{*dest, true};
    }
    else
    {
        phase = phase::Idle{};
    }
    out.push_back(effect::Resync{});
    out.push_back(effect::PublishState{});
    return out;
}

// Plans from `place` to `target` and acts on the first leg alone. While walking it sends the step
// or the ride; before the walk has started it only stores the leg as `Planned`.
MineEffects MineWalker::continue_journey(std::uint16_t secs, MineEffects out)
{
    if (!codes || journey == JourneyMode::Off)
    {
        phase = detail::idle_or_cooldown(secs);
        out.push_back(effect::PublishState{});
        return out;
    }
    // No `Wake` is added here, so the caller must already have put one in `out`, as the step and
    // lift replies do.
    if (secs > 0 && journey == JourneyMode::Walking)
    {
        // The next leg is planned when the cooldown ends.
        phase = phase::IdleCooldown{secs};
        out.push_back(effect::PublishState{});
        return out;
    }
    // An error carries the planner's own text, while an empty plan has none and gets a general
    // message.
    auto plan = path::plan_mine_route(*atlas_, place, target);
    if (!plan)
    {
        return fail(std::move(plan.error()), std::move(out));
    }
    if (plan->empty())
    {
        return fail("маршрут не найден", std::move(out));
    }
    // The later legs are planned again once this one is done.
    auto leg = std::move(plan->front());
    const bool walking = journey == JourneyMode::Walking;

    if (!leg.steps.empty())
    {
        if (!walking)
        {
            phase = phase::Planned{std::move(leg.steps), secs};
            out.push_back(effect::PublishState{});
            return out;
        }
        if (captcha)
        {
            // Index 0, because no step of this leg has been sent yet.
            phase = phase::PausedCaptcha{std::move(leg.steps), 0};
            out.push_back(effect::PublishState{});
            return out;
        }
        common::log::info(
            LOG_TARGET,
            "mine journey: L{} → {} ({} steps)",
            leg.level,
            path::leg_end_name(leg.end),
            leg.steps.size());
        return follow_route(std::move(leg.steps), 0, std::move(out));
    }

    // No steps and a goal end mean that the walker already stands on the target. `Arrived` is sent
    // only if it walked there.
    if (leg.end == path::MineLegEnd::Goal)
    {
        // Must come before `settle_idle`, which starts no dig while the journey is still
        // `Walking`.
        journey = JourneyMode::Off;
        phase = detail::idle_or_cooldown(secs);
        if (walking)
        {
            common::log::info(LOG_TARGET, "mine journey: arrived at L{} {}x{}", leg.level, place.x, place.y);
            out.push_back(effect::Arrived{});
        }
        return settle_idle(std::move(out));
    }

    const bool up = leg.end == path::MineLegEnd::UpLift;
    if (!walking)
    {
        // `StartWalk` comes back here through an empty route to ride.
        phase = phase::Planned{{}, secs};
        out.push_back(effect::PublishState{});
        return out;
    }
    if (captcha)
    {
        // The empty route makes `follow_route` plan the lift leg again when the walk resumes.
        phase = phase::PausedCaptcha{{}, 0};
        out.push_back(effect::PublishState{});
        return out;
    }
    const auto& code = up ? codes->elevup_vcode : codes->elevdown_vcode;
    // The plan expects a lift in this direction but the page gives no code for it. Planning again
    // from the same cell would choose the same ride, so the journey fails.
    if (code.empty())
    {
        common::log::warn(
            LOG_TARGET,
            "mine journey: lift {}x{} on mine {} L{} offers no {} ride — the lift table is wrong about it",
            place.x,
            place.y,
            place.mine_id,
            leg.level,
            lift_name(up));
        return fail(fmt::format("Этот лифт не ведёт {} — маршрут остановлен", up ? "вверх" : "вниз"), std::move(out));
    }
    common::log::info(LOG_TARGET, "mine journey: L{} riding {} from {}x{}", leg.level, lift_name(up), place.x, place.y);
    phase = phase::Riding{up};
    out.push_back(effect::Elevator{up, codes->pg_id, code});
    out.push_back(effect::PublishState{});
    return out;
}

// Handles refused steps and, with an empty route, refused lift rides. A torch is tried first;
// anything else pauses on the same step until `retry_check` lets it go again.
MineEffects MineWalker::step_refused(
    MineRoute route,
    std::size_t idx,
    std::optional<MineCoord> dest,
    const std::string& message)
{
    // One equip attempt is allowed until a step is accepted. `dest` is needed because the equip
    // phase keeps the destination and not the route.
    if (detail::contains(message, NEED_TORCH) && auto_torch && !torch_tried && dest)
    {
        torch_tried = true;
        phase = phase::EquipingTorch{*dest};
        return {effect::EquipTorch{}, effect::PublishState{}};
    }
    MineEffects out;
    if (detail::contains(message, detail::TIRED))
    {
        // The seconds are dropped, but the call matters: it raises `tired_streak`, from which
        // `retry_check` takes the wait.
        out.push_back(tired_pause().first);
    }
    else
    {
        out.push_back(effect::Failed{message});
    }
    // The message stays in the phase because `retry_check` tells tiredness from other refusals by
    // its text.
    phase = phase::PausedError{std::move(route), idx, message};
    out.push_back(effect::Wake{5});
    out.push_back(effect::PublishState{});
    return out;
}

// Counts one 5-second tick per call and repeats the step when the limit is reached. A first
// ordinary refusal has a limit of 30, so the sixth call steps again.
MineEffects MineWalker::retry_check(MineRoute route, std::size_t idx, std::string message)
{
    const bool tired = detail::contains(message, detail::TIRED);
    wait_ticks = detail::saturating_add(wait_ticks);
    const std::uint32_t waited = std::uint32_t{wait_ticks} * 5;
    std::uint32_t limit = 0;
    if (tired)
    {
        // `tired_pause` has already raised the streak for this refusal, so one is taken off:
        // streak 1 reads index 0, 5 seconds. The zero case is kept apart because subtracting would
        // wrap around.
        const std::size_t index = tired_streak > 0 ? tired_streak - 1u : 0u;
        limit = index < TIRED_RETRY_SECS.size() ? TIRED_RETRY_SECS[index] : TIRED_RETRY_LAST_SECS;
    }
    else
    {
        limit = error_streak < ERROR_RETRY_SECS.size() ? ERROR_RETRY_SECS[error_streak] : ERROR_RETRY_LAST_SECS;
    }
    // Ticks go on counting during a captcha, so an overdue step goes out on the first tick after
    // it clears.
    if (waited < limit || captcha)
    {
        return {effect::Wake{5}};
    }
    wait_ticks = 0;
    if (!tired)
    {
        // Raised at the retry and not at the refusal, so the first wait uses index 0. Tiredness is
        // counted at the refusal, hence the two ways of indexing.
        error_streak = detail::saturating_add(error_streak);
    }
    return follow_route(std::move(route), idx);
}

// Compares the centre of the returned tunnels with the atlas cell at `place`, so `place` must
// already be the new cell.
bool MineWalker::atlas_agrees(const parser::TunnelGrid& tunnels) const
{
    const auto* level = atlas::find_mine_level(*atlas_, place.mine_id, place.level);
    // An unknown level or a position off the grid counts as disagreement, which leads to a resync.
    if (level == nullptr || place.x >= atlas::MINE_GRID || place.y >= atlas::MINE_GRID)
    {
        return false;
    }
    // Guards the `[1][1]` access below against a short grid.
    if (tunnels.size() < 2 || tunnels[1].size() < 2)
    {
        return false;
    }
    const auto& cell = level->cells[atlas::cell_index(place.x, place.y)];
    const auto& seen = tunnels[1][1];
    const bool lift = seen.variant == 10 || seen.variant == 11;
    // Walkability, the exact set of exits and the lift mark must all match; one extra open side is
    // enough to fail.
    return cell.walkable && open_bits(seen.open) == cell.exits && lift == cell.elevator;
}

MineEffects MineWalker::on_step_reply(
    MineRoute route,
    std::size_t idx,
    const std::expected<ajax::MineAjaxOutcome, std::string>& outcome)
{
    // Taken first, because `route` is moved away in several branches below.
    const auto dest = detail::last_cell(route);
    if (!outcome)
    {
        return park(dest, outcome.error());
    }
    if (const auto* error = std::get_if<ajax::Error>(&outcome->reply))
    {
        return step_refused(std::move(route), idx, dest, error->message);
    }
    const auto* move = std::get_if<ajax::Move>(&outcome->reply);
    if (move == nullptr)
    {
        return fail("неожиданный ответ шахты: " + ajax::value(outcome->reply));
    }
    if (!codes)
    {
        phase = phase::Idle{};
        return {effect::PublishState{}};
    }
    // An accepted step ends every run of refusals, so the waits start again from their shortest
    // and a torch may be equipped once more.
    torch_missing_strikes = 0;
    tired_streak = 0;
    wait_ticks = 0;
    equip_fail_streak = 0;
    error_streak = 0;
    torch_tried = false;
    // The position moves before the atlas check, which reads it.
    if (idx < route.size())
    {
        place.x = route[idx].x;
        place.y = route[idx].y;
    }
    if (idx >= route.size() || !atlas_agrees(move->tunnels))
    {
        return park(dest, "атлас не совпал с тоннелем — пересинхронизация");
    }
    const auto secs = move->secs;
    step_cooldown = secs;
    // In a route of three cells, a reply for index 1 cools down towards index 2, and a reply for
    // index 2 ends the route.
    if (idx + 1 < route.size())
    {
        // Also with 0 seconds: the next step then follows at once.
        phase = phase::Cooldown{std::move(route), idx + 1, secs};
        return {effect::Wake{secs}, effect::PublishState{}};
    }
    phase = detail::idle_or_cooldown(secs);
    MineEffects out;
    // Without a journey the end of the route is the arrival. In a journey only the target cell is,
    // and other ends go on to the next leg.
    if (journey == JourneyMode::Off || place == target)
    {
        journey = JourneyMode::Off;
        if (secs > 0)
        {
            // The wake reports the arrival and starts the dig.
            arrival_pending = true;
            out.push_back(effect::Wake{secs});
            out.push_back(effect::PublishState{});
            return out;
        }
        // With no cooldown the arrival is reported now. The phase is already `Idle`, which
        // `settle_idle` needs to schedule a dig.
        out.push_back(effect::Arrived{});
        return settle_idle(std::move(out));
    }
    // One leg of a journey is done.
    if (secs > 0)
    {
        // `continue_journey` adds no wake for its cooldown, so without this one the walk would
        // stay there.
        out.push_back(effect::Wake{secs});
    }
    return continue_journey(secs, std::move(out));
}

// Takes the reply to a step whose walk is being halted. An accepted step still moves `place`, but
// the rest of the route is only kept as `Planned` and no further step is sent.
MineEffects MineWalker::on_halting_reply(
    MineCoord target_cell,
    MineRoute rest,
    const std::expected<ajax::MineAjaxOutcome, std::string>& outcome)
{
    if (!outcome)
    {
        // Whether the step happened is unknown, so `place` is left alone and a resync is asked
        // for.
        phase = phase::Idle{};
        return {effect::Resync{}, effect::PublishState{}};
    }
    const auto* move = std::get_if<ajax::Move>(&outcome->reply);
    if (codes && move != nullptr)
    {
        place.x = target_cell.x;
        place.y = target_cell.y;
        if (!rest.empty())
        {
            phase = phase::Planned{std::move(rest), move->secs};
        }
        else
        {
            // Set even for 0 seconds, as the `Wake` below ends it.
            phase = phase::IdleCooldown{move->secs};
        }
        return {effect::Wake{move->secs}, effect::PublishState{}};
    }
    phase = phase::Idle{};
    return {effect::PublishState{}};
}

// Works out where the ride ended by matching the shown tunnels against the lifts of the next
// level, then goes on with the journey if that is the lift the atlas expects.
MineEffects MineWalker::on_lift_reply(bool up, const std::expected<ajax::MineAjaxOutcome, std::string>& outcome)
{
    if (!outcome)
    {
        return park(std::nullopt, outcome.error());
    }
    if (const auto* shown = std::get_if<ajax::ShowMine>(&outcome->reply))
    {
        if (!codes)
        {
            phase = phase::Idle{};
            return {effect::PublishState{}};
        }
        const auto old_level = place.level;
        // Going up lowers the level number: from 3 it gives 2, and from 1 there is nothing above.
        // At 255 going down would wrap to 0 in the cast, so `has_new` keeps that value from being
        // looked up.
        const bool has_new = up ? old_level >= 2 : old_level < 255;
        const auto new_level = static_cast<std::uint8_t>(up ? old_level - 1 : old_level + 1);
        const auto* level = has_new ? atlas::find_mine_level(*atlas_, place.mine_id, new_level) : nullptr;
        const auto found = level != nullptr ? atlas::locate_on_lift(*level, shown->tunnels) : std::nullopt;
        if (!found)
        {
            // `place` has not been changed yet, and no destination is passed, so the walker goes
            // idle until the resync.
            return park(std::nullopt, "клетка выхода из лифта не опознана — пересинхронизация");
        }
        place.level = new_level;
        place.x = found->first;
        place.y = found->second;
        phase = detail::idle_or_cooldown(shown->secs);
        MineEffects out;
        // Gives the page the new position and tunnels, ahead of any step effect that
        // `continue_journey` may add.
        out.push_back(effect::PatchMinePage{place.x, place.y, place.mine_id, place.level, shown->tunnels});
        if (shown->secs > 0)
        {
            out.push_back(effect::Wake{shown->secs});
        }
        if (journey == JourneyMode::Off)
        {
            out.push_back(effect::PublishState{});
            return out;
        }
        // Looked up with the level that was left, `old_level`, as `place.level` already holds the
        // new one. A missing entry counts as a mismatch.
        const auto expected = atlas::arrival_lift(*atlas_, place.mine_id, old_level, !up);
        if (expected && *expected == *found)
        {
            return continue_journey(shown->secs, std::move(out));
        }
        common::log::warn(
            LOG_TARGET,
            "mine journey: the {} lift from mine {} L{} landed on L{} {}x{}, the lift table expected {} — check its "
            "rows",
            lift_name(up),
            place.mine_id,
            old_level,
            new_level,
            place.x,
            place.y,
            expected ? "Some(" + dt::tuple("", {dt::value(expected->first), dt::value(expected->second)}) + ")"
                     : std::string("None"));
        return fail("Лифт привёз не туда — маршрут остановлен", std::move(out));
    }
    if (const auto* main = std::get_if<ajax::Main>(&outcome->reply))
    {
        // The ride led out of the mine.
        journey = JourneyMode::Off;
        phase = phase::Surfacing{main->secs};
        return {effect::Wake{main->secs}, effect::PublishState{}};
    }
    if (const auto* error = std::get_if<ajax::Error>(&outcome->reply))
    {
        // Only a ride that is part of a walk is retried; a single ride just reports the refusal.
        if (journey != JourneyMode::Walking)
        {
            return fail(error->message);
        }
        // An empty route makes the retry plan the lift leg again.
        std::optional<MineCoord> here;
        if (codes)
        {
            // The current cell serves as destination, so a torch refusal at the lift can still
            // lead to an equip. Without codes there is none, and the refusal can only pause.
            here = MineCoord{place.x, place.y};
        }
        return step_refused({}, 0, here, error->message);
    }
    return fail("неожиданный ответ лифта: " + ajax::value(outcome->reply));
}

} // namespace ruzad_ived::plugins::mines::driver
