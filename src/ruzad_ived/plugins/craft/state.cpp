/*
 * Turns a craft run's state into ordered JSON and into one-line debug text, reading its arguments
 * and changing nothing. craft_state_to_json is the outermost writer: it names the phase, adds the
 * keys of the phase held, then the counters, the plan and the building. Run modes go through
 * run_mode_json and the plan through plan_json, which in turn calls pause_json. Enum values become
 * words by their position in the tables below, so tables, enums and the phase variant have to keep
 * the same order. Keys come out in the order they are assigned, so moving an assignment changes
 * the output.
 */
#include "ruzad_ived/plugins/craft/state.hpp"

#include <array>
#include <span>
#include <type_traits>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ruzad_ived::plugins::craft::state
{

namespace
{

using nlohmann::ordered_json;

// Indexed by the numeric value of ParkReason: OffPage is 4 and gives "off_page". A new enumerator
// needs its word at the same position, or at() throws std::out_of_range.
constexpr std::array<std::string_view, 6> PARK_REASONS =
    {"unavailable", "rejected", "unconfirmed", "captcha", "off_page", "session_ended"};
// Same order as CraftEndReason; NoProgress is 3 and gives "no_progress".
constexpr std::array<std::string_view, 5> END_REASONS =
    {"done", "exhausted", "cancelled", "no_progress", "not_on_craft_page"};
constexpr std::array<std::string_view, 5> STEP_ENDINGS = {"done", "short", "drained", "stopped", "failed"};
constexpr std::array<std::string_view, 4> OUTCOMES = {"finished", "stopped", "interrupted", "failed"};
// Looked up by the index of the alternative that CraftRunPhase holds, so it follows the variant's
// order as well as that of CraftStatus.
constexpr std::array<std::string_view, 6> STATUSES =
    {"idle", "processing", "applying", "cooldown", "retrying", "finishing"};

// Writes null for an empty optional so that its key stays in the object. Both branches build an
// ordered_json because the conditional operator needs one common type.
template <class T>
ordered_json optional_json(const std::optional<T>& value)
{
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

std::string optional_debug(const std::optional<std::uint32_t>& value)
{
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

// Two pairs print as "[(a, x), (b, y)]" and an empty span as "[]"; the separator goes before each
// pair but the first.
std::string pairs_debug(std::span<const ResPair> pairs)
{
    std::string out = "[";
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        if (i > 0)
        {
            out += ", ";
        }
        out += fmt::format("({}, {})", pairs[i].first, craft::res_amount_debug(pairs[i].second));
    }
    return out + "]";
}

} // namespace

ordered_json run_mode_json(const CraftRunMode& mode)
{
    ordered_json out = ordered_json::object();
    if (const auto* repeat = std::get_if<RepeatMode>(&mode))
    {
        out["kind"] = "repeat";
        out["recid"] = repeat->recid;
        out["source_res_ids"] = repeat->source_res_ids;
        out["source_amounts"] = craft::res_pairs_json(repeat->source_amounts);
        out["remaining"] = optional_json(repeat->remaining);
    }
    else if (const auto* all = std::get_if<AllMode>(&mode))
    {
        out["kind"] = "all";
        out["selection"] = craft::res_pairs_json(all->selection);
    }
    else
    {
        // The last alternative is taken without a test. If CraftRunMode gains a fourth one,
        // std::get throws std::bad_variant_access here until a branch is added.
        const auto& dwarf = std::get<RepeatDwarfMode>(mode);
        out["kind"] = "repeat_dwarf";
        out["category"] = dwarf.category;
        out["recipe_id"] = dwarf.recipe_id;
        out["remaining"] = optional_json(dwarf.remaining);
    }
    return out;
}

std::string run_mode_debug(const CraftRunMode& mode)
{
    if (const auto* repeat = std::get_if<RepeatMode>(&mode))
    {
        // Doubled braces print as single ones. fmt::join adds no brackets, so they stand in the
        // format text: ids 3 and 4 print as "[3, 4]", whereas pairs_debug brings its own.
        return fmt::format(
            "Repeat {{ recid: {}, source_res_ids: [{}], source_amounts: {}, remaining: {} }}",
            repeat->recid,
            fmt::join(repeat->source_res_ids, ", "),
            pairs_debug(repeat->source_amounts),
            optional_debug(repeat->remaining));
    }
    if (const auto* all = std::get_if<AllMode>(&mode))
    {
        return fmt::format("All {{ selection: {} }}", pairs_debug(all->selection));
    }
    const auto& dwarf = std::get<RepeatDwarfMode>(mode);
    return fmt::format(
        "RepeatDwarf {{ category: {}, recipe_id: {}, remaining: {} }}",
        dwarf.category,
        dwarf.recipe_id,
        optional_debug(dwarf.remaining));
}

std::string_view park_reason_text(ParkReason reason)
{
    return PARK_REASONS.at(static_cast<std::size_t>(reason));
}

std::string_view end_reason_text(CraftEndReason reason)
{
    return END_REASONS.at(static_cast<std::size_t>(reason));
}

CraftStatus phase_status(const CraftRunPhase& phase)
{
    // The variant index is the status: Idle is 0 and idle, Finishing is 5 and finishing.
    // Reordering either the variant or the enum alone would report wrong statuses.
    return static_cast<CraftStatus>(phase.index());
}

ordered_json pause_json(SequencePause pause)
{
    switch (pause)
    {
        case SequencePause::Requested:
            return "requested";
        case SequencePause::Paused:
            return "paused";
        case SequencePause::None:
            break;
    }
    return nullptr;
}

ordered_json plan_json(const CraftPlan& plan)
{
    ordered_json out = ordered_json::object();
    out["id"] = plan.id;
    out["name"] = plan.name;
    out["building"] = craft::building_json(plan.building);
    out["step"] = plan.step;
    ordered_json steps = ordered_json::array();
    for (const CraftPlanStep& step : plan.steps)
    {
        ordered_json item = ordered_json::object();
        item["label"] = step.label;
        item["bound"] = optional_json(step.bound);
        item["made"] = step.made;
        // An unset ending is written as null; a set one is looked up by value, so Short, which is
        // 1, gives "short".
        item["ending"] =
            step.ending ? ordered_json(STEP_ENDINGS.at(static_cast<std::size_t>(*step.ending))) : ordered_json(nullptr);
        steps.push_back(std::move(item));
    }
    out["steps"] = std::move(steps);
    out["outcome"] =
        plan.outcome ? ordered_json(OUTCOMES.at(static_cast<std::size_t>(*plan.outcome))) : ordered_json(nullptr);
    out["pause"] = pause_json(plan.pause);
    return out;
}

ordered_json craft_state_to_json(const CraftStatePayload& payload)
{
    ordered_json out = ordered_json::object();
    out["status"] = STATUSES.at(payload.phase.index());
    // The branches are chosen at compile time because the phases have different members. Idle
    // matches none of them and adds no key beyond the status.
    std::visit(
        [&out](const auto& phase) {
            using P = std::decay_t<decltype(phase)>;
            if constexpr (std::is_same_v<P, Processing> || std::is_same_v<P, Cooldown>)
            {
                out["mode"] = run_mode_json(phase.mode);
            }
            else if constexpr (std::is_same_v<P, Applying>)
            {
                out["mode"] = run_mode_json(phase.mode);
                out["name"] = phase.name;
                out["amount"] = craft::res_amount_value(phase.amount);
            }
            else if constexpr (std::is_same_v<P, Retrying>)
            {
                out["mode"] = run_mode_json(phase.mode);
                out["cause"] = park_reason_text(phase.cause);
                out["attempt"] = phase.attempt;
            }
            else if constexpr (std::is_same_v<P, Finishing>)
            {
                // The reason sits in an object of its own: Done gives "reason":{"reason":"done"}.
                out["reason"] = ordered_json{{"reason", end_reason_text(phase.reason)}};
                // An absent mode is written as null here, unlike the optionals of the payload
                // further down, whose keys are dropped.
                out["mode"] = phase.mode ? run_mode_json(*phase.mode) : ordered_json(nullptr);
            }
        },
        payload.phase);
    out["runs"] = payload.runs;
    // Tests presence, not value: a delay of 0 is still written.
    if (payload.retry_in_sec)
    {
        out["retryInSec"] = *payload.retry_in_sec;
    }
    if (payload.next_in_sec)
    {
        out["nextInSec"] = *payload.next_in_sec;
    }
    if (payload.sequence)
    {
        out["sequence"] = plan_json(*payload.sequence);
    }
    if (payload.building)
    {
        out["building"] = craft::building_json(*payload.building);
    }
    return out;
}

// The pointer refers into the payload and owns nothing; it dangles once the payload is destroyed
// or its sequence reset. A pause that is merely Requested gives nullptr.
const CraftPlan* paused_sequence(const CraftStatePayload& payload)
{
    if (payload.sequence && payload.sequence->pause == SequencePause::Paused)
    {
        return &*payload.sequence;
    }
    return nullptr;
}

} // namespace ruzad_ived::plugins::craft::state
