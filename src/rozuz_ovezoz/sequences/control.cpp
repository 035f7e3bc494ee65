/*
 * Decides whether a sequence may start and keeps the flags behind that answer. One atomic exchange
 * on `running` claims the runner, and the pause value lets a quiet sequence nest inside a paused
 * run. Accepted starts travel over the command channel, and a paused run that stops empties that
 * channel under the same pause lock the nested start takes. The published state is a JSON copy
 * behind its own lock, written before its event goes out.
 */
#include "rozuz_ovezoz/sequences/control.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"

namespace rozuz_ovezoz::sequences::control
{

namespace
{

using rozuz_ovezoz::sequences::SEQUENCES_STATE_SLOT;
using rozuz_ovezoz::sequences::SequencesRecord;

constexpr std::string_view STATE_EVENT = "sequences:state";

std::string published_name(SequencesRecord& sequences)
{
    // "run" is null while nothing is published, so its type is checked before the lookup; without
    // a name the result is an empty string.
    const auto state = read_sequences_state(sequences);
    const auto run = state.find("run");
    if (run != state.end() && run->is_object() && run->contains("name") && (*run)["name"].is_string())
    {
        return (*run)["name"].get<std::string>();
    }
    return {};
}

} // namespace

locks::MutexGuard<PauseState> lock_sequences_pause(SequencesRecord& sequences)
{
    return locks::lock_named(sequences.pause, PAUSE_SLOT);
}

std::expected<void, std::string> send_sequence_command(SequencesRecord& sequences, SequenceCommand command)
{
    return events::event_sender::try_send_event(sequences.commands.sender, std::move(command));
}

std::expected<void, std::string> start_sequence(
    SequencesRecord& sequences,
    ActionSequence sequence,
    std::optional<DoneReply> done)
{
    // This comes before `running` is claimed, so the refusal has nothing to roll back.
    if (sequence.steps.empty())
    {
        return std::unexpected(std::string("последовательность пуста"));
    }
    bool idle = false;
    // The exchange tests and claims in one step, so of two simultaneous starts only one gets
    // through. The flag is up before the command is sent: a run still waiting in the channel
    // already keeps others out.
    if (sequences.running.compare_exchange_strong(idle, true))
    {
        auto sent =
            send_sequence_command(sequences, command::Run{.sequence = std::move(sequence), .done = std::move(done)});
        // With no run queued, nobody else would clear the flag, and later starts would be refused.
        if (!sent)
        {
            sequences.running.store(false);
        }
        return sent;
    }
    // Held over the check, the send and the change of state, so a second quiet start finds
    // NestedRun and is refused.
    auto pause = lock_sequences_pause(sequences);
    if (*pause == PauseState::Paused)
    {
        if (sequence.quiet)
        {
            auto sent = send_sequence_command(
                sequences,
                command::Run{.sequence = std::move(sequence), .done = std::move(done)});
            // The state changes only after a successful send; a failed one leaves Paused, and
            // another quiet start may try again.
            if (sent)
            {
                *pause = PauseState::NestedRun;
            }
            return sent;
        }
        return std::unexpected(fmt::format("«{}» на паузе — продолжите или остановите её", published_name(sequences)));
    }
    return std::unexpected(std::string("последовательность уже выполняется"));
}

std::optional<std::string> refuse_while_sequence_runs(SequencesRecord& sequences)
{
    if (!sequences.running.load())
    {
        return std::nullopt;
    }
    // NestedRun is not Paused, so manual actions are refused again while a nested sequence runs.
    if (*lock_sequences_pause(sequences) == PauseState::Paused)
    {
        return std::nullopt;
    }
    return std::string(REFUSAL_TEXT);
}

nlohmann::json read_sequences_state(SequencesRecord& sequences)
{
    nlohmann::json state = *locks::lock_named(sequences.state, SEQUENCES_STATE_SLOT);
    // Anything without a "run" member reads as the idle state, so callers can rely on the key.
    if (!state.is_object() || !state.contains("run"))
    {
        return nlohmann::json{{"run", nullptr}};
    }
    return state;
}

void publish_sequences_state(const ports::SequencePorts& ports, const SequenceRun& run)
{
    const auto payload = state_json(run);
    *locks::lock_named(ports.sequences->state, SEQUENCES_STATE_SLOT) = nlohmann::json(payload);
    // The state lock is already released here, and a listener that reads the state back finds this
    // payload or a newer one.
    events::event_sink::emit_event(*ports.sink, STATE_EVENT, payload);
}

void post_line(const ports::SequencePorts& ports, std::string_view text, std::uint8_t kind)
{
    ports.post_chat_line(text, kind);
}

void post_alert_line(const ports::SequencePorts& ports, std::string_view text, std::uint8_t kind)
{
    ports.post_alert_line(text, kind);
}

void reject_queued_sequence(const ports::SequencePorts& ports, const ActionSequence& sequence)
{
    common::log::warn(LOG_TARGET, "sequence: «{}» rejected — another sequence is running", sequence.name);
    post_alert_line(
        ports,
        fmt::format("Последовательность «{}» не запущена: уже выполняется другая.", sequence.name),
        sequence.chat_kind);
}

void drain_sequence_commands(const ports::SequencePorts& ports, rt::Receiver<SequenceCommand>& commands)
{
    // The chat lines pass the chat pipeline, so they wait until the lock is free.
    std::vector<ActionSequence> refused;
    {
        // Emptying the channel and clearing the pause share one lock hold. A quiet start either
        // queued its Run earlier and is refused here, or comes later and no longer finds Paused.
        auto pause = lock_sequences_pause(*ports.sequences);
        while (auto next = commands.try_recv())
        {
            if (auto* run = std::get_if<command::Run>(&*next))
            {
                refused.push_back(std::move(run->sequence));
            }
        }
        *pause = PauseState::NotPaused;
    }
    for (const auto& sequence : refused)
    {
        reject_queued_sequence(ports, sequence);
    }
}

} // namespace rozuz_ovezoz::sequences::control
