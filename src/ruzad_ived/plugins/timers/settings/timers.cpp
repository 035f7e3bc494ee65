/*
 * Loads stored timers in two stages: the record readers check types, then deserialize_timer
 * applies bounds and tidies values. It pulls elements from a TimerCursor until one passes
 * read_timer, trigger_in_range and shape_action in turn, so one bad element does not stop those
 * behind it. The cursor holds the only state, its position, and gives up each element once. The
 * time arithmetic for due timers relies on the ranges enforced here.
 */
#include "ruzad_ived/plugins/timers/settings/timers.hpp"

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"

namespace ruzad_ived::plugins::timers::settings::timers
{

namespace
{

namespace rr = common::record_reader;
namespace ta = timer_action;
using nlohmann::json;

constexpr std::string_view AFTER_FIELDS[] = {"secs"};
constexpr std::string_view AT_FIELDS[] = {"hour", "minute", "second", "days"};
// read_timer_trigger takes index 0 as "after" and any other as "at", so the order matters and a
// third trigger needs a branch there.
constexpr rr::Variant TRIGGER_VARIANTS[] = {
    {"after", AFTER_FIELDS},
    {"at", AT_FIELDS},
};

constexpr std::string_view WITHIN_FIELDS[] = {"secs"};
// In the order of CatchupPolicy's alternatives.
constexpr rr::Variant CATCHUP_VARIANTS[] = {
    {"within", WITHIN_FIELDS},
    {"never", {}},
    {"unlimited", {}},
};

constexpr rr::EnumName<RepeatAnchor> ANCHOR_NAMES[] = {
    {"grid", RepeatAnchor::Grid},
    {"afterExecute", RepeatAnchor::AfterExecute},
};

// The stored spellings are lower case without separators, unlike "afterExecute" above; changing
// one makes records already stored under it unreadable.
constexpr rr::EnumName<TimerOutcomeKind> OUTCOME_NAMES[] = {
    {"fired", TimerOutcomeKind::Fired},
    {"missed", TimerOutcomeKind::Missed},
    {"outofstock", TimerOutcomeKind::OutOfStock},
    {"notfound", TimerOutcomeKind::NotFound},
    {"procfailed", TimerOutcomeKind::ProcFailed},
    {"unavailable", TimerOutcomeKind::Unavailable},
    {"skipped", TimerOutcomeKind::Skipped},
    {"configerror", TimerOutcomeKind::ConfigError},
};

constexpr std::string_view OUTCOME_FIELDS[] = {"kind", "atMs"};

constexpr std::string_view TIMER_FIELDS[] = {
    "id",
    "enabled",
    "action",
    "trigger",
    "repeatSecs",
    "repeatAnchor",
    "armedAtMs",
    "catchup",
    "lastOutcome",
};

constexpr std::uint8_t WEEKDAY_BITS = 0x7F;

// An enumeration text, also accepted in the form {"text": null}.
template <class E, std::size_t N>
rr::Result<E> read_enum_text(const json& value, const rr::EnumName<E> (&names)[N])
{
    // Rewrites {"grid": null} to the text "grid" before the lookup. The size is tested first
    // because begin() of an empty object must not be dereferenced; other shapes go to read_enum
    // unchanged.
    if (value.is_object() && value.size() == 1 && value.begin().value().is_null())
    {
        return rr::read_enum<E>(json(value.begin().key()), names);
    }
    return rr::read_enum<E>(value, names);
}

rr::Result<Timer> read_timer(const json& value)
{
    auto record = rr::Record::open(value, TIMER_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // The members are read in the order written here, as braced initializers run left to right. An
    // element without "enabled" loads switched off, and one without "catchup" gets Within 1800 s.
    Timer timer{
        .id = record->required("id", rr::read_text),
        .enabled = record->or_default("enabled", rr::read_bool, false),
        .action = record->required("action", ta::read_timer_action),
        .trigger = record->required("trigger", read_timer_trigger),
        .repeat_secs = record->optional("repeatSecs", rr::read_integer<std::uint32_t>),
        .repeat_anchor = record->or_default("repeatAnchor", read_repeat_anchor, RepeatAnchor::Grid),
        .armed_at_ms = record->or_default("armedAtMs", rr::read_integer<std::uint64_t>, std::uint64_t{0}),
        .catchup = record->or_default("catchup", read_catchup_policy, CatchupPolicy{Within{DEFAULT_CATCHUP_SECS}}),
        .last_outcome = record->optional("lastOutcome", read_timer_outcome),
    };
    return record->finish(std::move(timer));
}

bool trigger_in_range(const TimerTrigger& trigger)
{
    const auto* at = std::get_if<At>(&trigger);
    // Keeps the time of day below 86400 s. The fields are unsigned, so only upper bounds are
    // needed; After has no bound, and days is masked later instead of being checked here.
    return at == nullptr || (at->hour <= 23 && at->minute <= 59 && at->second <= 59);
}

// Checks the action and brings it into shape; false when the timer must go.
bool shape_action(TimerAction& action)
{
    namespace text = page::text;
    if (auto* use = std::get_if<ta::UseItem>(&action))
    {
        use->count = plugins::hotkeys::bounded_use_count(use->count);
    }
    else if (auto* telegram = std::get_if<ta::SendTelegram>(&action))
    {
        auto trimmed = text::trim(telegram->message);
        // A new string is built before the assignment, so the message is not overwritten while its
        // trimmed part is still being read.
        telegram->message = trimmed.empty() ? std::string(DEFAULT_TELEGRAM_MESSAGE) : std::string(trimmed);
    }
    else if (const auto* group = std::get_if<ta::SetBattleGroup>(&action))
    {
        // "default" is the battle settings' own group, not one to switch.
        return !text::is_blank(group->group) && group->group != "default";
    }
    else if (auto* tile = std::get_if<ta::GoToTile>(&action))
    {
        // The parsed code replaces the stored text, so later users see one form of it; text that
        // does not parse drops the timer.
        auto code = plugins::movement::map::graph::parse_tile_code(tile->tile);
        if (!code)
        {
            return false;
        }
        tile->tile = std::move(*code);
    }
    else if (auto* building = std::get_if<ta::GoToBuilding>(&action))
    {
        // Trimmed before the test, so a town of spaces only counts as empty and drops the timer.
        // The enter target is not checked.
        building->town = std::string(text::trim(building->town));
        return !building->town.empty();
    }
    else if (const auto* treasury = std::get_if<ta::TakeTreasurySet>(&action))
    {
        return !text::is_blank(treasury->set_id);
    }
    // Actions without a branch above, such as SetAuto or CastleBuff, pass unchanged.
    return true;
}

} // namespace

rr::Result<TimerTrigger> read_timer_trigger(const json& value)
{
    auto tagged = rr::open_tagged(value, TRIGGER_VARIANTS);
    if (!tagged)
    {
        return std::unexpected(std::move(tagged.error()));
    }
    auto& record = tagged->record;
    TimerTrigger trigger;
    if (tagged->variant == 0)
    {
        trigger = After{.secs = record.required("secs", rr::read_integer<std::uint32_t>)};
    }
    else
    {
        // Hour 24 fits the integer type and reads without error here; deserialize_timer drops it
        // afterwards. "second" and "days" may be left out, which gives second 0 and every day.
        trigger = At{
            .hour = record.required("hour", rr::read_integer<std::uint8_t>),
            .minute = record.required("minute", rr::read_integer<std::uint8_t>),
            .second = record.or_default("second", rr::read_integer<std::uint8_t>, std::uint8_t{0}),
            .days = record.or_default("days", rr::read_integer<std::uint8_t>, std::uint8_t{0}),
        };
    }
    return record.finish(std::move(trigger));
}

rr::Result<CatchupPolicy> read_catchup_policy(const json& value)
{
    auto tagged = rr::open_tagged(value, CATCHUP_VARIANTS);
    if (!tagged)
    {
        return std::unexpected(std::move(tagged.error()));
    }
    auto& record = tagged->record;
    CatchupPolicy policy;
    // The cases are positions in CATCHUP_VARIANTS. Even the two policies without fields go on to
    // finish, which produces the Result.
    switch (tagged->variant)
    {
        case 0:
            policy = Within{.secs = record.required("secs", rr::read_integer<std::uint32_t>)};
            break;
        case 1:
            policy = Never{};
            break;
        default:
            policy = Unlimited{};
            break;
    }
    return record.finish(std::move(policy));
}

rr::Result<RepeatAnchor> read_repeat_anchor(const json& value)
{
    return read_enum_text(value, ANCHOR_NAMES);
}

rr::Result<TimerOutcome> read_timer_outcome(const json& value)
{
    auto record = rr::Record::open(value, OUTCOME_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // The lambda binds OUTCOME_NAMES, since required takes a reader with the JSON value as its one
    // argument.
    TimerOutcome outcome{
        .kind = record->required("kind", [](const json& kind) { return read_enum_text(kind, OUTCOME_NAMES); }),
        .at_ms = record->required("atMs", rr::read_integer<std::uint64_t>),
    };
    return record->finish(outcome);
}

std::optional<json> TimerCursor::next()
{
    if (position_ >= elements_.size())
    {
        return std::nullopt;
    }
    // Leaves a moved-from element behind, so the position must advance with each take and never go
    // back.
    return std::move(elements_[position_++]);
}

std::optional<Timer> deserialize_timer(TimerCursor& cursor)
{
    while (auto element = cursor.next())
    {
        auto timer = read_timer(*element);
        // The order matters: the Result is tested before it is dereferenced, and shape_action,
        // which changes the action, runs last and only on a timer whose trigger is in range.
        if (!timer || !trigger_in_range(timer->trigger) || !shape_action(timer->action))
        {
            continue;
        }
        // A stored 0 means no repeat, and clearing it keeps the promise on Timer::repeat_secs. An
        // absent value does not compare equal to 0 and is left alone.
        if (timer->repeat_secs == 0U)
        {
            timer->repeat_secs.reset();
        }
        if (auto* at = std::get_if<At>(&timer->trigger))
        {
            // Drops the unused top bit: 0x81 becomes 0x01, Monday only, while 0x80 becomes 0,
            // which means every day.
            at->days &= WEEKDAY_BITS;
        }
        return std::move(*timer);
    }
    // Reached only when the cursor is empty, so a caller may loop until none. For one bad element
    // followed by a good one, the first call returns the good timer and the second returns none.
    return std::nullopt;
}

} // namespace ruzad_ived::plugins::timers::settings::timers
