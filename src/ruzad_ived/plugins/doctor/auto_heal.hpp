#pragma once

// The doctor's automatic healing: which (player, trauma) pairs of a roster may
// be treated now, and what a heal's outcome does to the memory of attempts,
// the pauses of trauma kinds whose kits ran out and the fuse that stops the
// healing after refusals in a row. Pure; the doctor driver owns the tracker.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/doctor/settings/doctor_auto_heal.hpp"

namespace ruzad_ived::plugins::doctor::auto_heal
{

using TraumaKind = settings::doctor_auto_heal::TraumaGrade;
using settings::doctor_auto_heal::DoctorAutoHeal;

// Why no kit could be used; the values of the heal outcome's reason.
enum class StockReason : std::uint8_t
{
    Missing = 0,
    Unusable = 1,
    OnlyCrafted = 2,
};

// A stock pause turned into one more try by leaving the inventory.
struct RecheckOnce
{
    friend bool operator==(const RecheckOnce&, const RecheckOnce&) = default;
};

using PauseMark = std::variant<StockReason, RecheckOnce>;

// No automatic retry while the pair stays in the roster.
struct Settled
{
    friend bool operator==(const Settled&, const Settled&) = default;
};

struct Cooldown
{
    std::uint64_t until_ms = 0;
    // Cooldowns in a row.
    std::uint32_t count = 0;
    friend bool operator==(const Cooldown&, const Cooldown&) = default;
};

// Retried only with a roster read after `at_ms`.
struct HealedAt
{
    std::uint64_t at_ms = 0;
    friend bool operator==(const HealedAt&, const HealedAt&) = default;
};

struct TurboRecord
{
    std::optional<std::uint64_t> battle_since_ms;
    bool healed = false;
    std::uint64_t healed_at_ms = 0;
    std::uint64_t last_try_ms = 0;
    std::uint64_t due_ms = 0;
    bool unknown_once = false;
    friend bool operator==(const TurboRecord&, const TurboRecord&) = default;
};

using HealAttempt = std::variant<Settled, Cooldown, HealedAt, TurboRecord>;

// (key text, kind), ordered by the key's bytes, then the kind.
using AttemptKey = std::pair<std::string, TraumaKind>;
using Attempts = std::map<AttemptKey, HealAttempt>;

struct AutoHealTracker
{
    Attempts attempts;
    std::map<TraumaKind, PauseMark> paused;
    // Unix ms of the last roster planned in normal mode.
    std::uint64_t roster_ms = 0;
    // Refusals in a row, for the fuse.
    std::uint32_t failures = 0;
    std::uint32_t turbo_refusals = 0;
    bool fuse_tripped = false;
    friend bool operator==(const AutoHealTracker&, const AutoHealTracker&) = default;
};

struct RosterPlayer
{
    std::string key;
    std::string nick;
    std::uint32_t level = 0;
    // Comma-separated, as the game writes them.
    std::optional<std::string> traumas;
};

struct HealCandidate
{
    std::string key;
    std::string nick;
    TraumaKind kind = TraumaKind::Light;
    friend bool operator==(const HealCandidate&, const HealCandidate&) = default;
};

// The kinds a trauma text names: each comma-separated part, normalised, adds
// a kind for each stem it holds ("легк", "средн", "тяжел", "боев").
[[nodiscard]] std::set<TraumaKind> trauma_kinds(std::string_view text);

// Nothing while the fuse is tripped or no kind is automatic. Otherwise the
// attempts of pairs the roster no longer shows are forgotten first; then one
// candidate per kind of each player, in roster order and ascending kind,
// that is automatic, not paused for stock, not settled, of level 5 or more
// when low levels are skipped, and, with the scope of favourites or the
// character itself, named in `allowed` and not in `blocked` (names compared
// normalised).
[[nodiscard]] std::vector<HealCandidate> plan_auto_heal(
    AutoHealTracker& tracker,
    std::span<const RosterPlayer> roster,
    const DoctorAutoHeal& config,
    std::span<const std::string> allowed,
    std::span<const std::string> blocked);

struct AttemptSkip
{
    friend bool operator==(const AttemptSkip&, const AttemptSkip&) = default;
};

struct AttemptAllowed
{
    // The pair's `TurboRecord` last try, when it has one.
    std::optional<std::uint64_t> last_try_ms;
    friend bool operator==(const AttemptAllowed&, const AttemptAllowed&) = default;
};

using AttemptCheck = std::variant<AttemptSkip, AttemptAllowed>;

[[nodiscard]] AttemptCheck check_heal_attempt(
    const Attempts& attempts,
    std::uint64_t roster_ms,
    std::uint64_t now_ms,
    const HealCandidate& candidate);

// The pair's `TurboRecord`, or an all-zero one.
[[nodiscard]] TurboRecord find_turbo_record(const Attempts& attempts, const HealCandidate& candidate);

// The heal outcome's values, as the actions answer them.
enum class HealOutcomeKind : std::uint8_t
{
    RequestSent = 0,
    Healed = 1,
    NoTrauma = 2,
    InBattle = 3,
    OutOfStock = 4,
    Blocked = 5,
    Failed = 6,
    Unknown = 7,
};

struct FusePause
{
    friend bool operator==(const FusePause&, const FusePause&) = default;
};

struct StockPause
{
    StockReason reason = StockReason::Missing;
    TraumaKind kind = TraumaKind::Light;
    friend bool operator==(const StockPause&, const StockPause&) = default;
};

using HealPause = std::variant<StockPause, FusePause>;

struct HealVerdict
{
    // Tell the outcome in the chat.
    bool say = false;
    // A roster refresh after the heal is wanted.
    bool refresh = false;
    std::optional<HealPause> pause;
    friend bool operator==(const HealVerdict&, const HealVerdict&) = default;
};

// Waits after an in-battle reply, by the cooldowns in a row before it.
inline constexpr std::uint64_t BATTLE_BACKOFF_MS[] = {2000, 4000, 6000, 8000, 12000, 20000, 30000, 60000};
inline constexpr std::uint32_t FUSE_FAILURES = 3;

// Records the outcome of the candidate's heal at `now_ms`; `reason` is read
// for `OutOfStock` only.
[[nodiscard]] HealVerdict judge_heal_outcome(
    AutoHealTracker& tracker,
    const HealCandidate& candidate,
    HealOutcomeKind outcome,
    StockReason reason,
    std::uint64_t now_ms);

// Ends every pause and the fuse; the attempts and the turbo refusals stay.
void lift_auto_heal_pauses(AutoHealTracker& tracker);

// "light", "medium", "hard", "battle".
[[nodiscard]] std::string_view trauma_key(TraumaKind kind);
[[nodiscard]] std::optional<TraumaKind> trauma_of_key(std::string_view key);

// The words the status and the pause notice give for a stock pause.
[[nodiscard]] std::string_view stock_reason_text(StockReason reason);

// The chat line of a pause: the fuse's, or the kind's stock pause with its reason.
[[nodiscard]] std::string pause_notice_text(const HealPause& pause);

// The name of the status slot's lock.
inline constexpr std::string_view STATUS_SLOT = "ruzad_ived::plugins::doctor::auto::AutoHealStatus";

struct PausedKind
{
    TraumaKind trauma = TraumaKind::Light;
    std::string reason;
    friend bool operator==(const PausedKind&, const PausedKind&) = default;
};

// What the front end is told of the pauses: the kinds paused for stock, in
// ascending order (a one-more-try mark is no pause here), and the fuse.
struct AutoHealStatus
{
    std::vector<PausedKind> paused;
    bool fuse_tripped = false;
    friend bool operator==(const AutoHealStatus&, const AutoHealStatus&) = default;
};

[[nodiscard]] AutoHealStatus auto_heal_status(const AutoHealTracker& tracker);

// {"paused":[{"trauma","reason"}],"fuseTripped"}, keys in this order.
[[nodiscard]] nlohmann::ordered_json auto_heal_status_json(const AutoHealStatus& status);

// The roster interval the in-battle retries want: the nearest cooldown end
// after the last roster, 2000 to 7000 ms away; 10000 ms with none.
inline constexpr std::uint64_t CADENCE_MIN_MS = 2000;
inline constexpr std::uint64_t CADENCE_MAX_MS = 7000;
inline constexpr std::uint64_t CADENCE_IDLE_MS = 10000;
[[nodiscard]] std::uint64_t in_battle_cadence_ms(const AutoHealTracker& tracker);

} // namespace ruzad_ived::plugins::doctor::auto_heal
