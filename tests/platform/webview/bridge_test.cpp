/*
 * Follows messages between the page and the program: text is parsed within limits, the message is
 * read and its secret compared, a handler is called and its reply settles once. Events go the
 * other way through an EventQueue, which holds them until a poll takes them. A poll is either a
 * callback given to poll() or a blocking wait_page() call that carries a page id, a claim and the
 * number of the last batch received. The blocking tests run the wait on a thread of its own and
 * look at has_waiting_poll() before they go on, so that the order of steps is certain.
 */
#include "platform/webview/bridge.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/log.hpp"
#include "support/test_server.hpp"

namespace bridge_test
{

namespace
{

using namespace platform::webview;
using nlohmann::json;
using namespace std::chrono_literals;

TEST(BridgeLimits, depth_counts_brackets_outside_strings_only)
{
    // 127 open brackets are the deepest text accepted; the extra pair below makes 128 and is
    // refused.
    const std::string at_limit = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(bridge::parse_message_text(at_limit));
    EXPECT_EQ(bridge::parse_message_text("[" + at_limit + "]").error(), "JSON nested deeper than 127 levels");
    // The text is {"a":"[[[...\"["} with 1000 brackets in the run. The escaped quote does not end
    // the string, so the bracket after it is not counted either; the value is 1000 + 2 characters
    // long.
    const std::string quoted = R"({"a":")" + std::string(1000, '[') + R"(\"["})";
    auto read = bridge::parse_message_text(quoted);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["a"].get<std::string>().size(), 1002u);
    // Broken JSON is not an error of this function: it comes back as a discarded value inside a
    // successful result, so a caller has to test for both.
    EXPECT_TRUE(bridge::parse_message_text("{nope")->is_discarded());
}

TEST(BridgeLimits, an_object_that_repeats_a_key_is_refused)
{
    // The error names the key alone and not its path, so a repeat deep inside an array reads the
    // same as one at the top.
    const struct
    {
        const char* text;
        const char* error;
    } refused[] = {
        {R"({"name":"apply_treasury_set","args":{"items":[{"uid":1,"name":"a","uid":2}]}})", "duplicate field `uid`"},
        {R"({"name":"x","name":"y"})", "duplicate field `name`"},
        // The same key spelled with an escape is the same key.
        {R"({"args":{"items":[{"uid":1,"uid":2}]}})", "duplicate field `uid`"},
        // The first repeat is named.
        {R"({"a":{"b":1,"b":2},"c":1,"c":2})", "duplicate field `b`"},
    };

    for (const auto& c : refused)
    {
        const auto read = bridge::parse_message_text(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
    // One key in sibling objects, in nested ones, or as a string value is no repeat.
    for (const char* text : {
             R"({"items":[{"uid":1,"name":"a"},{"uid":2,"name":"b"}]})",
             R"({"uid":{"uid":{"uid":1}}})",
             R"({"a":"a","b":["a","a"],"c":[{"a":1},[{"a":2}]]})",
         })
    {
        EXPECT_TRUE(bridge::parse_message_text(text)) << text;
    }
}

TEST(BridgeSecret, is_64_hex_digits_and_new_each_time)
{
    const auto a = bridge::new_secret();
    const auto b = bridge::new_secret();
    ASSERT_TRUE(a && b);
    // MatchesRegex must match the whole string, so this fixes the length as well as the lower-case
    // digits.
    EXPECT_THAT(*a, testing::MatchesRegex("[0-9a-f]{64}"));
    EXPECT_NE(*a, *b);
}

TEST(BridgeSecret, matches_only_itself)
{
    const std::string secret(64, 'a');
    EXPECT_TRUE(bridge::secret_matches(secret, secret));
    // Empty, one character short, one too long, and equal up to the last character. Comparing only
    // the common length would let the shorter and longer ones through.
    for (const std::string& given :
         {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "b"})
    {
        EXPECT_FALSE(bridge::secret_matches(secret, given)) << given;
    }
    // Plain equality would accept this pair, so the empty secret needs a rule of its own.
    EXPECT_FALSE(bridge::secret_matches("", "")) << "an empty secret opens nothing";
}

TEST(BridgeMessages, reads_calls_and_polls_that_carry_the_secret)
{
    const std::string secret = "s3cret";
    auto call = bridge::read_message(json{{"kind", "invoke"}, {"token", secret}, {"name", "roster_list"}}, secret);
    ASSERT_TRUE(call.has_value()) << call.error();
    EXPECT_EQ(std::get<bridge::Invoke>(*call).name, "roster_list");
    // A call without "args" reads as an empty object, so a handler can look up members without
    // testing for null first.
    EXPECT_EQ(std::get<bridge::Invoke>(*call).args, json::object()) << "no arguments are sent as {}";

    auto with_args = bridge::read_message(
        json{{"kind", "invoke"}, {"token", secret}, {"name", "x"}, {"args", {{"mineId", 3}}}},
        secret);
    ASSERT_TRUE(with_args.has_value());
    EXPECT_EQ(std::get<bridge::Invoke>(*with_args).args, (json{{"mineId", 3}}));

    // A poll needs only its kind and the token; it names no command.
    auto poll = bridge::read_message(json{{"kind", "events"}, {"token", secret}}, secret);
    ASSERT_TRUE(poll.has_value());
    EXPECT_TRUE(std::holds_alternative<bridge::Poll>(*poll));
}

TEST(BridgeMessages, refuses_with_the_reason)
{
    const std::string secret = "s3cret";
    // One byte past the limit, 129 in all; the last check of this test shows that 128 is still
    // accepted.
    const std::string long_name(bridge::MAX_COMMAND_NAME + 1, 'x');
    // Each object here is wrong in one respect only, so the reason can come from no other check. A
    // token that is not a string counts as no token, not as a wrong one.
    const std::vector<std::pair<json, std::string>> cases{
        {json("text"), "not an object"},
        {json{{"kind", "invoke"}, {"name", "x"}}, "no token"},
        {json{{"kind", "invoke"}, {"token", 7}, {"name", "x"}}, "no token"},
        {json{{"kind", "invoke"}, {"token", "guess"}, {"name", "x"}}, "wrong token"},
        {json{{"token", secret}, {"name", "x"}}, "unknown kind of message"},
        {json{{"kind", "invoke"}, {"token", secret}}, "the call names no command"},
        {json{{"kind", "invoke"}, {"token", secret}, {"name", ""}}, "a command name is 1 to 128 bytes long"},
        {json{{"kind", "invoke"}, {"token", secret}, {"name", long_name}}, "a command name is 1 to 128 bytes long"},
        {json{{"kind", "invoke"}, {"token", secret}, {"name", "x"}, {"args", json::array()}},
         "the arguments are not an object"},
    };
    for (const auto& [message, reason] : cases)
    {
        auto read = bridge::read_message(message, secret);
        ASSERT_FALSE(read.has_value()) << message.dump();
        EXPECT_EQ(read.error(), reason) << message.dump();
    }
    // read_invoke looks at the call alone: there is no token in this message and it still
    // succeeds.
    EXPECT_TRUE(bridge::read_invoke(json{{"name", std::string(bridge::MAX_COMMAND_NAME, 'x')}}).has_value());
}

TEST(BridgeMessages, a_handler_that_throws_is_answered_and_logged)
{
    common::log::ScopedCapture log;
    std::vector<CommandResult> answers;
    // The handler throws while it holds a reply it has not used. The caller still gets exactly one
    // answer, with a general text; the exception's own text goes only to the log.
    bridge::dispatch(
        [](std::string, json, CommandReply) { throw std::runtime_error("boom"); },
        bridge::Invoke{.name = "x", .args = json::object()},
        [&](CommandResult result) { answers.push_back(std::move(result)); });
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].error(), "command dropped without an answer");
    EXPECT_THAT(log.lines(), testing::ElementsAre("ERROR platform::webview: bridge: command x failed: boom"));
}

TEST(BridgeReplies, answer_once)
{
    // The replies live in inner blocks so that they are destroyed before the answers are compared.
    // An unused one answers on destruction, and that answer would otherwise come too late.
    std::vector<CommandResult> answers;
    {
        CommandReply reply([&](CommandResult result) { answers.push_back(std::move(result)); });
        reply.resolve(1);
        // The first call settled the reply, so this value and the rejection after it are ignored.
        reply.resolve(2);
        reply.reject("late");
    }
    {
        Responder responder([&](Response r) { answers.push_back(json(r.status)); });
        responder.respond(Response{.status = 204, .headers = {}, .body = {}});
    }
    {
        // Dropped without a response, it answers 500. The responder above had already sent 204 and
        // adds nothing when it goes.
        Responder dropped([&](Response r) { answers.push_back(json(r.status)); });
    }
    EXPECT_EQ(answers, (std::vector<CommandResult>{json(1), json(204), json(500)}));
}

json parsed(const bridge::AnswerText& text)
{
    // parse throws on malformed text, so a batch cut in the wrong place fails the test instead of
    // comparing as some odd value.
    return json::parse(text.begin(), text.end());
}

TEST(EventQueue, hands_waiting_events_to_the_next_poll_in_order)
{
    bridge::EventQueue queue;
    ASSERT_TRUE(queue.push("a:b", 1));
    ASSERT_TRUE(queue.push("a:b", 2));
    json got;
    // Events are already waiting, so the callback runs before poll() returns and `got` can be read
    // on the next line.
    queue.poll([&](bridge::AnswerText batch) { got = parsed(batch); });
    EXPECT_EQ(got, json::parse(R"([{"event":"a:b","payload":1},{"event":"a:b","payload":2}])"));
    EXPECT_EQ(queue.size(), 0U);
}

TEST(EventQueue, a_payload_keeps_the_order_of_its_members)
{
    bridge::EventQueue queue;
    ASSERT_TRUE(queue.push("a:b", nlohmann::ordered_json{{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}));
    // A plain json object sorts its members before the queue sees them, so "a" comes first here,
    // while the ordered payload above keeps "z" first.
    ASSERT_TRUE(queue.push("a:b", json{{"z", 1}, {"a", 2}}));
    std::string text;
    // The raw text is compared, since parsing it into json would sort the members and hide a lost
    // order.
    queue.poll([&](const bridge::AnswerText& batch) { text.assign(batch.begin(), batch.end()); });
    EXPECT_EQ(text, R"([{"event":"a:b","payload":{"z":1,"a":{"y":2,"b":3}}},{"event":"a:b","payload":{"a":2,"z":1}}])");
}

TEST(EventQueue, wakes_a_waiting_poll_and_answers_an_older_one_empty)
{
    bridge::EventQueue queue;
    std::vector<json> first;
    std::vector<json> second;
    queue.poll([&](bridge::AnswerText batch) { first.push_back(parsed(batch)); });
    // One poll waits at a time. This second one takes the place of the first, which is answered
    // with an empty array and not left hanging.
    queue.poll([&](bridge::AnswerText batch) { second.push_back(parsed(batch)); });
    ASSERT_EQ(first, (std::vector<json>{json::array()})) << "the older document's poll is let go";
    // The waiting callback is called from within this push, so its answer is there on the next
    // line.
    ASSERT_TRUE(queue.push("chat:message", {{"text", "hi"}}));
    ASSERT_EQ(second.size(), 1U);
    EXPECT_EQ(second[0][0]["payload"]["text"], "hi");
}

TEST(EventQueue, refuses_a_payload_that_is_not_utf8_and_keeps_the_others)
{
    bridge::EventQueue queue;
    ASSERT_TRUE(queue.push("a:b", 1));
    // The bad bytes sit in a top-level string, in an array two objects down, and in a member's
    // name, so a check of the outer value or of values alone would miss some. \xe9 and \xc3 begin
    // a sequence that is not continued, and \xff occurs nowhere in UTF-8.
    const nlohmann::ordered_json bad[] = {
        "caf\xe9",
        {{"nested", {{"deeper", nlohmann::ordered_json::array({"ok", "\xff"})}}}},
        {{"n\xc3", 1}},
    };
    for (const auto& payload : bad)
    {
        // The refusal comes at the push and not when the batch is written, so one bad payload
        // cannot spoil the answer that carries the events around it.
        const auto pushed = queue.push("a:b", payload);
        ASSERT_FALSE(pushed);
        EXPECT_EQ(pushed.error(), "event a:b: its payload holds a text that is not UTF-8");
    }
    ASSERT_TRUE(queue.push("a:b", "café"));
    std::string text;
    queue.poll([&](const bridge::AnswerText& batch) { text.assign(batch.begin(), batch.end()); });
    EXPECT_EQ(text, R"([{"event":"a:b","payload":1},{"event":"a:b","payload":"café"}])");
}

TEST(EventQueue, refuses_invalid_names_and_keeps_the_newest_past_its_limit)
{
    common::log::ScopedCapture log;
    bridge::EventQueue queue;
    // Refused are the empty name, a space, a dot, a semicolon and broken UTF-8. The accepted names
    // below show that letters of other scripts, colons, underscores, hyphens and slashes are fine.
    for (const auto* name : {"", "chat message", "chat.message", "a;b", "a:\xff", "чат\xd1"})
    {
        EXPECT_FALSE(queue.push(name, nullptr).has_value()) << name;
    }
    for (const auto* name : {"chat:message", "global_chat:state", "battle-log:saved", "a/b", "чат:сообщение"})
    {
        EXPECT_TRUE(queue.push(name, nullptr).has_value()) << name;
    }
    bridge::EventQueue full;
    // Pushes 0 to 4097, two more than the limit of 4096. Events 0 and 1 are dropped, so the batch
    // runs from 2 to 4097.
    for (std::size_t i = 0; i < bridge::MAX_QUEUED_EVENTS + 2; ++i)
    {
        ASSERT_TRUE(full.push("n:i", i));
    }
    EXPECT_EQ(full.size(), bridge::MAX_QUEUED_EVENTS);
    json got;
    full.poll([&](bridge::AnswerText batch) { got = parsed(batch); });
    EXPECT_EQ(got.front()["payload"], 2);
    EXPECT_EQ(got.back()["payload"], bridge::MAX_QUEUED_EVENTS + 1);
    EXPECT_EQ(got.size(), bridge::MAX_QUEUED_EVENTS);
    // ElementsAre allows no other line: two dropped events give one warning, and the refused names
    // above are not logged here.
    EXPECT_THAT(
        log.lines(),
        testing::ElementsAre("WARN platform::webview: bridge: more than 4096 events wait for the "
                             "front end; dropping the oldest"));
}

TEST(EventQueue, keeps_the_newest_in_order_through_long_runs_of_drops)
{
    // Past the limit the dropped events' texts are cut off now and then, not
    // at every push: the batch must still start at the oldest kept event.
    common::log::ScopedCapture log;
    // With the limit at 4096 the extras are 1, 2051 and 12288: a single drop, a run of about half
    // a queue, and one of three full queues.
    for (const std::size_t extra : {std::size_t{1}, bridge::MAX_QUEUED_EVENTS / 2 + 3, 3 * bridge::MAX_QUEUED_EVENTS})
    {
        bridge::EventQueue queue;
        const std::size_t pushed = bridge::MAX_QUEUED_EVENTS + extra;
        for (std::size_t i = 0; i < pushed; ++i)
        {
            // The padding runs from 0 to 6 characters, so the events differ in length and a cut
            // that assumed equal lengths would land inside one.
            ASSERT_TRUE(queue.push("n:i", json{{"i", i}, {"pad", std::string(i % 7, 'x')}}));
        }
        json got;
        queue.poll([&](bridge::AnswerText batch) { got = parsed(batch); });
        ASSERT_EQ(got.size(), bridge::MAX_QUEUED_EVENTS) << extra;
        for (std::size_t k = 0; k < got.size(); ++k)
        {
            // The first `extra` events are gone, so place k holds event extra + k. With 2051 extra
            // the batch runs from 2051 to 6146.
            ASSERT_EQ(got[k]["payload"]["i"], extra + k) << extra;
        }
        // After a long run of drops and a full batch, nothing of the old text may be left in front
        // of a new event.
        ASSERT_TRUE(queue.push("n:i", 0));
        queue.poll([&](bridge::AnswerText batch) { got = parsed(batch); });
        EXPECT_EQ(got, json::parse(R"([{"event":"n:i","payload":0}])")) << extra;
    }
}

TEST(EventQueue, a_cancelled_poll_is_not_called_and_close_answers_the_waiting_one)
{
    bridge::EventQueue queue;
    int called = 0;
    const auto id = queue.poll([&](bridge::AnswerText) { ++called; });
    // A cancelled poll gets no answer at all, not even an empty one, and the event pushed next
    // stays in the queue.
    EXPECT_TRUE(queue.cancel(id));
    ASSERT_TRUE(queue.push("a:b", 1));
    EXPECT_EQ(called, 0);
    json got = "unset";
    queue.poll([&](bridge::AnswerText batch) { got = parsed(batch); }); // takes the waiting event
    // The queue is empty now, so this poll waits and `got` still holds the event until close()
    // answers with an empty array.
    queue.poll([&](bridge::AnswerText batch) { got = parsed(batch); });
    queue.close();
    EXPECT_EQ(got, json::array());
}

TEST(EventQueue, a_released_poll_is_answered_empty_and_the_events_wait_for_the_next)
{
    bridge::EventQueue queue;
    queue.release_waiter(); // none waits: nothing happens
    std::vector<json> answers;
    queue.poll([&](bridge::AnswerText batch) { answers.push_back(parsed(batch)); });
    // Unlike a cancel, a release calls the callback, with an empty array. The callback is then
    // used up, and later events wait for a new poll.
    queue.release_waiter();
    ASSERT_EQ(answers, std::vector<json>{json::array()});
    ASSERT_TRUE(queue.push("a:b", 1));
    EXPECT_EQ(answers.size(), 1u) << "a released poll took an event";
    EXPECT_EQ(queue.size(), 1u);
    queue.poll([&](bridge::AnswerText batch) { answers.push_back(parsed(batch)); });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], json::parse(R"([{"event":"a:b","payload":1}])"));
}

// The defaults describe a page that neither claims the stream nor acknowledges a batch: 0 stands
// for no batch received.
bridge::PagePoll page_poll(std::string page, bool claim = false, std::uint64_t ack = 0)
{
    return bridge::PagePoll{.page = std::move(page), .claim = claim, .ack = ack};
}

// The events of a page's batch, or "elsewhere".
json events_of(const bridge::PageBatch& batch)
{
    return batch.elsewhere ? json("elsewhere") : parsed(batch.events);
}

// A page's poll on a thread of its own, as a request thread of the loopback host polls.
struct BlockedPoll
{
    BlockedPoll(
        bridge::EventQueue& queue,
        std::chrono::milliseconds gather,
        bridge::PagePoll poll = page_poll("page-a", true))
        : queue(queue)
        , thread([this, gather, poll = std::move(poll)] {
            // The member is named through this-> because the constructor's parameter of the same
            // name hides it and is not captured. The 30 seconds only bound a wait that nothing
            // ends.
            answered.set_value(this->queue.wait_page(poll, std::chrono::steady_clock::now() + 30s, gather));
        })
    {}

    // The running thread holds this object's address, so the object must not be copied.
    BlockedPoll(const BlockedPoll&) = delete;
    BlockedPoll& operator=(const BlockedPoll&) = delete;

    // A test that failed before it took the answer still ends the thread.
    ~BlockedPoll()
    {
        if (thread.joinable())
        {
            // close() ends the wait, so the join does not sit out the deadline. Destroying a
            // thread that is still joinable would end the whole test program.
            queue.close();
            thread.join();
        }
    }

    bridge::PageBatch take_batch()
    {
        // Good for one call only: the thread cannot be joined twice, and the future gives up its
        // value once.
        thread.join();
        return answer.get();
    }

    json take()
    {
        return events_of(take_batch());
    }

    bridge::EventQueue& queue;
    std::promise<bridge::PageBatch> answered;
    std::future<bridge::PageBatch> answer = answered.get_future();
    // Declared last because members are built in order of declaration: the thread starts at once
    // and uses the queue reference and the promise, which must exist by then.
    std::thread thread;
};

TEST(EventQueueWait, a_burst_of_events_is_one_answer_in_order)
{
    bridge::EventQueue queue;
    // Gathering far longer than the burst takes; the close ends it.
    BlockedPoll poll(queue, 30s);
    // The poll has to be waiting before the first push. Events that were there before it would be
    // handed over at once, without gathering.
    ASSERT_TRUE(test_support::wait_for([&] { return queue.has_waiting_poll(); }));
    for (int i = 1; i <= 4; ++i)
    {
        ASSERT_TRUE(queue.push("battle:state", json{{"turn", i}}));
    }
    // Closing ends the gathering early, yet the four events gathered so far are delivered and not
    // thrown away.
    queue.close();
    EXPECT_EQ(
        poll.take(),
        json::parse(R"([{"event":"battle:state","payload":{"turn":1}},{"event":"battle:state","payload":{"turn":2}},
                        {"event":"battle:state","payload":{"turn":3}},{"event":"battle:state","payload":{"turn":4}}])"));
    EXPECT_EQ(queue.size(), 0U);
}

TEST(EventQueueWait, waiting_events_go_at_once_and_an_idle_poll_ends_empty_at_its_deadline)
{
    bridge::EventQueue queue;
    ASSERT_TRUE(queue.push("a:b", 1));
    ASSERT_TRUE(queue.push("a:b", 2));
    // Events that already waited are not held for a gather.
    const auto started = std::chrono::steady_clock::now();
    // The gather time is 30 seconds, so if it were applied to events already waiting, the
    // 10-second check below would fail.
    const auto first = queue.wait_page(page_poll("page-a", true), started + 30s, 30s);
    EXPECT_EQ(events_of(first), json::parse(R"([{"event":"a:b","payload":1},{"event":"a:b","payload":2}])"));
    EXPECT_NE(first.seq, 0U);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // Acknowledging the first batch keeps it from being sent again, so this poll has nothing to
    // take and returns at its 20 ms deadline.
    const auto idle =
        queue.wait_page(page_poll("page-a", false, first.seq), std::chrono::steady_clock::now() + 20ms, 0ms);
    EXPECT_EQ(events_of(idle), json::array());
    // An empty answer has number 0, as there is nothing in it to acknowledge; a batch with events
    // has another number.
    EXPECT_EQ(idle.seq, 0U);
    EXPECT_FALSE(queue.has_waiting_poll());
}

TEST(EventQueueWait, a_poll_of_either_form_or_a_release_lets_a_blocked_one_go_and_the_events_wait)
{
    struct Case
    {
        const char* name;
        // Handed `called` by reference because the callback poll fills it later, when the event is
        // pushed, and not during this call.
        void (*let_go)(bridge::EventQueue& queue, std::vector<json>& called);
        // What the let-go call's own poll answered by the time the event came.
        std::vector<json> called;
    };

    const Case cases[] = {
        {"a newer callback poll",
         [](bridge::EventQueue& queue, std::vector<json>& called) {
             queue.poll([&called](bridge::AnswerText batch) { called.push_back(parsed(batch)); });
         },
         {json::parse(R"([{"event":"a:b","payload":1}])")}},
        {"a release", [](bridge::EventQueue& queue, std::vector<json>&) { queue.release_waiter(); }, {}},
    };
    for (const auto& c : cases)
    {
        bridge::EventQueue queue;
        BlockedPoll blocked(queue, 0ms);
        ASSERT_TRUE(test_support::wait_for([&] { return queue.has_waiting_poll(); })) << c.name;
        std::vector<json> called;
        c.let_go(queue, called);
        EXPECT_EQ(blocked.take(), json::array()) << c.name;
        ASSERT_TRUE(queue.push("a:b", 1));
        EXPECT_EQ(called, c.called) << c.name;
        // With a newer callback poll the event has been taken and the queue is empty. After a
        // release nobody is waiting, so the one event is still there.
        EXPECT_EQ(queue.size(), c.called.empty() ? 1U : 0U) << c.name;
    }

    // A blocked poll lets a callback poll go, and takes the event itself.
    bridge::EventQueue queue;
    // Answered on the blocked poll's thread.
    std::atomic<int> calls{0};
    json called;
    queue.poll([&](bridge::AnswerText batch) {
        // Written before the counter goes up. The test reads it only after it has seen the counter
        // at 1, so the two threads do not touch it at the same time.
        called = parsed(batch);
        ++calls;
    });
    BlockedPoll blocked(queue, 0ms);
    ASSERT_TRUE(test_support::wait_for([&] { return calls.load() == 1; }));
    EXPECT_EQ(called, json::array());
    // It does not matter whether the blocked poll is already waiting: an event that comes first is
    // handed over as soon as it asks.
    ASSERT_TRUE(queue.push("a:b", 2));
    EXPECT_EQ(blocked.take(), json::parse(R"([{"event":"a:b","payload":2}])"));
    EXPECT_EQ(calls.load(), 1);
}

// Two tabs of one address used to end each other's polls, so each event
// went to whichever tab asked last.
TEST(EventQueuePages, a_newer_page_takes_the_stream_over_and_the_older_one_is_told_until_it_takes_it_back)
{
    bridge::EventQueue queue;
    const auto soon = [] {
        return std::chrono::steady_clock::now() + 20ms;
    };
    BlockedPoll older(queue, 0ms, page_poll("tab-1", true));
    // The older page must hold the stream before the newer thread starts, or the two claims could
    // arrive in the other order.
    ASSERT_TRUE(test_support::wait_for([&] { return queue.has_waiting_poll(); }));
    // The newer page's first poll claims the stream; the older one's wait ends.
    BlockedPoll newer(queue, 0ms, page_poll("tab-2", true));
    EXPECT_EQ(older.take(), "elsewhere");
    ASSERT_TRUE(test_support::wait_for([&] { return queue.has_waiting_poll(); }));

    // The older page asking again neither takes an event nor lets the newer one's poll go.
    EXPECT_EQ(events_of(queue.wait_page(page_poll("tab-1"), soon(), 0ms)), "elsewhere");
    EXPECT_TRUE(queue.has_waiting_poll());
    ASSERT_TRUE(queue.push("chat:message", json{{"text", "мой"}}));
    // The whole batch is kept and not just its events, as its number is needed for the poll of
    // tab-2 further down.
    const auto got = newer.take_batch();
    EXPECT_EQ(events_of(got), json::parse(R"([{"event":"chat:message","payload":{"text":"мой"}}])"));

    // Taken back by its player: the batch the newer page did not acknowledge
    // goes to the older one, and the newer one is now told.
    const auto back = queue.wait_page(page_poll("tab-1", true), soon(), 0ms);
    EXPECT_EQ(events_of(back), events_of(got));
    // The same events go out under a new number, so the number tab-2 holds does not fit the batch
    // tab-1 now has.
    EXPECT_NE(back.seq, got.seq);
    EXPECT_EQ(events_of(queue.wait_page(page_poll("tab-2", false, got.seq), soon(), 0ms)), "elsewhere");
    // tab-1 acknowledges its own batch, so the message is finally let go and the poll ends empty.
    EXPECT_EQ(events_of(queue.wait_page(page_poll("tab-1", false, back.seq), soon(), 0ms)), json::array());
}

TEST(EventQueuePages, a_batch_counts_as_delivered_only_when_the_same_page_asks_again)
{
    const auto soon = [] {
        return std::chrono::steady_clock::now() + 20ms;
    };
    const json notice = json::parse(R"([{"event":"notice:shown","payload":1}])");
    const json both = json::parse(R"([{"event":"notice:shown","payload":1},{"event":"a:b","payload":2}])");

    const json later = json::parse(R"([{"event":"a:b","payload":2}])");

    struct Case
    {
        const char* what;
        // The poll after the one that got the notice, once a:b is pushed.
        bridge::PagePoll (*next)(std::uint64_t seq);
        // What that poll must return: only the later event if the notice counts as delivered,
        // otherwise the notice and then the later event.
        json gets;
    };

    // Only the first row acknowledges the notice, with the right page and the right number. In the
    // last row the number is right, but the batch went to page-a, so page-b's word for it does not
    // count.
    const std::vector<Case> cases = {
        {"the same page acknowledges it", [](std::uint64_t seq) { return page_poll("page-a", false, seq); }, later},
        {"the same page never received it", [](std::uint64_t) { return page_poll("page-a", false, 0); }, both},
        {"the page reloaded: its next document claims the stream",
         [](std::uint64_t) { return page_poll("page-b", true, 0); },
         both},
        {"a page that acknowledges another's number",
         [](std::uint64_t seq) { return page_poll("page-b", true, seq); },
         both},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        bridge::EventQueue queue;
        ASSERT_TRUE(queue.push("notice:shown", 1));
        const auto first = queue.wait_page(page_poll("page-a", true), soon(), 0ms);
        ASSERT_EQ(events_of(first), notice);
        // Pushed between the two polls, so a notice that is sent again has to come before it in
        // the same batch.
        ASSERT_TRUE(queue.push("a:b", 2));
        const auto next = queue.wait_page(cases[i].next(first.seq), soon(), 0ms);
        EXPECT_EQ(events_of(next), cases[i].gets);
        // Acknowledged now, by the page that got it: nothing goes out again.
        EXPECT_EQ(
            events_of(queue.wait_page(page_poll(cases[i].next(first.seq).page, false, next.seq), soon(), 0ms)),
            json::array());
    }
}

TEST(EventQueuePages, a_batch_not_acknowledged_and_the_events_after_it_keep_the_newest_within_the_limit)
{
    common::log::ScopedCapture log;
    bridge::EventQueue queue;
    const auto soon = [] {
        return std::chrono::steady_clock::now() + 20ms;
    };
    for (std::size_t i = 0; i < bridge::MAX_QUEUED_EVENTS; ++i)
    {
        ASSERT_TRUE(queue.push("n:i", i));
    }
    // page-a takes events 0 to 4095 and does not acknowledge them, so they still count against the
    // limit.
    ASSERT_EQ(parsed(queue.wait_page(page_poll("page-a", true), soon(), 0ms).events).size(), bridge::MAX_QUEUED_EVENTS);
    for (std::size_t i = bridge::MAX_QUEUED_EVENTS; i < bridge::MAX_QUEUED_EVENTS + 3; ++i)
    {
        ASSERT_TRUE(queue.push("n:i", i));
    }
    // The 4096 unacknowledged events and the 3 new ones make 4099. The three oldest are dropped,
    // and page-b gets 3 to 4098.
    const json got = parsed(queue.wait_page(page_poll("page-b", true), soon(), 0ms).events);
    ASSERT_EQ(got.size(), bridge::MAX_QUEUED_EVENTS);
    EXPECT_EQ(got.front()["payload"], 3);
    EXPECT_EQ(got.back()["payload"], bridge::MAX_QUEUED_EVENTS + 2);
    EXPECT_THAT(
        log.lines(),
        testing::Contains("WARN platform::webview: bridge: more than 4096 events wait for the front end; dropping the "
                          "oldest"));
}

TEST(EventQueuePages, reads_a_poll_body_and_refuses_a_malformed_one)
{
    struct Case
    {
        const char* body;
        const char* error; // empty: read
    };

    // The Cyrillic id is only eight letters long and still refused, so letters here means ASCII
    // ones. A negative or fractional `ack` is an error and is not rounded or clamped.
    const Case cases[] = {
        {R"({"page":"kd-0a_Z","claim":true,"ack":7})", ""},
        {R"({"page":"p"})", ""},
        {"[]", "the poll is not an object"},
        {"{}", "the poll names no page"},
        {R"({"page":1})", "the poll names no page"},
        {R"({"page":""})", "a page id is 1 to 64 letters, digits, hyphens or underscores"},
        {R"({"page":"a b"})", "a page id is 1 to 64 letters, digits, hyphens or underscores"},
        {R"({"page":"страница"})", "a page id is 1 to 64 letters, digits, hyphens or underscores"},
        {R"({"page":"p","claim":"yes"})", "`claim` is not true or false"},
        {R"({"page":"p","ack":-1})", "`ack` is not a batch number"},
        {R"({"page":"p","ack":1.5})", "`ack` is not a batch number"},
    };
    for (const auto& c : cases)
    {
        const auto read = bridge::read_page_poll(json::parse(c.body));
        // A body that was read gives an empty string, so a row with an empty error expects
        // success.
        EXPECT_EQ(read ? std::string() : read.error(), c.error) << c.body;
    }
    const auto full = bridge::read_page_poll(json::parse(R"({"page":"kd-0a_Z","claim":true,"ack":7})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->page, "kd-0a_Z");
    EXPECT_TRUE(full->claim);
    EXPECT_EQ(full->ack, 7U);
    const auto plain = bridge::read_page_poll(json::parse(R"({"page":"p"})"));
    EXPECT_FALSE(plain->claim);
    EXPECT_EQ(plain->ack, 0U);
    // The edges of the length rule: 65 characters are refused, 64 are accepted.
    EXPECT_FALSE(bridge::read_page_poll(json{{"page", std::string(bridge::MAX_PAGE_ID + 1, 'a')}}));
    EXPECT_TRUE(bridge::read_page_poll(json{{"page", std::string(bridge::MAX_PAGE_ID, 'a')}}));
}

} // namespace

} // namespace bridge_test
