/*
 * Runs the playback loop that turns sound requests into players on an audio output.
 * run_playback_thread blocks in Loop::run, which waits for a request, opens the output when one is
 * needed, decodes the clip and stores its player in the slot of its kind. Between requests tick()
 * drops finished players and closes an idle or failed output. All state belongs to the one Loop
 * object and is touched from its thread alone, so there are no locks.
 */
#include "app/sound.hpp"

#include <array>
#include <optional>
#include <utility>

#include "common/log.hpp"

namespace keldmark_lib::sound
{

namespace
{

using notifier::cue_name;
using notifier::SOUND_TARGET;

// Exists only while a device is held. Members are destroyed in reverse order, so the players go
// before the output they play on.
struct OpenOutput
{
    std::unique_ptr<Output> output;
    // Indexed by the cue kind's numeric value, which must stay below 7; a null slot means nothing
    // of that kind is held.
    std::array<std::unique_ptr<Player>, 7> players{};
    rt::Instant idle_since{};
};

class Loop
{
public:
    explicit Loop(PlaybackPorts ports)
        : ports_(std::move(ports))
    {}

    void run(rt::Receiver<notifier::SoundRequest>& requests)
    {
        while (true)
        {
            // With an output open the wait ends after one tick so that housekeeping can run. With
            // none open there is nothing to look after, and the thread sleeps until a request
            // comes.
            auto got = open_ ? requests.recv_until(rt::Clock::now() + ports_.timing.tick) : requests.recv();
            if (!got)
            {
                if (got.error() == rt::RecvError::Timeout)
                {
                    tick();
                    continue;
                }
                // Any error other than a timeout ends the loop, and the output is released first.
                open_.reset();
                return;
            }
            if (std::holds_alternative<notifier::Stop>(*got))
            {
                stop();
                continue;
            }
            play(std::get<notifier::Play>(std::move(*got)));
        }
    }

private:
    void tick()
    {
        // run() calls this only after a timed wait, which it makes only while open_ is set, so the
        // dereference needs no check.
        if (open_->output->failed())
        {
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
            playing = playing || player != nullptr;
        }
        if (playing)
        {
            return;
        }
        if (removed)
        {
            // Idle time counts from the tick that found the last player finished, so that tick
            // does not close the output yet.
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
                player.reset();
            }
        }
    }

    bool ensure_output()
    {
        if (open_ && !open_->output->failed())
        {
            return true;
        }
        // A failed output is dropped, players included, before another is opened, so two are not
        // held at once.
        open_.reset();
        auto opened = ports_.open_output ? ports_.open_output()
                                         : std::expected<std::unique_ptr<Output>, std::string>(
                                               std::unexpected(std::string("no audio output in this build")));
        if (!opened)
        {
            if (!no_device_warned_)
            {
                common::log::warn(SOUND_TARGET, "sound: no output device ({}); dropping cues", opened.error());
            }
            // Set on each failure but logged on the first, so a run of cues without a device gives
            // one warning.
            no_device_warned_ = true;
            return false;
        }
        open_.emplace();
        open_->output = std::move(*opened);
        open_->idle_since = rt::Clock::now();
        return true;
    }

    void play(notifier::Play request)
    {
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
            // Reached with no custom file or after one failed to decode, so a bad file still gives
            // a sound.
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
                // The device did open, so a later failure to open it is worth a new warning.
                no_device_warned_ = false;
                return;
            }
            clip = std::move(*decoded);
        }
        auto player = open_->output->play(std::move(*clip));
        // The new player starts first; the old one of its kind stops after.
        std::swap(open_->players[static_cast<std::size_t>(request.kind)], player);
        player.reset();
        no_device_warned_ = false;
    }

    PlaybackPorts ports_;
    std::optional<OpenOutput> open_;
    bool no_device_warned_ = false;
};

} // namespace

void run_playback_thread(rt::Receiver<notifier::SoundRequest> requests, PlaybackPorts ports)
{
    Loop loop(std::move(ports));
    loop.run(requests);
}

notifier::PlaybackLoop playback_loop(PlaybackPorts ports)
{
    return [ports = std::move(ports)](rt::Receiver<notifier::SoundRequest> requests) mutable {
        // The ports are copied into each run, so the returned function keeps its own set and can
        // be called again.
        run_playback_thread(std::move(requests), ports);
    };
}

} // namespace keldmark_lib::sound
