#include "app/events/notifier.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include <pthread.h>

#include "common/log.hpp"
#include "ruzad_ived/rules/sound_file.hpp"

namespace keldmark_lib::events::notifier
{

std::string_view cue_name(CueKind kind)
{
    switch (kind)
    {
        case CueKind::Private:
            return "private";
        case CueKind::Error:
            return "error";
        case CueKind::Captcha:
            return "captcha";
        case CueKind::Boss:
            return "boss";
        case CueKind::Dig:
            return "dig";
        case CueKind::PlantReady:
            return "plantReady";
        case CueKind::Trash:
            return "trash";
    }
    return "unknown";
}

namespace
{

constexpr CueKind ALL_CUES[] = {
    CueKind::Private,
    CueKind::Error,
    CueKind::Captcha,
    CueKind::Boss,
    CueKind::Dig,
    CueKind::PlantReady,
    CueKind::Trash,
};

} // namespace

std::optional<CueKind> cue_kind(std::string_view name)
{
    for (const auto kind : ALL_CUES)
    {
        if (cue_name(kind) == name)
        {
            return kind;
        }
    }
    return std::nullopt;
}

std::string cue_url(const std::optional<std::filesystem::path>& custom_file, CueKind kind)
{
    if (custom_file)
    {
        const auto name = custom_file->filename().string();
        if (ruzad_ived::rules::sound_file::split_at_dot(name))
        {
            return std::string(SOUND_PATH_PREFIX) + "custom/" + name;
        }
    }
    return std::string(SOUND_PATH_PREFIX) + std::string(cue_name(kind)) + ".mp3";
}

void show_in_page(
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    std::string_view title,
    std::string_view body) noexcept
{
    try
    {
        sink.emit(SHOWN_EVENT, nlohmann::json{{"body", std::string(body)}, {"title", std::string(title)}});
    }
    catch (const std::exception& e)
    {
        common::log::warn(NOTIFIER_TARGET, "notifications: in-page notice failed: {}", e.what());
    }
}

// The notice thread's side: at the exit the notifier sets a time by which
// the queued notices must be out, and waits for the thread until then only.
struct DesktopNotifier::NoticeLine
{
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::chrono::steady_clock::time_point> leave_by;
    bool ended = false;
    // The notifier went without the thread: what it owned is gone.
    bool abandoned = false;
};

namespace
{

// With `line`, a refusal reaches the page only while the notifier is there:
// the page's sink goes with it.
void show(
    platform::desktop::Desktop& desktop,
    rozuz_ovezoz::events::event_sink::EventSink* fallback,
    std::string_view title,
    std::string_view body,
    DesktopNotifier::NoticeLine* line = nullptr)
{
    auto shown = desktop.notify(title, body);
    if (shown)
    {
        return;
    }
    std::unique_lock<std::mutex> lock;
    if (line != nullptr)
    {
        lock = std::unique_lock(line->mutex);
        if (line->abandoned)
        {
            return;
        }
    }
    common::log::warn(NOTIFIER_TARGET, "notifications: show failed: {}", shown.error());
    if (fallback != nullptr)
    {
        show_in_page(*fallback, title, body);
    }
}

} // namespace

DesktopNotifier::DesktopNotifier(
    platform::desktop::Desktop& desktop,
    PlaybackLoop playback,
    std::shared_ptr<rozuz_ovezoz::events::event_sink::EventSink> fallback)
    : desktop_(desktop)
    , playback_(std::move(playback))
    , fallback_(std::move(fallback))
    , line_(std::make_shared<NoticeLine>())
{}

DesktopNotifier::~DesktopNotifier()
{
    sender_.reset();
    notices_.reset();
    if (thread_.joinable())
    {
        thread_.join();
    }
    if (!notice_thread_.joinable())
    {
        return;
    }
    bool ended = false;
    {
        std::unique_lock lock(line_->mutex);
        line_->leave_by = std::chrono::steady_clock::now() + NOTICE_EXIT_BOUND;
        line_->changed.notify_all();
        ended = line_->changed.wait_until(lock, *line_->leave_by, [this] { return line_->ended; });
        line_->abandoned = !ended;
    }
    if (ended)
    {
        notice_thread_.join();
        return;
    }
    // The thread is in a call the service has not answered; it touches only
    // the line once the call returns, and the process is on its way out.
    common::log::warn(
        NOTIFIER_TARGET,
        "notifications: the notification service did not answer within {} ms; not waiting for it",
        NOTICE_EXIT_BOUND.count());
    notice_thread_.detach();
}

void DesktopNotifier::notify(std::string_view title, std::string_view body, std::uint8_t /*urgency*/)
{
    show(desktop_, fallback_.get(), title, body);
}

void DesktopNotifier::start_playback_thread()
{
    auto [sender, receiver] = rt::unbounded_channel<SoundRequest>();
    try
    {
        thread_ = std::thread([loop = playback_, receiver = std::move(receiver)]() mutable {
            pthread_setname_np(pthread_self(), std::string(SOUND_THREAD).c_str());
            try
            {
                loop(std::move(receiver));
            }
            catch (const std::exception& e)
            {
                common::log::error(SOUND_TARGET, "sound: the playback thread ended: {}", e.what());
            }
        });
    }
    catch (const std::exception& e)
    {
        common::log::warn(SOUND_TARGET, "sound: could not start the playback thread: {}", e.what());
        return;
    }
    sender_ = std::move(sender);
}

void DesktopNotifier::start_notice_thread()
{
    auto [sender, receiver] = rt::unbounded_channel<Notice>();
    try
    {
        notice_thread_ = std::thread(
            [line = line_, desktop = &desktop_, fallback = fallback_, receiver = std::move(receiver)]() mutable {
                pthread_setname_np(pthread_self(), std::string(NOTICE_THREAD).c_str());
                std::size_t dropped = 0;
                while (auto notice = receiver.recv())
                {
                    {
                        std::lock_guard lock(line->mutex);
                        if (line->abandoned)
                        {
                            return;
                        }
                        if (line->leave_by && std::chrono::steady_clock::now() >= *line->leave_by)
                        {
                            ++dropped;
                            continue;
                        }
                    }
                    show(*desktop, fallback.get(), notice->title, notice->body, line.get());
                }
                std::lock_guard lock(line->mutex);
                if (line->abandoned)
                {
                    return;
                }
                if (dropped > 0)
                {
                    common::log::warn(NOTIFIER_TARGET, "notifications: {} notices not shown at exit", dropped);
                }
                line->ended = true;
                line->changed.notify_all();
            });
    }
    catch (const std::exception& e)
    {
        common::log::warn(NOTIFIER_TARGET, "notifications: could not start the notice thread: {}", e.what());
        return;
    }
    notices_ = std::move(sender);
}

void DesktopNotifier::notify_later(Notice notice)
{
    std::call_once(notices_started_, [this] { start_notice_thread(); });
    const std::string title = notice.title;
    if (!notices_ || !notices_->send(std::move(notice)))
    {
        common::log::warn(NOTIFIER_TARGET, "notifications: no notice thread, dropping {}", title);
    }
}

void DesktopNotifier::play_cue(Play request)
{
    std::call_once(started_, [this] {
        start_playback_thread();
        ever_started_.store(true);
    });
    const auto kind = request.kind;
    if (!sender_)
    {
        common::log::debug(SOUND_TARGET, "sound: no playback thread, dropping {}", cue_name(kind));
        return;
    }
    if (!sender_->send(SoundRequest(std::move(request))))
    {
        common::log::warn(SOUND_TARGET, "sound: playback thread gone, dropping {}", cue_name(kind));
    }
}

void DesktopNotifier::stop_cues()
{
    if (!ever_started_.load() || !sender_)
    {
        return;
    }
    (void)sender_->send(SoundRequest(Stop{}));
}

bool DesktopNotifier::playback_started() const
{
    return ever_started_.load() && sender_.has_value();
}

EngineNotifier::EngineNotifier(platform::desktop::Desktop& desktop, DesktopNotifier& notifier)
    : desktop_(desktop)
    , notifier_(notifier)
{}

void EngineNotifier::show_notification(std::string_view title, std::string_view body, bool /*with_sound*/) noexcept
{
    try
    {
        notifier_.notify_later(Notice{.title = std::string(title), .body = std::string(body)});
    }
    catch (const std::exception& e)
    {
        common::log::warn(NOTIFIER_TARGET, "notification failed: {}", e.what());
    }
}

void EngineNotifier::play_sound(const std::optional<std::filesystem::path>& custom_file, std::string_view cue) noexcept
{
    try
    {
        if (const auto kind = cue_kind(cue))
        {
            notifier_.play_cue(Play{.custom_file = custom_file, .kind = *kind});
            return;
        }
        common::log::warn(SOUND_TARGET, "sound: no cue named {}", cue);
    }
    catch (const std::exception& e)
    {
        common::log::warn(SOUND_TARGET, "sound: cue {} failed: {}", cue, e.what());
    }
}

void EngineNotifier::stop_sounds() noexcept
{
    try
    {
        auto posted = desktop_.post([notifier = &notifier_] { notifier->stop_cues(); });
        if (!posted)
        {
            common::log::warn(SOUND_TARGET, "sound: stop failed: {}", posted.error());
        }
    }
    catch (const std::exception& e)
    {
        common::log::warn(SOUND_TARGET, "sound: stop failed: {}", e.what());
    }
}

PageNotifier::PageNotifier(std::shared_ptr<rozuz_ovezoz::events::event_sink::EventSink> sink)
    : sink_(std::move(sink))
{}

void PageNotifier::show_notification(std::string_view title, std::string_view body, bool) noexcept
{
    if (!sink_)
    {
        common::log::debug(NOTIFIER_TARGET, "notifications: no desktop; not shown: {}", title);
        return;
    }
    common::log::debug(NOTIFIER_TARGET, "notifications: no desktop; shown in the page: {}", title);
    show_in_page(*sink_, title, body);
}

void PageNotifier::play_sound(const std::optional<std::filesystem::path>& custom_file, std::string_view cue) noexcept
{
    try
    {
        const auto kind = cue_kind(cue);
        if (!kind)
        {
            common::log::warn(SOUND_TARGET, "sound: no cue named {}", cue);
            return;
        }
        if (!sink_)
        {
            common::log::debug(SOUND_TARGET, "sound: no desktop; cue {} not played", cue);
            return;
        }
        sink_->emit(SOUND_PLAY_EVENT, nlohmann::json{{"cue", std::string(cue)}, {"url", cue_url(custom_file, *kind)}});
    }
    catch (const std::exception& e)
    {
        common::log::warn(SOUND_TARGET, "sound: cue {} failed: {}", cue, e.what());
    }
}

void PageNotifier::stop_sounds() noexcept
{
    try
    {
        if (sink_)
        {
            sink_->emit(SOUND_STOP_EVENT, nlohmann::json::object());
        }
    }
    catch (const std::exception& e)
    {
        common::log::warn(SOUND_TARGET, "sound: stop failed: {}", e.what());
    }
}

} // namespace keldmark_lib::events::notifier
