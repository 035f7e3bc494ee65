/*
 * Runs the look-around and the cut of a resource on the game's map, and keeps the gathering tool
 * in hand for them. A look first settles the tool and, if results go to chat, the holdings count,
 * then presses the map page's look button, records the tile and stores the answer. A cut works
 * only from that stored look and uses it up once the game has answered, then updates stock,
 * memory, log, cooldown and tool state. Game requests go through the action queue and block the
 * caller until answered. The equip gate keeps the look's equip and the timer tick's from running
 * together.
 */
#include "rozuz_ovezoz/plugins/gathering/map.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/submit.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/push_state.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/checks.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/latch.hpp"
#include "rozuz_ovezoz/plugins/hunt/pages.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/upkeep/watch_resets.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"
#include "runtime/sync.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"
#include "ruzad_ived/plugins/gathering/catalog.hpp"
#include "ruzad_ived/plugins/gathering/gathering.hpp"
#include "ruzad_ived/plugins/gathering/look.hpp"
#include "ruzad_ived/plugins/hunt/hunt.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins::gathering::map
{

namespace
{

using nlohmann::ordered_json;
namespace aq = action_queue;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace movement_kinds = rozuz_ovezoz::plugins::movement::kinds;
namespace tool_kinds = rozuz_ovezoz::plugins::gathering::tool::kinds;
namespace gs = plugins::gathering;
namespace ps = plugins::gathering::push_state;
namespace gt = rozuz_ovezoz::plugins::gathering::tool;
namespace look = ruzad_ived::plugins::gathering;
namespace state = ruzad_ived::plugins::gathering::state;
namespace notice = ruzad_ived::plugins::notifications::notice;
using ruzad_ived::plugins::chat::message::SystemKind;

// Gains are in thousandths of a unit: a herb adds 1000, that is 1, and a tree 4000, that is 4. The
// weight estimate at the end of `cut_resource` uses the same 1.0 and 4.0, so the two must change
// together.
constexpr std::uint64_t HERB_GAIN = 1000;
constexpr std::uint64_t TREE_GAIN = 4000;
constexpr std::string_view LOOK_DEFAULT_TEXT = "Сервер отклонил действие.";
constexpr std::string_view LOOK_STALE_TEXT = "Игра обновилась — оглядитесь заново.";
constexpr std::string_view CUT_DEFAULT_TEXT = "Сервер отклонил сруб.";
constexpr std::string_view CUT_STALE_TEXT = "Игра обновилась — попробуйте снова.";
constexpr std::string_view UNREACHABLE_TEXT = "Сервер игры недоступен — попробуйте ещё раз.";
constexpr std::string_view DEFERRED_TEXT = "Игра просит подождать — попробуйте ещё раз.";
// A stem, so that it matches several endings of the word. The search is case-sensitive and runs on
// text already stripped of tags.
constexpr std::string_view BEATEN_MARK = "опереди";
constexpr std::string_view JUNK_MARK = "Бесполезный хлам";
constexpr std::string_view PRE_LOOK_SCAN_LABEL = "gathering pre-look";
constexpr std::chrono::milliseconds FRAME_RELOAD_POLL{50};

std::string_view profession_word(bool herbalist)
{
    return herbalist ? "Травник" : "Лесоруб";
}

// Sends the action `make` builds around a fresh reply and waits for it;
// the error is the label's send or drop text.
template <class Reply, class Make>
std::expected<Reply, std::string> send_and_wait(const ToolPorts& ports, std::string_view label, Make make)
{
    return aq::submit_action<Reply>(*ports.actions, ports.stop, label, std::move(make));
}

// `params` is moved into the action, so the builder is good for one send. Capturing by reference
// is enough because the call waits for the answer.
std::expected<movement_kinds::MapActionOutcome, std::string> send_map_action(
    const ToolPorts& ports,
    movement_kinds::MapActionParams params)
{
    return send_and_wait<movement_kinds::MapActionOutcome>(ports, MAP_ACTION_LABEL, [&](auto reply) {
        return movement_kinds::MapAjax{
            .script = std::string(ALCHEMY_SCRIPT),
            .params = std::move(params),
            .reply = std::move(reply)};
    });
}

// The closures copy `ports` because the check may run in a spawned task, after the caller's bundle
// is gone.
gt::ToolCheckPorts tool_check_ports(const ToolPorts& ports)
{
    return gt::ToolCheckPorts{
        .push_state = ports.push_state,
        .sink = ports.sink,
        .fetch_slots =
            [ports] {
                return send_and_wait<items_kinds::WornSlotsReply>(ports, gt::CHECK_LABEL, [](auto sender) {
                    return items_kinds::FetchSelfSlots{std::move(sender)};
                });
            },
        .spawn = [spawn = ports.spawn](std::function<void()> task) { spawn("gathering-tool-check", std::move(task)); },
    };
}

// Sends the equip and waits for its answer, which the executor has already
// recorded in the latch; a queue that does not answer is a failed equip.
// The gate opens when the job goes. True when the queue answered.
bool run_tool_equip(const ToolPorts& ports, gt::EquipJob job)
{
    // The tool names are moved into the action, but the profession is copied, as the failure path
    // below still needs it.
    auto equipped = send_and_wait<tool_kinds::ToolEquipOutcome>(ports, EQUIP_LABEL, [&](auto sender) {
        return tool_kinds::EquipTool{
            .names = std::move(job.tools),
            .reply = std::move(sender),
            .profession = job.profession};
    });
    if (equipped)
    {
        return true;
    }
    common::log::warn(gt::LOG_TARGET, "gathering tool: {}", equipped.error());
    if (ports.gathering_tool)
    {
        // An executor that never ran has recorded nothing, so the failure is entered here. `job`
        // still holds the gate at this point, so whoever waits on it finds the latch already
        // updated.
        ports.gathering_tool->apply_tool_outcome(
            job.profession,
            tool_kinds::ToolFailed{std::string(QUEUE_SILENT_TEXT)});
    }
    return false;
}

// The character may be taken to the inventory for an equip now.
bool free_for_equip(const ToolPorts& ports, std::uint64_t now)
{
    return !plugins::movement::map_cooldown_active(*ports.movement, now) && !ports.idle.movement_busy() &&
           rozuz_ovezoz::watches::idle::inventory_ready(*ports.idle.state, *ports.idle.modifiers) &&
           !rozuz_ovezoz::watches::idle::sequence_running(*ports.sequences);
}

// The doll check a look owes since the absence latch was emptied, for the
// automatic profession.
void check_doll_before_look(const ToolPorts& ports)
{
    // Both values are declared outside the locked block so that the lock is released before the
    // check, which waits on the game. Holding it that long would block every other user of the
    // latch.
    std::optional<std::uint64_t> token;
    std::optional<ps::Profession> profession;
    {
        auto tool = locks::lock_named(ports.push_state->gather_tool, ps::GATHER_TOOL_SLOT);
        // Without a tool configuration there is no profession to check; the request below is still
        // consumed.
        profession = tool->config ? ps::effective_profession(*tool) : std::nullopt;
        // The look takes the request whether or not the latch grants it, so
        // a refused one does not make a later look read the doll.
        const bool requested = std::exchange(tool->recheck_on_look, false);
        if (requested && profession)
        {
            token = gt::begin_tool_check(*tool, *profession);
        }
    }
    if (token)
    {
        // Runs in place, not in a spawned task, because the look goes on to decide about an equip
        // from what the doll shows.
        gt::run_tool_check(tool_check_ports(ports), *token, *profession);
    }
}

std::string stripped(std::string_view text)
{
    return look::strip_html_tags(text);
}

// Turns an outcome into one line for the player, without tags. `fallback` serves a done or refused
// answer that brought no text, `stale` a page that has to be reloaded; a postponed or unreachable
// request has its own default.
std::string game_error_text(
    const movement_kinds::MapActionOutcome& reply,
    std::string_view fallback,
    std::string_view stale)
{
    const std::string chosen = std::visit(
        [&](const auto& got) -> std::string {
            using T = std::decay_t<decltype(got)>;
            if constexpr (std::is_same_v<T, movement_kinds::MapActionDone>)
            {
                // Only the first message is shown, even if the game sent several.
                return got.messages.empty() ? std::string(fallback) : got.messages.front();
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionRefused>)
            {
                return got.detail.value_or(std::string(fallback));
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionReload>)
            {
                return std::string(stale);
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionUnreachable>)
            {
                return std::string(UNREACHABLE_TEXT);
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionDeferred>)
            {
                return got.message.empty() ? std::string(DEFERRED_TEXT) : got.message;
            }
            else if constexpr (std::is_same_v<T, movement_kinds::MapActionUnrecognized>)
            {
                return got.reason;
            }
            else
            {
                // Takes whatever alternative is left, which must have a `text` member; a new
                // alternative without one fails to compile here, so it needs its own branch.
                return got.text;
            }
        },
        reply);
    return stripped(chosen);
}

// The last map page the movement record keeps.
std::optional<ruzad_ived::page::MapPage> last_map_page(const ToolPorts& ports)
{
    // Returns a copy, so the read lock is held only for this statement and callers may keep the
    // page.
    return *locks::read_named(ports.movement->map_page, plugins::movement::MAP_PAGE_SLOT);
}

std::optional<std::string> current_tile_id(const ToolPorts& ports)
{
    // No map page seen yet means no tile, and the callers then leave the memory alone.
    const auto page = last_map_page(ports);
    if (!page)
    {
        return std::nullopt;
    }
    namespace graph = ruzad_ived::plugins::movement::map::graph;
    // The page's position is shifted by the image offsets into the coordinates the graph is
    // searched by.
    return tile_id_at(
        *ports.movement,
        static_cast<std::uint16_t>(page->current_pos.x + graph::IMAGE_X_OFFSET),
        static_cast<std::uint16_t>(page->current_pos.y + graph::IMAGE_Y_OFFSET));
}

// The memory of the tile takes what the look saw; no resources is a bare tile.
void record_look_tile(const ToolPorts& ports, const std::string& tile, const std::vector<look::LookResource>& resources)
{
    // One time stamp serves the whole look, so its plants and the tile agree on when they were
    // seen.
    const std::uint64_t now = gs::wall_clock_ms();
    // Grouped because a look is recorded one profession at a time: two herbs and a tree make two
    // groups and two calls. A repeated id within a group keeps the last entry.
    std::map<state::GatheringProfession, std::map<std::uint32_t, state::PlantSnapshot>> by_profession;
    for (const auto& resource : resources)
    {
        by_profession[resource.profession][resource.res_id] = state::PlantSnapshot{
            .name = resource.name,
            .count = resource.count,
            .max = resource.max,
            .available = resource.cuttable,
            .profession = resource.profession,
            .seen_at = now,
        };
    }
    const auto store = gs::gathering_store(ports.gathering);
    {
        // The write guard ends with this block, before saving and emitting, which are given the
        // same store.
        auto data = gs::write_gathering_data_state(*store);
        // A look that shows nothing records a tile where nothing grows: what
        // an earlier look saw there is gone.
        if (by_profession.empty())
        {
            // `[]` creates the entry for a tile not seen before, so a bare tile is remembered as
            // visited and not left unknown.
            auto& memory = (*data).memory[tile];
            memory.last_seen = now;
            memory.plants.clear();
            state::prune_regrown_marks(*data);
        }
        for (const auto& [profession, plants] : by_profession)
        {
            state::record_gathering_look(*data, tile, profession, plants, now);
        }
    }
    // A look changes the tile memory and adds no log entry, so only the memory is saved; a cut
    // saves both.
    gs::persist_gathering_data(*store, gs::PersistTarget::Memory);
    gs::emit_gathering_snapshot(*store, *ports.sink);
}

ordered_json resource_json(const look::LookResource& resource)
{
    ordered_json out = ordered_json::object();
    out["id"] = resource.res_id;
    out["name"] = resource.name;
    out["count"] = resource.count;
    out["max"] = resource.max;
    out["r_type"] = resource.r_type;
    out["profession"] = state::profession_text(resource.profession);
    out["cuttable"] = resource.cuttable;
    return out;
}

// Regrowth time from the catalog, found by exact name. Example: a row with 90 minutes gives 5400
// seconds; a name not listed gives `UNKNOWN_REGROWTH_SECS`.
std::uint32_t regrowth_secs(std::string_view name)
{
    const auto catalog = look::gathering_catalog();
    const auto row = std::ranges::find_if(catalog, [&](const auto& plant) { return plant.name == name; });
    if (row == catalog.end())
    {
        return UNKNOWN_REGROWTH_SECS;
    }
    // Multiplied in 64 bits, so that a result too big for the return type is cut to its maximum
    // and does not wrap to a short time.
    const std::uint64_t secs = std::uint64_t{row->respawn_min} * 60;
    return secs > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(secs);
}

// On by default: only an explicit JSON `false` turns it off, while a missing value or one of
// another type counts as on.
bool show_results_in_chat(const MapPorts& ports)
{
    const auto value = settings::read_player_setting(*ports.player, "gathering", "showResultsInChat");
    return !(value && value->is_boolean() && !value->get<bool>());
}

// Engine-made pages make the front end reload its game frame; the look goes
// out once that reload brought the map page with fresh codes. A load still
// under way is waited for up to `FRAME_RELOAD_LIMIT`.
void await_frame_reload(const ToolPorts& ports, std::string_view label)
{
    const auto& epoch = ports.idle.state->page_load_epoch;
    // Taken before the first poll, as only a change from this value counts as the reload. A reload
    // that finished before this line is not seen, and the wait then ends on the quiet time.
    const std::uint64_t before = epoch.load();
    const rt::Instant start = rt::Clock::now();
    while (true)
    {
        const auto elapsed = rt::Clock::now() - start;
        // The count is copied out and the lock dropped within the statement, so page loads can
        // change it while this loop sleeps.
        const std::uint64_t loads = *locks::lock_named(ports.idle.state->page_fetches, proxy_state::slot::PAGE_FETCHES);
        switch (frame_reload_verdict(elapsed, epoch.load() != before, loads))
        {
            case FrameReloadVerdict::Arrived:
                return;
            case FrameReloadVerdict::NoneArrived:
                common::log::debug(LOG_TARGET, "{}: no frame reload arrived; proceeding", label);
                return;
            case FrameReloadVerdict::StillInFlight:
                common::log::warn(
                    LOG_TARGET,
                    "{}: frame reload still in flight after {}; proceeding",
                    label,
                    common::debug_text::value(elapsed));
                return;
            case FrameReloadVerdict::Wait:
                break;
        }
        // A requested stop ends the wait early. The caller is not told and goes on; its later
        // waits are given the same stop.
        if (!rt::sleep_for(FRAME_RELOAD_POLL, ports.stop))
        {
            return;
        }
    }
}

// The chat line of a cut gives the new amount in the bag, so the holdings
// are counted once before the first look; the count's pages reload the frame.
void count_holdings_before_look(const MapPorts& ports)
{
    if (!show_results_in_chat(ports))
    {
        return;
    }
    const plugins::hunt::ScanPorts scan{
        .inventory = ports.inventory,
        .deferred = ports.deferred,
        .actions = ports.tool.actions,
        .stop = ports.tool.stop,
    };
    // The reload is awaited only if the scan reports success; otherwise the look goes ahead on the
    // page it has.
    if (plugins::hunt::scan_holdings(scan, PRE_LOOK_SCAN_LABEL, plugins::hunt::ScanMode::Direct))
    {
        await_frame_reload(ports.tool, "gathering-scan");
    }
}

void clear_last_look(gs::GatheringStore& store)
{
    locks::write_named(store.look, gs::LOOK_LOCK)->reset();
}

} // namespace

// The id from the movement map, or one made of the coordinates when there is no map or no such
// tile: x 1000 and y 970 give "1000_970". Look and cut both use it, so they name a tile alike for
// as long as the map does not change.
std::string tile_id_at(const plugins::movement::MovementRecord& movement, std::uint16_t x, std::uint16_t y)
{
    const auto graph = plugins::movement::map_store::movement_map_snapshot(movement.map);
    if (graph)
    {
        if (const auto* tile = ruzad_ived::plugins::movement::map::graph::tile_at_coord(*graph, x, y))
        {
            // `tile` points into the graph, so the id is copied while the snapshot is still held.
            return tile->id;
        }
    }
    return fmt::format("{}_{}", x, y);
}

// Brings the tool into hand before a look, if that is due and possible. True means that the queue
// answered an equip, even with a failure outcome, so the caller should expect a page reload; false
// means that none was sent or no answer came.
bool ensure_gathering_tool(const ToolPorts& ports)
{
    // An equip under way, the timer tick's or another look's, ends first.
    (void)ports.push_state->tool_equip_gate.lock(ports.stop);
    // Must come before the latch is asked what is due, since the check can change that answer.
    check_doll_before_look(ports);
    // The look keeps the retry time the latch set after a fight or a failure.
    const std::uint64_t now = gs::wall_clock_ms();
    // A pair: the profession to equip for and the earliest time for it in milliseconds.
    const auto due = gt::tool_equip_due(ports.push_state->gather_tool);
    if (!due || now < due->second || !free_for_equip(ports, now))
    {
        return false;
    }
    // The latch was not kept locked since `due` was read, so the job can come back empty and
    // nothing is sent.
    auto job = gt::take_equip_job(ports.push_state->gather_tool, ports.push_state->tool_equip_gate, due->first);
    return job && run_tool_equip(ports, std::move(*job));
}

void start_tool_check(const ToolPorts& ports, ps::Profession profession)
{
    gt::start_tool_check(tool_check_ports(ports), profession);
}

// The timer tick's path to an equip. It never waits: if a condition fails it returns, and a later
// tick tries again. It asks more than the look does, because here the player has not asked for
// anything: the character must be idle, on the map page and without a stored look.
void start_due_tool_equip(const ToolPorts& ports, std::uint64_t now)
{
    const auto due = gt::tool_equip_due(ports.push_state->gather_tool);
    if (!due || now < due->second || !rozuz_ovezoz::watches::idle::is_character_idle(ports.idle) ||
        plugins::movement::map_cooldown_active(*ports.movement, now) ||
        rozuz_ovezoz::watches::idle::sequence_running(*ports.sequences))
    {
        return;
    }
    const auto page = proxy_state::current_page_kind(*ports.idle.state);
    // A stored look blocks the equip because its cut may still come, and going to the inventory
    // would get in its way.
    if (!page || page->variant != ruzad_ived::page::PageKind::Variant::Map ||
        !rozuz_ovezoz::watches::idle::inventory_ready(*ports.idle.state, *ports.idle.modifiers) ||
        gs::read_gathering_look_state(*gs::gathering_store(ports.gathering))->has_value())
    {
        return;
    }
    // The job is taken here and not in the task, so that the gate is already held when the next
    // tick comes a second later.
    auto job = gt::take_equip_job(ports.push_state->gather_tool, ports.push_state->tool_equip_gate, due->first);
    if (!job)
    {
        return;
    }
    // The equip waits on the game, which would hold up the tick, so it runs in its own task with
    // copied ports and the job moved in.
    ports.spawn("gathering-tool-equip", [ports, job = std::move(*job)]() mutable {
        (void)run_tool_equip(ports, std::move(job));
    });
}

// Every way out other than a list of resources is an error text for the player, including a look
// that found nothing. The JSON for the caller and the look stored for a later cut come from the
// same answer.
std::expected<ordered_json, std::string> look_around(const MapPorts& ports)
{
    if (ensure_gathering_tool(ports.tool))
    {
        // The equip's pages make the game frame reload, and the look needs the codes of the page
        // that follows.
        await_frame_reload(ports.tool, EQUIP_LABEL);
    }
    count_holdings_before_look(ports);
    // Read only after the equip and the count: both may bring a new map page, and the button code
    // of an earlier one would be out of date.
    const auto page = last_map_page(ports.tool);
    // The iterator points into `page`, which must stay alive until the code is used. Without a
    // page it is a default value that is never compared, as `!page` is tested first.
    const auto button =
        page ? std::ranges::find_if(
                   page->mapbt,
                   [](const auto& b) {
                       return b.kind.variant() == ruzad_ived::page::button::PageButtonKind::Variant::Look;
                   })
             : decltype(page->mapbt.end()){};
    if (!page || button == page->mapbt.end())
    {
        return std::unexpected(std::string(NO_LOOK_BUTTON_TEXT));
    }
    const auto store = gs::gathering_store(ports.tool.gathering);
    // Cleared before the request, so that a look that fails leaves no earlier one to cut from.
    clear_last_look(*store);
    auto reply = send_map_action(ports.tool, {{"act", "1"}, {"vcode", button->vcode}});
    if (!reply)
    {
        return std::unexpected(std::move(reply.error()));
    }
    if (const auto* refused = std::get_if<movement_kinds::MapActionRefused>(&*reply); refused && refused->detail)
    {
        return std::unexpected(stripped(*refused->detail));
    }
    const auto* done = std::get_if<movement_kinds::MapActionDone>(&*reply);
    if (done == nullptr)
    {
        return std::unexpected(game_error_text(*reply, LOOK_DEFAULT_TEXT, LOOK_STALE_TEXT));
    }
    // A message in place of a resource list means that nothing was found. The tile is then
    // recorded as bare, which removes plants remembered from earlier looks.
    if (!done->no_message)
    {
        // This answer carries no coordinates, so the tile comes from the last map page.
        if (const auto tile = current_tile_id(ports.tool))
        {
            record_look_tile(ports.tool, *tile, {});
        }
        const std::string first = stripped(done->messages.front());
        // A message that was nothing but tags is empty once stripped, so it gets the default text.
        return std::unexpected(first.empty() ? std::string(NOTHING_FOUND_TEXT) : first);
    }
    auto payload = look::gathering_look_payload(done->tail);
    if (!payload)
    {
        return std::unexpected(std::move(payload.error()));
    }
    // Needs the list of resources, so it comes before the payload is moved into the store.
    gt::note_look_without_tool(ports.tool.push_state->gather_tool, *ports.tool.sink, payload->resources);
    // The answer's own coordinates are preferred; the last map page stands in when it has none.
    const auto tile = payload->pair
                          ? std::optional(tile_id_at(*ports.tool.movement, payload->pair->first, payload->pair->second))
                          : current_tile_id(ports.tool);
    // With no tile known the memory is left as it was, but the look is still stored and returned.
    if (tile)
    {
        record_look_tile(ports.tool, *tile, payload->resources);
    }
    ordered_json out = ordered_json::object();
    out["code_id"] = payload->message;
    // A null position tells the caller that this look cannot be cut from: `cut_resource` refuses
    // it with `NO_POSITION_TEXT`.
    out["pos"] =
        payload->pair ? ordered_json::array({payload->pair->first, payload->pair->second}) : ordered_json(nullptr);
    ordered_json resources = ordered_json::array();
    for (const auto& resource : payload->resources)
    {
        resources.push_back(resource_json(resource));
    }
    out["resources"] = std::move(resources);
    // The first resource decides for the whole look, and an empty list counts as lumberjack.
    // Worked out before the payload is moved from.
    const auto profession =
        payload->resources.empty() ? state::GatheringProfession::Lumberjack : payload->resources.front().profession;
    *locks::write_named(store->look, gs::LOOK_LOCK) =
        gs::GatheringLook{.tile_id = tile.value_or(""), .profession = profession, .payload = std::move(*payload)};
    return out;
}

// Cuts one resource of the stored look; `code` is passed on into the form. Checks that need no
// request come first and leave the look in place. After a done answer the records are updated for
// a beaten cut too, but stock, log and weight only for one that was harvested.
std::expected<ordered_json, std::string> cut_resource(
    const MapPorts& ports,
    std::uint32_t res_id,
    std::string_view code)
{
    const auto store = gs::gathering_store(ports.tool.gathering);
    // A copy, so the resource and position stay valid after the stored look is cleared further
    // down.
    const auto last = *gs::read_gathering_look_state(*store);
    if (!last)
    {
        return std::unexpected(std::string(NO_LOOK_TEXT));
    }
    if (!last->payload.pair)
    {
        return std::unexpected(std::string(NO_POSITION_TEXT));
    }
    const auto& resources = last->payload.resources;
    const auto found = std::ranges::find_if(resources, [&](const auto& r) { return r.res_id == res_id; });
    if (found == resources.end())
    {
        return std::unexpected(std::string(UNKNOWN_RESOURCE_TEXT));
    }
    // The game marked it as not available in the look, so no request is spent on it.
    if (!found->cuttable)
    {
        return std::unexpected(std::string(NOT_CUTTABLE_TEXT));
    }
    const look::LookResource resource = *found;
    const auto [x, y] = *last->payload.pair;
    // The resource type decides the profession for the rest of the function: gain, chat kind, log,
    // tool check and weight.
    const bool herbalist = resource.r_type == look::HERB_RESOURCE_TYPE;
    auto reply = send_map_action(ports.tool, look::build_cut_form(resource, x, y, code));
    if (!reply)
    {
        return std::unexpected(std::move(reply.error()));
    }
    // The cut did not get a usable answer, so the look is kept and the player can try the same cut
    // again. The same holds for a send error above.
    if (std::holds_alternative<movement_kinds::MapActionUnreachable>(*reply) ||
        std::holds_alternative<movement_kinds::MapActionFailed>(*reply))
    {
        return std::unexpected(game_error_text(*reply, CUT_DEFAULT_TEXT, CUT_STALE_TEXT));
    }
    // From here on the game has answered and the look is used up, whatever the answer; another cut
    // needs a new look.
    clear_last_look(*store);
    // A request to wait is returned as a result of kind "refused" and not as an error, because the
    // caller needs the cooldown along with the message.
    if (const auto* deferred = std::get_if<movement_kinds::MapActionDeferred>(&*reply))
    {
        ordered_json out = ordered_json::object();
        out["kind"] = "refused";
        out["message"] = stripped(deferred->message);
        out["cooldown_sec"] = deferred->cooldown;
        return out;
    }
    const auto* done = std::get_if<movement_kinds::MapActionDone>(&*reply);
    if (done == nullptr)
    {
        return std::unexpected(game_error_text(*reply, CUT_DEFAULT_TEXT, CUT_STALE_TEXT));
    }
    const std::string message = done->messages.empty() ? std::string() : stripped(done->messages.front());
    const std::string tile = tile_id_at(*ports.tool.movement, x, y);
    // Another player was faster. The plant is gone all the same, so its regrowth is recorded
    // below, but nothing was added to the bag.
    const bool beaten = message.find(BEATEN_MARK) != std::string::npos;
    const std::uint64_t gain = herbalist ? HERB_GAIN : TREE_GAIN;
    const std::uint64_t now = gs::wall_clock_ms();
    plugins::hunt::StockAdd stock{};
    if (!beaten)
    {
        // Done before the chat line, which shows the amount this call returns.
        stock = plugins::hunt::add_carve_to_stock(
            *ports.inventory,
            *ports.tool.sink,
            resource.res_id,
            resource.name,
            static_cast<std::uint32_t>(gain),
            now);
    }
    if (show_results_in_chat(ports))
    {
        const auto units = [](std::uint64_t thousandths) {
            return ruzad_ived::plugins::hunt::thousandths_text(static_cast<std::uint32_t>(thousandths));
        };
        // The amount held, then the gain. If the holdings were never counted, a question mark
        // takes the place of the first number, so no false total is shown.
        const std::string amount =
            stock.known ? fmt::format("{} +{}", units(stock.qty), units(gain)) : "? +" + units(gain);
        std::string line =
            beaten ? fmt::format(
                         "{}: не удалось «{}» ({}) — вас опередили.",
                         profession_word(herbalist),
                         resource.name,
                         tile)
                   : fmt::format("{}: ресурс «{}» ({}) {}", profession_word(herbalist), resource.name, tile, amount);
        // Anything else the message says was found goes on a second line of the same chat entry.
        if (const auto found_text = look::gathering_found_text(message))
        {
            line += '\n' + *found_text;
        }
        rozuz_ovezoz::events::client_notices::post_client_kind_line(
            ports.chat_hooks,
            line,
            herbalist ? SystemKind::Herbalist : SystemKind::Lumberjack);
    }
    const state::GatheringProfession profession =
        herbalist ? state::GatheringProfession::Herbalist : state::GatheringProfession::Lumberjack;
    {
        // Cut and log entry are written under one guard, so no reader sees one without the other;
        // it is released before the save.
        auto data = gs::write_gathering_data_state(*store);
        const state::GatheringCut cut{
            .tile_id = tile,
            .plant = resource.name,
            .plant_id = resource.res_id,
            .respawn_secs = regrowth_secs(resource.name),
            .cap = resource.max,
            .profession = profession,
        };
        // Recorded for a beaten cut as well, since the tile's plant has to regrow either way. The
        // log below lists only the player's own cuts.
        state::record_gathering_cut(*data, cut, now);
        if (!beaten)
        {
            state::append_gathering_log(
                *data,
                state::LogEntry{
                    .ts = now,
                    .kind = state::GatheringLogKind::Cut,
                    .tile_id = tile,
                    .plant_id = resource.res_id,
                    .plant = resource.name,
                    .profession = profession,
                });
        }
    }
    // Both parts are saved, as a cut changes the memory and can add to the log.
    gs::persist_gathering_data(*store, gs::PersistTarget::Both);
    gs::emit_gathering_snapshot(*store, *ports.tool.sink);
    // The deadline is the movement record's, so both show the same wait. With no cooldown active,
    // the stored one is left untouched.
    if (const auto deadline = plugins::movement::map_cooldown_active(*ports.tool.movement, now))
    {
        *gs::write_gathering_cooldown(*store) = gs::GatheringCooldown{.profession = profession, .deadline = *deadline};
    }
    // Checked after a beaten cut too, for the profession of the resource and not the configured
    // one.
    gt::check_tool_after_cut(
        tool_check_ports(ports.tool),
        herbalist ? ps::Profession::Herbalist : ps::Profession::Lumberjack);
    upkeep::watch_resets::set_last_cut(*ports.last_cut, herbalist, now);
    if (!beaten)
    {
        // In units, matching the gains in thousandths: 1.0 for a herb, 4.0 for a tree.
        plugins::inventory::add_estimated_weight(*ports.inventory, *ports.tool.sink, herbalist ? 1.0 : 4.0);
    }
    if (!beaten && message.find(JUNK_MARK) != std::string::npos)
    {
        rozuz_ovezoz::notices::notifications::dispatch_notification(ports.notices, notice::TrashFound{.place = tile});
    }
    // A beaten cut is also of kind "done"; the caller tells it apart by `harvested` being false.
    ordered_json out = ordered_json::object();
    out["kind"] = "done";
    out["message"] = message;
    out["harvested"] = !beaten;
    out["cooldown_sec"] = done->cooldown;
    return out;
}

// One poll's decision, kept free of clocks and locks so that it depends on its arguments alone.
// The order matters: an arrived reload wins even after the time limit, and quiet counts only with
// no load under way.
FrameReloadVerdict frame_reload_verdict(
    std::chrono::nanoseconds elapsed,
    bool epoch_changed,
    std::uint64_t loads_in_flight)
{
    if (epoch_changed)
    {
        return FrameReloadVerdict::Arrived;
    }
    // Example: past the quiet time with one load under way the answer stays `Wait`; once the count
    // falls to 0 without a new epoch, the next poll gives `NoneArrived`.
    if (elapsed >= FRAME_RELOAD_QUIET && loads_in_flight == 0)
    {
        return FrameReloadVerdict::NoneArrived;
    }
    // The upper bound, so a load that hangs cannot hold the look for good.
    if (elapsed >= FRAME_RELOAD_LIMIT)
    {
        return FrameReloadVerdict::StillInFlight;
    }
    return FrameReloadVerdict::Wait;
}

} // namespace rozuz_ovezoz::plugins::gathering::map
