// The movement plugin's wiring: the driver's ports over the engine context,
// the driver task, the island mode task and the page callbacks.

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/bliss/driver.hpp"
#include "rozuz_ovezoz/plugins/chat/roster_mode.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/busy.hpp"
#include "rozuz_ovezoz/plugins/movement/city_location.hpp"
#include "rozuz_ovezoz/plugins/movement/driver.hpp"
#include "rozuz_ovezoz/plugins/movement/init/init_island.hpp"
#include "rozuz_ovezoz/plugins/movement/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/movement/island/island.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/movement/reveal.hpp"
#include "rozuz_ovezoz/plugins/movement/sync.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/stores/tiredness.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"
#include "ruzad_ived/plugins/fishing/step.hpp"
#include "ruzad_ived/plugins/loadout/loadout.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/settings/defaults.hpp"

namespace rozuz_ovezoz::plugins
{

namespace defaults = ruzad_ived::settings::defaults;

namespace
{

using engine::context::EngineContext;
namespace driver = movement::driver;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace state_answers = rozuz_ovezoz::tasks::state_answers;
using ruzad_ived::page::PageKind;

// A player value hides the global one whatever its type, and callers such as the complectAfter
// check have to test the type before using it.
std::optional<nlohmann::json> setting(EngineContext& context, std::string_view section, std::string_view key)
{
    if (auto own = settings::read_player_setting(*context.player_settings, section, key))
    {
        return own;
    }
    return settings::read_global_setting(*context.settings_data, section, key);
}

// The fallback applies when neither store yields a usable switch. Callers pass the shared defaults
// where one exists, which keeps the default in one place.
bool switch_setting(EngineContext& context, std::string_view section, std::string_view key, bool fallback)
{
    return settings::read_setting_switch(*context.settings_data, *context.player_settings, section, key)
        .value_or(fallback);
}

// The sections `read_bliss_settings` reads; the snapshot is taken at every
// event, and a copy of every section was most of its cost.
settings::SectionMap bliss_sections(const EngineContext& context)
{
    return settings::effective_sections(
        *context.settings_data,
        *context.player_settings,
        {"bliss", "hunt", "inventory"});
}

// Gathers what the driver decides on into one value, so that a decision works from fixed inputs
// while the engine's records go on changing. The records are read in turn, without a common lock,
// so neighbouring fields may differ by a moment.
driver::Snapshot snapshot(EngineContext& context)
{
    driver::Snapshot out;
    ms::MovementInputs& inputs = out.inputs;
    auto graph = movement::map_store::movement_map_snapshot(context.movement->map);
    // The raw pointer stays valid because out.keep holds the graph for as long as the snapshot
    // lives. Code that copies the inputs alone must not use the graph after the snapshot is gone.
    inputs.graph = graph.get();
    out.keep = std::move(graph);
    inputs.map_page = rozuz_ovezoz::plugins::movement::pages::last_map_page(rozuz_ovezoz::engine::page_ports(context));
    inputs.captcha = rozuz_ovezoz::records::services::is_captcha_active(*context.modifiers);
    const auto page = proxy_state::current_page_kind(*context.proxy_state);
    // No page seen yet reads as an unknown one.
    const PageKind::Variant kind = page ? page->variant : PageKind::Variant::Unknown;
    inputs.on_map = kind == PageKind::Variant::Map;
    // The stored location means something only while the city page is open, so on other pages the
    // field stays at its default.
    if (kind == PageKind::Variant::City)
    {
        inputs.city_location = movement::map_store::current_city_location(context.movement->city_location);
    }
    const bool underground = *locks::lock_named(context.proxy_state->underground, proxy_state::slot::UNDERGROUND);
    // Underground there is no way out by definition here, even if the current page offers an
    // escape link.
    inputs.has_way_out =
        !underground && movement::map_store::read_current_page_escape(*context.proxy_state).has_value();
    // An unknown page passes this test. With no captcha and the player above ground, the driver
    // may therefore try the map before the first page was recognised.
    inputs.map_reachable = !inputs.captcha && !underground && kind != PageKind::Variant::Login &&
                           kind != PageKind::Variant::Battle && kind != PageKind::Variant::Mine &&
                           kind != PageKind::Variant::Labyrinth;
    inputs.automation_busy = rozuz_ovezoz::watches::idle::automation_is_busy(context);
    const auto player = proxy_state::snapshot_player_state(*context.proxy_state);
    inputs.tiredness_known = player.fatigue_known;
    inputs.tiredness = player.fatigue;
    // Shops and the city hall name the place by the player's town and building. An Unknown page
    // counts as well, but only one really seen, which is why page is tested beside kind.
    if (page && (kind == PageKind::Variant::Shop || kind == PageKind::Variant::SouvenirShop ||
                 kind == PageKind::Variant::CityHall || kind == PageKind::Variant::Unknown))
    {
        inputs.current_town = player.town;
        inputs.current_building = player.building;
    }
    const std::uint64_t now_ms = proxy_state::request_window::unix_now_ms();
    if (const auto deadline = plugins::movement::map_cooldown_active(*context.movement, now_ms))
    {
        inputs.cooldown_active = true;
        // A deadline 2001 ms away gives (2001 + 999) / 1000 = 3 seconds, so the reported time does
        // not run out before the real one. Values above 65535 are capped before the narrowing
        // cast.
        inputs.cooldown_secs =
            static_cast<std::uint16_t>(std::min<std::uint64_t>((*deadline - now_ms + 999) / 1000, 65535));
    }
    // With no setting the field keeps the default of MovementInputs. A setting that
    // read_shovel_list cannot read gives an empty list instead.
    if (auto shovels = setting(context, "digging", "shovels"))
    {
        inputs.shovels = ruzad_ived::plugins::loadout::read_shovel_list(*shovels).value_or(std::vector<std::string>{});
    }
    // A value of another type or an empty text leaves the field unset.
    if (auto after = setting(context, "digging", "complectAfter");
        after && after->is_string() && !after->get<std::string>().empty())
    {
        inputs.complect_after = after->get<std::string>();
    }
    inputs.pause_on_dig = switch_setting(context, "digging", "pauseOnDig", defaults::DIGGING_PAUSE_ON_DIG);
    // The absence latch outweighs the setting: once a shovel is known to be missing, auto dig
    // reads as off until the latch is lifted, which the inventory callback in movement_init does.
    inputs.auto_dig = !context.push_state->shovel_absent.load() &&
                      switch_setting(context, "digging", "autoDig", defaults::DIGGING_AUTO_DIG);
    inputs.route_options.teleports =
        switch_setting(context, "movement", "useTeleports", defaults::MOVEMENT_USE_TELEPORTS);
    inputs.route_options.cities = switch_setting(context, "movement", "useCities", defaults::MOVEMENT_USE_CITIES);
    inputs.route_options.planar = switch_setting(context, "movement", "usePlanar", true);
    // Kept in a named variable because the reader below takes its address.
    const auto sections = bliss_sections(context);
    inputs.bliss = ruzad_ived::plugins::bliss::items::read_bliss_settings(&sections);
    nlohmann::json water = nlohmann::json::object();
    // Each key is looked up on its own, so the player may override one of them and take the others
    // from the global settings. Keys found in neither are left out of the object, and
    // read_water_upkeep sees them as missing.
    for (const std::string_view key : {"waterEnabled", "waterTillZero", "waterThreshold"})
    {
        if (auto value = setting(context, "bliss", key))
        {
            water[std::string(key)] = std::move(*value);
        }
    }
    const auto upkeep = ruzad_ived::plugins::fishing::step::read_water_upkeep(&water);
    inputs.water_enabled = upkeep.on;
    inputs.water_till_zero = upkeep.till_zero;
    inputs.water_threshold = upkeep.threshold;
    return out;
}

driver::DriverPorts driver_ports(EngineContext& context)
{
    driver::DriverPorts ports;
    // Each port copies the context, because the ports move into the driver task and outlive the
    // reference given here. The current movement state is passed in but not needed for the inputs.
    ports.snapshot = [context](const ms::MovementState&) mutable {
        return snapshot(context);
    };
    ports.publish = [context](const ms::MovementState& state) mutable {
        // Has to run before the write below, as busy is worked out from the stored state that the
        // write replaces.
        const bool was_busy = plugins::movement::busy::movement_is_busy(*context.movement);
        *locks::write_named(context.movement->state, plugins::movement::MOVEMENT_STATE_SLOT) = state;
        context.sink->emit(driver::STATE_EVENT, ms::serialize_movement_state(state));
        // Tells island mode once that the driver came to rest. Moving from one busy state to
        // another, or publishing again while idle, sends nothing.
        if (was_busy && !plugins::movement::busy::movement_is_busy(*context.movement))
        {
            movement::sync::send_island_page_event(*context.movement, "driver-settled");
        }
        // Set at each publish, so reaching TooTired or PausedDig parks the movement actions and
        // the next state of another kind releases them. No separate unpark call is needed.
        action_queue::deferred::set_movement_parked(
            *context.deferred,
            std::holds_alternative<ms::phase::TooTired>(state) || std::holds_alternative<ms::phase::PausedDig>(state));
    };
    ports.request_drain = [context]() {
        return action_queue::deferred::request_deferred_drain(*context.deferred, false);
    };
    // Holds just the movement record, since the answers live there. The ticket ties the state to
    // the command that asked for it.
    ports.answer_state = [movement = context.movement](std::uint64_t ticket, const ms::MovementState& state) {
        state_answers::give_answer(movement->answers, ticket, state);
    };
    ports.publish_arrival_bliss = [context](std::optional<bool> value) {
        *locks::write_named(context.movement->arrival_bliss, plugins::movement::ARRIVAL_BLISS_SLOT) = value;
        // An empty value goes out as JSON null, which lets a listener tell "no answer" from false.
        context.sink->emit(driver::ARRIVAL_BLISS_EVENT, value ? nlohmann::json(*value) : nlohmann::json(nullptr));
    };
    ports.enqueue = [context](action_queue::ActionBox action) {
        return action_queue::enqueue_action(*context.action_queue, std::move(action));
    };
    ports.auto_dig_request = plugins::gathering::kinds::auto_dig_request;
    ports.bare_dig_request = plugins::gathering::kinds::bare_dig_request;
    // Page ports are built anew at each call from the captured context, and the result of the send
    // is handed back to the driver.
    ports.send_event = [context](ms::MovementEvent event) mutable {
        return rozuz_ovezoz::plugins::movement::pages::send_movement_event(
            rozuz_ovezoz::engine::page_ports(context),
            std::move(event));
    };
    ports.dep_url = [context]() mutable {
        return rozuz_ovezoz::plugins::movement::pages::map_object_url(
            rozuz_ovezoz::engine::page_ports(context),
            ruzad_ived::page::button::PageButtonKind::Variant::Dep);
    };
    ports.emit_timeout = [context](std::optional<std::uint8_t> kind, std::uint64_t secs) {
        rozuz_ovezoz::plugins::movement::pages::emit_movement_timeout(*context.sink, kind, secs);
    };
    ports.post_chat_line = [hooks = context.chat_hooks](std::string_view line) {
        rozuz_ovezoz::events::client_notices::post_client_chat_line(hooks, line);
    };
    // Separate from post_chat_line so that the driver chooses how a line is shown; both work
    // through the same chat hooks.
    ports.post_alert_line = [hooks = context.chat_hooks](std::string_view line) {
        rozuz_ovezoz::events::client_notices::post_client_alert_line(hooks, line);
    };
    ports.post_dig_line = [hooks = context.chat_hooks](std::string_view line) {
        rozuz_ovezoz::events::client_notices::post_client_kind_line(
            hooks,
            line,
            ruzad_ived::plugins::chat::message::SystemKind::Digg);
    };
    ports.notify = [context](ruzad_ived::plugins::notifications::UserNotice notice) {
        rozuz_ovezoz::notices::notifications::dispatch_notification(context, std::move(notice));
    };
    // Both ways of going back run in a task of their own, so the driver is not held up by the page
    // load.
    ports.return_to_map = [context](bool press_page_return) mutable {
        context.runtime->spawn("movement-return-to-map", [context, press_page_return]() mutable {
            if (press_page_return)
            {
                rozuz_ovezoz::plugins::movement::pages::press_page_return(
                    engine::self_fetch_ports(context),
                    "movement-return-to-map");
                // Without this return the plain return to the map would run as well, after the
                // page's own button was pressed.
                return;
            }
            rozuz_ovezoz::engine::return_to_map(context, "movement-return-to-map");
        });
    };
    ports.refresh_frame = [context]() mutable {
        context.runtime->spawn("movement-refresh-recover", [context]() mutable {
            proxy::self_fetch::fetch_main_page(engine::self_fetch_ports(context), "movement-refresh-recover");
        });
    };
    // The two references belong to the proxy state, which the captured context reaches. The
    // request object itself lasts only for this call.
    ports.frame_reload = [context](std::string_view source) {
        proxy_state::ProxyState& state = *context.proxy_state;
        rozuz_ovezoz::events::frame_reload::request_frame_reload(
            rozuz_ovezoz::events::frame_reload::FrameReloadPorts{
                *context.sink,
                state.frame_link,
                state.page_load_epoch},
            source,
            rozuz_ovezoz::events::frame_reload::FrameReloadKind::Fresh);
    };
    // A claim counts only while held and for the same island, so the stale number of a released
    // claim does not match.
    ports.island_claimed = [context](std::uint8_t island) {
        const auto claim = movement::island::channel::read_island_claim(context.movement->island_claim);
        return claim.held && claim.island == island;
    };
    ports.current_page_label = [context]() mutable {
        return std::string(
            action_queue::util::page_kind_label(proxy_state::current_page_kind(*context.proxy_state), "unknown"));
    };
    ports.note_reveal = [context](const ms::RevealOutcome& outcome) {
        return movement::reveal::note_reveal_outcome(context.push_state->reveal_scroll_absent, outcome);
    };
    ports.note_dig = [context](const ms::DigOutcome& outcome) {
        return movement::reveal::note_dig_outcome(context.push_state->shovel_absent, outcome);
    };
    // Reads the bare setting without the shovel latch, unlike auto_dig in the snapshot. The driver
    // can thus tell a player who turned digging off from one who has no shovel.
    ports.auto_dig = [context]() mutable {
        return switch_setting(context, "digging", "autoDig", defaults::DIGGING_AUTO_DIG);
    };
    ports.bliss_none_carried = [context]() {
        rozuz_ovezoz::events::event_sender::send_event(
            context.bliss->sender,
            "movement: bliss none carried",
            rozuz_ovezoz::records::services::BlissMessage{bliss::NONE_CARRIED});
    };
    // Reads the settings at the time of the call and not from the last snapshot, so a change made
    // since then counts.
    ports.bliss_keeps_last = [context]() {
        const auto sections = bliss_sections(context);
        return ruzad_ived::plugins::bliss::items::read_bliss_settings(&sections).keep_last_bliss_potion;
    };
    ports.reveal_absent = [context] {
        return context.push_state->reveal_scroll_absent.load();
    };
    // Gives the position from the last map page, which may be older than the page now open. It is
    // empty until there is such a page.
    ports.map_position = [context]() -> std::optional<std::pair<std::uint16_t, std::uint16_t>> {
        const auto page =
            rozuz_ovezoz::plugins::movement::pages::last_map_page(rozuz_ovezoz::engine::page_ports(context));
        if (!page)
        {
            return std::nullopt;
        }
        return std::pair{page->current_pos.x, page->current_pos.y};
    };
    ports.auto_reveal = [context] {
        return movement::reveal::read_auto_reveal_setting(*context.player_settings, *context.settings_data);
    };
    // The tiredness ports are built once, when driver_ports runs, and then reused by each refresh.
    ports.refresh_tiredness = [tired = engine::tiredness_ports(context)] {
        stores::tiredness::refresh_tiredness(tired, "movement driver", std::chrono::seconds(5));
    };
    // A fresh reading outside the snapshot. Check known before using value; counted marks a value
    // that was estimated.
    ports.tiredness = [context] {
        const auto player = proxy_state::snapshot_player_state(*context.proxy_state);
        return driver::TirednessReading{
            .known = player.fatigue_known,
            .value = player.fatigue,
            .counted = player.fatigue_estimated};
    };
    // False both when the page has no way back and when its way back is of another kind.
    ports.escape_is_up = [context] {
        const auto escape = movement::map_store::read_current_page_escape(*context.proxy_state);
        return escape && escape->via == "up";
    };
    // A raw pointer into the movement record, so the record has to live at least as long as the
    // driver that holds these ports.
    ports.route_watch = &context.movement->route_watch;
    // The subscription starts here, before the driver task is spawned, so changes made between the
    // two are not lost to a late subscriber.
    ports.modifier_changes = rozuz_ovezoz::records::modifiers::subscribe_active_modifiers(context.modifiers);
    ports.refresh_roster = [context](bool coalesce) {
        return plugins::chat::roster_mode::send_refresh(context.chat->commands.sender, coalesce);
    };
    return ports;
}

// Puts an island action on the queue and waits for its reply; a queueing
// failure or a dropped reply becomes `failed` with its text.
template <class Outcome, class Make, class Failed>
Outcome island_action(EngineContext& context, std::string_view label, Make make, Failed failed)
{
    // The sending half moves into the action and the receiving half stays here. When the action
    // goes away without replying, the receiver learns of it and the wait does not hang.
    auto [reply, answer] = rt::oneshot<Outcome>();
    // A refused action will bring no reply, so this returns at once instead of waiting.
    if (auto sent = action_queue::enqueue_action(*context.action_queue, make(std::move(reply))); !sent)
    {
        return failed(fmt::format("action dropped: {}: failed to enqueue action: {}", label, sent.error()));
    }
    // Blocks the calling task until the dispatcher replies. The stop token lets shutdown end the
    // wait.
    auto answered = answer.recv(engine::context::stop_token_of(context));
    if (!answered)
    {
        return failed(fmt::format("action dropped: {}: dispatcher dropped the reply", label));
    }
    return std::move(*answered);
}

// Lists the resting states by name, so a newly added phase counts as not settled until it is put
// here. TooTired and PausedDig are left out on purpose of the test: in them the walk is held up
// and not finished.
bool movement_settled(EngineContext& context)
{
    const auto state = plugins::movement::read_movement_state(*context.movement);
    return std::holds_alternative<ms::phase::Idle>(*state) || std::holds_alternative<ms::phase::Planned>(*state) ||
           std::holds_alternative<ms::phase::Arrived>(*state) || std::holds_alternative<ms::phase::Error>(*state);
}

// False while no page has been seen, so callers need no check of their own for that case.
bool on_page(EngineContext& context, PageKind::Variant variant)
{
    const auto page = proxy_state::current_page_kind(*context.proxy_state);
    return page && page->variant == variant;
}

// Builds what island mode may ask of the engine. The closures copy the context, so the result may
// outlive the argument, and most of them read the current state at each call and keep none of
// their own.
movement::island::IslandPorts island_ports(EngineContext& context)
{
    movement::island::IslandPorts ports;
    ports.player_tile = [context]() -> std::optional<std::string> {
        const auto page =
            rozuz_ovezoz::plugins::movement::pages::last_map_page(rozuz_ovezoz::engine::page_ports(context));
        if (!page)
        {
            return std::nullopt;
        }
        const auto graph = movement::map_store::movement_map_snapshot(context.movement->map);
        const auto& pos = page->current_pos;
        namespace graph_ns = ruzad_ived::plugins::movement::map::graph;
        // Checks x and y apart from the index, because an x beyond the width would still give a
        // valid index, but one in the next row. An unloaded graph also ends here.
        if (!graph || pos.x >= graph_ns::GRID_WIDTH || pos.y >= graph_ns::GRID_HEIGHT)
        {
            return std::nullopt;
        }
        // Tiles lie row by row. With a width of 100, for example, x 3 and y 2 give 3 + 100 * 2 =
        // 203. The size_t factor widens the product before it can overflow a narrower type.
        const std::size_t index = pos.x + std::size_t{graph_ns::GRID_WIDTH} * pos.y;
        // The graph may hold fewer tiles than the full grid, so being inside the grid does not
        // prove that the tile exists.
        if (index >= graph->tiles.size())
        {
            return std::nullopt;
        }
        return graph->tiles[index].id;
    };
    // Unlike map_reachable in the snapshot this is a list of allowed pages, so an unknown or
    // missing page fails. An active captcha fails it too.
    ports.page_ok = [context]() mutable {
        const auto page = proxy_state::current_page_kind(*context.proxy_state);
        return page &&
               (page->variant == PageKind::Variant::Inventory || page->variant == PageKind::Variant::Map ||
                page->variant == PageKind::Variant::Info) &&
               !rozuz_ovezoz::records::services::is_captcha_active(*context.modifiers);
    };
    ports.character_idle = [context]() mutable {
        return rozuz_ovezoz::watches::idle::is_character_idle(context);
    };
    // Passes on just whether a cooldown is running; the deadline itself is dropped.
    ports.map_cooldown = [context] {
        return plugins::movement::map_cooldown_active(*context.movement, proxy_state::request_window::unix_now_ms())
            .has_value();
    };
    ports.movement_busy = [context] {
        return plugins::movement::busy::movement_is_busy(*context.movement);
    };
    // Not the plain opposite of movement_busy: this one asks for a named resting state, the other
    // uses the movement plugin's own rule.
    ports.movement_settled = [context]() mutable {
        return movement_settled(context);
    };
    ports.on_map_page = [context]() mutable {
        return on_page(context, PageKind::Variant::Map);
    };
    ports.on_info_page = [context]() mutable {
        return on_page(context, PageKind::Variant::Info);
    };
    // Waits for the queue's answer, so island mode stands still meanwhile. A lost or refused
    // action comes back as AllowanceFailed with its reason, and the caller has one kind of result
    // to handle.
    ports.scan_allowance = [context]() mutable {
        using Outcome = action_queue::executors::items_kinds::IslandAllowanceOutcome;
        return island_action<Outcome>(
            context,
            "island-allowance",
            [](rt::OneshotSender<Outcome> reply) {
                return action_queue::executors::items_kinds::IslandAllowance{.reply = std::move(reply)};
            },
            [](std::string text) {
                return Outcome{action_queue::executors::items_kinds::AllowanceFailed{std::move(text)}};
            });
    };
    ports.use_scroll = [context](std::uint8_t island) mutable {
        using Outcome = action_queue::executors::items_kinds::ScrollOutcome;
        return island_action<Outcome>(
            context,
            "island-scroll",
            [island](rt::OneshotSender<Outcome> reply) {
                // The island number is captured by value and travels in the action beside the
                // reply sender.
                return action_queue::executors::items_kinds::UseIslandScroll{
                    .reply = std::move(reply),
                    .island = island};
            },
            [](std::string text) {
                return Outcome{action_queue::executors::items_kinds::ScrollFailed{std::move(text)}};
            });
    };
    ports.fetch_main_page = [context](std::string_view label) mutable {
        (void)proxy::self_fetch::fetch_page_via_proxy_lenient(engine::self_fetch_ports(context), "main.php", label);
    };
    ports.return_to_map = [context](std::string_view label) mutable {
        rozuz_ovezoz::engine::return_to_map(context, label);
    };
    // Uses the trying form of the send, and its result goes back to island mode, which has to
    // handle a start that was not accepted.
    ports.send_walk = [context](ms::event::ScheduledStart start) {
        return rozuz_ovezoz::events::event_sender::try_send_event(
            context.movement->events.sender,
            ms::MovementEvent{std::move(start)});
    };
    ports.post_notice = [context](std::string_view text, std::uint8_t flag) {
        rozuz_ovezoz::events::client_notices::post_client_chat_line(context.chat_hooks, text);
        (void)flag;
        // The text goes out twice, as a chat line above and as an event for the interface here.
        context.sink->emit("movement:notice", nlohmann::json(std::string(text)));
    };
    ports.notify = [context](const ruzad_ived::plugins::movement::islands::IslandStopReason& reason) {
        rozuz_ovezoz::notices::notifications::dispatch_notification(
            context,
            ruzad_ived::plugins::notifications::notice::IslandNeedsHelp{.reason = reason});
    };
    // The stored status is replaced before the event goes out, so a listener that reads it back on
    // the event finds the new value.
    ports.publish = [context](const std::optional<movement::island::channel::IslandStatus>& status) {
        *locks::lock_named(context.movement->island_status, movement::island::channel::ISLAND_STATUS_SLOT) = status;
        // An empty status becomes JSON null, the sign that there is no island status to show.
        context.sink->emit(
            "movement:island",
            status ? movement::island::channel::island_status_json(*status) : nlohmann::ordered_json(nullptr));
    };
    ports.set_claim = [context](bool held, std::uint8_t island) {
        movement::island::channel::set_island_claim(context.movement->island_claim, held, island);
    };
    ports.server_second = [context]() -> std::optional<std::uint32_t> {
        const auto ms_of_day = rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*context.server_clock);
        if (!ms_of_day)
        {
            return std::nullopt;
        }
        // Whole seconds of the day, rounded down: 45296789 ms gives 45296, which is 12:34:56.
        return *ms_of_day / 1000;
    };
    // Run for the reading itself. The time it returns is dropped, and the caller learns only of
    // success or the error text.
    ports.anchor_server_clock = [context]() mutable -> std::expected<void, std::string> {
        auto read = session::server_time::server_time_of_day(engine::clock_ports(context));
        if (!read)
        {
            return std::unexpected(std::move(read.error()));
        }
        return {};
    };
    return ports;
}

} // namespace

namespace movement::init_island
{

movement::island::IslandPorts island_ports(const engine::context::EngineContext& context)
{
    // The function below wants a context it may change, so it gets a local copy. The copy may end
    // here because the closures hold copies of their own.
    EngineContext copy = context;
    // The qualifier is needed: the bare name would find this very function first and call it
    // without end.
    return plugins::island_ports(copy);
}

} // namespace movement::init_island

// Registers the page callbacks first and then starts the movement, mine and island tasks. It must
// run once, because each command channel has a single receiver to take.
void movement_init(EngineContext& context)
{
    registry::ParserRegistry& parsers = *context.parser_registry;
    const rozuz_ovezoz::plugins::movement::pages::PagePorts pages = rozuz_ovezoz::engine::map_page_ports(context);
    // The city place is forgotten before the map page is handled, so that work set off by the page
    // does not see a place the player has already left. The raw pointer needs the movement record
    // to outlive the callback.
    registry::register_map_parser(parsers, [pages, location = &context.movement->city_location](std::string_view body) {
        movement::city_location::forget_city_location(*location);
        rozuz_ovezoz::plugins::movement::pages::on_map_page(pages, body);
    });
    for (const auto slot :
         {registry::Slot::battle,
          registry::Slot::inventory,
          registry::Slot::info,
          registry::Slot::login,
          registry::Slot::mine})
    {
        // Only the fact that such a page was opened matters here, so the body is ignored.
        registry::register_page_callback(parsers, slot, [pages](std::string_view) {
            rozuz_ovezoz::plugins::movement::pages::on_other_page(pages);
        });
    }
    // City pages have a handler of their own because their body is needed, unlike in the loop
    // above.
    registry::register_page_callback(parsers, registry::Slot::city, [pages](std::string_view body) {
        rozuz_ovezoz::plugins::movement::pages::on_city_page(pages, body);
    });
    // The missing scroll or shovel may be back once the inventory was opened.
    registry::register_inventory_entered_callback(parsers, [push = context.push_state](std::string_view) {
        settings::push_state::lift_absence_latches(*push, "inventory opened");
    });
    // Within a slot the movement callbacks run before the mine driver's.
    register_mine_page_callbacks(context);

    constexpr std::string_view taken = "movement init runs once";
    // Takes and spawns alternate: the movement driver runs before the mine receiver is taken.
    auto events = tasks::channels::take_receiver(context.movement->events, taken);
    // The walk commands wait for the driver's answer only while it runs.
    state_answers::set_answering(context.movement->answers, true);
    // Answering was turned on before this spawn. Done afterwards, it could overwrite the false
    // that a quickly ending driver sets, and commands would wait for answers from a driver that is
    // gone.
    context.runtime->spawn(
        "movement-driver",
        [ports = driver_ports(context),
         events = std::move(events),
         movement = context.movement,
         stop = engine::context::stop_token_of(context)]() mutable {
            driver::run_movement_driver(std::move(ports), std::move(events), stop);
            // Reached once the driver loop has returned, so later walk commands do not wait for
            // it. The task holds its own handle on the movement record for this line.
            state_answers::set_answering(movement->answers, false);
        });
    spawn_mine_driver(context, taken);
    auto island_commands = tasks::channels::take_receiver(context.movement->island, taken);
    // The ports and the receiver move into the task, which becomes their sole owner.
    context.runtime->spawn(
        "island-mode",
        [ports = island_ports(context),
         island_commands = std::move(island_commands),
         stop = engine::context::stop_token_of(context)]() mutable {
            movement::island::run_island_mode(std::move(ports), std::move(island_commands), stop);
        });
}

} // namespace rozuz_ovezoz::plugins
