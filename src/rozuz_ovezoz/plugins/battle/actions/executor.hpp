#pragma once

// The battle actions of the queue: the turn post (and the give-up), the end
// of a fight with its guard against a form the game already replaced, the
// timeout and draw claims, the finalize step and the carve of a kill. Each
// reply page goes through the battle page intake as if the player's own
// frame had shown it. An end submit that cannot close the fight arms the
// end-retry deadline and leaves a task that reads the end screen again.
//
// Thread: the dispatcher's task; the re-read runs on a task of its own.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle/settle.hpp"
#include "rozuz_ovezoz/plugins/hunt/records/record.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "ruzad_ived/plugins/battle/battle.hpp"

namespace rozuz_ovezoz::plugins::battle::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::battle";

using ruzad_ived::plugins::battle::EndBattleOutcome;

// Mode "1" and mode "0" of the timeout claim; printed by name.
enum class ClaimKind : std::uint8_t
{
    Victory,
    Draw,
};

// One form post of the turn to "main.php" ("post_id"=7 and the ten fields,
// "giveup"=1 last when giving up), retried on send failures and 5xx answers
// after 200, 500, 1200, 2000 and 5000 ms. A 2xx answer is fed to the intake.
// What the fight's requests touch: the game's requests (the session's client
// in the proxy state, the hosts, the stop), the server clock a turn's answer
// anchors, the fight's record, the captcha flag, the hunt's page events,
// the frame's replay, the sink, and the end screen's re-read, a task of the
// engine's runtime.
struct BattlePorts
{
    action_queue::util::GamePorts game;
    std::shared_ptr<rozuz_ovezoz::session::server_clock::ServerClock> server_clock;
    std::shared_ptr<plugins::battle::BattleRecord> battle;
    std::shared_ptr<rozuz_ovezoz::records::services::ActiveModifiers> modifiers;
    // None while the hunt is not wired.
    std::shared_ptr<plugins::hunt::HuntRecord> hunt;
    events::event_sink::SharedEventSink sink;
    // Keeps an engine-fetched fight page for the frame's next replay load.
    std::function<void(std::string_view body)> keep_for_replay;
    // What the end screen's re-read task needs, made when one is scheduled,
    // during the action: it holds the context's handles and may outlive it.
    std::function<plugins::battle::settle::SettlePorts()> settle;
    // Starts a named task of the engine's runtime.
    std::function<void(std::string name, std::move_only_function<void()> body)> spawn;
};

[[nodiscard]] action_queue::ActionResult submit_battle_turn(
    const BattlePorts& ports,
    const ruzad_ived::plugins::battle::TurnForm& form,
    std::string_view inu,
    std::string_view inb,
    std::string_view ina,
    bool give_up);

// The captcha modifier from the body, then the parsed page to the intake and
// the body kept for the frame's replay; an unreadable page is only logged.
// `read_in` is the battle page slot's character epoch taken before the
// request went out (`battle_page_epoch`).
void feed_battle_response(const BattlePorts& ports, std::string_view body, std::uint64_t read_in);
// The same, with `text` the body already decoded.
void feed_decoded_battle_response(
    const BattlePorts& ports,
    std::string_view body,
    const std::string& text,
    std::uint64_t read_in);

// A GET retried on transient failures after 200, 800, 2000, 4000 and 6000 ms.
[[nodiscard]] std::expected<std::string, std::string> battle_get_retrying(
    const BattlePorts& ports,
    const std::string& url,
    std::string_view label);

[[nodiscard]] action_queue::ActionResult claim_fight_timeout(
    const BattlePorts& ports,
    std::string_view vcode,
    std::string_view gr,
    ClaimKind kind);

[[nodiscard]] action_queue::ActionResult finalize_battle(
    const BattlePorts& ports,
    std::string_view vcode,
    std::uint8_t st);

// Fails with "carve GET failed"; its cause goes only to the warning.
[[nodiscard]] action_queue::ActionResult carve(
    const BattlePorts& ports,
    const ruzad_ived::plugins::battle::CarveForm& form);

// Never fails for a fight it cannot tell closed: it answers `LeftOpen`.
[[nodiscard]] std::expected<EndBattleOutcome, std::string> end_battle(
    const BattlePorts& ports,
    ruzad_ived::plugins::battle::EndForm form,
    const std::optional<std::string>& code);

// 61 s without a protection countdown, else its seconds plus 5, at most 605 s.
[[nodiscard]] std::chrono::seconds end_screen_reread_delay(std::uint32_t protection_sec);

// Arms `end_retry_deadline` for the current fight after the delay above and
// starts the task that reads the end screen again then.
void schedule_end_screen_settle(const BattlePorts& ports, std::uint32_t protection_sec);

// The query of a battle GET; each page value is encoded for the game.
[[nodiscard]] std::string end_battle_path(
    const ruzad_ived::plugins::battle::EndForm& form,
    const std::optional<std::string>& code);
[[nodiscard]] std::string claim_path(ClaimKind kind, std::string_view gr, std::string_view vcode);
[[nodiscard]] std::string finalize_path(std::uint8_t st, std::string_view vcode);
[[nodiscard]] std::string carve_path(const ruzad_ived::plugins::battle::CarveForm& form);

// "kicks=[Торс Прицельный, Голова Маг#5 MP12]" parts of the turn log line.
[[nodiscard]] std::string kicks_summary(std::string_view inu);
[[nodiscard]] std::string block_summary(std::string_view inb);

} // namespace rozuz_ovezoz::plugins::battle::executor
