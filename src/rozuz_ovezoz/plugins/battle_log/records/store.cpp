/*
 * Stores captured fights as JSON lines, reads them back and deletes them. Writing turns each
 * record into one line and appends all lines of a call as a single buffer; reading loads a file
 * and folds its lines into one FightLogView, which view_json renders. The folder comes from the
 * current key and the file name from a checked fight id; where either is missing, a call does
 * nothing or returns NO_PATH_ERROR. Clearing and pruning delete files and then publish their stems
 * through the same event. No state is kept here between calls: the ports supply the data folder,
 * the health reporter and the event sink.
 */
#include "rozuz_ovezoz/plugins/battle_log/records/store.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "common/bounded_read.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::plugins::battle_log::store
{

namespace
{

namespace fs = std::filesystem;
namespace rr = common::record_reader;
using ojson = nlohmann::ordered_json;

// Compared with the last dot included, so the dot has to stay part of this constant.
constexpr std::string_view EXTENSION = ".jsonl";

// Goes through the journal's to_json for the enum, so the archive and the journal spell an outcome
// the same way and read_outcome can read both.
std::string outcome_word(FightOutcome outcome)
{
    nlohmann::json out = outcome;
    return out.get<std::string>();
}

// An ordered object keeps keys in the order they are assigned, so "t" must be set first. An absent
// optional leaves its key out and does not write null. view_json reuses this object and strips the
// tag.
ojson record_json(const FightLogMeta& meta)
{
    ojson out = ojson::object();
    out["t"] = "meta";
    out["fid"] = meta.fid;
    if (meta.started_at)
    {
        out["started_at"] = *meta.started_at;
    }
    if (meta.kind)
    {
        out["kind"] = *meta.kind;
    }
    if (meta.g1)
    {
        out["g1"] = *meta.g1;
    }
    if (meta.g2)
    {
        out["g2"] = *meta.g2;
    }
    return out;
}

ojson record_json(const StatRows& stat)
{
    ojson out = ojson::object();
    out["t"] = "stat";
    // The rows are plain JSON values, not ordered ones, so they are wrapped as a plain array first
    // and then converted.
    out["rows"] = nlohmann::json(stat.rows);
    return out;
}

// Kept apart from the tag because the same fields serve two outputs: the "end" line, which puts
// "t" in front, and the "end" member of the view, which has no tag.
ojson end_fields(const FightLogEnd& end)
{
    ojson out = ojson::object();
    out["ended_at"] = end.ended_at;
    if (end.outcome)
    {
        out["outcome"] = outcome_word(*end.outcome);
    }
    if (end.exp)
    {
        out["exp"] = *end.exp;
    }
    if (end.exp_received)
    {
        out["exp_received"] = *end.exp_received;
    }
    out["seq_high"] = end.seq_high;
    out["complete"] = end.complete;
    return out;
}

ojson record_json(const FightLogEnd& end)
{
    ojson out = ojson::object();
    out["t"] = "end";
    // Merging into an object that already holds "t" appends the other keys behind it, so the tag
    // stays first.
    out.update(end_fields(end));
    return out;
}

ojson record_json(const ExpReceived& exp)
{
    return ojson{{"t", "exp"}, {"received", exp.received}};
}

// Shared in the same way as end_fields: the "mp" line adds a tag, the view's "vitals" list uses
// the fields as they are.
ojson vitals_fields(const FightLogVitals& vitals)
{
    ojson out = ojson::object();
    out["after"] = vitals.after;
    out["hp"] = vitals.hp;
    out["hp_max"] = vitals.hp_max;
    out["mp"] = vitals.mp;
    out["mp_max"] = vitals.mp_max;
    return out;
}

ojson record_json(const FightLogVitals& vitals)
{
    ojson out = ojson::object();
    out["t"] = "mp";
    out.update(vitals_fields(vitals));
    return out;
}

// The position in this list is the case number in read_fields and follows the order of the
// FightLogRecord alternatives. Inserting or moving a tag without renumbering the cases would read
// lines as the wrong record type.
constexpr std::array<std::string_view, 6> TAGS = {"meta", "e", "stat", "end", "exp", "mp"};
// These lists repeat the key names used by the writers above and by read_fields below. A renamed
// key has to change in all three places, and files already on disk still carry the old name.
constexpr std::string_view META_FIELDS[] = {"fid", "started_at", "kind", "g1", "g2"};
constexpr std::string_view ENTRY_FIELDS[] = {"i", "v"};
constexpr std::string_view STAT_FIELDS[] = {"rows"};
constexpr std::string_view END_FIELDS[] = {"ended_at", "outcome", "exp", "exp_received", "seq_high", "complete"};
constexpr std::string_view EXP_FIELDS[] = {"received"};
constexpr std::string_view VITALS_FIELDS[] = {"after", "hp", "hp_max", "mp", "mp_max"};

// Checks just the outer array. The rows inside are taken as they come, whatever their shape.
rr::Result<nlohmann::json::array_t> read_rows(const nlohmann::json& value)
{
    if (!value.is_array())
    {
        return std::unexpected(rr::invalid_type(value, "a sequence"));
    }
    return value.get<nlohmann::json::array_t>();
}

// Builds the record for one tag. A field that fails does not return at once: the failure stays in
// the record reader and finish turns it into the error, so the half-filled struct never reaches
// the caller.
rr::Result<FightLogRecord> read_fields(std::size_t tag, const nlohmann::json& value)
{
    switch (tag)
    {
        case 0:
        {
            auto r = rr::Record::open(value, META_FIELDS);
            if (!r)
            {
                return std::unexpected(r.error());
            }
            FightLogMeta meta{
                .fid = r->required("fid", rr::read_text),
                .started_at = r->optional("started_at", rr::read_integer<std::int64_t>),
                .kind = r->optional("kind", rr::read_integer<std::int64_t>),
                .g1 = r->optional("g1", rr::read_any),
                .g2 = r->optional("g2", rr::read_any),
            };
            return r->finish(FightLogRecord(std::move(meta)));
        }
        case 1:
        {
            auto r = rr::Record::open(value, ENTRY_FIELDS);
            if (!r)
            {
                return std::unexpected(r.error());
            }
            const std::uint64_t i = r->required("i", rr::read_integer<std::uint64_t>);
            const nlohmann::json* v = r->find("v");
            // A missing "v" is reported here only when "i" was read without failure; otherwise the
            // earlier failure goes on to finish and is the one reported.
            if (!r->failed() && v == nullptr)
            {
                return std::unexpected(rr::missing_field("v"));
            }
            return r->finish(FightLogRecord(LogEntry{.i = i, .v = v != nullptr ? *v : nlohmann::json()}));
        }
        case 2:
        {
            auto r = rr::Record::open(value, STAT_FIELDS);
            if (!r)
            {
                return std::unexpected(r.error());
            }
            return r->finish(FightLogRecord(StatRows{.rows = r->required("rows", read_rows)}));
        }
        case 3:
        {
            auto r = rr::Record::open(value, END_FIELDS);
            if (!r)
            {
                return std::unexpected(r.error());
            }
            FightLogEnd end{
                .ended_at = r->required("ended_at", rr::read_integer<std::uint64_t>),
                .outcome = r->optional("outcome", plugins::battle_log::journal_events::read_outcome),
                .exp = r->optional("exp", rr::read_integer<std::uint32_t>),
                .exp_received = r->optional("exp_received", rr::read_integer<std::uint32_t>),
                .seq_high = r->required("seq_high", rr::read_integer<std::uint64_t>),
                .complete = r->required("complete", rr::read_bool),
            };
            return r->finish(FightLogRecord(end));
        }
        case 4:
        {
            auto r = rr::Record::open(value, EXP_FIELDS);
            if (!r)
            {
                return std::unexpected(r.error());
            }
            return r->finish(
                FightLogRecord(ExpReceived{.received = r->required("received", rr::read_integer<std::uint32_t>)}));
        }
        // Case 5, "mp". It is also where any tag number without its own case would land, so a new
        // tag needs a case of its own above.
        default:
        {
            auto r = rr::Record::open(value, VITALS_FIELDS);
            if (!r)
            {
                return std::unexpected(r.error());
            }
            FightLogVitals vitals{
                .after = r->required("after", rr::read_integer<std::uint64_t>),
                .hp = r->required("hp", rr::read_integer<std::uint32_t>),
                .hp_max = r->required("hp_max", rr::read_integer<std::uint32_t>),
                .mp = r->required("mp", rr::read_integer<std::uint32_t>),
                .mp_max = r->required("mp_max", rr::read_integer<std::uint32_t>),
            };
            return r->finish(FightLogRecord(vitals));
        }
    }
}

// Looks at the last dot and is case-sensitive: "a.b.jsonl" is listed, "a.jsonl.tmp" and "a.JSONL"
// are not. A file named just ".jsonl" is refused because it has no stem. The stem is not held to
// valid_fight_id, so foreign names can be listed too.
bool listed_name(const fs::path& path)
{
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.substr(dot) == EXTENSION;
}

// Sanitizing leaves well-formed UTF-8 unchanged, so any difference means the bytes were not text.
bool is_text(std::string_view bytes)
{
    return common::utf8::sanitize(bytes) == bytes;
}

// An entry's value dumps as its ordered copy would (a plain value keeps its
// members in key order), so the line is written without that copy.
std::string record_line(const LogEntry& entry)
{
    // Gives, for position 7 and value [1,2], {"t":"e","i":7,"v":[1,2]}. The keys are spelled by
    // hand and must match ENTRY_FIELDS. The dump throws on text that is not UTF-8, which
    // encode_fight_log_record catches.
    return R"({"t":"e","i":)" + std::to_string(entry.i) + R"(,"v":)" + entry.v.dump() + "}";
}

// Serves every record type except LogEntry, whose non-template overload is preferred. LogEntry has
// no record_json, so removing that overload would stop the visit below from compiling.
template <class Record>
std::string record_line(const Record& record)
{
    return record_json(record).dump();
}

} // namespace

// The JSON library reports unwritable text by throwing. The exception ends here and becomes an
// error string, so one bad record does not unwind the append loop.
std::expected<std::string, std::string> encode_fight_log_record(const FightLogRecord& record)
{
    try
    {
        return std::visit([](const auto& r) { return record_line(r); }, record);
    }
    catch (const std::exception& error)
    {
        return std::unexpected(std::string(error.what()));
    }
}

// Checks run from the outside in: JSON syntax and repeated members, then object, then tag present,
// string and known. The error therefore names the outermost problem, and read_fields gets only an
// object with a listed tag.
rr::Result<FightLogRecord> parse_fight_log_record(std::string_view line)
{
    auto value = rr::parse_strict_members(line);
    if (!value)
    {
        return std::unexpected(value.error());
    }
    if (!value->is_object())
    {
        return std::unexpected(rr::invalid_type(*value, "a record object"));
    }
    auto tag = value->find("t");
    if (tag == value->end())
    {
        return std::unexpected(rr::missing_field("t"));
    }
    if (!tag->is_string())
    {
        return std::unexpected(rr::invalid_type(*tag, "a record tag"));
    }
    const auto& text = tag->get_ref<const std::string&>();
    const auto found = std::ranges::find(TAGS, text);
    if (found == TAGS.end())
    {
        return std::unexpected(rr::unknown_variant(text, TAGS));
    }
    // The distance from the start of TAGS selects the case: "exp" is at position 4, so case 4
    // reads it.
    return read_fields(static_cast<std::size_t>(found - TAGS.begin()), *value);
}

// The character ranges are spelled out, so the locale plays no part and bytes outside ASCII fail.
// Neither "." nor a path separator is allowed, so the id cannot name another folder. The length
// counts bytes: 32 pass, 33 fail, and so does an empty id.
bool valid_fight_id(std::string_view fid)
{
    auto allowed = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    };
    return !fid.empty() && fid.size() <= FIGHT_ID_MAX && std::ranges::all_of(fid, allowed);
}

std::optional<fs::path> battle_logs_dir(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    auto key = rozuz_ovezoz::records::journal::current_key(ports);
    // The key is asked for on each call and not remembered here, so two calls can lead to
    // different folders if it changes in between.
    if (!key)
    {
        return std::nullopt;
    }
    return ports.data / FOLDER / key->text();
}

std::optional<fs::path> fight_log_path(const rozuz_ovezoz::records::journal::RecordPorts& ports, std::string_view fid)
{
    if (!valid_fight_id(fid))
    {
        return std::nullopt;
    }
    auto dir = battle_logs_dir(ports);
    if (!dir)
    {
        return std::nullopt;
    }
    return *dir / (std::string(fid) + std::string(EXTENSION));
}

std::expected<void, std::string> append_fight_log(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::string_view fid,
    std::span<const FightLogRecord> records)
{
    if (records.empty())
    {
        return {};
    }
    auto path = fight_log_path(ports, fid);
    if (!path)
    {
        return std::unexpected(std::string(NO_PATH_ERROR));
    }
    std::string buffer;
    for (const FightLogRecord& record : records)
    {
        // A record that cannot be encoded is logged and left out while the others are still
        // written. The caller gets success in that case, even when no record was left to write.
        auto line = encode_fight_log_record(record);
        if (!line)
        {
            common::log::warn(LOG_TARGET, "battle log archive: record not serializable: {}", line.error());
            continue;
        }
        buffer += *line;
        // Each line carries its own terminator, so the next append starts on a fresh line.
        buffer += '\n';
    }
    if (buffer.empty())
    {
        return {};
    }
    auto appended = rozuz_ovezoz::records::journal::append_line_in_folder(*path, buffer);
    if (!appended)
    {
        const auto& [step, error] = appended.error();
        // The failed step decides both which path is reported, the folder or the file, and which
        // error text is returned.
        const bool folder = step == rozuz_ovezoz::records::journal::AppendStep::Folder;
        // The flag is true where this code writes or deletes and false where it lists or reads.
        rozuz_ovezoz::records::storage_health::report_storage_failure(
            *ports.health,
            rozuz_ovezoz::records::storage_health::StoreKind::BattleLogs,
            true,
            folder ? path->parent_path() : *path,
            error);
        return std::unexpected(
            std::string(folder ? "battle log archive: mkdir failed: " : "battle log archive: append failed: ") +
            error.message());
    }
    return {};
}

std::expected<std::vector<fs::path>, std::string> list_fight_logs(
    const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    std::vector<fs::path> out;
    auto dir = battle_logs_dir(ports);
    if (!dir)
    {
        return out;
    }
    std::error_code error;
    fs::directory_iterator it(*dir, error);
    if (error)
    {
        // The folder appears with the first append, so its absence means no fights yet and is not
        // reported as a storage failure.
        if (error == std::errc::no_such_file_or_directory)
        {
            return out;
        }
        rozuz_ovezoz::records::storage_health::report_storage_failure(
            *ports.health,
            rozuz_ovezoz::records::storage_health::StoreKind::BattleLogs,
            false,
            *dir,
            error);
        return std::unexpected("battle log archive: listing failed: " + error.message());
    }
    for (; it != fs::directory_iterator(); it.increment(error))
    {
        if (error)
        {
            break; // an entry that cannot be read ends nothing but itself
        }
        if (listed_name(it->path()))
        {
            out.push_back(it->path());
        }
    }
    return out;
}

std::string file_stem(const fs::path& path)
{
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    // Examples: "abc.jsonl" gives "abc", "a.b.jsonl" gives "a.b", ".jsonl" stays whole. ".." needs
    // its own test because its last dot is at position 1 and would otherwise leave ".".
    if (dot == std::string::npos || dot == 0 || name == "..")
    {
        return name;
    }
    return name.substr(0, dot);
}

void emit_fight_logs_removed(events::event_sink::EventSink& sink, std::span<const fs::path> removed)
{
    nlohmann::json fids = nlohmann::json::array();
    for (const fs::path& path : removed)
    {
        std::string stem = file_stem(path);
        // A file name can hold bytes that are not UTF-8, and those cannot be written as JSON. Such
        // a file is still deleted, but its stem is left out of the event.
        if (is_text(stem))
        {
            fids.push_back(std::move(stem));
        }
    }
    // Callers may pass an empty list; no event goes out for it.
    if (fids.empty())
    {
        return;
    }
    events::event_sink::emit_event_owned(sink, REMOVED_EVENT, nlohmann::json{{"fids", std::move(fids)}});
}

// One failed deletion does not stop the rest. Each failure is reported to storage health, but only
// the first is returned.
std::expected<void, std::string> clear_fight_logs(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const std::optional<std::string>& keep)
{
    auto listed = list_fight_logs(ports);
    if (!listed)
    {
        return std::unexpected(listed.error());
    }
    std::vector<fs::path> removed;
    std::optional<std::string> first_error;
    for (const fs::path& path : *listed)
    {
        // Without a kept fight every listed file is deleted. The comparison uses the stem, so the
        // caller passes the bare fight id without the extension.
        if (keep && file_stem(path) == *keep)
        {
            continue;
        }
        std::error_code error;
        fs::remove(path, error);
        // Removing a file that has already gone sets no error, so it counts as removed and its id
        // is published.
        if (error)
        {
            rozuz_ovezoz::records::storage_health::report_storage_failure(
                *ports.health,
                rozuz_ovezoz::records::storage_health::StoreKind::BattleLogs,
                true,
                path,
                error);
            if (!first_error)
            {
                first_error = "battle log archive: delete failed: " + error.message();
            }
            continue;
        }
        removed.push_back(path);
    }
    common::log::info(LOG_TARGET, "battle log archive: cleared {} fight(s)", removed.size());
    // Published before the error is returned: after a partial failure the listeners still learn
    // which fights are gone.
    emit_fight_logs_removed(*ports.sink, removed);
    if (first_error)
    {
        return std::unexpected(*first_error);
    }
    return {};
}

// Works on the last write time of the file and not on anything inside it, so each append to a
// fight restarts its term. Failures here are at most logged: nothing is returned and storage
// health is not told.
void prune_fight_logs(const rozuz_ovezoz::records::journal::RecordPorts& ports, std::uint32_t days)
{
    auto dir = battle_logs_dir(ports);
    if (!dir)
    {
        return;
    }
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // Widened before multiplying, because the seconds can exceed 32 bits: 50,000 days are
    // 4,320,000,000 seconds. For 30 days the result is 2,592,000.
    const std::chrono::seconds keep{static_cast<std::int64_t>(days) * 86400};
    if (since_epoch < keep)
    {
        return; // the cutoff would lie before the epoch
    }
    // File times belong to the filesystem clock, whose epoch may differ from the system clock's,
    // so the cutoff must be taken from that same clock. With 0 days it is the present moment, and
    // files written earlier go.
    const auto cutoff = fs::file_time_type::clock::now() - keep;
    std::error_code error;
    fs::directory_iterator it(*dir, error);
    if (error)
    {
        return;
    }
    std::vector<fs::path> removed;
    for (; it != fs::directory_iterator(); it.increment(error))
    {
        if (error)
        {
            break;
        }
        const fs::path path = it->path();
        if (!listed_name(path))
        {
            continue;
        }
        std::error_code time_error;
        const auto written = fs::last_write_time(path, time_error);
        // A file whose time cannot be read is kept, and so is one written exactly at the cutoff.
        if (time_error || written >= cutoff)
        {
            continue;
        }
        std::error_code remove_error;
        fs::remove(path, remove_error);
        if (remove_error)
        {
            common::log::warn(
                LOG_TARGET,
                "battle log archive: could not prune {}: {}",
                path.string(),
                remove_error.message());
            continue;
        }
        removed.push_back(path);
    }
    if (!removed.empty())
    {
        common::log::info(LOG_TARGET, "battle log archive: pruned {} fight(s) past {}d", removed.size(), days);
    }
    emit_fight_logs_removed(*ports.sink, removed);
}

nlohmann::ordered_json view_json(const FightLogView& view)
{
    ojson meta = record_json(view.meta);
    // The tag belongs to the line format; in the view the member name "meta" already says what the
    // object is.
    meta.erase("t");
    ojson entries = ojson::array();
    for (const LogEntry& entry : view.entries)
    {
        entries.push_back(ojson{{"i", entry.i}, {"v", entry.v}});
    }
    ojson vitals = ojson::array();
    for (const FightLogVitals& v : view.vitals)
    {
        vitals.push_back(vitals_fields(v));
    }
    ojson out = ojson::object();
    out["meta"] = std::move(meta);
    out["entries"] = std::move(entries);
    out["stats"] = nlohmann::json(view.stats);
    // The key is present even for a fight without an "end" record, with null as its value.
    out["end"] = view.end ? end_fields(*view.end) : ojson(nullptr);
    out["vitals"] = std::move(vitals);
    return out;
}

// Lines are applied in file order, which is what makes a later "meta", "stat" or "end" replace an
// earlier one. Text without a single good line gives a default view and no error.
FightLogView fold_fight_log(std::string_view text)
{
    FightLogView view;
    // Keyed by position, so entries come out ascending however they were appended: positions 3, 1,
    // 3 give 1 and then the first 3.
    std::map<std::uint64_t, nlohmann::json> entries;
    // Held outside the view because an "exp" line may come before or after the "end" line it
    // belongs to.
    std::optional<std::uint32_t> received;
    for (std::string_view line : ruzad_ived::page::text::split(text, '\n'))
    {
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        line = ruzad_ived::page::text::trim(line);
        // Blank pieces, such as one left by the closing newline, are passed over without a
        // warning.
        if (line.empty())
        {
            continue;
        }
        auto record = parse_fight_log_record(line);
        if (!record)
        {
            common::log::warn(LOG_TARGET, "battle log archive: skipping bad line: {}", record.error().message);
            continue;
        }
        // The record is moved into the visit so that large JSON values change owner without a
        // copy. T has its reference stripped, as the type comparisons would otherwise never match.
        std::visit(
            [&](auto&& r) {
                using T = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<T, FightLogMeta>)
                {
                    view.meta = std::move(r);
                }
                else if constexpr (std::is_same_v<T, LogEntry>)
                {
                    // Inserts only when the position is new, so an entry captured twice keeps its
                    // first value.
                    entries.try_emplace(r.i, std::move(r.v));
                }
                else if constexpr (std::is_same_v<T, StatRows>)
                {
                    view.stats = std::move(r.rows);
                }
                else if constexpr (std::is_same_v<T, FightLogEnd>)
                {
                    view.end = r;
                }
                else if constexpr (std::is_same_v<T, ExpReceived>)
                {
                    received = r.received;
                }
                else
                {
                    view.vitals.push_back(r);
                }
            },
            std::move(*record));
    }
    // Overwrites whatever the "end" line held, also with nothing when no "exp" line was read. An
    // amount of 120 from an "exp" line shows up here only if an "end" exists; without one it is
    // dropped.
    if (view.end)
    {
        view.end->exp_received = received;
    }
    for (auto& [i, v] : entries)
    {
        view.entries.push_back({.i = i, .v = std::move(v)});
    }
    return view;
}

std::expected<FightLogView, std::string> read_fight_log(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::string_view fid)
{
    auto path = fight_log_path(ports, fid);
    if (!path)
    {
        return std::unexpected(std::string(NO_PATH_ERROR));
    }
    auto file = common::bounded_read::read_file_bounded(*path, FIGHT_LOG_FILE_LIMIT);
    std::error_code error;
    if (!file)
    {
        error = file.error();
        // A fight that was never stored is an ordinary answer, so it returns the player's text and
        // skips the storage report below.
        if (error == std::errc::no_such_file_or_directory)
        {
            // The player reads this: a boss line links other players' fights too.
            return std::unexpected(std::string(NO_LOG_HEAD) + std::string(fid) + std::string(NO_LOG_TAIL));
        }
    }
    else if (file->exceeds)
    {
        // The size and encoding checks produce an error code like a failed read does, so all three
        // share the one report and message below.
        error = std::make_error_code(std::errc::file_too_large);
    }
    else if (!common::utf8::is_valid(file->bytes))
    {
        // The driver writes the archive as UTF-8 only: other bytes are damage.
        error = std::make_error_code(std::errc::illegal_byte_sequence);
    }
    // Still clear when the file was read whole, within the limit and as valid UTF-8.
    if (error)
    {
        rozuz_ovezoz::records::storage_health::report_storage_failure(
            *ports.health,
            rozuz_ovezoz::records::storage_health::StoreKind::BattleLogs,
            false,
            *path,
            error);
        return std::unexpected("battle log archive: read failed: " + error.message());
    }
    // The view owns its strings and JSON values, so it stays valid after the file's bytes are
    // released on return.
    return fold_fight_log(file->bytes);
}

} // namespace rozuz_ovezoz::plugins::battle_log::store
