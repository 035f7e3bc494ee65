#pragma once

// The one way to recount the character's resources on request: the scan
// permit of the inventory record admits one caller at a time, the count
// itself is the action queue's "kb-scan", and the answer is the stock as
// the scan left it.
//
// Thread: a command task or a driver's; it blocks until the dispatcher's
// reply (or the engine's stop).

#include <expected>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/queued_action_fwd.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::inventory
{

inline constexpr std::string_view SCAN_LABEL = "kb-scan";
inline constexpr std::string_view SCAN_RUNNING_TEXT = "Ресурсы уже пересчитываются.";
inline constexpr std::string_view NOT_IN_GAME_TEXT = "Вы не в игре.";

struct ResourceScanPorts
{
    InventoryRecord& inventory;
    const action_queue::ActionSender& actions;
    rt::StopToken stop;
};

// Counts the five resource tabs through the action queue, holding the scan
// permit from the check to the reply. `only_if_unscanned` leaves a stock
// that was scanned already as it is (the dispatcher then refuses with its
// own text). Fails with "Ресурсы уже пересчитываются." while another scan
// holds the permit, with "Вы не в игре." without a session, with the
// dispatcher's text on its failure, and with "kb-scan: …" when the queue is
// closed or the reply is lost.
[[nodiscard]] std::expected<ResourceSnapshot, std::string> request_resource_scan(
    const ResourceScanPorts& ports,
    bool only_if_unscanned);

} // namespace rozuz_ovezoz::plugins::inventory
