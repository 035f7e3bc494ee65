/*
 * Turns one notice into up to three outputs: a sound cue, a desktop popup and a Telegram message.
 * dispatch_notification stamps the time and calls dispatch_notification_at, which reads the
 * settings for each notice, decides on popup and Telegram, plays the cue through the throttle and
 * builds the text if either of the other two needs it. An empty output port drops that output
 * without an error. What lasts between notices is the last play time of each cue, kept in the
 * notifications record. sample_notification sends fixed notices down the same path or, as a test,
 * straight to cue and popup.
 */
#include "rozuz_ovezoz/notices/notifications.hpp"

#include <chrono>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/custom_sounds.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/telegram/telegram.hpp"

namespace rozuz_ovezoz::notices::notifications
{

namespace
{

namespace nt = ruzad_ived::plugins::notifications;
namespace notice = ruzad_ived::plugins::notifications::notice;
using ruzad_ived::plugins::notifications::settings::notifications::NotificationsSettings;

// A clock set before 1970 gives a negative count, which would wrap to a huge unsigned value; it is
// clamped to 0.
std::uint64_t local_unix_ms()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Without an active character the default-constructed settings apply.
NotificationsSettings notification_settings(const NoticePorts& ports)
{
    return ports.player ? settings::readers::read_notifications_settings(*ports.player) : NotificationsSettings{};
}

} // namespace

std::optional<std::string> current_character_nick(const NoticePorts& ports)
{
    if (!ports.proxy_state)
    {
        return std::nullopt;
    }
    auto value = session::post_login::jar_cookie(*ports.proxy_state, NICK_COOKIE);
    if (!value)
    {
        return std::nullopt;
    }
    return ruzad_ived::page::text::percent_decode_text(*value);
}

void show_os_notification(const NoticePorts& ports, std::string_view title, std::string_view body, bool with_sound)
{
    if (!ports.show_notification)
    {
        return;
    }
    const auto nick = current_character_nick(ports);
    // A cookie that decodes to an empty name is treated like a missing one, so the title never
    // starts with a bare ": ".
    if (nick && !nick->empty())
    {
        ports.show_notification(*nick + ": " + std::string(title), body, with_sound);
        return;
    }
    ports.show_notification(title, body, with_sound);
}

bool forward_notice_to_telegram(const NoticePorts& ports, const UserNotice& notice)
{
    // The private chat test comes before the settings are read, so no switch can send such a line
    // to Telegram.
    if (std::holds_alternative<notice::ChatPersonal>(notice) || !ports.player)
    {
        return false;
    }
    const auto telegram = settings::readers::read_telegram_settings(*ports.player);
    if (!ruzad_ived::plugins::telegram::sending_configured(telegram))
    {
        return false;
    }
    const auto kind = nt::notice_kind(notice);
    // Telegram has its own set of kind switches, independent of the popup ones. A notice without a
    // kind has no switch to turn it off and goes out.
    return !kind || ruzad_ived::plugins::notifications::settings::notifications::kind_switch(telegram.events, *kind);
}

void forward_to_telegram(const NoticePorts& ports, std::string title, std::string body)
{
    if (!ports.telegram)
    {
        return;
    }
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(
        ports.telegram->channel.sender,
        records::services::TelegramMessage(records::services::TelegramNotice{std::move(title), std::move(body)}));
    // A refused message is logged and not tried again; the caller is not told.
    if (!sent)
    {
        common::log::warn(
            rozuz_ovezoz::events::event_sender::LOG_TARGET,
            "telegram: notification dropped: {}",
            sent.error());
    }
}

std::optional<std::filesystem::path> custom_cue_file(
    const NoticePorts& ports,
    const NotificationsSettings& settings,
    SoundCue cue)
{
    const auto& file = settings.custom_cues[cue];
    // No file here means the cue is passed on by name alone, with an empty custom file.
    if (!file || !ports.notifications)
    {
        return std::nullopt;
    }
    return rozuz_ovezoz::events::custom_sounds::custom_cue_path(ports.notifications->data, *file);
}

void play_cue_now(const NoticePorts& ports, SoundCue cue, std::optional<std::filesystem::path> file)
{
    if (ports.play_sound)
    {
        ports.play_sound(file, nt::SOUND_CUE_NAMES[static_cast<std::size_t>(cue)]);
    }
}

// The guard is held until return, so check and store are one step and two threads cannot both pass
// for the same cue. The caller must have checked that ports.notifications is set.
bool pass_cue_throttle(const NoticePorts& ports, SoundCue cue, std::uint64_t now_ms)
{
    auto slots =
        locks::lock_named(ports.notifications->cue_throttle, rozuz_ovezoz::records::services::CUE_THROTTLE_SLOT);
    auto& last = (*slots)[static_cast<std::size_t>(cue)];
    // With a last play at 5000, a call at 5999 is refused and one at 6000 passes. A call at 4000
    // passes too: the first comparison catches a clock set back before the unsigned subtraction
    // could wrap.
    if (last && now_ms >= *last && now_ms - *last < CUE_THROTTLE_MS)
    {
        return false;
    }
    // Stored only on a pass. Refused calls do not push the time forward, so a steady stream of
    // notices still sounds about once a second.
    last = now_ms;
    return true;
}

void dispatch_notification(const NoticePorts& ports, UserNotice notice)
{
    dispatch_notification_at(ports, std::move(notice), local_unix_ms());
}

void dispatch_notification_at(const NoticePorts& ports, UserNotice notice, std::uint64_t now_ms)
{
    const NotificationsSettings settings = notification_settings(ports);
    const auto kind = nt::notice_kind(notice);
    // The popup needs both the general switch and the kind's own; a notice without a kind needs
    // just the general one.
    const bool popup =
        settings.popups &&
        (!kind || ruzad_ived::plugins::notifications::settings::notifications::kind_switch(settings, *kind));
    const bool telegram = forward_notice_to_telegram(ports, notice);
    const auto cue = nt::notice_cue(settings, notice);
    // The cue does not depend on the popup or Telegram decision, so it can sound with both off.
    // Without the notifications record there is no throttle slot, and no cue is played.
    if (cue && ports.notifications && pass_cue_throttle(ports, *cue, now_ms))
    {
        play_cue_now(ports, *cue, custom_cue_file(ports, settings, *cue));
    }
    if (!popup && !telegram)
    {
        return;
    }
    auto text = nt::notice_title_body(notice);
    if (popup)
    {
        // The popup brings its own sound only when the notice has no cue. A cue held back by the
        // throttle still counts as one, so that popup stays silent.
        show_os_notification(ports, text.title, text.body, !cue && settings.sound);
    }
    if (telegram)
    {
        // Must stay after the popup, which reads the same strings that are moved away here.
        forward_to_telegram(ports, std::move(text.title), std::move(text.body));
    }
}

// Each branch returns a fixed notice with made-up details, so a sample needs no game state. A new
// settings category needs its own branch, or sample_notification reports it as unknown.
std::optional<UserNotice> sample_notice(std::string_view kind)
{
    using nt::automation_stop::Other;
    if (kind == "captcha")
    {
        return notice::CaptchaInBattle{};
    }
    if (kind == "battleStop")
    {
        // The figures fit the stop reason: 18 of 72 is 25 percent, and both 18 and 25 lie under
        // the threshold of 30.
        return notice::BattleStopped{
            notice::OpponentSummary{.name = "Тёмный эльф", .more = 3, .level = 15},
            ruzad_ived::plugins::battle::stop::HpBelow{.threshold = 30, .current = 18, .max = 72}};
    }
    if (kind == "battleBoss")
    {
        return notice::BossBattle{"Королева Змей"};
    }
    if (kind == "movementDone")
    {
        return notice::RouteDone{};
    }
    if (kind == "movementDig")
    {
        return notice::DigSiteFound{"8-436"};
    }
    if (kind == "movementError")
    {
        return notice::MovementError{"Шаг отклонён сервером."};
    }
    if (kind == "movementSchedule")
    {
        return notice::ScheduleFired{"Огры"};
    }
    if (kind == "gatheringTimerReady")
    {
        return notice::PlantReady{"Дуб", "8-280"};
    }
    if (kind == "gatheringCooldownPassed")
    {
        // Profession 0 is the lumberjack's: trees.
        return notice::CooldownPassed{false};
    }
    if (kind == "gatheringTrash")
    {
        return notice::TrashFound{"8-280"};
    }
    if (kind == "gatheringReset")
    {
        return notice::GatheringReset{12, 3};
    }
    if (kind == "overweight")
    {
        return notice::AutomationStopped{nt::automation_stop::Overweight{}};
    }
    if (kind == "automationStopped")
    {
        return nt::fishing_stop_notice(ruzad_ived::plugins::fishing::FishingStopReason{
            .kind = ruzad_ived::plugins::fishing::FishingStopReason::Kind::NoBait,
            .text = {}});
    }
    if (kind == "craft")
    {
        return notice::CraftDone{12, std::nullopt};
    }
    if (kind == "recurring")
    {
        return notice::SeriesEnded{"Боевое нападение ×5 → Dizad", "атак 5/5", false};
    }
    if (kind == "restoreElixir")
    {
        return notice::RestoreElixirsOut{};
    }
    if (kind == "healElixir")
    {
        return notice::HealElixirsOut{};
    }
    if (kind == "bliss")
    {
        return notice::BlissOut{};
    }
    if (kind == "trauma")
    {
        return notice::Trauma{nt::InjuryGrade::Heavy};
    }
    if (kind == "timers")
    {
        return notice::TimerItemUsed{"Эликсир Блаженства"};
    }
    if (kind == "dnvMarket")
    {
        return notice::DnvBid{5000, 270000};
    }
    if (kind == "castleTimer")
    {
        return notice::AutoBuffTrip{};
    }
    if (kind == "reminders")
    {
        return notice::Reminder{"Лот «Телепорт (Остров Туротор)» закрывается 10.09 в 19:27:53 (осталось 10 мин)."};
    }
    if (kind == "cityHallTeleport")
    {
        return notice::CityHallLot{"Телепорт (Остров Туротор)", 2};
    }
    if (kind == "chatPersonal")
    {
        // Sent through the normal path, this sample can sound and pop up but never reaches
        // Telegram, as forward_notice_to_telegram refuses its type.
        return notice::ChatPersonal{"Тарквин", "Привет! Идёшь в замок?", 0, nt::ChatChannel::Whisper};
    }
    return std::nullopt;
}

std::expected<void, std::string> sample_notification(const NoticePorts& ports, std::string_view kind, bool test)
{
    auto notice = sample_notice(kind);
    if (!notice)
    {
        return std::unexpected("unknown notification kind: " + std::string(kind));
    }
    // Without the test flag the sample is an ordinary notice: switches, throttle and Telegram all
    // apply, and success is returned even if the settings silence it.
    if (!test)
    {
        dispatch_notification(ports, std::move(*notice));
        return {};
    }
    const NotificationsSettings settings = notification_settings(ports);
    const auto cue = nt::notice_cue(settings, *notice);
    if (cue)
    {
        // Neither asks the throttle nor stores a play time, so repeated tests all sound and a real
        // notice right after is not held back.
        play_cue_now(ports, *cue, custom_cue_file(ports, settings, *cue));
    }
    // A sample reads like the real notice: it has to say it is none.
    const auto text = nt::notice_title_body(*notice);
    show_os_notification(
        ports,
        text.title + std::string(TEST_TITLE_MARK),
        text.body + std::string(TEST_BODY_NOTE),
        !cue && settings.sound);
    return {};
}

} // namespace rozuz_ovezoz::notices::notifications
