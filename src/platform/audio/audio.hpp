#pragma once

// The default audio output: one PulseAudio stream (simple API) in float
// samples, fed by a render thread of its own that pulls each buffer from the
// caller's mixer. Opening fails without a sound server.
//
// Thread: open and drop on any one thread; `pull` runs on the render thread.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace platform::audio
{

inline constexpr unsigned OUTPUT_RATE = 44100;
inline constexpr unsigned OUTPUT_CHANNELS = 2;

// Fills the interleaved frames (OUTPUT_CHANNELS samples each) with what plays now.
using Pull = std::function<void(std::span<float> frames)>;
// Called once from the render thread when the stream fails.
using OnError = std::function<void(const std::string& error)>;

class OutputStream
{
public:
    virtual ~OutputStream() = default;
    // Set once the stream reported an error.
    [[nodiscard]] virtual bool failed() const = 0;
};

[[nodiscard]] std::expected<std::unique_ptr<OutputStream>, std::string> open_default_output(
    Pull pull,
    OnError on_error);

} // namespace platform::audio
