#include "rozuz_ovezoz/sequences/steps.hpp"

#include <functional>
#include <type_traits>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/bliss/kinds.hpp"
#include "rozuz_ovezoz/plugins/castle/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/loadout/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/kinds_tile_building.hpp"
#include "rozuz_ovezoz/plugins/player_actions/kinds.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/sequences/series.hpp"
#include "rozuz_ovezoz/sequences/walk.hpp"
#include "rozuz_ovezoz/settings/feature_edits.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/stores/tiredness.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"
#include "ruzad_ived/plugins/consumable_sets/settings/consumable_sets.hpp"
#include "ruzad_ived/plugins/loadout/settings/loadout.hpp"
#include "ruzad_ived/plugins/sequences/texts.hpp"

namespace rozuz_ovezoz::sequences::steps
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace texts = ruzad_ived::plugins::sequences::texts;
using waits::RunContext;
using waits::WaitAnswer;

constexpr std::chrono::seconds COMPLECT_GIVE_UP{120};
constexpr std::uint32_t ENTRY_ATTEMPTS = 6;
constexpr std::uint32_t TELEPORT_ATTEMPTS = 3;

StepOutcome failure(bool optional, std::string text)
{
    if (optional)
    {
        return outcome::Incomplete{std::move(text)};
    }
    return outcome::Failed{std::move(text)};
}

bool settle_after(const RunContext& run)
{
    return !seq::next_step_touches_page(run.sequence.steps, run.index);
}

ruzad_ived::settings::SectionMap effective_plugins(RunContext& run)
{
    return settings::effective_plugin_settings(*run.ports.settings, *run.ports.player).plugins;
}

void reload_frame(RunContext& run, std::string_view source, frame_reload::FrameReloadKind kind)
{
    auto& state = *run.ports.proxy_state;
    frame_reload::request_frame_reload(
        frame_reload::FrameReloadPorts{*run.ports.sink, state.frame_link, state.page_load_epoch},
        source,
        kind);
}

// A retry pause that ended on a stop ends the step.
std::optional<StepOutcome> retry_pause_stopped(RunContext& run)
{
    if (waits::retry_pause(run) == WaitAnswer::Stopped)
    {
        return outcome::Stopped{};
    }
    return std::nullopt;
}

StepOutcome toggle(RunContext& run, const seq::Toggle& step)
{
    const std::string_view name = texts::toggle_feature_name(step.feature);
    if (step.feature > 5)
    {
        return outcome::Failed{fmt::format("{}: {}", name, NOT_IN_BUILD)};
    }
    auto done = settings::feature_edits::set_automation_switch(
        run.ports.publish,
        static_cast<settings::feature_edits::AutomationSwitch>(step.feature),
        step.on);
    if (done)
    {
        return outcome::Done{};
    }
    if (done.error() == settings::feature_edits::NO_ISLAND_POINT)
    {
        return outcome::Failed{fmt::format("{}: {}", name, done.error())};
    }
    return outcome::Failed{fmt::format("{}: настройка не записана ({})", name, done.error())};
}

StepOutcome equip_complect(RunContext& run, const seq::EquipComplect& step)
{
    const bool settle = settle_after(run);
    const rt::Instant give_up_at = rt::Clock::now() + waits::scaled(run.ports, COMPLECT_GIVE_UP);
    std::uint32_t failures = 0;
    for (;;)
    {
        auto answer = waits::deferred_action_wait<aq::ComplectOutcome>(run, [&](auto reply) {
            return aq::EquipComplect{.name = step.name, .reload_after = settle, .reply = std::move(reply)};
        });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        auto& reply = std::get<aq::ComplectOutcome>(answer);
        if (std::holds_alternative<aq::ComplectEquipped>(reply))
        {
            return outcome::Done{};
        }
        if (std::holds_alternative<aq::ComplectNotFound>(reply))
        {
            return failure(step.optional, fmt::format("комплект «{}» не найден в инвентаре", step.name));
        }
        if (const auto* blocked = std::get_if<aq::ComplectUnavailable>(&reply))
        {
            common::log::debug(
                LOG_TARGET,
                "sequence: complect «{}» blocked ({}) — retrying",
                step.name,
                blocked->reason);
            if (auto stopped = retry_pause_stopped(run))
            {
                return *stopped;
            }
            continue;
        }
        const std::string& reason = std::get<aq::ComplectFailed>(reply).reason;
        const rt::Instant now = rt::Clock::now();
        if (now >= give_up_at)
        {
            return failure(step.optional, fmt::format("комплект «{}»: {}", step.name, reason));
        }
        const std::chrono::seconds wanted{failures == 0 ? 2 : failures == 1 ? 5 : 10};
        const rt::Clock::duration pause = std::min(waits::scaled(run.ports, wanted), give_up_at - now);
        ++failures;
        common::log::info(
            LOG_TARGET,
            "sequence: complect «{}» failed ({}) — retrying in {} s",
            step.name,
            reason,
            std::chrono::duration_cast<std::chrono::seconds>(
                pause * std::max<std::uint32_t>(1, run.ports.sequences->time_divisor.load()))
                .count());
        if (waits::sleep_until_watched(run, now + pause) == WaitAnswer::Stopped)
        {
            return outcome::Stopped{};
        }
    }
}

StepOutcome belt_pocket(RunContext& run)
{
    const bool settle = settle_after(run);
    const auto settings =
        ruzad_ived::plugins::loadout::settings::loadout::read_loadout_settings(effective_plugins(run));
    const bool scroll_wanted = settings.scroll.enabled && !settings.scroll.names.empty();
    if (!settings.enabled || (settings.potions.empty() && !scroll_wanted))
    {
        return outcome::Done{};
    }
    auto answer = waits::deferred_action_wait<aq::LoadoutReply>(run, [&](auto reply) {
        return aq::LoadoutEnsure{
            .settings = settings,
            .reply = std::move(reply),
            .settle_flag = static_cast<std::uint8_t>(settle ? 1 : 2)};
    });
    if (auto* ended = std::get_if<StepOutcome>(&answer))
    {
        return std::move(*ended);
    }
    auto& reply = std::get<aq::LoadoutReply>(answer);
    if (const auto* filled = std::get_if<aq::LoadoutFilled>(&reply))
    {
        if (!filled->put_on.empty())
        {
            std::string items;
            for (const auto& name : filled->put_on)
            {
                items += items.empty() ? "" : ", ";
                items += fmt::format("«{}»", name);
            }
            control::post_line(run.ports, fmt::format("Боевой набор пополнен: {}.", items));
        }
        if (scroll_wanted && !filled->scroll_tried)
        {
            control::post_line(run.ports, "Пояс+Карман: подходящего свитка нет — карман пуст");
        }
        if (filled->scroll_unconfirmed)
        {
            control::post_line(run.ports, "Пояс+Карман: свиток не встал в карман — карман пуст");
        }
        return outcome::Done{};
    }
    if (std::holds_alternative<aq::LoadoutNoDoll>(reply))
    {
        return outcome::Incomplete{"пояс не надет"};
    }
    return outcome::Incomplete{std::get<aq::LoadoutFailed>(reply).text};
}

StepOutcome use_set(RunContext& run, const seq::UseSet& step)
{
    const bool settle = settle_after(run);
    const auto plugins = effective_plugins(run);
    const auto section = plugins.find("consumable_sets");
    const auto sets = ruzad_ived::plugins::consumable_sets::settings::consumable_sets::parse_consumable_sets(
        section == plugins.end() ? nullptr : &section->second);
    const auto found = std::ranges::find(
        sets,
        step.set_id,
        &ruzad_ived::plugins::consumable_sets::settings::consumable_sets::ConsumableSet::id);
    if (found == sets.end())
    {
        return failure(step.optional, "набор упивки не найден (удалён?)");
    }
    if (found->items.empty())
    {
        common::log::debug(LOG_TARGET, "sequence: set «{}» is empty — nothing to use", found->name);
        return outcome::Done{};
    }
    std::vector<aq::ConsumableSetItem> items;
    for (const auto& item : found->items)
    {
        items.push_back(aq::ConsumableSetItem{.item = item.item, .count = item.count});
    }
    for (;;)
    {
        if (step.deadline && proxy_state::request_window::unix_now_ms() > *step.deadline)
        {
            common::log::info(LOG_TARGET, "sequence: set «{}» skipped — past its deadline", found->name);
            control::post_line(run.ports, fmt::format("Упивка «{}» пропущена — время вышло", found->name));
            return outcome::Incomplete{fmt::format("набор «{}» пропущен — время вышло", found->name)};
        }
        auto answer = waits::deferred_action_wait<aq::SetUseOutcome>(run, [&](auto reply) {
            return aq::UseConsumableSet{.items = items, .reply = std::move(reply), .reload_after = settle};
        });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        auto& reply = std::get<aq::SetUseOutcome>(answer);
        if (const auto* blocked = std::get_if<aq::SetBlocked>(&reply))
        {
            common::log::debug(LOG_TARGET, "sequence: set «{}» blocked ({}) — retrying", found->name, blocked->reason);
            if (auto stopped = retry_pause_stopped(run))
            {
                return *stopped;
            }
            continue;
        }
        const auto& done = std::get<aq::SetDone>(reply);
        if (!done.used.empty() || (done.out_of_stock.empty() && done.interrupted.empty() && done.failed.empty()))
        {
            return outcome::Done{};
        }
        return failure(
            step.optional,
            fmt::format(
                "набор «{}»: ничего не использовано ({} нет в инвентаре, {} сбоев)",
                found->name,
                done.out_of_stock.size(),
                done.interrupted.size() + done.failed.size()));
    }
}

StepOutcome use_item(RunContext& run, const seq::UseItem& step)
{
    std::uint8_t remaining = std::max<std::uint8_t>(step.count, 1);
    for (;;)
    {
        auto answer = waits::deferred_action_wait<aq::ConsumableUseOutcome>(run, [&](auto reply) {
            return aq::UseConsumable{.item_id = step.item, .reply = std::move(reply), .count = remaining};
        });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        auto& reply = std::get<aq::ConsumableUseOutcome>(answer);
        if (std::holds_alternative<aq::ConsumableUsed>(reply) ||
            std::holds_alternative<aq::ConsumableNotConfirmed>(reply))
        {
            return outcome::Done{};
        }
        if (const auto* broke = std::get_if<aq::ConsumableInterrupted>(&reply))
        {
            if (broke->uses >= remaining)
            {
                return outcome::Done{};
            }
            common::log::debug(
                LOG_TARGET,
                "sequence: «{}» interrupted at ×{} — retrying remainder",
                step.item,
                broke->uses);
            remaining = static_cast<std::uint8_t>(remaining - broke->uses);
            if (auto stopped = retry_pause_stopped(run))
            {
                return *stopped;
            }
            continue;
        }
        if (const auto* none = std::get_if<aq::ConsumableOutOfStock>(&reply))
        {
            const std::string name = texts::consumable_display_name(step.item);
            if (none->only_kept)
            {
                return outcome::Failed{fmt::format("«{}» — остался только последний заряд — не тратится", name)};
            }
            return outcome::Failed{fmt::format("«{}» нет в инвентаре", name)};
        }
        if (std::holds_alternative<aq::ConsumableNotUsableNow>(reply))
        {
            return outcome::Failed{
                fmt::format("«{}» есть в сумке, но сейчас недоступен", texts::consumable_display_name(step.item))};
        }
        if (const auto* refused = std::get_if<aq::ConsumableRefused>(&reply))
        {
            common::log::info(
                LOG_TARGET,
                "sequence: «{}» used ×{}, then refused: {}",
                step.item,
                refused->uses,
                refused->message);
            return outcome::Done{};
        }
        return outcome::Failed{fmt::format("«{}»: {}", step.item, std::get<aq::ConsumableFailed>(reply).text)};
    }
}

StepOutcome use_ability(RunContext& run, const seq::UseAbility& step)
{
    const std::string_view name = texts::ability_name(step.ability);
    for (;;)
    {
        auto answer = waits::deferred_action_wait<aq::AbilityOutcome>(run, [&](auto reply) {
            return aq::UseAbility{.reply = std::move(reply), .ability = step.ability};
        });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        auto& reply = std::get<aq::AbilityOutcome>(answer);
        if (std::holds_alternative<aq::AbilityApplied>(reply))
        {
            return outcome::Done{};
        }
        if (std::holds_alternative<aq::AbilityMissed>(reply))
        {
            common::log::info(LOG_TARGET, "sequence: ability «{}» proc failed", name);
            return outcome::Done{};
        }
        if (std::holds_alternative<aq::AbilityAlreadyApplied>(reply))
        {
            common::log::info(LOG_TARGET, "sequence: ability «{}» already active", name);
            return outcome::Done{};
        }
        if (std::holds_alternative<aq::AbilityUnavailable>(reply))
        {
            return outcome::Failed{fmt::format("абилити «{}» недоступна (откат / заряды / склонность)", name)};
        }
        if (const auto* blocked = std::get_if<aq::AbilityRefused>(&reply))
        {
            common::log::debug(LOG_TARGET, "sequence: ability blocked ({}) — retrying", blocked->text);
            if (auto stopped = retry_pause_stopped(run))
            {
                return *stopped;
            }
            continue;
        }
        return outcome::Failed{fmt::format("абилити «{}»: {}", name, std::get<aq::AbilityFailed>(reply).text)};
    }
}

StepOutcome drink_bliss(RunContext& run, const seq::DrinkBliss& step)
{
    namespace bliss = ruzad_ived::plugins::bliss::items;
    const auto plugins = effective_plugins(run);
    const auto settings = bliss::read_bliss_settings(&plugins);
    if (step.check_tiredness)
    {
        auto state = proxy_state::snapshot_player_state(*run.ports.proxy_state);
        if (state.fatigue_known && state.fatigue_estimated)
        {
            tiredness::refresh_tiredness(
                tiredness::TirednessPorts{run.ports.queue, run.ports.stop},
                "sequence",
                std::chrono::seconds(5));
            state = proxy_state::snapshot_player_state(*run.ports.proxy_state);
        }
        if (state.fatigue_known && state.fatigue == 0)
        {
            common::log::info(LOG_TARGET, "sequence: tiredness is 0%, bliss not needed — step skipped");
            return outcome::Done{};
        }
    }
    auto answer = waits::deferred_action_wait<aq::BlissOutcome>(run, [&](auto reply) {
        return aq::UseBliss{
            .choice = aq::BlissChoice{.kind = bliss::BlissDrink::Kind::Blazh, .order = settings.order},
            .reply = std::move(reply)};
    });
    if (auto* ended = std::get_if<StepOutcome>(&answer))
    {
        return std::move(*ended);
    }
    auto& reply = std::get<aq::BlissOutcome>(answer);
    if (const auto* drank = std::get_if<aq::BlissDrank>(&reply))
    {
        common::log::info(LOG_TARGET, "sequence: drank «{}»", bliss::bliss_item_display_name(drank->item));
        return outcome::Done{};
    }
    if (std::holds_alternative<aq::BlissMissing>(reply))
    {
        return failure(
            step.optional,
            fmt::format(
                "нет ни Зелья, ни Эликсира Блаженства{}",
                settings.keep_last_bliss_potion ? " (последний заряд «Зелья Блаженства» не тратится)" : ""));
    }
    if (std::holds_alternative<aq::BlissRefused>(reply))
    {
        return failure(step.optional, "игра не приняла блаж — возможно, он ещё действует");
    }
    return failure(step.optional, fmt::format("не удалось выпить блаж: {}", std::get<aq::BlissFailed>(reply).text));
}

StepOutcome teleport_scroll(RunContext& run, const seq::TeleportScroll& step)
{
    std::string text;
    for (std::uint32_t attempt = 1;; ++attempt)
    {
        auto answer = waits::deferred_action_wait<aq::ScrollOutcome>(run, [&](auto reply) {
            return aq::UseTeleportScroll{.reply = std::move(reply), .wtelid = step.destination};
        });
        if (auto* ended = std::get_if<StepOutcome>(&answer))
        {
            return std::move(*ended);
        }
        auto& reply = std::get<aq::ScrollOutcome>(answer);
        if (std::holds_alternative<aq::ScrollApplied>(reply))
        {
            return outcome::Done{};
        }
        if (std::holds_alternative<aq::ScrollNotCarried>(reply))
        {
            text = "нет Свитка Телепорта в инвентаре";
            break;
        }
        // The executor reports a scroll read without arrival as its failure;
        // it is retried as a destination not reached.
        const std::string& reason = std::get<aq::ScrollFailed>(reply).text;
        if (attempt >= TELEPORT_ATTEMPTS)
        {
            text = fmt::format("Свиток Телепорта: {}", reason);
            break;
        }
        common::log::info(
            LOG_TARGET,
            "sequence: Свиток Телепорта not reached ({}) — attempt {}/{}, retrying",
            reason,
            attempt,
            TELEPORT_ATTEMPTS);
        if (auto stopped = retry_pause_stopped(run))
        {
            return *stopped;
        }
        auto ready = waits::readiness_wait(run);
        if (auto* ended = std::get_if<StepOutcome>(&ready))
        {
            return std::move(*ended);
        }
    }
    if (step.walk_on_failure)
    {
        control::post_line(run.ports, fmt::format("{}; иду пешком", text));
        return outcome::Done{};
    }
    return outcome::Failed{std::move(text)};
}

StepOutcome enter_building(RunContext& run, const seq::EnterBuilding& step)
{
    const bool settle = settle_after(run);
    const std::string_view name = texts::building_accusative(step.building);
    constexpr std::array<std::string_view, 5> VARIANTS{"Castle", "Tower", "EmeraldShop", "Pier", "Fort"};
    for (std::uint32_t attempt = 1;; ++attempt)
    {
        auto ready = waits::readiness_wait(run);
        if (auto* ended = std::get_if<StepOutcome>(&ready))
        {
            return std::move(*ended);
        }
        auto answer = waits::direct_action_wait<aq::EnterBuildingReply>(run, "enter-building", false, [&](auto reply) {
            return aq::EnterBuilding{
                .reply = std::move(reply),
                .building = static_cast<aq::TileBuilding>(step.building),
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
        auto& reply = std::get<aq::EnterBuildingReply>(answer);
        if (std::holds_alternative<aq::BuildingEntered>(reply))
        {
            return outcome::Done{};
        }
        if (std::holds_alternative<aq::BuildingNoEntrance>(reply))
        {
            return outcome::Failed{fmt::format("на клетке нет входа в {} — проверьте клетку", name)};
        }
        // The executor names another page that came back instead of the building's.
        const std::string& text = std::get<aq::BuildingFailed>(reply).text;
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
        if (auto stopped = retry_pause_stopped(run))
        {
            return *stopped;
        }
    }
}

StepOutcome leave_building(RunContext& run, const seq::LeaveBuilding& step)
{
    auto answer = waits::direct_action_wait<aq::ActionResult>(run, "leave-building", false, [&](auto reply) {
        return aq::ExitBuilding{.reply = std::move(reply), .building = static_cast<aq::TileBuilding>(step.building)};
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
    const auto& left = std::get<aq::ActionResult>(answer);
    if (left)
    {
        return outcome::Done{};
    }
    return outcome::Failed{fmt::format("выход из {}: {}", name, left.error())};
}

std::string purchase_text(const aq::CastlePurchase& bought)
{
    std::string text =
        fmt::format("Башня магов: куплено эффектов — {}, потрачено {} NV", bought.bought.size(), bought.cost);
    if (!bought.skipped.empty())
    {
        text += fmt::format(" (недоступно на текущей башне: {})", bought.skipped.size());
    }
    return text;
}

// A purchase answered after a Stop is still told: the coins are gone.
void post_late_purchase(const ports::SequencePorts& ports, aq::CastleBuffReply& reply)
{
    if (const auto* bought = std::get_if<aq::CastlePurchase>(&reply))
    {
        control::post_line(ports, purchase_text(*bought));
    }
}

StepOutcome castle_buff(RunContext& run, const seq::CastleBuff& step)
{
    const bool settle = settle_after(run);
    if (step.effects.empty())
    {
        return outcome::Failed{"не выбраны эффекты Башни магов"};
    }
    auto answer = waits::direct_action_wait<aq::CastleBuffReply>(
        run,
        "castle-buff",
        false,
        [&](auto reply) {
            return aq::CastleBuff{.effects = step.effects, .mtower_vcode = step.vcode, .reply = std::move(reply)};
        },
        post_late_purchase);
    if (auto* ended = std::get_if<StepOutcome>(&answer))
    {
        return std::move(*ended);
    }
    if (settle)
    {
        reload_frame(run, "castle-buff", frame_reload::FrameReloadKind::Fresh);
    }
    if (const auto* error = std::get_if<std::string>(&answer))
    {
        return outcome::Failed{fmt::format("Башня магов: {}", *error)};
    }
    const auto& reply = std::get<aq::CastleBuffReply>(answer);
    if (const auto* failed = std::get_if<aq::CastleFailed>(&reply))
    {
        return outcome::Failed{fmt::format("Башня магов: {}", failed->text)};
    }
    if (const auto* none = std::get_if<aq::CastleNoOffer>(&reply))
    {
        const std::string text = fmt::format("Башня магов: {}", none->message);
        control::post_line(run.ports, text);
        return outcome::Done{};
    }
    control::post_line(run.ports, purchase_text(std::get<aq::CastlePurchase>(reply)));
    return outcome::Done{};
}

// The frame of a feature that may take long; this build's features answer at
// their first poll, so only a stop seen at that instant changes the answer.
StepOutcome long_task(RunContext& run, StepOutcome answer)
{
    if (waits::take_command(run) == waits::CommandSeen::Stop)
    {
        return outcome::Stopped{};
    }
    return answer;
}

template <typename... Args>
StepOutcome feature_step(
    RunContext& run,
    const std::function<StepOutcome(RunContext&, Args...)>& runner,
    std::type_identity_t<Args>... args)
{
    if (!runner)
    {
        return outcome::Failed{std::string(NOT_IN_BUILD)};
    }
    return runner(run, args...);
}

StepOutcome auto_sell_run(RunContext& run)
{
    const bool settle = settle_after(run);
    auto ready = waits::readiness_wait(run);
    StepOutcome result = outcome::Stopped{};
    if (auto* ended = std::get_if<StepOutcome>(&ready))
    {
        result = std::move(*ended);
    }
    else
    {
        result = long_task(run, outcome::Incomplete{std::string(NOT_IN_BUILD)});
    }
    if (settle)
    {
        run.ports.fetch_main_page("auto-sell-run");
    }
    return result;
}

} // namespace

StepOutcome run_step(RunContext& run)
{
    const seq::ActionStep& step = run.sequence.steps.at(run.index);
    return std::visit(
        [&]<class S>(const S& s) -> StepOutcome {
            if constexpr (std::is_same_v<S, seq::Toggle>)
            {
                return toggle(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::EquipComplect>)
            {
                return equip_complect(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::BeltPocket>)
            {
                return belt_pocket(run);
            }
            else if constexpr (std::is_same_v<S, seq::UseSet>)
            {
                return use_set(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::UseItem>)
            {
                return use_item(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::UseAbility>)
            {
                return use_ability(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::DrinkBliss>)
            {
                return drink_bliss(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::TeleportScroll>)
            {
                return teleport_scroll(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::PauseSeconds>)
            {
                return waits::sleep_watched(run, std::chrono::seconds(s.seconds));
            }
            else if constexpr (std::is_same_v<S, seq::RandomPause>)
            {
                return waits::sleep_watched(run, waits::random_pause_duration(s.min_ms, s.max_ms));
            }
            else if constexpr (std::is_same_v<S, seq::EnterBuilding>)
            {
                return enter_building(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::CastleBuff>)
            {
                return castle_buff(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::LeaveBuilding>)
            {
                return leave_building(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::AutoSellRun>)
            {
                return auto_sell_run(run);
            }
            else if constexpr (std::is_same_v<S, seq::Unavailable>)
            {
                return outcome::Failed{std::string(NOT_IN_BUILD)};
            }
            else if constexpr (std::is_same_v<S, seq::WalkToTile>)
            {
                using Target = ruzad_ived::plugins::movement::route::TravelTarget;
                return walk::run_walk_step(run, Target{Target::Tile{s.tile}});
            }
            else if constexpr (std::is_same_v<S, seq::WalkToBuilding>)
            {
                using Target = ruzad_ived::plugins::movement::route::TravelTarget;
                return walk::run_walk_step(run, Target{Target::Building{s.town, s.enter}});
            }
            else if constexpr (std::is_same_v<S, seq::SeriesAction>)
            {
                return series::run_series_step(run, s);
            }
            else if constexpr (std::is_same_v<S, seq::CheckFairQuests>)
            {
                return feature_step(run, run.ports.feature_steps.check_fair_quests, s);
            }
            else if constexpr (std::is_same_v<S, seq::FairShopBuy>)
            {
                return feature_step(run, run.ports.feature_steps.fair_shop_buy, s);
            }
            else if constexpr (std::is_same_v<S, seq::CountFairItems>)
            {
                return feature_step(run, run.ports.feature_steps.count_fair_items, s);
            }
            else if constexpr (std::is_same_v<S, seq::TakeFairQuests>)
            {
                return feature_step(run, run.ports.feature_steps.take_fair_quests, s);
            }
            else if constexpr (std::is_same_v<S, seq::HandInFairQuests>)
            {
                return feature_step(run, run.ports.feature_steps.hand_in_fair_quests, s, settle_after(run));
            }
            else if constexpr (
                std::is_same_v<S, seq::AcceptBattle> || std::is_same_v<S, seq::AttackFort> ||
                std::is_same_v<S, seq::UseStatue>)
            {
                return long_task(run, outcome::Failed{std::string(NOT_IN_BUILD)});
            }
            else if constexpr (std::is_same_v<S, seq::AwaitSiege>)
            {
                return feature_step(run, run.ports.feature_steps.await_siege, s);
            }
            else if constexpr (std::is_same_v<S, seq::JoinCityDefence>)
            {
                return feature_step(run, run.ports.feature_steps.join_city_defence, s);
            }
            else
            {
                static_assert(std::is_same_v<S, void>, "every step kind has its runner");
            }
        },
        step);
}

} // namespace rozuz_ovezoz::sequences::steps
