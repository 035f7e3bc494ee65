/*
 * Plays cues from request to mixed samples. Loop takes requests off the channel, decodes a custom
 * file or the built-in clip and hands it to the output, keeping one player per kind. MixerOutput
 * converts the clip to the output format and adds it as a Voice to a Mixer, which the audio
 * stream's callback drains through pull(). The callback and the loop share the voices, so the
 * Mixer's mutex guards their position and stop flag. libsndfile decodes from a path or from
 * memory, and default_playback_ports ties these parts together.
 */
#include "app/sound/sound.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include <sndfile.h>

#include "common/log.hpp"
#include "platform/audio/audio.hpp"

namespace keldmark_lib::sound
{

namespace
{

using events::notifier::cue_name;
using events::notifier::SOUND_TARGET;

// The device and what plays on it, held together so that one reset releases both. The players are
// declared after the output and are therefore destroyed before it.
struct OpenOutput
{
    std::unique_ptr<Output> output;
    // The slot number is the cue kind's numeric value, so a new kind with a value of 7 or more
    // needs a larger array.
    std::array<std::unique_ptr<Player>, 7> players{};
    rt::Instant idle_since{};
};

class Loop
{
public:
    explicit Loop(PlaybackPorts ports)
        : ports_(std::move(ports))
    {}

    void run(rt::Receiver<events::notifier::SoundRequest>& requests)
    {
        while (true)
        {
            // The deadline is set anew for each wait, so tick() runs only after a full tick
            // without a request. While no output is open the thread blocks with no wake-ups.
            auto got = open_ ? requests.recv_until(rt::Clock::now() + ports_.timing.tick) : requests.recv();
            if (!got)
            {
                if (got.error() == rt::RecvError::Timeout)
                {
                    tick();
                    continue;
                }
                // The channel has closed. Resetting here stops the cues and frees the device
                // before the thread's function returns.
                open_.reset();
                return;
            }
            if (std::holds_alternative<events::notifier::Stop>(*got))
            {
                stop();
                continue;
            }
            play(std::get<events::notifier::Play>(std::move(*got)));
        }
    }

private:
    // Housekeeping between requests. It needs open_ to be set, which holds because run() uses the
    // timed wait only then.
    void tick()
    {
        if (open_->output->failed())
        {
            // The players belong to the failed stream and go with it; the next cue opens a new
            // output.
            open_.reset();
            return;
        }
        const auto now = rt::Clock::now();
        bool removed = false;
        bool playing = false;
        for (auto& player : open_->players)
        {
            if (player && player->finished())
            {
                player.reset();
                removed = true;
            }
            // Evaluated after the reset above, so a player that has just finished no longer counts
            // as playing.
            playing = playing || player != nullptr;
        }
        if (playing)
        {
            return;
        }
        if (removed)
        {
            // With the default timing, if the last player is found finished at second 10, idle
            // time starts there and the tick at about second 15 closes the output.
            open_->idle_since = now;
        }
        if (now - open_->idle_since >= ports_.timing.idle_close)
        {
            open_.reset();
        }
    }

    void stop()
    {
        if (open_)
        {
            for (auto& player : open_->players)
            {
                // Destroying a player stops its sound. The output itself stays open, ready for the
                // next cue.
                player.reset();
            }
        }
    }

    // Makes open_ hold a working output, or returns false, in which case play() drops the cue. A
    // device that has failed since the last cue is replaced here without waiting for a tick.
    bool ensure_output()
    {
        if (open_ && !open_->output->failed())
        {
            return true;
        }
        open_.reset();
        // An empty port counts as a missing device and takes the same path as a real failure to
        // open.
        auto opened = ports_.open_output ? ports_.open_output()
                                         : std::expected<std::unique_ptr<Output>, std::string>(
                                               std::unexpected(std::string("no audio output in this build")));
        if (!opened)
        {
            if (!no_device_warned_)
            {
                common::log::warn(SOUND_TARGET, "sound: no output device ({}); dropping cues", opened.error());
            }
            // Stays set until a later cue gets an output, so repeated cues without a device log
            // one line.
            no_device_warned_ = true;
            return false;
        }
        open_.emplace();
        open_->output = std::move(*opened);
        open_->idle_since = rt::Clock::now();
        return true;
    }

    void play(events::notifier::Play request)
    {
        // Comes before decoding, so no file is read for a cue that could not be heard.
        if (!ensure_output())
        {
            return;
        }
        std::optional<Clip> clip;
        if (request.custom_file)
        {
            auto decoded = ports_.decode_file
                               ? ports_.decode_file(*request.custom_file)
                               : std::expected<Clip, std::string>(std::unexpected(std::string("no decoder")));
            if (decoded)
            {
                clip = std::move(*decoded);
            }
            else
            {
                // Not fatal: clip stays empty, and the built-in one is tried below.
                common::log::warn(
                    SOUND_TARGET,
                    "sound: {} can't play {} ({}); playing the built-in",
                    cue_name(request.kind),
                    request.custom_file->string(),
                    decoded.error());
            }
        }
        if (!clip)
        {
            auto decoded = ports_.decode_builtin
                               ? ports_.decode_builtin(request.kind)
                               : std::expected<Clip, std::string>(std::unexpected(std::string("no built-in clip")));
            if (!decoded)
            {
                common::log::warn(
                    SOUND_TARGET,
                    "sound: decoding {} failed: {}",
                    cue_name(request.kind),
                    decoded.error());
                // The output was available for this cue, so the next failure to open one is logged
                // again.
                no_device_warned_ = false;
                return;
            }
            clip = std::move(*decoded);
        }
        auto player = open_->output->play(std::move(*clip));
        // The new player starts first; the old one of its kind stops after.
        std::swap(open_->players[static_cast<std::size_t>(request.kind)], player);
        // After the swap this holds the slot's former player, if there was one.
        player.reset();
        no_device_warned_ = false;
    }

    PlaybackPorts ports_;
    std::optional<OpenOutput> open_;
    bool no_device_warned_ = false;
};

} // namespace

void run_playback_thread(rt::Receiver<events::notifier::SoundRequest> requests, PlaybackPorts ports)
{
    Loop loop(std::move(ports));
    loop.run(requests);
}

events::notifier::PlaybackLoop playback_loop(PlaybackPorts ports)
{
    // The function owns the ports and copies them into each run, so one run does not use them up.
    return [ports = std::move(ports)](rt::Receiver<events::notifier::SoundRequest> requests) mutable {
        run_playback_thread(std::move(requests), ports);
    };
}

} // namespace keldmark_lib::sound

// ---- The real output and the decoders ----

namespace keldmark_lib::sound
{

namespace
{

namespace audio = platform::audio;

// One clip in the mix, shared by its player and the Mixer. The samples are filled in before the
// voice is added and are not changed afterwards; position and stopped are touched only under the
// Mixer's mutex.
struct Voice
{
    std::vector<float> frames; // interleaved, OUTPUT_CHANNELS, OUTPUT_RATE
    // Counts single samples, not frames: after 480 stereo frames it stands at 960.
    std::size_t position = 0;
    bool stopped = false;
};

// Sums the active voices into the stream's buffer. The loop thread adds, stops and queries voices
// while the stream's callback pulls, so each method takes the mutex.
class Mixer
{
public:
    void pull(std::span<float> out)
    {
        std::lock_guard lock(mutex_);
        for (const auto& voice : voices_)
        {
            const std::size_t left = voice->frames.size() - voice->position;
            // A voice near its end fills only part of the buffer: with 300 samples left and 1024
            // wanted, it adds 300 and leaves the rest as it was.
            const std::size_t count = std::min(left, out.size());
            for (std::size_t i = 0; i < count; ++i)
            {
                // Adds to what the buffer already holds, so the samples must start at zero for the
                // first voice. The sum is held within full scale: 0.8 plus 0.5 becomes 1.0.
                out[i] = std::clamp(out[i] + voice->frames[voice->position + i], -1.0F, 1.0F);
            }
            voice->position += count;
        }
        // Erasing waits until the loop over voices_ is over, since removing entries inside it
        // would invalidate the iteration.
        std::erase_if(voices_, [](const auto& voice) {
            return voice->stopped || voice->position >= voice->frames.size();
        });
    }

    void add(std::shared_ptr<Voice> voice)
    {
        std::lock_guard lock(mutex_);
        voices_.push_back(std::move(voice));
    }

    bool finished(const Voice& voice)
    {
        std::lock_guard lock(mutex_);
        // True once the last sample has been handed to the stream, which can be slightly before it
        // is heard. An empty voice is finished from the start.
        return voice.stopped || voice.position >= voice.frames.size();
    }

    void stop(Voice& voice)
    {
        std::lock_guard lock(mutex_);
        // Only sets the flag; pull() is the one place that takes voices off the list.
        voice.stopped = true;
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Voice>> voices_;
};

// The loop's handle on one voice. It shares ownership of the mixer and the voice, so its
// destructor can still reach both if the output has gone or the mixer has already dropped the
// voice.
class MixerPlayer final : public Player
{
public:
    MixerPlayer(std::shared_ptr<Mixer> mixer, std::shared_ptr<Voice> voice)
        : mixer_(std::move(mixer))
        , voice_(std::move(voice))
    {}

    ~MixerPlayer() override
    {
        mixer_->stop(*voice_);
    }

    bool finished() const override
    {
        return mixer_->finished(*voice_);
    }

private:
    std::shared_ptr<Mixer> mixer_;
    std::shared_ptr<Voice> voice_;
};

// The clip at the output's rate and channel count (linear interpolation).
std::vector<float> to_output(const Clip& clip)
{
    // A channel count of 0 is read as 1, which avoids a division by zero below. An incomplete last
    // frame is cut off by the integer division.
    const unsigned channels = std::max(clip.channels, 1U);
    const std::size_t in_frames = clip.samples.size() / channels;
    if (in_frames == 0 || clip.rate == 0)
    {
        return {};
    }
    // Input frames per output frame. A clip at half the output rate gives 0.5, so 100 input frames
    // become 200 output frames.
    const double step = static_cast<double>(clip.rate) / audio::OUTPUT_RATE;
    const auto out_frames = static_cast<std::size_t>(static_cast<double>(in_frames) / step);
    std::vector<float> out(out_frames * audio::OUTPUT_CHANNELS);
    auto sample = [&](std::size_t frame, unsigned channel) {
        // A channel the clip lacks takes its last one, so mono is copied to each output channel.
        // Clip channels beyond the output's count are not used.
        return clip.samples[frame * channels + std::min(channel, channels - 1)];
    };
    for (std::size_t i = 0; i < out_frames; ++i)
    {
        const double at = static_cast<double>(i) * step;
        // With step 0.5, output frame 3 lies at 1.5 and mixes frames 1 and 2 in equal parts. At
        // 99.5 of 100 frames both indices are held to 99, so the last frame is repeated and
        // nothing past the end is read.
        const auto first = std::min(static_cast<std::size_t>(at), in_frames - 1);
        const auto second = std::min(first + 1, in_frames - 1);
        const auto part = static_cast<float>(at - static_cast<double>(first));
        for (unsigned c = 0; c < audio::OUTPUT_CHANNELS; ++c)
        {
            out[i * audio::OUTPUT_CHANNELS + c] = sample(first, c) * (1.0F - part) + sample(second, c) * part;
        }
    }
    return out;
}

class MixerOutput final : public Output
{
public:
    MixerOutput(std::shared_ptr<Mixer> mixer, std::unique_ptr<audio::OutputStream> stream)
        : mixer_(std::move(mixer))
        , stream_(std::move(stream))
    {}

    std::unique_ptr<Player> play(Clip clip) override
    {
        auto voice = std::make_shared<Voice>();
        voice->frames = to_output(clip);
        // The samples must be complete by now, as the callback may pull from the voice as soon as
        // it is added.
        mixer_->add(voice);
        return std::make_unique<MixerPlayer>(mixer_, std::move(voice));
    }

    bool failed() const override
    {
        return stream_->failed();
    }

private:
    std::shared_ptr<Mixer> mixer_;
    // Declared last: it goes first, ending the render thread before the mixer.
    std::unique_ptr<audio::OutputStream> stream_;
};

// A read cursor over bytes owned by someone else, passed to libsndfile's callbacks as their user
// data. The bytes must outlive the open handle.
struct MemorySource
{
    std::string_view bytes;
    sf_count_t position = 0;
};

sf_count_t memory_length(void* data)
{
    return static_cast<sf_count_t>(static_cast<MemorySource*>(data)->bytes.size());
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* data)
{
    auto* source = static_cast<MemorySource*>(data);
    const auto size = static_cast<sf_count_t>(source->bytes.size());
    sf_count_t next = whence == SEEK_SET ? offset : whence == SEEK_CUR ? source->position + offset : size + offset;
    // Keeps position between 0 and the size, which memory_read relies on for a remaining length
    // that is not negative. Seeking to 150 in 100 bytes lands on 100, where a read returns 0.
    source->position = std::clamp<sf_count_t>(next, 0, size);
    return source->position;
}

sf_count_t memory_read(void* out, sf_count_t count, void* data)
{
    auto* source = static_cast<MemorySource*>(data);
    const auto size = static_cast<sf_count_t>(source->bytes.size());
    const sf_count_t taken = std::clamp<sf_count_t>(count, 0, size - source->position);
    if (taken > 0)
    {
        std::memcpy(out, source->bytes.data() + source->position, static_cast<std::size_t>(taken));
    }
    source->position += taken;
    return taken;
}

sf_count_t memory_write(const void*, sf_count_t, void*)
{
    // The source is read-only, so no bytes are ever taken.
    return 0;
}

sf_count_t memory_tell(void* data)
{
    return static_cast<MemorySource*>(data)->position;
}

using SndFile = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

// Reads an opened file into a Clip and takes ownership of the handle, which is closed on every way
// out. The caller must not close it as well.
std::expected<Clip, std::string> read_all(SNDFILE* raw, const SF_INFO& info)
{
    SndFile file(raw, sf_close);
    if (info.channels <= 0 || info.samplerate <= 0)
    {
        return std::unexpected(std::string("no audio track"));
    }
    Clip clip;
    clip.channels = static_cast<unsigned>(info.channels);
    clip.rate = static_cast<unsigned>(info.samplerate);
    // The limit in frames, so a long file is not read to its end: 60 seconds at 44100 Hz are
    // 2,646,000 frames. The cast comes first so that the product is computed in the wider type.
    const sf_count_t most = static_cast<sf_count_t>(MAX_CUE_SECONDS) * info.samplerate;
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t total = 0;
    while (total < most)
    {
        // Counts frames, not samples: 4096 stereo frames fill 8192 floats, which is why the
        // block's size and the copy below multiply by the channel count.
        const sf_count_t got = sf_readf_float(file.get(), block.data(), 4096);
        if (got <= 0)
        {
            // Ends the read at the end of the file or when no more can be decoded; what was read
            // before is kept.
            break;
        }
        clip.samples.insert(clip.samples.end(), block.begin(), block.begin() + got * info.channels);
        total += got;
    }
    if (clip.samples.empty())
    {
        return std::unexpected(std::string("no samples decoded"));
    }
    return clip;
}

} // namespace

std::expected<Clip, std::string> decode_bytes(std::string_view bytes)
{
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    // Lives on this stack frame while libsndfile holds its address. That works because read_all
    // closes the handle before this function returns.
    MemorySource source{bytes, 0};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &source);
    if (file == nullptr)
    {
        // With no handle to ask, the null argument fetches the error of the failed open.
        return std::unexpected(std::string(sf_strerror(nullptr)));
    }
    return read_all(file, info);
}

std::expected<Clip, std::string> decode_sound_file(const std::filesystem::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
    {
        return std::unexpected(std::string(sf_strerror(nullptr)));
    }
    return read_all(file, info);
}

// Builds the ports used with a real device. Each opening makes a new mixer, so no voices carry
// over from an earlier output.
PlaybackPorts default_playback_ports(
    std::function<std::optional<std::string_view>(events::notifier::CueKind kind)> builtin)
{
    return PlaybackPorts{
        .open_output = []() -> std::expected<std::unique_ptr<Output>, std::string> {
            auto mixer = std::make_shared<Mixer>();
            // The callback holds its own reference to the mixer, which therefore lives as long as
            // the stream can call it.
            auto stream = audio::open_default_output(
                [mixer](std::span<float> frames) { mixer->pull(frames); },
                [](const std::string& error) {
                    common::log::warn(events::notifier::SOUND_TARGET, "sound: output stream error: {}", error);
                });
            if (!stream)
            {
                return std::unexpected(std::move(stream.error()));
            }
            return std::make_unique<MixerOutput>(std::move(mixer), std::move(*stream));
        },
        .decode_file = decode_sound_file,
        .decode_builtin = [builtin =
                               std::move(builtin)](events::notifier::CueKind kind) -> std::expected<Clip, std::string> {
            // An empty function and a kind without a clip both end in the same error, which the
            // loop logs before dropping the cue.
            const auto bytes = builtin ? builtin(kind) : std::nullopt;
            if (!bytes)
            {
                return std::unexpected(std::string("no built-in clip in this build"));
            }
            return decode_bytes(*bytes);
        },
        .timing = {},
    };
}

} // namespace keldmark_lib::sound
