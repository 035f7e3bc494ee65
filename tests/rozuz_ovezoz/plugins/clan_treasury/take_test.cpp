// The saved treasury sets as the timers find them, and the timers' line of a
// finished take.

#include <algorithm>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/clan_treasury/clan_treasury.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "runtime/channel.hpp"

namespace treasury_take_test
{

namespace
{

namespace ct = rozuz_ovezoz::plugins::clan_treasury;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace post_office_kinds = rozuz_ovezoz::plugins::post_office::kinds;
namespace r = ruzad_ived::plugins::timers::result;
using nlohmann::json;

// The lookup answers with one of four alternatives, and the rest of the plugin branches on which
// one it holds. No stored value at all means NoCharacter, while a value in which the id cannot be
// matched means NotFound. A matched id gives Found only if the whole set parses, otherwise
// Unreadable.
TEST(FindTreasurySet, every_shape_of_the_stored_sets_has_its_answer)
{
    EXPECT_TRUE(std::holds_alternative<ct::lookup::NoCharacter>(ct::find_treasury_set_in(std::nullopt, "a")));
    EXPECT_TRUE(std::holds_alternative<ct::lookup::NotFound>(ct::find_treasury_set_in(json::object(), "a")));
    EXPECT_TRUE(
        std::holds_alternative<ct::lookup::NotFound>(ct::find_treasury_set_in(json::parse(R"([["a","x",[]]])"), "a")))
        << "a set stored as an array is never matched";
    // Apart from the repeated "a", each row breaks one rule: "b" has a negative uid, "c" has no
    // name and "d" has a number where the complect's name belongs. Items may be stored as [uid,
    // name] pairs, as in the first row.
    const json sets = json::parse(R"([
        {"id": "a", "name": "Первый", "items": [[1, "Меч"]], "complect": null},
        {"id": "a", "name": "Второй", "items": []},
        {"id": "b", "name": "Плохой", "items": [{"uid": -1, "name": "x"}]},
        {"id": "c", "items": []},
        {"id": "d", "name": "Число", "items": [], "complect": 5}
    ])");
    const auto first = ct::find_treasury_set_in(sets, "a");
    ASSERT_TRUE(std::holds_alternative<ct::lookup::Found>(first));
    EXPECT_EQ(std::get<ct::lookup::Found>(first).set.name, "Первый") << "the first of two with one id";
    // A stored null reads as no complect, whereas the number 5 in "d" makes the whole set
    // unreadable.
    EXPECT_FALSE(std::get<ct::lookup::Found>(first).set.complect);
    const auto bad = ct::find_treasury_set_in(sets, "b");
    ASSERT_TRUE(std::holds_alternative<ct::lookup::Unreadable>(bad));
    // The name is still recovered from a set whose items fail to parse, so a message can say which
    // set is meant. Without a name the id takes its place, as "c" does below.
    EXPECT_EQ(std::get<ct::lookup::Unreadable>(bad).name, "Плохой");
    const auto nameless = ct::find_treasury_set_in(sets, "c");
    ASSERT_TRUE(std::holds_alternative<ct::lookup::Unreadable>(nameless));
    EXPECT_EQ(std::get<ct::lookup::Unreadable>(nameless).name, "c");
    EXPECT_TRUE(std::holds_alternative<ct::lookup::Unreadable>(ct::find_treasury_set_in(sets, "d")));
    // The label takes the lookup result itself, so a deleted set or an unloaded character still
    // yields text to show after the same prefix.
    EXPECT_EQ(ct::treasury_set_label(first), "Казна: Первый");
    EXPECT_EQ(ct::treasury_set_label(ct::find_treasury_set_in(sets, "z")), "Казна: (набор удалён)");
    EXPECT_EQ(ct::treasury_set_label(ct::find_treasury_set_in(std::nullopt, "z")), "Казна: (нет персонажа)");
}

// The refusal is computed from a lookup result: nullopt means the run may start, and a string is
// the reason shown to the player.
TEST(TreasurySetRunRefusal, a_run_by_hand_needs_a_readable_set_with_items)
{
    const json sets = json::parse(R"([
        {"id": "full", "name": "Боевой", "items": [[1, "Меч"]]},
        {"id": "empty", "name": "Пустой", "items": []},
        {"id": "bad", "name": "Плохой", "items": [{"uid": 1.5, "name": "x"}]}
    ])");

    // An empty set is Found by the lookup and is turned away only at this step. A stored value
    // that is not an array counts as holding no sets, so it gives the same answer as a missing id.
    // The uid 1.5 makes "bad" unreadable because a uid must be a whole number.
    const struct
    {
        std::optional<json> sets;
        std::string_view id;
        std::optional<std::string> refusal;
    } cases[] = {
        {sets, "full", std::nullopt},
        {sets, "empty", "набор «Пустой» пуст"},
        {sets, "bad", "набор не читается — запишите его заново и выберите в таймере"},
        {sets, "gone", "набор удалён"},
        {json("not a list"), "full", "набор удалён"},
        {std::nullopt, "full", "персонаж не загружен"},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(ct::treasury_set_run_refusal(ct::find_treasury_set_in(c.sets, c.id)), c.refusal) << c.id;
    }
}

// The test plays the dispatcher at the far end of the action queue and reads the flag the take put
// on its TreasuryApply action.
TEST(TakeTreasurySet, the_take_finishes_on_the_main_page_only_when_a_complect_follows)
{
    const struct
    {
        // The complect name is trimmed before it counts: " Боевой " asks for an equip step, while
        // three spaces are the same as no complect.
        std::optional<std::string> complect;
        bool then_equip;
    } cases[] = {{" Боевой ", true}, {"   ", false}, {std::nullopt, false}};

    for (const auto& c : cases)
    {
        auto [sender, receiver] = rt::unbounded_channel<rozuz_ovezoz::action_queue::QueuedAction>();
        ct::TreasuryPorts ports;
        ports.queue = std::make_shared<rozuz_ovezoz::action_queue::ActionSender>(std::move(sender));
        // Stays empty if no TreasuryApply arrives, so a lost action fails the comparison below
        // instead of passing as false.
        std::optional<bool> flag;
        // The take needs an answer to its queued action before it can report, so the answer has to
        // come from another thread. The ten second limit lets this thread end, and the join
        // return, even if nothing is ever queued.
        std::jthread dispatcher([&receiver, &flag] {
            auto action = receiver.recv_until(rt::Clock::now() + std::chrono::seconds(10));
            if (!action)
            {
                return;
            }
            if (auto* apply = std::get_if<post_office_kinds::TreasuryApply>(&*action))
            {
                // The flag is copied before the reply is sent. The reply says nothing was taken
                // and the end was not reached; this dispatcher serves a single action, so an equip
                // action queued after it would get no answer.
                flag = apply->skip_frame_reload;
                (void)apply->reply.send(
                    post_office_kinds::TreasuryOutcome{.taken = {}, .skipped = {1}, .reached = false});
            }
        });
        const auto report = ct::take_treasury_set(
            ports,
            {ct::RecordedItem{.uid = 1, .name = "Меч", .suffix = std::nullopt}},
            c.complect);
        // The join must come before flag is read: it is a plain variable written by the dispatcher
        // thread.
        dispatcher.join();
        ASSERT_TRUE(report) << report.error();
        EXPECT_EQ(flag, std::optional<bool>(c.then_equip)) << c.complect.value_or("none");
    }
}

// These three sets end inside the call, with no queue behind the ports, so the report and the log
// line must both exist once fire_treasury_set_timer returns.
TEST(FireTreasurySetTimer, a_set_that_cannot_be_taken_reports_at_once_with_its_log_line)
{
    auto sink = std::make_shared<test_support::RecordingSink>();
    rozuz_ovezoz::records::storage_health::StorageHealth health{"unused-data", "unused-second", sink};
    auto player = std::make_shared<rozuz_ovezoz::settings::PlayerSettings>("unused-players", health);
    ct::TreasuryPorts ports;
    ports.player = player;
    // Replaces the whole active player under the settings lock, with the sets placed under the
    // clan_treasury section where the plugin looks for them. The lambda returns nothing because
    // ASSERT_TRUE leaves with a bare return.
    const auto activate = [&](const json& sets) {
        auto key = rozuz_ovezoz::records::character_key::character_key("Ab12");
        ASSERT_TRUE(key);
        rozuz_ovezoz::settings::SettingsRoot root;
        root.plugins = json{{"clan_treasury", {{"sets", sets}}}}.get<rozuz_ovezoz::settings::SectionMap>();
        *rozuz_ovezoz::settings::lock_player_settings(*player) =
            rozuz_ovezoz::settings::ActivePlayer{.puid = *key, .path = {}, .root = std::move(root)};
    };
    activate(json::parse(R"([
        {"id": "empty", "name": "Пустой", "items": []},
        {"id": "bad", "name": "Плохой", "items": [{"uid": -1, "name": "x"}]}
    ])"));

    // A missing set and an empty one share the TargetGone result and the same warning. An
    // unreadable one is NotStarted, with the text a run by hand is refused with. Its expected line
    // stops at the dash, so the reason logged after it is left open.
    const struct
    {
        std::string_view id;
        std::string line;
        ruzad_ived::plugins::timers::TimerRunResult result;
    } cases[] = {
        {"gone",
         "WARN rozuz_ovezoz::plugins::timers: timers: treasury set «gone» gone or empty — disarming",
         r::TargetGone{}},
        {"empty",
         "WARN rozuz_ovezoz::plugins::timers: timers: treasury set «empty» gone or empty — disarming",
         r::TargetGone{}},
        {"bad",
         "WARN rozuz_ovezoz::plugins::timers: timers: treasury set «bad» doesn't read — ",
         r::NotStarted{"набор не читается — запишите его заново и выберите в таймере"}},
    };

    for (const auto& c : cases)
    {
        // A capture per case keeps a line logged by an earlier case from satisfying this one.
        common::log::ScopedCapture capture;
        auto [sender, receiver] = rt::unbounded_channel<ruzad_ived::plugins::timers::TimerRunReport>();
        ruzad_ived::plugins::timers::TimerRunRequest request;
        request.id = "t1";
        request.label = "Казна";
        request.used_before = 2;
        ct::fire_treasury_set_timer(ports, c.id, request, sender);
        // try_recv does not wait, which is what proves the report was sent before the call
        // returned.
        auto report = receiver.try_recv();
        ASSERT_TRUE(report) << c.id;
        // The request comes back unchanged; used_before is still 2, so a failed start is not
        // counted here.
        EXPECT_EQ(report->request, request) << c.id;
        EXPECT_EQ(report->result, c.result) << c.id;
        const auto lines = capture.lines();
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(c.line); })) << c.id;
    }
}

TEST(TreasurySetRunResult, the_line_of_a_take)
{
    // The three suffix forms matter for the skipped list: an empty suffix still prints its
    // brackets, "Щит ()", and "+1" prints as "Шлем (+1)". The padded complect name is trimmed in
    // the finished line.
    const ct::TreasurySet set{
        .id = "s",
        .name = "Набор",
        .items =
            {{.uid = 1, .name = "Меч", .suffix = std::nullopt},
             {.uid = 2, .name = "Щит", .suffix = ""},
             {.uid = 3, .name = "Шлем", .suffix = "+1"}},
        .complect = " Боевой ",
    };

    struct Case
    {
        post_office_kinds::TreasuryOutcome outcome;
        std::optional<complects_kinds::ComplectOutcome> complect;
        const char* line;
    };

    // The total is the size of the set, 3, whatever the outcome lists. In the second case the
    // skipped uids 2, 3, 3, 9 print as Щит, Шлем, Шлем: a repeat is kept and the unknown 9 is left
    // out. In the third the interruption is told once, in the take's half, and not repeated for
    // the complect. A failed complect adds its own reason after a colon.
    const Case cases[] = {
        {{.taken = {1, 2, 3}, .skipped = {}, .reached = true},
         complects_kinds::ComplectEquipped{},
         "взято 3 из 3. Комплект «Боевой» надет."},
        {{.taken = {}, .skipped = {2, 3, 3, 9}, .reached = true},
         complects_kinds::ComplectNotFound{},
         "взято 0 из 3 (пропущено: Щит (), Шлем (+1), Шлем (+1)). Комплект «Боевой» не найден."},
        {{.taken = {1}, .skipped = {2}, .reached = false},
         complects_kinds::ComplectUnavailable{"Комплект «Боевой» не надет: выдача прервана."},
         "взято 1 из 3, выдача прервана (пропущено: Щит ()). Комплект «Боевой» не надет."},
        {{.taken = {1, 2, 3}, .skipped = {}, .reached = true},
         complects_kinds::ComplectFailed{"действие сброшено (смена персонажа или выход)"},
         "взято 3 из 3. Комплект «Боевой» не надет: действие сброшено (смена персонажа или выход)."},
    };
    for (const Case& c : cases)
    {
        const auto result =
            ct::treasury_set_run_result(set, ct::TreasuryTakeReport{.complect = c.complect, .outcome = c.outcome});
        ASSERT_TRUE(std::holds_alternative<r::DoneWithNote>(result)) << c.line;
        EXPECT_EQ(std::get<r::DoneWithNote>(result).note, c.line);
    }
    const auto nothing = ct::treasury_set_run_result(
        set,
        ct::TreasuryTakeReport{
            .complect = complects_kinds::ComplectEquipped{},
            .outcome = {.taken = {}, .skipped = {1, 2, 3}, .reached = false}});
    // Nothing taken and the end not reached gives UnavailableNow, even though the report claims an
    // equipped complect. The second case above also took nothing, but it reached the end and so is
    // done with a note.
    EXPECT_TRUE(std::holds_alternative<r::UnavailableNow>(nothing)) << "nothing got going";
}

} // namespace

} // namespace treasury_take_test
