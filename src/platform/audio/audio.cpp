#include "platform/audio/audio.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace platform::audio
{

namespace
{

// About 23 ms of sound per write: short enough that a new cue starts promptly.
constexpr std::size_t FRAMES_PER_WRITE = 1024;

class PulseStream final : public OutputStream
{
public:
    PulseStream(pa_simple* stream, Pull pull, OnError on_error)
        : stream_(stream)
        , pull_(std::move(pull))
        , on_error_(std::move(on_error))
        , thread_([this] { render(); })
    {}

    ~PulseStream() override
    {
        stop_.store(true);
        thread_.join();
        pa_simple_free(stream_);
    }

    bool failed() const override
    {
        return failed_.load();
    }

private:
    void render() noexcept
    {
        pthread_setname_np(pthread_self(), "kd-sound-out");
        std::vector<float> buffer(FRAMES_PER_WRITE * OUTPUT_CHANNELS);
        while (!stop_.load() && !failed_.load())
        {
            std::fill(buffer.begin(), buffer.end(), 0.0F);
            try
            {
                pull_(buffer);
            }
            catch (const std::exception&)
            {
                std::fill(buffer.begin(), buffer.end(), 0.0F);
            }
            int error = 0;
            if (pa_simple_write(stream_, buffer.data(), buffer.size() * sizeof(float), &error) < 0)
            {
                failed_.store(true);
                try
                {
                    if (on_error_)
                    {
                        on_error_(pa_strerror(error));
                    }
                }
                catch (const std::exception&)
                {}
            }
        }
    }

    pa_simple* stream_;
    Pull pull_;
    OnError on_error_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

} // namespace

std::expected<std::unique_ptr<OutputStream>, std::string> open_default_output(Pull pull, OnError on_error)
{
    const pa_sample_spec spec{.format = PA_SAMPLE_FLOAT32LE, .rate = OUTPUT_RATE, .channels = OUTPUT_CHANNELS};
    int error = 0;
    pa_simple* stream =
        pa_simple_new(nullptr, "Keldmark", PA_STREAM_PLAYBACK, nullptr, "cues", &spec, nullptr, nullptr, &error);
    if (stream == nullptr)
    {
        return std::unexpected(std::string(pa_strerror(error)));
    }
    try
    {
        return std::make_unique<PulseStream>(stream, std::move(pull), std::move(on_error));
    }
    catch (const std::exception& e)
    {
        pa_simple_free(stream);
        return std::unexpected(std::string(e.what()));
    }
}

} // namespace platform::audio
