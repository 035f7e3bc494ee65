#pragma once

// The sequence runner: one task that performs the action sequences it is
// sent, one at a time, step by step, with pause, resume and stop, and reports
// the end of every run in the log, the chat, the run record and notices.
//
// Thread: its own task.

#include "rozuz_ovezoz/sequences/ports.hpp"
#include "rozuz_ovezoz/sequences/sequences.hpp"
#include "runtime/channel.hpp"

namespace rozuz_ovezoz::sequences::runner
{

// Serves "sequence command" until the channel closes or the engine stops.
void run_sequence_runner(ports::SequencePorts ports, rt::Receiver<SequenceCommand> commands);

} // namespace rozuz_ovezoz::sequences::runner
