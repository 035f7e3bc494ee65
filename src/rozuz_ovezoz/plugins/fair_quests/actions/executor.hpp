#pragma once

// The fair's requests for a fair quest run: the quest giver's menu on the
// map tile, one quest taken or handed in, a re-check of quests, the quest
// items the character carries, and purchases in the fair's shop.
//
// Thread: the dispatcher's task; the 1-second waits hold it.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/kinds.hpp"
#include "ruzad_ived/plugins/fair_quests/page/quest.hpp"

namespace rozuz_ovezoz::plugins::fair_quests::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::fair_quests";
inline constexpr std::string_view QUEST_AJAX = "gameplay/ajax/quest_ajax.php";

// The access code of the first "que" entry of the decoded map page's "mapbt";
// none when that entry has no non-empty third element.
[[nodiscard]] std::optional<std::string> quest_button_code(std::string_view map_text);

// "gameplay/ajax/quest_ajax.php?vcode=…&act=1[&qid=…]&r=…", the code
// percent-encoded; `qid` 0 asks for the menu.
[[nodiscard]] std::string quest_select_path(std::string_view vcode, std::uint32_t qid, std::string_view r);
// "…?vcode=…&act=1|2&qid=…" without `r`.
[[nodiscard]] std::string quest_act_path(std::string_view vcode, bool hand_in, std::uint32_t qid);

// The units to buy: the portions picked in order within what `money` pays
// at `price`; every portion when either is unknown or the price is not
// above 0.
[[nodiscard]] std::uint32_t units_to_buy(
    std::span<const std::uint32_t> portions,
    std::optional<double> money,
    std::optional<double> price);

// What the fair's actions touch: the game's requests (their stop also ends a
// pause between two), the screened way into the inventory and the
// excursion's settle.
struct FairQuestsPorts
{
    action_queue::executors::session::SessionPorts session;
};

[[nodiscard]] kinds::FairQuestMenuReply fair_quest_menu(const FairQuestsPorts& ports);
[[nodiscard]] kinds::FairQuestActReply fair_quest_act(const FairQuestsPorts& ports, std::uint32_t qid, bool hand_in);
[[nodiscard]] kinds::FairRecheckReply fair_quest_recheck(
    const FairQuestsPorts& ports,
    std::span<const std::uint32_t> qids);
[[nodiscard]] kinds::FairQuestItemsReply fair_quest_items(
    const FairQuestsPorts& ports,
    std::span<const std::string> names);
[[nodiscard]] kinds::FairShopReply fair_shop_buy(
    const FairQuestsPorts& ports,
    std::string_view item,
    std::span<const std::uint32_t> portions,
    std::uint32_t cat_id);

} // namespace rozuz_ovezoz::plugins::fair_quests::executor
