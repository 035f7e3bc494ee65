#pragma once

// The engine's battle state: the two driver channels, the published state
// payload behind its named lock, the stored battle page, the two pending
// deadlines (`settle_deadline` for the scheduled resume, `end_retry_deadline`
// for the executors' end-screen re-read) and the timed resume record. With
// it, the readers the rest of the engine asks: the idle check, the remaining
// times of the two deadlines for the current fight, and when the driver must
// fetch the battle page again.
//
// Thread: any; each slot is held for one read or update, never across a wait.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/battle/records/page_slot.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/battle/battle.hpp"
#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

namespace rozuz_ovezoz::proxy_state
{
struct ProxyState;
}

namespace rozuz_ovezoz::plugins::battle::attack
{
struct IntakeSides;
}

namespace rozuz_ovezoz::plugins::battle
{

namespace vocab = ruzad_ived::plugins::battle;

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::battle";
inline constexpr std::string_view STATE_SLOT = "rozuz_ovezoz::plugins::battle::BattleStatePayload";
inline constexpr std::string_view PENDING_DEADLINE_SLOT = "PendingDeadline";
inline constexpr std::string_view TIMED_RESUME_SLOT = "TimedResumeSlot";
inline constexpr std::string_view INTAKE_SIDES_SLOT = "battle.intake_sides";
inline constexpr std::string_view STATE_EVENT = "battle:state";
inline constexpr std::string_view NOTICE_EVENT = "battle:notice";

// ---- The published state --------------------------------------------------

struct FrameAdvice
{
    bool cover = false;
    std::optional<rozuz_ovezoz::events::frame_reload::FrameReloadKind> reload;
    bool operator==(const FrameAdvice&) const = default;
};

struct BattleStatePayload
{
    vocab::BattlePhase phase = vocab::phase::Idle{};
    std::optional<std::string> active_group_id;
    std::optional<std::string> active_group_name;
    FrameAdvice frame;
    // Exactly while the phase is `EndingBattle`, `ClaimingTimeout` or `Finalizing`.
    bool settling = false;
    vocab::FightPause fight_pause = vocab::FightPause::Off;
    std::optional<std::uint64_t> end_retry_eta_ms;
    std::optional<std::uint64_t> settle_eta_ms;
    bool operator==(const BattleStatePayload&) const = default;
};

// The phase's "kind" and fields first, then the other fields in order.
[[nodiscard]] nlohmann::ordered_json battle_state_json(const BattleStatePayload& payload);

// ---- Pending deadlines ------------------------------------------------------

struct DeadlineValue
{
    // The fight the deadline is for; none when no battle page was stored.
    std::optional<std::string> key;
    rt::Instant deadline;
};

struct PendingDeadline
{
    locks::RwLock<std::optional<DeadlineValue>> value;
};

// Replaces the slot's value with {key, now + after}; answers that deadline.
rt::Instant set_pending_deadline(
    PendingDeadline& slot,
    std::optional<std::string> key,
    std::chrono::milliseconds after);

// The deadline while the slot holds one for exactly `key`; none otherwise
// (empty, no key, another key).
[[nodiscard]] std::optional<rt::Instant> pending_deadline_for(const PendingDeadline& slot, std::string_view key);

// Empties the slot when it still holds `deadline`; a newer deadline someone
// else set stays. True when it cleared.
bool clear_pending_deadline(PendingDeadline& slot, rt::Instant deadline);

// ---- The timed resume record ----------------------------------------------

// Follows one timed resume (a start delay or a first-step pause) from its
// arming to the landing of the resumed turn; only for the landing report.
struct TimedResumeRecord
{
    std::optional<std::uint64_t> target_unix_secs;
    std::optional<std::uint64_t> preflight_late_ms;
    std::optional<std::int64_t> clock_offset_ms;
    std::optional<std::int64_t> response_date_secs;
    std::optional<std::uint32_t> delivered_after_ms;
    std::optional<std::uint32_t> resync_rtt_ms;
    std::optional<std::uint32_t> send_after_wake_ms;
    std::optional<std::uint32_t> post_rtt_ms;
    std::optional<rt::Instant> armed_at;
    std::optional<rt::Instant> woken_at;
    std::uint32_t resolve_ms = 0;
    bool armed = false;
    bool provisional = false;
    bool start_delay_governs = false;
};

struct TimedResumeSlot
{
    locks::RwLock<TimedResumeRecord> record;
};

[[nodiscard]] locks::WriteGuard<TimedResumeRecord> lock_timed_resume_slot(TimedResumeSlot& slot);

// Whole milliseconds of a duration, 0 when negative, capped at 4294967295.
[[nodiscard]] std::uint32_t saturating_ms(std::chrono::nanoseconds elapsed);

// ---- The battle record ------------------------------------------------------

// The answer to a turn preview: the plan, or the refusal's text.
using PreviewAnswer = std::expected<ruzad_ived::plugins::battle::scenario::TurnPlan, std::string>;
using PreviewRequest = rt::OneshotSender<PreviewAnswer>;

struct BattleRecord
{
    tasks::channels::DriverChannel<vocab::BattleEvent> events{"battle event"};
    tasks::channels::DriverChannel<PreviewRequest> preview{"battle preview"};
    // The last published payload; replaced whole at every publication.
    locks::RwLock<BattleStatePayload> state;
    page_slot::BattlePageSlot page;
    PendingDeadline settle_deadline;
    PendingDeadline end_retry_deadline;
    TimedResumeSlot timed_resume;
    // What every battle page intake feeds besides the slot (battle log,
    // attacks, sightings), from the page callback and the executors alike;
    // none until the battle plugin's init sets it.
    locks::Mutex<std::shared_ptr<attack::IntakeSides>> intake_sides;
};

// Fails with "battle event send: channel closed" once the driver is gone.
[[nodiscard]] std::expected<void, std::string> send_battle_event(const BattleRecord& battle, vocab::BattleEvent event);

// Whether the last published phase is `Idle`.
[[nodiscard]] bool battle_is_idle(const BattleRecord& battle);

// The remaining time of one deadline for the current fight, in whole
// milliseconds; none when the current page is no battle page, the slot is
// empty or for another fight, or the deadline is not after `now`.
[[nodiscard]] std::optional<std::uint64_t> end_retry_eta_ms(
    const BattleRecord& battle,
    proxy_state::ProxyState& proxy,
    rt::Instant now);
[[nodiscard]] std::optional<std::uint64_t> settle_eta_ms(
    const BattleRecord& battle,
    proxy_state::ProxyState& proxy,
    rt::Instant now);

// The stored payload with both remaining times computed again at `now`: the
// answer of `get_battle_state`.
[[nodiscard]] BattleStatePayload battle_state_now(
    const BattleRecord& battle,
    proxy_state::ProxyState& proxy,
    rt::Instant now);

// Stores the payload with its remaining times filled at `now` and emits
// "battle:state" with its JSON form.
void publish_battle_state(
    BattleRecord& battle,
    proxy_state::ProxyState& proxy,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    BattleStatePayload payload,
    rt::Instant now);

// "battle-waiting-turn" while automation is active, the phase is `Idle` or
// `PausedAfterFirstStep` and the fight waits for the other side; none otherwise.
[[nodiscard]] std::optional<std::string_view> battle_refresh_reason(
    const BattleRecord& battle,
    proxy_state::ProxyState& proxy,
    const vocab::BattlePhase& phase,
    bool automation_active);

// Emits "battle:notice" {"message": text}.
void emit_battle_notice(rozuz_ovezoz::events::event_sink::EventSink& sink, std::string text);

} // namespace rozuz_ovezoz::plugins::battle
