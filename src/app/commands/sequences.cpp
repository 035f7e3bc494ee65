#include "app/commands/sequences.hpp"

#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

namespace keldmark_lib::commands::sequences
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace control = rozuz_ovezoz::sequences::control;
namespace sq = rozuz_ovezoz::sequences;

Answer send(ManagedState& state, std::string_view name, sq::SequenceCommand message)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto sent = control::send_sequence_command(*(*engine)->ports.sequences, std::move(message));
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return nullptr;
}

Answer stop_sequence(ManagedState& state, nlohmann::json)
{
    return send(state, "stop_sequence", sq::command::Stop{});
}

Answer pause_sequence(ManagedState& state, nlohmann::json)
{
    return send(state, "pause_sequence", sq::command::Pause{});
}

Answer resume_sequence(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "resume_sequence");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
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
    if (rozuz_ovezoz::engine::idle::movement_is_busy(*ports.movement))
    {
        return std::unexpected(std::string("Персонаж ещё идёт или пьёт — дождитесь или остановите маршрут"));
    }
    if (rozuz_ovezoz::engine::idle::automation_is_busy(*ports.craft, *ports.fishing, *ports.mine))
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

Answer get_sequences_state(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "get_sequences_state");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return control::read_sequences_state(*(*engine)->ports.sequences);
}

// Hands {"sequence": …} in the model's JSON form to the start; answers once
// the runner has it.
Answer debug_run_sequence(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "debug_run_sequence";
    const auto given = args.is_object() ? args.find("sequence") : args.end();
    if (!args.is_object() || given == args.end())
    {
        return std::unexpected(std::string("debug_run_sequence: missing field `sequence`"));
    }
    auto sequence = ruzad_ived::sequence::read_action_sequence(*given);
    if (!sequence)
    {
        return std::unexpected("debug_run_sequence: " + sequence.error());
    }
    auto engine = managed::engine(state, NAME);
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

constexpr SequenceCommandEntry COMMANDS[] = {
    {"debug_run_sequence", debug_run_sequence},
    {"get_sequences_state", get_sequences_state},
    {"pause_sequence", pause_sequence},
    {"resume_sequence", resume_sequence},
    {"stop_sequence", stop_sequence},
};

} // namespace

std::span<const SequenceCommandEntry> sequence_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::sequences
