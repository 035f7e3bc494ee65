/*
 * Drives notices through the dispatcher and checks which outputs each one reaches: a sound cue, a
 * desktop popup or a queued Telegram message. The fixture activates a character with plugin
 * settings in JSON, passes the notice with an explicit time in milliseconds, then reads what the
 * fake notifier recorded or what waits in the Telegram channel. Recorded cues and popups add up
 * over a test, while reading the Telegram queue empties it. The sample tests at the end build
 * example notices by kind name, with and without the engine.
 */
#include "rozuz_ovezoz/notices/notifications.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/custom_sounds.hpp"
#include "rozuz_ovezoz/notification_fixture.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace rozuz_ovezoz_notifications_test
{

namespace
{

namespace nt = ruzad_ived::plugins::notifications;
namespace notice = ruzad_ived::plugins::notifications::notice;
namespace tg = rozuz_ovezoz::records::services;
using namespace rozuz_ovezoz::notices::notifications;
using nlohmann::json;

const std::string TOKEN = "12345:secret_TOKEN";

class Dispatch : public ::testing::Test
{
protected:
    // May be called again within a test to change settings; the recorded cues and popups stay, so
    // later counts include the earlier ones.
    void activate(const json& plugins)
    {
        test_support::activate_character(ctx(), "Ab12", plugins);
    }

    rozuz_ovezoz::engine::context::EngineContext& ctx()
    {
        return engine.context();
    }

    // The Telegram messages queued so far.
    std::vector<tg::TelegramNotice> queued()
    {
        // Taken on the first call and kept for the later ones. Each call drains what is waiting,
        // so a second call returns only messages sent since the first.
        if (!receiver)
        {
            receiver = rozuz_ovezoz::tasks::channels::try_take_receiver(ctx().telegram->channel);
        }
        std::vector<tg::TelegramNotice> out;
        while (auto got = receiver->try_recv())
        {
            // std::get throws if the message holds another alternative, so an unexpected kind of
            // message fails the test instead of being skipped.
            out.push_back(std::get<tg::TelegramNotice>(*got));
        }
        return out;
    }

    // Declared before the engine, so it is already capturing while the engine is built and is
    // destroyed after it.
    common::log::ScopedCapture capture;
    test_support::NotificationEngine engine;
    std::optional<rt::Receiver<tg::TelegramMessage>> receiver;
};

TEST_F(Dispatch, the_captcha_stop_on_islands_plays_its_cue_with_its_popup_switched_off)
{
    activate({{"notifications", {{"captcha", false}}}});
    dispatch_notification_at(
        ctx(),
        notice::AutomationStopped{nt::automation_stop::Captcha{nt::AutomationLoop::Islands}},
        10'000);
    // The captcha switch turns off the popup alone; the cue still plays, with no custom file set.
    ASSERT_EQ(engine.notifier->cues().size(), 1U);
    EXPECT_EQ(engine.notifier->cues()[0].cue, "captcha");
    EXPECT_FALSE(engine.notifier->cues()[0].file);
    EXPECT_TRUE(engine.notifier->popups().empty());

    // The automationStopped switch has no say over it.
    activate({{"notifications", {{"automationStopped", false}}}});
    dispatch_notification_at(
        ctx(),
        notice::AutomationStopped{nt::automation_stop::Captcha{nt::AutomationLoop::Islands}},
        20'000);
    // One popup in total: the first dispatch showed none. This stop follows the captcha switch,
    // absent here and therefore on, although the notice type is AutomationStopped. Its popup asks
    // for no desktop sound because the cue provides one.
    ASSERT_EQ(engine.notifier->popups().size(), 1U);
    EXPECT_EQ(engine.notifier->popups()[0].title, "Капча: Острова");
    EXPECT_FALSE(engine.notifier->popups()[0].with_sound);
}

TEST_F(Dispatch, the_same_cue_plays_again_at_1000_ms_and_not_at_999_while_popups_still_show)
{
    activate(json::object());
    const UserNotice boss = notice::BossBattle{"Змей"};
    // 50 000 plays; 50 999 is 999 ms later and is held back; 51 000 is exactly 1000 ms later and
    // plays; 51 300 is only 300 ms after that one, so it is held back. With 40 000 that makes
    // three cues against five popups.
    for (std::uint64_t at : {50'000U, 50'999U, 51'000U, 51'300U, 40'000U})
    {
        dispatch_notification_at(ctx(), boss, at);
    }
    // 40 000 is a clock set back: it plays.
    EXPECT_EQ(engine.notifier->cues().size(), 3U);
    EXPECT_EQ(engine.notifier->popups().size(), 5U);
    // Another cue is not held back by this one.
    dispatch_notification_at(ctx(), notice::DigSiteFound{}, 40'001);
    // Only 1 ms after the last boss cue, yet it plays, so the throttle is kept per cue.
    EXPECT_EQ(engine.notifier->cues().size(), 4U);
}

TEST_F(Dispatch, the_popup_asks_for_the_desktop_sound_only_without_a_cue_and_with_sound_on)
{
    activate(json::object());
    dispatch_notification_at(ctx(), notice::RouteDone{}, 1);
    activate({{"notifications", {{"sound", false}}}});
    dispatch_notification_at(ctx(), notice::RouteDone{}, 2);
    dispatch_notification_at(ctx(), notice::BossBattle{"Змей"}, 3);
    const auto popups = engine.notifier->popups();
    ASSERT_EQ(popups.size(), 3U);
    // The route notice has no cue, so its popup asks for the desktop sound. With sound off,
    // neither it nor the boss notice asks, even though the boss notice loses its cue as well.
    EXPECT_TRUE(popups[0].with_sound);
    EXPECT_FALSE(popups[1].with_sound);
    EXPECT_FALSE(popups[2].with_sound);
    EXPECT_TRUE(engine.notifier->cues().empty());
}

TEST_F(Dispatch, a_custom_cue_plays_its_stored_file)
{
    const std::string file = std::string(64, 'b') + ".ogg";
    // The key is the name of the cue, not the notification kind. The file value is a bare file
    // name, looked up in the custom-sounds folder under the data folder.
    activate({{"notifications", {{"customCues", {{"trash", {{"file", file}, {"name", "хлам"}}}}}}}});
    dispatch_notification_at(ctx(), notice::TrashFound{"8-280"}, 5);
    ASSERT_EQ(engine.notifier->cues().size(), 1U);
    EXPECT_EQ(engine.notifier->cues()[0].file, engine.box.path("data") / "custom-sounds" / file);
}

TEST_F(Dispatch, the_nick_cookie_leads_the_popup_title)
{
    activate(json::object());
    // Sent before the cookie exists, to show that a title without a nick has no prefix; the same
    // character gets one after the cookie is set.
    dispatch_notification_at(ctx(), notice::RouteDone{}, 1);
    // The cookie carries one percent-escaped byte per Cyrillic letter, as in windows-1251, with a
    // plus for the space. Decoding it as UTF-8 would not give the name expected below.
    test_support::set_nick_cookie(ctx(), "%C8%E2%E0%ED+%CF%E5%F2%F0%EE%E2");
    dispatch_notification_at(ctx(), notice::Reminder{"T"}, 2);
    EXPECT_EQ(current_character_nick(ctx()), "Иван Петров");
    const auto popups = engine.notifier->popups();
    ASSERT_EQ(popups.size(), 2U);
    EXPECT_EQ(popups[0].title, "Маршрут пройден");
    EXPECT_EQ(popups[1].title, "Иван Петров: Напоминание");
}

TEST_F(Dispatch, an_empty_nick_gives_no_prefix)
{
    activate(json::object());
    test_support::set_nick_cookie(ctx(), "");
    show_os_notification(ctx(), "T", "B", false);
    ASSERT_EQ(engine.notifier->popups().size(), 1U);
    // An empty cookie counts as no nick; otherwise the title would start with a bare separator, as
    // in ": T".
    EXPECT_EQ(engine.notifier->popups()[0].title, "T");
}

TEST_F(Dispatch, telegram_takes_what_its_switches_let_through_and_never_a_private_line)
{
    const json telegram = {{"enabled", true}, {"token", TOKEN}, {"chatId", "-42"}, {"events", {{"timers", false}}}};
    activate({{"telegram", telegram}, {"notifications", {{"popups", false}}}});
    // Of the four notices, the timer one is stopped by its event switch and the whisper is never
    // forwarded, which leaves the route and the interrupted sequence in sending order. Popups are
    // off, which has no effect on Telegram.
    dispatch_notification_at(ctx(), notice::RouteDone{}, 1);
    dispatch_notification_at(ctx(), notice::TimerItemUsed{"Зелье"}, 2);
    dispatch_notification_at(ctx(), notice::ChatPersonal{"X", "hi", 0, nt::ChatChannel::Whisper}, 3);
    dispatch_notification_at(ctx(), notice::SequenceInterrupted{"стоп"}, 4);
    const auto sent = queued();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].title, "Маршрут пройден");
    EXPECT_EQ(sent[1].title, "Последовательность прервана");
    EXPECT_TRUE(engine.notifier->popups().empty());

    // A token not of the bot form still goes on: the driver refuses its send
    // where the player sees it. No token is none.
    activate({{"telegram", {{"enabled", true}, {"token", "12345:abc/../x"}, {"chatId", "1"}}}});
    dispatch_notification_at(ctx(), notice::RouteDone{}, 5);
    EXPECT_EQ(queued().size(), 1U);
    activate({{"telegram", {{"enabled", true}, {"token", ""}, {"chatId", "1"}}}});
    dispatch_notification_at(ctx(), notice::RouteDone{}, 6);
    EXPECT_TRUE(queued().empty());
}

TEST_F(Dispatch, a_closed_telegram_channel_drops_the_message_with_a_warning)
{
    activate({{"telegram", {{"enabled", true}, {"token", TOKEN}, {"chatId", "1"}}}});
    (void)rozuz_ovezoz::tasks::channels::try_take_receiver(ctx().telegram->channel);
    // The receiver taken just above is discarded at once, which closes the channel. The send then
    // fails, and the dispatcher must log the loss and carry on.
    dispatch_notification_at(ctx(), notice::RouteDone{}, 1);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::event_sender: telegram: notification dropped: telegram message send: channel closed"));
}

TEST_F(Dispatch, an_unknown_sample_kind_is_refused_byte_for_byte)
{
    activate(json::object());
    // Kinds are compared exactly: a capital letter or a trailing space is enough for refusal, and
    // the message repeats the input unchanged. Both values of the last argument are refused alike.
    EXPECT_EQ(sample_notification(ctx(), "Captcha", false).error(), "unknown notification kind: Captcha");
    EXPECT_EQ(sample_notification(ctx(), "captcha ", true).error(), "unknown notification kind: captcha ");
    EXPECT_TRUE(engine.notifier->cues().empty());
    EXPECT_TRUE(engine.notifier->popups().empty());
}

TEST_F(Dispatch, a_test_plays_at_once_and_shows_whatever_the_switches_while_a_send_is_throttled)
{
    activate({{"notifications", {{"chatPersonal", false}, {"popups", false}}}});
    // With true the call is a test: it ignores the switches and the throttle, so two calls in a
    // row give two cues and two popups although both switches are off.
    ASSERT_TRUE(sample_notification(ctx(), "chatPersonal", true));
    ASSERT_TRUE(sample_notification(ctx(), "chatPersonal", true));
    auto cues = engine.notifier->cues();
    ASSERT_EQ(cues.size(), 2U);
    EXPECT_EQ(cues[0].cue, "private");
    ASSERT_EQ(engine.notifier->popups().size(), 2U);
    // A tried sample says it is one, so it is not taken for the event.
    EXPECT_EQ(engine.notifier->popups()[0].title, "Приват от Тарквин (проверка)");
    EXPECT_EQ(
        engine.notifier->popups()[0].body,
        "Привет! Идёшь в замок?\n\nЭто проверка уведомления: такого события не было.");

    // With false the sample goes the way of a real event. The second call falls inside the
    // throttle of the first, so the total rises from two cues to three, not four.
    ASSERT_TRUE(sample_notification(ctx(), "captcha", false));
    ASSERT_TRUE(sample_notification(ctx(), "captcha", false));
    cues = engine.notifier->cues();
    ASSERT_EQ(cues.size(), 3U);
    EXPECT_EQ(cues[2].cue, "captcha");
    // popups are off: the sends show nothing.
    EXPECT_EQ(engine.notifier->popups().size(), 2U);
}

TEST(Samples, every_category_builds_its_notice)
{
    // These kinds are compared by their full body text, which pins down the sample values and the
    // wording built from them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"battleStop", "Противник: Тёмный эльф (ур. 15) и ещё 3\nHP ниже порога: 18/72"},
        {"automationStopped", "Нет подходящей наживки (нужно больше 4 шт.)."},
        {"gatheringCooldownPassed", "Можно снова рубить деревья."},
        {"recurring", "Боевое нападение ×5 → Dizad: атак 5/5."},
        {"trauma", "Получена травма: тяжёлая"},
    };
    for (const auto& [kind, body] : cases)
    {
        auto sample = sample_notice(kind);
        ASSERT_TRUE(sample) << kind;
        EXPECT_EQ(nt::notice_title_body(*sample).body, body) << kind;
    }
    // For the remaining kinds the check is a round trip: the notice built for a name must report
    // that same name as its kind. A sample wired to the wrong notice would fail here.
    for (const char* kind :
         {"captcha",
          "battleBoss",
          "movementDone",
          "movementDig",
          "movementError",
          "movementSchedule",
          "gatheringTimerReady",
          "gatheringTrash",
          "gatheringReset",
          "overweight",
          "craft",
          "restoreElixir",
          "healElixir",
          "bliss",
          "timers",
          "dnvMarket",
          "castleTimer",
          "reminders",
          "cityHallTeleport",
          "chatPersonal"})
    {
        auto sample = sample_notice(kind);
        ASSERT_TRUE(sample) << kind;
        EXPECT_EQ(nt::notice_kind(*sample), kind);
    }
}

} // namespace

} // namespace rozuz_ovezoz_notifications_test
