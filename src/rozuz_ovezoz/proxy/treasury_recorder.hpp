#pragma once

// The clan treasury recording as the proxy feeds it: while a recording is
// armed, every item the player takes out of the clan treasury by hand (the
// game's take link passing through the proxy) is added once, named from the
// items the last treasury page listed.
//
// Thread: any; the armed flag is read without the lock, the rest under it.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "ruzad_ived/plugins/clan_treasury/clan_treasury.hpp"
#include "ruzad_ived/plugins/clan_treasury/sets.hpp"

namespace rozuz_ovezoz::proxy::treasury_recorder
{

inline constexpr std::string_view RECORDER_SLOT = "treasury.recorder";
inline constexpr std::string_view RECORDING_EVENT = "treasury:recording";

using ruzad_ived::plugins::clan_treasury::TreasuryRecording;

struct RecorderState
{
    TreasuryRecording recording;
    // The items of the last clan treasury page, by uid.
    ruzad_ived::plugins::clan_treasury::sets::LabelMap known;
};

struct TreasuryRecorder
{
    // Mirrors `recording.armed`; set by the recording's commands under the lock.
    std::atomic<bool> armed{false};
    locks::Mutex<RecorderState> state;
};

// {"armed", "name", "items": [{"uid", "name", ["suffix"]}], ["target": the set's id]};
// an absent suffix or target is left out.
[[nodiscard]] nlohmann::ordered_json recording_json(const TreasuryRecording& recording);

// A take request ("get_id=29&useaction=clan-action&addid=3&uid=N") while armed
// adds the item once and emits the recording.
void record_treasury_take(TreasuryRecorder& recorder, events::event_sink::EventSink& sink, std::string_view path);

// An item the engine took out of the treasury itself, as its link named it;
// while armed it is added once and the recording emitted.
void record_taken_item(
    TreasuryRecorder& recorder,
    events::event_sink::EventSink& sink,
    ruzad_ived::plugins::clan_treasury::RecordedItem item);

// The labels of the treasury page just seen replace the known ones, and the
// recording's items take them; the recording is emitted when one changed.
void adopt_page_labels(
    TreasuryRecorder& recorder,
    events::event_sink::EventSink& sink,
    ruzad_ived::plugins::clan_treasury::sets::LabelMap labels);

// The recording commands; each emits the recording it leaves and answers it.
// A start replaces any recording under way; its items are the target's.
TreasuryRecording start_recording(
    TreasuryRecorder& recorder,
    events::event_sink::EventSink& sink,
    std::string name,
    std::optional<ruzad_ived::plugins::clan_treasury::AppendTarget> target);
// Moves the recording out (disarmed), leaving the recorder idle.
TreasuryRecording finish_recording(TreasuryRecorder& recorder, events::event_sink::EventSink& sink);
// Drops the recording; the labels of the last treasury page stay.
TreasuryRecording cancel_recording(TreasuryRecorder& recorder, events::event_sink::EventSink& sink);
[[nodiscard]] TreasuryRecording current_recording(TreasuryRecorder& recorder);

} // namespace rozuz_ovezoz::proxy::treasury_recorder
