/*
 * Turns one engine context into the nested ports of the proxy's services and runs those services
 * for callers that pass a context. The ports are built inside out: the after-load handles go into
 * the pipeline ports, those into the gate ports, and those into the self-fetch ports. Two of the
 * after-load callbacks come in two forms: `after_load_ports` lets them own what they use, so its
 * result may be kept, while `after_load_over` lets them borrow the context, so its result must not
 * outlive the call. The readiness ports stand apart and read busy texts through the idle ports.
 */
#include "rozuz_ovezoz/engine/ports_proxy.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/plugins/chat/roster_mode.hpp"
#include "rozuz_ovezoz/plugins/craft/records/recorder.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/movement/sync.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/records/slot_machine.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"
#include "ruzad_ived/plugins/movement/town.hpp"

namespace rozuz_ovezoz::engine
{

namespace
{

// The relogin incident: the engine's recovery on a task of its own with its
// own copy of the context.
void start_relogin_incident(const context::EngineContext& context)
{
    // Read once into a local, so the null check and the spawned task use the same runner even if
    // the stored one is replaced in between. A context without the holder and a holder with no
    // runner in it both end up as null.
    const context::ReloginRunner runner = context.relogin_runner ? context.relogin_runner->load() : nullptr;
    if (runner == nullptr)
    {
        common::log::warn("rozuz_ovezoz::proxy", "relogin: no recovery is wired in this build; the session stays lost");
        return;
    }
    // The lambda is `mutable` so that its captured context can be moved into the runner; in a
    // const call operator the move would quietly become another copy. The capture is spent
    // afterwards, so the task body is good for one run.
    context.runtime->spawn("relogin-incident", [runner, copy = context]() mutable { runner(std::move(copy)); });
}

// The series the overlays read, held by the slot machine's record.
std::shared_ptr<const locks::RwLock<proxy::overlays::SlotSeriesState>> slot_series_of(
    const std::shared_ptr<plugins::slot_machine::SlotMachineRecord>& record)
{
    // An empty record must stop here, since the return below takes the address of a member through
    // the pointer.
    if (!record)
    {
        return nullptr;
    }
    // Uses the aliasing constructor of shared_ptr: the result points at `state` but shares
    // ownership of the whole record, so the series stays valid for as long as a reader holds it.
    return {record, &record->state};
}

// The after-load hook's handles, without its two calls back.
proxy::after_load::AfterLoadPorts after_load_handles(const context::EngineContext& context)
{
    // Leaves `island_map_page` and `start_relogin` empty. The two callers, `after_load_ports` and
    // `after_load_over`, must fill them in before the ports are used, since calling an empty
    // std::function throws.
    return proxy::after_load::AfterLoadPorts{
        .state = context.proxy_state,
        .proxy = context.proxy,
        .sink = context.sink,
        .global = context.settings_data,
        .player = context.player_settings,
        .slot_series = slot_series_of(context.slot_machine),
        .chat =
            [chat = context.chat](std::uint64_t now_ms) {
                return plugins::chat::roster_mode::send_position_changed(chat->commands.sender, now_ms);
            },
        .modifiers = context.modifiers,
        .registry = context.parser_registry,
        .loadout = context.loadout,
        .wake_deferred =
            [deferred = context.deferred] {
                action_queue::deferred::wake_if_waiting(action_queue::deferred::queue_of(*deferred));
            },
        .island_map_page = {},
        .start_relogin = {},
        .catalog_building = [](std::string_view town, std::string_view pl) -> std::optional<std::string> {
            // The lookup needs an owning string as its key, so `town` is copied for it. An unknown
            // town, and a known town without a building of this `pl`, both give nullopt.
            const auto& catalog = ruzad_ived::plugins::movement::town::towns_catalog();
            const auto found = catalog.find(std::string(town));
            if (found == catalog.end())
            {
                return std::nullopt;
            }
            for (const auto& [key, quarter] : found->second.quarters)
            {
                for (const auto& listed : quarter.buildings)
                {
                    // The first match in the order of quarters and then of buildings wins. If two
                    // quarters list the same `pl`, the name comes from the quarter that is
                    // iterated first.
                    if (listed.pl == pl)
                    {
                        return listed.name;
                    }
                }
            }
            return std::nullopt;
        },
    };
}

// The labels of the map's tiles in the snapshot taken now.
proxy::addons::TileLabels tile_labels(const plugins::movement::MovementRecord& movement)
{
    // The snapshot is taken once, when the callback is made, so all the labels it gives come from
    // one state of the map and later map changes do not show. A fresh view needs a new call of
    // `tile_labels`.
    return [tiles = plugins::movement::map_store::movement_map_snapshot(
                movement.map)](std::uint16_t x, std::uint16_t y) -> std::optional<std::string> {
        if (!tiles)
        {
            return std::nullopt;
        }
        for (const auto& tile : tiles->tiles)
        {
            // Both coordinates must match: for a request of (3, 5), a tile at (3, 4) is passed
            // over. The first tile that matches decides the result, and the scan ends there.
            if (tile.x == x && tile.y == y)
            {
                return proxy::addons::engraving_label(tile);
            }
        }
        return std::nullopt;
    };
}

proxy::pipeline::CraftRecorderPorts craft_recorder_ports(const context::EngineContext& context)
{
    // Built once and shared by the four callbacks below, so they work over the same craft ports.
    // The object lives until the last copy of any of those callbacks is gone, whatever happens to
    // the context.
    auto craft = std::make_shared<const plugins::craft::CraftPorts>(
        plugins::craft::make_craft_ports(context.craft, context.sink, context.player_settings));
    return proxy::pipeline::CraftRecorderPorts{
        .workshop_request = [craft](std::string_view path) { plugins::craft::record_workshop_request(*craft, path); },
        .dwarf_craft_request =
            [craft](std::string_view form) { return plugins::craft::record_dwarf_craft_request(*craft, form); },
        .recipe_list =
            [craft](std::string_view path, std::string_view reply) {
                plugins::craft::record_dwarf_recipe_list(*craft, path, reply);
            },
        .dwarf_craft_reply = [craft](std::string_view reply) { plugins::craft::note_dwarf_craft_reply(*craft, reply); },
    };
}

// The pipeline's own handles beside the hook's ports.
proxy::pipeline::PipelinePorts pipeline_with(
    const context::EngineContext& context,
    proxy::after_load::AfterLoadPorts after_load)
{
    // `tile_labels` is a factory: the outer callback holds the movement record, and each call
    // takes a new snapshot of the map and returns the lookup over it. The hook's ports arrive
    // ready made, so this function serves both the owning and the borrowing form.
    return proxy::pipeline::PipelinePorts{
        .after_load = std::move(after_load),
        .tile_labels = [movement = context.movement] { return tile_labels(*movement); },
        .craft = craft_recorder_ports(context),
        .hosts = context.upstream_hosts,
        .stop = context::stop_token_of(context),
    };
}

} // namespace

// The owning form: its callbacks capture the movement handle and a context copy by value, so the
// ports can be stored or used on another thread after the caller's context is gone.
proxy::after_load::AfterLoadPorts after_load_ports(const context::EngineContext& context)
{
    auto ports = after_load_handles(context);
    ports.island_map_page = [movement = context.movement] {
        plugins::movement::sync::send_island_page_event(*movement, "map-page");
    };
    ports.start_relogin = [copy = context] {
        start_relogin_incident(copy);
    };
    return ports;
}

proxy::pipeline::PipelinePorts pipeline_ports(const context::EngineContext& context)
{
    return pipeline_with(context, after_load_ports(context));
}

// Each call builds the whole chain again, pipeline and after-load ports included, together with a
// context copy for the relogin callback. Code that needs the ports repeatedly should keep them.
proxy::gate::GatePorts gate_ports(const context::EngineContext& context)
{
    return proxy::gate::GatePorts{.pipeline = pipeline_ports(context)};
}

// The two text callbacks each hold idle ports of their own and differ in the question asked:
// `blocked_text` takes the battle text and `moving_text` the cooldown text. Swapping them would
// still compile, because the signatures are the same.
proxy::readiness::ReadinessPorts readiness_ports(const context::EngineContext& context)
{
    return proxy::readiness::ReadinessPorts{
        .state = context.proxy_state,
        .modifiers = context.modifiers,
        .map_cooldown_running = map_cooldown_running(context),
        .movement_busy = movement_busy(context),
        .blocked_text =
            [idle = idle_ports(context)](std::string_view label) {
                return rozuz_ovezoz::watches::idle::busy_text_battle(idle, label);
            },
        .moving_text =
            [idle = idle_ports(context)](std::string_view label) {
                return rozuz_ovezoz::watches::idle::busy_text_cooldown(idle, label);
            },
    };
}

proxy::self_fetch::SelfFetchPorts self_fetch_ports(const context::EngineContext& context)
{
    return proxy::self_fetch::SelfFetchPorts{
        .gate = gate_ports(context),
        .state = context.proxy_state,
        .sink = context.sink,
        .proxy = context.proxy,
    };
}

} // namespace rozuz_ovezoz::engine

// The context-taking forms of the proxy's services, for their callers that
// still hold a context.
namespace rozuz_ovezoz::proxy
{

namespace
{

// Every page the proxy serves comes this way: the calls back use the call's
// own context, so the hook costs no copy of it.
after_load::AfterLoadPorts after_load_over(engine::context::EngineContext& context)
{
    // Both callbacks below capture the context by reference, so these ports are good only while
    // the caller's context lives and must not be stored. The relogin itself is not bound by this,
    // because `start_relogin_incident` copies the context into its task.
    auto ports = engine::after_load_handles(context);
    ports.island_map_page = [&context] {
        plugins::movement::sync::send_island_page_event(*context.movement, "map-page");
    };
    ports.start_relogin = [&context] {
        engine::start_relogin_incident(context);
    };
    return ports;
}

pipeline::PipelinePorts pipeline_over(engine::context::EngineContext& context)
{
    // Inherits the borrowing from `after_load_over`: the result must be used up before the context
    // it was built from goes away.
    return engine::pipeline_with(context, after_load_over(context));
}

} // namespace

readiness::FreeToAct readiness::classify_free_to_act(
    engine::context::EngineContext& context,
    bool skip_movement,
    std::string_view label)
{
    // The first argument is now the ports, so overload resolution picks the form that takes ports;
    // this is not a recursive call. The forwarding functions below rely on the same rule.
    return classify_free_to_act(engine::readiness_ports(context), skip_movement, label);
}

std::optional<std::string> readiness::ensure_free_to_act(
    engine::context::EngineContext& context,
    std::string_view label)
{
    return ensure_free_to_act(engine::readiness_ports(context), label);
}

self_fetch::FetchOutcome self_fetch::fetch_via_proxy(
    engine::context::EngineContext context,
    std::string path,
    std::optional<std::string> form,
    std::string_view source,
    FetchMode mode)
{
    // The path and the form are this function's own values and are moved on, while `source` stays
    // a view, so the caller's text must last for the whole call.
    return fetch_via_proxy(engine::self_fetch_ports(context), std::move(path), std::move(form), source, mode);
}

std::optional<ruzad_ived::page::PageKind> self_fetch::fetch_page_via_proxy(
    engine::context::EngineContext context,
    std::string path,
    std::string_view source)
{
    return fetch_page_via_proxy(engine::self_fetch_ports(context), std::move(path), source);
}

std::optional<ruzad_ived::page::PageKind> self_fetch::fetch_page_via_proxy_lenient(
    engine::context::EngineContext context,
    std::string path,
    std::string_view source)
{
    return fetch_page_via_proxy_lenient(engine::self_fetch_ports(context), std::move(path), source);
}

void self_fetch::fetch_main_page(engine::context::EngineContext context, std::string_view source)
{
    fetch_main_page(engine::self_fetch_ports(context), source);
}

message::Answer self_fetch::request_main_page_via_proxy(engine::context::EngineContext context)
{
    return request_main_page_via_proxy(engine::self_fetch_ports(context));
}

message::Answer gate::handle_webview_request(message::Request request, engine::context::EngineContext context)
{
    // The borrowed hook refers to the `context` parameter. That is a by-value copy which lives
    // until this function returns, and so outlasts the temporary gate ports.
    return handle_webview_request(std::move(request), gate::GatePorts{.pipeline = pipeline_over(context)});
}

std::string pipeline::prepare_main_page(
    engine::context::EngineContext& context,
    std::string body,
    const ruzad_ived::page::PageKind& kind)
{
    // Here the context is the caller's own, taken by reference, so no copy is made for the hook.
    // The body is moved in and the prepared page comes back as the return value.
    return prepare_main_page(pipeline_over(context), std::move(body), kind);
}

} // namespace rozuz_ovezoz::proxy
