/*
 * Runs a resource scan through the action queue and blocks until its answer arrives. The scan
 * permit is taken first, so a second caller is refused at once instead of queueing another scan.
 * Each failure comes back as text.
 */
#include "rozuz_ovezoz/plugins/inventory/resource_scan.hpp"

#include <utility>
#include <variant>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::inventory
{

std::expected<ResourceSnapshot, std::string> request_resource_scan(
    const ResourceScanPorts& ports,
    bool only_if_unscanned)
{
    if (!ports.inventory.scan_permit.try_take())
    {
        return std::unexpected(std::string(SCAN_RUNNING_TEXT));
    }
    // Given back on every path, once the reply or its loss is known.
    const PermitHold hold(ports.inventory.scan_permit);
    auto [reply, answer] = rt::oneshot<kinds::ScanReply>();
    // The permit is held here, so the dispatcher need not take it again.
    auto sent = action_queue::enqueue_action(
        ports.actions,
        kinds::ScanResources{
            .reply = std::move(reply),
            .scan_mode = static_cast<std::uint8_t>(only_if_unscanned ? 1 : 0)});
    if (!sent)
    {
        return std::unexpected(std::string(SCAN_LABEL) + ": failed to enqueue action: " + sent.error());
    }
    auto got = answer.recv(ports.stop);
    if (!got)
    {
        return std::unexpected(std::string(SCAN_LABEL) + ": dispatcher dropped the reply");
    }
    if (std::holds_alternative<kinds::NoSession>(*got))
    {
        return std::unexpected(std::string(NOT_IN_GAME_TEXT));
    }
    if (const auto* failed = std::get_if<kinds::InventoryFailed>(&*got))
    {
        return std::unexpected(failed->text);
    }
    // The reply only signals success, so the rows are read from the stock, with the permit still
    // held during the copy.
    return read_resource_stock_slot(ports.inventory);
}

} // namespace rozuz_ovezoz::plugins::inventory
