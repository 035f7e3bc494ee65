#pragma once

// The workshop's process and apply steps (each bounce of a process step is
// retried in place with the fresh form's code, at most three requests) and
// the dwarf shop's recipe list and order, which work from the access codes
// and cooldown of `DwarfShopState`.
//
// Thread: the dispatcher's task; the selection rules are pure.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/craft/records/slots.hpp"
#include "rozuz_ovezoz/proxy/message.hpp"
#include "ruzad_ived/plugins/craft/craft.hpp"
#include "ruzad_ived/plugins/craft/page/craft.hpp"

namespace rozuz_ovezoz::plugins::craft::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::craft";
inline constexpr std::uint32_t PROCESS_ATTEMPTS = 3;
inline constexpr std::uint32_t RECIPE_ATTEMPTS = 2;
inline constexpr std::chrono::milliseconds RETRY_PAUSE{400};

// What a workshop answer shows.
struct RackEmpty
{
    bool operator==(const RackEmpty&) const = default;
};

// No resource form: the page's recipe rows.
struct NoResourceForm
{
    std::vector<ruzad_ived::plugins::craft::page::craft::RecipeRow> rows;
    bool operator==(const NoResourceForm&) const = default;
};

// A resource form; `seconds_left` of a craft that is cooking, 0 for none.
struct ResourceForm
{
    ruzad_ived::plugins::craft::page::craft::FresForm form;
    bool operator==(const ResourceForm&) const = default;
};

using FresSelection = std::variant<RackEmpty, NoResourceForm, ResourceForm>;

// Out of stock, or a recipe list without rows, is an empty rack.
[[nodiscard]] FresSelection collect_fres_selection(const ruzad_ived::plugins::craft::page::craft::CraftPage& page);

// True when every source the remembered form lists is on the fresh form
// with at least the remembered amount; sources it does not list are skipped.
[[nodiscard]] bool nothing_consumed(
    const ruzad_ived::plugins::craft::page::craft::FresForm& before,
    const ruzad_ived::plugins::craft::page::craft::FresForm& after,
    std::span<const std::uint32_t> sources);

using ruzad_ived::plugins::craft::DwarfShopPage;
using ruzad_ived::plugins::craft::read_dwarf_shop_page;

// What the four actions touch beside their slots: the game's requests (their
// stop also ends a retry pause), the frame's replay and the main page fetched
// through the local proxy.
struct CraftPorts
{
    action_queue::util::GamePorts game;
    // Keeps an engine-fetched workshop page for the frame's next replay load.
    std::function<void(std::string_view body)> keep_for_replay;
    // One GET of the main page through the engine's entry; the whole answer.
    std::function<proxy::message::Answer()> main_via_proxy;
};

// The slots the four actions read and write.
struct CraftSlots
{
    slots::CraftPageSlot& page;
    slots::DwarfShopSlot& dwarf_shop;
};

[[nodiscard]] kinds::CraftPageReply craft_process(
    const CraftPorts& ports,
    const CraftSlots& slots,
    const std::string& url,
    bool show_result);
[[nodiscard]] kinds::CraftStepReply craft_apply(
    const CraftPorts& ports,
    const CraftSlots& slots,
    const std::string& url,
    const std::vector<std::uint32_t>& sources);
[[nodiscard]] kinds::CraftPageReply dwarf_get_recipes(
    const CraftPorts& ports,
    const CraftSlots& slots,
    std::uint32_t category);
[[nodiscard]] kinds::CraftStepReply dwarf_craft(
    const CraftPorts& ports,
    const CraftSlots& slots,
    std::uint64_t recipe_id);

} // namespace rozuz_ovezoz::plugins::craft::executor
