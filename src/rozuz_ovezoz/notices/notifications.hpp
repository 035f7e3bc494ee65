#pragma once

// The engine's one road for user notices: `dispatch_notification` decides,
// from the active character's notification and Telegram settings, whether a
// notice plays its sound cue (at most once a second per cue), shows a desktop
// popup and goes to Telegram. The notification samples of the settings tab
// take the same road, or a direct one that only tries the cue and the popup.
//
// Thread: any task; nothing here waits for the outputs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"
#include "ruzad_ived/plugins/notifications/settings/notifications.hpp"

namespace rozuz_ovezoz::notices::notifications
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::notifications";
inline constexpr std::string_view NICK_COOKIE = "RuduvEder";
// The same cue plays again only this long after its last play.
inline constexpr std::uint64_t CUE_THROTTLE_MS = 1000;

using ruzad_ived::plugins::notifications::SoundCue;
using ruzad_ived::plugins::notifications::UserNotice;

// What a notice reads and reaches: the character's settings, the session's
// cookie jar, the Telegram channel, the cue throttle and custom sounds, and
// the desktop notifier's popup and cue (empty: no notifier).
struct NoticePorts
{
    std::shared_ptr<settings::PlayerSettings> player;
    proxy_state::SharedProxyState proxy_state;
    std::shared_ptr<rozuz_ovezoz::records::services::TelegramSender> telegram;
    std::shared_ptr<rozuz_ovezoz::records::services::NotificationsRecord> notifications;
    std::function<void(std::string_view title, std::string_view body, bool with_sound)> show_notification;
    std::function<void(const std::optional<std::filesystem::path>& custom_file, std::string_view cue)> play_sound;
};

// The character's name from the session's "RuduvEder" cookie (percent- and
// windows-1251-decoded); none when the jar holds no such cookie.
[[nodiscard]] std::optional<std::string> current_character_nick(const NoticePorts& ports);

// The popup, its title led by the character's name and ": " when there is one.
void show_os_notification(const NoticePorts& ports, std::string_view title, std::string_view body, bool with_sound);

// Whether the notice goes to Telegram: never a private chat line; otherwise
// when Telegram is on, token and chat id are set and its kind's switch is on.
[[nodiscard]] bool forward_notice_to_telegram(const NoticePorts& ports, const UserNotice& notice);

// Queues the message for the Telegram driver; a closed channel is logged.
void forward_to_telegram(const NoticePorts& ports, std::string title, std::string body);

// The stored file of the cue's custom sound, when the settings name one.
[[nodiscard]] std::optional<std::filesystem::path> custom_cue_file(
    const NoticePorts& ports,
    const ruzad_ived::plugins::notifications::settings::notifications::NotificationsSettings& settings,
    SoundCue cue);

// Hands the cue to the notifier now, unthrottled.
void play_cue_now(const NoticePorts& ports, SoundCue cue, std::optional<std::filesystem::path> file);

// Takes the throttle's check-and-store for `cue` at `now_ms` (local Unix ms):
// true when the cue may play. A clock set back plays.
[[nodiscard]] bool pass_cue_throttle(const NoticePorts& ports, SoundCue cue, std::uint64_t now_ms);

void dispatch_notification(const NoticePorts& ports, UserNotice notice);
// As above at a given moment (local Unix ms); tests pass their own.
void dispatch_notification_at(const NoticePorts& ports, UserNotice notice, std::uint64_t now_ms);

// The sample notice of a settings category ("captcha" … "chatPersonal"),
// matched byte for byte; none for any other name.
[[nodiscard]] std::optional<UserNotice> sample_notice(std::string_view kind);

// What a tried sample's popup adds to its title and its text.
inline constexpr std::string_view TEST_TITLE_MARK = " (проверка)";
inline constexpr std::string_view TEST_BODY_NOTE = "\n\nЭто проверка уведомления: такого события не было.";

// Raises the sample: through `dispatch_notification`, or with `test` its cue
// at once and its popup, marked as a test, whatever the switches say,
// nothing to Telegram. Error: "unknown notification kind: <kind>".
[[nodiscard]] std::expected<void, std::string> sample_notification(
    const NoticePorts& ports,
    std::string_view kind,
    bool test);

} // namespace rozuz_ovezoz::notices::notifications
