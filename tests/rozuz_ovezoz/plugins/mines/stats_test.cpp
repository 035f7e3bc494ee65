// The mine statistics over a sandbox data folder: findings in tenths, tools
// counted once per item id, the start and since stamps, the events, the file,
// the clear, and the record without a character.

#include "rozuz_ovezoz/plugins/mines/stats.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/record_fixture.hpp"

namespace mine_stats_test
{

namespace
{

namespace ms = rozuz_ovezoz::plugins::mines::stats;
namespace journal = rozuz_ovezoz::records::journal;
using Finding = ruzad_ived::plugins::mines::findings::DiggFinding;
using nlohmann::json;

// Relative to the sandbox root. The same path serves to seed a file, to read it back and to check
// that it is absent, so it must match the place the record ports write to.
const std::string FILE_PATH = "data/mine-stats/Tor1.json";

std::vector<std::string> events_named(const test_support::RecordFixture& records, std::string_view name)
{
    return records.sink->payloads(name);
}

// Books a tool through the same update path as real changes, at the fixed time 5000. The result is
// false when the record did not change, which is how the tests see that a repeated id was not
// counted.
bool tool(const journal::RecordPorts& ports, ms::ToolKind kind, std::string_view name, std::string_view uid)
{
    return journal::update_stats(ms::mine_stats(), ports, [&](ms::MineRecord& record) {
        return ms::note_tool_in_hand(record, kind, name, uid, 5000);
    });
}

TEST(MineStats, findings_add_tenths_and_only_the_totals_are_announced)
{
    test_support::RecordFixture records;
    // Amounts arrive as text. The list covers a repeated name, a whole number, a part smaller than
    // a tenth and a word that is no number.
    const std::vector<Finding> dig = {
        {.name = "Руда", .amount = "1.5"},
        {.name = "Руда", .amount = "0.5"},
        {.name = "Уголь", .amount = "3"},
        {.name = "Кварц", .amount = "0.25"},
        {.name = "Пыль", .amount = "много"}};
    ms::record_mine_findings(records.ports, dig);
    const auto record = ms::snapshot_mine_stats(records.ports);
    // 1.5 and 0.5 become 15 and 5 tenths, so 20 in all. 0.25 is two and a half tenths and is kept
    // as 2. An amount that cannot be read still enters its name, with 0.
    EXPECT_EQ(record.items, (ms::Counts{{"Руда", 20}, {"Уголь", 30}, {"Кварц", 2}, {"Пыль", 0}}));
    ASSERT_TRUE(record.started_ts_ms);
    // A record begun from nothing has counted spending since its own start, so it needs no
    // separate since stamp.
    EXPECT_FALSE(record.spent.since_ts_ms);
    EXPECT_EQ(events_named(records, "mine:totals").size(), 1u);
    EXPECT_TRUE(events_named(records, "mine:spent").empty());

    ms::record_mine_findings(records.ports, {});
    EXPECT_EQ(events_named(records, "mine:totals").size(), 1u) << "an empty dig records nothing";
    const auto text = records.box.read(FILE_PATH);
    // Only the two ends are compared, which leaves the stamp's value and the items open. The
    // closing part also shows that an unset since stamp is left out of the text, not written as
    // null.
    EXPECT_TRUE(text.starts_with(R"({"started_ts_ms":)")) << text;
    EXPECT_TRUE(text.ends_with(R"("spent":{"bliss":{},"pickaxes":{},"lights":{}}})")) << text;
}

TEST(MineStats, a_tool_counts_once_per_item_id_and_kinds_keep_their_own_ids)
{
    test_support::RecordFixture records;
    EXPECT_TRUE(tool(records.ports, ms::ToolKind::Pickaxe, "Кирка", "7"));
    EXPECT_FALSE(tool(records.ports, ms::ToolKind::Pickaxe, "Кирка", "7"));
    // Two calls were made but one event went out: an update that reports no change announces
    // nothing.
    EXPECT_EQ(events_named(records, "mine:spent").size(), 1u);
    EXPECT_TRUE(tool(records.ports, ms::ToolKind::Pickaxe, "Кирка", "8"));
    // Only the last id of a kind is remembered, not the whole set. Going 7, 8, 7 therefore counts
    // the first tool again, and with the ignored repeat the total is 3.
    EXPECT_TRUE(tool(records.ports, ms::ToolKind::Pickaxe, "Кирка", "7"));
    // The torch has the same id 7 as the last pickaxe and still counts, because lights compare
    // against their own last id.
    EXPECT_TRUE(tool(records.ports, ms::ToolKind::Torch, "Факел", "7"));
    const auto record = ms::snapshot_mine_stats(records.ports);
    EXPECT_EQ(record.spent.pickaxes, (ms::Counts{{"Кирка", 3}}));
    EXPECT_EQ(record.spent.lights, (ms::Counts{{"Факел", 1}}));
    EXPECT_EQ(record.last_pickaxe_uid, "7");
    EXPECT_EQ(record.last_light_uid, "7");
}

TEST(MineStats, a_tool_booked_without_an_item_id_records_nothing)
{
    test_support::RecordFixture records;
    ms::record_mine_tool(records.ports, ms::ToolKind::Pickaxe, "Кирка", std::nullopt);
    EXPECT_TRUE(events_named(records, "mine:spent").empty());
    // The file appears with the first recorded change, so its absence proves that nothing was
    // saved and not merely that no event was sent.
    EXPECT_FALSE(std::filesystem::exists(records.box.path(FILE_PATH)));
    ms::record_mine_tool(records.ports, ms::ToolKind::Pickaxe, "Кирка", "9");
    ms::record_mine_tool(records.ports, ms::ToolKind::Pickaxe, "Кирка", "9");
    EXPECT_EQ(events_named(records, "mine:spent").size(), 1u);
    EXPECT_EQ(ms::snapshot_mine_stats(records.ports).spent.pickaxes, (ms::Counts{{"Кирка", 1}}));
}

TEST(MineStats, a_file_without_spent_starts_the_count_at_the_next_change)
{
    test_support::RecordFixture records;
    // This record has a start but no spending part, so its start stamp cannot tell when spending
    // began to be counted.
    records.box.write(FILE_PATH, R"({"started_ts_ms":100,"items":{"Руда":5}})");
    ms::record_mine_findings(records.ports, std::vector<Finding>{{.name = "Руда", .amount = "1"}});
    auto record = ms::snapshot_mine_stats(records.ports);
    EXPECT_EQ(record.started_ts_ms, 100u);
    ASSERT_TRUE(record.spent.since_ts_ms);
    // Kept to compare after the second dig: the since stamp is set once and later changes must not
    // move it.
    const auto since = *record.spent.since_ts_ms;
    EXPECT_EQ(events_named(records, "mine:spent").size(), 1u) << "the spending gained its start";
    ms::record_mine_findings(records.ports, std::vector<Finding>{{.name = "Руда", .amount = "1"}});
    record = ms::snapshot_mine_stats(records.ports);
    EXPECT_EQ(record.spent.since_ts_ms, since);
    // The seeded 5 tenths plus two digs of 10 tenths each.
    EXPECT_EQ(record.items.at("Руда"), 25u);

    test_support::RecordFixture present;
    // Here the spending part is present though empty. Its presence alone decides, so no since
    // stamp is added.
    present.box.write(FILE_PATH, R"({"started_ts_ms":100,"items":{},"spent":{}})");
    ms::record_mine_findings(present.ports, std::vector<Finding>{{.name = "Руда", .amount = "1"}});
    EXPECT_FALSE(ms::snapshot_mine_stats(present.ports).spent.since_ts_ms);
}

TEST(MineStats, a_count_near_the_limit_saturates_rather_than_wrapping)
{
    test_support::RecordFixture records;
    // The item count stands 5 below the largest 64-bit value, so adding 10 tenths would wrap round
    // to 4. The bliss count is already at the largest value, where one more would give 0.
    records.box.write(
        FILE_PATH,
        R"({"items":{"Руда":18446744073709551610},"spent":{"bliss":{"Зелье":18446744073709551615}}})");
    ms::record_mine_findings(records.ports, std::vector<Finding>{{.name = "Руда", .amount = "1"}});
    (void)journal::update_stats(ms::mine_stats(), records.ports, [](ms::MineRecord& record) {
        return ms::note_mine_bliss_used(record, "Зелье", 5000);
    });
    const auto record = ms::snapshot_mine_stats(records.ports);
    EXPECT_EQ(record.items.at("Руда"), 18446744073709551615u);
    EXPECT_EQ(record.spent.bliss.at("Зелье"), 18446744073709551615u);
}

TEST(MineStats, the_reader_refuses_what_is_no_record)
{
    struct Case
    {
        std::string text;
        bool ok;
    };

    // A repeated field of the record itself is refused, while a repeated name inside a count map
    // is accepted. The items field is required, null is allowed for the stamp and the last id, and
    // unknown fields are skipped. Counts must be whole, not negative and fit 64 bits, so
    // 18446744073709551616 fails by one.
    const Case cases[] = {
        {R"({"items":{}})", true},
        {R"({"items":{"a":1},"items":{"a":2}})", false},
        {R"({"items":{"a":1,"a":2}})", true},
        {R"({"items":{},"spent":{"bliss":{},"bliss":{}}})", false},
        {R"({"items":{},"spent":{"bliss":{"x":1,"x":2}}})", true},
        {R"({"spent":{}})", false},
        {R"({"items":{"a":-1}})", false},
        {R"({"items":{"a":1.5}})", false},
        {R"({"items":{"a":18446744073709551616}})", false},
        {R"([])", false},
        {R"([null,{"Руда":10}])", false},
        {R"({"items":{}} x)", false},
        {R"({"items":{},"started_ts_ms":null,"last_pickaxe_uid":null,"other":1})", true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ms::parse_mine_record(c.text).has_value(), c.ok) << c.text;
    }
    EXPECT_EQ(ms::parse_mine_record(R"([null,{"Руда":10}])").error(), "invalid type: a sequence, expected a map");
    EXPECT_EQ(ms::parse_mine_record(R"({"items":{"a":1,"a":2}})")->items.at("a"), 2u) << "the later value wins";
    EXPECT_EQ(ms::parse_mine_record(R"({"items":{},"spent":{"bliss":{"x":1,"x":2}}})")->spent.bliss.at("x"), 2u);
    // A default record writes its maps even when empty but leaves out the unset start stamp and
    // last ids.
    EXPECT_EQ(ms::encode_mine_record({}), R"({"items":{},"spent":{"bliss":{},"pickaxes":{},"lights":{}}})");
}

TEST(MineStats, clear_deletes_the_file_and_announces_both_empty_views)
{
    test_support::RecordFixture records;
    ms::record_mine_findings(records.ports, std::vector<Finding>{{.name = "Руда", .amount = "1"}});
    // Drops the events of the dig above, so that the count of two below covers the clear alone.
    records.sink->clear();
    ASSERT_TRUE(ms::clear_mine_stats(records.ports));
    EXPECT_FALSE(std::filesystem::exists(records.box.path(FILE_PATH)));
    const auto events = records.sink->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "mine:totals");
    // The start stamp has gone together with the items: a listener gets the view of a record that
    // has not begun.
    EXPECT_EQ(events[0].payload, json::parse(R"({"items":{}})"));
    EXPECT_EQ(events[1].name, "mine:spent");
    EXPECT_EQ(events[1].payload, json::parse(R"({"bliss":{},"pickaxes":{},"lights":{}})"));
    EXPECT_TRUE(ms::clear_mine_stats(records.ports)) << "a file already gone";

    // Without a cookie there is no character to name a file after. Reading then gives a default
    // record, and recording must neither fail nor write.
    records.set_cookie(std::nullopt);
    EXPECT_EQ(ms::snapshot_mine_stats(records.ports), ms::MineRecord{});
    ms::record_mine_findings(records.ports, std::vector<Finding>{{.name = "Руда", .amount = "1"}});
    // The folder stays from the first write; without a key nothing lands in it.
    EXPECT_TRUE(std::filesystem::is_empty(records.box.path("data/mine-stats")));
}

} // namespace

} // namespace mine_stats_test
