/*
 * Renders the battle plugin's variants and enums as JSON, as log text and, for stop reasons, as
 * Russian messages. Each variant has two parallel name tables, snake_case for JSON and CamelCase
 * for logs, picked by the variant's index; the fields of the active alternative are then added.
 * Phase output nests stop output, as a Stopped phase calls the matching stop function for its
 * reason. The two renderings differ on form tokens: the JSON carries them in full, the log text
 * masks them. No function keeps state, so they can be called in any order.
 */
#include "ruzad_ived/plugins/battle/battle.hpp"

#include <array>

#include <fmt/format.h>

#include "common/debug_text.hpp"

namespace ruzad_ived::plugins::battle
{

namespace
{

namespace dt = common::debug_text;
using nlohmann::ordered_json;

// Indexed by `StopReason::index()`, so the order must follow the variant's alternatives and match
// STOP_NAMES: position 3 is "hp_below" here and "HpBelow" there. Swapping two entries still
// compiles and only mislabels the output.
constexpr std::array<std::string_view, 9> STOP_KINDS = {
    "instant",
    "after_first_step",
    "after_damage",
    "hp_below",
    "mp_below",
    "bloody_attack",
    "pvp_attack",
    "gave_up",
    "give_up_unavailable",
};

constexpr std::array<std::string_view, 9> STOP_NAMES = {
    "Instant",
    "AfterFirstStep",
    "AfterDamage",
    "HpBelow",
    "MpBelow",
    "BloodyAttack",
    "PvpAttack",
    "GaveUp",
    "GiveUpUnavailable",
};

// Indexed by `BattlePhase::index()` and parallel to PHASE_NAMES, for example position 14 is
// "paused_captcha" and "PausedCaptcha". A new phase needs its entry at the same position in both
// tables.
constexpr std::array<std::string_view, 16> PHASE_KINDS = {
    "idle",
    "submitting",
    "submitting_single",
    "surrendering",
    "awaiting_round",
    "stopped",
    "paused_after_first_step",
    "ending_battle",
    "holding_end_battle",
    "claiming_timeout",
    "finalizing",
    "waiting_regen",
    "waiting_finish_delay",
    "butchering",
    "paused_captcha",
    "halted",
};

constexpr std::array<std::string_view, 16> PHASE_NAMES = {
    "Idle",
    "Submitting",
    "SubmittingSingle",
    "Surrendering",
    "AwaitingRound",
    "Stopped",
    "PausedAfterFirstStep",
    "EndingBattle",
    "HoldingEndBattle",
    "ClaimingTimeout",
    "Finalizing",
    "WaitingRegen",
    "WaitingFinishDelay",
    "Butchering",
    "PausedCaptcha",
    "Halted",
};

// Form tokens never reach a log line.
constexpr std::string_view REDACTED = "<redacted>";

// Shared by the HP and MP reasons, which need only have these three members. The assignment order
// is the order of the keys in the output.
template <class Below>
void write_below(ordered_json& out, const Below& below)
{
    out["threshold"] = below.threshold;
    out["current"] = below.current;
    out["max"] = below.max;
}

template <class Below>
std::string below_log_form(std::string_view name, const Below& below)
{
    return dt::record(
        name,
        {{"threshold", dt::value(below.threshold)},
         {"current", dt::value(below.current)},
         {"max", dt::value(below.max)}});
}

// The phases whose one field is the form token.
template <class P>
concept VcodePhase = requires(const P& p)
{
    {
        // Tests the member, not the type's name, so a new phase with a string `vcode` is matched
        // automatically and masked in the log. PausedCaptcha does not match: its `vcode` is
        // optional and does not convert to a string reference, hence its own branches below.
        p.vcode
        } -> std::convertible_to<const std::string&>;
};

// Joins several lambdas into one visitor. The using-declaration is needed because call operators
// inherited from different bases do not overload each other and the call would be ambiguous.
template <class... F>
struct StopTextOverloaded : F...
{
    using F::operator()...;
};

} // namespace

ordered_json stop_reason_json(const StopReason& reason)
{
    ordered_json out = ordered_json::object();
    // `at` throws std::out_of_range for an index beyond the table. A reason without fields ends up
    // with "kind" alone; HpBelow with threshold 30, current 25 and max 100 gives kind "hp_below"
    // followed by 30, 25 and 100.
    out["kind"] = std::string(STOP_KINDS.at(reason.index()));
    if (const auto* hp = std::get_if<stop::HpBelow>(&reason))
    {
        write_below(out, *hp);
    }
    else if (const auto* mp = std::get_if<stop::MpBelow>(&reason))
    {
        write_below(out, *mp);
    }
    else if (const auto* bloody = std::get_if<stop::BloodyAttack>(&reason))
    {
        out["trauma"] = bloody->trauma;
    }
    return out;
}

// Takes the same cases as stop_reason_json, so a new field has to be added in both. Reasons
// without fields give the bare name.
std::string stop_reason_log_form(const StopReason& reason)
{
    const std::string_view name = STOP_NAMES.at(reason.index());
    if (const auto* hp = std::get_if<stop::HpBelow>(&reason))
    {
        return below_log_form(name, *hp);
    }
    if (const auto* mp = std::get_if<stop::MpBelow>(&reason))
    {
        return below_log_form(name, *mp);
    }
    if (const auto* bloody = std::get_if<stop::BloodyAttack>(&reason))
    {
        return dt::record(name, {{"trauma", dt::value(bloody->trauma)}});
    }
    return std::string(name);
}

// Lives in `stop` because argument-dependent lookup on the variant searches the namespaces of its
// alternatives. Converting to plain json sorts the keys: kind, threshold, current, max becomes
// current, kind, max, threshold.
void stop::to_json(nlohmann::json& out, const StopReason& reason)
{
    out = nlohmann::json(stop_reason_json(reason));
}

std::string_view pause_source_name(PauseSource source) noexcept
{
    // Without a default label, a compiler that checks enum switches can point out an unhandled
    // enumerator. A value outside the enum falls through to the return at the end.
    switch (source)
    {
        case PauseSource::FirstStep:
            return "first_step";
        case PauseSource::FirstDamage:
            return "first_damage";
        case PauseSource::StartDelay:
            return "start_delay";
        case PauseSource::Ally:
            return "ally";
    }
    return "first_step";
}

std::string_view pause_source_log_form(PauseSource source) noexcept
{
    switch (source)
    {
        case PauseSource::FirstStep:
            return "FirstStep";
        case PauseSource::FirstDamage:
            return "FirstDamage";
        case PauseSource::StartDelay:
            return "StartDelay";
        case PauseSource::Ally:
            return "Ally";
    }
    return "FirstStep";
}

void to_json(nlohmann::json& out, PauseSource source)
{
    out = std::string(pause_source_name(source));
}

// The view points at a string literal, so it stays valid after the phase is gone.
std::string_view phase_kind(const BattlePhase& phase) noexcept
{
    return PHASE_KINDS[phase.index()];
}

// Adds to the caller's object without clearing it: other keys stay, while equal ones are
// overwritten. The "vcode" written here is the real token, so this output must not go into a log
// line.
void write_phase_json(ordered_json& out, const BattlePhase& phase)
{
    out["kind"] = std::string(phase_kind(phase));
    std::visit(
        [&out]<class P>(const P& p) {
            if constexpr (VcodePhase<P>)
            {
                out["vcode"] = p.vcode;
            }
            else if constexpr (std::is_same_v<P, phase::Stopped>)
            {
                out["reason"] = stop_reason_json(p.reason);
            }
            else if constexpr (std::is_same_v<P, phase::PausedAfterFirstStep>)
            {
                // The key is present even without an eta, as null, so a reader can tell an
                // open-ended pause from a phase that has no eta at all.
                out["eta_ms"] = p.eta_ms ? ordered_json(*p.eta_ms) : ordered_json(nullptr);
                out["source"] = std::string(pause_source_name(p.source));
            }
            else if constexpr (std::is_same_v<P, phase::WaitingRegen> || std::is_same_v<P, phase::WaitingFinishDelay>)
            {
                out["eta_ms"] = p.eta_ms;
            }
            else if constexpr (std::is_same_v<P, phase::Butchering>)
            {
                out["uid"] = p.uid;
            }
            else if constexpr (std::is_same_v<P, phase::PausedCaptcha>)
            {
                out["vcode"] = p.vcode ? ordered_json(*p.vcode) : ordered_json(nullptr);
            }
            else if constexpr (std::is_same_v<P, phase::Halted>)
            {
                out["reason"] = p.reason;
            }
        },
        phase);
}

std::string phase_log_form(const BattlePhase& phase)
{
    const std::string_view name = PHASE_NAMES[phase.index()];
    return std::visit(
        [name]<class P>(const P& p) -> std::string {
            if constexpr (VcodePhase<P>)
            {
                // The token itself is never read here; the log shows only that the phase has one.
                return dt::record(name, {{"vcode", std::string(REDACTED)}});
            }
            else if constexpr (std::is_same_v<P, phase::Stopped>)
            {
                return dt::record(name, {{"reason", stop_reason_log_form(p.reason)}});
            }
            else if constexpr (std::is_same_v<P, phase::PausedAfterFirstStep>)
            {
                return dt::record(
                    name,
                    {{"eta_ms", dt::value(p.eta_ms)}, {"source", std::string(pause_source_log_form(p.source))}});
            }
            else if constexpr (std::is_same_v<P, phase::WaitingRegen> || std::is_same_v<P, phase::WaitingFinishDelay>)
            {
                return dt::record(name, {{"eta_ms", dt::value(p.eta_ms)}});
            }
            else if constexpr (std::is_same_v<P, phase::Butchering>)
            {
                return dt::record(name, {{"uid", dt::value(p.uid)}});
            }
            else if constexpr (std::is_same_v<P, phase::PausedCaptcha>)
            {
                // Shows whether a token is present, "Some(<redacted>)" or "None", without showing
                // its text.
                return dt::record(
                    name,
                    {{"vcode", p.vcode ? "Some(" + std::string(REDACTED) + ")" : std::string("None")}});
            }
            else if constexpr (std::is_same_v<P, phase::Halted>)
            {
                return dt::record(name, {{"reason", dt::value(p.reason)}});
            }
            else
            {
                return std::string(name);
            }
        },
        phase);
}

// Returns a copy, independent of the phase's lifetime. None covers both a phase without a token
// field and a captcha pause whose token is absent; phase_kind tells them apart.
std::optional<std::string> phase_vcode(const BattlePhase& phase)
{
    return std::visit(
        []<class P>(const P& p) -> std::optional<std::string> {
            if constexpr (VcodePhase<P>)
            {
                return p.vcode;
            }
            else if constexpr (std::is_same_v<P, phase::PausedCaptcha>)
            {
                return p.vcode;
            }
            else
            {
                return std::nullopt;
            }
        },
        phase);
}

std::string_view battle_action_name(BattleActionKind kind) noexcept
{
    static constexpr std::array<std::string_view, 7> NAMES = {
        "BattleTurn",
        "BattleGiveUp",
        "EndBattle",
        "ClaimTimeoutVictory",
        "ClaimDraw",
        "FinalizeBattle",
        "Carve",
    };
    // The table follows the enumerators' numeric values, so they must run from 0 in this order. A
    // value of 7 or more takes the fallback, and a negative one does too, since the cast turns it
    // into a huge index.
    const auto index = static_cast<std::size_t>(kind);
    return index < NAMES.size() ? NAMES[index] : "BattleTurn";
}

std::string_view fight_pause_name(FightPause pause) noexcept
{
    switch (pause)
    {
        case FightPause::Off:
            return "off";
        case FightPause::Armed:
            return "armed";
        case FightPause::Bound:
            return "bound";
    }
    // Reached only by a value outside the enum, which is then reported as "off".
    return "off";
}

std::string settled_kind_log_form(const page::parser::SettleKind& kind)
{
    using V = page::parser::SettleKind::Variant;
    switch (kind.variant)
    {
        case V::finished:
            return "Finished";
        case V::waiting_or_timeout:
            return "WaitingOrTimeout";
        case V::waiting_end:
            return "WaitingEnd";
        case V::finalize:
            return "Finalize";
        // Leaves the switch for the shared return below, which adds the numeric code. The named
        // variants drop the code because the name already identifies them.
        case V::other:
            break;
    }
    return dt::tuple("Other", {dt::value(kind.code)});
}

// Each alternative needs a lambda that accepts it, or the visit does not compile; the get_if
// chains above would instead let a new reason through with its name alone. The HP and MP texts
// show current and maximum, such as 25/100, and leave out the threshold.
std::string battle_stop_text(const StopReason& reason)
{
    return std::visit(
        StopTextOverloaded{
            [](const stop::Instant&) { return std::string("Сработала мгновенная остановка."); },
            [](const stop::AfterFirstStep&) { return std::string("Остановка после первого хода."); },
            [](const stop::AfterDamage&) { return std::string("Остановка после нанесения урона."); },
            [](const stop::HpBelow& hp) { return fmt::format("HP ниже порога: {}/{}", hp.current, hp.max); },
            [](const stop::MpBelow& mp) { return fmt::format("MP ниже порога: {}/{}", mp.current, mp.max); },
            [](const stop::BloodyAttack& bloody) {
                return fmt::format("Кровавое нападение (травма {}).", bloody.trauma);
            },
            [](const stop::PvpAttack&) { return std::string("Боевое нападение игрока."); },
            [](const stop::GaveUp&) { return std::string("Сдались в бою."); },
            [](const stop::GiveUpUnavailable&) { return std::string("Сдаться в этом бою нельзя — остановка."); },
        },
        reason);
}

} // namespace ruzad_ived::plugins::battle
