#include "rozuz_ovezoz/plugins/hunt/driver.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "runtime/random_start_wait.hpp"

namespace rozuz_ovezoz::plugins::hunt
{

namespace
{

namespace st = status;
namespace je = journal::event;
using ruzad_ived::plugins::hunt::HuntSettings;

std::uint64_t later(std::uint64_t now_ms)
{
    return now_ms > std::numeric_limits<std::uint64_t>::max() - RETRY_DELAY_MS
               ? std::numeric_limits<std::uint64_t>::max()
               : now_ms + RETRY_DELAY_MS;
}

bool knife_worn(const std::vector<std::string>& names)
{
    return std::ranges::any_of(names, [](const std::string& name) {
        return ruzad_ived::plugins::hunt::hunt_knife_names(name);
    });
}

bool can_equip(const HuntSettings& settings)
{
    return !settings.knives.empty() && settings.auto_equip_knife;
}

std::vector<HuntAction> gave_up()
{
    return {
        act::Journal{je::EquipFailed{}},
        act::ChatLine{std::string(ruzad_ived::plugins::hunt::EQUIP_GAVE_UP_LINE), true},
        act::NoKnifeNotice{},
    };
}

HuntTransition on_config(const HuntStatus& before, const HuntSettings& settings)
{
    const bool was_off = std::holds_alternative<st::Off>(before);
    if (settings.auto_hunt)
    {
        HuntTransition out{st::Verifying{st::reason::Enable{}}, {}};
        if (was_off)
        {
            out.actions.emplace_back(act::Journal{je::Enabled{}});
        }
        out.actions.emplace_back(act::FetchSelfSlots{});
        return out;
    }
    if (was_off)
    {
        return {st::Off{}, {}};
    }
    return {st::Off{}, {act::Journal{je::Disabled{}}}};
}

HuntTransition on_worn(const HuntStatus& before, const event::WornObserved& worn)
{
    const bool knife = knife_worn(worn.names);
    const bool waiting = std::holds_alternative<st::Ready>(before) || std::holds_alternative<st::NoKnife>(before) ||
                         std::holds_alternative<st::Stalled>(before) || std::holds_alternative<st::Deferred>(before);
    if (knife && waiting)
    {
        return {st::Ready{}, {}};
    }
    if (!knife && std::holds_alternative<st::Ready>(before))
    {
        return {st::NoKnife{}, {}};
    }
    return {before, {}};
}

HuntTransition on_recheck(const HuntStatus& before, const HuntSettings& settings, const HuntFacts& facts)
{
    if (!settings.auto_hunt || !settings.auto_equip_knife)
    {
        return {before, {}};
    }
    if (std::holds_alternative<st::NoKnife>(before))
    {
        return {st::Verifying{st::reason::Recovery{}}, {act::FetchSelfSlots{}}};
    }
    if (const auto* deferred = std::get_if<st::Deferred>(&before); deferred && facts.now_ms >= deferred->not_before_ms)
    {
        return {st::Verifying{st::reason::Retry{deferred->retries}}, {act::FetchSelfSlots{}}};
    }
    return {before, {}};
}

HuntTransition on_slots(
    const st::Verifying& verifying,
    const HuntSettings& settings,
    const reply::Slots& slots,
    const HuntFacts& facts)
{
    const auto* retry = std::get_if<st::reason::Retry>(&verifying.reason);
    if (!slots.names)
    {
        if (retry)
        {
            return {st::Deferred{later(facts.now_ms), retry->retries}, {}};
        }
        return {st::NoKnife{}, {}};
    }
    if (knife_worn(*slots.names))
    {
        return {st::Ready{}, {}};
    }
    const bool equip = can_equip(settings);
    if (equip && !facts.blocked)
    {
        return {
            st::Equipping{settings.knives, retry ? retry->retries : std::uint8_t{0}},
            {act::Equip{settings.knives}},
        };
    }
    if (retry)
    {
        if (equip)
        {
            return {st::Deferred{later(facts.now_ms), retry->retries}, {}};
        }
        return {st::Stalled{}, {}};
    }
    HuntStatus after = equip ? HuntStatus(st::NoKnife{}) : HuntStatus(st::Stalled{});
    if (std::holds_alternative<st::reason::Enable>(verifying.reason))
    {
        return {std::move(after), {act::Journal{je::RefusedNoKnife{}}}};
    }
    return {std::move(after), {}};
}

HuntTransition on_equip(const st::Equipping& equipping, const reply::Equip& equip, const HuntFacts& facts)
{
    namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
    auto equipped = [](std::string name, std::optional<std::string> uid) {
        std::string line = fmt::format("{}: {}", EQUIPPED_LINE, name);
        return HuntTransition{
            st::Ready{},
            {
                act::Journal{je::KnifeReplaced{.knife = std::move(name), .uid = std::move(uid), .tracked = true}},
                act::ChatLine{std::move(line), false},
            },
        };
    };
    if (const auto* worn = std::get_if<complects_kinds::EquipWorn>(&equip.outcome))
    {
        return equipped(worn->name, std::nullopt);
    }
    if (const auto* put_on = std::get_if<complects_kinds::EquipPutOn>(&equip.outcome))
    {
        return equipped(put_on->name, put_on->uid);
    }
    const bool temporary = std::holds_alternative<complects_kinds::EquipBattle>(equip.outcome) ||
                           std::holds_alternative<complects_kinds::EquipError>(equip.outcome);
    if (temporary)
    {
        const std::uint8_t n =
            equipping.retries == std::numeric_limits<std::uint8_t>::max() ? equipping.retries : equipping.retries + 1;
        if (n <= MAX_EQUIP_RETRIES)
        {
            return {
                st::Deferred{later(facts.now_ms), n},
                {
                    act::Journal{je::EquipFailed{}},
                    act::ChatLine{std::string(ruzad_ived::plugins::hunt::EQUIP_RETRY_LINE), true},
                },
            };
        }
    }
    return {st::Stalled{}, gave_up()};
}

HuntTransition on_weight(
    const HuntStatus& before,
    const HuntSettings& settings,
    const reply::Weight& weight,
    const HuntFacts& facts)
{
    if (!weight.mass || !settings.auto_hunt || !settings.stop_on_overweight)
    {
        return {before, {}};
    }
    const auto [current, max] = *weight.mass;
    if (max > 0 && current >= max - static_cast<double>(facts.margin_kg))
    {
        return {st::Off{}, {act::OverweightStop{}}};
    }
    return {before, {}};
}

void log_enqueue_failed(std::string_view label, const std::string& error)
{
    common::log::error(QUEUE_TARGET, "{}: enqueue failed: {}", label, error);
}

} // namespace

HuntTransition hunt_transition(
    const HuntStatus& before,
    const HuntSettings& settings,
    const HuntInput& input,
    const HuntFacts& facts)
{
    if (std::holds_alternative<event::Config>(input))
    {
        return on_config(before, settings);
    }
    if (const auto* worn = std::get_if<event::WornObserved>(&input))
    {
        return on_worn(before, *worn);
    }
    if (std::holds_alternative<event::Recheck>(input))
    {
        return on_recheck(before, settings, facts);
    }
    if (const auto* slots = std::get_if<reply::Slots>(&input))
    {
        if (const auto* verifying = std::get_if<st::Verifying>(&before))
        {
            return on_slots(*verifying, settings, *slots, facts);
        }
        return {before, {}};
    }
    if (const auto* equip = std::get_if<reply::Equip>(&input))
    {
        if (const auto* equipping = std::get_if<st::Equipping>(&before))
        {
            return on_equip(*equipping, *equip, facts);
        }
        return {before, {}};
    }
    if (const auto* weight = std::get_if<reply::Weight>(&input))
    {
        return on_weight(before, settings, *weight, facts);
    }
    return {before, {}};
}

std::expected<std::pair<double, double>, std::string> weight_of(const plugins::inventory::kinds::WeightReply& reply)
{
    if (const auto* mass = std::get_if<plugins::inventory::kinds::InventoryMass>(&reply))
    {
        return std::pair{mass->current, mass->max};
    }
    if (const auto* failed = std::get_if<plugins::inventory::kinds::InventoryFailed>(&reply))
    {
        return std::unexpected(failed->text);
    }
    return std::unexpected(std::string("no game session"));
}

void request_weight_check(WeightCheck& check, const WeightCheckPorts& ports, std::string_view label)
{
    if (check.pending || check.known)
    {
        return;
    }
    if (ports.weight_reading)
    {
        if (const auto reading = ports.weight_reading();
            reading && !reading->estimated &&
            (reading->observed_at >= ports.now_ms || ports.now_ms - reading->observed_at <= WEIGHT_FRESH_MS))
        {
            check.known = std::pair{reading->current, reading->max};
            return;
        }
    }
    const rt::Instant now = rt::Clock::now();
    if (check.last_request && now - *check.last_request < std::chrono::milliseconds(WEIGHT_FRESH_MS))
    {
        return;
    }
    auto [sender, receiver] = rt::oneshot<plugins::inventory::kinds::WeightReply>();
    auto queued = ports.enqueue(plugins::inventory::kinds::FetchInventoryWeight{std::move(sender)});
    if (!queued)
    {
        log_enqueue_failed(label, queued.error());
        return;
    }
    check.pending = std::move(receiver);
    check.last_request = now;
}

reply::Slots slots_input(std::optional<action_queue::executors::items_kinds::WornSlotsReply> got)
{
    if (!got)
    {
        return {std::unexpected(std::string("slots reply channel dropped"))};
    }
    if (!*got)
    {
        return {std::unexpected(std::string("no character cookie"))};
    }
    return {std::move(**got)};
}

reply::Equip equip_input(std::optional<plugins::inventory::kinds_complects::EquipReply> got)
{
    if (!got)
    {
        return {plugins::inventory::kinds_complects::EquipError{"equip reply channel dropped"}};
    }
    return {std::move(*got)};
}

reply::Weight weight_input(std::optional<plugins::inventory::kinds::WeightReply> got)
{
    if (!got)
    {
        return {std::unexpected(std::string("weight reply channel dropped"))};
    }
    return {weight_of(*got)};
}

HuntDriver::HuntDriver(HuntPorts ports)
    : ports_(std::move(ports))
{}

std::optional<HuntInput> HuntDriver::take_fed()
{
    if (weight_.known)
    {
        auto known = std::exchange(weight_.known, std::nullopt);
        fed_.push_back(reply::Weight{*known});
    }
    if (fed_.empty())
    {
        return std::nullopt;
    }
    HuntInput input = std::move(fed_.front());
    fed_.pop_front();
    return input;
}

void HuntDriver::handle(const HuntInput& input)
{
    if (const auto* config = std::get_if<event::Config>(&input))
    {
        settings_ = config->settings;
        ports_.state->show_results.store(settings_.show_results_in_chat);
        common::log::trace(
            LOG_TARGET,
            "hunt: settings — autoHunt={} autoEquip={} knives={} chatMirror={}",
            settings_.auto_hunt,
            settings_.auto_equip_knife,
            common::debug_text::value(settings_.knives),
            settings_.show_results_in_chat);
    }
    const std::uint64_t now_ms = ports_.now_ms ? ports_.now_ms() : 0;
    const HuntFacts facts{
        .blocked =
            ports_.state->on_battle_page.load() || (ports_.movement_not_resting && ports_.movement_not_resting()),
        .margin_kg = ports_.overweight_margin_kg ? ports_.overweight_margin_kg() : 50,
        .now_ms = now_ms,
    };
    HuntTransition next = hunt_transition(status_, settings_, input, facts);
    if (next.status != status_)
    {
        common::log::debug(LOG_TARGET, "hunt driver: state {} -> {}", status_debug(status_), status_debug(next.status));
    }
    status_ = std::move(next.status);
    for (const auto& action : next.actions)
    {
        perform(action);
    }
    if (std::holds_alternative<event::Carved>(input) && settings_.stop_on_overweight)
    {
        request_weight_check(
            weight_,
            WeightCheckPorts{.weight_reading = ports_.weight_reading, .enqueue = ports_.enqueue, .now_ms = now_ms},
            WEIGHT_LABEL);
    }
    publish();
}

void HuntDriver::on_event(const HuntEvent& event)
{
    if (const auto* answer = std::get_if<event::CarveAnswer>(&event))
    {
        *locks::write_named(ports_.state->last_body, LAST_BODY_SLOT) = answer->hash;
        if (answer->worn)
        {
            handle(event::WornObserved{*answer->worn});
        }
        return;
    }
    std::visit(
        [&]<class E>(const E& known) {
            if constexpr (!std::is_same_v<E, event::CarveAnswer>)
            {
                handle(HuntInput(known));
            }
        },
        event);
}

void HuntDriver::perform(const HuntAction& action)
{
    if (const auto* journal = std::get_if<act::Journal>(&action))
    {
        if (ports_.journal)
        {
            ports_.journal({.ts_ms = ports_.now_ms ? ports_.now_ms() : 0, .event = journal->event});
        }
        return;
    }
    if (std::holds_alternative<act::FetchSelfSlots>(action))
    {
        auto [sender, receiver] = rt::oneshot<action_queue::executors::items_kinds::WornSlotsReply>();
        slots_.reset();
        auto queued = ports_.enqueue(action_queue::executors::items_kinds::FetchSelfSlots{std::move(sender)});
        if (!queued)
        {
            // Verifying waits for the next settings push: a closed queue has no reply to give.
            log_enqueue_failed(SLOTS_LABEL, queued.error());
            return;
        }
        slots_ = std::move(receiver);
        return;
    }
    if (const auto* equip = std::get_if<act::Equip>(&action))
    {
        auto [sender, receiver] = rt::oneshot<plugins::inventory::kinds_complects::EquipReply>();
        equip_.reset();
        auto queued = ports_.enqueue(
            plugins::inventory::kinds_complects::Equip{.names = equip->candidates, .reply = std::move(sender)});
        if (!queued)
        {
            log_enqueue_failed(EQUIP_LABEL, queued.error());
            return;
        }
        equip_ = std::move(receiver);
        return;
    }
    if (const auto* line = std::get_if<act::ChatLine>(&action))
    {
        if (ports_.post_line)
        {
            ports_.post_line(line->text, line->urgent);
        }
        return;
    }
    if (std::holds_alternative<act::NoKnifeNotice>(action))
    {
        if (ports_.notify_no_knife)
        {
            ports_.notify_no_knife();
        }
        return;
    }
    if (ports_.save_auto_hunt_off)
    {
        ports_.save_auto_hunt_off();
    }
    if (ports_.post_line)
    {
        ports_.post_line(std::string(OVERWEIGHT_LINE), true);
    }
    if (ports_.notify_overweight)
    {
        ports_.notify_overweight();
    }
}

void HuntDriver::publish()
{
    {
        auto slot = locks::write_named(ports_.state->state, STATE_SLOT);
        *slot = status_;
    }
    if (ports_.mirror)
    {
        ports_.mirror(status_);
    }
    if (ports_.emit)
    {
        ports_.emit(
            STATE_EVENT,
            nlohmann::ordered_json::parse(
                hunt_state_json(status_).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
    }
}

void run_hunt_driver(HuntPorts ports, rt::Receiver<nlohmann::json> events, rt::StopToken stop)
{
    HuntDriver driver(std::move(ports));
    common::log::info(LOG_TARGET, "hunt driver started");
    bool channel_open = true;
    rt::RandomStartWait wait;
    while (!stop.stop_requested())
    {
        if (auto fed = driver.take_fed())
        {
            driver.handle(*fed);
            continue;
        }
        std::vector<rt::Waitable*> sources;
        if (channel_open)
        {
            sources.push_back(&events.waitable());
        }
        if (auto* pending = driver.slots_pending())
        {
            sources.push_back(&pending->waitable());
        }
        if (auto* pending = driver.equip_pending())
        {
            sources.push_back(&pending->waitable());
        }
        if (auto* pending = driver.weight_pending())
        {
            sources.push_back(&pending->waitable());
        }
        if (sources.empty())
        {
            common::log::info(LOG_TARGET, "hunt driver: channels closed, exiting");
            return;
        }
        const rt::WaitOutcome outcome = wait(sources, rt::never(), stop);
        if (outcome.kind != rt::WaitOutcome::Kind::Ready)
        {
            if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
            {
                return;
            }
            continue;
        }
        rt::Waitable* ready = sources[outcome.index];
        if (channel_open && ready == &events.waitable())
        {
            auto got = events.try_recv();
            if (!got && got.error() == rt::TryRecvError::Closed)
            {
                channel_open = false;
            }
            else if (got)
            {
                if (auto event = read_hunt_event(*got))
                {
                    driver.on_event(*event);
                }
                else
                {
                    common::log::warn(LOG_TARGET, "hunt driver: unknown message dropped");
                }
            }
            continue;
        }
        if (auto* pending = driver.slots_pending(); pending && ready == &pending->waitable())
        {
            auto got = pending->try_recv();
            if (!got && got.error() == rt::TryRecvError::Empty)
            {
                continue;
            }
            driver.clear_slots();
            driver.handle(slots_input(got ? std::optional(std::move(*got)) : std::nullopt));
            continue;
        }
        if (auto* pending = driver.equip_pending(); pending && ready == &pending->waitable())
        {
            auto got = pending->try_recv();
            if (!got && got.error() == rt::TryRecvError::Empty)
            {
                continue;
            }
            driver.clear_equip();
            driver.handle(equip_input(got ? std::optional(std::move(*got)) : std::nullopt));
            continue;
        }
        if (auto* pending = driver.weight_pending(); pending && ready == &pending->waitable())
        {
            auto got = pending->try_recv();
            if (!got && got.error() == rt::TryRecvError::Empty)
            {
                continue;
            }
            driver.clear_weight();
            driver.handle(weight_input(got ? std::optional(std::move(*got)) : std::nullopt));
        }
    }
}

} // namespace rozuz_ovezoz::plugins::hunt
