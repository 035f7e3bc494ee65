/*
 * Runs two siege steps of a sequence. await_siege checks the recorded chat announcement on each
 * pass and, less often, the tower page, until one of them shows the siege or the time runs out.
 * join_city_defence files the application, switches the step's battle groups on, hands over to
 * run_auto_siege and then undoes its own switches. The wait helpers may hand back a finished
 * StepOutcome, which ends the step at once.
 */
#include "rozuz_ovezoz/plugins/auto_siege/steps.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/auto_siege.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/records/heard.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/settings/feature_edits.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/auto_siege/catalog.hpp"
#include "ruzad_ived/plugins/auto_siege/page/building_object.hpp"

namespace rozuz_ovezoz::plugins::auto_siege
{

namespace
{

namespace catalog = ruzad_ived::plugins::auto_siege::catalog;
namespace edits = settings::feature_edits;
using ruzad_ived::page::PageKind;

constexpr std::string_view UNKNOWN_TARGET = "неизвестная цель осады";

std::uint64_t wall_ms()
{
    return proxy_state::request_window::unix_now_ms();
}

// The tower shows the request button.
bool takes_applications(const proxy::self_fetch::FetchOutcome& fetched)
{
    // The page kind is checked before the body is parsed as a tower. A missing tower, a missing
    // addRequest action and an empty one all count as closed.
    if (!fetched.page || fetched.page->variant != PageKind::Variant::CityDef)
    {
        return false;
    }
    const auto tower = ruzad_ived::plugins::auto_siege::page::building_object::parse_obj_info(fetched.body);
    if (!tower)
    {
        return false;
    }
    const auto add = ruzad_ived::page::object_action(tower->actions, "addRequest");
    return add && !add->empty();
}

std::optional<rozuz_ovezoz::records::character_key::CharacterKey> active_key(
    const sequences::ports::SequencePorts& ports)
{
    if (!ports.player)
    {
        return std::nullopt;
    }
    // No player port and no loaded settings both give nullopt, so two such answers compare equal
    // in join_city_defence.
    const auto inner = settings::lock_player_settings(*ports.player);
    return *inner ? std::optional((*inner)->puid) : std::nullopt;
}

} // namespace

std::string await_detail(std::string_view name, std::uint64_t siege_at, std::uint64_t now_ms)
{
    if (now_ms < siege_at)
    {
        // Adding 59999 before the division rounds up: 60001 ms left gives 2, 60000 gives 1, and
        // even 1 ms gives 1, so the text never says 0 minutes.
        const std::uint64_t minutes = (siege_at - now_ms + 59999) / 60000;
        return fmt::format("{}: жду объявления, осада через {} мин", name, minutes);
    }
    return fmt::format("{}: жду объявления осады", name);
}

StepOutcome await_siege(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::AwaitSiege& step,
    SiegeHeardSlot& heard)
{
    // The target indexes SIEGE_KINDS below, so a value past the table has to end the step here.
    if (step.target >= catalog::SIEGE_KINDS.size())
    {
        return sequences::outcome::Failed{std::string(UNKNOWN_TARGET)};
    }
    const std::string_view name = catalog::SIEGE_KINDS[step.target].label;
    // A step that starts 310 s after siege_at is past give_up but not too_late: it still checks
    // the chat and the tower once before it fails. Past too_late it fails without looking at
    // either.
    const std::uint64_t give_up = step.siege_at + GIVE_UP_AFTER_MS;
    const std::uint64_t too_late = step.siege_at + TOO_LATE_AFTER_MS;
    const auto late = [&] {
        return sequences::outcome::Failed{fmt::format("{}: время осады прошло", name)};
    };
    std::uint64_t next_probe = step.siege_at + PROBE_EVERY_MS;
    for (;;)
    {
        std::uint64_t now = wall_ms();
        if (now > too_late)
        {
            return late();
        }
        if (announces(last_siege_heard(heard), step.target, step.siege_at))
        {
            common::log::info(SIEGE_LOG_TARGET, "auto-siege: «{}» announced — done waiting", name);
            return sequences::outcome::Done{};
        }
        if (now >= next_probe)
        {
            // Counted from before the fetch, so probes are spaced from start to start however long
            // a page takes.
            next_probe = now + PROBE_EVERY_MS;
            auto got = sequences::waits::fetch_page_watched(run, "main.php", "auto-siege-await", false);
            if (auto* ended = std::get_if<StepOutcome>(&got))
            {
                return std::move(*ended);
            }
            // The fetch may have taken long, so the clock is read again: a tower page that arrives
            // after too_late no longer completes the step.
            now = wall_ms();
            if (now > too_late)
            {
                return late();
            }
            if (takes_applications(std::get<proxy::self_fetch::FetchOutcome>(got)))
            {
                common::log::info(
                    SIEGE_LOG_TARGET,
                    "auto-siege: «{}» — the tower takes applications though chat said nothing",
                    name);
                sequences::control::post_line(
                    run.ports,
                    fmt::format("Авто-Осада: {} — объявления в чате не видно, но башня принимает заявки.", name),
                    SIEGE_LINE_KIND);
                return sequences::outcome::Done{};
            }
        }
        // Tested after the chat and the tower, so both get a last look on the pass that reaches
        // the limit.
        if (now >= give_up)
        {
            return sequences::outcome::Failed{fmt::format("{}: осаду не объявили", name)};
        }
        // A pause takes effect only after this pass's checks, so a siege found on the same pass
        // ends the step as Done rather than Interrupted.
        if (run.run.pause_requested)
        {
            return sequences::outcome::Interrupted{};
        }
        sequences::waits::set_phase_detail(run, SequencePhase::Running, await_detail(name, step.siege_at, now));
        const rt::Instant tick = rt::Clock::now() + sequences::waits::scaled(run.ports, std::chrono::seconds(1));
        if (sequences::waits::sleep_until_watched(run, tick) == sequences::waits::WaitAnswer::Stopped)
        {
            return sequences::outcome::Stopped{};
        }
    }
}

std::optional<StepOutcome> join_refusal(const kinds::CitydefJoinReply& reply)
{
    return std::visit(
        []<class R>(const R& r) -> std::optional<StepOutcome> {
            if constexpr (std::is_same_v<R, kinds::CitydefRefused>)
            {
                return sequences::outcome::Incomplete{"заявка отклонена: " + r.text};
            }
            else if constexpr (std::is_same_v<R, kinds::CitydefNotOffered>)
            {
                return sequences::outcome::Incomplete{"заявки не принимаются — осады нет"};
            }
            else if constexpr (std::is_same_v<R, kinds::CitydefNotTower>)
            {
                return sequences::outcome::Incomplete{"это не башня — заявка не подана"};
            }
            else if constexpr (std::is_same_v<R, kinds::CitydefFailed>)
            {
                return sequences::outcome::Incomplete{"заявка не подана: " + r.text};
            }
            else
            {
                // CitydefJoined ends up here. The caller then reads the reply with
                // std::get<CitydefJoined>, which throws on any other alternative, so a new kind of
                // refusal needs its own branch above.
                return std::nullopt;
            }
        },
        reply);
}

std::string groups_part(std::span<const std::string> names)
{
    if (names.empty())
    {
        return {};
    }
    std::string joined;
    for (const auto& name : names)
    {
        joined += (joined.empty() ? "" : ", ") + fmt::format("«{}»", name);
    }
    return fmt::format(", {} {}", names.size() == 1 ? "группа боя" : "группы боя", joined);
}

std::string joined_line(
    std::string_view name,
    const kinds::CitydefJoined& joined,
    std::span<const std::string> group_names)
{
    // The amount is shown only when the bid was placed and its size is known; otherwise the line
    // leaves the bid out.
    const std::string bid =
        joined.bid_placed && joined.my_bid ? fmt::format(", ставка {} NV", *joined.my_bid) : std::string();
    return fmt::format(
        "Авто-Осада: заявка принята ({}) — защитников {}{}{}",
        name,
        joined.total,
        bid,
        groups_part(group_names));
}

std::uint64_t budget_of(std::uint64_t limit_nv)
{
    // Integer division drops the part below a whole click: 2700 becomes 2000. A limit of 999 would
    // become 0, and the max raises it to 1000.
    return std::max(CLICK_NV, limit_nv / CLICK_NV * CLICK_NV);
}

StepOutcome join_city_defence(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::JoinCityDefence& step,
    const plugins::battle::BattleRecord& battle,
    const action_queue::request_estimate::RequestEstimate& estimate)
{
    if (step.target >= catalog::SIEGE_KINDS.size())
    {
        return sequences::outcome::Failed{std::string(UNKNOWN_TARGET)};
    }
    const std::string_view name = catalog::SIEGE_KINDS[step.target].label;
    auto& ports = run.ports;
    // Taken before the application is sent, so that the end of the step can tell whether the same
    // character is still active.
    const auto starter = active_key(ports);
    // The answer is one of three things: an ending of the step itself, an error text, or the
    // tower's reply.
    auto answer =
        sequences::waits::direct_action_wait<kinds::CitydefJoinReply>(run, "citydef-join", false, [&](auto sender) {
            return kinds::CitydefJoin{.reply = std::move(sender), .bid_after_join = step.bid};
        });
    if (auto* ended = std::get_if<StepOutcome>(&answer))
    {
        return std::move(*ended);
    }
    if (const auto* error = std::get_if<std::string>(&answer))
    {
        return sequences::outcome::Failed{"заявка на защиту: " + *error};
    }
    const auto& reply = std::get<kinds::CitydefJoinReply>(answer);
    // A refusal returns before any battle group is touched, so there is nothing to switch back.
    if (auto refused = join_refusal(reply))
    {
        return std::move(*refused);
    }
    const auto& joined = std::get<kinds::CitydefJoined>(reply);
    proxy_state::ProxyState& proxy = *ports.proxy_state;
    events::frame_reload::request_frame_reload(
        events::frame_reload::FrameReloadPorts{*ports.sink, proxy.frame_link, proxy.page_load_epoch},
        "citydef-joined",
        events::frame_reload::FrameReloadKind::Fresh);

    std::vector<std::string> switched;
    std::vector<std::string> names;
    std::size_t missing = 0;
    if (!step.groups.empty())
    {
        const auto answers = edits::set_battle_group_enabled(ports.publish, step.groups, true);
        for (const auto& answer : answers)
        {
            // Only groups with the outcome Switched are remembered, so the end of the step turns
            // off just what it turned on. A group that needed no switch stays as it was and is not
            // named in the line.
            if (answer.outcome == edits::GroupSwitch::Switched)
            {
                switched.push_back(answer.id);
                names.push_back(answer.name);
            }
            else if (answer.outcome == edits::GroupSwitch::NotFound)
            {
                ++missing;
            }
        }
    }
    sequences::control::post_line(ports, joined_line(name, joined, names), SIEGE_LINE_KIND);
    if (missing != 0)
    {
        sequences::control::post_line(
            ports,
            fmt::format("Авто-Осада: групп боя из карточки больше нет ({}) — не включаю", missing),
            SIEGE_LINE_KIND);
    }

    // A bid placed along with the application is passed on as paid_nv; without one, or with its
    // amount unknown, that is 0. The step's advance is cut to MAX_ADVANCE.
    const AutoSiegeRequest request{
        .bidding = step.bid,
        .budget_nv = budget_of(step.limit_nv),
        .paid_nv = joined.bid_placed ? joined.my_bid.value_or(0) : 0,
        .advance = std::min(step.advance, MAX_ADVANCE),
        .target = step.target};
    // The result is held rather than returned, because the groups have to be switched off
    // whichever way the run ended.
    StepOutcome result = run_auto_siege(run, request, battle, estimate);

    if (!switched.empty())
    {
        // The ids in `switched` came from the starting character's groups, so they are not applied
        // to another one.
        if (active_key(ports) == starter)
        {
            (void)edits::set_battle_group_enabled(ports.publish, switched, false);
        }
        else
        {
            common::log::warn(
                SIEGE_LOG_TARGET,
                "auto-siege: the character changed — its battle groups stay as they are");
        }
    }
    return result;
}

} // namespace rozuz_ovezoz::plugins::auto_siege
