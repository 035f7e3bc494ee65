#pragma once

// Keeping the treasury recording as items are taken out of the treasury.
// The caller owns the recording and serialises the calls.

#include <optional>

#include "ruzad_ived/plugins/clan_treasury.hpp"

namespace ruzad_ived::page::treasury
{

// Adds the item unless the recording is off or already holds its uid; the
// whole recording after the change, for the caller's state event, or
// absent when nothing changed.
[[nodiscard]] std::optional<plugins::clan_treasury::TreasuryRecording> treasury_recording_add(
    plugins::clan_treasury::TreasuryRecording& recording,
    plugins::clan_treasury::RecordedItem item);

// Off, unnamed, empty, no target.
void reset_treasury_recording(plugins::clan_treasury::TreasuryRecording& recording);

} // namespace ruzad_ived::page::treasury
