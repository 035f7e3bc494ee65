/*
 * Checks how notices and sound cues leave the app, by driving DesktopNotifier, EngineNotifier and
 * PageNotifier against a fake desktop and a recording page. Queued notices are shown on a thread
 * of their own and cues go as requests to a playback loop on another, so the tests wait on
 * counters or close the notifier's block before reading the outcome. A notice the desktop refuses
 * goes to the page if one was given. The desktop and the records are made before the notifiers
 * that use them, so that they outlive them.
 */
#include "app/events/notifier.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include "app/sound/sound.hpp"
#include "common/log.hpp"
#include "platform/desktop/fake.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "support/test_server.hpp"

namespace notifier_test
{

namespace
{

namespace notifier = keldmark_lib::events::notifier;

// What the sound thread saw, shared with the test. The mutex guards seen and thread_name; the
// tests read these without it only after the notifier's block has closed.
struct Played
{
    std::mutex mutex;
    std::vector<std::string> seen;
    std::atomic<int> threads{0};
    std::string thread_name;
};

// Gives a playback loop that writes requests down instead of playing them. It keeps a reference to
// played, which must therefore outlive the notifier that runs the loop.
notifier::PlaybackLoop recording(Played& played)
{
    return [&played](rt::Receiver<notifier::SoundRequest> requests) {
        ++played.threads;
        // Linux thread names take at most 16 bytes with the closing zero, so this buffer holds any
        // of them.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            std::lock_guard lock(played.mutex);
            played.thread_name = name;
        }
        // The loop, and with it the thread, ends when recv returns no request.
        while (auto request = requests.recv())
        {
            std::lock_guard lock(played.mutex);
            if (const auto* play = std::get_if<notifier::Play>(&*request))
            {
                played.seen.emplace_back(notifier::cue_name(play->kind));
            }
            else
            {
                played.seen.emplace_back("stop");
            }
        }
    };
}

TEST(Notifier, the_first_cue_starts_one_sound_thread_that_takes_every_request_in_order)
{
    platform::desktop::fake::FakeDesktop desktop;
    Played played;
    {
        notifier::DesktopNotifier sounds(desktop, recording(played));
        // This stop comes before any cue and is not kept for later: the record ends with three
        // entries, not four.
        sounds.stop_cues();
        EXPECT_FALSE(sounds.playback_started()) << "a stop starts no thread";
        sounds.play_cue({.custom_file = std::nullopt, .kind = notifier::CueKind::Captcha});
        sounds.play_cue({.custom_file = "/tmp/x.mp3", .kind = notifier::CueKind::PlantReady});
        sounds.stop_cues();
        EXPECT_TRUE(sounds.playback_started());
        // Waits inside the block so that the requests are taken while the notifier still exists.
        EXPECT_TRUE(test_support::wait_for([&] {
            std::lock_guard lock(played.mutex);
            return played.seen.size() == 3;
        }));
    }
    EXPECT_EQ(played.threads.load(), 1);
    EXPECT_EQ(played.thread_name, "kd-sound");
    EXPECT_EQ(played.seen, (std::vector<std::string>{"captcha", "plantReady", "stop"}));
}

TEST(Notifier, notifications_go_to_the_desktop_whatever_their_urgency)
{
    platform::desktop::fake::FakeDesktop desktop;
    notifier::DesktopNotifier sounds(desktop, keldmark_lib::sound::playback_loop({}));
    sounds.notify("Keldmark", "body", 0);
    sounds.notify("Keldmark", "body", 2);
    EXPECT_EQ(desktop.notifications.size(), 2u);
    EXPECT_EQ(desktop.notifications[0], desktop.notifications[1]);
}

// A notification service that answers late (a D-Bus call waiting out its
// time-out) held the main thread, and with it the window's bridge answers
// and its painting: a walk's last state reached the page that much later.
TEST(Notifier, the_engines_notifications_leave_the_main_thread_free_while_the_desktop_shows_them_in_order)
{
    platform::desktop::fake::FakeDesktop desktop;
    std::promise<void> answered;
    const std::shared_future<void> service_answers = answered.get_future().share();
    std::atomic<int> asked{0};
    std::atomic<int> answered_calls{0};
    std::atomic<bool> on_main_thread{false};
    const auto main_thread = std::this_thread::get_id();
    desktop.while_notifying = [&] {
        // Once true it stays true, so a later call on another thread cannot hide an earlier one on
        // the main thread.
        on_main_thread = on_main_thread || std::this_thread::get_id() == main_thread;
        ++asked;
        // Its time-out, should the test fail before it answers.
        (void)service_answers.wait_for(std::chrono::seconds(30));
        ++answered_calls;
    };
    {
        notifier::DesktopNotifier sounds(desktop, keldmark_lib::sound::playback_loop({}));
        notifier::EngineNotifier engine(desktop, sounds);
        engine.show_notification("Маршрут пройден", "Вы прибыли в точку назначения.", false);
        engine.show_notification("Капча в пути", "Движение остановлено — требуется решение.", false);
        bool ran = false;
        // Stands for other work due on the main thread. It has to run while the first notice is
        // still held in the desktop call.
        ASSERT_TRUE(desktop.post([&ran] { ran = true; }));
        desktop.run_posted();
        EXPECT_TRUE(ran);
        // The service has not answered yet: a main thread that waited for it
        // would come back only once a call had ended.
        EXPECT_EQ(answered_calls.load(), 0) << "the main thread waited for the notification service";
        // Two notices are queued but only one call has begun, since the second waits for the first
        // to end. That is what keeps them in order.
        EXPECT_TRUE(test_support::wait_for([&] { return asked.load() == 1; }));
        // One answer serves both calls: it frees the first, and the second finds it already given.
        answered.set_value();
        EXPECT_TRUE(test_support::wait_for([&] { return asked.load() == 2; }));
    }
    EXPECT_FALSE(on_main_thread.load());
    EXPECT_EQ(
        desktop.notifications,
        (std::vector<std::pair<std::string, std::string>>{
            {"Маршрут пройден", "Вы прибыли в точку назначения."},
            {"Капча в пути", "Движение остановлено — требуется решение."}}));
}

// A notification service that takes the call and never answers: the exit
// gives the queued notices their short bound and goes, the rest unshown.
TEST(Notifier, the_exit_does_not_wait_for_a_notification_service_that_never_answers)
{
    common::log::ScopedCapture capture;
    // Outlives the test: the thread left in the call returns into it later.
    static platform::desktop::fake::FakeDesktop desktop;
    std::promise<void> answered;
    const std::shared_future<void> service_answers = answered.get_future().share();
    std::atomic<int> asked{0};
    desktop.while_notifying = [&asked, service_answers] {
        ++asked;
        (void)service_answers.wait_for(std::chrono::minutes(2));
    };
    // The held call ends as refused, which would normally send its notice to the page. That gives
    // the last check of this test something to catch.
    desktop.fail_notify = "org.freedesktop.DBus.Error.NoReply";
    auto page = std::make_shared<test_support::RecordingSink>();
    auto notifier = std::make_unique<notifier::DesktopNotifier>(desktop, keldmark_lib::sound::playback_loop({}), page);
    for (int n = 0; n < 5; ++n)
    {
        notifier->notify_later({.title = fmt::format("Ива: событие {}", n), .body = "тело"});
    }
    // The exit must begin while a call is held; otherwise the notifier could go before the service
    // was ever asked.
    ASSERT_TRUE(test_support::wait_for([&] { return asked.load() == 1; }));
    // The notifier is destroyed on another thread so that this one can time it.
    auto gone = std::async(std::launch::async, [&notifier] { notifier.reset(); });
    // Far more than the bound, far less than one call's own time-out.
    const bool ended = gone.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    // Comes before the assertion on purpose: the future from std::async blocks in its destructor
    // until the task ends, so leaving early with the service still held would stall the test.
    answered.set_value();
    ASSERT_TRUE(ended) << "the exit waited for the notification service";
    gone.get();
    EXPECT_THAT(
        capture.lines(),
        testing::Contains(
            "WARN keldmark_lib::events::notifier: notifications: the notification service did not answer within "
            "1500 ms; not waiting for it"));
    // The call left behind returns, refused, into a notifier that has gone:
    // the page, gone with it, is not asked to show the notice, and no other
    // queued notice is tried.
    EXPECT_FALSE(test_support::wait_for(
        [&] { return asked.load() > 1 || !page->events().empty(); },
        std::chrono::milliseconds(500)));
}

TEST(Notifier, the_exit_shows_the_queued_notices_of_a_service_that_answers)
{
    platform::desktop::fake::FakeDesktop desktop;
    {
        notifier::DesktopNotifier sounds(desktop, keldmark_lib::sound::playback_loop({}));
        for (int n = 0; n < 5; ++n)
        {
            sounds.notify_later({.title = fmt::format("Ива: событие {}", n), .body = "тело"});
        }
    }
    // Nothing waited for the notices inside the block, so the destructor must have let all five be
    // shown before it returned.
    EXPECT_EQ(desktop.shown_notifications().size(), 5u);
}

TEST(Notifier, a_notification_the_desktop_refuses_is_shown_in_the_page)
{
    platform::desktop::fake::FakeDesktop desktop;
    desktop.fail_notify = "org.freedesktop.Notifications was not provided";
    auto page = std::make_shared<test_support::RecordingSink>();
    notifier::DesktopNotifier with_page(desktop, keldmark_lib::sound::playback_loop({}), page);
    with_page.notify("Ива: Маршрут пройден", "Вы на месте: 8-414", 0);
    EXPECT_EQ(
        page->texts(),
        (std::vector<std::string>{
            R"(notification:shown {"body":"Вы на месте: 8-414","title":"Ива: Маршрут пройден"})"}));

    notifier::DesktopNotifier without_page(desktop, keldmark_lib::sound::playback_loop({}));
    without_page.notify("Keldmark", "body", 0);
    // The single event is the one from with_page above; the refused notice of without_page adds
    // none.
    EXPECT_EQ(page->events().size(), 1u) << "no fallback given, nothing else to show it";

    // Both notifiers share this desktop, so clearing the refusal lets the next notice through. The
    // count of one below also shows that the refused notices were not recorded as shown.
    desktop.fail_notify.reset();
    with_page.notify("Keldmark", "body", 0);
    EXPECT_EQ(desktop.notifications.size(), 1u);
    EXPECT_EQ(page->events().size(), 1u) << "a shown desktop notification is not repeated in the page";
}

TEST(PageNotifier, notifications_and_cues_go_to_the_page)
{
    common::log::ScopedCapture capture;
    auto page = std::make_shared<test_support::RecordingSink>();
    notifier::PageNotifier notices(page);
    // A custom sound is a 64-character name with its ending. The page gets only that file name
    // under the custom sounds address, never the directory it came from.
    const std::string custom(64, 'a');
    notices.show_notification("Капча", "Бот остановлен", true);
    notices.play_sound(std::nullopt, "captcha");
    notices.play_sound(std::filesystem::path("/data/custom-sounds") / (custom + ".ogg"), "plantReady");
    // A file the store did not name is no address to give out: the built-in clip plays.
    notices.play_sound(std::filesystem::path("/etc/passwd"), "boss");
    // An unknown cue sends nothing to the page, which is why five calls to the page follow from
    // six requests; it leaves only a warning.
    notices.play_sound(std::nullopt, "nonsense");
    notices.stop_sounds();
    EXPECT_EQ(
        page->texts(),
        (std::vector<std::string>{
            R"(notification:shown {"body":"Бот остановлен","title":"Капча"})",
            R"(sound:play {"cue":"captcha","url":"/__app/sounds/captcha.mp3"})",
            R"(sound:play {"cue":"plantReady","url":"/__app/sounds/custom/)" + custom + R"(.ogg"})",
            R"(sound:play {"cue":"boss","url":"/__app/sounds/boss.mp3"})",
            R"(sound:stop {})"}));
    const auto lines = capture.lines();
    // Looks for the one line instead of comparing the whole capture, so other log lines do not
    // matter here.
    EXPECT_NE(std::ranges::find(lines, "WARN keldmark_lib::sound: sound: no cue named nonsense"), lines.end());
    // With no page, each of the three calls must simply return.
    notifier::PageNotifier nowhere(nullptr);
    nowhere.show_notification("Капча", "Бот остановлен", false);
    nowhere.play_sound(std::nullopt, "captcha");
    nowhere.stop_sounds();
}

TEST(Notifier, cue_names_follow_the_kinds)
{
    // The order follows the numeric values of CueKind, so 2 must give captcha and 5 plantReady. A
    // kind inserted in the middle shifts the ones after it and needs its name at the same place
    // here.
    const char* names[] = {"private", "error", "captcha", "boss", "dig", "plantReady", "trash"};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(notifier::cue_name(static_cast<notifier::CueKind>(i)), names[i]);
    }
}

TEST(EngineNotifier, a_notification_from_any_thread_is_shown_on_the_notice_thread_and_cues_go_by_name)
{
    common::log::ScopedCapture capture;
    platform::desktop::fake::FakeDesktop desktop;
    Played played;
    // Guards shown_on, which the notice thread writes and the test reads.
    std::mutex seen;
    std::string shown_on;
    desktop.while_notifying = [&] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(seen);
        shown_on = name;
    };
    {
        notifier::DesktopNotifier sounds(desktop, recording(played));
        notifier::EngineNotifier engine(desktop, sounds);
        // The join means the call has returned before the wait starts, and run_posted is never
        // called in this test, so the notice cannot depend on the main thread.
        std::thread([&engine] { engine.show_notification("Keldmark", "в бою", true); }).join();
        EXPECT_TRUE(test_support::wait_for([&] { return desktop.shown_notifications().size() == 1; }))
            << "shown with nothing run on the main thread";
        EXPECT_EQ(desktop.shown_notifications().at(0).second, "в бою");
        {
            std::lock_guard lock(seen);
            EXPECT_EQ(shown_on, "kd-notify");
        }

        engine.play_sound(std::nullopt, "boss");
        // Cue names are matched with their case: Boss is not boss, so it gives a warning and no
        // request.
        engine.play_sound(std::nullopt, "Boss");
        EXPECT_TRUE(test_support::wait_for([&] {
            std::lock_guard lock(played.mutex);
            return played.seen.size() == 1;
        }));
    }
    // The wait above could be met before a second request came in; this comparison, made after the
    // block, would show one.
    EXPECT_EQ(played.seen, (std::vector<std::string>{"boss"}));
    const auto lines = capture.lines();
    EXPECT_NE(std::ranges::find(lines, "WARN keldmark_lib::sound: sound: no cue named Boss"), lines.end());
}

TEST(EngineNotifier, stopping_the_sounds_reaches_the_sound_thread_from_the_main_thread)
{
    platform::desktop::fake::FakeDesktop desktop;
    Played played;
    {
        notifier::DesktopNotifier sounds(desktop, recording(played));
        notifier::EngineNotifier engine(desktop, sounds);
        engine.play_sound(std::nullopt, "dig");
        engine.stop_sounds();
        EXPECT_TRUE(test_support::wait_for([&] {
            std::lock_guard lock(played.mutex);
            return played.seen.size() == 1;
        }));
        // The cue arrived without this call. The stop is expected only after the work posted to
        // the main thread has run, and it must come behind the cue.
        desktop.run_posted();
        EXPECT_TRUE(test_support::wait_for([&] {
            std::lock_guard lock(played.mutex);
            return played.seen.size() == 2;
        }));
    }
    EXPECT_EQ(played.seen, (std::vector<std::string>{"dig", "stop"}));
}

} // namespace

} // namespace notifier_test
