/*
 * Turns the battle journal's entries and tally counts into JSON and hands them to the event sink
 * under their event names. An entry's conversion calls that of its event, which visits the variant
 * and picks the overload for the alternative held; a stop reason nested in an event goes through a
 * second visit of the same kind. The overloads start from an object that holds the "kind" tag and
 * add their own members to it.
 */
#include "rozuz_ovezoz/events/battle_journal.hpp"

namespace rozuz_ovezoz::events::battle_journal
{

namespace
{

using nlohmann::json;

json tagged(std::string_view kind)
{
    // The doubled braces matter: they make an object with one member, where a single pair would
    // make the array ["kind", kind].
    return json{{"kind", kind}};
}

// The visit further down needs an overload for each alternative of the variant; a new stop reason
// without one does not compile.
json stop_json(const stop::Instant&)
{
    return tagged("instant");
}

json stop_json(const stop::AfterFirstStep&)
{
    return tagged("after_first_step");
}

json stop_json(const stop::AfterDamage&)
{
    return tagged("after_damage");
}

json stop_json(const stop::HpBelow& below)
{
    json out = tagged("hp_below");
    // The one-byte threshold is written as a number, not as a character. A threshold of 30 with 45
    // of 200 points left gives threshold 30, current 45 and max 200; the percentage itself (22.5)
    // is not sent.
    out["threshold"] = below.threshold;
    out["current"] = below.current;
    out["max"] = below.max;
    return out;
}

json stop_json(const stop::MpBelow& below)
{
    json out = tagged("mp_below");
    out["threshold"] = below.threshold;
    out["current"] = below.current;
    out["max"] = below.max;
    return out;
}

json stop_json(const stop::BloodyAttack& attack)
{
    json out = tagged("bloody_attack");
    out["trauma"] = attack.trauma;
    return out;
}

json stop_json(const stop::PvpAttack&)
{
    return tagged("pvp_attack");
}

json stop_json(const stop::GaveUp&)
{
    return tagged("gave_up");
}

json stop_json(const stop::GiveUpUnavailable&)
{
    return tagged("give_up_unavailable");
}

template <class T>
json optional_json(const std::optional<T>& value)
{
    // Both branches are made json so that the conditional has one type. An absent value stays in
    // the object as null, which keeps an unknown level apart from a level of 0.
    return value ? json(*value) : json(nullptr);
}

json event_json(const FightStarted& e)
{
    json out = tagged("fight_started");
    out["opponent"] = e.opponent;
    out["level"] = optional_json(e.level);
    out["is_bot"] = e.is_bot;
    out["foes"] = e.foes;
    return out;
}

json event_json(const OpponentChanged& e)
{
    json out = tagged("opponent_changed");
    out["opponent"] = e.opponent;
    out["level"] = optional_json(e.level);
    out["is_bot"] = e.is_bot;
    return out;
}

json event_json(const Captcha&)
{
    return tagged("captcha");
}

json event_json(const Stopped& e)
{
    json out = tagged("stopped");
    // The reason is a tagged object of its own, so an instant stop reads {"kind": "stopped",
    // "reason": {"kind": "instant"}}. The conversion is found in the namespace `stop` through the
    // variant's alternatives.
    out["reason"] = e.reason;
    return out;
}

json event_json(const FirstStepPause& e)
{
    json out = tagged("first_step_pause");
    out["minutes"] = optional_json(e.minutes);
    out["source"] = e.source;
    return out;
}

json event_json(const PauseSkipped& e)
{
    json out = tagged("pause_skipped");
    out["source"] = e.source;
    return out;
}

json event_json(const FightPaused&)
{
    return tagged("fight_paused");
}

json event_json(const FightPauseLifted& e)
{
    json out = tagged("fight_pause_lifted");
    out["reason"] = e.reason;
    return out;
}

json event_json(const TimedResumeLanded& e)
{
    json out = tagged("timed_resume_landed");
    out["error_secs"] = e.error_secs;
    return out;
}

json event_json(const Halted& e)
{
    json out = tagged("halted");
    // Plain text here, unlike the tagged object that "stopped" carries under the same member name.
    out["reason"] = e.reason;
    return out;
}

json event_json(const Finished& e)
{
    json out = tagged("finished");
    out["outcome"] = e.outcome;
    out["exp"] = optional_json(e.exp);
    out["damage"] = optional_json(e.damage);
    // Unlike `exp` and `damage`, which become null, an absent `fid` leaves no member behind; a
    // reader has to test for its presence.
    if (e.fid)
    {
        out["fid"] = *e.fid;
    }
    return out;
}

json event_json(const ExpCapped& e)
{
    json out = tagged("exp_capped");
    out["fid"] = e.fid;
    out["received"] = e.received;
    return out;
}

} // namespace

void to_json(nlohmann::json& out, PauseSource source)
{
    switch (source)
    {
        case PauseSource::FirstStep:
            out = "first_step";
            return;
        case PauseSource::FirstDamage:
            out = "first_damage";
            return;
        case PauseSource::StartDelay:
            out = "start_delay";
            return;
        case PauseSource::Ally:
            out = "ally";
            return;
    }
}

void to_json(nlohmann::json& out, PauseLiftReason reason)
{
    // Anything other than FightEnded is written "resumed", so a third reason added to the enum
    // would need its own case here.
    out = reason == PauseLiftReason::FightEnded ? "fight_ended" : "resumed";
}

void to_json(nlohmann::json& out, Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::Victory:
            out = "victory";
            return;
        case Outcome::Defeat:
            out = "defeat";
            return;
        case Outcome::Draw:
            out = "draw";
            return;
    }
}

void stop::to_json(nlohmann::json& out, const StopReason& reason)
{
    // One generic lambda serves the alternatives because the overloads all return json, as a visit
    // needs a single result type.
    out = std::visit([](const auto& variant) { return stop_json(variant); }, reason);
}

void to_json(nlohmann::json& out, const BattleJournalEvent& event)
{
    out = std::visit([](const auto& variant) { return event_json(variant); }, event);
}

void to_json(nlohmann::json& out, const BattleJournalEntry& entry)
{
    // The event stays nested under "event" and is not merged with the time, for example {"ts_ms":
    // 1000, "event": {"kind": "captcha"}}.
    out = nlohmann::json{{"ts_ms", entry.ts_ms}, {"event", entry.event}};
}

void to_json(nlohmann::json& out, const BattleStats& stats)
{
    out = nlohmann::json{
        {"wins", stats.wins},
        {"losses", stats.losses},
        {"draws", stats.draws},
        {"enemies", stats.enemies},
    };
}

void emit_battle_journal(event_sink::EventSink& sink, const BattleJournalEntry& entry)
{
    event_sink::emit_event(sink, BATTLE_JOURNAL_EVENT, entry);
}

void emit_battle_journal_stats(event_sink::EventSink& sink, const BattleStats& stats)
{
    event_sink::emit_event_owned(sink, BATTLE_JOURNAL_STATS_EVENT, stats);
}

} // namespace rozuz_ovezoz::events::battle_journal
