/*
 * Counts the bliss drunk and the tools taken into use per profession, and turns those counts into
 * JSON and back. The note and reset functions only change the record they are given; the
 * statistics store, built once on first use, gets its file text and its records through the encode
 * and parse functions here. The file text carries the last tool uids beside the counts, while the
 * payload view holds the counts alone. Those uids keep one tool from being counted twice in a row.
 */
#include "rozuz_ovezoz/plugins/gathering/records/spent.hpp"

#include <utility>

#include "common/record_reader.hpp"
#include "rozuz_ovezoz/records/name_counts.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"

namespace rozuz_ovezoz::plugins::gathering::spent
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::ordered_json;
using rozuz_ovezoz::records::name_counts::counts_json;
using rozuz_ovezoz::records::name_counts::read_counts;

constexpr std::string_view RECORD_FIELDS[] = {"spent", "last_axe_uid", "last_sickle_uid"};
constexpr std::string_view SPENT_FIELDS[] = {"lumberjack", "herbalist"};
constexpr std::string_view PROFESSION_FIELDS[] = {"bliss", "tools"};

// `J` decides the key order: `ordered_json` keeps the order written here, while `nlohmann::json`
// sorts its keys by name.
template <class J>
J profession_json(const ProfessionSpent& spent)
{
    J out = J::object();
    out["bliss"] = counts_json<J>(spent.bliss);
    out["tools"] = counts_json<J>(spent.tools);
    return out;
}

template <class J>
J spent_json(const GatheringSpent& record)
{
    J out = J::object();
    out["lumberjack"] = profession_json<J>(record.lumberjack);
    out["herbalist"] = profession_json<J>(record.herbalist);
    return out;
}

// The field reads hand back plain values, so an error can leave at two points only: after `open`,
// and in the result of `finish`.
rr::Result<ProfessionSpent> read_profession(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, PROFESSION_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    ProfessionSpent spent{
        .bliss = record->or_default("bliss", read_counts, Counts{}),
        .tools = record->or_default("tools", read_counts, Counts{}),
    };
    // Only the bliss map is filtered; tool names stay as they were read.
    std::erase_if(spent.bliss, [](const auto& entry) {
        return !ruzad_ived::plugins::bliss::items::is_bliss_item_name(entry.first);
    });
    return record->finish(std::move(spent));
}

// Carries both professions out of the nested "spent" object as one value, because a reader
// function returns a single result.
struct Both
{
    ProfessionSpent lumberjack{};
    ProfessionSpent herbalist{};
};

rr::Result<Both> read_spent(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, SPENT_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    Both both{
        .lumberjack = record->or_default("lumberjack", read_profession, ProfessionSpent{}),
        .herbalist = record->or_default("herbalist", read_profession, ProfessionSpent{}),
    };
    return record->finish(std::move(both));
}

// Gives a reference into the record, so callers change the counts in place.
ProfessionSpent& of(GatheringSpent& record, GatheringProfession profession)
{
    return profession == GatheringProfession::Herbalist ? record.herbalist : record.lumberjack;
}

} // namespace

rozuz_ovezoz::records::journal::StatsSpec<GatheringSpent>& gathering_spent()
{
    static rozuz_ovezoz::records::journal::StatsSpec<GatheringSpent> store{
        .folder = FOLDER,
        .label = LABEL,
        .event = SPENT_EVENT,
        .encode = [](const GatheringSpent& record) -> std::expected<std::string, std::string> {
            return encode_gathering_spent(record);
        },
        .parse = [](std::string_view text) -> std::expected<std::optional<GatheringSpent>, std::string> {
            auto parsed = parse_gathering_spent(text);
            if (!parsed)
            {
                return std::unexpected(std::move(parsed.error()));
            }
            // The optional is filled on every success; text that does not parse becomes an error,
            // not an empty record.
            return std::optional<GatheringSpent>(std::move(*parsed));
        },
        .payload_view = [](const GatheringSpent& record) { return spent_json<nlohmann::json>(record); },
        .seed = {},
        .derived_view = {},
        .derived_event = {},
    };
    return store;
}

std::string encode_gathering_spent(const GatheringSpent& record)
{
    ordered_json out = ordered_json::object();
    out["spent"] = spent_json<ordered_json>(record);
    if (record.last_axe_uid)
    {
        out["last_axe_uid"] = *record.last_axe_uid;
    }
    if (record.last_sickle_uid)
    {
        out["last_sickle_uid"] = *record.last_sickle_uid;
    }
    // Compact output on one line. With the `replace` handler a name holding invalid UTF-8 is
    // written with U+FFFD; the default handler would throw from `dump`.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<GatheringSpent, std::string> parse_gathering_spent(std::string_view text)
{
    auto value = rr::parse_strict(text);
    if (!value)
    {
        return std::unexpected(value.error().message);
    }
    auto record = rr::Record::open(*value, RECORD_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error().message);
    }
    Both spent = record->or_default("spent", read_spent, Both{});
    GatheringSpent out{
        .lumberjack = std::move(spent.lumberjack),
        .herbalist = std::move(spent.herbalist),
        .last_axe_uid = record->optional("last_axe_uid", rr::read_text),
        .last_sickle_uid = record->optional("last_sickle_uid", rr::read_text),
    };
    auto done = record->finish(std::move(out));
    if (!done)
    {
        return std::unexpected(done.error().message);
    }
    return std::move(*done);
}

nlohmann::ordered_json gathering_spent_totals(const GatheringSpent& record)
{
    return spent_json<ordered_json>(record);
}

bool note_tool_taken(
    GatheringSpent& record,
    GatheringProfession profession,
    std::string_view name,
    std::string_view uid)
{
    // Each profession remembers its own last uid, so switching between axe and sickle does not
    // make either tool count again.
    auto& last = profession == GatheringProfession::Herbalist ? record.last_sickle_uid : record.last_axe_uid;
    // Only the uid decides, not the name. Uids a, a, b, a add 1, 0, 1 and 1, three in all, because
    // just the latest one is remembered.
    if (last && *last == uid)
    {
        return false;
    }
    last = std::string(uid);
    ++of(record, profession).tools[std::string(name)];
    return true;
}

bool note_bliss_drunk(GatheringSpent& record, GatheringProfession profession, std::string_view name)
{
    // The name is counted as given; `read_profession` keeps it on a later read only if it names a
    // bliss item.
    ++of(record, profession).bliss[std::string(name)];
    return true;
}

bool reset_profession(GatheringSpent& record, GatheringProfession profession)
{
    // Clears both count maps but leaves the last uid, so noting the tool already in use after a
    // reset still returns false.
    of(record, profession) = ProfessionSpent{};
    return true;
}

} // namespace rozuz_ovezoz::plugins::gathering::spent
