#pragma once

// The words battle automation speaks in: where the driver stands in a fight
// (`BattlePhase`, with `StopReason` and `PauseSource`), the messages of its
// channel (`BattleEvent`), what one decision asks of the action builder
// (`BattleCommand`), and the battle actions that can be in flight
// (`BattleActionKind`). Their JSON forms and the debug forms that log lines
// quote live here too.
//
// Pure; any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/battle/page/parser.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"

namespace ruzad_ived::plugins::battle
{

// The forms of the battle page that the commands carry.
using TurnForm = page::parser::TurnParams;
using EndForm = page::parser::FightEnd;
using TimeoutForm = page::parser::TimeoutClaim;
using FinalizeForm = page::parser::FinalizeStep;
using CarveForm = page::parser::CarveOffer;

// ---- Stop reasons and pause sources -------------------------------------

namespace stop
{

struct Instant
{
    bool operator==(const Instant&) const = default;
};

struct AfterFirstStep
{
    bool operator==(const AfterFirstStep&) const = default;
};

struct AfterDamage
{
    bool operator==(const AfterDamage&) const = default;
};

struct HpBelow
{
    std::uint8_t threshold = 0; // percent
    std::uint32_t current = 0;
    std::uint32_t max = 0;
    bool operator==(const HpBelow&) const = default;
};

struct MpBelow
{
    std::uint8_t threshold = 0; // percent
    std::uint32_t current = 0;
    std::uint32_t max = 0;
    bool operator==(const MpBelow&) const = default;
};

struct BloodyAttack
{
    std::uint8_t trauma = 0;
    bool operator==(const BloodyAttack&) const = default;
};

struct PvpAttack
{
    bool operator==(const PvpAttack&) const = default;
};

struct GaveUp
{
    bool operator==(const GaveUp&) const = default;
};

struct GiveUpUnavailable
{
    bool operator==(const GiveUpUnavailable&) const = default;
};

} // namespace stop

// Why a stop condition holds. In this order; an object tagged by "kind".
using StopReason = std::variant<
    stop::Instant,
    stop::AfterFirstStep,
    stop::AfterDamage,
    stop::HpBelow,
    stop::MpBelow,
    stop::BloodyAttack,
    stop::PvpAttack,
    stop::GaveUp,
    stop::GiveUpUnavailable>;

// "kind" first, then the variant's fields in declaration order.
[[nodiscard]] nlohmann::ordered_json stop_reason_json(const StopReason& reason);

// "HpBelow { threshold: 30, current: 120, max: 500 }", "Instant".
[[nodiscard]] std::string stop_reason_log_form(const StopReason& reason);

// The player's words for why battle automation stopped.
[[nodiscard]] std::string battle_stop_text(const StopReason& reason);

namespace stop
{
// Beside the variants, where lookup for the variant finds it.
void to_json(nlohmann::json& out, const StopReason& reason);
} // namespace stop

// What holds the first step back. `Ally` is only ever read back from the
// journal: nothing starts an ally pause.
enum class PauseSource : std::uint8_t
{
    FirstStep,
    FirstDamage,
    StartDelay,
    Ally,
};

// "first_step", "first_damage", "start_delay", "ally".
[[nodiscard]] std::string_view pause_source_name(PauseSource source) noexcept;
// "FirstStep", "FirstDamage", "StartDelay", "Ally".
[[nodiscard]] std::string_view pause_source_log_form(PauseSource source) noexcept;
void to_json(nlohmann::json& out, PauseSource source);

// ---- The phase ------------------------------------------------------------

namespace phase
{

struct Idle
{
    bool operator==(const Idle&) const = default;
};

// An automatic turn was handed to the action queue.
struct Submitting
{
    std::string vcode;
    bool operator==(const Submitting&) const = default;
};

// A single turn the user asked for is being sent.
struct SubmittingSingle
{
    std::string vcode;
    bool operator==(const SubmittingSingle&) const = default;
};

struct Surrendering
{
    std::string vcode;
    bool operator==(const Surrendering&) const = default;
};

// The turn for this form was sent; the game has not resolved the exchange.
struct AwaitingRound
{
    std::string vcode;
    bool operator==(const AwaitingRound&) const = default;
};

struct Stopped
{
    StopReason reason;
    bool operator==(const Stopped&) const = default;
};

struct PausedAfterFirstStep
{
    std::optional<std::uint32_t> eta_ms; // remaining, when known
    PauseSource source = PauseSource::FirstStep;
    bool operator==(const PausedAfterFirstStep&) const = default;
};

struct EndingBattle
{
    std::string vcode;
    bool operator==(const EndingBattle&) const = default;
};

// The fight is over and its end screen stays (stop condition `never`).
struct HoldingEndBattle
{
    bool operator==(const HoldingEndBattle&) const = default;
};

struct ClaimingTimeout
{
    std::string vcode;
    bool operator==(const ClaimingTimeout&) const = default;
};

struct Finalizing
{
    std::string vcode;
    bool operator==(const Finalizing&) const = default;
};

struct WaitingRegen
{
    std::uint32_t eta_ms = 0;
    bool operator==(const WaitingRegen&) const = default;
};

struct WaitingFinishDelay
{
    std::uint32_t eta_ms = 0;
    bool operator==(const WaitingFinishDelay&) const = default;
};

// The carve form of the kill `uid` was handed to the action queue.
struct Butchering
{
    std::uint64_t uid = 0;
    bool operator==(const Butchering&) const = default;
};

struct PausedCaptcha
{
    std::optional<std::string> vcode;
    bool operator==(const PausedCaptcha&) const = default;
};

// No turn can be composed; the planner's refusal.
struct Halted
{
    std::string reason;
    bool operator==(const Halted&) const = default;
};

} // namespace phase

// In this order; other modules name the variants.
using BattlePhase = std::variant<
    phase::Idle,
    phase::Submitting,
    phase::SubmittingSingle,
    phase::Surrendering,
    phase::AwaitingRound,
    phase::Stopped,
    phase::PausedAfterFirstStep,
    phase::EndingBattle,
    phase::HoldingEndBattle,
    phase::ClaimingTimeout,
    phase::Finalizing,
    phase::WaitingRegen,
    phase::WaitingFinishDelay,
    phase::Butchering,
    phase::PausedCaptcha,
    phase::Halted>;

// "idle", "submitting", ... "halted".
[[nodiscard]] std::string_view phase_kind(const BattlePhase& phase) noexcept;

// Writes "kind" and then the variant's fields into `out` (an object).
void write_phase_json(nlohmann::ordered_json& out, const BattlePhase& phase);

// "WaitingRegen { eta_ms: 2000 }", "Idle", "PausedCaptcha { vcode: None }".
// A vcode prints as "<redacted>".
[[nodiscard]] std::string phase_log_form(const BattlePhase& phase);

// The vcode the phase acts on: that of the turn, end, claim and finalize
// phases, the optional one of `PausedCaptcha`; none for the others.
[[nodiscard]] std::optional<std::string> phase_vcode(const BattlePhase& phase);

// ---- Actions and their outcomes -------------------------------------------

// The battle action in flight; each value names its queue action.
enum class BattleActionKind : std::uint8_t
{
    BattleTurn,
    BattleGiveUp,
    EndBattle,
    ClaimTimeoutVictory,
    ClaimDraw,
    FinalizeBattle,
    Carve,
};

// "BattleTurn", ... "Carve".
[[nodiscard]] std::string_view battle_action_name(BattleActionKind kind) noexcept;

// What an end-of-fight submit found.
enum class EndBattleOutcome : std::uint8_t
{
    // The answer shows that the fight left its end screen.
    Closed,
    // The fight stays on its end screen; a later re-serve may read it again.
    LeftOpen,
};

// The value of a successful action: the end submit's outcome, none for the
// other actions.
using ActionValue = std::optional<EndBattleOutcome>;
using ActionOutcomeResult = std::expected<ActionValue, std::string>;

// ---- Events -----------------------------------------------------------------

// The form a scheduled resume acts on.
struct SettleEnd
{
    EndForm form;
    bool operator==(const SettleEnd&) const = default;
};

struct SettleFinalize
{
    FinalizeForm form;
    bool operator==(const SettleFinalize&) const = default;
};

using SettleForm = std::variant<SettleEnd, SettleFinalize>;

enum class ModifierChange : std::uint8_t
{
    On,
    Off,
};

namespace event
{

// The parsed page is in the page slot.
struct Page
{
    bool operator==(const Page&) const = default;
};

struct SingleTurn
{
    bool operator==(const SingleTurn&) const = default;
};

struct Config
{
    std::vector<scenario::config::BattleGroup> groups;
    std::uint8_t hp_wait = 0;
    std::uint8_t mp_wait = 0;
    bool auto_battle = false;
    bool operator==(const Config&) const = default;
};

struct ActionOutcome
{
    BattleActionKind kind = BattleActionKind::BattleTurn;
    ActionOutcomeResult result;
    bool operator==(const ActionOutcome&) const = default;
};

// The captcha modifier went on or off.
struct ModifierChanged
{
    ModifierChange change = ModifierChange::Off;
    bool operator==(const ModifierChanged&) const = default;
};

struct LeftBattlePage
{
    bool operator==(const LeftBattlePage&) const = default;
};

// A wait the decision step asked for has ended.
struct Resume
{
    SettleForm form;
    bool operator==(const Resume&) const = default;
};

struct PauseWakeup
{
    bool operator==(const PauseWakeup&) const = default;
};

// None: nothing to wait for.
struct StartDelayResolved
{
    std::optional<std::uint32_t> wait_ms;
    bool operator==(const StartDelayResolved&) const = default;
};

struct SkipPause
{
    bool operator==(const SkipPause&) const = default;
};

struct SetFightPause
{
    bool on = false;
    bool operator==(const SetFightPause&) const = default;
};

} // namespace event

// The message of the "battle event" channel.
using BattleEvent = std::variant<
    event::Page,
    event::SingleTurn,
    event::Config,
    event::ActionOutcome,
    event::ModifierChanged,
    event::LeftBattlePage,
    event::Resume,
    event::PauseWakeup,
    event::StartDelayResolved,
    event::SkipPause,
    event::SetFightPause>;

// ---- Commands ---------------------------------------------------------------

namespace command
{

struct Turn
{
    TurnForm form;
    std::string inu; // strikes
    std::string inb; // block
    std::string ina; // spells and items
    // The plan's potion codes, then its scroll codes; never sent.
    std::vector<std::uint32_t> items;
    std::string summary;
    bool operator==(const Turn&) const = default;
};

struct GiveUp
{
    TurnForm form;
    bool operator==(const GiveUp&) const = default;
};

struct EndBattle
{
    EndForm form;
    bool operator==(const EndBattle&) const = default;
};

struct ClaimTimeoutVictory
{
    std::string vcode;
    std::string gr;
    bool operator==(const ClaimTimeoutVictory&) const = default;
};

struct ClaimDraw
{
    std::string vcode;
    std::string gr;
    bool operator==(const ClaimDraw&) const = default;
};

struct Finalize
{
    std::string vcode;
    std::uint8_t st = 0;
    bool operator==(const Finalize&) const = default;
};

struct Carve
{
    CarveForm form;
    bool operator==(const Carve&) const = default;
};

// Not a game action: delivers `event` to the driver after `after_ms`.
struct ScheduleEvent
{
    BattleEvent event;
    std::uint32_t after_ms = 0;
    bool operator==(const ScheduleEvent&) const = default;
};

} // namespace command

// In this order.
using BattleCommand = std::variant<
    command::Turn,
    command::GiveUp,
    command::EndBattle,
    command::ClaimTimeoutVictory,
    command::ClaimDraw,
    command::Finalize,
    command::Carve,
    command::ScheduleEvent>;

// ---- The user's fight pause -------------------------------------------------

enum class FightPause : std::uint8_t
{
    Off,
    Armed,
    Bound,
};

// "off", "armed", "bound".
[[nodiscard]] std::string_view fight_pause_name(FightPause pause) noexcept;

// "Finished", "WaitingOrTimeout", "WaitingEnd", "Finalize", "Other(7)".
[[nodiscard]] std::string settled_kind_log_form(const page::parser::SettleKind& kind);

} // namespace ruzad_ived::plugins::battle
