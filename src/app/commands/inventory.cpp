/*
 * Handles the inventory commands by turning checked arguments into actions, waiting for a typed
 * reply and writing it as JSON. Equipping a set goes through the deferred queue, while the weight
 * refresh, throwing out and transferring go through the shared queue helpers. The two `get_`
 * commands send nothing and read the inventory record's slots. Arguments are parsed twice by the
 * same functions: first by the refusal checks named in the argument tables, then by the handlers,
 * which dereference the result on the strength of that check. The helpers after the unnamed
 * namespace are declared in the header for other commands too.
 */
#include "app/commands/inventory.hpp"

#include <chrono>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/basic.hpp"
#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/inventory/resource_scan.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/page/text.hpp"

namespace keldmark_lib::commands::inventory
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace inventory_kinds = rozuz_ovezoz::plugins::inventory::kinds;
namespace post_office_kinds = rozuz_ovezoz::plugins::post_office::kinds;
namespace inv = rozuz_ovezoz::plugins::inventory;

constexpr std::string_view REFRESH_LABEL = "refresh-weight";
// The shortest time between two refreshes that get through: after one at 0 s, a call at 4 s is
// refused and one at exactly 5 s passes.
constexpr std::chrono::seconds REFRESH_FLOOR{5};

// The action carries one end of a oneshot channel and this task waits on the other. The set's name
// is trimmed first, so spaces around it don't matter.
Answer equip_complect(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    const std::string dropped = rozuz_ovezoz::action_queue::dropped::action_dropped_error();
    auto [reply, answer] = rt::oneshot<complects_kinds::ComplectOutcome>();
    rozuz_ovezoz::action_queue::deferred::enqueue_deferred(
        rozuz_ovezoz::action_queue::deferred::queue_of(*ports.deferred),
        complects_kinds::EquipComplect{
            .name = std::string(ruzad_ived::page::text::trim(call.text("name"))),
            .reload_after = true,
            .reply = std::move(reply)});
    // No deadline: the set goes on when the character is free. The engine's
    // stop still ends the wait.
    auto got = answer.recv(ports.stop);
    // Nothing received means that no outcome will come. It is answered as a normal
    // {"status":"failed"} with the dropped text as the reason, not as a command error.
    if (!got)
    {
        return status("failed", &dropped);
    }
    return complect_json(*got);
}

Answer get_inventory_weight(const declared::Call& call)
{
    return inv::weight_to_json(inv::read_weight_slot(*call.engine->ports.inventory));
}

// Three gates come in order: the permit against a refresh already running, the time window, and
// then the queue with its reply. The permit comes first, so a call refused because another is
// running leaves the window's start untouched.
Answer refresh_inventory_weight(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    inv::InventoryRecord& record = *ports.inventory;
    // Taking the permit doesn't wait: a second call during a refresh is refused at once rather
    // than lined up behind it.
    if (!record.refresh_permit.try_take())
    {
        return std::unexpected(std::string(REFRESH_RUNNING_TEXT));
    }
    // Made only after the take succeeded, so a refused call never handles a permit that another
    // call holds. It lives to the end of the function, covering the wait below.
    const inv::PermitHold hold(record.refresh_permit);
    {
        // The test and the new time share one lock, and the block ends it before the wait for the
        // reply, which can be long. An empty slot means no earlier refresh, so the window doesn't
        // apply.
        auto last = rozuz_ovezoz::locks::lock_named(record.last_refresh, inv::LAST_REFRESH_SLOT);
        const rt::Instant now = rt::Clock::now();
        if (*last && now - **last < REFRESH_FLOOR)
        {
            return std::unexpected(std::string(TOO_OFTEN_TEXT));
        }
        // Set before the send: a refresh that then fails still holds the window.
        *last = now;
    }
    auto got = engine_state::queue_and_wait<inventory_kinds::WeightReply>(ports, REFRESH_LABEL, [](auto reply) {
        return inventory_kinds::RefreshWeight{.reply = std::move(reply)};
    });
    if (!got)
    {
        return std::unexpected(std::move(got.error()));
    }
    if (std::holds_alternative<inventory_kinds::NoSession>(*got))
    {
        return std::unexpected(std::string(NOT_IN_GAME_TEXT));
    }
    if (const auto* failed = std::get_if<inventory_kinds::InventoryFailed>(&*got))
    {
        return std::unexpected(failed->text);
    }
    // A successful reply is not used for the answer itself: the mass is read back from the
    // record's slot, the same way `get_inventory_weight` reads it.
    return inv::weight_to_json(inv::read_weight_slot(record));
}

Answer get_inventory_resources(const declared::Call& call)
{
    return inv::resource_stock_to_json(inv::read_resource_stock_slot(*call.engine->ports.inventory));
}

Answer scan_inventory_resources(const declared::Call& call)
{
    auto& ports = call.engine->ports;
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
std::optional<post_office_kinds::ThrowTarget> throw_target(const nlohmann::json& entry)
{
    // Both pointers are set together or not at all, so the null test on `uid` below also covers
    // `count`.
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
    // {"uid":"a1","count":3} and ["a1",3] give the same target. A count of -1, 2.5 or 4294967296
    // gives none, as does a uid that is a number. The range is tested on 64 bits, since reading
    // straight into 32 would cut 4294967296 down to 0.
    if (uid == nullptr || !uid->is_string() || !count->is_number_unsigned() ||
        count->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    {
        return std::nullopt;
    }
    return post_office_kinds::ThrowTarget{.uid = uid->get<std::string>(), .count = count->get<std::uint32_t>()};
}

// The stacks to throw out; the reason they cannot be read.
std::expected<std::vector<post_office_kinds::ThrowTarget>, std::string> read_stacks(const nlohmann::json& stacks)
{
    // More stacks than an inventory page lists is not a request of the overlay.
    constexpr std::size_t MAX_STACKS = 1000;
    if (!stacks.is_array())
    {
        return std::unexpected(std::string("expected a list"));
    }
    if (stacks.size() > MAX_STACKS)
    {
        return std::unexpected(std::string("too many stacks"));
    }
    std::vector<post_office_kinds::ThrowTarget> targets;
    // One unreadable entry refuses the whole list, so a request is never carried out in part. An
    // empty list is accepted and gives no targets.
    for (const nlohmann::json& entry : stacks)
    {
        auto target = throw_target(entry);
        if (!target)
        {
            return std::unexpected(std::string("expected {uid, count} entries"));
        }
        targets.push_back(std::move(*target));
    }
    return targets;
}

// The argument check for "stacks": it runs the full parse and keeps just the reason, with empty
// text meaning accepted. Sharing `read_stacks` with the handler keeps the two from disagreeing.
std::string stacks_refusal(const nlohmann::json& value)
{
    auto stacks = read_stacks(value);
    return stacks ? std::string() : std::move(stacks.error());
}

// Dereferences the parsed stacks without a test, so it relies on `stacks_refusal` having accepted
// the value. Keep that check in `THROW_ARGS`.
Answer throw_out_stack(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    return engine_state::queued_answer<post_office_kinds::ThrowOutcome>(
        ports,
        call.name,
        [&](auto reply) {
            return post_office_kinds::ThrowOut{
                .stacks = *read_stacks(*call.value("stacks")),
                .page_url = call.text("pageUrl"),
                .reply = std::move(reply)};
        },
        [](const post_office_kinds::ThrowOutcome& got) {
            nlohmann::ordered_json out;
            out["deleted"] = got.deleted;
            out["skipped"] = got.skipped;
            return out;
        });
}

// Accepts exactly the two names that `transfer_stack_split` tells apart; a third kind would need a
// change in both places.
std::string kind_refusal(const nlohmann::json& value)
{
    auto kind = command::variant_name(value);
    return kind && (*kind == "transfer" || *kind == "present") ? "" : "expected `transfer` or `present`";
}

// Relies on the checks in `TRANSFER_ARGS`: "count" and "kind" are dereferenced here untested. Any
// kind other than "present" becomes a transfer, which is right only because `kind_refusal` lets no
// third name through.
Answer transfer_stack_split(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    return engine_state::queued_answer<post_office_kinds::SendOutcome>(
        ports,
        call.name,
        [&](auto reply) {
            return post_office_kinds::TransferItems{
                .uid = call.text("uid"),
                .recipient = call.text("recipient"),
                .page_url = call.text("pageUrl"),
                .reply = std::move(reply),
                .count = *u32_value(call.value("count")),
                .kind = *command::variant_name(*call.value("kind")) == "present"
                            ? post_office_kinds::TransferKind::Present
                            : post_office_kinds::TransferKind::Transfer};
        },
        send_outcome_json);
}

using declared::Arg;
using declared::Needs;
using declared::Type;

constexpr Arg NAME_ARGS[] = {{.key = "name", .type = Type::Text}};
// "stacks" is declared as Any because its shape is judged by the check; the missing text repeats
// the one `read_stacks` gives for a value that is not a list.
constexpr Arg THROW_ARGS[] = {
    {.key = "stacks", .type = Type::Any, .check = stacks_refusal, .missing = "expected a list"},
    PAGE_URL_ARG,
};
constexpr Arg TRANSFER_ARGS[] = {
    {.key = "kind", .type = Type::Any, .check = kind_refusal, .missing = "expected `transfer` or `present`"},
    {.key = "uid", .type = Type::Text},
    U32_COUNT_ARG,
    {.key = "recipient", .type = Type::Text},
    PAGE_URL_ARG,
};

// The commands that read a slot need just the engine; those that send an action are marked as
// manual actions.
constexpr declared::Command COMMANDS[] = {
    {"equip_complect", Needs::ManualAction, NAME_ARGS, equip_complect},
    {"throw_out_stack", Needs::ManualAction, THROW_ARGS, throw_out_stack},
    {"transfer_stack_split", Needs::ManualAction, TRANSFER_ARGS, transfer_stack_split},
    {"get_inventory_weight", Needs::Engine, {}, get_inventory_weight},
    {"refresh_inventory_weight", Needs::ManualAction, {}, refresh_inventory_weight},
    {"get_inventory_resources", Needs::Engine, {}, get_inventory_resources},
    {"scan_inventory_resources", Needs::ManualAction, {}, scan_inventory_resources},
};

} // namespace

// The value must already be a string, since `get_ref` throws on another type; the argument's Text
// type provides for that. "main.php" and "main.php?a=1" pass, while "main.phpx", "/main.php",
// "main.php?a=//b" and "main.php#a" are refused.
std::string page_url_refusal(const nlohmann::json& value)
{
    const std::string_view url = value.get_ref<const std::string&>();
    const bool relative = (url == "main.php" || url.starts_with("main.php?")) &&
                          url.find("//") == std::string_view::npos &&
                          url.find_first_of("\\\r\n#") == std::string_view::npos;
    return relative ? "" : "expected a game page \"main.php?…\"";
}

// Null stands for an absent argument and gives none. A number written as 3.0 is a float to the
// JSON library and gives none as well, while 0 is accepted.
std::optional<std::uint32_t> u32_value(const nlohmann::json* value)
{
    if (value == nullptr || !value->is_number_integer())
    {
        return std::nullopt;
    }
    // The library keeps signed and unsigned integers apart. The unsigned case is read as such
    // first, because a value above the signed 64-bit range would turn negative if read as signed
    // and be judged wrongly.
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

std::string u32_refusal(const nlohmann::json& value)
{
    return u32_value(&value) ? "" : "expected u32";
}

// The "error" key is present in either case, with null when there was no error, so a reader can
// test its value rather than its presence.
nlohmann::ordered_json send_outcome_json(const post_office_kinds::SendOutcome& outcome)
{
    nlohmann::ordered_json out;
    out["sent"] = outcome.sent;
    out["skipped"] = outcome.skipped;
    out["error"] = outcome.error ? nlohmann::ordered_json(*outcome.error) : nlohmann::ordered_json(nullptr);
    return out;
}

// A null reason leaves the key out altogether. The text is copied into the answer, so the pointer
// needs to last just for the call.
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

nlohmann::ordered_json complect_json(const complects_kinds::ComplectOutcome& outcome)
{
    if (std::holds_alternative<complects_kinds::ComplectEquipped>(outcome))
    {
        return status("equipped");
    }
    if (std::holds_alternative<complects_kinds::ComplectNotFound>(outcome))
    {
        return status("notFound");
    }
    if (const auto* blocked = std::get_if<complects_kinds::ComplectUnavailable>(&outcome))
    {
        return status("blocked", &blocked->reason);
    }
    // Whatever the tests above did not match is taken to be `ComplectFailed`. Another alternative
    // added to the outcome needs its own branch before this, or `std::get` throws.
    return status("failed", &std::get<complects_kinds::ComplectFailed>(outcome).reason);
}

std::span<const declared::Command> inventory_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::inventory
