#pragma once

// The engine's desktop output: notifications through the desktop, shown on
// the "kd-notify" thread, and sound cues played on the "kd-sound" thread;
// each thread starts at its first request and is fed through an unbounded
// channel.
//
// Thread: any.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "platform/desktop/desktop.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/events/notifier.hpp"
#include "runtime/channel.hpp"

namespace keldmark_lib::events::notifier
{

inline constexpr std::string_view NOTIFIER_TARGET = "keldmark_lib::events::notifier";
inline constexpr std::string_view SOUND_TARGET = "keldmark_lib::sound";
inline constexpr std::string_view SOUND_THREAD = "kd-sound";
inline constexpr std::string_view NOTICE_THREAD = "kd-notify";
// The front end shows a notice the desktop could not as a card of its own.
inline constexpr std::string_view SHOWN_EVENT = "notification:shown";
// How long the exit lets the notices still queued go out: the desktop's
// service may take a call and never answer, each call waiting out its own
// time-out, and the client does not wait that long to go.
inline constexpr std::chrono::milliseconds NOTICE_EXIT_BOUND{1500};

// Hands a notice to the page: event "notification:shown" {title, body}.
void show_in_page(
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    std::string_view title,
    std::string_view body) noexcept;

enum class CueKind : std::uint8_t
{
    Private,
    Error,
    Captcha,
    Boss,
    Dig,
    PlantReady,
    Trash,
};

// "private", "error", "captcha", "boss", "dig", "plantReady", "trash".
[[nodiscard]] std::string_view cue_name(CueKind kind);
// The kind of one of those names.
[[nodiscard]] std::optional<CueKind> cue_kind(std::string_view name);

// The page plays a cue the loopback host hands it: "sound:play" {cue, url}
// with the cue file's address on the asset origin; "sound:stop" {} stops all.
inline constexpr std::string_view SOUND_PLAY_EVENT = "sound:play";
inline constexpr std::string_view SOUND_STOP_EVENT = "sound:stop";
// Built-in cues at "<prefix><cue>.mp3", the player's own at
// "<prefix>custom/<64 hex>.<ext>", their names in the custom sounds store.
inline constexpr std::string_view SOUND_PATH_PREFIX = "/__app/sounds/";

// Where the page fetches a cue: the custom file when it has a store name,
// else the built-in clip.
[[nodiscard]] std::string cue_url(const std::optional<std::filesystem::path>& custom_file, CueKind kind);

struct Play
{
    std::optional<std::filesystem::path> custom_file;
    CueKind kind = CueKind::Private;
};

struct Stop
{};

struct Notice
{
    std::string title;
    std::string body;
};

using SoundRequest = std::variant<Play, Stop>;

// What the playback thread runs: takes requests until the channel closes.
using PlaybackLoop = std::function<void(rt::Receiver<SoundRequest>)>;

class DesktopNotifier
{
public:
    // `desktop` outlives the notifier; posting keeps notifications on its thread.
    // A notification the desktop refuses (no notification service, say) goes
    // to `fallback`, when given, so the page shows it instead.
    DesktopNotifier(
        platform::desktop::Desktop& desktop,
        PlaybackLoop playback,
        std::shared_ptr<rozuz_ovezoz::events::event_sink::EventSink> fallback = {});
    ~DesktopNotifier();

    // The urgency is taken and not used.
    void notify(std::string_view title, std::string_view body, std::uint8_t urgency);
    // `notify` on the notice thread, in the order given. The desktop's
    // notification service answers when it will (a call that may wait out
    // its time-out), and the main thread, which carries the window's bridge
    // answers and paints it, must not wait with it.
    void notify_later(Notice notice);
    void play_cue(Play request);
    // Does nothing before the first cue.
    void stop_cues();

    [[nodiscard]] bool playback_started() const;

    struct NoticeLine;

private:
    void start_playback_thread();
    void start_notice_thread();

    platform::desktop::Desktop& desktop_;
    PlaybackLoop playback_;
    std::shared_ptr<rozuz_ovezoz::events::event_sink::EventSink> fallback_;
    // Shared with the notice thread, which may outlive the notifier in a
    // call the service never answers.
    std::shared_ptr<NoticeLine> line_;
    std::once_flag started_;
    std::atomic<bool> ever_started_{false};
    std::optional<rt::Sender<SoundRequest>> sender_;
    std::thread thread_;
    std::once_flag notices_started_;
    std::optional<rt::Sender<Notice>> notices_;
    std::thread notice_thread_;
};

// The engine's side of the notifier, passed on to a `DesktopNotifier`: a
// notification goes to its notice thread (the sound flag is not used), and a
// cue name this client has no sound for is
// logged and not played. `desktop` and `notifier` outlive it.
class EngineNotifier final : public rozuz_ovezoz::events::notifier::Notifier
{
public:
    EngineNotifier(platform::desktop::Desktop& desktop, DesktopNotifier& notifier);
    void show_notification(std::string_view title, std::string_view body, bool with_sound) noexcept override;
    void play_sound(const std::optional<std::filesystem::path>& custom_file, std::string_view cue) noexcept override;
    void stop_sounds() noexcept override;

private:
    platform::desktop::Desktop& desktop_;
    DesktopNotifier& notifier_;
};

// The notifier of a client without a desktop (the loopback host): the page
// shows the notifications and plays the cues itself.
class PageNotifier final : public rozuz_ovezoz::events::notifier::Notifier
{
public:
    explicit PageNotifier(std::shared_ptr<rozuz_ovezoz::events::event_sink::EventSink> sink);
    void show_notification(std::string_view title, std::string_view body, bool with_sound) noexcept override;
    void play_sound(const std::optional<std::filesystem::path>& custom_file, std::string_view cue) noexcept override;
    void stop_sounds() noexcept override;

private:
    std::shared_ptr<rozuz_ovezoz::events::event_sink::EventSink> sink_;
};

} // namespace keldmark_lib::events::notifier
