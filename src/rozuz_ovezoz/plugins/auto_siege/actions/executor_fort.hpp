#pragma once

// The fort's three actions: accept an attack as a defender, file an attack
// request, apply the statue's effect. Each reads the fort page through the
// local proxy, decides from it, and posts at most one outpost command.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/click_pause.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy/message.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/session/guards.hpp"
#include "ruzad_ived/plugins/auto_siege/page/siege.hpp"

namespace rozuz_ovezoz::plugins::auto_siege::executor_fort
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::fort";
inline constexpr std::string_view NOT_IN_FORT_TEXT = "персонаж не в форте";
inline constexpr std::string_view NO_EXPLANATION_TEXT = "Игра отказала без объяснения";

// What the fort's actions touch: the game's requests (the proxy state, the
// hosts and the stop, which also ends a click pause) and the main page
// fetched through the local proxy.
struct FortPorts
{
    action_queue::util::GamePorts game;
    // One GET of the main page through the engine's entry; the whole answer.
    std::function<proxy::message::Answer()> main_via_proxy;
};

// Notes the request under `label` in the storm guard's window and holds one
// count on the in-flight requests for as long as the mark lives.
[[nodiscard]] rozuz_ovezoz::session::guards::InFlightMark hold_in_flight(
    proxy_state::ProxyState& state,
    std::string_view label);

// "0." and the nanoseconds within the current second in whole 100 ns steps,
// nine digits: the last two are always 0.
[[nodiscard]] std::string outpost_cache_buster();

// The fort page the character stands on, fetched through the local proxy.
[[nodiscard]] std::expected<ruzad_ived::plugins::auto_siege::page::siege::FortPage, std::string> read_fort_page(
    const FortPorts& ports,
    std::string_view label);

// Posts "type=outpost&<params>&r=…" to the event ajax and reads the reply;
// failure texts begin with `what`. With `refresh`, "main.php" is loaded
// through the proxy afterwards so the game frame shows the result.
[[nodiscard]] std::expected<ruzad_ived::plugins::auto_siege::page::siege::OutpostReply, std::string> outpost_ajax(
    const FortPorts& ports,
    std::string_view params,
    std::string_view what,
    std::string_view label,
    bool refresh);

// The first non-empty text, else the no-explanation text.
[[nodiscard]] std::string first_message(const std::vector<std::string>& messages);

[[nodiscard]] kinds::FortReply fort_accept(const FortPorts& ports, std::uint64_t wins_limit);
// The attack and the statue wait a click pause before their post.
[[nodiscard]] kinds::FortReply fort_attack(
    const FortPorts& ports,
    std::uint64_t wins_limit,
    const action_queue::click_pause::ClickPause& pause);
[[nodiscard]] kinds::StatueReply fort_statue(
    const FortPorts& ports,
    bool refresh_after,
    const action_queue::click_pause::ClickPause& pause);

} // namespace rozuz_ovezoz::plugins::auto_siege::executor_fort
