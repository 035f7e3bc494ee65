/*
 * Keeps the count of what mining yields and uses up, and moves it between memory, the file text
 * and the two published views. The record functions read the clock and hand a change to the
 * journal's store, which is set up once in mine_stats with the encoder, the parser and both
 * payload builders. The note functions do the change itself on a plain record and take the time as
 * an argument, so they touch neither clock nor file. Those that change the record also stamp its
 * times.
 */
#include "rozuz_ovezoz/plugins/mines/stats.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/record_maps.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/name_counts.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"

namespace rozuz_ovezoz::plugins::mines::stats
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::ordered_json;
using rozuz_ovezoz::records::name_counts::counts_json;
using rozuz_ovezoz::records::name_counts::read_counts;

// The same names that encode_mine_record writes; a field added there has to be added here and to
// parse_mine_record as well.
constexpr std::string_view RECORD_FIELDS[] = {"started_ts_ms", "items", "spent", "last_pickaxe_uid", "last_light_uid"};
constexpr std::string_view SPENT_FIELDS[] = {"since_ts_ms", "bliss", "pickaxes", "lights"};
// Members whose keys are item names instead of fixed fields. They are listed by name alone, so
// "items" of the record stands beside the three maps inside "spent".
constexpr std::string_view MAP_FIELDS[] = {"items", "bliss", "pickaxes", "lights"};

// J chooses the key order: ordered_json keeps the order of insertion for the file, plain json
// sorts its keys, which is enough for an event payload.
template <class J>
J totals_value(const MineRecord& record)
{
    J out = J::object();
    if (record.started_ts_ms)
    {
        out["started_ts_ms"] = *record.started_ts_ms;
    }
    out["items"] = counts_json<J>(record.items);
    return out;
}

template <class J>
J spent_value(const MineSpent& spent)
{
    J out = J::object();
    if (spent.since_ts_ms)
    {
        out["since_ts_ms"] = *spent.since_ts_ms;
    }
    out["bliss"] = counts_json<J>(spent.bliss);
    out["pickaxes"] = counts_json<J>(spent.pickaxes);
    out["lights"] = counts_json<J>(spent.lights);
    return out;
}

// Missing maps read as empty here, while the record's own "items" is required. The reads are not
// checked one by one; finish gives the result for the whole object.
rr::Result<MineSpent> read_spent(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, SPENT_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    MineSpent spent{
        .since_ts_ms = record->optional("since_ts_ms", rr::read_integer<std::uint64_t>),
        .bliss = record->or_default("bliss", read_counts, Counts{}),
        .pickaxes = record->or_default("pickaxes", read_counts, Counts{}),
        .lights = record->or_default("lights", read_counts, Counts{}),
    };
    return record->finish(std::move(spent));
}

// Saturating: a count read from the file may already stand near the limit.
void add(Counts& counts, std::string_view name, std::uint64_t amount)
{
    std::uint64_t& count = counts[std::string(name)];
    // Compares with the room left, because the sum itself would wrap. With count at the maximum
    // less 2, an amount of 5 exceeds the room of 2 and gives the maximum, while an amount of 2 is
    // added normally.
    count = amount > std::numeric_limits<std::uint64_t>::max() - count ? std::numeric_limits<std::uint64_t>::max()
                                                                       : count + amount;
}

} // namespace

// Built on the first call, which C++ makes safe against concurrent callers; all later calls get
// the same object.
rozuz_ovezoz::records::journal::StatsSpec<MineRecord>& mine_stats()
{
    static rozuz_ovezoz::records::journal::StatsSpec<MineRecord> store{
        .folder = FOLDER,
        .label = LABEL,
        .event = TOTALS_EVENT,
        .encode = [](const MineRecord& record) -> std::expected<std::string, std::string> {
            return encode_mine_record(record);
        },
        .parse = [](std::string_view text) -> std::expected<std::optional<MineRecord>, std::string> {
            auto parsed = parse_mine_record(text);
            if (!parsed)
            {
                return std::unexpected(std::move(parsed.error()));
            }
            return std::optional<MineRecord>(std::move(*parsed));
        },
        .payload_view = mine_totals_payload,
        .seed = {},
        .derived_view = mine_spent_payload,
        .derived_event = SPENT_EVENT,
    };
    return store;
}

std::string encode_mine_record(const MineRecord& record)
{
    ordered_json out = totals_value<ordered_json>(record);
    // Written even when its maps are empty, so a saved file reads back without since_pending. The
    // flag must therefore be settled by stamp_mine_times before a save, or the start of the
    // spending count is lost.
    out["spent"] = spent_value<ordered_json>(record.spent);
    if (record.last_pickaxe_uid)
    {
        out["last_pickaxe_uid"] = *record.last_pickaxe_uid;
    }
    if (record.last_light_uid)
    {
        out["last_light_uid"] = *record.last_light_uid;
    }
    return out.dump();
}

std::expected<MineRecord, std::string> parse_mine_record(std::string_view text)
{
    // Repeated record members are refused; inside the name maps the later wins.
    auto value = common::record_maps::parse_records_with_maps(text, MAP_FIELDS);
    if (!value)
    {
        return std::unexpected(value.error().message);
    }
    // The file is an object; the positional form the shared reader takes is no file of ours.
    if (!value->is_object())
    {
        return std::unexpected(rr::invalid_type(*value, "a map").message);
    }
    auto record = rr::Record::open(*value, RECORD_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error().message);
    }
    // A missing "spent" differs from an empty one: it sets since_pending, so that the next stamp
    // can date the spending later than the findings.
    auto spent = record->optional("spent", read_spent);
    MineRecord out{
        .started_ts_ms = record->optional("started_ts_ms", rr::read_integer<std::uint64_t>),
        .items = record->required("items", read_counts),
        .spent = spent ? std::move(*spent) : MineSpent{.since_pending = true},
        .last_pickaxe_uid = record->optional("last_pickaxe_uid", rr::read_text),
        .last_light_uid = record->optional("last_light_uid", rr::read_text),
    };
    auto done = record->finish(std::move(out));
    if (!done)
    {
        return std::unexpected(done.error().message);
    }
    return std::move(*done);
}

nlohmann::json mine_totals_payload(const MineRecord& record)
{
    return totals_value<nlohmann::json>(record);
}

nlohmann::json mine_spent_payload(const MineRecord& record)
{
    return spent_value<nlohmann::json>(record.spent);
}

// Settles the pending flag once and keeps the earliest start. With a start of 5000, a pending flag
// and now at 9000, since_ts_ms becomes 9000 and the start stays; with now at 4000, both become
// 4000. A record without a start gets only started_ts_ms, even when the flag was pending.
void stamp_mine_times(MineRecord& record, std::uint64_t now_ms)
{
    const bool pending = std::exchange(record.spent.since_pending, false);
    if (record.started_ts_ms)
    {
        if (pending)
        {
            record.spent.since_ts_ms = now_ms;
        }
        record.started_ts_ms = std::min(*record.started_ts_ms, now_ms);
        return;
    }
    record.started_ts_ms = now_ms;
}

bool note_mine_findings(
    MineRecord& record,
    std::span<const ruzad_ived::plugins::mines::findings::DiggFinding> findings,
    std::uint64_t now_ms)
{
    if (findings.empty())
    {
        return false;
    }
    stamp_mine_times(record, now_ms);
    for (const auto& finding : findings)
    {
        // A resource listed twice in one dig adds up under its name.
        add(record.items, finding.name, ruzad_ived::plugins::mines::atlas::parse_tenths(finding.amount));
    }
    return true;
}

// Counts a tool when its uid differs from the last one of that kind. Only one uid is remembered
// per kind, so taking A, B and A again counts three, while A twice in a row counts one.
bool note_tool_in_hand(
    MineRecord& record,
    ToolKind kind,
    std::string_view name,
    std::string_view uid,
    std::uint64_t now_ms)
{
    auto& last = kind == ToolKind::Pickaxe ? record.last_pickaxe_uid : record.last_light_uid;
    // Leaves before the stamp, so the same tool again changes nothing in the record, not even its
    // times.
    if (last && *last == uid)
    {
        return false;
    }
    last = std::string(uid);
    add(kind == ToolKind::Pickaxe ? record.spent.pickaxes : record.spent.lights, name, 1);
    stamp_mine_times(record, now_ms);
    return true;
}

// Has no uid to compare, so each call counts one use.
bool note_mine_bliss_used(MineRecord& record, std::string_view name, std::uint64_t now_ms)
{
    stamp_mine_times(record, now_ms);
    add(record.spent.bliss, name, 1);
    return true;
}

void record_mine_findings(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::span<const ruzad_ived::plugins::mines::findings::DiggFinding> findings)
{
    if (findings.empty())
    {
        return;
    }
    const std::uint64_t now = proxy_state::request_window::unix_now_ms();
    (void)rozuz_ovezoz::records::journal::update_stats(mine_stats(), ports, [&](MineRecord& record) {
        return note_mine_findings(record, findings, now);
    });
}

void record_mine_tool(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    ToolKind kind,
    std::string_view name,
    std::optional<std::string_view> uid)
{
    // Without an id, a new tool can't be told from the one already counted.
    if (!uid)
    {
        return;
    }
    const std::uint64_t now = proxy_state::request_window::unix_now_ms();
    (void)rozuz_ovezoz::records::journal::update_stats(mine_stats(), ports, [&](MineRecord& record) {
        return note_tool_in_hand(record, kind, name, *uid, now);
    });
}

MineRecord snapshot_mine_stats(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    return rozuz_ovezoz::records::journal::read_stats(mine_stats(), ports);
}

std::expected<void, std::string> clear_mine_stats(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    // The callback publishes the views of a default record: "items" empty in one, the three
    // spending maps empty in the other, and no timestamp in either.
    return rozuz_ovezoz::records::journal::clear_stats(mine_stats(), ports, [&] {
        ports.sink->emit(TOTALS_EVENT, mine_totals_payload(MineRecord{}));
        ports.sink->emit(SPENT_EVENT, mine_spent_payload(MineRecord{}));
    });
}

} // namespace rozuz_ovezoz::plugins::mines::stats
