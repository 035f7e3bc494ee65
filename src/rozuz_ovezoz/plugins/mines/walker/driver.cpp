/*
 * Runs one loop that feeds events to a mine walker and carries out the effects the walker gives
 * back. Pages, commands, action replies, elapsed waits and captcha edges meet in `pass`, which
 * calls the walker, performs its effects in order and then lets the mine scan take its turn.
 * Requests go out through the ports with a one-shot sender, and the matching receiver stays in the
 * driver until the loop sees it ready. The free functions after the class turn walker state, stop
 * reasons and dig results into JSON, chat text, journal lines and settings values, and hold no
 * state of their own.
 */
#include "rozuz_ovezoz/plugins/mines/walker/driver.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/mines/scan.hpp"
#include "runtime/select.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/fishing/step.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/mines/path.hpp"

namespace rozuz_ovezoz::plugins::mines::walker::driver
{

namespace
{

using nlohmann::json;
using ojson = nlohmann::ordered_json;
namespace md = mine::driver;
namespace ph = mine::driver::phase;
namespace fx = mine::driver::effect;
namespace ev = mine::driver::event;
using mine::path::MinePlace;
using rt::Clock;
using rt::Instant;
namespace ds = stores::driver_states;

// Serves as two limits in `request_weight`: how long a fetched reading may be handed out again,
// and how soon after one fetch the next may be sent.
constexpr std::chrono::seconds WEIGHT_REUSE{45};

// Built as ordered JSON, so x stays ahead of y in the text; the helpers below rely on the same
// type to keep their keys in the order written.
ojson cell_json(const mine::parser::MineCoord& cell)
{
    return ojson{{"x", cell.x}, {"y", cell.y}};
}

ojson route_json(const md::MineRoute& route)
{
    ojson out = ojson::array();
    for (const auto& cell : route)
    {
        out.push_back(cell_json(cell));
    }
    return out;
}

ojson place_json(const MinePlace& place)
{
    return ojson{{"mine_id", place.mine_id}, {"level", place.level}, {"at", {{"x", place.x}, {"y", place.y}}}};
}

// A phase without data becomes a bare string and a phase with data becomes an object with one key,
// the phase name. `Idle` gives "Idle", while `Surfacing` with secs 5 gives
// {"Surfacing":{"secs":5}}. Readers of the state tell phases apart by that shape, so a phase that
// gains its first field changes from string to object. A new alternative needs an overload here or
// the visit does not compile.
ojson phase_json(const md::MinePhase& phase)
{
    struct Visitor
    {
        ojson operator()(const ph::Idle&) const
        {
            return "Idle";
        }

        ojson operator()(const ph::IdleCooldown& p) const
        {
            // The outermost braces matter: a list of pairs that start with a string becomes a JSON
            // object. With one pair of braces fewer this would be the array ["IdleCooldown",
            // {...}].
            return {{"IdleCooldown", {{"secs", p.secs}}}};
        }

        ojson operator()(const ph::Planned& p) const
        {
            return {{"Planned", {{"route", route_json(p.route)}, {"cooldown_secs", p.cooldown_secs}}}};
        }

        ojson operator()(const ph::WaitingPage& p) const
        {
            return {{"WaitingPage", {{"dest", cell_json(p.dest)}, {"resume", p.resume}}}};
        }

        ojson operator()(const ph::Stepping& p) const
        {
            return {{"Stepping", {{"route", route_json(p.route)}, {"idx", p.idx}}}};
        }

        ojson operator()(const ph::Cooldown& p) const
        {
            return {{"Cooldown", {{"route", route_json(p.route)}, {"idx", p.idx}, {"secs", p.secs}}}};
        }

        ojson operator()(const ph::PausedCaptcha& p) const
        {
            return {{"PausedCaptcha", {{"route", route_json(p.route)}, {"idx", p.idx}}}};
        }

        ojson operator()(const ph::PausedError& p) const
        {
            return {{"PausedError", {{"route", route_json(p.route)}, {"idx", p.idx}, {"message", p.message}}}};
        }

        ojson operator()(const ph::Halting& p) const
        {
            return {{"Halting", {{"target", cell_json(p.target)}, {"rest", route_json(p.rest)}}}};
        }

        ojson operator()(const ph::Riding& p) const
        {
            return {{"Riding", {{"up", p.up}}}};
        }

        ojson operator()(const ph::Surfacing& p) const
        {
            return {{"Surfacing", {{"secs", p.secs}}}};
        }

        ojson operator()(const ph::Digging& p) const
        {
            return {{"Digging", {{"route", route_json(p.route)}}}};
        }

        ojson operator()(const ph::EquipingPickaxe&) const
        {
            return "EquipingPickaxe";
        }

        ojson operator()(const ph::EquipingTorch& p) const
        {
            return {{"EquipingTorch", {{"dest", cell_json(p.dest)}}}};
        }

        ojson operator()(const ph::Error& p) const
        {
            return {{"Error", {{"message", p.message}}}};
        }
    };

    return std::visit(Visitor{}, phase);
}

// Picks the waits whose end may be held back by the deferred barrier in `run`. A wait in another
// phase, such as `Surfacing`, reaches the walker as soon as its deadline passes.
bool is_cooldown_phase(const md::MinePhase& phase)
{
    return std::holds_alternative<ph::IdleCooldown>(phase) || std::holds_alternative<ph::Cooldown>(phase) ||
           std::holds_alternative<ph::PausedError>(phase);
}

std::string mine_name_of(std::uint8_t mine_id, std::uint8_t level)
{
    const auto* found = mine::atlas::find_mine_level(mine::atlas::mine_atlas(), mine_id, level);
    // A mine level that the atlas does not hold is still named, by its number: id 7 gives "рудник
    // 7".
    return found != nullptr ? found->mine_name : "рудник " + std::to_string(mine_id);
}

// The player's value wins over the global one, but only when it is a boolean. A value of another
// type is passed over rather than read as false: a player string "yes" with a global true gives
// true. With no boolean in either place the result is false.
bool bool_setting(const MineDriverPorts& ports, std::string_view section, std::string_view key)
{
    if (auto own = ports.player_setting(section, key); own && own->is_boolean())
    {
        return own->get<bool>();
    }
    if (auto global = ports.global_setting(section, key); global && global->is_boolean())
    {
        return global->get<bool>();
    }
    return false;
}

class Driver
{
public:
    // `scan_ports_` is built from the member `ports_`, not from the parameter, which has been
    // moved from by then. Members are initialised in the order they are declared, so `ports_` has
    // to stay declared ahead of `scan_ports_`.
    Driver(MineDriverPorts ports, rt::Receiver<MineEvent> events)
        : ports_(std::move(ports))
        , events_(std::move(events))
        , tick_(TICK_PERIOD)
        , scan_ports_(scan_ports(ports_))
    {}

    // Each pass waits for one thing, handles it and starts over. It returns when the stop signal
    // comes or when the event channel is closed. The walker is touched from this loop alone,
    // through `pass` and the tick, so its state needs no lock here.
    void run()
    {
        common::log::info(LOG_TARGET, "mine driver started");
        captcha_ = ports_.captcha_active();
        for (;;)
        {
            // Rebuilt on every pass because the set of receivers changes: a reply is waited for
            // only while its optional is filled. The indexes below are good for this pass only.
            rt::Select select;
            const std::size_t events_at = select.add(events_.waitable());
            // An empty optional yields no index, and comparing `outcome.index` with an empty
            // optional is false, so the branch of a receiver that was not added cannot be taken by
            // mistake.
            const auto add = [&](auto& receiver) -> std::optional<std::size_t> {
                if (!receiver)
                {
                    return std::nullopt;
                }
                return select.add(receiver->waitable());
            };
            const auto reply_at = add(pending_reply_);
            const auto pickaxe_at = add(pickaxe_reply_);
            const auto torch_at = add(torch_reply_);
            const auto weight_at = add(weight_reply_);
            const auto barrier_at = add(barrier_);
            (void)add(ports_.modifier_changes);
            // The wait ends at the nearer of the tick and the walker's own deadline. With the tick
            // due in 3 s and a deadline in 1 s, the loop wakes after 1 s.
            Instant wake = tick_.next_deadline();
            if (deadline_ && !barrier_)
            {
                wake = std::min(wake, *deadline_);
            }
            const rt::WaitOutcome outcome = select.wait_until(wake, ports_.stop);
            if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
            {
                return;
            }
            if (outcome.kind == rt::WaitOutcome::Kind::Ready)
            {
                // A captcha change goes first, even before a command that came
                // with it: a captcha already raised holds what the command
                // would start. What else woke the driver stays in its channel
                // for the next pass.
                if (modifier_change())
                {
                    continue;
                }
                if (outcome.index == events_at)
                {
                    auto got = events_.try_recv();
                    if (!got)
                    {
                        if (got.error() == rt::TryRecvError::Closed)
                        {
                            common::log::info(LOG_TARGET, "mine driver: channel closed, exiting");
                            return;
                        }
                        continue;
                    }
                    if (const auto* asked = std::get_if<ev::StateAsked>(&*got))
                    {
                        // Answered without going through `pass`: a question about the state must
                        // not move the walker or give the scan a turn.
                        answer(asked->ticket);
                        continue;
                    }
                    pass(std::move(*got));
                }
                // A reply dropped unanswered (a send that failed, a queue
                // that closed) tells the walker nothing: it stays in its
                // phase until a page, a timer or a command moves it.
                else if (outcome.index == reply_at)
                {
                    auto got = pending_reply_->try_recv();
                    // The slot is emptied before `pass` runs, because the walker's answer may send
                    // another action and fill the same slot. Clearing it afterwards would throw
                    // away the new receiver.
                    pending_reply_.reset();
                    if (got)
                    {
                        pass(ev::ActionDone{std::move(*got)});
                    }
                }
                else if (outcome.index == pickaxe_at)
                {
                    auto got = pickaxe_reply_->try_recv();
                    pickaxe_reply_.reset();
                    if (got)
                    {
                        pass(ev::PickaxeEquipped{equip_outcome(*got)});
                    }
                }
                else if (outcome.index == torch_at)
                {
                    auto got = torch_reply_->try_recv();
                    torch_reply_.reset();
                    if (got)
                    {
                        pass(ev::TorchEquipped{equip_outcome(*got)});
                    }
                }
                else if (outcome.index == weight_at)
                {
                    auto got = weight_reply_->try_recv();
                    weight_reply_.reset();
                    weight_report(got);
                }
                else if (outcome.index == barrier_at)
                {
                    // The received value is not read: the barrier becoming ready is the whole
                    // signal. The slot is cleared first, since the walker may begin another wait
                    // while handling the event.
                    barrier_.reset();
                    pass(ev::WaitElapsed{});
                }
                continue;
            }
            const Instant now = Clock::now();
            if (deadline_ && !barrier_ && *deadline_ <= now)
            {
                // Cleared before anything else, so the same deadline cannot fire twice and a
                // `Wake` effect raised inside `pass` can set a new one without being overwritten.
                deadline_.reset();
                if (is_cooldown_phase(walker_.phase))
                {
                    // The wait has run out, but a barrier may keep the walker from acting yet. The
                    // elapsed wait then lives in `barrier_` instead of `deadline_`, and
                    // `WaitElapsed` is passed when the barrier becomes ready. With no barrier to
                    // hold it, the event goes out at once.
                    if (auto held = ports_.deferred_barrier())
                    {
                        barrier_ = std::move(*held);
                        continue;
                    }
                }
                pass(ev::WaitElapsed{});
                // A tick that is due at the same moment is left for a later pass, where its
                // deadline is still in the past.
                continue;
            }
            if (tick_.next_deadline() <= now)
            {
                // Moved forward before the work, so the next pass computes its wake time from a
                // tick that lies ahead.
                tick_.advance(now);
                tick_pass(now);
            }
        }
    }

private:
    // Declared ahead of `scan_ports_`, which is built from it. `modifier_changes` inside it is
    // also live state: the driver clears it once the subscription closes.
    MineDriverPorts ports_;
    rt::Receiver<MineEvent> events_;
    md::MineWalker walker_;
    rt::Interval tick_;
    std::optional<rt::OneshotReceiver<rozuz_ovezoz::plugins::mines::kinds::MineAjaxResult>> pending_reply_;
    std::optional<rt::OneshotReceiver<rozuz_ovezoz::plugins::mines::kinds::MineToolOutcome>> pickaxe_reply_;
    std::optional<rt::OneshotReceiver<rozuz_ovezoz::plugins::mines::kinds::MineToolOutcome>> torch_reply_;
    std::optional<rt::OneshotReceiver<plugins::inventory::kinds::WeightReply>> weight_reply_;
    // The last weight that was really fetched, with the time its reply came in. Readings handed
    // out again do not renew that time.
    std::optional<std::pair<Instant, md::WeightReading>> weight_reading_;
    // When the last fetch was asked for, set even if queueing it failed. It spaces the attempts
    // when no usable reading has come back.
    std::optional<Instant> weight_sent_;
    // `weight_reply_` holds a kept reading handed out again.
    bool weight_reused_ = false;
    // End of the wait the walker asked for with `Wake`. It is empty once the wait has elapsed, and
    // also while a barrier holds that wait.
    std::optional<Instant> deadline_;
    std::optional<rt::OneshotReceiver<std::monostate>> barrier_;
    // Time of the latest return to the mine page from whatever cause. Only `nudge` reads it, to
    // keep its own returns apart from earlier ones.
    std::optional<Instant> last_return_;
    // The time the latest resync was set for, which may lie ahead. It is kept after that moment so
    // the next one can be spaced from it.
    std::optional<Instant> resync_at_;
    // True from a `Resync` effect until the next page event. It is handed to the scan's tick, so
    // the scan knows that a fresh page is still to come.
    bool resync_pending_ = false;
    // The captcha state last known to the driver, kept to drop edges that bring no change.
    bool captcha_ = false;
    scan::ScanPorts scan_ports_;
    scan::MineScanState scan_;

    // The callbacks are copied into the scan's ports and the lambdas capture copies as well, so
    // nothing here points back at the driver or at `ports`.
    static scan::ScanPorts scan_ports(const MineDriverPorts& ports)
    {
        return scan::ScanPorts{
            .player_setting = ports.player_setting,
            .global_setting = ports.global_setting,
            .save_setting = ports.save_setting,
            .post_line =
                [post = ports.post_chat_line](std::string_view text, bool alert) {
                    post(text, alert ? LineMark::Alert : LineMark::Notice);
                },
            .notify_stopped =
                [notify = ports.notify](std::optional<std::string_view> text) {
                    // A stop without text falls back to the full-inventory body. `stop` uses this
                    // for overweight by passing no value.
                    notify(MINE_FEATURE_TITLE, text.value_or(INVENTORY_FULL_BODY));
                },
            .send_event = ports.send_event,
            .tiles = ports.mine_tiles,
            .atlas = &mine::atlas::mine_atlas(),
        };
    }

    // Tells the scan what became of its dig: `dug` is the cell of a dig
    // reply (the walker had codes and was digging). True when the walker
    // refused to send a dig the scan asked for.
    bool scan_feedback(
        bool scan_dig,
        const md::MinePhase& before,
        const std::optional<scan::ScanCell>& dug,
        const md::MineEffects& effects)
    {
        // A missing `Digg` counts as a refusal only when the walker was in `Idle` or `Planned`
        // before the event. In another phase the request flag is left as it is. After a refusal
        // the flag must be cleared, since no reply will come to do it, and the true result makes
        // `pass` report the refusal to the scan's tick.
        if (scan_dig && (std::holds_alternative<ph::Idle>(before) || std::holds_alternative<ph::Planned>(before)) &&
            std::ranges::none_of(effects, [](const auto& e) { return std::holds_alternative<fx::Digg>(e); }))
        {
            common::log::warn(LOG_TARGET, "mine scan: dig refused before sending — deciding again on the next event");
            scan_.dig_requested = false;
            return true;
        }
        if (dug)
        {
            scan::apply_dig_outcome(scan_, scan_ports_, *dug, scan::sort_dig_reply(effects));
        }
        return false;
    }

    // One waiting modifier change, if any: a captcha edge reaches the walker
    // when it changes what the driver knew. A closed subscription leaves the
    // captcha as it was last told. True when a change was taken.
    bool modifier_change()
    {
        if (!ports_.modifier_changes)
        {
            return false;
        }
        auto got = ports_.modifier_changes->try_recv();
        if (!got)
        {
            // Dropping a closed subscription keeps it out of the next select. An empty one is
            // kept, and in both cases the caller goes on to whatever else woke it.
            if (got.error() == rt::TryRecvError::Closed)
            {
                ports_.modifier_changes.reset();
            }
            return false;
        }
        // Reduces the change to on or off. An edge for another modifier, or one that repeats the
        // known captcha state, is taken from the channel and has no other effect, yet the result
        // is still true, so `run` starts a new pass.
        const bool now = got->edge == records::modifiers::ModifierChange::Edge::On;
        if (got->modifier == records::modifiers::Modifier::Captcha && now != captcha_)
        {
            captcha_ = now;
            pass(ev::Captcha{now});
        }
        return true;
    }

    // Pickaxe and torch replies share this mapping. An interrupted attempt is reported as
    // `NotEquipped`, apart from a real failure, which carries its text. The last branch takes the
    // remaining alternatives and needs a `text` member in them, so a new outcome without one fails
    // to compile.
    static md::EquipOutcome equip_outcome(const rozuz_ovezoz::plugins::mines::kinds::MineToolOutcome& got)
    {
        return std::visit(
            []<class T>(const T& outcome) -> md::EquipOutcome {
                if constexpr (std::is_same_v<T, rozuz_ovezoz::plugins::mines::kinds::MineToolEquipped>)
                {
                    return md::equip::Equipped{};
                }
                else if constexpr (std::is_same_v<T, rozuz_ovezoz::plugins::mines::kinds::MineToolInterrupted>)
                {
                    return md::equip::NotEquipped{};
                }
                else if constexpr (std::is_same_v<T, rozuz_ovezoz::plugins::mines::kinds::MineToolNotFound>)
                {
                    return md::equip::NoneConfigured{};
                }
                else
                {
                    return md::equip::EquipFailed{outcome.text};
                }
            },
            got);
    }

    // The one way an event reaches the walker. The order is fixed: note the state before the
    // event, let the walker handle it, tell the scan about its dig, carry out the effects, give
    // the scan its turn, and last ask for a weight if something was found. Nothing called from
    // here calls `pass` again directly; later results come back through the loop as new events.
    void pass(MineEvent event)
    {
        // A copy, because `handle` changes the phase in place and both the scan feedback and the
        // log compare old with new.
        const md::MinePhase before = walker_.phase;
        const bool was_page = std::holds_alternative<ev::Page>(event);
        const bool was_wait = std::holds_alternative<ev::WaitElapsed>(event);
        std::optional<scan::ScanCell> dug;
        // The cell is taken before `handle` runs, while the place is still the one the dig was
        // sent from. Without codes, or outside `Digging`, the reply is not credited to a scan
        // cell.
        if (walker_.codes && std::holds_alternative<ev::ActionDone>(event) &&
            std::holds_alternative<ph::Digging>(before))
        {
            const MinePlace& at = walker_.place;
            dug = scan::ScanCell{at.mine_id, at.level, at.x, at.y};
        }
        const bool scan_dig = std::holds_alternative<ev::AutoDigg>(event);
        md::MineEffects effects = walker_.handle(std::move(event));
        // Cleared ahead of the effects, so a `Resync` that this same page brings about sets the
        // flag again and is not lost.
        if (was_page)
        {
            resync_pending_ = false;
        }
        const bool refused_before_sending = scan_feedback(scan_dig, before, dug, effects);
        if (before != walker_.phase)
        {
            common::log::debug(LOG_TARGET, "mine walker: state {} -> {}", md::value(before), md::value(walker_.phase));
            if (was_wait && std::holds_alternative<ph::PausedError>(before) &&
                std::holds_alternative<ph::Stepping>(walker_.phase))
            {
                common::log::info(LOG_TARGET, "mine: retrying the rejected step by itself");
            }
        }
        bool found = false;
        for (auto& effect : effects)
        {
            // Looked at before the move into `carry_out`. Once one effect was `Findings`, the flag
            // stays true for the rest of the list.
            found = std::holds_alternative<fx::Findings>(effect) || found;
            carry_out(std::move(effect));
        }
        // Runs after the effects so the scan sees what they changed, such as a resync just asked
        // for or a scan just stopped.
        const bool scanning =
            scan::mine_scan_tick(scan_ports_, scan_, walker_, refused_before_sending || resync_pending_);
        // Weight is checked only after a dig that brought something, while the scan or automatic
        // mining is working, and only if the setting is on. The answer arrives later as a
        // `WeightReport` event, and the walker decides what to do with it.
        if (found && (scanning || walker_.auto_mine) && bool_setting(ports_, "mine", "stopOnOverweight"))
        {
            request_weight();
        }
    }

    // `make` gets the reply sender and builds the action around it, so the three mine actions
    // share one path. They also share one slot: a new action replaces the receiver of an earlier
    // one, whose reply is then no longer heard.
    void send_mine_action(std::string_view what, auto make)
    {
        auto [sender, receiver] = rt::oneshot<rozuz_ovezoz::plugins::mines::kinds::MineAjaxResult>();
        auto sent = ports_.enqueue(make(std::move(sender)));
        // Stored even when queueing failed. The loop then finds the reply dropped, empties the
        // slot and tells the walker nothing.
        pending_reply_ = std::move(receiver);
        if (!sent)
        {
            common::log::warn(LOG_TARGET, "mine driver: {} enqueue failed: {}", what, sent.error());
        }
    }

    void send_tool(bool pickaxe)
    {
        // The names are read from the settings for each request, so a changed list takes effect
        // with the next equip and no restart is needed.
        const auto names = pickaxe ? read_mine_list_setting(ports_, "pickaxes", DEFAULT_PICKAXES)
                                   : read_mine_list_setting(ports_, "torches", DEFAULT_TORCHES);
        auto [sender, receiver] = rt::oneshot<rozuz_ovezoz::plugins::mines::kinds::MineToolOutcome>();
        auto sent = pickaxe
                        ? ports_.enqueue(rozuz_ovezoz::plugins::mines::kinds::EquipPickaxe{names, std::move(sender)})
                        : ports_.enqueue(rozuz_ovezoz::plugins::mines::kinds::EquipTorch{names, std::move(sender)});
        (pickaxe ? pickaxe_reply_ : torch_reply_) = std::move(receiver);
        if (!sent)
        {
            common::log::warn(
                LOG_TARGET,
                "mine driver: {} equip enqueue failed: {}",
                pickaxe ? "pickaxe" : "torch",
                sent.error());
        }
    }

    void alert(std::string_view text)
    {
        ports_.post_chat_line(text, LineMark::Alert);
    }

    // Performs one effect. The walker's order is kept by `pass`, and it matters: a `Wake` that
    // stands ahead of `PublishState` is already part of the published countdown, while one behind
    // it is not. An effect type with no branch here is silently ignored, so a new effect needs its
    // branch added by hand.
    void carry_out(md::MineEffect effect)
    {
        std::visit(
            [&]<class T>(T& e) {
                if constexpr (std::is_same_v<T, fx::Step>)
                {
                    send_mine_action("step", [&](auto reply) {
                        return rozuz_ovezoz::plugins::mines::kinds::MineStep{e.dir, e.pg_id, e.vcode, std::move(reply)};
                    });
                }
                else if constexpr (std::is_same_v<T, fx::Elevator>)
                {
                    send_mine_action("elevator", [&](auto reply) {
                        return rozuz_ovezoz::plugins::mines::kinds::MineElevator{
                            e.up,
                            e.pg_id,
                            e.vcode,
                            std::move(reply)};
                    });
                }
                else if constexpr (std::is_same_v<T, fx::Digg>)
                {
                    send_mine_action("digg", [&](auto reply) {
                        return rozuz_ovezoz::plugins::mines::kinds::MineDigg{e.pg_id, e.vcode, std::move(reply)};
                    });
                }
                else if constexpr (std::is_same_v<T, fx::Findings>)
                {
                    record_dig(ports_, MineCell{e.mine_id, e.level, e.x, e.y}, e.findings, true);
                }
                else if constexpr (std::is_same_v<T, fx::DugNothing>)
                {
                    record_dig(ports_, MineCell{e.mine_id, e.level, e.x, e.y}, {}, false);
                }
                else if constexpr (std::is_same_v<T, fx::PatchMinePage>)
                {
                    ports_.patch_mine_page(e);
                }
                else if constexpr (std::is_same_v<T, fx::Wake>)
                {
                    const Instant now = Clock::now();
                    // Replaces any earlier deadline, so the walker has one running wait at a time.
                    // Zero seconds give a deadline of now, and the loop passes `WaitElapsed` on
                    // one of its next passes.
                    deadline_ = now + wake_wait(e.secs);
                    // A new wait drops the one a barrier held.
                    barrier_.reset();
                }
                else if constexpr (std::is_same_v<T, fx::Resync>)
                {
                    // Set even if `schedule_resync` drops the request, because the resync already
                    // queued will bring the page that is being waited for.
                    resync_pending_ = true;
                    schedule_resync();
                }
                else if constexpr (std::is_same_v<T, fx::EquipPickaxe>)
                {
                    send_tool(true);
                }
                else if constexpr (std::is_same_v<T, fx::EquipTorch>)
                {
                    send_tool(false);
                }
                else if constexpr (std::is_same_v<T, fx::OutOfTorches>)
                {
                    scan::out_of_torches(scan_, scan_ports_, walker_);
                }
                else if constexpr (std::is_same_v<T, fx::TiredWait>)
                {
                    ports_.wake_bliss();
                    // The message is optional: the wake call is made either way, and the chat line
                    // is posted only if there is text.
                    if (e.message)
                    {
                        common::log::info(LOG_TARGET, "mine driver: {}", *e.message);
                        ports_.post_chat_line(*e.message, LineMark::Plain);
                    }
                }
                else if constexpr (std::is_same_v<T, fx::Stop>)
                {
                    stop(e.reason);
                }
                else if constexpr (std::is_same_v<T, fx::AutoReturn>)
                {
                    start_return("mine-auto-return");
                }
                else if constexpr (std::is_same_v<T, fx::PublishState>)
                {
                    publish();
                }
                else if constexpr (std::is_same_v<T, fx::Arrived>)
                {
                    ports_.notify("Маршрут пройден", "Вы прибыли в точку назначения.");
                }
                else if constexpr (std::is_same_v<T, fx::Failed>)
                {
                    common::log::warn(LOG_TARGET, "mine driver: {}", e.message);
                    // Tiredness is recognised by these words inside the message, so a change of
                    // the wording would lose the wake call while the alert and the notification
                    // still go out.
                    if (e.message.find("слишком устали") != std::string::npos)
                    {
                        ports_.wake_bliss();
                    }
                    alert(e.message);
                    ports_.notify("Ошибка движения", e.message);
                }
                else if constexpr (std::is_same_v<T, fx::Notice>)
                {
                    common::log::info(LOG_TARGET, "mine driver: {}", e.message);
                    ports_.post_chat_line(e.message, LineMark::Plain);
                }
                else if constexpr (std::is_same_v<T, fx::EquipResync>)
                {
                    start_return("mine-equip-resync");
                }
            },
            effect);
    }

    // Spaces resyncs and merges bursts of them. If the spacing were 5 s and the last resync was
    // set for second 10, a request at second 12 is set for 15, and another at second 13 is dropped
    // because 15 is still ahead. A request at second 30 runs at once, with a delay of zero.
    void schedule_resync()
    {
        const Instant now = Clock::now();
        if (resync_at_ && *resync_at_ > now)
        {
            common::log::debug(LOG_TARGET, "mine: a resync is already queued — dropping this one");
            return;
        }
        const Instant at = resync_at_ ? std::max(now, *resync_at_ + RESYNC_SPACING) : now;
        resync_at_ = at;
        ports_.resync_task(std::chrono::duration_cast<std::chrono::milliseconds>(at - now));
    }

    // Returns asked for by the walker go out directly, without a check of the spacing. They still
    // record their time, which holds back the next nudge.
    void start_return(std::string label)
    {
        last_return_ = Clock::now();
        ports_.return_task(std::move(label));
    }

    // Ends either the scan or automatic mining, whichever is on, with the scan taking precedence.
    // The text is made first, while `scan_.enabled` still tells which of the two is being stopped.
    void stop(const md::MineStopReason& reason)
    {
        const bool overweight = std::holds_alternative<md::stop::Overweight>(reason);
        const std::string text = stop_text(reason, scan_.enabled);
        if (scan_.enabled)
        {
            common::log::warn(LOG_TARGET, "mine scan: {}", text);
            // For overweight the chat text is passed but the notification text is left out, so the
            // notification falls back to the full-inventory body. For another reason both carry
            // the same text.
            scan::stop_mine_scan(
                scan_,
                scan_ports_,
                text,
                overweight ? std::nullopt : std::optional<std::string_view>(text),
                true);
            // The `autoMine` setting is left untouched when it was the scan that stopped.
            return;
        }
        common::log::warn(LOG_TARGET, "auto-mine: {}", text);
        if (auto saved = ports_.save_setting("mine", "autoMine", false); !saved)
        {
            // The walker has switched automatic mining off already; the
            // setting follows with the next save.
            common::log::warn(LOG_TARGET, "auto-mine: saving autoMine failed: {}", saved.error());
        }
        alert(text);
        ports_.notify(MINE_FEATURE_TITLE, overweight ? INVENTORY_FULL_BODY : std::string_view(text));
    }

    [[nodiscard]] view::MineStateView current_view() const
    {
        std::optional<std::uint16_t> secs;
        // While a barrier holds the wait, `deadline_` is empty and the view carries no countdown.
        if (deadline_)
        {
            secs = remaining_secs(*deadline_, Clock::now());
        }
        return mine_state_view(walker_, secs);
    }

    // The state the request before the ask left, as "mine_state" shows it.
    void answer(std::uint64_t ticket)
    {
        // This port is optional. Without it the question is taken from the channel and gets no
        // answer.
        if (ports_.answer_state)
        {
            ports_.answer_state(ticket, current_view());
        }
    }

    void publish()
    {
        const view::MineStateView view = current_view();
        // One view serves both the store and the event, so the countdown and the phase in the two
        // agree.
        ports_.store_state(view, phase_kind(view.state));
        // The command answers the walker's own order; the sink puts the
        // event's in byte order, as every event's but those keeping their own.
        ports_.emit(MINE_STATE_EVENT, mine_state_json(view));
    }

    void request_weight()
    {
        // One request at a time: a find made while a weight is on its way is covered by that
        // answer.
        if (weight_reply_)
        {
            return;
        }
        const Instant now = Clock::now();
        // Example: a reading that came at second 2 still serves a find at second 30, being 28 s
        // old. At second 50 it is 48 s old and the code goes on to a new fetch.
        if (weight_reading_ && now - weight_reading_->first < WEIGHT_REUSE)
        {
            // Handed out as a reply that has come, so that it waits its turn
            // behind the channel and the action replies.
            auto [sender, receiver] = rt::oneshot<plugins::inventory::kinds::WeightReply>();
            (void)sender.send(plugins::inventory::kinds::InventoryMass{
                weight_reading_->second.weight,
                weight_reading_->second.capacity});
            weight_reply_ = std::move(receiver);
            weight_reused_ = true;
            return;
        }
        // Reached when no reading is fresh enough. If a fetch sent at second 0 failed, a find at
        // second 30 asks for nothing and one at second 45 tries again, so a failing request is not
        // repeated with each dig.
        if (weight_sent_ && now - *weight_sent_ < WEIGHT_REUSE)
        {
            return;
        }
        // Noted before the enqueue, so an attempt that cannot be queued also starts the pause.
        weight_sent_ = now;
        auto [sender, receiver] = rt::oneshot<plugins::inventory::kinds::WeightReply>();
        if (auto sent = ports_.enqueue(plugins::inventory::kinds::FetchInventoryWeight{std::move(sender)}); !sent)
        {
            common::log::warn(LOG_TARGET, "mine driver: FetchInventoryWeight enqueue failed: {}", sent.error());
            // The receiver is dropped here, unlike in `send_mine_action`, so `weight_reply_` stays
            // empty and no report reaches the walker for this attempt.
            return;
        }
        weight_reply_ = std::move(receiver);
    }

    void weight_report(const std::expected<plugins::inventory::kinds::WeightReply, rt::TryRecvError>& got)
    {
        // A reading handed out again keeps the age of the fetch that made it.
        const bool reused = std::exchange(weight_reused_, false);
        // Starts as the error for a reply that never came. The branches below overwrite it, so a
        // lost reply still ends in a report that says why there is no weight.
        std::expected<md::WeightReading, std::string> reading =
            std::unexpected(std::string("weight reply channel dropped"));
        if (got)
        {
            if (const auto* mass = std::get_if<plugins::inventory::kinds::InventoryMass>(&*got))
            {
                reading = md::WeightReading{mass->current, mass->max};
                if (!reused)
                {
                    weight_reading_ = std::pair{Clock::now(), *reading};
                }
            }
            else if (const auto* failed = std::get_if<plugins::inventory::kinds::InventoryFailed>(&*got))
            {
                reading = std::unexpected(failed->text);
            }
            else
            {
                reading = std::unexpected(std::string("no session"));
            }
        }
        // A failed reading is passed on as well as a good one. The margin is read at this moment,
        // so it follows the settings as they are when the weight arrives, not when it was asked
        // for.
        pass(ev::WeightReport{std::move(reading), overweight_margin(ports_)});
    }

    // The periodic turn: it gets the driver going again when no event comes. The scan ticks here
    // even if `nudge` had nothing to do.
    void tick_pass(Instant now)
    {
        nudge(now);
        (void)scan::mine_scan_tick(scan_ports_, scan_, walker_, resync_pending_);
    }

    void nudge(Instant now)
    {
        // The walker is meant to be working but has no codes. That, or waiting for a page, is a
        // state that a new page load can end; in other states the nudge does nothing.
        const bool lost = (walker_.auto_mine || walker_.scan_active) && !walker_.codes;
        if (!lost && !std::holds_alternative<ph::WaitingPage>(walker_.phase))
        {
            return;
        }
        if (!ports_.nudge_allowed())
        {
            return;
        }
        // Counts from the last return of any kind, so a nudge does not follow closely on one the
        // walker has just asked for.
        if (last_return_ && now - *last_return_ < NUDGE_SPACING)
        {
            return;
        }
        start_return("mine-auto-return-nudge");
    }
};

} // namespace

// Blocks the calling thread until `run` ends. The driver owns both the ports and the receiver, so
// they are released when this function returns.
void run_mine_driver(MineDriverPorts ports, rt::Receiver<MineEvent> events)
{
    Driver driver(std::move(ports), std::move(events));
    driver.run();
}

std::uint32_t overweight_margin(const MineDriverPorts& ports)
{
    // The one reader of the fishing and hunt drivers, over the two sections.
    const auto section = [](std::optional<json> value) {
        json out = json::object();
        if (value)
        {
            out["overweightBufferKg"] = std::move(*value);
        }
        return out;
    };
    const json own = section(ports.player_setting("inventory", "overweightBufferKg"));
    const json global = section(ports.global_setting("inventory", "overweightBufferKg"));
    return ruzad_ived::plugins::fishing::step::read_overweight_buffer_kg(&own, &global);
}

// Gives the ending for the stem "попыт" after a number. The teens are tested first because their
// last digit misleads: 12 ends in 2 but takes "ок". Otherwise 1 and 21 take "ка", 3 and 24 take
// "ки", and 5, 20 and 0 take "ок". Taking the remainder by 100 keeps this right above a hundred:
// 112 counts as 12, and 121 as 21.
std::string_view attempts_ending(std::uint8_t attempts)
{
    const unsigned hundred = attempts % 100U;
    if (hundred >= 11 && hundred <= 14)
    {
        return "ок";
    }
    const unsigned ten = attempts % 10U;
    if (ten == 1)
    {
        return "ка";
    }
    if (ten >= 2 && ten <= 4)
    {
        return "ки";
    }
    return "ок";
}

// Builds the sentence shown when mining stops; `scan` picks the wording for the scan or for
// automatic mining. The advice to switch it on again appears only where the player can mend the
// cause by adding a pickaxe.
std::string stop_text(const md::MineStopReason& reason, bool scan)
{
    const std::string_view family = scan ? "Разведка" : "Авто-добыча";
    const std::string_view again = scan ? "включите разведку заново." : "включите авто-добычу заново.";
    return std::visit(
        [&]<class T>(const T& r) -> std::string {
            if constexpr (std::is_same_v<T, md::stop::NoPickaxe>)
            {
                return fmt::format(
                    "{} остановлена: нет подходящей кирки в инвентаре. Положите кирку и {}",
                    family,
                    again);
            }
            else if constexpr (std::is_same_v<T, md::stop::InventoryOpenFailed>)
            {
                // The number and the ending belong together: with 3 attempts the brackets read "3
                // попытки", with 5 "5 попыток".
                return fmt::format(
                    "{} остановлена: не удалось открыть инвентарь ({} попыт{}). Причина: {}",
                    family,
                    r.attempts,
                    attempts_ending(r.attempts),
                    r.reason);
            }
            else if constexpr (std::is_same_v<T, md::stop::NoLicence>)
            {
                return fmt::format("{} остановлена: нужна лицензия на добычу.", family);
            }
            else if constexpr (std::is_same_v<T, md::stop::NotInMine>)
            {
                return fmt::format("{} выключена: вы не в шахте.", family);
            }
            else
            {
                // The remaining reason is overweight, and its text is the same for both modes.
                return "Добыча остановлена: инвентарь переполнен.";
            }
        },
        reason);
}

// Zero means at once and gets no margin. A positive wait is lengthened by `WAKE_MARGIN`, so the
// driver wakes a little after the announced time and not right on it.
std::chrono::seconds wake_wait(std::uint16_t secs)
{
    return secs == 0 ? std::chrono::seconds(0) : std::chrono::seconds(secs) + WAKE_MARGIN;
}

// Rounds up, so the countdown shows zero only when the deadline has been reached. With 1.2 s left,
// 1,200,000,000 ns plus 999,999,999 divides down to 2; with exactly 1 s left it gives 1. A
// deadline in the past gives 0, and the cap keeps a very long wait from wrapping in 16 bits.
std::uint16_t remaining_secs(Instant deadline, Instant now)
{
    if (deadline <= now)
    {
        return 0;
    }
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    const auto whole = (left + 999'999'999) / 1'000'000'000;
    return static_cast<std::uint16_t>(std::min<std::int64_t>(whole, 65535));
}

// Takes a snapshot of the walker for storing and showing, without changing it. What depends on the
// current place is filled in only while the walker has codes.
view::MineStateView mine_state_view(const md::MineWalker& walker, std::optional<std::uint16_t> cooldown_secs)
{
    view::MineStateView view;
    if (walker.codes && walker.journey != md::JourneyMode::Off)
    {
        // The route is planned afresh for each view from the present place, so it shrinks as the
        // walker moves. If no route can be planned, the journey stays empty while the goal below
        // is still shown.
        if (auto legs = mine::path::plan_mine_route(walker.place, walker.target))
        {
            view.journey = std::move(*legs);
        }
    }
    view.state = walker.phase;
    view.cooldown_secs = cooldown_secs;
    if (walker.codes)
    {
        view.pos = walker.place;
    }
    // A single strike does not show yet; the flag appears from the second.
    view.out_of_torches = walker.torch_missing_strikes >= 2;
    if (walker.step_cooldown)
    {
        // Goes through `wake_wait`, so the time shown for a step includes the margin the driver
        // really waits.
        view.step_secs = static_cast<std::uint32_t>(wake_wait(*walker.step_cooldown).count());
    }
    if (walker.journey != md::JourneyMode::Off)
    {
        // A journey that is neither off nor walking keeps its goal, marked as not active.
        view.goal = view::MineGoal{.active = walker.journey == md::JourneyMode::Walking, .target = walker.target};
    }
    return view;
}

// Values that are not there are written as null and their keys stay, so the object has the same
// seven keys in the same order each time.
ojson mine_state_json(const view::MineStateView& view)
{
    ojson journey = ojson::array();
    for (const auto& leg : view.journey)
    {
        // Stays null for a leg that ends without a lift.
        ojson ride = nullptr;
        if (leg.end == mine::path::MineLegEnd::UpLift)
        {
            ride = "up";
        }
        else if (leg.end == mine::path::MineLegEnd::DownLift)
        {
            ride = "down";
        }
        journey.push_back(
            {{"level", leg.level},
             {"from", {{"x", leg.from_x}, {"y", leg.from_y}}},
             {"route", route_json(leg.steps)},
             {"ride", std::move(ride)}});
    }
    return ojson{
        {"state", phase_json(view.state)},
        {"pos", view.pos ? place_json(*view.pos) : ojson(nullptr)},
        {"cooldown_secs", view.cooldown_secs ? ojson(*view.cooldown_secs) : ojson(nullptr)},
        {"out_of_torches", view.out_of_torches},
        {"goal",
         view.goal ? ojson{{"target", place_json(view.goal->target)}, {"active", view.goal->active}} : ojson(nullptr)},
        {"journey", std::move(journey)},
        {"step_secs", view.step_secs ? ojson(*view.step_secs) : ojson(nullptr)},
    };
}

// Casts the position of the alternative in the variant, so `ds::MineState` has to list its values
// in the same order as `MinePhase`. Reordering one without the other still compiles and stores the
// wrong phase.
ds::MineState phase_kind(const md::MinePhase& phase)
{
    return static_cast<ds::MineState>(phase.index());
}

// Used for the log: two finds give "a (1), b (2)", and no finds give an empty string.
std::string findings_list(std::span<const DiggFinding> findings)
{
    std::string out;
    for (const auto& finding : findings)
    {
        if (!out.empty())
        {
            out += ", ";
        }
        out += fmt::format("{} ({})", finding.name, finding.amount);
    }
    return out;
}

// Uses the plain JSON type, which sorts its keys, so the written line begins with `findings`
// whatever the order here. With no finds, `findings` is an empty array, not null.
json journal_line(std::uint64_t ts_ms, const MineCell& cell, std::span<const DiggFinding> found)
{
    json findings = json::array();
    for (const auto& finding : found)
    {
        findings.push_back({{"name", finding.name}, {"amount", finding.amount}});
    }
    return json{
        {"ts_ms", ts_ms},
        {"mine_id", cell.mine_id},
        {"level", cell.level},
        {"x", cell.x},
        {"y", cell.y},
        {"findings", std::move(findings)},
    };
}

// The mine name, level and cell stand in brackets in both wordings. Which wording is used depends
// on the list being empty, not on a separate flag.
std::string dig_report_text(const MineCell& cell, std::span<const DiggFinding> findings)
{
    const std::string place =
        fmt::format("{}, уровень {}, клетка {}x{}", mine_name_of(cell.mine_id, cell.level), cell.level, cell.x, cell.y);
    if (findings.empty())
    {
        return fmt::format("Ничего не найдено ({}).", place);
    }
    std::string list;
    for (const auto& finding : findings)
    {
        if (!list.empty())
        {
            list += ", ";
        }
        list += fmt::format("«{}» ({})", finding.name, finding.amount);
    }
    return fmt::format("Добыты ресурсы ({}): {}.", place, list);
}

// Spreads one dig result to the log, the journal, the statistics, the tile map, the chat and
// Telegram. `found` chooses the log line and goes to the tile record, while the statistics and the
// chat text look at whether `findings` is empty.
void record_dig(const MineDriverPorts& ports, const MineCell& cell, std::span<const DiggFinding> findings, bool found)
{
    const std::uint64_t ts_ms = ports.unix_now_ms();
    if (found)
    {
        common::log::info(LOG_TARGET, "mine: dug «{}»", findings_list(findings));
    }
    else
    {
        common::log::info(LOG_TARGET, "mine: dug nothing at {}/{} {}x{}", cell.mine_id, cell.level, cell.x, cell.y);
    }
    // An empty dig is journalled too, with no findings.
    const json line = journal_line(ts_ms, cell, findings);
    // The same JSON is appended to the journal and then emitted, so listeners get exactly what was
    // written, with one timestamp.
    ports.append_mine_journal(line);
    ports.emit(MINE_JOURNAL_EVENT, line);
    if (!findings.empty())
    {
        ports.update_mine_stats(findings);
    }
    const std::string key = mine::atlas::mine_tile_key(cell.mine_id, cell.level, cell.x, cell.y);
    // The tile event is sent only if the record gives back a tile; otherwise there is nothing to
    // show on the map.
    if (auto tile = ports.record_tile(key, findings, found))
    {
        ports.emit(MINE_TILE_EVENT, json{{"key", key}, {"tile", std::move(*tile)}});
    }
    const std::string text = dig_report_text(cell, findings);
    const auto shown = ports.player_setting("mine", "showResultsInChat");
    // Shown unless the player's own setting is the boolean false. A missing value or one of
    // another type keeps the line, and the global section is not asked. The Telegram message below
    // does not depend on this setting.
    if (!(shown && shown->is_boolean() && !shown->get<bool>()))
    {
        ports.post_chat_line(std::string(DIG_REPORT_TITLE) + ": " + text, LineMark::Digg);
    }
    ports.forward_to_telegram(DIG_REPORT_TITLE, text);
}

// Gives a copy of the first slot that holds an item and matches one of the names. Slot order
// decides, not the order of `names`: if slot 1 matches the second name and slot 2 the first, slot
// 1 is returned. An empty `names` finds nothing.
std::optional<ruzad_ived::plugins::inventory::page::inventory_page::SlotEntry> tool_in_hand(
    std::span<const ruzad_ived::plugins::inventory::page::inventory_page::SlotEntry> slots,
    std::span<const std::string> names)
{
    for (const auto& slot : slots)
    {
        // An empty uid marks a slot to be skipped, even if its name would match.
        if (!slot.uid.empty() && std::ranges::any_of(names, [&](const std::string& name) {
                return ruzad_ived::page::names::names_match(slot.name, name);
            }))
        {
            return slot;
        }
    }
    return std::nullopt;
}

// The first value that is an array wins, the player's ahead of the global one, and the fallback is
// used only if neither is an array. An empty array counts as a choice and gives an empty list, not
// the fallback. Items that are not strings are left out: ["a", 5] gives just "a".
std::vector<std::string> read_mine_list_setting(
    const MineDriverPorts& ports,
    std::string_view key,
    std::span<const std::string_view> fallback)
{
    for (const auto& value : {ports.player_setting("mine", key), ports.global_setting("mine", key)})
    {
        if (value && value->is_array())
        {
            std::vector<std::string> out;
            for (const auto& item : *value)
            {
                if (item.is_string())
                {
                    out.push_back(item.get<std::string>());
                }
            }
            return out;
        }
    }
    return {fallback.begin(), fallback.end()};
}

} // namespace rozuz_ovezoz::plugins::mines::walker::driver
