// The battle commands through the real dispatcher: the page and state
// readers, the session's experience, the three driver events with their
// argument check and a closed channel, the preview awaited from a stand-in
// driver, the battle journal with its tally and clearing, and the fight log
// archive.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/battle.hpp"
#include "app/commands/dispatch_fixture.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/battle_log.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace battle_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace pb = rozuz_ovezoz::plugins::battle;
namespace bl = rozuz_ovezoz::plugins::battle_log;
namespace vocab = ruzad_ived::plugins::battle;
namespace parser = ruzad_ived::plugins::battle::page::parser;
namespace channels = rozuz_ovezoz::tasks::channels;
using namespace std::chrono_literals;

constexpr std::string_view CLOSED = "error: battle event send: channel closed";
constexpr std::string_view ZERO_STATS = R"(ok: {"wins":0,"losses":0,"draws":0,"enemies":0})";

// Adds to the engine fixture what the battle tests share: a signed-in character, the record the
// commands act on, and the driver's end of the event channel.
class BattleCommands : public EngineFixture
{
protected:
    // Signs a character in through the cookie jar. The value also names the character's files, so
    // "777" leads to data/battle-journal/777.jsonl and data/battle-logs/777/.
    void set_cookie(const std::string& value)
    {
        std::vector<std::string> cookies{"VazidOdez=" + value + "; Path=/"};
        context().proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
    }

    pb::BattleRecord& battle()
    {
        return *context().battle;
    }

    // The events the driver would have read, as their variant's index.
    std::vector<vocab::BattleEvent> driver_events()
    {
        // Takes the receiver on the first call and keeps it, so later calls go on reading from the
        // same channel. A test that sends commands calls this once beforehand, which puts the
        // reading end in place and empties it.
        if (!events)
        {
            events = channels::try_take_receiver(battle().events);
        }
        std::vector<vocab::BattleEvent> out;
        // Does not wait: the loop ends as soon as nothing is queued, so the result is what arrived
        // since the last call.
        while (auto event = events->try_recv())
        {
            out.push_back(std::move(*event));
        }
        return out;
    }

    // Stores the page kind under its named lock. The lock is a temporary and is held until the end
    // of the statement, which covers the assignment.
    void show_battle_page(bool battle_page)
    {
        namespace page = ruzad_ived::page;
        *rozuz_ovezoz::locks::lock_named(
            context().proxy_state->current_page,
            rozuz_ovezoz::proxy_state::slot::CURRENT_PAGE) =
            page::PageKind(battle_page ? page::PageKind::Variant::Battle : page::PageKind::Variant::Map);
    }

    std::optional<rt::Receiver<vocab::BattleEvent>> events;
};

// ---- Page, state and experience ----

TEST_F(BattleCommands, the_page_is_null_until_one_is_stored_then_written_whole)
{
    EXPECT_EQ(call("get_battle_page"), "ok: null");
    parser::Settled page;
    page.kind.variant = parser::SettleKind::Variant::waiting_end;
    page.fight_id = "F9";
    (void)pb::page_slot::store_battle_page(battle().page, page, pb::page_slot::battle_page_epoch(battle().page));
    const std::string got = call("get_battle_page");
    // Only the start and the end of the text are compared, which leaves the fields between them
    // free to change.
    EXPECT_TRUE(got.starts_with(R"(ok: {"phase":"settled","kind":"waiting_end","own":null,"end":null,)")) << got;
    EXPECT_NE(got.find(R"("fight_id":"F9","log":[]})"), std::string::npos) << got;
}

TEST_F(BattleCommands, the_state_carries_countdowns_only_for_the_fight_on_screen)
{
    parser::Settled page;
    page.kind.variant = parser::SettleKind::Variant::finished;
    page.fight_id = "F1";
    (void)pb::page_slot::store_battle_page(battle().page, page, pb::page_slot::battle_page_epoch(battle().page));
    (void)pb::set_pending_deadline(battle().settle_deadline, "F1", 30s);
    (void)pb::set_pending_deadline(battle().end_retry_deadline, "F1", 30s);

    // Both deadlines for F1 stay set while another page is shown. The state must hide them and
    // report "idle", and show them again once the battle page is back.
    show_battle_page(false);
    // Parsed as ordered_json because plain json sorts its keys, and then the check that "kind" is
    // written first would prove nothing.
    const auto away = nlohmann::ordered_json::parse(call("get_battle_state").substr(4));
    EXPECT_EQ(away.begin().key(), "kind");
    EXPECT_EQ(away["kind"], "idle");
    EXPECT_TRUE(away["endRetryEtaMs"].is_null());
    EXPECT_TRUE(away["settleEtaMs"].is_null());

    show_battle_page(true);
    const json here = json::parse(call("get_battle_state").substr(4));
    ASSERT_TRUE(here["settleEtaMs"].is_number_unsigned()) << here.dump();
    // The deadline was set 30 s ahead a moment ago, so a little under 30000 ms should remain. The
    // lower bound of 25000 leaves five seconds for a slow machine.
    EXPECT_GT(here["settleEtaMs"].get<std::uint64_t>(), 25000u);
    EXPECT_LE(here["endRetryEtaMs"].get<std::uint64_t>(), 30000u);
}

TEST_F(BattleCommands, resetting_the_experience_zeroes_both_counters_and_emits_zeros_every_time)
{
    {
        *rozuz_ovezoz::locks::lock_named(context().chat_lines->session_xp, "test") =
            rozuz_ovezoz::plugins::chat::SessionXp{.total = 120, .earned = 150};
    }
    EXPECT_EQ(call("get_session_xp"), R"(ok: {"total":120,"earned":150})");
    // The second round starts with both counters at zero and must still send the event, so a
    // listener can rely on one event for each reset.
    for (int round = 0; round < 2; ++round)
    {
        // Drops the events of the round before, so the comparison sees this reset alone.
        sink->clear();
        EXPECT_EQ(call("reset_session_xp"), "ok: null");
        EXPECT_EQ(sink->texts(), std::vector<std::string>{R"(battle:exp {"earned":0,"gained":0,"total":0})"})
            << "round " << round;
        EXPECT_EQ(call("get_session_xp"), R"(ok: {"total":0,"earned":0})");
    }
}

// ---- Driver events ----

TEST_F(BattleCommands, the_events_go_to_the_driver_in_call_order)
{
    (void)driver_events();
    EXPECT_EQ(call("battle_single_turn"), "ok: null");
    EXPECT_EQ(call("battle_single_turn"), "ok: null");
    EXPECT_EQ(call("battle_skip_pause"), "ok: null");
    EXPECT_EQ(call("battle_set_fight_pause", {{"on", false}}), "ok: null");
    EXPECT_EQ(call("battle_set_fight_pause", {{"on", true}}), "ok: null");
    // Two equal turns in a row arrive as two events, so they are not merged, and the pause keeps
    // the value it was called with.
    EXPECT_EQ(
        driver_events(),
        (std::vector<vocab::BattleEvent>{
            vocab::event::SingleTurn{},
            vocab::event::SingleTurn{},
            vocab::event::SkipPause{},
            vocab::event::SetFightPause{.on = false},
            vocab::event::SetFightPause{.on = true},
        }));
}

TEST_F(BattleCommands, a_fight_pause_without_a_boolean_is_refused_and_sends_nothing)
{
    (void)driver_events();
    // Covers an absent key, a string, a number and null. The number 1 is refused too, so nothing
    // is converted to a boolean.
    const json cases[] = {json::object(), {{"on", "yes"}}, {{"on", 1}}, {{"on", nullptr}}};
    for (const json& args : cases)
    {
        EXPECT_TRUE(call("battle_set_fight_pause", args).starts_with("error: invalid args `on`")) << args.dump();
    }
    // The argument is checked before anything is sent, so a refused call leaves no event behind.
    EXPECT_TRUE(driver_events().empty());
}

TEST_F(BattleCommands, with_the_driver_gone_each_event_is_logged_and_answered_as_the_send_error)
{
    (void)channels::try_take_receiver(battle().events);

    struct Case
    {
        std::string command;
        json args;
        std::string variant;
    };

    const Case cases[] = {
        {"battle_single_turn", json::object(), "SingleTurn"},
        {"battle_skip_pause", json::object(), "SkipPause"},
        {"battle_set_fight_pause", {{"on", true}}, "SetFightPause"},
    };
    for (const Case& c : cases)
    {
        // One capture per command, so exactly one record is expected for each failed send.
        common::log::ScopedCapture capture;
        EXPECT_EQ(call(c.command, c.args), CLOSED) << c.command;
        const auto records = capture.sink().records_for(pb::LOG_TARGET);
        ASSERT_EQ(records.size(), 1u) << c.command;
        EXPECT_EQ(records[0].level, common::log::Level::Error);
        // The log names the kind of event that was lost, while the answer to the caller is the
        // bare send error.
        EXPECT_EQ(
            records[0].text,
            "battle: feeding the driver a " + c.variant + " event failed: battle event send: channel closed");
    }
}

// ---- Preview ----

class PreviewCommand : public BattleCommands
{
protected:
    // A stand-in driver that takes one request and does `answer` with it.
    template <class F>
    std::string preview_with(F answer)
    {
        // Taken before the thread starts, so the command finds the channel open however late the
        // driver runs.
        auto requests = channels::try_take_receiver(battle().preview);
        EXPECT_TRUE(requests);
        // The lambda refers to the locals of this function, which holds because the thread is
        // joined before they go away.
        std::thread driver([&] {
            auto request = requests->recv();
            ASSERT_TRUE(request);
            std::this_thread::sleep_for(50ms); // the command waits as long as the driver takes
            answer(std::move(*request));
        });
        // Blocks until the driver answers or drops the request, which is why the driver needs a
        // thread of its own.
        std::string got = call("preview_battle_turn");
        driver.join();
        return got;
    }
};

TEST_F(PreviewCommand, the_answer_is_the_plan_the_refusal_or_the_dropped_reply)
{
    // The plan's fields go out under the names of the game's form: strikes as inu, block as inb,
    // magic as ina. The summary becomes "plan", and "reason" is null because there was no refusal.
    EXPECT_EQ(
        preview_with([](pb::PreviewRequest reply) {
            ruzad_ived::plugins::battle::scenario::TurnPlan plan;
            plan.strikes_field = "1_2";
            plan.block_field = "3";
            plan.magic_field = "";
            plan.summary = "удар в голову";
            (void)reply.send(plan);
        }),
        R"(ok: {"inu":"1_2","inb":"3","ina":"","plan":"удар в голову","reason":null})");
}

TEST_F(PreviewCommand, a_refusal_is_the_error_text)
{
    EXPECT_EQ(
        preview_with([](pb::PreviewRequest reply) {
            (void)reply.send(std::unexpected(std::string("Авто-выбор недоступен: сейчас не ваш ход")));
        }),
        "error: Авто-выбор недоступен: сейчас не ваш ход");
}

TEST_F(PreviewCommand, a_request_let_go_unanswered_is_the_dropped_reply)
{
    // The request is moved into a local and destroyed with it, unanswered. The waiting command
    // must notice this and answer with an error instead of hanging.
    EXPECT_EQ(
        preview_with([](pb::PreviewRequest reply) { auto gone = std::move(reply); }),
        "error: battle driver dropped the preview reply");
}

// The receiver is taken and thrown away in one statement, which closes the channel. The send
// itself then fails, a different error from a reply that was dropped.
TEST_F(PreviewCommand, without_the_driver_the_send_fails)
{
    (void)channels::try_take_receiver(battle().preview);
    EXPECT_EQ(call("preview_battle_turn"), "error: battle preview send: channel closed");
}

// ---- Journal ----

class JournalCommands : public BattleCommands
{
protected:
    const std::string journal_file = "data/battle-journal/777.jsonl";
    const std::string tally_file = "data/battle-journal/777.json";

    // Builds a journal line with its keys in the order in which the commands write them, so the
    // same text can serve as input and as expected output.
    static std::string line(int ts)
    {
        return R"({"ts_ms":)" + std::to_string(ts) + R"(,"event":{"kind":"captcha"}})";
    }

    // A stand-in battle log driver answering one clear per reply in order (none:
    // the reply is dropped unanswered), then gone with its channel.
    using Reply = std::optional<std::expected<void, std::string>>;

    // Moves the receiver into the thread, which ends after one clear per reply. The receiver is
    // destroyed with the thread, so later sends find the channel closed.
    std::thread clearing_driver(std::vector<Reply> replies)
    {
        auto messages = channels::try_take_receiver(context().battle_log->events);
        EXPECT_TRUE(messages);
        return std::thread([messages = std::move(*messages), replies = std::move(replies)]() mutable {
            std::size_t next = 0;
            while (next < replies.size())
            {
                // An empty result means that the channel is closed, so the thread ends instead of
                // waiting for clears that can't come.
                auto message = messages.recv();
                if (!message)
                {
                    return;
                }
                // Other kinds of message are read and passed over, and they use up no reply.
                if (auto* clear = std::get_if<bl::ClearArchive>(&*message))
                {
                    if (replies[next])
                    {
                        (void)clear->reply->send(*replies[next]);
                    }
                    // Letting go of the reply is what wakes a caller whose clear gets no answer.
                    // After a reply that was sent it changes nothing for the caller.
                    clear->reply.reset();
                    ++next;
                }
            }
        });
    }
};

TEST_F(JournalCommands, the_newest_entries_come_oldest_first_past_blank_and_bad_lines)
{
    set_cookie("777");
    box.write(
        journal_file,
        line(1) + "\n" + line(2) + "\n\n   \n" + line(3) + "\r\n{\"ts_ms\":9,\"event\":{\"kind\":\"nope\"}}\n" +
            line(4) + "\n" + line(5) + " trailing\n" + line(6) + "\n");

    struct Case
    {
        json limit;
        std::string answer;
    };

    // A limit counts usable entries from the end, so 3 gives 3, 4 and 6 with the oldest first. The
    // last case is the largest unsigned 64-bit number and simply returns all five.
    const Case cases[] = {
        {3,
         R"(ok: [{"ts_ms":3,"event":{"kind":"captcha"}},{"ts_ms":4,"event":{"kind":"captcha"}},{"ts_ms":6,"event":{"kind":"captcha"}}])"},
        {0, "ok: []"},
        {json::parse("18446744073709551615"),
         "ok: [" + line(1) + "," + line(2) + "," + line(3) + "," + line(4) + "," + line(6) + "]"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(call("read_battle_journal", {{"limit", c.limit}}), c.answer) << c.limit.dump();
    }
    // A limit that is negative, fractional, a string or null is refused and not rounded or
    // converted.
    for (const json& bad : {json(-1), json(1.5), json("3"), json(nullptr)})
    {
        EXPECT_TRUE(call("read_battle_journal", {{"limit", bad}}).starts_with("error: invalid args `limit`"))
            << bad.dump();
    }
}

TEST_F(JournalCommands, entries_keep_their_declared_key_order)
{
    set_cookie("777");
    // The stored keys are out of order on purpose. The answer has them in the declared order, so
    // an entry is read and written anew and not copied as text.
    box.write(
        journal_file,
        R"({"event":{"outcome":"victory","kind":"finished","damage":null,"exp":120,"fid":"F1"},"ts_ms":7})"
        "\n");
    EXPECT_EQ(
        call("read_battle_journal", {{"limit", 5}}),
        R"(ok: [{"ts_ms":7,"event":{"kind":"finished","outcome":"victory","exp":120,"damage":null,"fid":"F1"}}])");
}

TEST_F(JournalCommands, without_a_character_the_journal_is_empty_and_the_tally_zero)
{
    // With no cookie there is no character to find a file for, and both readers answer with empty
    // values instead of an error.
    EXPECT_EQ(call("read_battle_journal", {{"limit", 3}}), "ok: []");
    EXPECT_EQ(call("read_battle_journal_stats"), ZERO_STATS);
}

TEST_F(JournalCommands, the_tally_is_seeded_from_the_journal_and_written_in_order)
{
    set_cookie("777");
    box.write(
        journal_file,
        R"({"ts_ms":1,"event":{"kind":"fight_started","opponent":"Волк","level":5,"is_bot":true,"foes":1}})"
        "\n"
        R"({"ts_ms":2,"event":{"kind":"finished","outcome":"victory","exp":120,"damage":30,"fid":"F1"}})"
        "\n"
        R"({"ts_ms":3,"event":{"kind":"finished","outcome":"victory","exp":120,"damage":30,"fid":"F1"}})"
        "\n");
    // There is no tally file yet, so the numbers come from the journal. Both finished lines carry
    // the fight id F1 and count as one win.
    EXPECT_EQ(call("read_battle_journal_stats"), R"(ok: {"wins":1,"losses":0,"draws":0,"enemies":1})");
}

TEST_F(JournalCommands, clearing_asks_the_log_driver_first_then_deletes_and_emits_zeros)
{
    set_cookie("777");
    box.write(journal_file, line(1) + "\n");
    // The stored tally has four wins, so the zeros expected at the end can't come from a file left
    // in place.
    box.write(tally_file, R"({"stats":{"wins":4,"losses":0,"draws":0,"enemies":4},"last_fid":"F1"})");
    // Must be running before the command is called, because the command waits for the log driver's
    // reply. A default std::expected<void, ...> means success.
    auto driver = clearing_driver({Reply(std::expected<void, std::string>{})});
    sink->clear();
    EXPECT_EQ(call("clear_battle_journal"), "ok: null");
    driver.join();
    EXPECT_FALSE(std::filesystem::exists(box.path(journal_file)));
    EXPECT_FALSE(std::filesystem::exists(box.path(tally_file)));
    // Events are written with their keys sorted, whereas the answer of the stats command keeps its
    // own order and begins with "wins".
    EXPECT_EQ(
        sink->texts(),
        std::vector<std::string>{R"(battle:journal-stats {"draws":0,"enemies":0,"losses":0,"wins":0})"});
    EXPECT_EQ(call("read_battle_journal", {{"limit", 3}}), "ok: []");
    EXPECT_EQ(call("read_battle_journal_stats"), ZERO_STATS);
}

TEST_F(JournalCommands, a_failed_or_missing_log_driver_leaves_the_journal_alone)
{
    set_cookie("777");
    box.write(journal_file, line(1) + "\n");
    // The first clear is answered with an error and the second is dropped without an answer, which
    // must give two different texts.
    auto driver = clearing_driver({
        Reply(std::unexpected(std::string("battle log archive: delete failed: denied"))),
        std::nullopt,
    });
    sink->clear();
    EXPECT_EQ(call("clear_battle_journal"), "error: battle log archive: delete failed: denied");
    EXPECT_EQ(call("clear_battle_journal"), "error: battle log driver unavailable");
    // After the join the thread's receiver is destroyed, so the third call below is certain to
    // find the channel closed.
    driver.join();
    EXPECT_TRUE(std::filesystem::exists(box.path(journal_file)));
    // No zeros may be announced after a failed clear, since the journal and its tally are still
    // there.
    EXPECT_TRUE(sink->events().empty());

    // The receiver is gone now: the channel is closed.
    EXPECT_EQ(call("clear_battle_journal"), "error: battle log event send: channel closed");
    EXPECT_TRUE(std::filesystem::exists(box.path(journal_file)));
}

// ---- Fight log archive ----

TEST_F(BattleCommands, a_stored_fight_reads_back_folded)
{
    set_cookie("777");
    // The lines are out of order and partly bad on purpose. Entries come back sorted by "i", the
    // second entry with "i" 1 loses to the first, the line that is not JSON is skipped, and the
    // "mp" line goes to "vitals".
    box.write(
        "data/battle-logs/777/F1.jsonl",
        R"({"t":"meta","fid":"F1","started_at":5})"
        "\n"
        R"({"t":"e","i":3,"v":"c"})"
        "\n"
        R"({"t":"e","i":1,"v":"a"})"
        "\n"
        "not json\n"
        R"({"t":"e","i":2,"v":"b"})"
        "\n"
        R"({"t":"e","i":1,"v":"again"})"
        "\n"
        R"({"t":"mp","after":2,"hp":10,"hp_max":20,"mp":3,"mp_max":4})"
        "\n");
    EXPECT_EQ(
        call("read_battle_log", {{"fid", "F1"}}),
        R"(ok: {"meta":{"fid":"F1","started_at":5},"entries":[{"i":1,"v":"a"},{"i":2,"v":"b"},{"i":3,"v":"c"}],)"
        R"("stats":[],"end":null,"vitals":[{"after":2,"hp":10,"hp_max":20,"mp":3,"mp_max":4}]})");
}

TEST_F(BattleCommands, the_archive_refuses_unusable_ids_and_lists_only_usable_files)
{
    constexpr std::string_view NO_PATH = "error: battle log archive: no session (or unusable fight id)";
    EXPECT_EQ(call("read_battle_log", {{"fid", "F1"}}), NO_PATH) << "no character";
    EXPECT_EQ(call("list_battle_log_ids"), "ok: []");
    set_cookie("777");
    // A usable id with no file behind it gets a message of its own, which the player can tell from
    // the refusal of an unusable id.
    EXPECT_EQ(
        call("read_battle_log", {{"fid", "F1"}}),
        "error: Клиент не хранит лог боя F1 — в архиве только бои ваших персонажей.");
    // An id becomes part of a file name, so the empty one, those with dots or slashes, the one of
    // 33 letters and the one in Cyrillic are refused before a path is made.
    for (const std::string& fid : std::vector<std::string>{"", "../x", "a.b", std::string(33, 'a'), "бой"})
    {
        EXPECT_EQ(call("read_battle_log", {{"fid", fid}}), NO_PATH) << fid;
    }
    EXPECT_TRUE(call("read_battle_log", json::object()).starts_with("error: invalid args `fid`"));

    // Only abc.jsonl is listed. The others have the wrong extension, an empty id, or an id with a
    // dot or a space that reading would refuse as well.
    for (const std::string name : {"abc.jsonl", "abc.json", ".jsonl", "a.b.jsonl", "x y.jsonl"})
    {
        box.write("data/battle-logs/777/" + name, "");
    }
    EXPECT_EQ(call("list_battle_log_ids"), R"(ok: ["abc"])");
    // An empty file is still a fight and not an error. Its "fid" stays empty, so the id is not
    // filled in from the file name.
    EXPECT_EQ(
        call("read_battle_log", {{"fid", "abc"}}),
        R"(ok: {"meta":{"fid":""},"entries":[],"stats":[],"end":null,"vitals":[]})");
}

// ---- Writers ----

TEST(BattleRecordWriters, every_key_is_written_every_time)
{
    namespace cb = keldmark_lib::commands::battle;
    // Empty strings are written as "" and not left out, so the front end can read each key without
    // checking that it exists.
    EXPECT_EQ(
        cb::turn_preview_json({.inu = "", .inb = "", .ina = "", .plan = "", .reason = "нет хода"}).dump(),
        R"({"inu":"","inb":"","ina":"","plan":"","reason":"нет хода"})");
    EXPECT_EQ(cb::session_xp_json(0, 0).dump(), R"({"total":0,"earned":0})");
    EXPECT_EQ(
        cb::battle_stats_json({.wins = 1, .losses = 2, .draws = 3, .enemies = 4}).dump(),
        R"({"wins":1,"losses":2,"draws":3,"enemies":4})");
}

} // namespace

} // namespace battle_commands_test
