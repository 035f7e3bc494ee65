/*
 * Turns battle journal events into JSON and back. On the way out, std::visit picks the event_json
 * overload for the held event, and the JSON type is a template parameter, so the same overloads
 * serve both the sorted form used by to_json and the ordered form used for journal lines. On the
 * way in, a line is parsed strictly, its kind is matched against a table of variants, and a switch
 * on the table index reads that variant's fields through a Record. The name tables, the field
 * lists and the writers must therefore agree word for word, and each switch must follow the order
 * of its table.
 */
#include "rozuz_ovezoz/plugins/battle_log/records/journal_events.hpp"

#include <array>
#include <exception>
#include <utility>

namespace rozuz_ovezoz::plugins::battle_log::journal_events
{

namespace
{

std::string_view lift_text(PauseLiftReason reason)
{
    // Every reason other than FightEnded is written as "resumed", so a new enumerator would need
    // its own branch here and its own row in LIFT_NAMES.
    return reason == PauseLiftReason::FightEnded ? "fight_ended" : "resumed";
}

std::string_view outcome_text(Outcome outcome)
{
    // The switch has no default label, which lets a compiler warn when an enumerator is added
    // without a case.
    switch (outcome)
    {
        case Outcome::Victory:
            return "victory";
        case Outcome::Defeat:
            return "defeat";
        case Outcome::Draw:
            return "draw";
    }
    // Reached only by a value outside the three enumerators; the function still has to return some
    // text.
    return "victory";
}

// Starts an event object with its kind. The order matters for ordered_json, which keeps insertion
// order, so the kind leads the written line; nlohmann::json sorts its keys whatever the order
// here.
template <class json>
json tagged(std::string_view kind)
{
    json out = json::object();
    out["kind"] = std::string(kind);
    return out;
}

// The stop reason in either JSON form, "kind" first.
template <class json>
json stop_value(const StopReason& reason)
{
    return json(ruzad_ived::plugins::battle::stop_reason_json(reason));
}

template <class json, class T>
json optional_json(const std::optional<T>& value)
{
    // Both branches are built as json explicitly so that the conditional has one type. An absent
    // value becomes null and its key stays in the object.
    return value ? json(*value) : json(nullptr);
}

template <class json>
json event_json(const FightStarted& e)
{
    json out = tagged<json>("fight_started");
    out["opponent"] = e.opponent;
    out["level"] = optional_json<json>(e.level);
    out["is_bot"] = e.is_bot;
    out["foes"] = e.foes;
    return out;
}

template <class json>
json event_json(const OpponentChanged& e)
{
    json out = tagged<json>("opponent_changed");
    out["opponent"] = e.opponent;
    out["level"] = optional_json<json>(e.level);
    out["is_bot"] = e.is_bot;
    return out;
}

template <class json>
json event_json(const Captcha&)
{
    return tagged<json>("captcha");
}

template <class json>
json event_json(const Stopped& e)
{
    json out = tagged<json>("stopped");
    out["reason"] = stop_value<json>(e.reason);
    return out;
}

template <class json>
json event_json(const FirstStepPause& e)
{
    json out = tagged<json>("first_step_pause");
    out["minutes"] = optional_json<json>(e.minutes);
    // The text comes from the battle plugin's pause_source_name, while reading back goes through
    // SOURCE_NAMES, so a renamed source has to change in both.
    out["source"] = std::string(ruzad_ived::plugins::battle::pause_source_name(e.source));
    return out;
}

template <class json>
json event_json(const PauseSkipped& e)
{
    json out = tagged<json>("pause_skipped");
    out["source"] = std::string(ruzad_ived::plugins::battle::pause_source_name(e.source));
    return out;
}

template <class json>
json event_json(const FightPaused&)
{
    return tagged<json>("fight_paused");
}

template <class json>
json event_json(const FightPauseLifted& e)
{
    json out = tagged<json>("fight_pause_lifted");
    out["reason"] = std::string(lift_text(e.reason));
    return out;
}

template <class json>
json event_json(const TimedResumeLanded& e)
{
    json out = tagged<json>("timed_resume_landed");
    out["error_secs"] = e.error_secs;
    return out;
}

template <class json>
json event_json(const Halted& e)
{
    json out = tagged<json>("halted");
    out["reason"] = e.reason;
    return out;
}

template <class json>
json event_json(const Finished& e)
{
    json out = tagged<json>("finished");
    out["outcome"] = std::string(outcome_text(e.outcome));
    out["exp"] = optional_json<json>(e.exp);
    out["damage"] = optional_json<json>(e.damage);
    // Unlike exp and damage, which are written as null when absent, fid is left out altogether.
    if (e.fid)
    {
        out["fid"] = *e.fid;
    }
    return out;
}

template <class json>
json event_json(const ExpCapped& e)
{
    json out = tagged<json>("exp_capped");
    out["fid"] = e.fid;
    out["received"] = e.received;
    return out;
}

} // namespace

void to_json(nlohmann::json& out, PauseLiftReason reason)
{
    // Uses the same text function as the event writers, so a reason converted on its own reads the
    // same as one inside an event.
    out = std::string(lift_text(reason));
}

void to_json(nlohmann::json& out, Outcome outcome)
{
    out = std::string(outcome_text(outcome));
}

void to_json(nlohmann::json& out, const BattleJournalEvent& event)
{
    // The generic lambda is instantiated for every alternative of the variant, so an event type
    // without an event_json overload fails to compile here.
    out = std::visit([](const auto& variant) { return event_json<nlohmann::json>(variant); }, event);
}

void to_json(nlohmann::json& out, const BattleJournalEntry& entry)
{
    // The event member is converted by the to_json overload above. Keys come out sorted in this
    // form, "event" before "ts_ms"; battle_journal_entry_json gives the other order.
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

namespace
{

namespace rr = common::record_reader;

// The words accepted when reading a pause source. They have to match what the writers put out, or
// a written entry could not be read back.
constexpr std::array<rr::EnumName<PauseSource>, 4> SOURCE_NAMES{{
    {"first_step", PauseSource::FirstStep},
    {"first_damage", PauseSource::FirstDamage},
    {"start_delay", PauseSource::StartDelay},
    {"ally", PauseSource::Ally},
}};
constexpr std::array<rr::EnumName<PauseLiftReason>, 2> LIFT_NAMES{{
    {"fight_ended", PauseLiftReason::FightEnded},
    {"resumed", PauseLiftReason::Resumed},
}};
constexpr std::array<rr::EnumName<Outcome>, 3> OUTCOME_NAMES{{
    {"victory", Outcome::Victory},
    {"defeat", Outcome::Defeat},
    {"draw", Outcome::Draw},
}};

constexpr std::string_view BELOW_FIELDS[] = {"threshold", "current", "max"};
constexpr std::string_view BLOODY_FIELDS[] = {"trauma"};

// The position of a row is the index read_stop_reason switches on. For example "hp_below" is row
// 3, and case 3 reads stop::HpBelow; moving or inserting a row means renumbering the cases.
constexpr std::array<rr::Variant, 9> STOP_VARIANTS{{
    {"instant", {}},
    {"after_first_step", {}},
    {"after_damage", {}},
    {"hp_below", BELOW_FIELDS},
    {"mp_below", BELOW_FIELDS},
    {"bloody_attack", BLOODY_FIELDS},
    {"pvp_attack", {}},
    {"gave_up", {}},
    {"give_up_unavailable", {}},
}};

// Shared by the HP and MP stop reasons, which have the same three fields. The threshold is held in
// 8 bits, so 255 is its largest value, while current and max take 32 bits.
template <class Below>
rr::Result<StopReason> read_below(rr::Record& record)
{
    Below below{
        .threshold = record.required("threshold", rr::read_integer<std::uint8_t>),
        .current = record.required("current", rr::read_integer<std::uint32_t>),
        .max = record.required("max", rr::read_integer<std::uint32_t>),
    };
    // The field reads return plain values and the Result comes from finish, so finish has to run
    // after the last read.
    return record.finish(StopReason(below));
}

constexpr std::string_view STARTED_FIELDS[] = {"opponent", "level", "is_bot", "foes"};
constexpr std::string_view CHANGED_FIELDS[] = {"opponent", "level", "is_bot"};
// One list for three events whose reason differs in type: a stop reason object in "stopped", an
// enum name in "fight_pause_lifted" and free text in "halted".
constexpr std::string_view REASON_FIELDS[] = {"reason"};
constexpr std::string_view PAUSE_FIELDS[] = {"minutes", "source"};
constexpr std::string_view SOURCE_FIELDS[] = {"source"};
constexpr std::string_view LANDED_FIELDS[] = {"error_secs"};
constexpr std::string_view FINISHED_FIELDS[] = {"outcome", "exp", "damage", "fid"};
constexpr std::string_view CAPPED_FIELDS[] = {"fid", "received"};

// Row order is the contract with the switch in read_event: "fight_started" is 0 and "exp_capped"
// is 11. Append new kinds at the end to keep the existing case numbers valid.
constexpr std::array<rr::Variant, 12> EVENT_VARIANTS{{
    {"fight_started", STARTED_FIELDS},
    {"opponent_changed", CHANGED_FIELDS},
    {"captcha", {}},
    {"stopped", REASON_FIELDS},
    {"first_step_pause", PAUSE_FIELDS},
    {"pause_skipped", SOURCE_FIELDS},
    {"fight_paused", {}},
    {"fight_pause_lifted", REASON_FIELDS},
    {"timed_resume_landed", LANDED_FIELDS},
    {"halted", REASON_FIELDS},
    {"finished", FINISHED_FIELDS},
    {"exp_capped", CAPPED_FIELDS},
}};

// Has the shape of a field reader, so parse_battle_journal_line can hand it to Record::required
// for the nested event.
rr::Result<BattleJournalEvent> read_event(const nlohmann::json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "an event object"));
    }
    auto tagged = rr::open_tagged(value, EVENT_VARIANTS);
    if (!tagged)
    {
        return std::unexpected(tagged.error());
    }
    rr::Record& r = tagged->record;
    switch (tagged->variant)
    {
        case 0:
        {
            FightStarted e{
                .opponent = r.required("opponent", rr::read_text),
                .level = r.optional("level", rr::read_integer<std::uint16_t>),
                .is_bot = r.required("is_bot", rr::read_bool),
                .foes = r.or_default("foes", rr::read_integer<std::uint32_t>, 0U),
            };
            return r.finish(BattleJournalEvent(std::move(e)));
        }
        case 1:
        {
            OpponentChanged e{
                .opponent = r.required("opponent", rr::read_text),
                .level = r.optional("level", rr::read_integer<std::uint16_t>),
                .is_bot = r.required("is_bot", rr::read_bool),
            };
            return r.finish(BattleJournalEvent(std::move(e)));
        }
        case 2:
            // A kind without fields has nothing to read from the record, so it is returned
            // directly.
            return BattleJournalEvent(Captcha{});
        case 3:
            // The nested read is an argument of finish, so it is complete before finish runs. The
            // reason is itself a tagged object, read through STOP_VARIANTS.
            return r.finish(BattleJournalEvent(Stopped{.reason = r.required("reason", read_stop_reason)}));
        case 4:
        {
            FirstStepPause e{
                .minutes = r.optional("minutes", rr::read_integer<std::uint32_t>),
                .source = r.or_default("source", read_pause_source, PauseSource::FirstStep),
            };
            return r.finish(BattleJournalEvent(e));
        }
        case 5:
            return r.finish(BattleJournalEvent(PauseSkipped{.source = r.required("source", read_pause_source)}));
        case 6:
            return BattleJournalEvent(FightPaused{});
        case 7:
            return r.finish(
                BattleJournalEvent(FightPauseLifted{.reason = r.required("reason", read_pause_lift_reason)}));
        case 8:
            return r.finish(BattleJournalEvent(
                TimedResumeLanded{.error_secs = r.required("error_secs", rr::read_integer<std::int64_t>)}));
        case 9:
            return r.finish(BattleJournalEvent(Halted{.reason = r.required("reason", rr::read_text)}));
        case 10:
        {
            Finished e{
                .outcome = r.required("outcome", read_outcome),
                .exp = r.optional("exp", rr::read_integer<std::uint32_t>),
                .damage = r.optional("damage", rr::read_integer<std::uint32_t>),
                .fid = r.optional("fid", rr::read_text),
            };
            return r.finish(BattleJournalEvent(std::move(e)));
        }
        // Takes index 11, "exp_capped", and leaves no path without a return. A further row in
        // EVENT_VARIANTS needs its own case, or it would be read as ExpCapped.
        default:
        {
            ExpCapped e{
                .fid = r.required("fid", rr::read_text),
                .received = r.required("received", rr::read_integer<std::uint32_t>),
            };
            return r.finish(BattleJournalEvent(std::move(e)));
        }
    }
}

constexpr std::string_view ENTRY_FIELDS[] = {"ts_ms", "event"};

} // namespace

// Builds the entry with "ts_ms" first and the event's keys in the order its writer sets them. It
// calls event_json directly because the to_json overloads produce the sorted form.
nlohmann::ordered_json battle_journal_entry_json(const BattleJournalEntry& entry)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ts_ms"] = entry.ts_ms;
    out["event"] =
        std::visit([](const auto& variant) { return event_json<nlohmann::ordered_json>(variant); }, entry.event);
    return out;
}

std::expected<std::string, std::string> encode_battle_journal_entry(const BattleJournalEntry& entry)
{
    const nlohmann::ordered_json out = battle_journal_entry_json(entry);
    try
    {
        // Without an indent, dump writes everything on one line and escapes line breaks inside
        // strings, so an entry stays one journal line. It throws on text that is not valid UTF-8,
        // which is returned as the error text.
        return out.dump();
    }
    catch (const std::exception& error)
    {
        return std::unexpected(std::string(error.what()));
    }
}

// Checks in steps, each returning its own error: valid JSON, then an object, then the entry's
// fields, then the event inside it.
rr::Result<BattleJournalEntry> parse_battle_journal_line(std::string_view line)
{
    auto value = rr::parse_strict(line);
    if (!value)
    {
        return std::unexpected(value.error());
    }
    if (!value->is_object())
    {
        return std::unexpected(rr::invalid_type(*value, "an entry object"));
    }
    auto record = rr::Record::open(*value, ENTRY_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    BattleJournalEntry entry{
        .ts_ms = record->required("ts_ms", rr::read_integer<std::uint64_t>),
        .event = record->required("event", read_event),
    };
    return record->finish(std::move(entry));
}

std::vector<BattleJournalEntry> parse_battle_journal_lines(std::span<const std::string> lines)
{
    std::vector<BattleJournalEntry> out;
    for (const std::string& line : lines)
    {
        // A line that cannot be read is skipped and the rest are kept in order: of three lines
        // with a bad second one, the first and third are returned. Empty input gives an empty
        // list.
        if (auto entry = parse_battle_journal_line(line))
        {
            out.push_back(std::move(*entry));
        }
    }
    return out;
}

// Used as the field reader for "reason" in the "stopped" event, and follows the same steps as
// read_event with its own table.
rr::Result<StopReason> read_stop_reason(const nlohmann::json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a stop reason object"));
    }
    auto tagged = rr::open_tagged(value, STOP_VARIANTS);
    if (!tagged)
    {
        return std::unexpected(tagged.error());
    }
    rr::Record& record = tagged->record;
    switch (tagged->variant)
    {
        case 0:
            return StopReason(stop::Instant{});
        case 1:
            return StopReason(stop::AfterFirstStep{});
        case 2:
            return StopReason(stop::AfterDamage{});
        case 3:
            return read_below<stop::HpBelow>(record);
        case 4:
            return read_below<stop::MpBelow>(record);
        case 5:
            return record.finish(
                StopReason(stop::BloodyAttack{.trauma = record.required("trauma", rr::read_integer<std::uint8_t>)}));
        case 6:
            return StopReason(stop::PvpAttack{});
        case 7:
            return StopReason(stop::GaveUp{});
        // Stands for index 8, "give_up_unavailable"; a row added after it needs a case of its own.
        default:
            return StopReason(stop::GiveUpUnavailable{});
    }
}

rr::Result<PauseSource> read_pause_source(const nlohmann::json& value)
{
    return rr::read_enum<PauseSource>(value, SOURCE_NAMES);
}

rr::Result<PauseLiftReason> read_pause_lift_reason(const nlohmann::json& value)
{
    return rr::read_enum<PauseLiftReason>(value, LIFT_NAMES);
}

// Accepts the three words outcome_text writes, so an outcome survives being written and read back.
rr::Result<Outcome> read_outcome(const nlohmann::json& value)
{
    return rr::read_enum<Outcome>(value, OUTCOME_NAMES);
}

void emit_battle_journal(events::event_sink::EventSink& sink, const BattleJournalEntry& entry)
{
    events::event_sink::emit_event(sink, BATTLE_JOURNAL_EVENT, entry);
}

void emit_battle_journal_stats(events::event_sink::EventSink& sink, const BattleStats& stats)
{
    events::event_sink::emit_event_owned(sink, BATTLE_JOURNAL_STATS_EVENT, stats);
}

} // namespace rozuz_ovezoz::plugins::battle_log::journal_events
