#pragma once

// Timers: game actions the user schedules at a time of day or after a delay,
// once or repeating. The records of the "timers" section and the loader that
// turns its "timers" array into the runnable timers.
//
// Thread: any; pure.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/timers/settings/timer_action.hpp"

namespace ruzad_ived::plugins::timers::settings::timers
{

using timer_action::TimerAction;

// Fire `secs` seconds after the timer was armed.
struct After
{
    std::uint32_t secs = 0;
    bool operator==(const After&) const = default;
};

// Fire at a time of day on the game clock (UTC+3).
struct At
{
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    // Weekdays, bit 0 Monday to bit 6 Sunday; 0 means every day.
    std::uint8_t days = 0;
    bool operator==(const At&) const = default;
};

using TimerTrigger = std::variant<After, At>;

enum class RepeatAnchor : std::uint8_t
{
    Grid = 0,
    AfterExecute = 1,
};

// What happens to a run that fell due while the scheduler was not running.
struct Never
{
    bool operator==(const Never&) const = default;
};

struct Within
{
    std::uint32_t secs = 0;
    bool operator==(const Within&) const = default;
};

struct Unlimited
{
    bool operator==(const Unlimited&) const = default;
};

// Within first: a default policy then has all of its bytes set.
using CatchupPolicy = std::variant<Within, Never, Unlimited>;

inline constexpr std::uint32_t DEFAULT_CATCHUP_SECS = 1800;

enum class TimerOutcomeKind : std::uint8_t
{
    Fired = 0,
    Missed = 1,
    OutOfStock = 2,
    NotFound = 3,
    ProcFailed = 4,
    Unavailable = 5,
    Skipped = 6,
    ConfigError = 7,
};

struct TimerOutcome
{
    TimerOutcomeKind kind = TimerOutcomeKind::Fired;
    std::uint64_t at_ms = 0;
    bool operator==(const TimerOutcome&) const = default;
};

struct Timer
{
    std::string id;
    bool enabled = false;
    TimerAction action;
    TimerTrigger trigger;
    // Seconds; none when the timer does not repeat (never 0 once loaded).
    std::optional<std::uint32_t> repeat_secs;
    RepeatAnchor repeat_anchor = RepeatAnchor::Grid;
    std::uint64_t armed_at_ms = 0;
    CatchupPolicy catchup = Within{DEFAULT_CATCHUP_SECS};
    std::optional<TimerOutcome> last_outcome;

    bool operator==(const Timer&) const = default;
};

// The text the loader puts into a telegram message left blank.
inline constexpr std::string_view DEFAULT_TELEGRAM_MESSAGE = "Таймер сработал";

// Readers of the single records, each giving the value or the reader's text
// for the first problem found. Types only: no bounds are applied.
[[nodiscard]] common::record_reader::Result<TimerTrigger> read_timer_trigger(const nlohmann::json& value);
[[nodiscard]] common::record_reader::Result<CatchupPolicy> read_catchup_policy(const nlohmann::json& value);
[[nodiscard]] common::record_reader::Result<RepeatAnchor> read_repeat_anchor(const nlohmann::json& value);
[[nodiscard]] common::record_reader::Result<TimerOutcome> read_timer_outcome(const nlohmann::json& value);

// The stored elements of a "timers" array, handed out one by one.
class TimerCursor
{
public:
    explicit TimerCursor(nlohmann::json::array_t elements)
        : elements_(std::move(elements))
    {}

    // The next element, moved out; none when all were taken.
    [[nodiscard]] std::optional<nlohmann::json> next();

private:
    nlohmann::json::array_t elements_;
    std::size_t position_ = 0;
};

// The next element that reads as a Timer and passes the checks, with its
// values brought into shape; elements that fail are skipped silently. None
// when the cursor is exhausted.
[[nodiscard]] std::optional<Timer> deserialize_timer(TimerCursor& cursor);

} // namespace ruzad_ived::plugins::timers::settings::timers
