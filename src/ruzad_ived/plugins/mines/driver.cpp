/*
 * Runs the mine walker as a state machine: handle takes one event, updates the phase and returns a
 * list of effects that describe what is to happen next. A page supplies the action codes and the
 * position, commands plan or start a route, and ActionDone moves the phase on once an action is
 * answered. Beside the phase, which holds the current route, a journey with its target spans
 * several levels and outlasts single routes. Handlers often hold pointers into the phase, so what
 * they need must be taken out before the phase is assigned. The value functions render phases,
 * stop reasons and effects as debug text.
 */
#include "ruzad_ived/plugins/mines/driver.hpp"

#include <algorithm>
#include <tuple>
#include <type_traits>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "ruzad_ived/plugins/mines/driver_internal.hpp"

namespace ruzad_ived::plugins::mines::driver
{

namespace
{

namespace dt = common::debug_text;

// Both texts go out through refuse, which leaves the walker's state as it was.
constexpr std::string_view BUSY_TEXT = "Дождитесь завершения шага";
constexpr std::string_view NO_MINE_TEXT = "Нет данных шахты — откройте страницу рудника";

// The first button of the id with a code; failing that, the first of the id,
// whose position a later reply may fill.
std::pair<std::string, std::optional<std::size_t>> page_button(const parser::MinePage& page, std::string_view id)
{
    // Position of the first button that has the id but no code. For codes "", "a", "b" under one
    // id the result is "a" at the second button; if all are empty it is "" with the first
    // position; with no such button there is no position either.
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < page.buttons.size(); ++i)
    {
        if (page.buttons[i].id != id)
        {
            continue;
        }
        if (!page.buttons[i].vcode.empty())
        {
            return {page.buttons[i].vcode, i};
        }
        if (!first)
        {
            first = i;
        }
    }
    return {std::string(), first};
}

// Positions count all buttons of the page, so a reply's codes are matched by place in the list,
// not by id. A position that is absent or past the end gives an empty code, which on_elevator
// takes as no lift here.
std::string at_position(const std::vector<std::string>& vcodes, const std::optional<std::size_t>& pos)
{
    return pos && *pos < vcodes.size() ? vcodes[*pos] : std::string();
}

std::string route_value(const MineRoute& route)
{
    return dt::value(route);
}

std::string tunnels_value(const parser::TunnelGrid& grid)
{
    return dt::value(grid);
}

std::string dir_name(MineDir dir)
{
    switch (dir)
    {
        case MineDir::Up:
            return "Up";
        case MineDir::Down:
            return "Down";
        case MineDir::Left:
            return "Left";
        case MineDir::Right:
            return "Right";
    }
    // Reached only by a number outside the enum.
    return "Up";
}

std::string finding_value(const findings::DiggFinding& finding)
{
    return dt::record("DiggFinding", {{"name", dt::value(finding.name)}, {"amount", dt::value(finding.amount)}});
}

std::string place_fields(std::uint8_t mine_id, std::uint8_t level, std::uint8_t x, std::uint8_t y)
{
    return fmt::format("mine_id: {}, level: {}, x: {}, y: {}", mine_id, level, x, y);
}

} // namespace

MineCodes codes_from_page(const parser::MinePage& page)
{
    MineCodes codes{.dir_vcodes = page.dir_vcodes, .pg_id = page.pg_id};
    // Code and position come from the same lookup: the code serves until the next reply, the
    // position finds its successor in that reply.
    std::tie(codes.elevup_vcode, codes.elevup_pos) = page_button(page, "elevup");
    std::tie(codes.elevdown_vcode, codes.elevdown_pos) = page_button(page, "elevdown");
    std::tie(codes.digg_vcode, codes.digg_pos) = page_button(page, "digg");
    return codes;
}

std::string value(const MinePhase& phase)
{
    // One overload for each phase; std::visit does not compile if a phase lacks one. Phases
    // without data are written as a bare name, the others as a record of their fields.
    struct Visitor
    {
        std::string operator()(const phase::Idle&) const
        {
            return "Idle";
        }

        std::string operator()(const phase::IdleCooldown& p) const
        {
            return dt::record("IdleCooldown", {{"secs", dt::value(p.secs)}});
        }

        std::string operator()(const phase::Planned& p) const
        {
            return dt::record(
                "Planned",
                {{"route", route_value(p.route)}, {"cooldown_secs", dt::value(p.cooldown_secs)}});
        }

        std::string operator()(const phase::WaitingPage& p) const
        {
            return dt::record("WaitingPage", {{"dest", parser::value(p.dest)}, {"resume", dt::value(p.resume)}});
        }

        std::string operator()(const phase::Stepping& p) const
        {
            return dt::record("Stepping", {{"route", route_value(p.route)}, {"idx", dt::value(p.idx)}});
        }

        std::string operator()(const phase::Cooldown& p) const
        {
            return dt::record(
                "Cooldown",
                {{"route", route_value(p.route)}, {"idx", dt::value(p.idx)}, {"secs", dt::value(p.secs)}});
        }

        std::string operator()(const phase::PausedCaptcha& p) const
        {
            return dt::record("PausedCaptcha", {{"route", route_value(p.route)}, {"idx", dt::value(p.idx)}});
        }

        std::string operator()(const phase::PausedError& p) const
        {
            return dt::record(
                "PausedError",
                {{"route", route_value(p.route)}, {"idx", dt::value(p.idx)}, {"message", dt::value(p.message)}});
        }

        std::string operator()(const phase::Halting& p) const
        {
            return dt::record("Halting", {{"target", parser::value(p.target)}, {"rest", route_value(p.rest)}});
        }

        std::string operator()(const phase::Riding& p) const
        {
            return dt::record("Riding", {{"up", dt::value(p.up)}});
        }

        std::string operator()(const phase::Surfacing& p) const
        {
            return dt::record("Surfacing", {{"secs", dt::value(p.secs)}});
        }

        std::string operator()(const phase::Digging& p) const
        {
            return dt::record("Digging", {{"route", route_value(p.route)}});
        }

        std::string operator()(const phase::EquipingPickaxe&) const
        {
            return "EquipingPickaxe";
        }

        std::string operator()(const phase::EquipingTorch& p) const
        {
            return dt::record("EquipingTorch", {{"dest", parser::value(p.dest)}});
        }

        std::string operator()(const phase::Error& p) const
        {
            return dt::record("Error", {{"message", dt::value(p.message)}});
        }
    };

    return std::visit(Visitor{}, phase);
}

std::string value(const MineStopReason& reason)
{
    struct Visitor
    {
        std::string operator()(const stop::NoPickaxe&) const
        {
            return "NoPickaxe";
        }

        std::string operator()(const stop::InventoryOpenFailed& r) const
        {
            return dt::record(
                "InventoryOpenFailed",
                {{"attempts", dt::value(r.attempts)}, {"reason", dt::value(r.reason)}});
        }

        std::string operator()(const stop::NoLicence&) const
        {
            return "NoLicence";
        }

        std::string operator()(const stop::NotInMine&) const
        {
            return "NotInMine";
        }

        std::string operator()(const stop::Overweight&) const
        {
            return "Overweight";
        }
    };

    return std::visit(Visitor{}, reason);
}

std::string value(const MineEffect& effect)
{
    struct Visitor
    {
        std::string operator()(const effect::Step& e) const
        {
            return dt::record(
                "Step",
                {{"dir", dir_name(e.dir)}, {"pg_id", dt::value(e.pg_id)}, {"vcode", dt::value(e.vcode)}});
        }

        std::string operator()(const effect::Elevator& e) const
        {
            return dt::record(
                "Elevator",
                {{"up", dt::value(e.up)}, {"pg_id", dt::value(e.pg_id)}, {"vcode", dt::value(e.vcode)}});
        }

        std::string operator()(const effect::Digg& e) const
        {
            return dt::record("Digg", {{"pg_id", dt::value(e.pg_id)}, {"vcode", dt::value(e.vcode)}});
        }

        std::string operator()(const effect::Findings& e) const
        {
            // The findings have no shared renderer, so each is turned into text first and the list
            // is put in brackets by hand. The doubled braces in the format come out as single
            // ones, as in "DugNothing { mine_id: 1, level: 2, x: 9, y: 5 }" below.
            std::vector<std::string> items;
            for (const auto& finding : e.findings)
            {
                items.push_back(finding_value(finding));
            }
            return fmt::format(
                "Findings {{ {}, findings: [{}] }}",
                place_fields(e.mine_id, e.level, e.x, e.y),
                fmt::join(items, ", "));
        }

        std::string operator()(const effect::DugNothing& e) const
        {
            return fmt::format("DugNothing {{ {} }}", place_fields(e.mine_id, e.level, e.x, e.y));
        }

        std::string operator()(const effect::PatchMinePage& e) const
        {
            return dt::record(
                "PatchMinePage",
                {{"x", dt::value(e.x)},
                 {"y", dt::value(e.y)},
                 {"mine_id", dt::value(e.mine_id)},
                 {"level", dt::value(e.level)},
                 {"tunnels", tunnels_value(e.tunnels)}});
        }

        std::string operator()(const effect::Wake& e) const
        {
            return dt::record("Wake", {{"secs", dt::value(e.secs)}});
        }

        std::string operator()(const effect::Resync&) const
        {
            return "Resync";
        }

        std::string operator()(const effect::EquipPickaxe&) const
        {
            return "EquipPickaxe";
        }

        std::string operator()(const effect::EquipTorch&) const
        {
            return "EquipTorch";
        }

        std::string operator()(const effect::OutOfTorches&) const
        {
            return "OutOfTorches";
        }

        std::string operator()(const effect::TiredWait& e) const
        {
            return dt::tuple("TiredWait", {dt::value(e.message)});
        }

        std::string operator()(const effect::Stop& e) const
        {
            // Calls the overload for stop reasons, so the reason's own fields appear inside
            // Stop(…).
            return dt::tuple("Stop", {value(e.reason)});
        }

        std::string operator()(const effect::AutoReturn&) const
        {
            return "AutoReturn";
        }

        std::string operator()(const effect::PublishState&) const
        {
            return "PublishState";
        }

        std::string operator()(const effect::Arrived&) const
        {
            return "Arrived";
        }

        std::string operator()(const effect::Failed& e) const
        {
            return dt::tuple("Failed", {dt::value(e.message)});
        }

        std::string operator()(const effect::Notice& e) const
        {
            return dt::tuple("Notice", {dt::value(e.message)});
        }

        std::string operator()(const effect::EquipResync&) const
        {
            return "EquipResync";
        }
    };

    return std::visit(Visitor{}, effect);
}

// Uses the shared built-in atlas, which is parsed here if nothing has asked for it before.
MineWalker::MineWalker()
    : MineWalker(atlas::mine_atlas())
{}

// Only the address is kept, so the atlas must outlive the walker.
MineWalker::MineWalker(const atlas::MineAtlas& atlas)
    : atlas_(&atlas)
{}

MineEffects MineWalker::handle(MineEvent event)
{
    // Only a command, a page or a reply cancels an arrival waiting out its
    // cooldown; timers, settings and equip answers keep it.
    const bool keeps_arrival =
        std::holds_alternative<event::SetAutoMine>(event) || std::holds_alternative<event::PickaxeEquipped>(event) ||
        std::holds_alternative<event::SetAutoTorch>(event) || std::holds_alternative<event::TorchesChanged>(event) ||
        std::holds_alternative<event::TorchEquipped>(event) || std::holds_alternative<event::WaitElapsed>(event) ||
        std::holds_alternative<event::Captcha>(event) || std::holds_alternative<event::WeightReport>(event) ||
        std::holds_alternative<event::StateAsked>(event);
    if (!keeps_arrival)
    {
        // Cleared before the event is handled, so that on_page can set the flag again for the same
        // event and have it last until the wait ends.
        arrival_pending = false;
    }
    // Picks the handler by event type at compile time. The last branch is meant for WeightReport,
    // and an event type added without a branch of its own would fall into it too.
    return std::visit(
        [this](auto& e) -> MineEffects {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, event::Page>)
                return on_page(e.page);
            else if constexpr (std::is_same_v<E, event::PageLeft>)
                return on_page_left();
            else if constexpr (std::is_same_v<E, event::WalkTo>)
                return on_walk_to(e.x, e.y);
            else if constexpr (std::is_same_v<E, event::WalkToLevel>)
                return on_walk_to_level(e);
            else if constexpr (std::is_same_v<E, event::StartWalk>)
                return on_start_walk();
            else if constexpr (std::is_same_v<E, event::ResumeWalk>)
                return on_resume_walk();
            else if constexpr (std::is_same_v<E, event::CancelWalk>)
                return on_cancel_walk();
            else if constexpr (std::is_same_v<E, event::Elevator>)
                return on_elevator(e.up);
            else if constexpr (std::is_same_v<E, event::Digg>)
                return dig_command(false);
            else if constexpr (std::is_same_v<E, event::AutoDigg>)
                return dig_command(true);
            else if constexpr (std::is_same_v<E, event::ActionDone>)
                return on_action_done(e.outcome);
            else if constexpr (std::is_same_v<E, event::SetAutoMine>)
                return on_set_auto_mine(e.on);
            else if constexpr (std::is_same_v<E, event::PickaxeEquipped>)
                return on_pickaxe_equipped(e.outcome);
            else if constexpr (std::is_same_v<E, event::SetAutoTorch>)
            {
                auto_torch = e.on;
                // Switching the option, either way, starts the count of torch strikes afresh, as
                // does a change in the torches below.
                torch_missing_strikes = 0;
                return {effect::PublishState{}};
            }
            else if constexpr (std::is_same_v<E, event::TorchesChanged>)
            {
                torch_missing_strikes = 0;
                return {effect::PublishState{}};
            }
            else if constexpr (std::is_same_v<E, event::TorchEquipped>)
                return on_torch_equipped(e.outcome);
            else if constexpr (std::is_same_v<E, event::WaitElapsed>)
                return on_wait_elapsed();
            else if constexpr (std::is_same_v<E, event::Captcha>)
                return on_captcha(e.on);
            else if constexpr (std::is_same_v<E, event::NotInMine>)
                return on_not_in_mine();
            else if constexpr (std::is_same_v<E, event::StateAsked>)
                return {};
            else
                return on_weight_report(e);
        },
        event);
}

// Turns a command down without touching phase, journey or counters, so a walk in progress goes on.
// There is no PublishState because nothing has changed.
MineEffects MineWalker::refuse(std::string text)
{
    return {effect::Failed{std::move(text)}};
}

// Ends the journey and replaces the phase, so the route in it is lost; refuse is for cases where
// it must survive. Effects already gathered in out stay in front of the failure.
MineEffects MineWalker::fail(std::string text, MineEffects out)
{
    journey = JourneyMode::Off;
    // Copies the text here because the next line moves it away.
    phase = phase::Error{text};
    out.push_back(effect::Failed{std::move(text)});
    out.push_back(effect::PublishState{});
    return out;
}

// The cooldown stored in the present phase, 0 for phases not named here, even for Surfacing with
// its own seconds. Callers read it before they assign a new phase, or the remaining wait would be
// lost.
std::uint16_t MineWalker::pending_cooldown() const
{
    if (const auto* p = std::get_if<phase::IdleCooldown>(&phase))
        return p->secs;
    if (const auto* p = std::get_if<phase::Planned>(&phase))
        return p->cooldown_secs;
    if (const auto* p = std::get_if<phase::Cooldown>(&phase))
        return p->secs;
    return 0;
}

// Phases that wait for an answer or for the way out to end. Cooldown, PausedCaptcha, PausedError
// and WaitingPage are not among them, so a new walk command may replace those.
bool MineWalker::busy() const
{
    return std::holds_alternative<phase::Stepping>(phase) || std::holds_alternative<phase::Halting>(phase) ||
           std::holds_alternative<phase::Riding>(phase) || std::holds_alternative<phase::Surfacing>(phase) ||
           std::holds_alternative<phase::Digging>(phase) || std::holds_alternative<phase::EquipingPickaxe>(phase) ||
           std::holds_alternative<phase::EquipingTorch>(phase);
}

// Resets what belongs to one walk. The torch strikes and pickaxe_tried are not part of it.
void MineWalker::clear_walk_counters()
{
    tired_streak = 0;
    wait_ticks = 0;
    equip_fail_streak = 0;
    error_streak = 0;
    torch_tried = false;
}

// Leaves the phase alone, so a dig already sent still meets its reply in Digging.
void MineWalker::stop_auto_mine()
{
    auto_mine = false;
    pickaxe_tried = false;
    no_dig_notice = false;
}

MineEffects MineWalker::on_walk_to(std::uint8_t x, std::uint8_t y)
{
    if (busy())
    {
        return refuse(std::string(BUSY_TEXT));
    }
    if (!codes)
    {
        return refuse(std::string(NO_MINE_TEXT));
    }
    // Must come before fail or the new phase overwrites the cooldown.
    const auto secs = pending_cooldown();
    journey = JourneyMode::Off;
    // Starts from the walker's own place on the current level. An empty path means that the target
    // is the cell already stood on.
    auto path = path::path_from_page(*atlas_, place, MineCoord{x, y});
    if (!path)
    {
        return fail(std::move(path.error()));
    }
    clear_walk_counters();
    if (!path->empty())
    {
        // The route is only planned here; StartWalk sets it going. With 5 seconds left and a path
        // of two cells, the plan holds both cells and the 5 seconds.
        phase = phase::Planned{std::move(*path), secs};
    }
    else
    {
        phase = detail::idle_or_cooldown(secs);
    }
    return {effect::PublishState{}};
}

MineEffects MineWalker::on_walk_to_level(const event::WalkToLevel& walk)
{
    if (busy())
    {
        return refuse(std::string(BUSY_TEXT));
    }
    if (!codes)
    {
        return refuse(std::string(NO_MINE_TEXT));
    }
    // Handled before the scan check, so a walk within the level remains possible during a scan.
    // on_walk_to also ends any journey that was planned.
    if (walk.level == place.level)
    {
        return on_walk_to(walk.x, walk.y);
    }
    if (scan_active)
    {
        return refuse("Маршрут на другой уровень недоступен во время разведки");
    }
    clear_walk_counters();
    const auto secs = pending_cooldown();
    journey = JourneyMode::Planned;
    // Takes the mine from the current place; on_page compares that id with each new page and drops
    // the journey when the mine differs.
    target = MinePlace{.x = walk.x, .y = walk.y, .mine_id = place.mine_id, .level = walk.level};
    return continue_journey(secs);
}

MineEffects MineWalker::on_start_walk()
{
    auto* planned = std::get_if<phase::Planned>(&phase);
    if (planned == nullptr)
    {
        return {};
    }
    // Only a journey across levels changes mode. For a walk on one level the journey is Off and
    // stays so.
    if (journey == JourneyMode::Planned)
    {
        journey = JourneyMode::Walking;
    }
    // Route and seconds are taken out first, because planned points into the phase that is
    // replaced below.
    auto route = std::move(planned->route);
    const auto secs = planned->cooldown_secs;
    // The captcha goes before the cooldown. The seconds are not carried along: once the captcha is
    // gone, on_captcha follows the route from index 0.
    if (captcha)
    {
        phase = phase::PausedCaptcha{std::move(route), 0};
        return {effect::PublishState{}};
    }
    if (secs == 0)
    {
        return follow_route(std::move(route), 0);
    }
    // The wake asked for when this cooldown became known starts the walk.
    phase = phase::Cooldown{std::move(route), 0, secs};
    return {effect::PublishState{}};
}

MineEffects MineWalker::on_resume_walk()
{
    // Only a walk paused by an error can be resumed by hand; in other phases the command does
    // nothing.
    auto* paused = std::get_if<phase::PausedError>(&phase);
    if (paused == nullptr)
    {
        return {};
    }
    // Gives the retries a fresh start, while the equipment state, equip_fail_streak and
    // torch_tried, is kept.
    error_streak = 0;
    wait_ticks = 0;
    tired_streak = 0;
    // Moved out before the phase is replaced. The index is kept, so the walk goes on at the cell
    // where it stopped and not at the start of the route.
    auto route = std::move(paused->route);
    const auto idx = paused->idx;
    if (captcha)
    {
        phase = phase::PausedCaptcha{std::move(route), idx};
        return {effect::PublishState{}};
    }
    return follow_route(std::move(route), idx);
}

MineEffects MineWalker::on_cancel_walk()
{
    error_streak = 0;
    wait_ticks = 0;
    tired_streak = 0;
    // Cancelling a walking journey only takes it back to Planned, with its target kept. A second
    // cancel finds it Planned and turns it Off.
    const bool was_walking = journey == JourneyMode::Walking;
    journey = was_walking ? JourneyMode::Planned : JourneyMode::Off;
    // Read now, since the branches below replace the phase and continue_journey still needs the
    // wait.
    const auto secs = pending_cooldown();

    if (auto* p = std::get_if<phase::Planned>(&phase))
    {
        phase = detail::idle_or_cooldown(p->cooldown_secs);
    }
    else if (auto* p = std::get_if<phase::Stepping>(&phase))
    {
        // The step already sent still gets its reply.
        if (p->idx < p->route.size())
        {
            // The cell at idx is the one whose reply is awaited, so it becomes the halting target
            // and the rest begins after it. For route A, B, C with idx 1 the target is B and the
            // rest is C. Both are copied before the assignment destroys the route.
            const MineCoord target_cell = p->route[p->idx];
            MineRoute rest(p->route.begin() + static_cast<std::ptrdiff_t>(p->idx) + 1, p->route.end());
            phase = phase::Halting{target_cell, std::move(rest)};
        }
        else
        {
            phase = phase::Idle{};
        }
    }
    else if (auto* p = std::get_if<phase::Cooldown>(&phase))
    {
        // In a cooldown the cell at idx has not been sent yet, so it stays in the rest: route A,
        // B, C with idx 1 leaves B, C. The minimum keeps the start of the range from passing the
        // end of the route.
        const auto from = std::min(p->idx, p->route.size());
        MineRoute rest(p->route.begin() + static_cast<std::ptrdiff_t>(from), p->route.end());
        if (rest.empty())
        {
            phase = detail::idle_or_cooldown(p->secs);
        }
        else
        {
            // The remaining cells become a plan under the same cooldown, so StartWalk can take the
            // walk up again.
            phase = phase::Planned{std::move(rest), p->secs};
        }
    }
    else if (
        std::holds_alternative<phase::Halting>(phase) || std::holds_alternative<phase::Riding>(phase) ||
        std::holds_alternative<phase::Surfacing>(phase) || std::holds_alternative<phase::Digging>(phase) ||
        std::holds_alternative<phase::EquipingPickaxe>(phase))
    {
        // An action in flight keeps its phase until its answer.
    }
    else
    {
        // A paused or waiting walk gives up its route here, unlike one in Stepping or Cooldown,
        // whose remaining cells are kept.
        phase = phase::Idle{};
    }

    // The journey is now Planned but the phase holds no route for it, so continue_journey takes
    // over with the cooldown read at the top.
    if (was_walking && detail::is_idle(phase))
    {
        return continue_journey(secs);
    }
    return {effect::PublishState{}};
}

MineEffects MineWalker::on_elevator(bool up)
{
    // IdleCooldown is refused as well, so after an action the lift has to wait until the phase is
    // Idle again.
    if (!std::holds_alternative<phase::Idle>(phase) && !std::holds_alternative<phase::Planned>(phase))
    {
        return refuse("Лифт недоступен во время движения");
    }
    if (captcha)
    {
        return refuse("Сначала пройдите проверку капчи");
    }
    if (!codes)
    {
        return refuse(std::string(NO_MINE_TEXT));
    }
    const auto& code = up ? codes->elevup_vcode : codes->elevdown_vcode;
    // Empty when the page had no such button with a code, or when the latest reply gave none at
    // its position.
    if (code.empty())
    {
        return refuse("Лифт недоступен на этой клетке");
    }
    // A ride ordered by hand ends a journey, and the new phase drops a planned route.
    journey = JourneyMode::Off;
    phase = phase::Riding{up};
    return {effect::Elevator{up, codes->pg_id, code}, effect::PublishState{}};
}

// Fits the walker to a fresh page in three steps: note where the old phase was heading, take over
// codes and place, then find the way again from the new place. The order matters, since the later
// steps overwrite what the earlier ones read.
MineEffects MineWalker::on_page(const parser::MinePage& page)
{
    // Level 0 means no mine position, so the codes go and commands that need them are refused.
    if (page.level == 0)
    {
        codes.reset();
        const bool was_off = journey == JourneyMode::Off;
        journey = JourneyMode::Off;
        // A single-level walk that waits for its page keeps waiting. Anything else becomes Idle, a
        // waiting journey too, which is why was_off is read before the journey is switched off.
        if (!(std::holds_alternative<phase::WaitingPage>(phase) && was_off))
        {
            phase = phase::Idle{};
        }
        return {effect::PublishState{}};
    }

    // Only the final cell of the old route is kept, since the page may show the walker somewhere
    // else. resume tells a walk under way, which goes on by itself, from a planned or halted one,
    // which comes back as a plan. A phase with no branch below leaves no destination.
    std::optional<MineCoord> dest;
    bool resume = false;
    if (const auto* p = std::get_if<phase::Planned>(&phase))
    {
        dest = detail::last_cell(p->route);
    }
    else if (const auto* p = std::get_if<phase::WaitingPage>(&phase))
    {
        dest = p->dest;
        resume = p->resume;
    }
    else if (const auto* p = std::get_if<phase::Stepping>(&phase))
    {
        dest = detail::last_cell(p->route);
        resume = true;
    }
    else if (const auto* p = std::get_if<phase::Cooldown>(&phase))
    {
        dest = detail::last_cell(p->route);
        resume = true;
    }
    else if (const auto* p = std::get_if<phase::PausedCaptcha>(&phase))
    {
        dest = detail::last_cell(p->route);
        resume = true;
    }
    else if (const auto* p = std::get_if<phase::PausedError>(&phase))
    {
        dest = detail::last_cell(p->route);
        resume = true;
    }
    else if (const auto* p = std::get_if<phase::Halting>(&phase))
    {
        dest = detail::last_cell(p->rest);
    }
    else if (const auto* p = std::get_if<phase::EquipingTorch>(&phase))
    {
        dest = p->dest;
        resume = true;
    }

    // Saved before the page's values replace them; an action in flight needs both further down.
    const bool had_codes = codes.has_value();
    const MinePlace old_place = place;
    codes = codes_from_page(page);
    place = MinePlace{.x = page.x, .y = page.y, .mine_id = page.mine_id, .level = page.level};

    const auto cd = page.cooldown_sec;
    MineEffects out;
    if (cd > 0)
    {
        // This wake serves whichever phase is chosen below; the branches that store cd do not ask
        // for another.
        out.push_back(effect::Wake{cd});
    }

    if (journey != JourneyMode::Off)
    {
        // The target belongs to another mine, so its cell means nothing here and the journey ends.
        if (page.mine_id != target.mine_id)
        {
            journey = JourneyMode::Off;
            phase = detail::idle_or_cooldown(cd);
            return settle_idle(std::move(out));
        }
        // These phases still expect a reply, and replacing one would make on_action_done discard
        // it. The page then gives only new codes, and the phase stays.
        const bool in_flight =
            std::holds_alternative<phase::Stepping>(phase) || std::holds_alternative<phase::Halting>(phase) ||
            std::holds_alternative<phase::Riding>(phase) || std::holds_alternative<phase::Digging>(phase);
        if (!in_flight)
        {
            return continue_journey(cd, std::move(out));
        }
        // While an action is in flight the walker's own position wins.
        if (had_codes)
        {
            // Without codes from before there was no page in hand and no current position to
            // restore, so the page's place stands.
            place = old_place;
        }
        out.push_back(effect::PublishState{});
        return out;
    }

    if (dest)
    {
        // The destination is a bare cell, looked up on whatever level the page shows.
        auto path = path::path_from_page(*atlas_, place, *dest);
        if (!path)
        {
            phase = phase::Error{path.error()};
            out.push_back(effect::Failed{path.error()});
        }
        else if (!path->empty() && resume)
        {
            if (captcha)
            {
                // The captcha is tested before the cooldown, and the new route starts at index 0
                // because it begins at the present place.
                phase = phase::PausedCaptcha{std::move(*path), 0};
            }
            else if (cd > 0)
            {
                phase = phase::Cooldown{std::move(*path), 0, cd};
            }
            else
            {
                return follow_route(std::move(*path), 0, std::move(out));
            }
        }
        else if (!path->empty())
        {
            phase = phase::Planned{std::move(*path), cd};
        }
        else
        {
            // The walker already stands on the destination. Only a walk under way reports Arrived,
            // and only after the cooldown: with cd 4 the flag is set, Wake asks for 4 seconds and
            // on_wait_elapsed sends the effect. A plan that ends where it began just disappears.
            if (resume)
            {
                if (cd > 0)
                {
                    arrival_pending = true;
                }
                else
                {
                    out.push_back(effect::Arrived{});
                }
            }
            phase = detail::idle_or_cooldown(cd);
        }
    }
    else
    {
        phase = detail::idle_or_cooldown(cd);
    }
    // Planned, Cooldown, PausedCaptcha and Error also come through here, so settle_idle is called
    // with phases other than the idle ones.
    return settle_idle(std::move(out));
}

MineEffects MineWalker::on_page_left()
{
    // From here until the next page, commands that need codes are refused. The attempts at
    // equipment and the retry counts are forgotten too, but tired_streak is kept.
    codes.reset();
    pickaxe_tried = false;
    wait_ticks = 0;
    equip_fail_streak = 0;
    error_streak = 0;
    torch_tried = false;

    // Reduces a route to its last cell, which is all that on_page needs to find the way again. The
    // new phase is complete before it is assigned, so reading a route that lives in the old one is
    // allowed.
    const auto waiting = [](const MineRoute& route, bool resume) -> MinePhase {
        if (route.empty())
        {
            return phase::Idle{};
        }
        return phase::WaitingPage{route.back(), resume};
    };

    if (journey != JourneyMode::Off)
    {
        // The journey comes before the phase's own route, which covers at most the present level.
        // The cell stored is the final target even if it lies on another level; on_page goes on
        // from target and not from this cell.
        phase = phase::WaitingPage{MineCoord{target.x, target.y}, journey == JourneyMode::Walking};
    }
    else if (const auto* p = std::get_if<phase::Planned>(&phase))
    {
        phase = waiting(p->route, false);
    }
    else if (const auto* p = std::get_if<phase::Stepping>(&phase))
    {
        phase = waiting(p->route, true);
    }
    else if (const auto* p = std::get_if<phase::Cooldown>(&phase))
    {
        phase = waiting(p->route, true);
    }
    else if (const auto* p = std::get_if<phase::PausedCaptcha>(&phase))
    {
        phase = waiting(p->route, true);
    }
    else if (const auto* p = std::get_if<phase::PausedError>(&phase))
    {
        phase = waiting(p->route, true);
    }
    else if (std::holds_alternative<phase::WaitingPage>(phase))
    {}
    else if (const auto* p = std::get_if<phase::EquipingTorch>(&phase))
    {
        // Equipping a torch interrupts a walk, so its destination is kept and the walk resumes
        // with the page.
        phase = phase::WaitingPage{p->dest, true};
    }
    else
    {
        // Rides, digs and halted steps are forgotten. Their late replies then find no matching
        // phase in on_action_done and have no effect.
        phase = phase::Idle{};
    }
    return {effect::PublishState{}};
}

MineEffects MineWalker::on_not_in_mine()
{
    // Automation with no page in hand is stopped with its reason. The test for codes keeps this
    // from ending it while a mine page is still held.
    if ((auto_mine || scan_active) && !codes)
    {
        journey = JourneyMode::Off;
        stop_auto_mine();
        phase = phase::Idle{};
        return {effect::Stop{stop::NotInMine{}}, effect::PublishState{}};
    }
    // Outside automation only a walk waiting for its page has something to lose; in other phases
    // the event is ignored.
    if (std::holds_alternative<phase::WaitingPage>(phase))
    {
        return fail("Маршрут по шахте остановлен: вы не в шахте.");
    }
    return {};
}

// The event does not say which wait has ended, so the current phase decides. A wake that comes
// late, for instance in Stepping or Digging, does nothing.
MineEffects MineWalker::on_wait_elapsed()
{
    if (std::holds_alternative<phase::IdleCooldown>(phase))
    {
        // Set before the calls below, so that they start from Idle and not from a cooldown that is
        // over.
        phase = phase::Idle{};
        if (journey != JourneyMode::Off)
        {
            return continue_journey(0);
        }
        MineEffects out;
        // The delayed arrival goes out first, ahead of the effects of a dig that may start at
        // once.
        if (arrival_pending)
        {
            arrival_pending = false;
            out.push_back(effect::Arrived{});
        }
        auto dig = try_auto_dig();
        // An empty list means that no dig was started; only then is no_dig_check asked, and the
        // state published here.
        if (!dig.empty())
        {
            return detail::append(std::move(out), std::move(dig));
        }
        out = detail::append(std::move(out), no_dig_check());
        out.push_back(effect::PublishState{});
        return out;
    }
    if (auto* p = std::get_if<phase::Planned>(&phase))
    {
        // A further wake for the same plan changes nothing, so nothing is published.
        if (p->cooldown_secs == 0)
        {
            return {};
        }
        // The plan stays as it is and does not start; a later StartWalk now sets off without a
        // wait.
        p->cooldown_secs = 0;
        return {effect::PublishState{}};
    }
    if (auto* p = std::get_if<phase::Cooldown>(&phase))
    {
        auto route = std::move(p->route);
        const auto idx = p->idx;
        // The captcha may have come up during the wait, so it is looked at again before the next
        // step.
        if (captcha)
        {
            phase = phase::PausedCaptcha{std::move(route), idx};
            return {effect::PublishState{}};
        }
        return follow_route(std::move(route), idx);
    }
    if (auto* p = std::get_if<phase::PausedError>(&phase))
    {
        return retry_check(p->route, p->idx, p->message);
    }
    // This phase ends by the timer: on_action_done has no branch for it, so the position is asked
    // for again with Resync.
    if (std::holds_alternative<phase::Surfacing>(phase))
    {
        phase = phase::Idle{};
        return {effect::Resync{}, effect::PublishState{}};
    }
    return {};
}

MineEffects MineWalker::on_set_auto_mine(bool on)
{
    // Repeating the present setting has no effect, so it cannot set off a second dig.
    if (on == auto_mine)
    {
        return {};
    }
    if (!on)
    {
        stop_auto_mine();
        return {effect::PublishState{}};
    }
    auto_mine = true;
    // The option stays on although nothing can be dug yet; AutoReturn goes out because there is no
    // mine page to work from.
    if (!codes)
    {
        return {effect::AutoReturn{}, effect::PublishState{}};
    }
    // In other phases only the flag is set. After an IdleCooldown, for example, on_wait_elapsed
    // makes the first attempt to dig.
    if (!std::holds_alternative<phase::Idle>(phase))
    {
        return {effect::PublishState{}};
    }
    auto dig = try_auto_dig();
    if (!dig.empty())
    {
        return dig;
    }
    auto out = no_dig_check();
    out.push_back(effect::PublishState{});
    return out;
}

MineEffects MineWalker::on_captcha(bool on)
{
    captcha = on;
    // Setting the flag interrupts nothing: a step in flight still gets its reply, and the places
    // that would start or continue a walk check the flag themselves.
    if (on)
    {
        return {};
    }
    if (std::holds_alternative<phase::Idle>(phase))
    {
        return try_auto_dig();
    }
    // Continues at the stored index, so the cells already walked are not repeated.
    if (auto* p = std::get_if<phase::PausedCaptcha>(&phase))
    {
        auto route = std::move(p->route);
        const auto idx = p->idx;
        return follow_route(std::move(route), idx);
    }
    return {};
}

MineEffects MineWalker::on_action_done(const std::expected<ajax::MineAjaxOutcome, std::string>& outcome)
{
    // The codes are renewed before the reply is handled, so the handler sees the new ones. A
    // parsed reply counts even if it is a refusal, and a code absent from it becomes empty. pg_id
    // and the button positions stay those of the page; after the page was left there is nothing to
    // renew.
    if (outcome && codes)
    {
        codes->dir_vcodes = outcome->dir_vcodes;
        codes->elevup_vcode = at_position(outcome->button_vcodes, codes->elevup_pos);
        codes->elevdown_vcode = at_position(outcome->button_vcodes, codes->elevdown_pos);
        codes->digg_vcode = at_position(outcome->button_vcodes, codes->digg_pos);
    }
    if (auto* p = std::get_if<phase::Stepping>(&phase))
    {
        // Moved out first, because p points into the phase that the handler may replace.
        auto route = std::move(p->route);
        return on_step_reply(std::move(route), p->idx, outcome);
    }
    if (auto* p = std::get_if<phase::Halting>(&phase))
    {
        auto rest = std::move(p->rest);
        // The target is the cell of the step already sent when the walk was cancelled; the rest is
        // what remained behind it.
        return on_halting_reply(p->target, std::move(rest), outcome);
    }
    if (const auto* p = std::get_if<phase::Riding>(&phase))
    {
        return on_lift_reply(p->up, outcome);
    }
    if (auto* p = std::get_if<phase::Digging>(&phase))
    {
        auto route = std::move(p->route);
        return on_dig_reply(std::move(route), outcome);
    }
    // Late replies after a cancel or a page change.
    return {};
}

} // namespace ruzad_ived::plugins::mines::driver
