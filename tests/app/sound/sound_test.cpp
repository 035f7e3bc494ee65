#include "app/sound/sound.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/log.hpp"
#include "support/test_server.hpp"

namespace sound_test
{

namespace
{

namespace sound = keldmark_lib::sound;
namespace notifier = keldmark_lib::events::notifier;
using notifier::CueKind;
using namespace std::chrono_literals;

// What the fake output saw: each player by its clip's first sample (the cue
// index), and whether it still sounds.
struct Stage
{
    std::mutex mutex;
    int opens = 0;
    int refused_opens = 0;
    int closes = 0;
    std::vector<std::pair<int, std::shared_ptr<std::atomic<bool>>>> players; // cue, sounding
    std::atomic<bool> finish_all{false};
    bool device = true;
};

class FakePlayer final : public sound::Player
{
public:
    FakePlayer(Stage& stage, std::shared_ptr<std::atomic<bool>> sounding)
        : stage_(stage)
        , sounding_(std::move(sounding))
    {}

    ~FakePlayer() override
    {
        sounding_->store(false);
    }

    bool finished() const override
    {
        return stage_.finish_all.load();
    }

private:
    Stage& stage_;
    std::shared_ptr<std::atomic<bool>> sounding_;
};

class FakeOutput final : public sound::Output
{
public:
    explicit FakeOutput(Stage& stage)
        : stage_(stage)
    {}

    ~FakeOutput() override
    {
        std::lock_guard lock(stage_.mutex);
        ++stage_.closes;
    }

    std::unique_ptr<sound::Player> play(sound::Clip clip) override
    {
        auto sounding = std::make_shared<std::atomic<bool>>(true);
        std::lock_guard lock(stage_.mutex);
        stage_.players.emplace_back(static_cast<int>(clip.samples.at(0)), sounding);
        return std::make_unique<FakePlayer>(stage_, sounding);
    }

    bool failed() const override
    {
        return false;
    }

private:
    Stage& stage_;
};

sound::PlaybackPorts fake_ports(Stage& stage)
{
    return sound::PlaybackPorts{
        .open_output = [&stage]() -> std::expected<std::unique_ptr<sound::Output>, std::string> {
            std::lock_guard lock(stage.mutex);
            if (!stage.device)
            {
                ++stage.refused_opens;
                return std::unexpected(std::string("Connection refused"));
            }
            ++stage.opens;
            return std::make_unique<FakeOutput>(stage);
        },
        .decode_file = [](const std::filesystem::path& file) -> std::expected<sound::Clip, std::string> {
            return std::unexpected("can't open " + file.filename().string());
        },
        .decode_builtin = [](CueKind kind) -> std::expected<sound::Clip, std::string> {
            return sound::Clip{.samples = {static_cast<float>(kind)}, .channels = 1, .rate = 8000};
        },
        .timing = {.tick = 20ms, .idle_close = 100ms},
    };
}

struct Running
{
    explicit Running(sound::PlaybackPorts ports)
    {
        auto [tx, rx] = rt::unbounded_channel<notifier::SoundRequest>();
        sender.emplace(std::move(tx));
        thread = std::thread([rx = std::move(rx), ports = std::move(ports)]() mutable {
            sound::run_playback_thread(std::move(rx), std::move(ports));
        });
    }

    ~Running()
    {
        sender.reset();
        thread.join();
    }

    void play(CueKind kind, std::optional<std::filesystem::path> file = std::nullopt)
    {
        ASSERT_TRUE(sender->send(notifier::SoundRequest(notifier::Play{.custom_file = std::move(file), .kind = kind})));
    }

    std::optional<rt::Sender<notifier::SoundRequest>> sender;
    std::thread thread;
};

TEST(SoundPlayback, a_cue_cuts_its_own_kind_and_sounds_beside_the_others)
{
    Stage stage;
    {
        Running running(fake_ports(stage));
        running.play(CueKind::Boss);
        running.play(CueKind::Dig);
        running.play(CueKind::Boss);
        ASSERT_TRUE(test_support::wait_for([&] {
            std::lock_guard lock(stage.mutex);
            return stage.players.size() == 3;
        }));
        std::lock_guard lock(stage.mutex);
        EXPECT_EQ(stage.opens, 1);
        EXPECT_FALSE(stage.players[0].second->load()); // the first boss, cut
        EXPECT_TRUE(stage.players[1].second->load());  // dig plays on
        EXPECT_TRUE(stage.players[2].second->load());
    }
    // A closed queue ends the thread and stops every cue.
    EXPECT_FALSE(stage.players[2].second->load());
    EXPECT_EQ(stage.closes, 1);
}

TEST(SoundPlayback, a_stop_silences_every_cue)
{
    Stage stage;
    Running running(fake_ports(stage));
    running.play(CueKind::Trash);
    running.play(CueKind::Dig);
    ASSERT_TRUE(test_support::wait_for([&] {
        std::lock_guard lock(stage.mutex);
        return stage.players.size() == 2;
    }));
    ASSERT_TRUE(running.sender->send(notifier::SoundRequest(notifier::Stop{})));
    EXPECT_TRUE(
        test_support::wait_for([&] { return !stage.players[0].second->load() && !stage.players[1].second->load(); }));
}

TEST(SoundPlayback, the_output_closes_the_idle_time_after_the_tick_that_found_the_last_cue_ended)
{
    Stage stage;
    Running running(fake_ports(stage));
    running.play(CueKind::Trash);
    ASSERT_TRUE(test_support::wait_for([&] {
        std::lock_guard lock(stage.mutex);
        return stage.players.size() == 1;
    }));
    const auto ended = std::chrono::steady_clock::now();
    stage.finish_all.store(true);
    ASSERT_TRUE(test_support::wait_for([&] {
        std::lock_guard lock(stage.mutex);
        return stage.closes == 1;
    }));
    // Not before the idle time (100 ms) from that tick; the wait above bounds
    // how late, generously for a loaded machine.
    EXPECT_GE(std::chrono::steady_clock::now() - ended, 100ms);
    std::lock_guard lock(stage.mutex);
    EXPECT_EQ(stage.opens, 1);
}

TEST(SoundPlayback, without_a_device_one_warning_then_silence_until_one_opens)
{
    common::log::ScopedCapture capture;
    Stage stage;
    stage.device = false;
    Running running(fake_ports(stage));
    running.play(CueKind::Captcha);
    running.play(CueKind::Error);
    running.play(CueKind::Private, "/nowhere/x.mp3");
    // All three cues meet no device before one appears.
    ASSERT_TRUE(test_support::wait_for([&] {
        std::lock_guard lock(stage.mutex);
        return stage.refused_opens == 3;
    }));
    {
        std::lock_guard lock(stage.mutex);
        stage.device = true;
    }
    running.play(CueKind::Private, "/nowhere/x.mp3");
    ASSERT_TRUE(test_support::wait_for([&] {
        std::lock_guard lock(stage.mutex);
        return stage.players.size() == 1;
    }));
    std::vector<std::string> lines;
    for (const auto& record : capture.sink().records_for(notifier::SOUND_TARGET))
    {
        lines.push_back(record.text);
    }
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "sound: no output device (Connection refused); dropping cues",
            "sound: private can't play /nowhere/x.mp3 (can't open x.mp3); playing the built-in"}));
    // The built-in private cue played.
    EXPECT_EQ(stage.players[0].first, 0);
}

TEST(SoundPlayback, this_build_without_an_output_warns_once)
{
    common::log::ScopedCapture capture;
    {
        Running running(sound::PlaybackPorts{});
        running.play(CueKind::Boss);
        running.play(CueKind::Boss);
    }
    std::vector<std::string> lines;
    for (const auto& record : capture.sink().records_for(notifier::SOUND_TARGET))
    {
        lines.push_back(record.text);
    }
    EXPECT_EQ(
        lines,
        std::vector<std::string>{"sound: no output device (no audio output in this build); dropping cues"});
}

} // namespace

namespace
{

// A mono 16-bit PCM WAV of the given samples.
std::string wav(const std::vector<std::int16_t>& samples, std::uint32_t rate)
{
    std::string out;
    auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
        {
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    auto u16 = [&out](std::uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    out += "RIFF";
    u32(36 + data);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(data);
    for (auto s : samples)
    {
        u16(static_cast<std::uint16_t>(s));
    }
    return out;
}

TEST(SoundDecoding, a_wav_in_memory_decodes_and_text_named_as_sound_does_not)
{
    const auto clip = sound::decode_bytes(wav({0, 16384, -16384, 0}, 8000));
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->channels, 1U);
    EXPECT_EQ(clip->rate, 8000U);
    ASSERT_EQ(clip->samples.size(), 4U);
    EXPECT_NEAR(clip->samples[1], 0.5F, 0.01F);
    EXPECT_FALSE(sound::decode_bytes("this is a text file, not a sound"));
    EXPECT_FALSE(sound::decode_bytes(""));
}

TEST(SoundDecoding, without_a_sound_server_the_real_output_warns_once_and_drops_cues)
{
    common::log::ScopedCapture capture;
    ::setenv("PULSE_SERVER", "unix:/nonexistent/keldmark-test", 1);
    {
        Running running(sound::default_playback_ports({}));
        running.play(CueKind::Boss);
        running.play(CueKind::Dig);
    }
    ::unsetenv("PULSE_SERVER");
    std::vector<std::string> lines;
    for (const auto& record : capture.sink().records_for(notifier::SOUND_TARGET))
    {
        lines.push_back(record.text);
    }
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("sound: no output device (")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("); dropping cues")) << lines[0];
}

} // namespace

namespace
{

TEST(SoundDecoding, every_built_in_clip_is_a_short_mp3_that_decodes)
{
    for (int i = 0; i < 7; ++i)
    {
        const auto kind = static_cast<CueKind>(i);
        const auto bytes = sound::builtin_clip(kind);
        ASSERT_TRUE(bytes) << notifier::cue_name(kind);
        EXPECT_GT(bytes->size(), 1000U) << notifier::cue_name(kind);
        const auto clip = sound::decode_bytes(*bytes);
        ASSERT_TRUE(clip) << notifier::cue_name(kind) << ": " << clip.error();
        const double seconds = static_cast<double>(clip->samples.size()) / clip->channels / clip->rate;
        EXPECT_GT(seconds, 0.1) << notifier::cue_name(kind);
        EXPECT_LT(seconds, 2.0) << notifier::cue_name(kind);
    }
}

} // namespace

namespace
{

// A PulseAudio server with a null sink, in a folder of its own, for the test's life.
class NullSinkServer
{
public:
    NullSinkServer()
    {
        char pattern[] = "/tmp/keldmark-pa-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
        {
            return;
        }
        folder_ = pattern;
        socket_ = folder_ + "/native";
        // Everything the child needs is made before the fork: it only execs.
        const std::string home = "HOME=" + folder_;
        const std::string runtime = "XDG_RUNTIME_DIR=" + folder_;
        const std::string native = "--load=module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        const char* env[] = {home.c_str(), runtime.c_str(), "PATH=/usr/bin:/bin", nullptr};
        const char* args[] = {
            "pulseaudio",
            "-n",
            "--daemonize=no",
            "--exit-idle-time=-1",
            "--use-pid-file=no",
            "--log-target=stderr",
            "--log-level=0",
            native.c_str(),
            "--load=module-null-sink",
            nullptr};
        pid_ = ::fork();
        if (pid_ == 0)
        {
            ::execvpe("pulseaudio", const_cast<char* const*>(args), const_cast<char* const*>(env));
            ::_exit(127);
        }
        up_ = test_support::wait_for([&] { return std::filesystem::exists(socket_); }, 5s);
    }

    ~NullSinkServer()
    {
        if (pid_ > 0)
        {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (!folder_.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    bool up() const
    {
        return up_;
    }

    std::string address() const
    {
        return "unix:" + socket_;
    }

private:
    std::string folder_;
    std::string socket_;
    pid_t pid_ = -1;
    bool up_ = false;
};

// Counts the real outputs it opens and closes.
class CountedOutput final : public sound::Output
{
public:
    CountedOutput(std::unique_ptr<sound::Output> inner, std::atomic<int>& closes)
        : inner_(std::move(inner))
        , closes_(closes)
    {}

    ~CountedOutput() override
    {
        inner_.reset();
        ++closes_;
    }

    std::unique_ptr<sound::Player> play(sound::Clip clip) override
    {
        return inner_->play(std::move(clip));
    }

    bool failed() const override
    {
        return inner_->failed();
    }

private:
    std::unique_ptr<sound::Output> inner_;
    std::atomic<int>& closes_;
};

TEST(SoundDecoding, against_a_null_sink_a_cue_opens_a_stream_that_closes_once_idle)
{
    NullSinkServer server;
    if (!server.up())
    {
        GTEST_SKIP() << "no pulseaudio to start";
    }
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    common::log::ScopedCapture capture;
    std::atomic<int> opens = 0;
    std::atomic<int> closes = 0;
    auto ports = sound::default_playback_ports(sound::builtin_clip);
    ports.open_output =
        [real = ports.open_output, &opens, &closes]() -> std::expected<std::unique_ptr<sound::Output>, std::string> {
        auto opened = real();
        if (!opened)
        {
            return std::unexpected(opened.error());
        }
        ++opens;
        return std::make_unique<CountedOutput>(std::move(*opened), closes);
    };
    ports.timing = {.tick = 20ms, .idle_close = 200ms};
    {
        Running running(std::move(ports));
        running.play(CueKind::Dig);
        EXPECT_TRUE(test_support::wait_for([&] { return opens.load() == 1; }));
        EXPECT_TRUE(test_support::wait_for([&] { return closes.load() == 1; }));
    }
    ::unsetenv("PULSE_SERVER");
    EXPECT_EQ(opens.load(), 1);
    EXPECT_TRUE(capture.sink().records_for(notifier::SOUND_TARGET).empty());
}

} // namespace

} // namespace sound_test
