#pragma once

// The sequence runner's record in the engine context: its command channel,
// the published run, the pause, the pacing and the castle trip's locate
// state.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/sequences/sequences.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace rozuz_ovezoz::sequences
{

inline constexpr std::string_view SEQUENCES_STATE_SLOT = "rozuz_ovezoz::sequences::SequencesState";

struct SequencesRecord
{
    tasks::channels::DriverChannel<SequenceCommand> commands{"sequence command"};
    // The published {"run": …}; "SequencesState".
    locks::Mutex<rozuz_ovezoz::records::services::DriverMessage> state{
        rozuz_ovezoz::records::services::DriverMessage{{"run", nullptr}}};
    // From the start's acceptance of a run until the runner ends it.
    std::atomic<bool> running{false};
    // "sequences.pause"
    locks::Mutex<PauseState> pause{PauseState::NotPaused};
    locks::Mutex<Pacing> pacing;
    // Divides every wait of the runner; 1 in the product, tests shorten the
    // runner's clock with it.
    std::atomic<std::uint32_t> time_divisor{1};
    locks::Mutex<TripLocate> trip_locate;
};

} // namespace rozuz_ovezoz::sequences
