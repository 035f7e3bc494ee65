// The sequence commands through the real dispatcher and the real runner: the
// state before any run, the refusals of a start, resume with nothing paused,
// and the manual actions held back while a run goes on and let through
// while it is paused.
#include <chrono>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"

namespace sequence_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using namespace std::chrono_literals;
namespace aq = rozuz_ovezoz::action_queue;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace control = rozuz_ovezoz::sequences::control;

// Carries the "error: " prefix that call puts before a refusal, so it can be compared with an
// answer directly.
constexpr std::string_view REFUSAL =
    "error: Выполняется последовательность команд — ручные действия заблокированы. Нажмите «Стоп», чтобы прервать "
    "её.";

// The single pause of 600 seconds far outlasts the 20 second waits below, so the run cannot end by
// itself in the middle of a test.
nlohmann::json waiting_sequence(const char* name = "Долгая")
{
    return {
        {"id", "test"},
        {"name", name},
        {"steps", {{{"kind", "PauseSeconds"}, {"seconds", 600}}}},
    };
}

class SequenceCommands : public EngineFixture
{
protected:
    // The queue is kept because the test of a paused run answers the queued action itself, in
    // place of the game.
    bool keep_action_queue() override
    {
        return true;
    }

    [[nodiscard]] nlohmann::json run()
    {
        return control::read_sequences_state(*context().sequences)["run"];
    }

    // The commands answer before the runner has reached the new phase, so the phase is polled for
    // up to 20 seconds. Without a run the value is null, and the object check keeps the key lookup
    // away from it.
    bool wait_phase(std::string_view phase)
    {
        return test_support::wait_for(
            [&] {
                const auto now = run();
                return now.is_object() && now["phase"] == phase;
            },
            20s);
    }
};

TEST_F(SequenceCommands, before_any_run_the_state_reads_no_run_and_nothing_is_paused)
{
    EXPECT_EQ(call("get_sequences_state"), R"(ok: {"run":null})");
    EXPECT_EQ(call("resume_sequence"), "error: Последовательность не на паузе");
}

TEST_F(SequenceCommands, a_debug_start_refuses_what_it_cannot_read_and_an_empty_sequence)
{
    EXPECT_EQ(call("debug_run_sequence"), "error: debug_run_sequence: missing field `sequence`");
    auto unknown = waiting_sequence();
    // Steps are counted from one in the error, so the first step is reported as "step 1".
    unknown["steps"] = {{{"kind", "Fly"}}};
    EXPECT_EQ(
        call("debug_run_sequence", {{"sequence", unknown}}),
        "error: debug_run_sequence: step 1: unknown variant `Fly`");
    auto empty = waiting_sequence();
    empty["steps"] = nlohmann::json::array();
    EXPECT_EQ(call("debug_run_sequence", {{"sequence", empty}}), "error: последовательность пуста");
    // Refused starts leave no trace: the state still reads as before any run.
    EXPECT_EQ(call("get_sequences_state"), R"(ok: {"run":null})");
}

// Walks one run through running, paused, running again and stopped. Each change is awaited before
// the next check, since the answers in between depend on the phase.
TEST_F(SequenceCommands, a_run_holds_manual_actions_back_until_paused_and_ends_on_stop)
{
    ASSERT_EQ(call("debug_run_sequence", {{"sequence", waiting_sequence()}}), "ok: null");
    ASSERT_TRUE(wait_phase("running"));
    // The second sequence has another name, so the final state, which still shows "Долгая", proves
    // that it did not replace the first.
    EXPECT_EQ(
        call("debug_run_sequence", {{"sequence", waiting_sequence("Вторая")}}),
        "error: последовательность уже выполняется");
    EXPECT_EQ(call("equip_complect", {{"name", "Охота"}}), REFUSAL);
    EXPECT_EQ(call("resume_sequence"), "error: Последовательность не на паузе");

    ASSERT_EQ(call("pause_sequence"), "ok: null");
    ASSERT_TRUE(wait_phase("paused"));
    // A paused run lets the player act: the complect goes to the game.
    *rozuz_ovezoz::locks::lock_named(context().proxy_state->current_page_has_inventory, "test") = true;
    // The callback plays the game: it checks the queued action and sends the reply that
    // equip_complect is waiting for. The assertion on the pointer guards the use of it in the next
    // lines.
    const std::string equipped = call_answered("equip_complect", {{"name", "Охота"}}, [](aq::QueuedAction& action) {
        auto* equip = std::get_if<complects_kinds::EquipComplect>(&action);
        ASSERT_NE(equip, nullptr);
        EXPECT_EQ(equip->name, "Охота");
        (void)equip->reply.send(complects_kinds::ComplectEquipped{});
    });
    EXPECT_NE(equipped, REFUSAL);
    EXPECT_TRUE(equipped.starts_with("ok: ")) << equipped;

    // A route shown on the map already holds the character.
    namespace ms = ruzad_ived::plugins::movement::driver::state;
    *rozuz_ovezoz::locks::write_named(context().movement->state, "test") = ms::phase::Planned{};
    // The refused resume leaves the run paused. Once the movement reads as arrived, the same
    // command goes through.
    EXPECT_EQ(call("resume_sequence"), "error: Персонаж ещё идёт или пьёт — дождитесь или остановите маршрут");
    *rozuz_ovezoz::locks::write_named(context().movement->state, "test") = ms::phase::Arrived{};
    ASSERT_EQ(call("resume_sequence"), "ok: null");
    ASSERT_TRUE(wait_phase("running"));
    // The hold on manual actions comes back with the resumed run.
    EXPECT_EQ(call("equip_complect", {{"name", "Охота"}}), REFUSAL);

    ASSERT_EQ(call("stop_sequence"), "ok: null");
    ASSERT_TRUE(wait_phase("stopped"));
    // A stopped run stays readable, with its steps as display text: PauseSeconds with 600 becomes
    // "Пауза 600 с".
    const auto state = call("get_sequences_state");
    EXPECT_TRUE(state.find(R"("name":"Долгая")") != std::string::npos) << state;
    EXPECT_TRUE(state.find(R"("steps":["Пауза 600 с"])") != std::string::npos) << state;
    // The run's members come in their own order, not sorted.
    EXPECT_TRUE(state.starts_with(R"(ok: {"run":{"sequenceId":")")) << state;
    EXPECT_TRUE(state.find(R"("phase":"stopped","detail":)") != std::string::npos) << state;
    EXPECT_TRUE(state.find(R"("quiet":false,"pauseRequested":false})") != std::string::npos) << state;
    // Stopped is not paused, so there is nothing to resume.
    EXPECT_EQ(call("resume_sequence"), "error: Последовательность не на паузе");
}

} // namespace

} // namespace sequence_commands_test
