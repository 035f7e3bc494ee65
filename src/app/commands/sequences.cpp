#include "app/commands/sequences.hpp"

#include <string>
#include <utility>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/plugins/movement/busy.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"

namespace keldmark_lib::commands::sequences
{

namespace
{

using command::Answer;
namespace control = rozuz_ovezoz::sequences::control;
namespace sq = rozuz_ovezoz::sequences;

Answer send(const declared::Call& call, sq::SequenceCommand message)
{
    auto sent = control::send_sequence_command(*call.engine->ports.sequences, std::move(message));
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return nullptr;
}

Answer stop_sequence(const declared::Call& call)
{
    return send(call, sq::command::Stop{});
}

Answer pause_sequence(const declared::Call& call)
{
    return send(call, sq::command::Pause{});
}

Answer resume_sequence(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    auto pause = control::lock_sequences_pause(*ports.sequences);
    if (*pause == sq::PauseState::NotPaused)
    {
        return std::unexpected(std::string("Последовательность не на паузе"));
    }
    if (*pause == sq::PauseState::NestedRun)
    {
        std::string name;
        const auto published = control::read_sequences_state(*ports.sequences);
        if (published["run"].is_object() && published["run"]["name"].is_string())
        {
            name = published["run"]["name"].get<std::string>();
        }
        return std::unexpected("Дождитесь окончания «" + name + "»");
    }
    if (rozuz_ovezoz::plugins::movement::busy::movement_walk_active(*ports.movement))
    {
        return std::unexpected(std::string("Персонаж ещё идёт или пьёт — дождитесь или остановите маршрут"));
    }
    if (ports.automation_busy())
    {
        return std::unexpected(std::string("Сначала остановите крафт, рыбалку или шахту"));
    }
    auto sent = control::send_sequence_command(*ports.sequences, sq::command::Resume{});
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    *pause = sq::PauseState::NotPaused;
    return nullptr;
}

Answer get_sequences_state(const declared::Call& call)
{
    // The slot keeps its members sorted; the answer lists them in the run's own order.
    const auto state = control::read_sequences_state(*call.engine->ports.sequences);
    const auto& run = state["run"];
    nlohmann::ordered_json out;
    if (!run.is_object())
    {
        out["run"] = nullptr;
        return out;
    }
    nlohmann::ordered_json members = nlohmann::ordered_json::object();
    for (const std::string_view key :
         {"sequenceId", "name", "stepIndex", "steps", "phase", "detail", "quiet", "pauseRequested"})
    {
        if (const auto found = run.find(key); found != run.end())
        {
            members[std::string(key)] = *found;
        }
    }
    out["run"] = std::move(members);
    return out;
}

// Hands {"sequence": …} in the model's JSON form to the start; answers once
// the runner has it. Its argument errors name the command, not the key, so
// it reads them itself before it asks for the engine.
Answer debug_run_sequence(const declared::Call& call)
{
    const auto given = call.args.find("sequence");
    if (given == call.args.end())
    {
        return std::unexpected(std::string("debug_run_sequence: missing field `sequence`"));
    }
    auto sequence = ruzad_ived::plugins::sequences::records::read_action_sequence(*given);
    if (!sequence)
    {
        return std::unexpected("debug_run_sequence: " + sequence.error());
    }
    auto engine = managed::engine(call.state, call.name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto started = control::start_sequence(*(*engine)->ports.sequences, std::move(*sequence), std::nullopt);
    if (!started)
    {
        return std::unexpected(std::move(started.error()));
    }
    return nullptr;
}

using declared::Needs;

constexpr declared::Command COMMANDS[] = {
    {"debug_run_sequence", Needs::Nothing, {}, debug_run_sequence},
    {"get_sequences_state", Needs::Engine, {}, get_sequences_state},
    {"pause_sequence", Needs::Engine, {}, pause_sequence},
    {"resume_sequence", Needs::Engine, {}, resume_sequence},
    {"stop_sequence", Needs::Engine, {}, stop_sequence},
};

} // namespace

std::span<const declared::Command> sequence_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::sequences
