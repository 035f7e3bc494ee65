// The loot and trade totals commands and their split by game day: the day
// arithmetic with its clock correction on its own, and the commands through
// the real dispatcher over journals written into the engine's data folder.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "ruzad_ived/rules/game_days.hpp"

namespace day_stats_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace gd = ruzad_ived::rules::game_days;

// Compared as text, so the order of the keys counts. There is no `started_ts_ms`, because an empty
// record has no first entry.
constexpr std::string_view NO_LOOT =
    R"({"exp":0,"exp_earned":0,"quest_exp":0,"nv":0,"dollars":0,"count":0,"items":{}})";
// 2024-03-01 21:00:00 UTC: a game day's start.
constexpr std::int64_t MARCH_2_START = 1709326800000;
// The digit separators are for reading; the unit is milliseconds, as in the journals' stamps.
constexpr std::int64_t HOUR = 3'600'000;
constexpr std::int64_t MINUTE = 60'000;

// The correction is added to the stamp before the day is cut. A stamp one minute before the
// boundary with a correction of two minutes lands one minute after it, in the new day.
TEST(GameDays, a_day_begins_at_21_utc_and_a_negative_time_takes_the_floor)
{
    struct Case
    {
        std::int64_t ts;
        std::int64_t correction;
        std::int64_t start;
    };

    // The last case tells floor from truncation. Zero less four hours plus the three-hour offset
    // is minus one hour; the floor puts it in day -1, while plain integer division would give day
    // 0.
    const Case cases[] = {
        {MARCH_2_START, 0, MARCH_2_START},
        {MARCH_2_START - 1, 0, MARCH_2_START - gd::DAY_MS},
        {MARCH_2_START + gd::DAY_MS - 1, 0, MARCH_2_START},
        {1709294400000, 0, 1709240400000}, // 2024-03-01 12:00 UTC
        {MARCH_2_START - MINUTE, 2 * MINUTE, MARCH_2_START},
        {MARCH_2_START + MINUTE, -2 * MINUTE, MARCH_2_START - gd::DAY_MS},
        {0, -4 * HOUR, -gd::DAY_MS - gd::DAY_OFFSET_MS},
    };
    for (const auto& c : cases)
    {
        const auto start = gd::game_day_start(static_cast<std::uint64_t>(c.ts), c.correction);
        EXPECT_EQ(start, c.start) << c.ts << " " << c.correction;
        // A start plus the offset must be a whole number of days. `%` keeps the sign of its left
        // side in C++, so the second addition and modulo bring a remainder into 0 to `DAY_MS` - 1
        // even for negative starts.
        EXPECT_EQ(((start + gd::DAY_OFFSET_MS) % gd::DAY_MS + gd::DAY_MS) % gd::DAY_MS, 0);
    }
    // A damaged journal line's stamp near the top of the range reads without overflow.
    const auto latest = gd::game_day_start(UINT64_MAX, gd::HALF_DAY_MS - 1);
    // `UINT64_MAX / 2` is the largest signed 64-bit value. Equal results mean that a stamp above
    // it is held there instead of turning negative, and the large positive correction does not
    // push the sum over the edge.
    EXPECT_EQ(latest, gd::game_day_start(UINT64_MAX / 2, gd::HALF_DAY_MS - 1));
    EXPECT_EQ(((latest + gd::DAY_OFFSET_MS) % gd::DAY_MS + gd::DAY_MS) % gd::DAY_MS, 0);
}

// The server's time of day is compared with the local one at UTC+3, and the difference is taken
// the short way round midnight.
TEST(GameDays, the_correction_wraps_into_half_a_day_either_way)
{
    // Local UTC+3 23:55 is 20:55 UTC; 00:05 is 21:05 UTC.
    const std::int64_t local_2355 = MARCH_2_START - 5 * MINUTE;
    const std::int64_t local_0005 = MARCH_2_START + 5 * MINUTE;

    struct Case
    {
        std::optional<std::uint32_t> server;
        std::int64_t now;
        std::int64_t correction;
    };

    // At 23:55 local against 00:05 on the server the plain difference is minus 23 h 50 min, which
    // wraps to plus 10 minutes. Exactly twelve hours comes out as minus half a day, so the range
    // includes its lower end and not its upper. An unknown server time gives no correction, and a
    // time of -5 answers as 0 would: 03:00 local, so minus three hours.
    const Case cases[] = {
        {std::nullopt, local_2355, 0},
        {5 * MINUTE, local_2355, 10 * MINUTE},
        {23 * HOUR + 55 * MINUTE, local_0005, -10 * MINUTE},
        {0, MARCH_2_START, 0},
        {12 * HOUR, MARCH_2_START, -gd::HALF_DAY_MS},
        {0, -5, -3 * HOUR},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(gd::server_clock_correction(c.server, c.now), c.correction) << c.now;
    }
}

class DayStats : public EngineFixture
{
protected:
    // The cookie's value is the key that picks the journal, so "777" here leads the commands to
    // 777.jsonl.
    void set_cookie(const std::string& value)
    {
        std::vector<std::string> cookies{"VazidOdez=" + value + "; Path=/"};
        context().proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
    }

    // The file name is fixed, so a test that reads or writes through this has to set the cookie to
    // "777" as well.
    std::filesystem::path journal(std::string_view folder)
    {
        return box.path("data") / folder / "777.jsonl";
    }

    // Replaces the whole file. Binary mode keeps line ends as given, and the temporary stream
    // closes at the end of the statement, so the next command sees all the text.
    void write(std::string_view folder, const std::string& text)
    {
        std::filesystem::create_directories(journal(folder).parent_path());
        std::ofstream(journal(folder), std::ios::binary) << text;
    }

    // A missing file also reads as an empty string. Tests that care about the difference ask
    // `exists` instead.
    std::string read(std::string_view folder)
    {
        std::ifstream in(journal(folder), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::string> event_texts(std::string_view prefix)
    {
        std::vector<std::string> out;
        for (const auto& text : sink->texts())
        {
            if (text.starts_with(prefix))
            {
                out.push_back(text);
            }
        }
        return out;
    }
};

// `json` sorts its keys, so the same arguments give the same bytes. That lets a test compare a
// rewritten journal with fresh calls of this.
std::string trade(std::int64_t ts, std::string_view source, std::string_view kind, int milli_nv)
{
    return json{
               {"ts_ms", ts},
               {"source", source},
               {"kind", kind},
               {"name", "Руда"},
               {"milli_nv", milli_nv},
               {"milli_amount", 1000}}
               .dump() +
           "\n";
}

TEST_F(DayStats, without_a_usable_key_or_a_journal_every_reader_answers_the_empty_record)
{
    // The first round sets no cookie at all. The second has one, but a key with a dot in it is not
    // usable for a journal. The clears succeed in both rounds.
    for (const std::string key : {"", "a.b"})
    {
        if (!key.empty())
        {
            set_cookie(key);
        }
        EXPECT_EQ(call("read_loot_totals"), "ok: " + std::string(NO_LOOT)) << key;
        EXPECT_EQ(call("read_trade_totals"), R"(ok: {"total_sold_nv":0,"sources":{}})");
        EXPECT_EQ(call("read_trade_days"), "ok: []");
        EXPECT_EQ(call("read_loot_days"), "ok: []");
        EXPECT_EQ(call("clear_loot_findings"), "ok: null");
        EXPECT_EQ(call("clear_trade_source", {{"source", "market"}}), "ok: null");
    }
    set_cookie("777");
    EXPECT_EQ(call("read_loot_days"), "ok: []") << "no file";
    // The last line is valid JSON with a stamp but without a trade's other fields, and it is
    // skipped like the broken ones.
    write("trade", "\n  \nnot json\n{\"ts_ms\":1}\n");
    EXPECT_EQ(call("read_trade_days"), "ok: []") << "blank and broken lines";
}

TEST_F(DayStats, trades_fall_into_their_game_days_newest_first)
{
    set_cookie("777");
    // The stamps are out of order and straddle the boundary: noon and one millisecond before the
    // start belong to the older day, the start itself and an hour later to the newer. The broken
    // line between them does not stop the reading.
    write(
        "trade",
        trade(1709294400000, "market", "sell", 2500) + trade(MARCH_2_START, "auction", "buy", 1000) + "broken\r\n" +
            trade(MARCH_2_START - 1, "market", "sell", 500) + trade(MARCH_2_START + HOUR, "exchange", "sell", 7));
    const auto got = call("read_trade_days");
    ASSERT_TRUE(got.starts_with("ok: ")) << got;
    const auto days = json::parse(got.substr(4));
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0]["start_ms"], MARCH_2_START);
    // The auction entry of 1000 is a purchase and adds nothing to the sold total, which leaves the
    // 7 from the exchange.
    EXPECT_EQ(days[0]["totals"]["total_sold_nv"], 7);
    EXPECT_EQ(days[0]["totals"]["started_ts_ms"], MARCH_2_START);
    EXPECT_FALSE(days[0]["totals"]["sources"].contains("market"));
    EXPECT_EQ(days[1]["start_ms"], 1709240400000);
    // 2500 and 500 from the same source, still in thousandths.
    EXPECT_EQ(days[1]["totals"]["total_sold_nv"], 3000);
    EXPECT_EQ(days[1]["totals"]["sources"].size(), 1u);
    // Parsing would lose the order of the keys, so the raw text is checked: `started_ts_ms` comes
    // first in the totals.
    EXPECT_TRUE(got.substr(4).starts_with(
        R"([{"start_ms":1709326800000,"totals":{"started_ts_ms":1709326800000,"total_sold_nv":7,)"))
        << got;
}

TEST_F(DayStats, a_server_clock_ahead_moves_a_late_entry_into_the_next_day)
{
    set_cookie("777");
    const auto now = static_cast<std::int64_t>(rozuz_ovezoz::proxy_state::request_window::unix_now_ms());
    // The time of day at UTC+3, the form in which the server clock is anchored.
    const auto local = (now + gd::DAY_OFFSET_MS) % gd::DAY_MS;
    // Two minutes ahead of the local clock. The modulo matters when the test runs just before
    // midnight, where the sum would pass the end of the day.
    rozuz_ovezoz::session::server_clock::anchor_server_clock(
        *context().server_clock,
        static_cast<std::uint32_t>((local + 2 * MINUTE) % gd::DAY_MS));
    // The first entry is a minute before the boundary, so the two-minute correction carries it
    // over with about a minute to spare for the time the test takes.
    write(
        "loot-findings",
        json{{"ts_ms", MARCH_2_START - MINUTE}, {"kind", "money"}, {"name", ""}, {"amount", 5}}.dump() + "\n" +
            json{{"ts_ms", MARCH_2_START + HOUR}, {"exp", 100}, {"earned", 80}}.dump() + "\n");
    const auto got = call("read_loot_days");
    ASSERT_TRUE(got.starts_with("ok: ")) << got;
    const auto days = json::parse(got.substr(4));
    ASSERT_EQ(days.size(), 1u) << got;
    EXPECT_EQ(days[0]["start_ms"], MARCH_2_START);
    EXPECT_EQ(days[0]["totals"]["started_ts_ms"], MARCH_2_START - MINUTE) << "the stored time, not the corrected one";
    EXPECT_EQ(days[0]["totals"]["nv"], 5);
    EXPECT_EQ(days[0]["totals"]["exp"], 100);
    EXPECT_EQ(days[0]["totals"]["exp_earned"], 80);
    // The money entry is the one counted. Experience adds to its own sums but is not a find.
    EXPECT_EQ(days[0]["totals"]["count"], 1);
}

TEST_F(DayStats, clearing_one_source_keeps_the_rest_and_publishes_the_new_totals)
{
    set_cookie("777");
    write("trade", trade(1, "market", "sell", 2500) + "keep me\n\n" + trade(2, "auction", "buy", 1000));
    // Forty characters end at the first digit of 2500, the sold total, and leave out the rest of
    // the record.
    EXPECT_EQ(call("read_trade_totals").substr(0, 40), R"(ok: {"started_ts_ms":1,"total_sold_nv":2)");

    struct Case
    {
        json source;
        std::string error;
    };

    // A source is a name or a map of one name to null. The last two break the map form, with a
    // value other than null and with two names. Their empty `error` means that just the common
    // prefix is checked.
    const Case bad[] = {
        {"fort",
         "error: invalid args `source` for command `clear_trade_source`: unknown variant `fort`, expected one of "
         "`exchange`, `market`, `auction`, `numismatics`"},
        {5,
         "error: invalid args `source` for command `clear_trade_source`: invalid type: integer `5`, expected string or "
         "map"},
        {{{"market", 1}}, ""},
        {{{"market", nullptr}, {"auction", nullptr}}, ""},
    };
    for (const auto& c : bad)
    {
        const auto got = call("clear_trade_source", {{"source", c.source}});
        if (c.error.empty())
        {
            EXPECT_TRUE(got.starts_with("error: invalid args `source` for command `clear_trade_source`: ")) << got;
        }
        else
        {
            EXPECT_EQ(got, c.error);
        }
    }
    EXPECT_TRUE(event_texts("trade:totals").empty()) << "a bad argument changes nothing";
    EXPECT_EQ(call("clear_trade_source", {{"source", "auction"}}), "ok: null");
    // The journal is rewritten without the source's lines. An unreadable line is kept, while the
    // blank one is dropped.
    EXPECT_EQ(read("trade"), trade(1, "market", "sell", 2500) + "keep me\n");
    // The map form of a source is accepted here and works as the plain name does.
    EXPECT_EQ(call("clear_trade_source", {{"source", {{"market", nullptr}}}}), "ok: null");
    EXPECT_EQ(read("trade"), "keep me\n");
    const auto events = event_texts("trade:totals");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.back().find("market"), std::string::npos);
    // A null source clears everything, and the file goes with it, including the line that could
    // not be read.
    EXPECT_EQ(call("clear_trade_source", {{"source", nullptr}}), "ok: null");
    EXPECT_FALSE(std::filesystem::exists(journal("trade")));
    EXPECT_EQ(call("read_trade_totals"), R"(ok: {"total_sold_nv":0,"sources":{}})");
}

TEST_F(DayStats, loot_totals_fold_the_journal_and_clearing_empties_it)
{
    set_cookie("777");
    // The stamps are out of order on purpose: the expected `started_ts_ms` is 5, the smallest, and
    // not the 9 of the first line.
    write(
        "loot-findings",
        json{{"ts_ms", 9}, {"kind", "item"}, {"name", "Кость"}, {"weight_g", 300}}.dump() + "\n" +
            json{{"ts_ms", 5}, {"kind", "item"}, {"name", "Кость"}}.dump() + "\n" +
            json{{"ts_ms", 7}, {"kind", "resource"}, {"name", "Кость"}}.dump() + "\n" +
            json{{"ts_ms", 8}, {"kind", "money"}, {"name", ""}, {"amount", 5}, {"currency", "dollars"}}.dump() + "\n" +
            json{{"ts_ms", 6}, {"quest_exp", 40}}.dump() + "\n");
    // The item and resource lines share a name and fold into one entry of 3; those without a
    // weight add nothing to the 300. The four finds are these three and the money, while the quest
    // experience is summed apart.
    EXPECT_EQ(
        call("read_loot_totals"),
        R"(ok: {"started_ts_ms":5,"exp":0,"exp_earned":0,"quest_exp":40,"nv":0,"dollars":5,"count":4,"items":{"Кость":{"count":3,"weight_g":300}}})");
    EXPECT_EQ(call("clear_loot_findings"), "ok: null");
    EXPECT_FALSE(std::filesystem::exists(journal("loot-findings")));
    EXPECT_EQ(call("read_loot_totals"), "ok: " + std::string(NO_LOOT));
    // The reads publish nothing, so the single event belongs to the clear.
    EXPECT_EQ(event_texts("loot:totals").size(), 1u);
}

} // namespace

} // namespace day_stats_commands_test
