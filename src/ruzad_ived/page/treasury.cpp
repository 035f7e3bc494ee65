#include "ruzad_ived/page/treasury.hpp"

#include <algorithm>

namespace ruzad_ived::page::treasury
{

using plugins::clan_treasury::RecordedItem;
using plugins::clan_treasury::TreasuryRecording;

std::optional<TreasuryRecording> treasury_recording_add(TreasuryRecording& recording, RecordedItem item)
{
    if (!recording.armed || std::ranges::find(recording.items, item.uid, &RecordedItem::uid) != recording.items.end())
    {
        return std::nullopt;
    }
    recording.items.push_back(std::move(item));
    return recording;
}

void reset_treasury_recording(TreasuryRecording& recording)
{
    recording = TreasuryRecording{};
}

} // namespace ruzad_ived::page::treasury
