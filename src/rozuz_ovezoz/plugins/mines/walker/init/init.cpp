// The mine driver's wiring: its ports over the engine context, the task, the
// mine page callback and the mine's left-page callback.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/mines/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/mines/journal.hpp"
#include "rozuz_ovezoz/plugins/mines/pages.hpp"
#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"
#include "rozuz_ovezoz/plugins/mines/stats.hpp"
#include "rozuz_ovezoz/plugins/mines/walker/driver.hpp"
#include "rozuz_ovezoz/plugins/movement/busy.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/plugins/telegram/telegram.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/session/character_stores.hpp"
#include "rozuz_ovezoz/settings/feature_edits.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;
using ruzad_ived::page::PageKind;
namespace mm = mines::walker::driver;
namespace md = ruzad_ived::plugins::mines::driver;

// Sent as the payload of the message that wake_bliss posts; nothing else in this file uses it.
constexpr std::uint8_t BLISS_TOO_TIRED = 2;

// The mine return task: back to the mine page by the inventory's way back.
void mine_return(EngineContext context, const std::string& label)
{
    // The plain main page is the fallback when no way back is stored or the stored link fails the
    // check below, so the fetch has a target in every case.
    std::string path = "main.php";
    if (auto link = *locks::read_named(context.proxy->map_return_url, proxy::service::MAP_RETURN_URL_SLOT))
    {
        // Only a path on the game itself is followed.
        if (action_queue::util::safe_page_link(*link))
        {
            path = *link;
            // The path is handed on without leading slashes, however many there are: "/main.php"
            // and "//main.php" both become "main.php".
            while (path.starts_with('/'))
            {
                path.erase(0, 1);
            }
        }
    }
    // The result is the kind of page the request ended on, or none when there is no classified
    // page.
    const auto landed = proxy::self_fetch::fetch_page_via_proxy(engine::self_fetch_ports(context), path, label);
    using V = PageKind::Variant;
    // On these kinds, and with no page at all, the task ends without sending the driver an event.
    // Going on to the check below would report NotInMine, although a battle, a login or an open
    // inventory does not show that the character has left the mine.
    if (!landed || landed->variant == V::Login || landed->variant == V::Battle || landed->variant == V::Inventory ||
        landed->variant == V::Info)
    {
        common::log::debug(
            mm::LOG_TARGET,
            "{}: return landed on {}; staying armed",
            label,
            landed ? std::string(action_queue::util::page_kind_label(landed, "unknown")) : std::string("None"));
        return;
    }
    // Reaching the mine needs no message from here. What is left is a page such as the map, which
    // does show that the character is elsewhere. The result of the send is dropped, as nothing in
    // this task depends on it.
    if (landed->variant != V::Mine)
    {
        (void)context.mine->events.sender.sender.send(md::MineEvent{md::event::NotInMine{}});
    }
}

// The active character's mine tiles file; none without a character.
std::optional<std::filesystem::path> tiles_path(const EngineContext& context)
{
    // The character is read on each call, so after a change of character the next dig or tile copy
    // goes to the new character's file, not to one remembered from start-up.
    const auto puid = rozuz_ovezoz::session::character_stores::current_puid(*context.proxy_state);
    return mines::tiles::mine_tiles_path(
        *context.data_folder,
        puid ? std::optional<std::string>(puid->text()) : std::nullopt);
}

// Builds the ports for one driver task. The lambdas capture the context, or the one part they
// need, by value, because the ports are moved into a task that runs on after this function and its
// caller have returned.
mm::MineDriverPorts mine_driver_ports(EngineContext& context)
{
    mm::MineDriverPorts ports;
    ports.enqueue = [context](action_queue::ActionBox action) {
        return action_queue::enqueue_action(*context.action_queue, std::move(action));
    };
    ports.emit = [context](std::string_view name, nlohmann::ordered_json value) {
        context.sink->emit(name, std::move(value));
    };
    // Each write guard is a temporary that lives for its own statement, so the view and the kind
    // are stored one after the other and the two locks are never held together.
    ports.store_state = [context](
                            const rozuz_ovezoz::plugins::mines::view::MineStateView& view,
                            stores::driver_states::MineState kind) {
        *locks::write_named(context.mine->view, rozuz_ovezoz::plugins::mines::record::MINE_STATE_SLOT) = view;
        *locks::write_named(context.mine->state, rozuz_ovezoz::plugins::mines::record::MINE_STATE_SLOT) = kind;
    };
    ports.answer_state =
        [mine = context.mine](std::uint64_t ticket, const rozuz_ovezoz::plugins::mines::view::MineStateView& view) {
            tasks::state_answers::give_answer(mine->answers, ticket, view);
        };
    // The page ports are built once and kept in the lambda. A patch replaces the position, the
    // level and the tunnels, and leaves the other fields of the stored page as they were.
    ports.patch_mine_page = [pages = rozuz_ovezoz::plugins::mines::init_ports::mine_page_ports(context)](
                                const md::effect::PatchMinePage& patch) {
        (void)mines::pages::update_mine_page(pages, [&](mines::pages::MinePage& page) {
            page.x = patch.x;
            page.y = patch.y;
            page.level = patch.level;
            page.tunnels = patch.tunnels;
        });
    };
    ports.post_chat_line = [context](std::string_view text, mm::LineMark mark) {
        chat::pipeline::ClientLine line;
        line.text = std::string(text);
        // The enum holds a single value, so at most one mark is set. Plain leaves both flags false
        // and the system kind at its default; a dig result travels as a system kind, not as a
        // flag.
        line.alert = mark == mm::LineMark::Alert;
        line.notice = mark == mm::LineMark::Notice;
        if (mark == mm::LineMark::Digg)
        {
            line.sys = chat::pipeline::SystemKind::Digg;
        }
        chat::pipeline::post_client_chat_line(plugins::chat::init_ports::chat_pipeline_ports(context), std::move(line));
    };
    // The port carries a title and a body, so the kind of notice is found by comparing texts. The
    // mine title with the full-inventory body gives Overweight, the same title with another body
    // gives Other with that body, the finished-route title gives RouteDone, and the rest becomes a
    // MovementError. The texts must match the driver's to the letter; a changed title would fall
    // through to the error.
    ports.notify = [context](std::string_view title, std::string_view body) mutable {
        namespace nt = ruzad_ived::plugins::notifications;
        if (title == mm::MINE_FEATURE_TITLE)
        {
            nt::UserNotice notice = nt::notice::AutomationStopped{
                nt::automation_stop::Other{.text = std::string(body), .automation = nt::AutomationLoop::MineDigging}};
            // The default notice above is replaced here. Overweight takes no text, so the body
            // serves as the key and is not passed on.
            if (body == mm::INVENTORY_FULL_BODY)
            {
                notice = nt::notice::AutomationStopped{nt::automation_stop::Overweight{}};
            }
            rozuz_ovezoz::notices::notifications::dispatch_notification(context, std::move(notice));
            return;
        }
        if (title == "Маршрут пройден")
        {
            rozuz_ovezoz::notices::notifications::dispatch_notification(context, nt::notice::RouteDone{});
            return;
        }
        // The title is dropped here; the body alone reaches the player.
        rozuz_ovezoz::notices::notifications::dispatch_notification(
            context,
            nt::notice::MovementError{.text = std::string(body)});
    };
    ports.player_setting = [context](std::string_view section, std::string_view key) {
        return settings::read_player_setting(*context.player_settings, section, key);
    };
    ports.global_setting = [context](std::string_view section, std::string_view key) {
        return settings::read_global_setting(*context.settings_data, section, key);
    };
    // What counts is whether the character has a value, not what it is: a character's false hides
    // a global true.
    ports.setting = [context](std::string_view section, std::string_view key) {
        if (auto own = settings::read_player_setting(*context.player_settings, section, key))
        {
            return own;
        }
        return settings::read_global_setting(*context.settings_data, section, key);
    };
    // Two settings can be written through this port, each with a boolean value. For example,
    // "mine"/"autoMine" with true is saved, while the same key with the number 1 falls through to
    // the error at the end.
    ports.save_setting = [context](std::string_view section, std::string_view key, nlohmann::json value) mutable
        -> std::expected<void, std::string> {
        if (section == "mine" && key == "autoMine" && value.is_boolean())
        {
            return settings::feature_edits::save_section_flag(
                engine::publish_ports(context),
                section,
                key,
                value.get<bool>());
        }
        if (section == "mine_scan" && key == "enabled" && value.is_boolean())
        {
            return settings::feature_edits::save_section_flag(
                engine::publish_ports(context),
                section,
                key,
                value.get<bool>());
        }
        return std::unexpected(std::string("no such mine setting"));
    };
    // The return runs as its own task, so the driver keeps reading events during the fetch and
    // hears of a lost mine through its channel. The label names the task and is copied into it for
    // the log.
    ports.return_task = [context](std::string label) {
        context.runtime->spawn(label, [context, label]() mutable { mine_return(context, label); });
    };
    // The wait is slept out in a separate task, so the driver is not held up. With a wait of zero
    // the page is fetched at once and nothing is logged.
    ports.resync_task = [context](std::chrono::milliseconds wait) {
        context.runtime->spawn("mine-resync", [context, wait]() mutable {
            if (wait.count() > 0)
            {
                common::log::debug(
                    mm::LOG_TARGET,
                    "mine: resync spaced by {}s (a step is failing repeatedly)",
                    std::chrono::duration_cast<std::chrono::seconds>(wait).count());
                // A false result means the engine stopped during the sleep, so the reload is
                // dropped.
                if (!rt::sleep_for(wait, engine::context::stop_token_of(context)))
                {
                    return;
                }
            }
            proxy::self_fetch::fetch_main_page(engine::self_fetch_ports(context), "mine-resync");
        });
    };
    ports.wake_bliss = [context]() {
        rozuz_ovezoz::events::event_sender::send_event(
            context.bliss->sender,
            "mine-too-tired",
            rozuz_ovezoz::records::services::BlissMessage{BLISS_TOO_TIRED});
    };
    ports.deferred_barrier = [context]() {
        return action_queue::deferred::request_deferred_drain(*context.deferred, false);
    };
    ports.captcha_active = [context]() {
        return rozuz_ovezoz::records::services::is_captcha_active(*context.modifiers);
    };
    // The subscription is taken while the ports are built, before the task is spawned, so a
    // receiver is already in place when the driver first asks captcha_active.
    ports.modifier_changes = records::modifiers::subscribe_active_modifiers(context.modifiers);
    ports.nudge_allowed = [context]() mutable {
        const auto page = proxy_state::current_page_kind(*context.proxy_state);
        // With no known page there is nothing to judge by, so the answer is no.
        if (!page)
        {
            return false;
        }
        using V = PageKind::Variant;
        const bool kind_ok = page->variant == V::Inventory || page->variant == V::Info ||
                             (page->variant == V::Battle && !plugins::battle::battle_is_idle(*context.battle));
        if (!kind_ok)
        {
            return false;
        }
        if (plugins::movement::map_cooldown_active(*context.movement, proxy_state::request_window::unix_now_ms()))
        {
            return false;
        }
        // One request in flight is enough to refuse, so a nudge does not cut into a page load that
        // is still under way.
        return !plugins::movement::busy::movement_is_busy(*context.movement) &&
               context.proxy_state->requests_in_flight.load() == 0;
    };
    ports.record_tile = [context](const std::string& key, std::span<const mm::DiggFinding> findings, bool found)
        -> std::optional<nlohmann::json> {
        // Without a character there is no file to write to, and the dig goes unrecorded in the
        // tiles store.
        const auto path = tiles_path(context);
        if (!path)
        {
            return std::nullopt;
        }
        // Filled inside the callback, so it stays empty when the store never gets as far as
        // calling it.
        std::optional<nlohmann::json> tile;
        (void)mines::tiles::with_mine_tiles(*path, [&](mines::tiles::MineTiles& tiles) {
            tile = mines::tiles::tile_json(
                mines::tiles::add_own_dig(tiles, key, findings, found, proxy_state::request_window::unix_now_ms()));
            // True follows a change to the tiles; the plain copy in mine_tiles below returns
            // false.
            return true;
        });
        return tile;
    };
    ports.append_mine_journal = [context](const nlohmann::json& line) {
        auto appended =
            mines::journal::append_mine_journal(mines::journal::mine_journal(), engine::record_ports(context), line);
        // A failed append is logged and goes no further: the port returns nothing, so the driver
        // carries on with its other effects.
        if (!appended)
        {
            common::log::warn(
                rozuz_ovezoz::records::journal::LOG_TARGET,
                "{}: append failed: {}",
                mines::journal::LABEL,
                appended.error());
        }
    };
    ports.update_mine_stats = [context](std::span<const mm::DiggFinding> findings) {
        mines::stats::record_mine_findings(engine::record_ports(context), findings);
    };
    ports.forward_to_telegram = [context](std::string_view title, std::string_view text) mutable {
        // The settings are read for each report, so a switch made while the driver runs holds from
        // the next dig on.
        const auto telegram = settings::readers::read_telegram_settings(*context.player_settings);
        if (telegram::sending_configured(telegram) && telegram.mine.digs)
        {
            rozuz_ovezoz::notices::notifications::forward_to_telegram(context, std::string(title), std::string(text));
        }
    };
    ports.unix_now_ms = [] {
        return proxy_state::request_window::unix_now_ms();
    };
    ports.send_event = [mine = context.mine](md::MineEvent event) {
        return rozuz_ovezoz::events::event_sender::try_send_event(mine->events.sender, std::move(event));
    };
    // The scan gets a copy of its own and can work on it without holding the store. Without a
    // character the map is empty.
    ports.mine_tiles = [context]() {
        std::map<std::string, mines::tiles::MineTile> copy;
        if (const auto path = tiles_path(context))
        {
            (void)mines::tiles::with_mine_tiles(*path, [&copy](const mines::tiles::MineTiles& tiles) {
                copy = tiles.tiles;
                return false;
            });
        }
        return copy;
    };
    ports.stop = engine::context::stop_token_of(context);
    return ports;
}

} // namespace

// Connects the page parsers with the driver: a mine page has its body read, while the other listed
// kinds only send an event.
void register_mine_page_callbacks(EngineContext& context)
{
    registry::ParserRegistry& parsers = *context.parser_registry;
    registry::register_page_callback(
        parsers,
        registry::Slot::mine,
        [pages = rozuz_ovezoz::plugins::mines::init_ports::mine_page_ports(context)](std::string_view body) {
            mines::pages::on_mine_page_body(pages, body);
        });
    // Every page of these kinds tells the driver the mine is not shown.
    for (const auto slot :
         {registry::Slot::map,
          registry::Slot::battle,
          registry::Slot::inventory,
          registry::Slot::info,
          registry::Slot::login})
    {
        // The body is ignored, because the arrival of such a page is the whole message. The
        // callback runs for each page of the kind, so the driver can get several PageLeft events
        // in a row.
        registry::register_page_callback(parsers, slot, [mine = context.mine](std::string_view) {
            (void)mine->events.sender.sender.send(md::MineEvent{md::event::PageLeft{}});
        });
    }
}

void spawn_mine_driver(EngineContext& context, std::string_view taken)
{
    // The receiver is moved out of the channel record and into the task, so one driver reads the
    // events.
    auto events = tasks::channels::take_receiver(context.mine->events, taken);
    // The walk commands wait for the driver's answer only while it runs.
    tasks::state_answers::set_answering(context.mine->answers, true);
    // The answering flag is raised before the spawn. Were it raised afterwards, a task that ended
    // at once could clear it first and leave it set with no driver to answer.
    context.runtime->spawn(
        "mine-driver",
        [ports = mine_driver_ports(context), events = std::move(events), mine = context.mine]() mutable {
            mines::walker::driver::run_mine_driver(std::move(ports), std::move(events));
            // Reached when run_mine_driver returns, on a closed channel or an engine stop. From
            // then on the walk commands no longer wait for an answer.
            tasks::state_answers::set_answering(mine->answers, false);
        });
}

void start_mine_driver(EngineContext& context)
{
    // The callbacks only need the sender, so they can be registered before the task exists.
    register_mine_page_callbacks(context);
    spawn_mine_driver(context, "mine driver starts once");
}

} // namespace rozuz_ovezoz::plugins
