#pragma once

// The "kd-sound" thread's loop: it owns the audio output, opens it for the
// first cue, puts each cue's player in its kind's slot (a new cue of a kind
// cuts the old one, other kinds sound together) and closes the output once
// every slot has been empty for five seconds. Without an output device it
// warns once and drops cues until one opens. The output, the decoders and the
// timing come in through `PlaybackPorts`, so tests run it on fakes.
//
// Thread: `run_playback_thread` on the "kd-sound" thread only.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/events/notifier.hpp"

namespace keldmark_lib::sound
{

// Decoded audio, interleaved.
struct Clip
{
    std::vector<float> samples;
    unsigned channels = 1;
    unsigned rate = 44100;
};

// One cue sounding on the output; dropping it stops the sound at once.
class Player
{
public:
    virtual ~Player() = default;
    [[nodiscard]] virtual bool finished() const = 0;
};

// An open output stream with its mixer; dropping it releases the device.
class Output
{
public:
    virtual ~Output() = default;
    // Starts the clip at once, mixed with whatever else plays.
    [[nodiscard]] virtual std::unique_ptr<Player> play(Clip clip) = 0;
    // Set by the stream's error callback (the device went away).
    [[nodiscard]] virtual bool failed() const = 0;
};

struct PlaybackTiming
{
    // The housekeeping tick while an output is open.
    std::chrono::milliseconds tick{1000};
    // How long every slot stays empty before the output closes.
    std::chrono::milliseconds idle_close{5000};
};

struct PlaybackPorts
{
    std::function<std::expected<std::unique_ptr<Output>, std::string>()> open_output;
    std::function<std::expected<Clip, std::string>(const std::filesystem::path& file)> decode_file;
    std::function<std::expected<Clip, std::string>(events::notifier::CueKind kind)> decode_builtin;
    PlaybackTiming timing{};
};

// Runs until the channel closes; then drops the output, which stops every cue.
void run_playback_thread(rt::Receiver<events::notifier::SoundRequest> requests, PlaybackPorts ports);

// Decodes a sound (MP3, WAV, Ogg, FLAC) held in memory; `hint` is the
// extension, used only in the error text. At most MAX_CUE_SECONDS are kept.
inline constexpr unsigned MAX_CUE_SECONDS = 60;
[[nodiscard]] std::expected<Clip, std::string> decode_bytes(std::string_view bytes);
[[nodiscard]] std::expected<Clip, std::string> decode_sound_file(const std::filesystem::path& file);

// The real output (the platform's default stream, mixed here) and decoders;
// `builtin` gives the compiled-in clip of a kind, or none in a build without clips.
[[nodiscard]] PlaybackPorts default_playback_ports(
    std::function<std::optional<std::string_view>(events::notifier::CueKind kind)> builtin);

// The compiled-in clip of a kind (the stand-ins of data/sounds unless the
// build names other files).
[[nodiscard]] std::optional<std::string_view> builtin_clip(events::notifier::CueKind kind);

// The loop over `ports`, for the notifier.
[[nodiscard]] events::notifier::PlaybackLoop playback_loop(PlaybackPorts ports);

} // namespace keldmark_lib::sound
