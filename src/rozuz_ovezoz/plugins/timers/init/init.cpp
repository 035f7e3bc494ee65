/*
 * Connects the timer scheduler to the engine: it fills the scheduler's ports with closures over
 * the context and starts the scheduler's task. When a timer fires, the run port picks a branch by
 * the action's type and either finishes it on the spot or queues it and leaves a task waiting for
 * the answer. Both ways end in a run report sent back to the scheduler, except that a queued run
 * cut short by the stop sends none. Labels, refusals of a manual run, chat lines and the saving of
 * the timer list go through the same ports. The two command receivers can be taken once, so the
 * start belongs to a single call per context.
 */
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/castle/trip.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/clan_treasury/clan_treasury.hpp"
#include "rozuz_ovezoz/plugins/clan_treasury/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/timers/timers.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/sequences/readers.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/feature_edits.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/sequences/texts.hpp"

namespace rozuz_ovezoz::plugins
{

namespace timers
{

namespace
{

namespace pt = ruzad_ived::plugins::timers;
namespace r = ruzad_ived::plugins::timers::result;
namespace ta = ruzad_ived::plugins::timers::settings::timer_action;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace fe = settings::feature_edits;
using engine::context::EngineContext;

constexpr std::string_view TELEGRAM_TITLE = "⏰ Таймер";
// Indexed by the numeric value of the automation target, so the order has to follow that enum; the
// names appear in a log line only.
constexpr std::string_view SET_AUTO_NAMES[] = {"Battle", "Island", "Hunt", "Fishing", "Mining", "DoctorTurbo"};

// The request goes back together with the result, so the scheduler can tell which run the report
// belongs to; both are consumed.
void report(const ReportSender& reports, TimerRunRequest request, TimerRunResult result)
{
    // A scheduler that has gone drops the report.
    (void)reports.send(TimerRunReport{std::move(request), std::move(result)});
}

// Folds a lost sender and a stop into the same empty value; a caller that has to tell them apart
// checks the stop token afterwards.
template <class Reply>
std::optional<Reply> await_reply(rt::OneshotReceiver<Reply>& receiver, const rt::StopToken& stop)
{
    auto got = receiver.recv(stop);
    if (!got)
    {
        return std::nullopt;
    }
    return std::move(*got);
}

// Pushes the action onto the deferred queue and leaves one task to turn the
// answer into the run's report.
template <class Reply, class Make, class Classify>
void defer_and_report(
    engine::context::EngineContext& context,
    std::string task,
    TimerRunRequest request,
    const ReportSender& reports,
    Make make,
    Classify classify)
{
    // The sender travels inside the queued action and the receiver waits in the task, so an action
    // dropped unanswered comes out as an empty reply and still yields a report.
    auto [sender, receiver] = rt::oneshot<Reply>();
    (void)action_queue::deferred::enqueue_deferred(
        action_queue::deferred::queue_of(*context.deferred),
        make(std::move(sender)));
    // The task outlives this call, so it owns what it uses: the receiver, request and classifier
    // are moved in, and the report sender is copied.
    context.runtime->spawn(
        std::move(task),
        [receiver = std::move(receiver),
         request = std::move(request),
         reports,
         classify = std::move(classify),
         stop = engine::context::stop_token_of(context)]() mutable {
            const auto reply = await_reply(receiver, stop);
            // Checked before classifying: a stop also leaves the reply empty, and without this it
            // would be logged and reported as a dropped action.
            if (stop.stop_requested())
            {
                return;
            }
            report(reports, std::move(request), classify(reply));
        });
}

// Converts by number, not by name, so the two enums have to keep the same values; a target
// inserted in only one of them would flip the wrong switch.
fe::AutomationSwitch switch_of(ta::AutoTarget target)
{
    return static_cast<fe::AutomationSwitch>(static_cast<std::uint8_t>(target));
}

r::RetryAfter passing_retry()
{
    return r::RetryAfter{pt::PASSING_RETRY};
}

// Starts one action and hands the request on along whichever branch matches: reported right here,
// moved into a deferred task, or given to the treasury code. The returned bool is no success flag:
// a failed SetAuto write returns true, while a Telegram message passed on returns false.
bool run_timer_action(
    engine::context::EngineContext& context,
    const TimerAction& action,
    const std::vector<ConsumableSet>& sets,
    TimerRunRequest request,
    const ReportSender& reports)
{
    if (const auto* use = std::get_if<ta::UseItem>(&action))
    {
        // Uses made by earlier attempts are subtracted: count 5 with 2 used before leaves 3. The
        // comparison comes first because 2 minus 3 narrowed to eight bits would become 255 uses.
        const std::uint8_t remaining = request.used_before >= use->count
                                           ? std::uint8_t{0}
                                           : static_cast<std::uint8_t>(use->count - request.used_before);
        // Earlier attempts already covered the count, so the run is finished without queueing a
        // use of zero items.
        if (remaining == 0)
        {
            report(reports, std::move(request), r::Done{});
            return false;
        }
        // The first closure builds the action at once, the second reads the reply later on the
        // task. Both get `remaining`, so the result is judged against this attempt and not against
        // the timer's full count.
        defer_and_report<items_kinds::ConsumableUseOutcome>(
            context,
            "timer-item",
            std::move(request),
            reports,
            [item = use->item, remaining](auto sender) {
                return items_kinds::UseConsumable{.item_id = item, .reply = std::move(sender), .count = remaining};
            },
            [item = use->item, remaining](const auto& reply) { return item_run_result(item, remaining, reply); });
        return true;
    }
    if (const auto* use = std::get_if<ta::UseSet>(&action))
    {
        // Sets are looked up by id at the time of the run, so a timer may point to a set that has
        // since been deleted.
        auto set = std::ranges::find(sets, use->set_id, &ConsumableSet::id);
        if (set == sets.end())
        {
            common::log::warn(LOG_TARGET, "timers: set «{}» not found — nothing to use", use->set_id);
            // A missing set ends as Done, since a retry would find nothing either; the empty set
            // below is treated the same way.
            report(reports, std::move(request), r::Done{});
            return false;
        }
        if (set->items.empty())
        {
            common::log::debug(LOG_TARGET, "timers: set «{}» is empty — nothing to use", set->name);
            report(reports, std::move(request), r::Done{});
            return false;
        }
        std::vector<player_actions_kinds::ConsumableSetItem> items;
        for (const auto& item : set->items)
        {
            items.push_back(player_actions_kinds::ConsumableSetItem{item.item, item.count});
        }
        // The items and the name are copied out of the set, because the reply can arrive after the
        // caller's list is gone.
        defer_and_report<player_actions_kinds::SetUseOutcome>(
            context,
            "timer-set",
            std::move(request),
            reports,
            [items = std::move(items)](auto sender) mutable {
                // The lambda is mutable so it can move the items into the action; it is called
                // once.
                return player_actions_kinds::UseConsumableSet{
                    .items = std::move(items),
                    .reply = std::move(sender),
                    .reload_after = true};
            },
            [name = set->name](const auto& reply) { return set_run_result(name, reply); });
        return true;
    }
    if (const auto* use = std::get_if<ta::UseAbility>(&action))
    {
        // The queued action takes the ability as its plain number; the readable name is kept only
        // for the classifier's log lines.
        const auto ability = static_cast<std::uint8_t>(use->ability);
        defer_and_report<items_kinds::AbilityOutcome>(
            context,
            "timer-ability",
            std::move(request),
            reports,
            [ability](auto sender) { return items_kinds::UseAbility{.reply = std::move(sender), .ability = ability}; },
            [name = std::string(pt::ability_display_name(use->ability))](const auto& reply) {
                return ability_run_result(name, reply);
            });
        return true;
    }
    if (const auto* equip = std::get_if<ta::EquipComplect>(&action))
    {
        // The name is captured twice, once for the action and once for the classifier, which needs
        // it for the log and for the ComplectNotFound result.
        defer_and_report<complects_kinds::ComplectOutcome>(
            context,
            "timer-complect",
            std::move(request),
            reports,
            [name = equip->name](auto sender) {
                return complects_kinds::EquipComplect{.name = name, .reload_after = true, .reply = std::move(sender)};
            },
            [name = equip->name](const auto& reply) { return complect_run_result(name, reply); });
        return true;
    }
    if (const auto* send = std::get_if<ta::SendTelegram>(&action))
    {
        // Read at the time of the run, so switching Telegram off or clearing its token or chat
        // takes effect for timers already set.
        const auto telegram = settings::readers::read_telegram_settings(*context.player_settings);
        if (telegram.enabled && !telegram.token.empty() && !telegram.chat_id.empty())
        {
            rozuz_ovezoz::notices::notifications::forward_to_telegram(
                context,
                std::string(TELEGRAM_TITLE),
                send->message);
            // Done means the message was handed to the forwarder; nothing here waits for its
            // delivery.
            report(reports, std::move(request), r::Done{});
        }
        else
        {
            // An incomplete setup is reported without a retry, as only a change of the settings
            // can help.
            report(reports, std::move(request), r::NotAvailable{});
        }
        return false;
    }
    if (const auto* set = std::get_if<ta::SetAuto>(&action))
    {
        auto switched = fe::set_automation_switch(engine::publish_ports(context), switch_of(set->target), set->on);
        if (switched)
        {
            // Done refers to the setting having been written, not to anything the automation does
            // afterwards.
            report(reports, std::move(request), r::Done{});
        }
        else if (switched.error() == fe::NO_ISLAND_POINT)
        {
            // A missing island point is recognised by its error text and passed on as the reason;
            // other errors count as passing and are tried again.
            report(reports, std::move(request), r::NotStarted{switched.error()});
        }
        else
        {
            // The index is capped at 5, the last entry of the name table, so a target value beyond
            // the table cannot read past its end.
            common::log::warn(
                LOG_TARGET,
                "timers: SetAuto {}={} write failed: {}",
                SET_AUTO_NAMES[std::min<std::size_t>(static_cast<std::size_t>(set->target), 5)],
                set->on,
                switched.error());
            report(reports, std::move(request), passing_retry());
        }
        return true;
    }
    if (std::holds_alternative<ta::GoToTile>(action) || std::holds_alternative<ta::GoToBuilding>(action))
    {
        // Tile and building walks share one start event and differ only in the destination. The id
        // is copied into the label, because the request itself is still needed for the report.
        ms::event::ScheduledStart start{.label = request.id, .origin = ms::WalkOrigin::Timer};
        if (const auto* tile = std::get_if<ta::GoToTile>(&action))
        {
            start.dest.value = ruzad_ived::plugins::movement::route::TravelTarget::Tile{tile->tile};
        }
        else
        {
            const auto& building = std::get<ta::GoToBuilding>(action);
            ruzad_ived::plugins::movement::town::BuildingEnter enter;
            using Target = ruzad_ived::page::city::BuildingTarget;
            // A building is addressed either by its number or by a code; the kind stored next to
            // the text tells the movement side how to read it.
            if (const auto* build = std::get_if<Target::Build>(&building.enter.target))
            {
                enter = {
                    .kind = ruzad_ived::plugins::movement::town::BuildingEnter::Kind::Build,
                    .text = build->number};
            }
            else
            {
                // Code is taken as the only other form; std::get throws if the target holds
                // anything else.
                enter = {
                    .kind = ruzad_ived::plugins::movement::town::BuildingEnter::Kind::Code,
                    .text = std::get<Target::Code>(building.enter.target).code};
            }
            start.dest.value = ruzad_ived::plugins::movement::route::TravelTarget::Building{building.town, enter};
        }
        auto sent = rozuz_ovezoz::events::event_sender::try_send_event(
            context.movement->events.sender,
            ms::MovementEvent{std::move(start)});
        if (sent)
        {
            // The run ends when the movement channel accepts the event; the walk itself is not
            // awaited, and its outcome does not change this report.
            report(reports, std::move(request), r::Done{});
        }
        else
        {
            common::log::error(LOG_TARGET, "timers: feeding ScheduledStart failed: {}", sent.error());
            // The start was not queued, so no walk is under way that a retry could double.
            report(reports, std::move(request), passing_retry());
        }
        return false;
    }
    if (const auto* take = std::get_if<ta::TakeTreasurySet>(&action))
    {
        // The request and the report sender are handed over, so reporting is left to the treasury
        // code and nothing may be reported here.
        clan_treasury::fire_treasury_set_timer(
            plugins::clan_treasury::init_ports::treasury_ports(context),
            take->set_id,
            std::move(request),
            reports);
        return true;
    }
    if (std::holds_alternative<ta::CastleBuff>(action))
    {
        // The trip reads the tile and the auto-buff switch from the castle
        // panel's settings; its start is the run's end.
        auto started = castle::trip::start_castle_trip(context, {});
        // Settings that prevent the trip become ConfigError, and the remaining outcome becomes
        // Held; both carry the trip's own reason, moved out of the result.
        std::visit(
            [&](auto&& outcome) {
                using Outcome = std::decay_t<decltype(outcome)>;
                if constexpr (std::is_same_v<Outcome, castle::trip::trip_outcome::Started>)
                {
                    report(reports, std::move(request), r::Done{});
                }
                else if constexpr (std::is_same_v<Outcome, castle::trip::trip_outcome::ConfigError>)
                {
                    report(reports, std::move(request), r::ConfigError{std::move(outcome.reason)});
                }
                else
                {
                    report(reports, std::move(request), r::Held{std::move(outcome.reason)});
                }
            },
            started);
        return true;
    }
    if (const auto* group = std::get_if<ta::SetBattleGroup>(&action))
    {
        // The switch function works on a list of ids; with a single id passed in, the last entry
        // of its answer is the one for this group.
        const std::vector<std::string> ids{group->group};
        const auto switched = fe::set_battle_group_enabled(engine::publish_ports(context), ids, group->on);
        // The test for an empty answer has to come first, as back() on an empty vector is
        // undefined; no entry at all is treated like a group that no longer exists.
        if (switched.empty() || switched.back().outcome == fe::GroupSwitch::NotFound)
        {
            report(reports, std::move(request), r::TargetGone{});
        }
        else if (switched.back().outcome == fe::GroupSwitch::Failed)
        {
            // A group that exists but could not be switched is worth another try, in contrast to
            // one that is gone.
            report(reports, std::move(request), passing_retry());
        }
        else
        {
            report(reports, std::move(request), r::Done{});
        }
        return true;
    }
    // Not in this build: the staff runs.
    report(reports, std::move(request), r::NotStarted{std::string(pt::ABSENT_ACTION)});
    return true;
}

// Builds the text shown for an action. Labels that need no context are tried first; the branches
// after that look up current names, so a renamed set or group shows its new name.
std::string timer_action_label(
    engine::context::EngineContext& context,
    const TimerAction& action,
    const std::vector<ConsumableSet>& sets)
{
    if (auto plain = pt::plain_action_label(action))
    {
        return std::move(*plain);
    }
    if (const auto* use = std::get_if<ta::UseItem>(&action))
    {
        return ruzad_ived::plugins::sequences::texts::consumable_display_name(use->item);
    }
    if (const auto* use = std::get_if<ta::UseSet>(&action))
    {
        auto set = std::ranges::find(sets, use->set_id, &ConsumableSet::id);
        // A deleted set is passed on as an empty name, and the wording for that case is left to
        // set_label.
        return pt::set_label(set != sets.end() ? std::optional<std::string>(set->name) : std::nullopt);
    }
    if (const auto* group = std::get_if<ta::SetBattleGroup>(&action))
    {
        // A group named "X" being switched on reads "Включить: группа «X»"; one that no longer
        // exists and is switched off reads "Выключить: группа (удалена)".
        const auto name = fe::battle_group_name(*context.player_settings, group->group);
        return fmt::format(
            "{}: группа {}",
            group->on ? "Включить" : "Выключить",
            name ? fmt::format("«{}»", *name) : std::string("(удалена)"));
    }
    if (const auto* tile = std::get_if<ta::GoToTile>(&action))
    {
        // The snapshot is kept in a local so the map stays alive while the label is built from its
        // raw pointer.
        const auto graph = plugins::movement::map_store::movement_map_snapshot(context.movement->map);
        return pt::tile_label(graph.get(), tile->tile);
    }
    if (const auto* building = std::get_if<ta::GoToBuilding>(&action))
    {
        return pt::building_label(ruzad_ived::plugins::movement::town::list_town_buildings(), *building);
    }
    if (const auto* take = std::get_if<ta::TakeTreasurySet>(&action))
    {
        return clan_treasury::treasury_set_label(clan_treasury::find_treasury_set(
            plugins::clan_treasury::init_ports::treasury_ports(context),
            take->set_id));
    }
    // Reached by an action that neither the plain labels nor a branch above covers.
    return std::string(pt::ABSENT_TARGET);
}

constexpr std::string_view RECEIVER_TAKEN = "timers receiver taken exactly once at init";
constexpr std::string_view BATTLE_GROUP_REMOVED = "группа противников удалена";
constexpr std::string_view SEQUENCE_REFUSAL =
    "Выполняется последовательность команд — ручные действия заблокированы. Нажмите «Стоп», чтобы прервать её.";

// Decides whether a manual run may start; an empty result allows it, a text is the refusal to
// show. The cases are positions in the action variant, so inserting or reordering its alternatives
// shifts the rules without a compile error for most of them.
std::optional<std::string> run_now_refusal(EngineContext& context, const TimerAction& action)
{
    switch (action.index())
    {
        case 0:
        case 1:
        case 2:
        case 3:
            // The running sequence is checked before the general readiness, so its message wins
            // when both would refuse.
            if (auto refused = sequences::control::refuse_while_sequence_runs(*context.sequences))
            {
                return refused;
            }
            return proxy::readiness::ensure_free_to_act(engine::readiness_ports(context), "timer run-now");
        case 4:
        {
            // The same three conditions as in run_timer_action, tested early so the user gets a
            // reason instead of a NotAvailable run.
            const auto telegram = settings::readers::read_telegram_settings(*context.player_settings);
            if (!telegram.enabled || telegram.token.empty() || telegram.chat_id.empty())
            {
                return std::string("Telegram не настроен");
            }
            return std::nullopt;
        }
        case 6:
            // std::get throws if position 6 ever holds another type, so this case is tied to the
            // variant's order, as is the treasury one below.
            if (!fe::battle_group_name(*context.player_settings, std::get<ta::SetBattleGroup>(action).group))
            {
                return std::string(BATTLE_GROUP_REMOVED);
            }
            return std::nullopt;
        case 10:
            // The set's own obstacle is named first; a running sequence is looked at only when the
            // set itself could be taken.
            if (auto refused = clan_treasury::treasury_set_run_refusal(clan_treasury::find_treasury_set(
                    plugins::clan_treasury::init_ports::treasury_ports(context),
                    std::get<ta::TakeTreasurySet>(action).set_id)))
            {
                return refused;
            }
            return sequences::control::refuse_while_sequence_runs(*context.sequences);
        case 7:
        case 8:
        case 9:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            // Only the fact of a refusal is used here: its text is replaced by the wording above,
            // which tells how to stop the sequence.
            if (sequences::control::refuse_while_sequence_runs(*context.sequences))
            {
                return std::string(SEQUENCE_REFUSAL);
            }
            return std::nullopt;
        // Position 5 and anything past 15 end up here, so a newly appended action can be run by
        // hand during a sequence until it is given a case.
        default:
            return std::nullopt;
    }
}

// Puts a line into the client's chat. The text is logged first, because it is moved into the line
// right after.
void post_timer_line(EngineContext& context, std::string text, bool alert)
{
    common::log::info(chat::pipeline::LOG_TARGET, "chat: client line: {}", text);
    chat::pipeline::ClientLine line;
    line.text = std::move(text);
    line.alert = alert;
    // Only an ordinary line is marked as a timer's system line; an alert leaves the kind unset and
    // relies on its flag.
    if (!alert)
    {
        line.sys = ruzad_ived::plugins::chat::message::SystemKind::Timer;
    }
    chat::pipeline::post_client_chat_line(plugins::chat::init_ports::chat_pipeline_ports(context), std::move(line));
}

// Stores the whole timer list, not a change to it, so the caller has to pass the complete current
// state.
void persist_timers(EngineContext& context, const std::vector<Timer>& timers)
{
    // The list is turned into JSON before the settings are entered, and the callback then only
    // moves the finished value into place.
    nlohmann::json list = pt::timers_json(timers);
    auto saved = settings::save::mutate_slice(
        *context.settings_data,
        *context.player_settings,
        "timers",
        [list = std::move(list)](settings::SectionMap& plugins, std::string_view section) mutable {
            pt::store_timers_in_section(plugins[std::string(section)], std::move(list));
        },
        // A recorded outcome stands in memory even for a character file that
        // could not be read, so a reloaded list does not run the same
        // occurrence again.
        settings::save::Unwritten::Kept);
    // After a failed save nothing is published; the scheduler is not told and goes on with its own
    // list.
    if (!saved)
    {
        common::log::warn(LOG_TARGET, "timers scheduler: outcome persist failed: {}", saved.error());
        return;
    }
    settings::activation::push_and_publish(engine::publish_ports(context));
}

// Takes both receivers first, then fills the ports. Most closures hold their own copy of the
// context, as they run on the scheduler's task after this call has returned, and are mutable
// because the functions they call want a non-const reference.
void start_scheduler(EngineContext& context)
{
    auto commands = tasks::channels::take_receiver(*context.timers, RECEIVER_TAKEN);
    auto run_now = tasks::channels::take_receiver(context.timer_run_now->requests, RECEIVER_TAKEN);
    SchedulerPorts ports;
    ports.now_ms = [] {
        return proxy_state::request_window::unix_now_ms();
    };
    // Gives the server's time of day in seconds, or the reason it is not known: 13:05:09 becomes
    // 13 * 3600 + 5 * 60 + 9 = 47109.
    ports.server_second_of_day = [context]() mutable -> std::expected<std::uint32_t, std::string> {
        auto time = session::server_time::server_time_of_day(engine::clock_ports(context));
        if (!time)
        {
            return std::unexpected(time.error());
        }
        return std::uint32_t{time->hour} * 3600 + std::uint32_t{time->minute} * 60 + std::uint32_t{time->second};
    };
    // Reads the stored server clock only and is empty when that has no value. Milliseconds are
    // cut, not rounded: 47109999 gives 47109, in the same unit as the port above.
    ports.anchored_second_of_day = [clock = context.server_clock]() -> std::optional<std::uint32_t> {
        auto ms = rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*clock);
        if (!ms)
        {
            return std::nullopt;
        }
        return *ms / 1000;
    };
    // Captures just the sequences pointer and loads the flag anew on each call, so the scheduler
    // sees a sequence that starts later.
    ports.sequence_running = [sequences = context.sequences] {
        return sequences->running.load();
    };
    ports.active_character = [context]() mutable {
        return upkeep::heal_watch::active_character(*context.player_settings);
    };
    // The label is the one a walk is started with, which for a timer's walk is the request id.
    ports.trip_blocked = [context](std::string_view label) mutable {
        return sequences::readers::trip_start_blocked(context, label);
    };
    ports.run_now_refusal = [context](const TimerAction& action) mutable {
        return run_now_refusal(context, action);
    };
    ports.label = [context](const TimerAction& action, const std::vector<ConsumableSet>& sets) mutable {
        return timer_action_label(context, action, sets);
    };
    // The report sender arrives by value and is passed on by reference; the branches that finish
    // later take their own copy of it.
    ports.run_action = [context](
                           const TimerAction& action,
                           const std::vector<ConsumableSet>& sets,
                           TimerRunRequest request,
                           ReportSender reports) mutable {
        return run_timer_action(context, action, sets, std::move(request), reports);
    };
    ports.persist = [context](const std::vector<Timer>& timers) mutable {
        persist_timers(context, timers);
    };
    ports.chat_line = [context](std::string text, bool alert) mutable {
        post_timer_line(context, std::move(text), alert);
    };
    ports.notify = [context](ruzad_ived::plugins::notifications::UserNotice notice) mutable {
        rozuz_ovezoz::notices::notifications::dispatch_notification(context, std::move(notice));
    };
    // The scheduler gets the same context's stop token that the deferred reply tasks watch, so a
    // stop reaches both.
    ports.stop = engine::context::stop_token_of(context);
    // The ports and receivers move into the task and from there into the scheduler, so nothing set
    // on `ports` after this point would reach it.
    context.runtime->spawn(
        "timers",
        [ports = std::move(ports), commands = std::move(commands), run_now = std::move(run_now)]() mutable {
            run_timers_scheduler(std::move(ports), std::move(commands), std::move(run_now));
        });
}

} // namespace

} // namespace timers

// Meant to be called once per context, since the scheduler's start takes the receivers out of
// their channels.
void init_timers_plugin(engine::context::EngineContext& context)
{
    engine::register_complect_suggestions(context);
    timers::start_scheduler(context);
}

} // namespace rozuz_ovezoz::plugins
