/*
 * Runs batches of chat lines through the pipeline and checks what is stored, shown, journalled and
 * passed on. Most tests set a field of the fixture, call process_chat_lines and then compare the
 * record files and the events in the sink. Events and files pile up within a test, so later
 * expectations include the results of earlier calls. Experience lines are also matched with fights
 * that the tests place in the shared exp_match record, and the last argument of process_chat_lines
 * marks a backlog.
 */
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline_fixture.hpp"

namespace chat_pipeline_test
{

namespace
{

using namespace rozuz_ovezoz::plugins::chat::pipeline;
namespace cm = ruzad_ived::plugins::chat::message;
namespace em = ruzad_ived::plugins::battle::exp_match;
using cm::ChatChannel;

// 2025-02-01T00:00Z; the game's clock reads 03:00 then.
constexpr std::uint64_t NOW = 1'738'368'000'000;

// The channel follows from the sender: a name gives a local line, and nullopt gives a system line.
// The stamp is fixed to NOW, so expected dates can be written as offsets from it.
ChatMessage said(std::optional<std::string> sender, std::string text, bool self = false)
{
    ChatMessage message;
    message.ch = sender ? ChatChannel::Loc : ChatChannel::System;
    message.n = std::move(sender);
    message.msg = std::move(text);
    message.self = self;
    message.ts = NOW;
    return message;
}

ChatMessage system_line(SystemKind kind, std::string text)
{
    ChatMessage message = said(std::nullopt, std::move(text));
    message.sys = kind;
    return message;
}

// Each test gets its own fixture, so files, events and session totals start out empty.
struct ChatPipeline : ::testing::Test
{
    test_support::PipelineFixture fixture;

    // Reads the stored lines back, one string for each newline-terminated record. The month in the
    // path is that of NOW.
    std::vector<std::string> history() const
    {
        const auto text = fixture.records.box.read("data/chat/Tor1/2025-02.jsonl");
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start < text.size())
        {
            const auto end = text.find('\n', start);
            out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

    // Flattens the batches: the texts of all chat:message events come out as one list, in the
    // order sent.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> out;
        for (const auto& event : fixture.events_named("chat:message"))
        {
            for (const auto& message : event.payload["messages"])
            {
                out.push_back(message["msg"].get<std::string>());
            }
        }
        return out;
    }
};

TEST_F(ChatPipeline, an_empty_or_all_blocked_batch_stores_nothing_and_sends_nothing)
{
    // The entry has blanks and mixed case so that the test needs trimming and case folding to
    // match "nick" and "NICK".
    fixture.player["player_info"] = {{"blocked", {" NiCk "}}};
    process_chat_lines(fixture.ports(), {}, false);
    process_chat_lines(fixture.ports(), {said("nick", "a"), said("NICK", "b")}, false);
    // Not even the chat directory may appear, so the pipeline has to stop before it opens the
    // store.
    EXPECT_FALSE(std::filesystem::exists(fixture.records.box.path("data/chat")));
    EXPECT_TRUE(fixture.records.sink->events().empty());
    EXPECT_TRUE(fixture.notices.empty());
}

TEST_F(ChatPipeline, blocked_senders_are_dropped_but_never_own_lines_or_system_lines)
{
    fixture.player["player_info"] = {{"blocked", {" NiCk "}}};
    // The own line carries the blocked name as well, so the self flag has to win over the list.
    // The system line has no sender to compare.
    process_chat_lines(
        fixture.ports(),
        {said("nick", "dropped"), said("Nick", "own", true), said(std::nullopt, "system"), said("other", "kept")},
        false);
    EXPECT_EQ(shown(), (std::vector<std::string>{"own", "system", "kept"}));
    const auto stored = history();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_NE(stored[0].find("\"msg\":\"own\""), std::string::npos);
    ASSERT_EQ(fixture.notices.size(), 1u);
    // The notices receive the batch after filtering: four lines went in and three arrive.
    EXPECT_EQ(fixture.notices[0], (std::pair<std::size_t, bool>{3, false}));
}

TEST_F(ChatPipeline, the_blocked_list_falls_back_to_the_global_one_only_when_unreadable)
{
    fixture.global["player_info"] = {{"blocked", {"nick"}}};
    // An empty array is a readable list that blocks nobody, so the global entry for "nick" must
    // not apply.
    fixture.player["player_info"] = {{"blocked", nlohmann::json::array()}};
    process_chat_lines(fixture.ports(), {said("nick", "a")}, false);
    EXPECT_EQ(shown(), (std::vector<std::string>{"a"}));
    // A string in place of an array cannot be read as a list, so the global one is used and "b" is
    // dropped. The expected list still starts with "a" because shown() covers both calls.
    fixture.player["player_info"] = {{"blocked", "nick"}};
    process_chat_lines(fixture.ports(), {said("nick", "b"), said("x", "c")}, false);
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(ChatPipeline, trade_lines_reach_the_journal_once_per_batch_dated_by_the_game_clock)
{
    fixture.ms_of_day = 20 * 60 * 1000; // 00:20:00 at the game
    auto sale =
        system_line(SystemKind::Market, "Сообщение из рынка: у вас купили Кольцо за 125 NV. Вы получили 1 250 NV.");
    // The server clock reads 00:20:00 and the line says 00:05:00, so the sale is 15 minutes old
    // and is dated NOW - 900000. The second line has no time of its own and gets NOW.
    sale.stime = cm::ServerTime{0, 5, 0};
    auto second = system_line(SystemKind::Market, "Сообщение из рынка: у вас купили Лук за 3 NV. Вы получили 3 NV.");
    process_chat_lines(fixture.ports(), {sale, second, said("x", "купили")}, false);
    const auto server_now = server_now_at(NOW, 20 * 60 * 1000);
    const auto journal = fixture.records.box.read("data/trade/Tor1.jsonl");
    // The amount is what was received, 1 250 NV, and not the price of 125 in the same line. It is
    // kept in thousandths, so 1 250 becomes 1250000 and 3 becomes 3000.
    EXPECT_EQ(
        journal,
        "{\"ts_ms\":" + std::to_string(NOW - 900000) +
            ",\"source\":\"market\",\"kind\":\"sell\",\"name\":\"Кольцо\",\"milli_nv\":1250000,\"milli_amount\":0}\n"
            "{\"ts_ms\":" +
            std::to_string(NOW) +
            ",\"source\":\"market\",\"kind\":\"sell\",\"name\":\"Лук\",\"milli_nv\":3000,\"milli_amount\":0}\n");
    (void)server_now;
    const auto totals = fixture.events_named("trade:totals");
    // Two sales in one batch give one totals event, with 1250000 + 3000 = 1253000. The player's
    // line with "купили" adds nothing, as it is not a market line.
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].payload["total_sold_nv"], 1253000);
}

TEST_F(ChatPipeline, with_trade_off_the_lines_are_stored_and_shown_but_not_journalled)
{
    fixture.player["trade"] = {{"enabled", false}};
    process_chat_lines(
        fixture.ports(),
        {system_line(SystemKind::Market, "Сообщение из рынка: у вас купили Кольцо за 1 NV. Вы получили 1 NV.")},
        false);
    // Switching trade off must affect the journal and its totals alone; the line itself is still
    // chat.
    EXPECT_EQ(history().size(), 1u);
    EXPECT_EQ(shown().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(fixture.records.box.path("data/trade")));
    EXPECT_TRUE(fixture.events_named("trade:totals").empty());
}

TEST_F(ChatPipeline, a_batch_without_trade_lines_does_not_read_the_trade_settings)
{
    process_chat_lines(fixture.ports(), {said("x", "купили всё")}, false);
    // The text contains a word found in sales, but a player said it. The count of reads shows that
    // the setting is not even looked up for such a batch.
    EXPECT_EQ(std::ranges::count(fixture.reads, std::string("trade.enabled")), 0);
}

TEST_F(ChatPipeline, a_bot_search_line_becomes_loot_findings)
{
    process_chat_lines(
        fixture.ports(),
        {system_line(
            SystemKind::Loot,
            "Результат обыска бота: Вещь «Кольцо» Ресурс «Кора дуба» (0,35) Денежные средства «1 250 NV»")},
        false);
    const auto totals = fixture.events_named("loot:totals");
    ASSERT_EQ(totals.size(), 1u);
    // The item, the resource and the money count as one finding each, which makes 3. The weight
    // "0,35" is read with a decimal comma and stored as 350 grams, and the blank in "1 250" is a
    // thousands separator.
    EXPECT_EQ(totals[0].payload["count"], 3);
    EXPECT_EQ(totals[0].payload["nv"], 1250);
    EXPECT_EQ(totals[0].payload["items"]["Кора дуба"]["weight_g"], 350);
    EXPECT_EQ(totals[0].payload["items"]["Кольцо"]["count"], 1);
}

// Each login's first answer repeats the lines said before the session: an
// old find, sale or quest reward there was counted by its own session.
TEST_F(ChatPipeline, a_backlog_adds_nothing_to_the_loot_and_trade_totals)
{
    const ChatBatch old_lines{
        system_line(SystemKind::Loot, "Результат обыска бота: Вещь «Шкура волка» Денежные средства «35 NV»"),
        system_line(SystemKind::Market, "Сообщение из рынка: у вас купили Лук за 3 NV. Вы получили 3 NV."),
        said(std::nullopt, "Квест выполнен. Вы получили: Опыт (15)."),
    };
    // Three logins with three lines each give the nine stored and shown lines expected below. The
    // pipeline does not remove repeats itself, so the flag has to keep them out of the totals.
    for (int login = 0; login < 3; ++login)
    {
        process_chat_lines(fixture.ports(), old_lines, true);
    }
    EXPECT_TRUE(fixture.events_named("loot:totals").empty());
    EXPECT_TRUE(fixture.events_named("trade:totals").empty());
    EXPECT_FALSE(std::filesystem::exists(fixture.records.box.path("data/loot-findings")));
    EXPECT_FALSE(std::filesystem::exists(fixture.records.box.path("data/trade")));
    EXPECT_EQ(history().size(), 9u) << "the lines are still stored";
    EXPECT_EQ(shown().size(), 9u) << "and shown";
    // The same lines without the flag are counted, which shows that their text was valid and that
    // the flag alone held them back.
    process_chat_lines(fixture.ports(), old_lines, false);
    const auto loot = fixture.events_named("loot:totals");
    // The bot search and the quest reward come from different lines but end up in one totals event
    // for the batch.
    ASSERT_EQ(loot.size(), 1u);
    EXPECT_EQ(loot[0].payload["nv"], 35);
    EXPECT_EQ(loot[0].payload["items"]["Шкура волка"]["count"], 1);
    EXPECT_EQ(loot[0].payload["quest_exp"], 15);
    const auto trade = fixture.events_named("trade:totals");
    ASSERT_EQ(trade.size(), 1u);
    EXPECT_EQ(trade[0].payload["total_sold_nv"], 3000);
}

TEST_F(ChatPipeline, with_loot_off_nothing_is_journalled)
{
    fixture.player["loot"] = {{"enabled", false}};
    // Quest rewards go to the same journal as bot searches, so both kinds of line are tried
    // against the one switch.
    process_chat_lines(fixture.ports(), {system_line(SystemKind::Loot, "обыска бота: Вещь «Кольцо»")}, false);
    process_chat_lines(fixture.ports(), {said(std::nullopt, "Квест выполнен. Вы получили: Опыт (15).")}, false);
    EXPECT_TRUE(fixture.events_named("loot:totals").empty());
    EXPECT_FALSE(std::filesystem::exists(fixture.records.box.path("data/loot-findings")));
}

TEST_F(ChatPipeline, a_fight_finished_below_its_worth_is_summed_summarised_and_journalled)
{
    {
        auto state =
            rozuz_ovezoz::locks::lock_named(fixture.lines->exp_match, rozuz_ovezoz::plugins::chat::EXP_MATCH_LOCK);
        // The fight was worth 100 and now waits for its experience line. The braces release the
        // lock before the pipeline runs, which works on the same record.
        state->finished.push_back(
            em::FinishedFight{.end_s = std::nullopt, .label = "F1", .summary = {}, .stored = 100});
    }
    process_chat_lines(fixture.ports(), {system_line(SystemKind::Experience, "Получено боевого опыта: 80")}, false);
    const auto exp = fixture.events_named("battle:exp");
    ASSERT_EQ(exp.size(), 1u);
    // The line gives 80 for a fight worth 100, so gained and total are 80 while earned keeps the
    // full 100.
    EXPECT_EQ(exp[0].payload, (nlohmann::json{{"gained", 80}, {"total", 80}, {"earned", 100}}));
    // The summary line went through the pipeline too.
    const auto lines = shown();
    // One line went in and two are shown. The summary stands first, ahead of the experience line
    // that completed the fight.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("опыта 80 из 100"), std::string::npos) << lines[0];
    const auto journal = fixture.records.box.read("data/battle-journal/Tor1.jsonl");
    EXPECT_NE(journal.find("\"kind\":\"exp_capped\""), std::string::npos) << journal;
    EXPECT_NE(journal.find("\"received\":80"), std::string::npos) << journal;
    ASSERT_EQ(fixture.fight_exps.size(), 1u);
    EXPECT_EQ(fixture.fight_exps[0].fid, "F1");
    EXPECT_EQ(fixture.fight_exps[0].received, 80u);
    // The earned field is written because it differs from exp. Where the two are equal, as in the
    // tests below, the record holds exp alone.
    EXPECT_EQ(
        fixture.records.box.read("data/loot-findings/Tor1.jsonl"),
        "{\"ts_ms\":" + std::to_string(NOW) + ",\"exp\":80,\"earned\":100}\n");
}

// The first answer of a session repeats lines said before it began: one that
// finishes a fight this engine saw end counts, one without a fight does not.
TEST_F(ChatPipeline, a_backlog_line_counts_only_for_a_fight_waiting_for_it)
{
    {
        auto state =
            rozuz_ovezoz::locks::lock_named(fixture.lines->exp_match, rozuz_ovezoz::plugins::chat::EXP_MATCH_LOCK);
        state->finished.push_back(
            em::FinishedFight{.end_s = std::nullopt, .label = "F1", .summary = {}, .stored = 100});
    }
    // The first line takes the one waiting fight. The second finds none left and, being backlog,
    // is not counted, so the total stays at 100 and not 220.
    process_chat_lines(
        fixture.ports(),
        {system_line(SystemKind::Experience, "Получено боевого опыта: 100"),
         system_line(SystemKind::Experience, "Получено боевого опыта: 120")},
        true);
    const auto exp = fixture.events_named("battle:exp");
    ASSERT_EQ(exp.size(), 1u);
    EXPECT_EQ(exp[0].payload, (nlohmann::json{{"gained", 100}, {"total", 100}, {"earned", 100}}));
    EXPECT_EQ(
        fixture.records.box.read("data/loot-findings/Tor1.jsonl"),
        "{\"ts_ms\":" + std::to_string(NOW) + ",\"exp\":100}\n");
}

// A relogin: the fight of the session before, still waiting for its line,
// counts there; the line in the new session's first answer counts nothing,
// and the new session starts at 0.
TEST_F(ChatPipeline, a_new_session_settles_the_fights_of_the_one_before)
{
    {
        auto state =
            rozuz_ovezoz::locks::lock_named(fixture.lines->exp_match, rozuz_ovezoz::plugins::chat::EXP_MATCH_LOCK);
        state->finished.push_back(
            em::FinishedFight{.end_s = std::nullopt, .label = "F1", .summary = {}, .stored = 120});
    }
    // No line has come for the fight, so it is settled at its stored worth of 120. The totals are
    // then cleared, and a second event with zeros announces that.
    begin_session(fixture.ports());
    const auto settled = fixture.events_named("battle:exp");
    ASSERT_EQ(settled.size(), 2u);
    EXPECT_EQ(settled[0].payload, (nlohmann::json{{"gained", 120}, {"total", 120}, {"earned", 120}}));
    EXPECT_EQ(settled[1].payload, (nlohmann::json{{"gained", 0}, {"total", 0}, {"earned", 0}}));
    // The fight was already settled above, so counting this repeated line would add its 120 a
    // second time, now to the wrong session.
    process_chat_lines(fixture.ports(), {system_line(SystemKind::Experience, "Получено боевого опыта: 120")}, true);
    EXPECT_EQ(fixture.events_named("battle:exp").size(), 2u);
    // Copies the totals while the lock is held; the lock ends with the statement, so the pipeline
    // call below can take it again.
    const auto xp =
        *rozuz_ovezoz::locks::lock_named(fixture.lines->session_xp, rozuz_ovezoz::plugins::chat::SESSION_XP_LOCK);
    EXPECT_EQ(xp.total, 0u);
    EXPECT_EQ(xp.earned, 0u);
    // A later line of the new session counts.
    process_chat_lines(fixture.ports(), {system_line(SystemKind::Experience, "Получено боевого опыта: 35")}, false);
    EXPECT_EQ(
        fixture.events_named("battle:exp").back().payload,
        (nlohmann::json{{"gained", 35}, {"total", 35}, {"earned", 35}}));
}

TEST_F(ChatPipeline, experience_without_a_fight_counts_for_the_session)
{
    // Passes outcomes in directly, without any chat line or fight, to check the bookkeeping alone.
    record_exp_outcomes(
        fixture.ports(),
        {em::ExpGained{.gained = 120, .earned = 120}, em::ExpGained{.gained = 0, .earned = 0}});
    const auto exp = fixture.events_named("battle:exp");
    ASSERT_EQ(exp.size(), 2u);
    // A gain of zero still sends an event with the unchanged total of 120, but it writes no
    // record, so the file below has one line.
    EXPECT_EQ(exp[1].payload, (nlohmann::json{{"gained", 0}, {"total", 120}, {"earned", 120}}));
    EXPECT_EQ(
        fixture.records.box.read("data/loot-findings/Tor1.jsonl"),
        "{\"ts_ms\":" + std::to_string(NOW) + ",\"exp\":120}\n");
    // The reset affects the running totals, so the next gain of 5 gives a total of 5 and not 125.
    reset_session_xp(fixture.ports());
    record_exp_outcomes(fixture.ports(), {em::ExpGained{.gained = 5, .earned = 5}});
    EXPECT_EQ(
        fixture.events_named("battle:exp").back().payload,
        (nlohmann::json{{"gained", 5}, {"total", 5}, {"earned", 5}}));
}

TEST_F(ChatPipeline, a_client_line_carries_the_server_time_only_when_the_clock_is_anchored)
{
    post_client_chat_line(
        fixture.ports(),
        ClientLine{
            .text = "a",
            .parts = {},
            .alert = true,
            .notice = false,
            .m = false,
            .ch = ChatChannel::Client,
            .sys = {}});
    // 3,723,000 ms are 1 hour, 2 minutes and 3 seconds, hence the stime [1, 2, 3] expected below.
    // Before this line the clock is unset, and the first message has to leave the key out
    // altogether.
    fixture.ms_of_day = 3'723'000;
    post_client_chat_line(
        fixture.ports(),
        ClientLine{
            .text = "b",
            .parts = {},
            .alert = false,
            .notice = false,
            .m = false,
            .ch = ChatChannel::Client,
            .sys = {}});
    const auto events = fixture.events_named("chat:message");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].payload["messages"][0].contains("stime"));
    EXPECT_EQ(events[0].payload["messages"][0]["alert"], true);
    EXPECT_EQ(events[1].payload["messages"][0]["stime"], nlohmann::json::array({1, 2, 3}));
    EXPECT_EQ(events[1].payload["messages"][0]["ch"], "client");
    // Client lines go into the history like lines from the game, with or without a server time.
    EXPECT_EQ(history().size(), 2u);
}

TEST_F(ChatPipeline, boss_lines_use_a_fresh_verdict_or_start_one_resolution)
{
    // Has to exist before the pipeline runs, as the test looks for a log line written during that
    // call.
    common::log::ScopedCapture capture;
    // The two verdicts lie on either side of the age limit: exactly 1,800,000 ms, or 30 minutes,
    // still counts as fresh, and one millisecond more does not.
    fixture.clan_wars
        ->verdicts["Фрося"] = {.at_war = true, .clan = "Клан", .resolved_at = NOW - 1'800'000, .fight_id = {}};
    fixture.clan_wars
        ->verdicts["Старый"] = {.at_war = false, .clan = {}, .resolved_at = NOW - 1'800'001, .fight_id = {}};
    // The second line starts a resolution for "Старый". The third gives the same nick once its
    // blanks are trimmed and finds it in flight. The last two, without a final period and without
    // a nick, lead to no call at all.
    process_chat_lines(
        fixture.ports(),
        {system_line(SystemKind::Boss, "Случайное событие! Огр напал на игрока Фрося."),
         system_line(SystemKind::Boss, "Случайное событие! Огр напал на игрока Старый."),
         system_line(SystemKind::Boss, "Случайное событие! Огр напал на игрока  Старый ."),
         system_line(SystemKind::Boss, "Случайное событие! Огр напал на игрока Безточки"),
         system_line(SystemKind::Boss, "Случайное событие! Огр напал на игрока .")},
        false);
    EXPECT_EQ(fixture.clan_wars->emitted, (std::vector<std::string>{"Фрося"}));
    EXPECT_EQ(fixture.clan_wars->resolved, (std::vector<std::string>{"Старый"}));
    const auto lines = capture.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
        return l.find("clan_wars: boss line for Старый, resolution already in flight") != std::string::npos;
    }));
    // With the global switch off, a nick without a verdict starts no resolution, so the count
    // stays at 1.
    fixture.global["clan_wars"] = {{"enabled", false}};
    process_chat_lines(
        fixture.ports(),
        {system_line(SystemKind::Boss, "Случайное событие! Огр напал на игрока Новый.")},
        false);
    EXPECT_EQ(fixture.clan_wars->resolved.size(), 1u);
}

// Each failing case breaks one condition: the blank before the nick, the opening "Случайное
// событие!" or the final period.
TEST(BossAttackTarget, needs_a_blank_after_the_phrase_and_a_final_period)
{
    EXPECT_EQ(boss_attack_target("Случайное событие! Огр напал на игрока Ник."), "Ник");
    EXPECT_EQ(boss_attack_target("Случайное событие! Огр напал на игрокаНик."), std::nullopt);
    EXPECT_EQ(boss_attack_target("Огр напал на игрока Ник."), std::nullopt);
    EXPECT_EQ(boss_attack_target("Случайное событие! Огр напал на игрока Ник"), std::nullopt);
}

// The game's clock at NOW stands at 10,800,000 ms, so 10,798,000 is two seconds back and
// 10,805,000 five seconds ahead. A value of 0 could mean three hours back or 21 hours ahead, and
// the nearer one is taken.
TEST(ServerNow, takes_the_server_time_of_day_nearest_the_local_clock)
{
    // Local 03:00 at the game; the server says 02:59:58 and 03:00:05.
    EXPECT_EQ(server_now_at(NOW, 10'798'000), NOW - 2000);
    EXPECT_EQ(server_now_at(NOW, 10'805'000), NOW + 5000);
    // Across midnight: local 03:00, server 02:59 the same game day.
    EXPECT_EQ(server_now_at(NOW, 0), NOW - 10'800'000);
}

TEST_F(ChatPipeline, siege_announcements_of_the_game_are_noted_by_target_but_not_from_a_backlog)
{
    std::vector<std::uint8_t> heard;
    auto ports = fixture.ports();
    // The fixture leaves this port unset, so the test adds it to its own copy of the ports and
    // uses that copy for both calls.
    ports.siege_heard = [&](std::uint8_t target) {
        heard.push_back(target);
    };
    const auto octal = system_line(SystemKind::Siege, "Внимание! Октал атакован! Защитники, к оружию!");
    process_chat_lines(ports, {octal}, true);
    EXPECT_TRUE(heard.empty()) << "a backlog line is old news";
    process_chat_lines(
        ports,
        {said("x", "Форпост атакован без артефактов"),
         octal,
         system_line(SystemKind::Siege, "Внимание! Форпост атакован с артефактами!")},
        false);
    // The order follows the lines: 2 for "Октал" and then 1 for "Форпост". The player's line comes
    // first in the batch and has the wording of an announcement, but it leaves no entry.
    EXPECT_EQ(heard, (std::vector<std::uint8_t>{2, 1})) << "a player's line is no announcement";
}

} // namespace

} // namespace chat_pipeline_test
