// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include <string_view>
#include <utility>

#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"

namespace rozuz_ovezoz::plugins::inventory::kinds_complects
{

namespace
{

constexpr std::string_view EQUIP_LABEL = "hunt-equip";
constexpr std::string_view EQUIP_RELOAD_SOURCE = "inventory-equip";

// An equip the paper doll does not confirm is a failure, not a success
// without a uid: the caller would otherwise act with the wrong item in hand.
EquipReply equip_reply(action_queue::executors::session::EquipResult result)
{
    namespace s = action_queue::executors::session;
    // The pointer looks into the by-value parameter, so the strings are copied into the reply
    // before the parameter goes away.
    if (auto* ok = std::get_if<s::EquipOk>(&result.outcome))
    {
        // Tested before the confirmation flag: without a request there is nothing to confirm, and
        // the item counts as already worn. This reply carries the name but no uid.
        if (!result.requested)
        {
            return EquipWorn{ok->equipped};
        }
        if (result.unconfirmed)
        {
            return EquipError{"игра не приняла «" + ok->equipped + "» при надевании"};
        }
        return EquipPutOn{ok->equipped, ok->uid};
    }
    if (std::holds_alternative<s::EquipNotFound>(result.outcome))
    {
        return EquipNoneCarried{};
    }
    if (std::holds_alternative<s::EquipInterrupted>(result.outcome))
    {
        return EquipBattle{};
    }
    if (auto* reject = std::get_if<s::EquipServerReject>(&result.outcome))
    {
        return EquipError{reject->message};
    }
    // The last alternative is taken without a test. If the variant gains another one, it needs its
    // own branch above, since std::get throws on a mismatch.
    return EquipError{std::get<s::EquipFailed>(result.outcome).reason};
}

} // namespace

// Runs the equip, asks for a frame reload, then answers, so the reload has been requested before
// the caller can act on the reply.
void perform(action_queue::Performer& performer, Equip& action)
{
    const ruzad_ived::page::InventoryCategory knives{
        .kind = ruzad_ived::page::InventoryCategory::Kind::Wca,
        .number = 4};
    // With nothing excluded and check_worn set, an item already on can end as EquipWorn through
    // equip_reply instead of being put on again.
    auto result = action_queue::executors::session::equip_by_names(
        engine::session_ports(performer.context),
        {.label = EQUIP_LABEL, .names = action.names, .excluded = {}, .category = knives, .check_worn = true});
    // Not tied to the outcome: the reload is requested after a failed equip or one that needed no
    // request, too.
    proxy_state::ProxyState& state = *performer.context.proxy_state;
    events::frame_reload::request_frame_reload(
        events::frame_reload::FrameReloadPorts{*performer.context.sink, state.frame_link, state.page_load_epoch},
        EQUIP_RELOAD_SOURCE,
        events::frame_reload::FrameReloadKind::Fresh);
    // The result is moved, so this has to stay its last use.
    action_queue::answer(action.reply, equip_reply(std::move(result)));
}

// The executor runs while the argument is evaluated, so the reply goes out only after it has
// finished. Unlike Equip above, the reload is the caller's choice through reload_after;
// equip_complect_when_idle sets it to true.
void perform(action_queue::Performer& performer, EquipComplect& action)
{
    action_queue::answer(
        action.reply,
        plugins::inventory::executor_complects::equip_complect_executor(
            engine::session_ports(performer.context),
            action.name,
            action.reload_after));
}

} // namespace rozuz_ovezoz::plugins::inventory::kinds_complects

namespace rozuz_ovezoz::plugins::inventory::kinds
{

// The ports are built anew for this action and live only for the call, which keeps their
// references to the performer's context valid. The other handlers in this namespace do the same.
void perform(action_queue::Performer& performer, FetchInventoryWeight& action)
{
    action_queue::answer(
        action.reply,
        plugins::inventory::executor::fetch_inventory_weight(engine::inventory_ports(performer.context)));
}

void perform(action_queue::Performer& performer, RefreshWeight& action)
{
    action_queue::answer(
        action.reply,
        plugins::inventory::executor::refresh_weight(engine::inventory_ports(performer.context)));
}

void perform(action_queue::Performer& performer, ScanResources& action)
{
    // The mode comes from the action unchanged; request_resource_scan sends 1 to scan only if
    // unscanned and 0 otherwise, and already holds the scan permit while this runs.
    action_queue::answer(
        action.reply,
        plugins::inventory::executor::scan_resources(engine::inventory_ports(performer.context), action.scan_mode));
}

void perform(action_queue::Performer& performer, FetchSelfInfo& action)
{
    action_queue::answer(
        action.reply,
        plugins::inventory::executor::fetch_self_info(engine::inventory_ports(performer.context)));
}

} // namespace rozuz_ovezoz::plugins::inventory::kinds
