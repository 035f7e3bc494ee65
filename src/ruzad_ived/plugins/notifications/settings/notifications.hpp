#pragma once

// The typed forms of a character's "notifications" and "telegram" sections.
// A missing member takes its default (the section default holds the same
// values), members the record lacks are ignored, and a value of a wrong type
// anywhere fails the whole record: the caller then falls back to the defaults.
// A record may also be written as an array of its members in declaration order.
//
// Thread: any; pure but for the log lines of the "customCues" reader.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace ruzad_ived::plugins::notifications::settings::notifications
{

// One switch per sound cue kind, in cue order.
struct CueToggles
{
    bool private_ = true;
    bool error = true;
    bool captcha = true;
    bool boss = true;
    bool dig = true;
    bool plant_ready = true;
    bool trash = true;

    [[nodiscard]] bool enabled(plugins::notifications::SoundCue cue) const;

    bool operator==(const CueToggles&) const = default;
};

// Section "notifications": the notice categories (captcha to chat_personal),
// popups and sounds as a whole, each cue kind, and the custom sound files.
struct NotificationsSettings
{
    bool captcha = true;
    bool battle_stop = true;
    bool battle_boss = true;
    bool movement_done = true;
    bool movement_dig = true;
    bool movement_error = true;
    bool movement_schedule = true;
    bool gathering_timer_ready = true;
    bool gathering_cooldown_passed = true;
    bool gathering_trash = true;
    bool gathering_reset = true;
    bool overweight = true;
    bool automation_stopped = true;
    bool craft = true;
    bool recurring = true;
    bool restore_elixir = true;
    bool heal_elixir = true;
    bool bliss = true;
    bool trauma = true;
    bool timers = true;
    bool dnv_market = true;
    bool castle_timer = true;
    bool reminders = true;
    bool city_hall_teleport = true;
    bool chat_personal = true;
    bool popups = true;
    bool sound = true;
    CueToggles cues{};
    plugins::notifications::CustomCues custom_cues{};

    bool operator==(const NotificationsSettings&) const = default;
};

// Chat line kinds sent on to Telegram.
struct ChatForwardSettings
{
    bool achievement = false;
    bool exchange = false;
    bool dnv_market = false;
    bool boss = false;
    bool town_hall = false;
    bool labyrinth = false;
    bool market = false;
    bool auction = false;
    bool numismatics = false;
    bool unlock_spell = false;
    bool sacrificial_stone = false;
    bool friday_buff = false;
    bool personal = false;

    bool operator==(const ChatForwardSettings&) const = default;
};

struct BattleForwardSettings
{
    bool lost = false;
    bool attack = false;

    bool operator==(const BattleForwardSettings&) const = default;
};

struct SiegeForwardSettings
{
    bool forpost_plain = false;
    bool forpost_artifact = false;
    bool oktal = false;
    bool tower = false;

    bool operator==(const SiegeForwardSettings&) const = default;
};

struct MineForwardSettings
{
    bool digs = false;

    bool operator==(const MineForwardSettings&) const = default;
};

// Section "telegram". `token` is a secret: it never goes into a log line.
struct TelegramSettings
{
    bool enabled = false;
    std::string token;
    std::string chat_id;
    // Which notice categories are sent on.
    NotificationsSettings events{};
    ChatForwardSettings chat{};
    BattleForwardSettings battle{};
    SiegeForwardSettings siege{};
    MineForwardSettings mine{};

    bool operator==(const TelegramSettings&) const = default;
};

// The value of the kind switch keyed `key` ("captcha", "chatPersonal"); true
// for a key that names no kind switch.
[[nodiscard]] bool kind_switch(const NotificationsSettings& settings, std::string_view key);

[[nodiscard]] common::record_reader::Result<NotificationsSettings> parse_notifications_settings(
    const nlohmann::json& section);

[[nodiscard]] common::record_reader::Result<TelegramSettings> parse_telegram_settings(const nlohmann::json& section);

} // namespace ruzad_ived::plugins::notifications::settings::notifications

namespace ruzad_ived::plugins::notifications
{

// The cue the notice plays: none when "sound" is off, when the notice has no
// cue, or when that cue's switch is off. The kind's popup switch plays no part.
[[nodiscard]] std::optional<SoundCue> notice_cue(
    const settings::notifications::NotificationsSettings& settings,
    const UserNotice& notice);

} // namespace ruzad_ived::plugins::notifications
