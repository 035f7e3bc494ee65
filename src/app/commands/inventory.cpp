#include "app/commands/inventory.hpp"

#include <chrono>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/basic.hpp"
#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/inventory/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/resource_scan.hpp"
#include "rozuz_ovezoz/plugins/post_office/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/page/text.hpp"

namespace keldmark_lib::commands::inventory
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace aq = rozuz_ovezoz::action_queue;
namespace inv = rozuz_ovezoz::plugins::inventory;

constexpr std::string_view REFRESH_LABEL = "refresh-weight";
constexpr std::chrono::seconds REFRESH_FLOOR{5};

Answer equip_complect(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "equip_complect";
    auto name = command::text_arg(args, NAME, "name");
    if (!name)
    {
        return std::unexpected(std::move(name.error()));
    }
    auto found = manual_ports(state, NAME);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    auto& ports = **found;
    const std::string dropped = rozuz_ovezoz::action_queue::dropped::action_dropped_error();
    auto [reply, answer] = rt::oneshot<aq::ComplectOutcome>();
    rozuz_ovezoz::deferred::enqueue_deferred(
        rozuz_ovezoz::deferred::queue_of(*ports.deferred),
        aq::EquipComplect{
            .name = std::string(ruzad_ived::page::text::trim(**name)),
            .reload_after = true,
            .reply = std::move(reply)});
    // No deadline: the set goes on when the character is free. The engine's
    // stop still ends the wait.
    auto got = answer.recv(ports.stop);
    if (!got)
    {
        return status("failed", &dropped);
    }
    return complect_json(*got);
}

Answer get_inventory_weight(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "get_inventory_weight");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return inv::weight_to_json(inv::read_weight_slot(*(*engine)->ports.inventory));
}

Answer refresh_inventory_weight(ManagedState& state, nlohmann::json)
{
    auto found = manual_ports(state, "refresh_inventory_weight");
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    auto& ports = **found;
    inv::InventoryRecord& record = *ports.inventory;
    if (!record.refresh_permit.try_take())
    {
        return std::unexpected(std::string(REFRESH_RUNNING_TEXT));
    }
    const inv::PermitHold hold(record.refresh_permit);
    {
        auto last = rozuz_ovezoz::util::lock_named(record.last_refresh, inv::LAST_REFRESH_SLOT);
        const rt::Instant now = rt::Clock::now();
        if (*last && now - **last < REFRESH_FLOOR)
        {
            return std::unexpected(std::string(TOO_OFTEN_TEXT));
        }
        // Set before the send: a refresh that then fails still holds the window.
        *last = now;
    }
    auto got = queued::queue_and_wait<aq::WeightReply>(ports, REFRESH_LABEL, [](auto reply) {
        return aq::RefreshWeight{.reply = std::move(reply)};
    });
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    if (std::holds_alternative<aq::NoSession>(*got))
    {
        return std::unexpected(std::string(NOT_IN_GAME_TEXT));
    }
    if (const auto* failed = std::get_if<aq::InventoryFailed>(&*got))
    {
        return std::unexpected(failed->text);
    }
    return inv::weight_to_json(inv::read_weight_slot(record));
}

Answer get_inventory_resources(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "get_inventory_resources");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return inv::resource_stock_to_json(inv::read_resource_stock_slot(*(*engine)->ports.inventory));
}

Answer scan_inventory_resources(ManagedState& state, nlohmann::json)
{
    auto found = manual_ports(state, "scan_inventory_resources");
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    auto& ports = **found;
    auto scanned = inv::request_resource_scan(
        {.inventory = *ports.inventory, .actions = *ports.action_queue, .stop = ports.stop},
        false);
    if (!scanned)
    {
        return std::unexpected(std::move(scanned.error()));
    }
    return inv::resource_stock_to_json(*scanned);
}

// One stack to throw out: {"uid": text, "count": n} or [uid, count].
std::optional<aq::ThrowTarget> throw_target(const nlohmann::json& entry)
{
    const nlohmann::json* uid = nullptr;
    const nlohmann::json* count = nullptr;
    if (entry.is_object() && entry.contains("uid") && entry.contains("count"))
    {
        uid = &entry.at("uid");
        count = &entry.at("count");
    }
    else if (entry.is_array() && entry.size() == 2)
    {
        uid = &entry.at(0);
        count = &entry.at(1);
    }
    if (uid == nullptr || !uid->is_string() || !count->is_number_unsigned() ||
        count->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    {
        return std::nullopt;
    }
    return aq::ThrowTarget{.uid = uid->get<std::string>(), .count = count->get<std::uint32_t>()};
}

Answer throw_out_stack(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "throw_out_stack";
    // More stacks than an inventory page lists is not a request of the overlay.
    constexpr std::size_t MAX_STACKS = 1000;
    const auto* stacks = command::optional_arg(args, "stacks");
    if (stacks == nullptr || !stacks->is_array())
    {
        return std::unexpected(command::invalid_args(NAME, "stacks", "expected a list"));
    }
    if (stacks->size() > MAX_STACKS)
    {
        return std::unexpected(command::invalid_args(NAME, "stacks", "too many stacks"));
    }
    std::vector<aq::ThrowTarget> targets;
    for (const nlohmann::json& entry : *stacks)
    {
        auto target = throw_target(entry);
        if (!target)
        {
            return std::unexpected(command::invalid_args(NAME, "stacks", "expected {uid, count} entries"));
        }
        targets.push_back(std::move(*target));
    }
    auto page_url = page_url_arg(args, NAME);
    if (!page_url)
    {
        return std::unexpected(std::move(page_url.error()));
    }
    auto found = manual_ports(state, NAME);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    auto& ports = **found;
    auto got = queued::queue_and_wait<aq::ThrowOutcome>(ports, NAME, [&](auto reply) {
        return aq::ThrowOut{.stacks = std::move(targets), .page_url = *page_url, .reply = std::move(reply)};
    });
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    nlohmann::ordered_json out;
    out["deleted"] = got->deleted;
    out["skipped"] = got->skipped;
    return out;
}

Answer transfer_stack_split(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "transfer_stack_split";
    const auto* kind_value = command::optional_arg(args, "kind");
    auto kind = kind_value == nullptr ? std::expected<std::string, std::string>(std::unexpected(std::string("missing")))
                                      : command::variant_name(*kind_value);
    if (!kind || (*kind != "transfer" && *kind != "present"))
    {
        return std::unexpected(command::invalid_args(NAME, "kind", "expected `transfer` or `present`"));
    }
    auto uid = command::text_arg(args, NAME, "uid");
    if (!uid)
    {
        return std::unexpected(std::move(uid.error()));
    }
    const auto count = u32_value(command::optional_arg(args, "count"));
    if (!count)
    {
        return std::unexpected(command::invalid_args(NAME, "count", "expected u32"));
    }
    auto recipient = command::text_arg(args, NAME, "recipient");
    if (!recipient)
    {
        return std::unexpected(std::move(recipient.error()));
    }
    auto page_url = page_url_arg(args, NAME);
    if (!page_url)
    {
        return std::unexpected(std::move(page_url.error()));
    }
    auto found = manual_ports(state, NAME);
    if (!found)
    {
        return std::unexpected(std::move(found.error()));
    }
    auto got = queued::queue_and_wait<aq::SendOutcome>(**found, NAME, [&](auto reply) {
        return aq::TransferItems{
            .uid = **uid,
            .recipient = **recipient,
            .page_url = *page_url,
            .reply = std::move(reply),
            .count = *count,
            .kind = *kind == "present" ? aq::TransferKind::Present : aq::TransferKind::Transfer};
    });
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    return send_outcome_json(*got);
}

const InventoryCommand COMMANDS[] = {
    {"equip_complect", equip_complect},
    {"throw_out_stack", throw_out_stack},
    {"transfer_stack_split", transfer_stack_split},
    {"get_inventory_weight", get_inventory_weight},
    {"refresh_inventory_weight", refresh_inventory_weight},
    {"get_inventory_resources", get_inventory_resources},
    {"scan_inventory_resources", scan_inventory_resources},
};

} // namespace

std::expected<std::string, std::string> page_url_arg(nlohmann::json& args, std::string_view name)
{
    auto text = command::text_arg(args, name, "pageUrl");
    if (!text)
    {
        return std::unexpected(std::move(text.error()));
    }
    const std::string_view url = **text;
    const bool relative = (url == "main.php" || url.starts_with("main.php?")) &&
                          url.find("//") == std::string_view::npos &&
                          url.find_first_of("\\\r\n#") == std::string_view::npos;
    if (!relative)
    {
        return std::unexpected(command::invalid_args(name, "pageUrl", "expected a game page \"main.php?…\""));
    }
    return std::string(url);
}

std::optional<std::uint32_t> u32_value(const nlohmann::json* value)
{
    if (value == nullptr || !value->is_number_integer())
    {
        return std::nullopt;
    }
    if (value->is_number_unsigned())
    {
        const auto number = value->get<std::uint64_t>();
        return number <= std::numeric_limits<std::uint32_t>::max() ? std::optional(static_cast<std::uint32_t>(number))
                                                                   : std::nullopt;
    }
    const auto number = value->get<std::int64_t>();
    return number >= 0 && number <= std::numeric_limits<std::uint32_t>::max()
               ? std::optional(static_cast<std::uint32_t>(number))
               : std::nullopt;
}

nlohmann::ordered_json send_outcome_json(const aq::SendOutcome& outcome)
{
    nlohmann::ordered_json out;
    out["sent"] = outcome.sent;
    out["skipped"] = outcome.skipped;
    out["error"] = outcome.error ? nlohmann::ordered_json(*outcome.error) : nlohmann::ordered_json(nullptr);
    return out;
}

nlohmann::ordered_json status(std::string_view name, const std::string* reason)
{
    nlohmann::ordered_json out;
    out["status"] = name;
    if (reason != nullptr)
    {
        out["reason"] = *reason;
    }
    return out;
}

std::expected<rozuz_ovezoz::engine::ports::AppPorts*, std::string> manual_ports(
    ManagedState& state,
    std::string_view name)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto& ports = (*engine)->ports;
    if (auto refusal = basic::refuse_while_sequence_runs(ports))
    {
        return std::unexpected(std::move(*refusal));
    }
    return &ports;
}

nlohmann::ordered_json complect_json(const aq::ComplectOutcome& outcome)
{
    if (std::holds_alternative<aq::ComplectEquipped>(outcome))
    {
        return status("equipped");
    }
    if (std::holds_alternative<aq::ComplectNotFound>(outcome))
    {
        return status("notFound");
    }
    if (const auto* blocked = std::get_if<aq::ComplectUnavailable>(&outcome))
    {
        return status("blocked", &blocked->reason);
    }
    return status("failed", &std::get<aq::ComplectFailed>(outcome).reason);
}

std::span<const InventoryCommand> inventory_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::inventory
