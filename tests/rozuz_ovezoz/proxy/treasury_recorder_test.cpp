#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/recording_sink.hpp"

namespace treasury_recorder_test
{

namespace recorder = rozuz_ovezoz::proxy::treasury_recorder;

namespace
{
void arm(recorder::TreasuryRecorder& treasury)
{
    auto state = rozuz_ovezoz::locks::lock_named(treasury.state, recorder::RECORDER_SLOT);
    state->recording.armed = true;
    state->recording.name = "set";
    state->known[42] = {"Меч", std::string("+1")};
    treasury.armed = true;
}

TEST(TreasuryRecorder, the_recording_leaves_out_what_it_does_not_have)
{
    // Written in the record's own key order, in the reply and the event alike.
    EXPECT_EQ(recorder::recording_json({}).dump(), R"({"armed":false,"name":"","items":[]})");
    recorder::TreasuryRecording appending;
    appending.armed = true;
    appending.name = "Набор";
    appending.items = {{.uid = 7, .name = "Меч", .suffix = std::nullopt}};
    appending.target = ruzad_ived::plugins::clan_treasury::AppendTarget{.id = "set-3", .items = {}};
    EXPECT_EQ(
        recorder::recording_json(appending).dump(),
        R"({"armed":true,"name":"Набор","items":[{"uid":7,"name":"Меч"}],"target":"set-3"})");
    appending.items[0].suffix = "+1";
    EXPECT_EQ(
        recorder::recording_json(appending).dump(),
        R"({"armed":true,"name":"Набор","items":[{"uid":7,"name":"Меч","suffix":"+1"}],"target":"set-3"})");
}

} // namespace

TEST(TreasuryRecorder, records_each_taken_item_once_while_armed)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> paths;
        bool armed;
        std::size_t events;
        std::size_t items;
    };

    const std::string take = "/main.php?get_id=29&useaction=clan-action&addid=3&uid=42";
    const std::vector<Case> cases = {
        {"one take", {take}, true, 1, 1},
        {"the same uid twice", {take, take}, true, 1, 1},
        {"two uids", {take, "/main.php?get_id=29&useaction=clan-action&addid=3&uid=+7"}, true, 2, 2},
        {"not armed", {take}, false, 0, 0},
        {"another addid", {"/main.php?get_id=29&useaction=clan-action&addid=4&uid=42"}, true, 0, 0},
        {"no uid", {"/main.php?get_id=29&useaction=clan-action&addid=3"}, true, 0, 0},
        {"a uid that is no number", {"/main.php?get_id=29&useaction=clan-action&addid=3&uid=4a"}, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        recorder::TreasuryRecorder treasury;
        if (c.armed)
        {
            arm(treasury);
        }
        test_support::RecordingSink sink;
        for (const auto& path : c.paths)
        {
            recorder::record_treasury_take(treasury, sink, path);
        }
        EXPECT_EQ(sink.events().size(), c.events) << c.name;
        EXPECT_EQ(
            rozuz_ovezoz::locks::lock_named(treasury.state, recorder::RECORDER_SLOT)->recording.items.size(),
            c.items)
            << c.name;
    }
}

TEST(TreasuryRecorder, names_the_item_from_the_last_treasury_page)
{
    recorder::TreasuryRecorder treasury;
    arm(treasury);
    test_support::RecordingSink sink;
    recorder::record_treasury_take(treasury, sink, "/main.php?get_id=29&useaction=clan-action&addid=3&uid=42");
    recorder::record_treasury_take(treasury, sink, "/main.php?get_id=29&useaction=clan-action&addid=3&uid=9");
    const auto events = sink.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "treasury:recording");
    EXPECT_EQ(
        events[1].payload["items"],
        (nlohmann::json::array({{{"uid", 42}, {"name", "Меч"}, {"suffix", "+1"}}, {{"uid", 9}, {"name", ""}}})));
}

} // namespace treasury_recorder_test
