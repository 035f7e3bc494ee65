// The fishing commands through the real dispatcher: the published state, the
// picker messages on "fishing event", their argument errors and a closed
// channel, and the statistics of the session's character read and reset.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace fishing_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;

// Runs fishing commands by name and compares the answer text, "ok: " plus JSON or "error: " plus a
// reason. The tests stand in for the driver on the shared fishing context: they write its state
// directly and take the receiving end of its event channel. Start-up leaves a message there, so
// tests that check messages drain it first. The statistics follow a cookie whose value names their
// file.
constexpr std::string_view EMPTY_STATS = R"({"species":{},"recent":[],"spent":{"bait":{},"rods":{},"bliss":{}}})";

class FishingCommands : public EngineFixture
{
protected:
    // With the value 777 the statistics commands work on data/fishing-stats/777.json; with no
    // cookie set they answer the empty statistics.
    void set_cookie(const std::string& value)
    {
        std::vector<std::string> cookies{"VazidOdez=" + value + "; Path=/"};
        context().proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
    }

    // What the driver would have read from its channel.
    std::vector<std::string> driver_messages()
    {
        // The receiver is taken once and kept for the whole test, so a later call sees only
        // messages sent since the last one.
        if (!receiver)
        {
            receiver = rozuz_ovezoz::tasks::channels::try_take_receiver(context().fishing->events);
        }
        std::vector<std::string> out;
        while (auto message = receiver->try_recv())
        {
            out.push_back(message->dump());
        }
        return out;
    }

    std::optional<rt::Receiver<json>> receiver;
};

TEST_F(FishingCommands, get_fishing_state_answers_the_reset_payload_then_what_the_driver_stored)
{
    EXPECT_EQ(call("get_fishing_state"), R"(ok: {"status":"off","enabled":false,"awaitingMap":false})");
    // ordered_json keeps the keys as written; plain json would sort them, putting attempt before
    // status, and the text compared below would differ.
    rozuz_ovezoz::stores::driver_states::FishingStatePayload stored{
        .status = rozuz_ovezoz::stores::driver_states::FishingStatus::retrying,
        .json = nlohmann::ordered_json::parse(
            R"({"status":"retrying","cause":"gear_invalid","attempt":2,"enabled":true,"retryInSec":60,"awaitingMap":false})")};
    *rozuz_ovezoz::locks::write_named(context().fishing->state, "test") = stored;
    EXPECT_EQ(
        call("get_fishing_state"),
        R"(ok: {"status":"retrying","cause":"gear_invalid","attempt":2,"enabled":true,"retryInSec":60,"awaitingMap":false})");
}

TEST_F(FishingCommands, the_picker_commands_put_their_message_on_the_channel)
{
    (void)driver_messages(); // the start-up settings push
    EXPECT_EQ(call("fish_open_picker"), "ok: null");
    EXPECT_EQ(call("fish_pick_bait", {{"primid", 501}, {"code", "4242"}}), "ok: null");
    // 4294967295 is the largest 32-bit unsigned value and must still pass; the next one up is
    // refused in the test below.
    EXPECT_EQ(call("fish_pick_bait", {{"primid", 4294967295u}, {"code", nullptr}}), "ok: null");
    EXPECT_EQ(call("fish_close_picker"), "ok: null");
    EXPECT_EQ(
        driver_messages(),
        (std::vector<std::string>{
            R"("ManualCast")",
            R"({"PickBait":{"bait_id":501,"code":"4242"}})",
            R"({"PickBait":{"bait_id":4294967295,"code":null}})",
            R"("ClosePicker")",
        }));
}

TEST_F(FishingCommands, a_bad_bait_id_or_code_is_the_argument_error_and_sends_nothing)
{
    // In order: no id, a negative one, one past the 32-bit range, a fraction, text, and a good id
    // with a numeric code, which shows that the code is checked too.
    const json cases[] = {
        json::object(),
        {{"primid", -1}},
        {{"primid", 4294967296u}},
        {{"primid", 1.5}},
        {{"primid", "5"}},
        {{"primid", 5}, {"code", 42}},
    };
    (void)driver_messages(); // the start-up settings push
    for (const json& args : cases)
    {
        EXPECT_TRUE(call("fish_pick_bait", args).starts_with("error: invalid args `")) << args.dump();
    }
    EXPECT_TRUE(driver_messages().empty());
}

// The receiver taken here is not kept, so it is destroyed at the end of that statement and the
// channel is closed before the first command.
TEST_F(FishingCommands, with_the_driver_gone_the_picker_commands_answer_the_send_error)
{
    (void)rozuz_ovezoz::tasks::channels::try_take_receiver(context().fishing->events);
    for (const std::string name : {"fish_open_picker", "fish_close_picker"})
    {
        EXPECT_EQ(call(name), "error: fishing event send: channel closed") << name;
    }
    // Leaving out the code is allowed: the call passes the argument checks and fails only on the
    // send.
    EXPECT_EQ(call("fish_pick_bait", {{"primid", 1}}), "error: fishing event send: channel closed");
}

TEST_F(FishingCommands, the_statistics_are_empty_without_a_character_and_reset_deletes_the_file)
{
    EXPECT_EQ(call("read_fishing_stats"), "ok: " + std::string(EMPTY_STATS));
    set_cookie("777");
    const std::string file = "data/fishing-stats/777.json";
    // Key order and the 4.0 matter here, because the answer is compared with this as text.
    const std::string stored =
        R"({"species":{"Окунь":{"bites":3,"catches":2}},"recent":[{"ts_ms":5,"species":"Окунь","bite":3,"catch":2,"mass_kg":4.0}],"spent":{"bait":{},"rods":{},"bliss":{}}})";
    box.write(file, stored);
    EXPECT_EQ(call("read_fishing_stats"), "ok: " + stored);

    // Drops earlier events, so the single event counted below belongs to the reset.
    sink->clear();
    EXPECT_EQ(call("reset_fishing_stats"), "ok: null");
    EXPECT_FALSE(std::filesystem::exists(box.path(file)));
    const auto events = sink->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "fishing:stats");
    EXPECT_EQ(events[0].payload, json::parse(EMPTY_STATS));
    EXPECT_EQ(call("read_fishing_stats"), "ok: " + std::string(EMPTY_STATS)) << "no file is read again";
}

} // namespace

} // namespace fishing_commands_test
