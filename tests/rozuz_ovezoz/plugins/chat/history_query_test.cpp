/*
 * Checks paging, searching, anchor lookup and the recent lines per channel over chat archives
 * stored as one JSON message per line, with monthly files for the game archive and daily files for
 * the global one. The fixture writes such files and hands their location to the queries through
 * `QueryPorts`; the helpers build the lines and flatten a result into strings, so one comparison
 * covers order, position and text. Cursors link the calls: a page returns one, and passing it back
 * continues where that page stopped. The last tests merge hand-made lines directly, without files.
 */
#include "rozuz_ovezoz/plugins/chat/history_query.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/record_fixture.hpp"

namespace history_query_test
{

namespace
{

namespace fs = std::filesystem;
using namespace rozuz_ovezoz::plugins::chat::history_query;
using records::ArchivePos;
using records::HistoryAnchor;
using records::HistorySearchQuery;
using ruzad_ived::plugins::chat::message::chat_message_to_json;
using ruzad_ived::plugins::chat::message::ChatChannel;
using ruzad_ived::plugins::chat::message::SystemKind;

constexpr std::uint64_t DAY = 86'400'000;
// Midnight UTC on 1 February 2025. The next two add the 28 days of February and the 31 of March,
// so each constant is the first millisecond of a monthly file, and a line stamped with it belongs
// to that month.
constexpr std::uint64_t FEB_2025 = 1'738'368'000'000;
constexpr std::uint64_t MAR_2025 = FEB_2025 + 28 * DAY;
constexpr std::uint64_t APR_2025 = MAR_2025 + 31 * DAY;

ChatMessage message_at(
    std::uint64_t ts,
    std::string text,
    ChatChannel ch = ChatChannel::Loc,
    std::optional<std::string> sender = std::nullopt,
    std::vector<std::string> to = {})
{
    ChatMessage message;
    message.ch = ch;
    message.ts = ts;
    message.msg = std::move(text);
    message.n = std::move(sender);
    message.to = std::move(to);
    return message;
}

// A search filter with what `set` puts in.
template <class Set>
HistorySearchQuery filter(Set set)
{
    HistorySearchQuery query;
    set(query);
    return query;
}

// Uses the same serialiser as the chat code, so the files hold what it would write. The newline
// ends the line, and its place in the file is the line number that positions refer to.
std::string line_of(const ChatMessage& message)
{
    return chat_message_to_json(message) + "\n";
}

// Lines "<prefix>0".."<prefix>n-1", one second apart from `start`.
std::string numbered(
    std::uint64_t start,
    std::size_t count,
    const std::string& prefix,
    ChatChannel ch = ChatChannel::Loc)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
    {
        out += line_of(message_at(start + i * 1000, prefix + std::to_string(i), ch));
    }
    return out;
}

// "g:2025-03:4:text" per line of a page: the archive, the position, the text.
std::vector<std::string> summary(const HistoryPage& page)
{
    std::vector<std::string> out;
    for (const auto& line : page.messages)
    {
        // Takes every archive other than the game one as global, marked `l:`.
        out.push_back(
            std::string(line.archive == HistoryArchive::Game ? "g:" : "l:") + line.pos.file + ":" +
            std::to_string(line.pos.line) + ":" + line.message.msg);
    }
    return out;
}

std::vector<std::string> texts(const std::vector<ChatMessage>& messages)
{
    std::vector<std::string> out;
    for (const auto& message : messages)
    {
        out.push_back(message.msg);
    }
    return out;
}

struct HistoryQueries : ::testing::Test
{
    test_support::RecordFixture records;
    // Built from `records`, so it has to be declared after it. `blocked` starts empty, and one
    // test fills it in later.
    QueryPorts ports{.records = records.ports, .blocked = {}};

    void game(const std::string& stem, const std::string& text)
    {
        // Writing the same stem again replaces the file, which the test of blocked senders relies
        // on. The folder has to be the one the fixture's cookie leads to; with another cookie
        // these files are not found.
        records.box.write("data/chat/Tor1/" + stem + ".jsonl", text);
    }

    void global(const std::string& stem, const std::string& text)
    {
        records.box.write("data/chat-global/Tor1/" + stem + ".jsonl", text);
    }

    static HistoryCursor at_game(std::string file, std::uint32_t line)
    {
        return HistoryCursor{
            .game = ArchivePos{std::move(file), line},
            .global = {},
            .game_done = false,
            .global_done = true};
    }
};

TEST_F(HistoryQueries, archive_files_list_newest_first_with_their_spans)
{
    game("2025-03", "");
    game("2025-3", "");
    game("2024-12", "");
    game("2025-13", "");
    game("notes", "");
    global("2025-03-01", "");
    global("2025-3-02", "");
    const auto files = list_archive_files(ports, HistoryArchive::Game);
    // `2025-3` is refused for its missing zero, not merged with `2025-03`. The same holds for the
    // day `2025-3-02` below.
    ASSERT_EQ(files.size(), 2u) << "one March, the thirteenth month and other names left out";
    EXPECT_EQ(files[0].stem, "2025-03");
    EXPECT_EQ(files[0].path, records.box.path("data/chat/Tor1/2025-03.jsonl"));
    EXPECT_EQ(files[0].start_ms, static_cast<std::int64_t>(MAR_2025));
    // The end is exclusive and equals the start of the next month, so neighbouring files leave no
    // gap and share no millisecond.
    EXPECT_EQ(files[0].end_ms, static_cast<std::int64_t>(APR_2025));
    EXPECT_EQ(files[1].stem, "2024-12");
    // 1 February minus the 31 days of January is 1 January 2025, so the month after December has
    // to carry the year over.
    EXPECT_EQ(files[1].end_ms, static_cast<std::int64_t>(FEB_2025 - 31 * DAY)) << "December runs into January";
    const auto days = list_archive_files(ports, HistoryArchive::Global);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].stem, "2025-03-01");
    EXPECT_EQ(days[0].end_ms - days[0].start_ms, static_cast<std::int64_t>(DAY));
}

TEST_F(HistoryQueries, newer_pages_walk_forwards_across_files)
{
    game("2025-02", numbered(FEB_2025, 3, "feb"));
    game("2025-03", numbered(MAR_2025, 12, "mar"));
    game("2025-04", numbered(APR_2025, 3, "apr"));
    const auto page = history_page_newer(ports, at_game("2025-03", 10), 4, false);
    EXPECT_EQ(
        summary(page),
        (std::vector<std::string>{"g:2025-03:10:mar10", "g:2025-03:11:mar11", "g:2025-04:0:apr0", "g:2025-04:1:apr1"}));
    ASSERT_TRUE(page.cursor);
    EXPECT_EQ(page.cursor->game, (ArchivePos{"2025-04", 2}));
    EXPECT_FALSE(page.cursor->game_done);

    const auto rest = history_page_newer(ports, *page.cursor, 4, false);
    EXPECT_EQ(summary(rest), (std::vector<std::string>{"g:2025-04:2:apr2"}));
    EXPECT_EQ(rest.cursor, std::nullopt) << "fewer than the limit and the global side done";

    // An empty cursor means the oldest line when walking forwards. For an older page the same
    // cursor means the newest.
    const auto from_start = history_page_newer(ports, {}, 2, false);
    EXPECT_EQ(summary(from_start), (std::vector<std::string>{"g:2025-02:0:feb0", "g:2025-02:1:feb1"}));
}

TEST_F(HistoryQueries, older_pages_walk_backwards_from_the_position)
{
    game("2025-02", numbered(FEB_2025, 3, "feb"));
    game("2025-03", numbered(MAR_2025, 12, "mar"));
    // Ten lines, mar9 down to mar0, come from March and two from February. The page is still
    // returned oldest first, though it is read backwards.
    const auto page = history_page_older(ports, {}, at_game("2025-03", 10), 12);
    EXPECT_EQ(page.messages.size(), 12u);
    EXPECT_EQ(summary(page).front(), "g:2025-02:1:feb1");
    EXPECT_EQ(summary(page).back(), "g:2025-03:9:mar9");
    ASSERT_TRUE(page.cursor);
    // For an older page the cursor is the line number of the oldest line taken. As the position is
    // exclusive in this direction, the next page would start with feb0.
    EXPECT_EQ(page.cursor->game, (ArchivePos{"2025-02", 1}));
    const auto beyond = history_page_older(ports, {}, at_game("2025-03", 500), 1);
    EXPECT_EQ(summary(beyond), (std::vector<std::string>{"g:2025-03:11:mar11"})) << "a line past the end: all lines";
}

TEST_F(HistoryQueries, limits_of_a_page)
{
    game("2025-03", numbered(MAR_2025, 2500, "m"));

    struct Case
    {
        std::uint64_t limit;
        std::size_t lines;
    };

    // The limit is clamped to 1 to 2000, so 0 still gives one line. The file holds 2500 lines, so
    // that the upper bound and not the end of the data stops the last case.
    for (const auto& c : {Case{0, 1}, Case{3, 3}, Case{5000, 2000}})
    {
        EXPECT_EQ(history_page_older(ports, {}, {}, c.limit).messages.size(), c.lines) << c.limit;
        EXPECT_EQ(history_page_newer(ports, {}, c.limit, false).messages.size(), c.lines) << c.limit;
    }
}

TEST_F(HistoryQueries, search_filter_rules)
{
    game(
        "2025-03",
        line_of(message_at(MAR_2025, "from", ChatChannel::Loc, "иван")) +
            line_of(message_at(MAR_2025 + 1, "to", ChatChannel::Whisper, "Пётр", {"Петя", "ИВАНУШКА"})) +
            line_of(message_at(MAR_2025 + 2, "Ёжик в тумане", ChatChannel::Trade, "Ann")) +
            line_of(message_at(MAR_2025 + 3, "еж", ChatChannel::Trade, "Ann")) + "not json\n" +
            line_of(message_at(MAR_2025 + 5, "ив ан", ChatChannel::Clan, "Ив Ан")));
    global("2025-03-01", line_of(message_at(MAR_2025 + 4, "global", ChatChannel::Global, "Иван")));

    struct Case
    {
        std::string name;
        HistorySearchQuery filter;
        std::vector<std::string> found;
    };

    const std::vector<Case> cases{
        {"nick trimmed, sender and addressee",
         filter([](auto& q) { q.nick = " Иван "; }),
         {"g:2025-03:0:from", "g:2025-03:1:to", "l:2025-03-01:0:global"}},
        {"ё and е differ", filter([](auto& q) { q.text = "ёж"; }), {"g:2025-03:2:Ёжик в тумане"}},
        {"inner white space counts", filter([](auto& q) { q.nick = "ив ан"; }), {"g:2025-03:5:ив ан"}},
        {"blank needles count as not given",
         filter([](auto& q) {
             q.nick = "  ";
             q.text = "";
         }),
         {"g:2025-03:0:from",
          "g:2025-03:1:to",
          "g:2025-03:2:Ёжик в тумане",
          "g:2025-03:3:еж",
          "l:2025-03-01:0:global",
          "g:2025-03:5:ив ан"}},
        {"from is inclusive, to exclusive",
         filter([](auto& q) {
             q.from = MAR_2025 + 1;
             q.to = MAR_2025 + 3;
         }),
         {"g:2025-03:1:to", "g:2025-03:2:Ёжик в тумане"}},
        {"channels",
         filter([](auto& q) {
             q.channels = {ChatChannel::Trade, ChatChannel::Global};
         }),
         {"g:2025-03:2:Ёжик в тумане", "g:2025-03:3:еж", "l:2025-03-01:0:global"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(summary(history_page_older(ports, c.filter, {}, 100)), c.found) << c.name;
    }
}

TEST_F(HistoryQueries, a_text_search_finds_texts_written_with_escapes_capitals_and_sigma)
{
    // The same text as the writer puts it, with one letter as a JSON escape.
    std::string escaped = line_of(message_at(MAR_2025 + 1, "ЖУК в траве"));
    // The search needs to look at the decoded text here: the raw file line holds the escape and
    // not the letter. Just the first `Ж` is replaced, so the other letters stay as written.
    escaped.replace(escaped.find("Ж"), std::string("Ж").size(), "\\u0416");
    game(
        "2025-03",
        line_of(message_at(MAR_2025, "Большой ЖУК")) + escaped + line_of(message_at(MAR_2025 + 2, "сказал \"жук\"")) +
            line_of(message_at(MAR_2025 + 3, "ΟΔΟΣ")) +
            line_of(message_at(MAR_2025 + 4, "привет", ChatChannel::Loc, "Жук")) +
            line_of(message_at(MAR_2025 + 5, "жу к")));
    ASSERT_NE(escaped.find("\\u0416"), std::string::npos);

    struct Case
    {
        std::string text;
        std::vector<std::string> found;
    };

    // The quotes are escaped in the file as well, so the second needle does not occur in the raw
    // line as typed. The Greek needle ends in `ς`, while lowering `Σ` by itself gives `σ`, so both
    // forms have to compare as equal.
    const std::vector<Case> cases{
        // The sender's name is not the text.
        {"жук", {"g:2025-03:0:Большой ЖУК", "g:2025-03:1:ЖУК в траве", "g:2025-03:2:сказал \"жук\""}},
        {"\"жук\"", {"g:2025-03:2:сказал \"жук\""}},
        {"οδος", {"g:2025-03:3:ΟΔΟΣ"}},
        {"нет такого", {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(summary(history_page_older(ports, filter([&](auto& q) { q.text = c.text; }), {}, 100)), c.found)
            << c.text;
    }
}

TEST_F(HistoryQueries, a_global_channel_search_leaves_the_game_archive_alone)
{
    // A game file that cannot be read would be reported; it must not even be opened.
    fs::create_directories(records.box.path("data/chat/Tor1/2025-03.jsonl"));
    global("2025-03-01", numbered(MAR_2025, 3, "g", ChatChannel::Global));
    // The channel filter alone rules the game side out, so its `game_done` is set from the start.
    // Two of three lines fill the page, and a cursor remains for the third.
    const auto page = history_page_older(ports, filter([](auto& q) { q.channels = {ChatChannel::Global}; }), {}, 2);
    EXPECT_EQ(summary(page), (std::vector<std::string>{"l:2025-03-01:1:g1", "l:2025-03-01:2:g2"}));
    ASSERT_TRUE(page.cursor);
    EXPECT_TRUE(page.cursor->game_done);
    EXPECT_EQ(storage_failure(*records.health), std::nullopt);
    // A file wholly outside the bounds widened by a day is not opened either.
    const auto bounded = history_page_older(ports, filter([](auto& q) { q.from = APR_2025 + DAY; }), {}, 2);
    EXPECT_TRUE(bounded.messages.empty());
    EXPECT_EQ(storage_failure(*records.health), std::nullopt);
    (void)history_page_older(ports, {}, {}, 2);
    EXPECT_NE(storage_failure(*records.health), std::nullopt) << "the unreadable file reported once opened";
}

TEST_F(HistoryQueries, equal_times_and_blocked_senders)
{
    game("2025-03", line_of(message_at(MAR_2025, "game", ChatChannel::Loc, "A")));
    global("2025-03-01", line_of(message_at(MAR_2025, "global", ChatChannel::Global, "B")));
    // At equal times the global line comes first, whichever way the page is read, so the order
    // does not flip with the direction. The recent lines per channel put the game line first
    // instead.
    EXPECT_EQ(
        summary(history_page_newer(ports, {}, 10, false)),
        (std::vector<std::string>{"l:2025-03-01:0:global", "g:2025-03:0:game"}));
    EXPECT_EQ(
        summary(history_page_older(ports, {}, {}, 10)),
        (std::vector<std::string>{"l:2025-03-01:0:global", "g:2025-03:0:game"}));
    EXPECT_EQ(texts(recent_history_per_channel(ports, 5)), (std::vector<std::string>{"game", "global"}));

    // Overwrites the file from the first half. ` Bad ` and `bad` both match the blocked name, as
    // spaces at the ends do not count.
    game(
        "2025-03",
        line_of(message_at(MAR_2025, "a", ChatChannel::Loc, " Bad ")) +
            line_of(message_at(MAR_2025 + 1, "b", ChatChannel::Loc, "Good")) +
            line_of(message_at(MAR_2025 + 2, "c", ChatChannel::Loc, "bad")));
    ports.blocked = {"bad"};
    const auto page =
        history_page_newer(ports, {.game = {}, .global = {}, .game_done = false, .global_done = true}, 2, false);
    EXPECT_EQ(summary(page), (std::vector<std::string>{"g:2025-03:1:b"}));
    ASSERT_TRUE(page.cursor) << "more to read";
    EXPECT_EQ(page.cursor->game, (ArchivePos{"2025-03", 2}));
    EXPECT_EQ(texts(recent_history_per_channel(ports, 5)), (std::vector<std::string>{"global", "b"}));
}

TEST_F(HistoryQueries, masked_lines_and_system_kinds)
{
    auto masked = message_at(MAR_2025, "hidden");
    masked.m = true;
    auto system = message_at(MAR_2025 + 1, "Поздравляем! Игрок получил достижение", ChatChannel::System);
    // A kind stored with the line that differs from what its text gives. The page has to return
    // the one classified from the text, so the stored value must not come through.
    system.sys = SystemKind::Lottery;
    game("2025-03", line_of(masked) + line_of(system));
    const auto shown = history_page_newer(ports, {}, 10, true);
    ASSERT_EQ(summary(shown).size(), 1u);
    EXPECT_EQ(shown.messages[0].message.sys, ruzad_ived::plugins::chat::message::classify_system_line(system.msg))
        << "the kind worked out afresh";
    EXPECT_EQ(history_page_newer(ports, {}, 10, false).messages.size(), 2u);
    // Older pages take the masking switch from the filter, newer pages as an argument of their
    // own.
    EXPECT_EQ(history_page_older(ports, filter([](auto& q) { q.skip_masked = true; }), {}, 10).messages.size(), 1u);
    EXPECT_EQ(recent_history_per_channel(ports, 5).size(), 2u) << "masked lines included";
}

TEST_F(HistoryQueries, done_cursors_stay_done)
{
    game("2025-03", numbered(MAR_2025, 3, "m"));
    // Three lines are there to be read, so the empty page is due to the two flags and not to an
    // empty archive.
    const HistoryCursor done{.game = {}, .global = {}, .game_done = true, .global_done = true};
    const auto page = history_page_newer(ports, done, 10, false);
    EXPECT_TRUE(page.messages.empty());
    EXPECT_EQ(page.cursor, std::nullopt);
}

TEST_F(HistoryQueries, anchors_place_the_position_after_the_line)
{
    game("2025-02", numbered(FEB_2025, 3, "feb"));
    game("2025-03", numbered(MAR_2025, 50, "mar"));
    const auto files = list_archive_files(ports, HistoryArchive::Game);
    const HistoryAnchor at40{HistoryArchive::Game, {"2025-03", 40}};

    struct Case
    {
        std::string name;
        HistoryAnchor anchor;
        std::uint64_t ts;
        std::optional<ArchivePos> pos;
    };

    const std::vector<Case> cases{
        {"the line carries the time", at40, MAR_2025 + 40'000, ArchivePos{"2025-03", 41}},
        {"another time: first later line", at40, MAR_2025 + 20'500, ArchivePos{"2025-03", 21}},
        {"the file the time falls into", at40, FEB_2025 + 1000, ArchivePos{"2025-02", 2}},
        {"later than every file: the newest", at40, APR_2025 + 5 * DAY, ArchivePos{"2025-03", 50}},
        {"another archive's anchor",
         {HistoryArchive::Global, {"2025-03", 40}},
         MAR_2025 + 40'000,
         ArchivePos{"2025-03", 41}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(locate_anchor(files, HistoryArchive::Game, c.anchor, c.ts, *records.health), c.pos) << c.name;
    }
    EXPECT_EQ(locate_anchor({}, HistoryArchive::Game, at40, 0, *records.health), std::nullopt);

    const auto around = history_around(ports, at40, MAR_2025 + 40'000, 3, 2, false);
    EXPECT_EQ(
        summary(around.older),
        (std::vector<std::string>{"g:2025-03:38:mar38", "g:2025-03:39:mar39", "g:2025-03:40:mar40"}));
    EXPECT_EQ(summary(around.newer), (std::vector<std::string>{"g:2025-03:41:mar41", "g:2025-03:42:mar42"}));
    ASSERT_TRUE(around.newer.cursor);
    EXPECT_TRUE(around.newer.cursor->global_done) << "no global archive";

    const auto late = history_around(ports, at40, APR_2025 + 5 * DAY, 2, 2, false);
    // With the position at 50, past the last line, the older half takes the final two lines and
    // the newer half stays empty.
    EXPECT_EQ(summary(late.older), (std::vector<std::string>{"g:2025-03:48:mar48", "g:2025-03:49:mar49"}));
    EXPECT_TRUE(late.newer.messages.empty());
}

TEST_F(HistoryQueries, recent_lines_per_channel_over_months)
{
    game("2025-02", numbered(FEB_2025, 3, "feb-loc") + numbered(FEB_2025 + 10'000, 3, "feb-clan", ChatChannel::Clan));
    game("2025-03", numbered(MAR_2025, 1, "mar-loc"));
    game("2025-04", numbered(APR_2025, 1, "apr-loc") + numbered(APR_2025 + 5000, 1, "apr-trade", ChatChannel::Trade));
    // Two per channel, then sorted by time. March and April already supply the two Loc lines, but
    // the clan lines are found in February, so a channel that is full must not end the walk back.
    EXPECT_EQ(
        texts(recent_history_per_channel(ports, 2)),
        (std::vector<std::string>{"feb-clan1", "feb-clan2", "mar-loc0", "apr-loc0", "apr-trade0"}));
    EXPECT_TRUE(recent_history_per_channel(ports, 0).empty());
}

TEST_F(HistoryQueries, without_a_usable_key_everything_is_empty)
{
    game("2025-03", numbered(MAR_2025, 3, "m"));
    // The March file exists throughout, so the empty results come from the cookie: missing in one
    // round, and in the other a value that gives no key.
    for (const std::optional<std::string>& cookie : {std::optional<std::string>(), std::optional<std::string>("a.b")})
    {
        records.set_cookie(cookie);
        EXPECT_FALSE(has_game_archive(ports));
        EXPECT_TRUE(recent_history_per_channel(ports, 5).empty());
        EXPECT_TRUE(list_archive_files(ports, HistoryArchive::Game).empty());
        const auto around = history_around(ports, {HistoryArchive::Game, {"2025-03", 0}}, MAR_2025, 5, 5, false);
        EXPECT_TRUE(around.older.messages.empty());
        EXPECT_EQ(around.older.cursor, std::nullopt);
        EXPECT_EQ(around.newer.cursor, std::nullopt);
    }
}

SideLine side(std::uint64_t ts, std::uint32_t line, std::string sender = "N")
{
    return SideLine{"2025-01", line, message_at(ts, std::to_string(ts), ChatChannel::Loc, std::move(sender))};
}

TEST(MergeHistoryPage, newer_and_older_pages)
{
    const auto newer =
        merge_history_page({}, {side(1, 0), side(4, 1), side(9, 2)}, {side(4, 0), side(5, 1)}, {}, 3, Direction::Newer);
    EXPECT_EQ(summary(newer), (std::vector<std::string>{"g:2025-01:0:1", "l:2025-01:0:4", "g:2025-01:1:4"}));
    ASSERT_TRUE(newer.cursor);
    EXPECT_EQ(newer.cursor->global, (ArchivePos{"2025-01", 1}));
    EXPECT_EQ(newer.cursor->game, (ArchivePos{"2025-01", 2}));
    EXPECT_FALSE(newer.cursor->game_done);
    EXPECT_FALSE(newer.cursor->global_done);

    // For this direction the lists come newest first. Four lines are taken, 9, 5 and both 4s, and
    // then turned round to oldest first. The global list is used up and so done, while the game
    // line at time 1 is left, with the cursor at the oldest game line taken.
    const auto older =
        merge_history_page({}, {side(9, 2), side(4, 1), side(1, 0)}, {side(5, 1), side(4, 0)}, {}, 4, Direction::Older);
    EXPECT_EQ(
        summary(older),
        (std::vector<std::string>{"l:2025-01:0:4", "g:2025-01:1:4", "l:2025-01:1:5", "g:2025-01:2:9"}));
    ASSERT_TRUE(older.cursor);
    EXPECT_TRUE(older.cursor->global_done);
    EXPECT_FALSE(older.cursor->game_done);
    EXPECT_EQ(older.cursor->game, (ArchivePos{"2025-01", 1}));
}

TEST(MergeHistoryPage, blocked_senders_still_move_the_cursor)
{
    // One line is read because the limit is 1, and it is blocked. The page is empty but has a
    // cursor, so a caller must not take an empty page for the end.
    const auto page = merge_history_page({"n"}, {side(1, 0, " N "), side(2, 1, " N ")}, {}, {}, 1, Direction::Newer);
    EXPECT_TRUE(page.messages.empty());
    ASSERT_TRUE(page.cursor);
    EXPECT_EQ(page.cursor->game, (ArchivePos{"2025-01", 1}));
    const HistoryCursor kept{
        .game = {},
        .global = ArchivePos{"2025-01-01", 7},
        .game_done = false,
        .global_done = false};
    // Two lines for a limit of 5 use up both sides, so there is no cursor.
    const auto done = merge_history_page({}, {side(1, 0)}, {side(2, 0)}, {}, 5, Direction::Newer);
    EXPECT_EQ(done.messages.size(), 2u);
    EXPECT_EQ(done.cursor, std::nullopt);
    // The page is full, so it keeps a cursor even though both lists are used up: more lines may
    // follow those handed in.
    const auto untouched = merge_history_page({}, {side(1, 0), side(2, 1)}, {}, kept, 2, Direction::Newer);
    ASSERT_TRUE(untouched.cursor);
    EXPECT_EQ(untouched.cursor->global, kept.global) << "an archive without taken lines keeps its position";
}

} // namespace

} // namespace history_query_test
