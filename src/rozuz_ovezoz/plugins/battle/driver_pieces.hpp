#pragma once

// The battle driver's pure pieces and small waits: the texts it shows and
// logs, the checks it makes on fight pages, the user's fight pause, the clan
// boss alert, the post-battle self-info wait and the start-delay landing.
//
// Thread: any; the waits block the calling task.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/journal_events.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/rules/replies.hpp"

namespace rozuz_ovezoz::plugins::battle::driver_pieces
{

// The log target of the post-battle self-info wait.
inline constexpr std::string_view HEAL_TARGET = "rozuz_ovezoz::heal_watch";

// The longest name kept in a clan line or a notice (bytes).
inline constexpr std::size_t NAME_LIMIT = 128;

// A started minute counts whole.
[[nodiscard]] std::uint32_t whole_minutes(std::uint32_t ms);

// The finished, finalize and other end screens.
[[nodiscard]] bool is_end_screen(const ruzad_ived::plugins::battle::page::parser::Settled& page);

// Any fight page but a settled one other than the waiting screens.
[[nodiscard]] bool shows_fight_in_progress(const ruzad_ived::plugins::battle::page::parser::BattlePage& page);

// The "bosses" sub-slice of the battle settings; a malformed one is one warn
// line and empty settings.
[[nodiscard]] ruzad_ived::rules::replies::BossesSettings read_bosses(const std::optional<nlohmann::json>& value);

// A name for a chat line or a notice: control characters and line breaks
// dropped, at most `NAME_LIMIT` bytes (on a character boundary).
[[nodiscard]] std::string clean_name(std::string_view name);

// "%clan% На меня напал {boss}[, {location}][, [[[{fight}]]]]"; the fight id
// only when it is digits.
[[nodiscard]] std::string clan_alert_text(
    std::string_view boss,
    const std::optional<std::string>& location,
    std::string_view fight_id);

// A draw when a log line says "Ничья", a defeat at 0 own hp, else a victory.
[[nodiscard]] battle_log::journal_events::Outcome fight_outcome(
    const std::vector<ruzad_ived::plugins::battle::page::parser::LogLine>& log,
    const std::optional<ruzad_ived::plugins::battle::page::parser::Combatant>& own);

// Trimmed, one leading "+", then only digits within 32 bits.
[[nodiscard]] std::optional<std::uint32_t> parse_u32_text(std::string_view text);

// "{label}: {minutes} мин" while the pause has a remaining time (a started
// minute counts whole), the label alone otherwise.
[[nodiscard]] std::string pause_notice_text(vocab::PauseSource source, std::optional<std::uint32_t> eta_ms);

// The user's fight pause after one step.
struct FightPauseState
{
    vocab::FightPause kind = vocab::FightPause::Off;
    std::string fight_id;
    bool fight_over = false;
    bool operator==(const FightPauseState&) const = default;
};

enum class PauseCause : std::uint8_t
{
    None,
    Paused,
    LiftedResumed,
    LiftedFightEnded,
};

// "None", "Some(Paused)", "Some(Lifted(Resumed))", "Some(Lifted(FightEnded))".
[[nodiscard]] std::string_view pause_cause_log_form(PauseCause cause) noexcept;

// The pause moved by the current page: binds an armed pause to a fight in
// progress, lifts a bound one when another fight is in progress, and marks
// the bound fight over on its end screen.
[[nodiscard]] PauseCause update_fight_pause(
    FightPauseState& pause,
    const ruzad_ived::plugins::battle::page::parser::BattlePage* page);

// ---- The clan boss alert ------------------------------------------------------

using ChatSendResult = std::expected<void, std::string>;
using ChatSendReply = rt::OneshotReceiver<ChatSendResult>;
// Puts the send-line command on the chat driver's channel and answers its
// reply; the channel's error when it is closed.
using ChatLineSender = std::function<std::expected<ChatSendReply, std::string>(std::string)>;

// Sends the line and waits for the chat driver's answer; a failure is one
// warn line "battle: clan boss-alert send failed: {}".
void send_clan_boss_alert(const ChatLineSender& send, std::string text, const rt::StopToken& stop = {});

// ---- The post-battle self-info waiter ---------------------------------------------

// "Ok { tiredness: 30 }", "NoSession", "Failed { reason: \"…\" }".
[[nodiscard]] std::string self_info_reply_debug(const plugins::inventory::kinds::SelfInfoReply& reply);

// Waits for the refresh's answer and logs it at debug level; a dropped reply
// ends silently.
void await_post_battle_self_info(
    std::string_view label,
    rt::OneshotReceiver<plugins::inventory::kinds::SelfInfoReply> reply,
    const rt::StopToken& stop = {});

// ---- The start-delay landing ---------------------------------------------------

// The landing line of a timed resume: "start-delay landing: min=… err=… …";
// `minute` is the fight's minute the wake-up aimed at.
[[nodiscard]] std::string landing_log_text(const TimedResumeRecord& record, std::optional<std::uint16_t> minute);

// The landing error in seconds: the answer's Date against the target minute.
[[nodiscard]] std::optional<std::int64_t> landing_error_secs(const TimedResumeRecord& record);

} // namespace rozuz_ovezoz::plugins::battle::driver_pieces
