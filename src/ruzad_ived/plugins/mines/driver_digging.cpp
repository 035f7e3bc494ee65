// The digging side of the mine walker: the dig command, automatic mining,
// the dig replies and the game's refusals, tiredness pauses, pickaxe and
// torch equips, and the overweight stop.

#include <array>

#include <fmt/format.h>

#include "common/log.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"
#include "ruzad_ived/plugins/mines/driver_internal.hpp"

namespace ruzad_ived::plugins::mines::driver
{

namespace
{

// Each handler here checks or changes `phase` and returns a list of effects for the caller to
// carry out. A dig moves the walker to `Digging` and sends `Digg`. `on_dig_reply` then turns the
// outcome into a planned route, a cooldown, idle, a pickaxe equip or a stop. The equip handlers
// act only while their own equip phase is still set. `pickaxe_tried`, `tired_streak`,
// `equip_fail_streak` and `torch_missing_strikes` carry the history between replies and decide
// when retrying ends.
constexpr std::string_view NEED_LICENCE = "нужна лицензия";
constexpr std::string_view NEED_PICKAXE = "нужна кирка";
constexpr std::string_view FOUND_NOTHING = "не нашли ни одного ресурса";

// Indexed by `tired_streak`, so the refusals of one run wait 5, 20, 60 and 300 seconds, and from
// the fifth on `TIRED_PAUSE_LAST_SECS`.
constexpr std::array<std::uint16_t, 4> TIRED_PAUSE_SECS = {5, 20, 60, 300};
constexpr std::uint16_t TIRED_PAUSE_LAST_SECS = 600;

constexpr std::uint8_t EQUIP_ATTEMPTS = 3;
constexpr std::uint8_t TORCH_LOOKS = 2;

// "попытка", "попытки", "попыток" by the count.
std::string attempts_text(unsigned n)
{
    std::string_view ending = "ок";
    // Counts ending in 11 to 14 keep "ок" whatever their last digit: 11 gives "11 попыток", while
    // 21 gives "21 попытка" and 22 gives "22 попытки".
    if (n % 100 < 11 || n % 100 > 14)
    {
        if (n % 10 == 1)
            ending = "ка";
        else if (n % 10 >= 2 && n % 10 <= 4)
            ending = "ки";
    }
    return fmt::format("{} попыт{}", n, ending);
}

std::string tiredness_text()
{
    // Both figures come from the constants, here "5 с" and "10 мин", so the text follows a change
    // to the ladder. The last pause must stay a whole number of minutes, as the division drops the
    // rest.
    return fmt::format(
        "Слишком устали — жду, пока усталость спадёт. Следующая попытка через {}, дальше паузы растут до {}.",
        fmt::format("{} с", TIRED_PAUSE_SECS.front()),
        fmt::format("{} мин", TIRED_PAUSE_LAST_SECS / 60));
}

} // namespace

MineEffects MineWalker::dig_command(bool automatic)
{
    // A route already planned is carried through the dig so that the walk can still be started
    // afterwards. It stays empty when the walker was idle.
    MineRoute kept;
    if (const auto* p = std::get_if<phase::Planned>(&phase); p != nullptr && p->cooldown_secs == 0)
    {
        kept = p->route;
    }
    else if (!std::holds_alternative<phase::Idle>(phase))
    {
        // Any other phase, including a planned route still cooling down, ignores the command
        // without a message.
        return {};
    }
    // `kept` is a copy and `phase` is first written below, so these refusals come before the
    // planned route is touched.
    if (captcha)
    {
        return refuse("Сначала пройдите проверку капчи");
    }
    if (!codes)
    {
        return refuse("Нет данных шахты — откройте страницу рудника");
    }
    if (codes->digg_vcode.empty())
    {
        return refuse("Добыча недоступна на этой клетке");
    }
    phase = phase::Digging{std::move(kept)};
    // Remembers who asked for the dig. `on_dig_reply` waits out tiredness and tries again only for
    // an automatic one.
    auto_dig = automatic;
    return {effect::Digg{codes->pg_id, codes->digg_vcode}, effect::PublishState{}};
}

MineEffects MineWalker::try_auto_dig()
{
    // An empty `digg_vcode` means that the cell offers no dig. A journey being walked also holds
    // digging back until it ends.
    if (!auto_mine || captcha || journey == JourneyMode::Walking || !codes || codes->digg_vcode.empty())
    {
        return {};
    }
    // Once a dig starts, the next cell without one may be announced again.
    no_dig_notice = false;
    // The current phase is overwritten unread and no route is kept, so call this only when nothing
    // in progress would be lost.
    phase = phase::Digging{};
    auto_dig = true;
    return {effect::Digg{codes->pg_id, codes->digg_vcode}, effect::PublishState{}};
}

MineEffects MineWalker::no_dig_check()
{
    // The conditions mirror `try_auto_dig`, except that here the dig code must be empty.
    // `no_dig_notice` limits the message to one until a dig starts.
    if (!auto_mine || captcha || no_dig_notice || journey == JourneyMode::Walking || !codes ||
        !codes->digg_vcode.empty())
    {
        return {};
    }
    no_dig_notice = true;
    return {
        effect::Notice{"Авто-добыча: на этой клетке нет добычи — копка начнётся на клетке с кнопкой «Начать добычу»."}};
}

// Ends a handler that may have left the walker idle: automatic mining gets its next dig scheduled,
// or its notice. A walker in `IdleCooldown` is only published, because the plain `Idle` test fails
// for it.
MineEffects MineWalker::settle_idle(MineEffects out)
{
    if (std::holds_alternative<phase::Idle>(phase) && auto_mine && !captcha)
    {
        if (journey != JourneyMode::Walking && codes && !codes->digg_vcode.empty())
        {
            // The dig starts at the wake, through `IdleCooldown`.
            phase = phase::IdleCooldown{0};
            out.push_back(effect::Wake{0});
            out.push_back(effect::PublishState{});
            return out;
        }
        out = detail::append(std::move(out), no_dig_check());
    }
    out.push_back(effect::PublishState{});
    return out;
}

// Returns the effect to show and the seconds to wait, and moves the streak on. With `tired_streak`
// at 0 that is 5 seconds with the text, at 3 it is 300 seconds without it, at 4 or more 600.
std::pair<MineEffect, std::uint16_t> MineWalker::tired_pause()
{
    const std::uint16_t secs =
        tired_streak < TIRED_PAUSE_SECS.size() ? TIRED_PAUSE_SECS[tired_streak] : TIRED_PAUSE_LAST_SECS;
    // Only the first pause of a run says what is going on.
    effect::TiredWait wait;
    if (tired_streak == 0)
    {
        wait.message = tiredness_text();
    }
    tired_streak = detail::saturating_add(tired_streak);
    return {MineEffect{std::move(wait)}, secs};
}

MineEffects MineWalker::on_dig_reply(MineRoute route, const std::expected<ajax::MineAjaxOutcome, std::string>& outcome)
{
    if (!outcome)
    {
        // Without a reply nobody knows whether the dig happened, so the walker resyncs, keeping
        // the route's last cell as destination if there was a route.
        return park(detail::last_cell(route), outcome.error());
    }
    // Puts the route back as `Planned`, or goes idle if there was none. It moves `route` away, so
    // it may run only once per reply.
    const auto settle = [&](std::uint16_t secs) {
        if (!route.empty())
        {
            phase = phase::Planned{std::move(route), secs};
        }
        else
        {
            phase = detail::idle_or_cooldown(secs);
        }
    };

    if (const auto* dug = std::get_if<ajax::Digg>(&outcome->reply))
    {
        // A dig that went through ends the run of refusals, so the next missing pickaxe gets a
        // fresh equip attempt and tiredness starts again at 5 seconds.
        pickaxe_tried = false;
        tired_streak = 0;
        auto found = findings::parse_digg_findings(dug->message);
        MineEffects out;
        if (codes)
        {
            if (!found.empty())
            {
                out.push_back(effect::Findings{place.mine_id, place.level, place.x, place.y, std::move(found)});
            }
            else if (detail::contains(dug->message, FOUND_NOTHING))
            {
                // Sent only when the message says so outright. A message with neither findings nor
                // this text records nothing for the cell.
                out.push_back(effect::DugNothing{place.mine_id, place.level, place.x, place.y});
            }
        }
        settle(dug->secs);
        if (dug->secs > 0)
        {
            out.push_back(effect::Wake{dug->secs});
        }
        out.push_back(effect::PublishState{});
        return out;
    }

    if (const auto* error = std::get_if<ajax::Error>(&outcome->reply))
    {
        const auto& message = error->message;
        if (auto_mine && detail::contains(message, NEED_LICENCE))
        {
            stop_auto_mine();
            phase = phase::Idle{};
            return {effect::Stop{stop::NoLicence{}}, effect::PublishState{}};
        }
        if ((auto_mine || scan_active) && detail::contains(message, NEED_PICKAXE))
        {
            // A second refusal after an equip attempt, with no successful dig between, stops the
            // mining instead of equipping forever.
            if (pickaxe_tried)
            {
                stop_auto_mine();
                phase = phase::Idle{};
                return {effect::Stop{stop::NoPickaxe{}}, effect::PublishState{}};
            }
            pickaxe_tried = true;
            phase = phase::EquipingPickaxe{};
            return {effect::EquipPickaxe{}, effect::PublishState{}};
        }
        // Only automatic digs wait and retry; a manual one falls through to `Failed` below. The
        // pause is stored in the phase and sent as a `Wake`, and the two must agree.
        if (auto_dig && detail::contains(message, detail::TIRED))
        {
            auto [wait, pause] = tired_pause();
            if (!route.empty())
            {
                phase = phase::Planned{std::move(route), pause};
            }
            else
            {
                phase = phase::IdleCooldown{pause};
            }
            return {std::move(wait), effect::Wake{pause}, effect::PublishState{}};
        }
        // A refused dig brings no cooldown, so a kept route can be started at once.
        settle(0);
        return {effect::Failed{message}, effect::PublishState{}};
    }

    return fail("неожиданный ответ добычи: " + ajax::value(outcome->reply));
}

MineEffects MineWalker::on_pickaxe_equipped(const EquipOutcome& outcome)
{
    // An outcome that arrives after the walker has moved on to another phase is dropped.
    if (!std::holds_alternative<phase::EquipingPickaxe>(phase))
    {
        return {};
    }
    if (std::holds_alternative<equip::Equipped>(outcome))
    {
        // The executor's return to the mine page settles the walker.
        equip_fail_streak = 0;
        return {};
    }
    if (std::holds_alternative<equip::NotEquipped>(outcome))
    {
        // The attempt did not count, so a later refusal may equip again.
        pickaxe_tried = false;
        phase = phase::Idle{};
        return {effect::PublishState{}};
    }
    if (std::holds_alternative<equip::NoneConfigured>(outcome))
    {
        common::log::warn(LOG_TARGET, "mine walker: no configured pickaxe in inventory");
        stop_auto_mine();
        phase = phase::Idle{};
        return {effect::Stop{stop::NoPickaxe{}}, effect::PublishState{}};
    }
    // The other three alternatives have returned by now; `std::get` would throw on any of them.
    const auto& text = std::get<equip::EquipFailed>(outcome).text;
    common::log::warn(LOG_TARGET, "auto-mine: pickaxe equip unreadable: {}", text);
    equip_fail_streak = detail::saturating_add(equip_fail_streak);
    phase = phase::Idle{};
    // The streak was raised just before, so failures one and two resync and the third stops the
    // mining.
    if (equip_fail_streak < EQUIP_ATTEMPTS)
    {
        pickaxe_tried = false;
        return {effect::EquipResync{}, effect::PublishState{}};
    }
    // Copied before the reset, as the stop message reports the number.
    const auto attempts = equip_fail_streak;
    equip_fail_streak = 0;
    stop_auto_mine();
    return {effect::Stop{stop::InventoryOpenFailed{attempts, text}}, effect::PublishState{}};
}

MineEffects MineWalker::on_torch_equipped(const EquipOutcome& outcome)
{
    const auto* equiping = std::get_if<phase::EquipingTorch>(&phase);
    if (equiping == nullptr)
    {
        return {};
    }
    // `equiping` points into `phase`, so the destination is copied before any branch assigns a new
    // phase.
    const MineCoord dest = equiping->dest;
    if (std::holds_alternative<equip::Equipped>(outcome))
    {
        // The executor's return to the mine page resumes the walk.
        equip_fail_streak = 0;
        torch_missing_strikes = 0;
        return {};
    }
    if (std::holds_alternative<equip::NotEquipped>(outcome))
    {
        torch_tried = false;
        phase = phase::WaitingPage{dest, true};
        return {effect::PublishState{}};
    }
    if (std::holds_alternative<equip::NoneConfigured>(outcome))
    {
        torch_missing_strikes = detail::saturating_add(torch_missing_strikes);
        // The first miss asks for a resync and sends the walker back towards `dest`; the second in
        // a row is believed. An equipped torch or an accepted step clears the strikes.
        if (torch_missing_strikes < TORCH_LOOKS)
        {
            common::log::warn(
                LOG_TARGET,
                "mine walker: no configured torch in inventory ({}/{}) — resyncing for a second look",
                torch_missing_strikes,
                TORCH_LOOKS);
            torch_tried = false;
            phase = phase::WaitingPage{dest, true};
            return {effect::EquipResync{}, effect::PublishState{}};
        }
        common::log::warn(LOG_TARGET, "mine walker: no configured torch in inventory — confirmed, walking stops");
        std::string text =
            "Маршрут остановлен: нет подходящего факела в инвентаре. Положите факел и запустите маршрут заново.";
        MineEffects out;
        // During a scan the error phase is set directly instead of through `fail`. Both ways then
        // add the same two effects.
        if (scan_active)
        {
            phase = phase::Error{std::move(text)};
            out.push_back(effect::PublishState{});
        }
        else
        {
            out = fail(std::move(text));
        }
        out.push_back(effect::OutOfTorches{});
        out.push_back(effect::EquipResync{});
        return out;
    }
    const auto& text = std::get<equip::EquipFailed>(outcome).text;
    common::log::warn(LOG_TARGET, "mine walker: torch equip unreadable: {}", text);
    // The pickaxe handler raises this same streak, so failures to open the inventory add up across
    // both tools.
    equip_fail_streak = detail::saturating_add(equip_fail_streak);
    if (equip_fail_streak < EQUIP_ATTEMPTS)
    {
        torch_tried = false;
        phase = phase::WaitingPage{dest, true};
        return {effect::EquipResync{}, effect::PublishState{}};
    }
    const unsigned attempts = equip_fail_streak;
    equip_fail_streak = 0;
    return fail(fmt::format(
        "Маршрут остановлен: не удалось открыть инвентарь ({}). Причина: {}",
        attempts_text(attempts),
        text));
}

MineEffects MineWalker::on_weight_report(const event::WeightReport& report)
{
    if (!report.reading)
    {
        return {};
    }
    const auto& reading = *report.reading;
    // A margin at or above the capacity would stop every dig of a character
    // who carries little; then only a full load stops.
    const double margin = report.margin;
    // With capacity 100, a margin of 10 stops at 90, while a margin of 120 leaves the limit at
    // 100.
    const double limit = margin < reading.capacity ? reading.capacity - margin : reading.capacity;
    // The comparisons are negated so that a NaN would also land here and stop nothing.
    if (!(reading.capacity > 0) || !(reading.weight >= limit) || !(auto_mine || scan_active))
    {
        return {};
    }
    stop_auto_mine();
    // Only a bare cooldown outside a journey is dropped. A dig awaiting its reply or a planned
    // route keeps its phase.
    if (std::holds_alternative<phase::IdleCooldown>(phase) && journey == JourneyMode::Off)
    {
        phase = phase::Idle{};
    }
    return {effect::Stop{stop::Overweight{}}, effect::PublishState{}};
}

} // namespace ruzad_ived::plugins::mines::driver
