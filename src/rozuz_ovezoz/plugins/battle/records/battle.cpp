/*
 * Keeps the battle's published state and its two pending deadlines, and turns them into JSON
 * events and remaining times. A deadline is stored with the key of its fight and read against the
 * current page's fight key, so one left from an earlier fight counts as none. Publishing fills in
 * the remaining times, stores the payload and then emits it; a later query computes them again
 * from the slots.
 */
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"

#include <utility>
#include <variant>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace rozuz_ovezoz::plugins::battle
{

namespace
{

using nlohmann::ordered_json;

// The most keys a state carries: a phase's kind and its two fields, and seven more.
constexpr std::size_t STATE_KEYS = 10;

template <class T>
ordered_json or_null(const std::optional<T>& value)
{
    // An absent value is written as null, so its key is still present in the JSON.
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

std::optional<std::uint64_t> eta_for(
    const PendingDeadline& slot,
    const std::optional<std::string>& key,
    rt::Instant now)
{
    if (!key)
    {
        return std::nullopt;
    }
    const auto deadline = pending_deadline_for(slot, *key);
    // A deadline equal to `now` already counts as passed.
    if (!deadline || *deadline <= now)
    {
        return std::nullopt;
    }
    // Rounds down: 1500.9 ms left gives 1500, and 0.4 ms left gives 0. So 0 means nearly due,
    // while none means no deadline ahead.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now).count());
}

std::optional<std::uint64_t> eta_of(
    const BattleRecord& battle,
    const PendingDeadline& slot,
    proxy_state::ProxyState& proxy,
    rt::Instant now)
{
    return eta_for(slot, page_slot::current_fight_key(battle.page, proxy), now);
}

} // namespace

ordered_json battle_state_json(const BattleStatePayload& payload)
{
    // Must start as an object, since `get_ref` throws on a null value.
    ordered_json out = ordered_json::object();
    // Room for the phase's keys and the ones below, so the object grows once.
    out.get_ref<ordered_json::object_t&>().reserve(STATE_KEYS);
    // `ordered_json` keeps insertion order, so writing the phase first puts its keys first in the
    // output.
    vocab::write_phase_json(out, payload.phase);
    out["activeGroupId"] = or_null(payload.active_group_id);
    out["activeGroupName"] = or_null(payload.active_group_name);
    // Member by member: a braced list would build each pair as an array first.
    ordered_json frame = ordered_json::object();
    frame["cover"] = payload.frame.cover;
    frame["reload"] =
        payload.frame.reload
            ? ordered_json(std::string(rozuz_ovezoz::events::frame_reload::json_text(*payload.frame.reload)))
            : ordered_json(nullptr);
    out["frame"] = std::move(frame);
    out["settling"] = payload.settling;
    out["fightPause"] = std::string(vocab::fight_pause_name(payload.fight_pause));
    out["endRetryEtaMs"] = or_null(payload.end_retry_eta_ms);
    out["settleEtaMs"] = or_null(payload.settle_eta_ms);
    return out;
}

rt::Instant set_pending_deadline(PendingDeadline& slot, std::optional<std::string> key, std::chrono::milliseconds after)
{
    // Taken before the lock, so time spent waiting for the slot does not push the deadline back.
    // The caller can keep the returned instant and later hand it to `clear_pending_deadline`.
    const rt::Instant deadline = rt::Clock::now() + after;
    *locks::write_named(slot.value, PENDING_DEADLINE_SLOT) = DeadlineValue{std::move(key), deadline};
    return deadline;
}

std::optional<rt::Instant> pending_deadline_for(const PendingDeadline& slot, std::string_view key)
{
    const auto value = locks::read_named(slot.value, PENDING_DEADLINE_SLOT);
    // A deadline stored without a key matches no fight at all.
    if (!value->has_value() || !(*value)->key || *(*value)->key != key)
    {
        return std::nullopt;
    }
    return (*value)->deadline;
}

bool clear_pending_deadline(PendingDeadline& slot, rt::Instant deadline)
{
    // One write guard covers both the comparison and the reset, so no newer deadline can slip in
    // between. If a task set T1 and another has since replaced it with T2, clearing T1 returns
    // false and T2 stays.
    auto value = locks::write_named(slot.value, PENDING_DEADLINE_SLOT);
    if (value->has_value() && (*value)->deadline == deadline)
    {
        value->reset();
        return true;
    }
    return false;
}

locks::WriteGuard<TimedResumeRecord> lock_timed_resume_slot(TimedResumeSlot& slot)
{
    return locks::write_named(slot.record, TIMED_RESUME_SLOT);
}

std::uint32_t saturating_ms(std::chrono::nanoseconds elapsed)
{
    if (elapsed.count() <= 0)
    {
        return 0;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // The cap is tested on the 64-bit count, before narrowing: 4294967296 ms gives 4294967295
    // instead of wrapping to 0. Parts of a millisecond are dropped, so 1,999,999 ns gives 1.
    return ms > 4294967295LL ? 4294967295U : static_cast<std::uint32_t>(ms);
}

std::expected<void, std::string> send_battle_event(const BattleRecord& battle, vocab::BattleEvent event)
{
    return rozuz_ovezoz::events::event_sender::try_send_event(battle.events.sender, std::move(event));
}

bool battle_is_idle(const BattleRecord& battle)
{
    // The temporary guard lives to the end of the full expression, so the phase is examined under
    // the lock.
    return std::holds_alternative<vocab::phase::Idle>(locks::read_named(battle.state, STATE_SLOT)->phase);
}

std::optional<std::uint64_t> end_retry_eta_ms(
    const BattleRecord& battle,
    proxy_state::ProxyState& proxy,
    rt::Instant now)
{
    return eta_of(battle, battle.end_retry_deadline, proxy, now);
}

std::optional<std::uint64_t> settle_eta_ms(const BattleRecord& battle, proxy_state::ProxyState& proxy, rt::Instant now)
{
    return eta_of(battle, battle.settle_deadline, proxy, now);
}

BattleStatePayload battle_state_now(const BattleRecord& battle, proxy_state::ProxyState& proxy, rt::Instant now)
{
    // Copies the payload and releases the state lock before the deadline slots are read. The
    // stored times date from the last publication: 3000 published and asked for 1200 ms later must
    // come out as 1800.
    BattleStatePayload payload = *locks::read_named(battle.state, STATE_SLOT);
    payload.end_retry_eta_ms = end_retry_eta_ms(battle, proxy, now);
    payload.settle_eta_ms = settle_eta_ms(battle, proxy, now);
    return payload;
}

void publish_battle_state(
    BattleRecord& battle,
    proxy_state::ProxyState& proxy,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    BattleStatePayload payload,
    rt::Instant now)
{
    // One look at the fight key serves both times.
    const auto key = page_slot::current_fight_key(battle.page, proxy);
    // Whatever remaining times the caller put in the payload are overwritten.
    payload.end_retry_eta_ms = eta_for(battle.end_retry_deadline, key, now);
    payload.settle_eta_ms = eta_for(battle.settle_deadline, key, now);
    // The JSON has to be built before the payload is moved into the slot. The write guard is gone
    // by the time the event is emitted, so a listener may read the state without blocking on this
    // call.
    auto json = battle_state_json(payload);
    *locks::write_named(battle.state, STATE_SLOT) = std::move(payload);
    sink.emit(STATE_EVENT, std::move(json));
}

std::optional<std::string_view> battle_refresh_reason(
    const BattleRecord& battle,
    proxy_state::ProxyState& proxy,
    const vocab::BattlePhase& phase,
    bool automation_active)
{
    if (!automation_active)
    {
        return std::nullopt;
    }
    // Uses the phase passed in, not the published one. The page is consulted only when that phase
    // is a waiting one.
    const bool waiting_phase = std::holds_alternative<vocab::phase::Idle>(phase) ||
                               std::holds_alternative<vocab::phase::PausedAfterFirstStep>(phase);
    if (waiting_phase && page_slot::battle_in_progress(battle.page, proxy))
    {
        return "battle-waiting-turn";
    }
    return std::nullopt;
}

void emit_battle_notice(rozuz_ovezoz::events::event_sink::EventSink& sink, std::string text)
{
    sink.emit(NOTICE_EVENT, nlohmann::json{{"message", std::move(text)}});
}

} // namespace rozuz_ovezoz::plugins::battle
