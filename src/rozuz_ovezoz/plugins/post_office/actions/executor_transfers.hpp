#pragma once

// Clearing the bag, transfers and presents, and the clan treasury's takes and
// donations: the post office's executors over the inventory's ports, whose
// request helpers they share.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "ruzad_ived/plugins/clan_treasury/clan_treasury.hpp"
#include "ruzad_ived/plugins/inventory/transfer.hpp"

namespace rozuz_ovezoz::plugins::post_office::executor_transfers
{

// Their log lines keep the inventory executors' target.
inline constexpr std::string_view LOG_TARGET = plugins::inventory::executor::LOG_TARGET;

inline constexpr std::string_view TRANSFER_BUSY_EVENT = "inventory:transfer-busy";
inline constexpr std::string_view TREASURY_BUSY_EVENT = "treasury:busy";
inline constexpr std::string_view TREASURY_PATH = "main.php?useaction=clan-action&addid=3";
inline constexpr std::string_view TREASURY_RESET_PATH = "main.php?wfo=1&useaction=clan-action&addid=3";
inline constexpr std::uint32_t TRANSFER_PART_MAX = 99;
inline constexpr std::uint32_t TRASH_PER_ACTION = 12;
inline constexpr std::string_view TRASH_NAME = "Бесполезный хлам";

using plugins::inventory::executor::InventoryPorts;

// The post body of one part of a transfer or a present; none when a value
// read from the page falls outside the plain form characters.
[[nodiscard]] std::optional<std::string> transfer_body(
    const ruzad_ived::plugins::inventory::transfer::TransferForm& form,
    std::string_view recipient,
    std::uint32_t part);

[[nodiscard]] kinds::ThrowOutcome throw_out(
    const InventoryPorts& ports,
    const std::vector<kinds::ThrowTarget>& stacks,
    std::string_view page_url);

[[nodiscard]] kinds::SendOutcome transfer_items(const InventoryPorts& ports, const kinds::TransferItems& action);

[[nodiscard]] kinds::TrashOutcome discard_trash(const InventoryPorts& ports);

enum class TreasuryMode : std::uint8_t
{
    Take = 0,
    Donate = 1,
};

// "Name" or "Name (suffix)".
[[nodiscard]] std::string treasury_display_text(const ruzad_ived::plugins::clan_treasury::RecordedItem& item);

[[nodiscard]] kinds::TreasuryOutcome run_treasury_transfer(
    const InventoryPorts& ports,
    const std::vector<ruzad_ived::plugins::clan_treasury::RecordedItem>& items,
    TreasuryMode mode,
    bool skip_frame_reload);

} // namespace rozuz_ovezoz::plugins::post_office::executor_transfers
