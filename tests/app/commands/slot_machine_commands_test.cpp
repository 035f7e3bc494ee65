// The slot machine through the real dispatcher and its driver: the checks of
// a spin request, and series that end done, disabled or cancelled, with the
// state events, the chat lines and the notice. The test answers the spins in
// place of the action queue's dispatcher.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/series.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"

namespace slot_machine_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace slot_machine_kinds = rozuz_ovezoz::plugins::slot_machine::kinds;
namespace sm = rozuz_ovezoz::plugins::slot_machine;
namespace types = ruzad_ived::plugins::slot_machine::types;
using namespace std::chrono_literals;

// A page on which either kind of spin is accepted. Tests that need a refusal build a copy with a
// single flag turned off, so that only that flag can be the cause.
const types::SlotMachinePage
    PAGE{.jackpot = "12 345", .free_vcode = "fv", .paid_vcode = "pv", .free_available = true, .enabled = true};

// A request passes from the command to the series driver, which puts spins on the action queue one
// at a time. A helper thread takes each spin, notes its time and code, and sends back an outcome;
// the driver turns outcomes into state events and log lines. Tests join that thread before reading
// what it noted, then wait for a state that has a stop, since the driver finishes on its own time.
class SlotMachine : public EngineFixture
{
protected:
    // The receiving end of the queue stays with the test as actions, which is what lets
    // answer_spins stand in for the game.
    bool keep_action_queue() override
    {
        return true;
    }

    // The base set-up goes first, because the plugin is started on the engine context it provides.
    void SetUp() override
    {
        EngineFixture::SetUp();
        rozuz_ovezoz::plugins::slot_machine_init(context());
    }

    // Passing nullopt leaves the info page open but without a slot machine on it, which is how the
    // "page not open" refusal is reached.
    void show_info_page(std::optional<types::SlotMachinePage> page = PAGE)
    {
        *rozuz_ovezoz::locks::lock_named(context().proxy_state->current_page, "test") =
            ruzad_ived::page::PageKind::Variant::Info;
        sm::store_slot_machine_page(*context().slot_machine, std::move(page));
    }

    // The value is JSON and not a bool, so that a test can also save something that is no boolean,
    // such as "no".
    void set_slot_enabled(json value)
    {
        // The order matters: the cookie identifies the player, activation makes that player's
        // settings available, and only then can a per-player section be saved.
        std::vector<std::string> cookies{"VazidOdez=4242; Path=/"};
        context().proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
        rozuz_ovezoz::settings::activation::activate_player(context());
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context().settings_data,
            *context().player_settings,
            "slot_machine",
            json{{"enabled", value}});
        ASSERT_TRUE(saved) << saved.error();
    }

    // Answers `count` spins as they come; `enabled_at` is the 1-based spin
    // whose outcome says the machine takes no more; `before` runs before
    // each answer.
    std::thread answer_spins(
        std::uint32_t count,
        std::uint32_t enabled_at = 0,
        std::function<void(std::uint32_t)> before = {})
    {
        // The thread outlives this call, so the numbers are copied and the callback is moved into
        // it. Only the fixture itself is reached by pointer, so the thread must be joined before
        // the test ends.
        return std::thread([this, count, enabled_at, before = std::move(before)] {
            for (std::uint32_t spin = 1; spin <= count; ++spin)
            {
                // The deadline lets the thread finish, and join return, when the series ends with
                // fewer spins than count.
                auto action = actions->recv_until(rt::Clock::now() + 10s);
                if (!action)
                {
                    return;
                }
                auto* slot = std::get_if<slot_machine_kinds::SlotSpin>(&*action);
                ASSERT_NE(slot, nullptr);
                // The time is taken before the reply, so the gap between two entries includes any
                // pause the driver makes between spins.
                spin_times.push_back(rt::Clock::now());
                vcodes.push_back(slot->vcode);
                if (before)
                {
                    // The driver is still waiting for this spin's outcome here, so whatever the
                    // callback does comes before the spin is counted.
                    before(spin);
                }
                // Odd spins get prize class 1 and even ones class 0, which is no win: two spins
                // give one win. Spins are numbered from 1, so the default enabled_at of 0 matches
                // none and the machine stays enabled.
                slot->reply.send(slot_machine_kinds::SpinOutcome{
                    .reels = {1, 2, 3},
                    .text = "выигрыш " + std::to_string(spin),
                    .amount_milli = 200,
                    .prize_class = static_cast<std::uint8_t>(spin % 2),
                    .note = "12 345",
                    .enabled = spin != enabled_at});
            }
        });
    }

    // Gives nullopt while no recorded state has a stop, so it can be polled until the series has
    // ended.
    std::optional<json> stopped_state()
    {
        for (const auto& payload : sink->payloads("slot_machine:state"))
        {
            const json state = json::parse(payload);
            if (!state.at("stop").is_null())
            {
                return state;
            }
        }
        return std::nullopt;
    }

    // Looks for part of a line, so the level and module in front of the text need not be known.
    bool logged(std::string_view text) const
    {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // Filled by the answering thread without a lock, so these two vectors may be read only after
    // that thread is joined.
    std::vector<rt::Instant> spin_times;
    std::vector<std::string> vcodes;
    common::log::ScopedCapture capture;
};

TEST_F(SlotMachine, a_spin_request_is_checked_in_order)
{
    struct Case
    {
        json args;
        const char* answer;
    };

    show_info_page();
    // The page allows both kinds, so these refusals come from the count alone: zero for any spins,
    // and two for a free one.
    const Case cases[] = {
        {{{"kind", "paid"}, {"count", 0}}, "error: Не указано число спинов"},
        {{{"kind", "free"}, {"count", 2}}, "error: Бесплатный спин доступен только один раз"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(call("spin_slot_machine", c.args), c.answer) << c.args.dump();
    }
    EXPECT_TRUE(call("spin_slot_machine", {{"kind", "gold"}, {"count", 1}})
                    .starts_with("error: invalid args `kind` for command `spin_slot_machine`"));

    show_info_page(types::SlotMachinePage{PAGE.jackpot, "fv", "pv", false, true});
    EXPECT_EQ(call("spin_slot_machine", {{"kind", "free"}, {"count", 1}}), "error: Бесплатный спин уже использован");
    show_info_page(types::SlotMachinePage{PAGE.jackpot, "fv", "pv", true, false});
    EXPECT_EQ(call("spin_slot_machine", {{"kind", "paid"}, {"count", 1}}), "error: Автомат не принимает спины");
    show_info_page(std::nullopt);
    EXPECT_EQ(call("spin_slot_machine", {{"kind", "paid"}, {"count", 1}}), "error: Страница слот-машины не открыта");

    show_info_page();
    // The flag is raised by hand to look like a series under way, and lowered again so that it
    // does not outlast this check.
    context().slot_machine->series_running.store(true);
    EXPECT_EQ(call("spin_slot_machine", {{"kind", "paid"}, {"count", 1}}), "error: Серия спинов уже идёт");
    context().slot_machine->series_running.store(false);
    EXPECT_FALSE(actions->try_recv().has_value()) << "no refusal queues a spin";
}

TEST_F(SlotMachine, the_settings_switch_refuses_only_a_boolean_false_and_goes_first)
{
    // The count of zero is wrong as well and no page is shown, yet the answer names the settings
    // switch, which proves it is checked first.
    set_slot_enabled(false);
    EXPECT_EQ(call("spin_slot_machine", {{"kind", "paid"}, {"count", 0}}), "error: Слот-машина отключена в настройках");
    // The string "no" is not the boolean false, so the machine counts as switched on and the spin
    // goes through.
    set_slot_enabled("no");
    show_info_page();
    auto spins = answer_spins(1);
    EXPECT_EQ(call("spin_slot_machine", {{"kind", json{{"paid", nullptr}}}, {"count", 1}}), "ok: null")
        << "the kind as a map of one name reads as that name";
    spins.join();
    // The reply to the last spin reaches the driver on another thread, so the final state may come
    // a little after the join.
    ASSERT_TRUE(test_support::wait_for([&] { return stopped_state().has_value(); }, 10s));
    EXPECT_EQ(stopped_state()->at("stop").at("reason"), "done");
}

TEST_F(SlotMachine, a_paid_series_stops_when_the_machine_says_it_takes_no_more)
{
    show_info_page();
    // Two spins are answered, and the second says the machine is no longer enabled, although five
    // were asked for.
    auto spins = answer_spins(2, 2);
    EXPECT_EQ(call("spin_slot_machine", {{"kind", "paid"}, {"count", 5}}), "ok: null");
    spins.join();
    ASSERT_TRUE(test_support::wait_for([&] { return stopped_state().has_value(); }, 10s));
    const json state = *stopped_state();
    EXPECT_EQ(state.at("stop"), json::parse(R"({"reason":"disabled"})"));
    EXPECT_EQ(state.at("done"), 2);
    EXPECT_EQ(state.at("total"), 5);
    EXPECT_EQ(state.at("wins"), 1) << "spin 2 won nothing";
    EXPECT_EQ(state.at("last").at("prize"), "nothing");
    EXPECT_EQ(state.at("last").at("enabled"), false);
    EXPECT_EQ(vcodes, (std::vector<std::string>{"pv", "pv"}));
    ASSERT_EQ(spin_times.size(), 2u);
    // The driver leaves at least a quarter of a second between one spin and the next.
    EXPECT_GE(spin_times[1] - spin_times[0], 250ms);
    EXPECT_TRUE(logged("Слот-машина: выигрыш 1"));
    EXPECT_TRUE(logged("Слот-машина: серия остановлена — автомат больше не принимает спины (закончились DNV?)."));
    EXPECT_TRUE(logged("slot machine: series ended after 2/5 spin(s) (1 win(s)) — Disabled"));
    // The flag must be down once the stop is published, or a new request would be refused as a
    // series already running.
    EXPECT_FALSE(context().slot_machine->series_running.load()) << "the next series is accepted";
    EXPECT_FALSE(actions->try_recv().has_value()) << "no third spin";
}

TEST_F(SlotMachine, a_cancel_after_three_of_ten_ends_the_series_cancelled)
{
    show_info_page();
    // The cancel is sent while spin 3 still waits for its outcome. That spin is then answered and
    // counted, so the series ends with done at 3 and asks for no fourth.
    auto spins = answer_spins(3, 0, [this](std::uint32_t spin) {
        if (spin == 3)
        {
            EXPECT_EQ(call("cancel_slot_spins"), "ok: null");
        }
    });
    EXPECT_EQ(call("spin_slot_machine", {{"kind", "paid"}, {"count", 10}}), "ok: null");
    spins.join();
    ASSERT_TRUE(test_support::wait_for([&] { return stopped_state().has_value(); }, 10s));
    const json state = *stopped_state();
    EXPECT_EQ(state.at("stop"), json::parse(R"({"reason":"cancelled"})"));
    EXPECT_EQ(state.at("done"), 3);
    EXPECT_FALSE(logged("Слот-машина: серия остановлена")) << "a cancel posts no stop line";
}

TEST_F(SlotMachine, a_cancel_while_idle_only_logs)
{
    EXPECT_EQ(call("cancel_slot_spins"), "ok: null");
    // The command answers at once and the driver writes this line later, hence the wait.
    ASSERT_TRUE(test_support::wait_for([&] { return logged("slot machine: cancel with no series running"); }, 10s));
    EXPECT_TRUE(sink->payloads("slot_machine:state").empty());
}

TEST(SlotMachinePage, a_marker_without_a_readable_state_warns_and_empties_the_slot)
{
    common::log::ScopedCapture capture;
    sm::SlotMachineRecord record;
    // A good page is stored first, so that the empty slot seen below must come from the unreadable
    // one.
    sm::store_slot_machine_page(record, PAGE);
    // The marker is there, but the call has only one argument and there is no list of actions, so
    // no state can be read from it.
    sm::on_slot_machine_page(record, "<script>var r = new Roulette(cv);</script>");
    EXPECT_FALSE(rozuz_ovezoz::locks::read_named(record.page, "test")->has_value());
    const auto lines = capture.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.find("slot machine: page marker present but state unreadable") != std::string::npos;
    }));
    // With the list and all four arguments present the page is read again, and the second action
    // becomes the paid code.
    sm::on_slot_machine_page(
        record,
        "<script>var actions = ['a1', 'b2']; var r = new Roulette(cv, '7', true, true);</script>");
    const auto stored = *rozuz_ovezoz::locks::read_named(record.page, "test");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->paid_vcode, "b2");
}

TEST(SlotSeriesStateJson, the_empty_state_and_the_stops)
{
    // The dumped text is compared, so the order of the keys is fixed too, and the absent last spin
    // and stop are written as null, not left out.
    EXPECT_EQ(types::slot_series_state_json({}).dump(), R"({"done":0,"total":0,"wins":0,"last":null,"stop":null})");
    types::SlotSeriesState failed{
        .done = 1,
        .total = 2,
        .wins = 0,
        .last = std::nullopt,
        .stop = types::SlotStop{types::SlotStop::Reason::SpinFailed, "нет"}};
    EXPECT_EQ(types::slot_series_state_json(failed).at("stop").dump(), R"({"reason":"spin_failed","message":"нет"})");
    // Only a failed spin passes its message on; the "x" given with a stale page does not appear in
    // the JSON.
    failed.stop = types::SlotStop{types::SlotStop::Reason::PageStale, "x"};
    EXPECT_EQ(types::slot_series_state_json(failed).at("stop").dump(), R"({"reason":"page_stale"})");
}

} // namespace

} // namespace slot_machine_commands_test
