#pragma once

// The movement executors: the world map step, the teleport, city, town and
// planar gate transits, the map actions and the building exit, answered
// with the movement driver's outcome records.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_transit.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::plugins::movement::executor
{

// Moves the map-action cooldown's deadline `seconds` past the later of now
// and the running deadline, and emits "movement:timeout" {"kind": "work", "secs"}.
void extend_map_cooldown(
    plugins::movement::MovementRecord& movement,
    events::event_sink::EventSink& sink,
    std::uint16_t seconds,
    std::uint64_t now_ms);
void extend_map_cooldown(
    plugins::movement::MovementRecord& movement,
    events::event_sink::EventSink& sink,
    std::uint16_t seconds);

// The request label of a walk step, for the storm guard and the logs.
inline constexpr std::string_view MOVEMENT_LABEL = "movement";

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::movement";
inline constexpr std::uint16_t IMAGE_DX = 922;
inline constexpr std::uint16_t IMAGE_DY = 954;
inline constexpr std::string_view TIRED_TEXT = "Вы слишком устали! Отдохните.";

// A readable "GO" answer: the new tile and what the map shows there.
struct WalkGo
{
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::vector<ruzad_ived::page::AdjacentCell> adjacents;
    std::vector<ruzad_ived::page::button::PageButton> buttons;
    bool tired = false;
};

struct WalkRefused
{
    std::optional<std::string> reason;
};

// An answer that is none of the game's (garbage, an empty body).
struct WalkUnreadable
{};

using WalkReply =
    std::variant<WalkGo, WalkRefused, WalkUnreadable, ruzad_ived::plugins::movement::driver::state::PageEventKind>;

// The most bytes of a reader's error an outcome or a log line carries.
inline constexpr std::size_t REPLY_ERROR_LIMIT = 200;
// What a walk step that got an answer it cannot read reports: such an
// answer waits and is tried again like a 503.
inline constexpr std::string_view UNREADABLE_REPLY_TEXT = "ответ карты не прочитан";

// Reads a decoded, trimmed map ajax answer; the error is the outcome's text
// ("GO response has 5 fields, expected 6").
[[nodiscard]] std::expected<WalkReply, std::string> parse_walk_reply(std::string_view text);

// "gameplay/ajax/map_ajax.php?act=1&mx=…&my=…&gti=…&vcode=…&r=0.…".
[[nodiscard]] std::string walk_step_path(
    std::uint16_t x,
    std::uint16_t y,
    std::string_view gti,
    std::string_view vcode,
    std::uint32_t nanos);

using action_queue::util::safe_page_link;

// What the building exit reads and requests.
struct ExitPorts
{
    // The current page's way out {link, via}.
    std::function<std::optional<proxy_state::PageEscape>()> escape;
    // The kind of the page a link (relative to the game base) landed on; none
    // when the request failed or the page could not be classified.
    std::function<std::optional<ruzad_ived::page::PageKind>(std::string path)> fetch;
    std::function<bool()> has_city_location;
    // "map", "inventory" …, or "an unclassified page".
    std::function<std::string()> current_page_label;
};

inline constexpr std::uint8_t EXIT_HOP_LIMIT = 3;

// Follows the way out of each page reached, at most three hops, until the
// world map or a city page with a known location shows.
[[nodiscard]] ruzad_ived::plugins::movement::driver::state::BuildingExitOutcome exit_building_to_map(
    const ExitPorts& ports);

// What the walk, the transits and the map actions touch: the game's
// requests (the session's pages in the proxy state, the hosts, the stop), the
// movement record, the sink, the map pages' publishing, the map-action
// cooldown, the game frame, the page load through the local proxy and the
// way back from a page.
struct MovementPorts
{
    action_queue::util::GamePorts game;
    events::event_sink::SharedEventSink sink;
    std::shared_ptr<plugins::movement::MovementRecord> movement;
    rozuz_ovezoz::plugins::movement::pages::PagePorts pages;
    // Lengthens the map-action cooldown by `seconds` from now (or from its end).
    std::function<void(std::uint16_t seconds)> extend_map_cooldown;
    // Reloads the game frame for a page of `kind`, the way the player's map setting asks.
    std::function<void(std::string_view source, ruzad_ived::page::PageKind::Variant kind)> refresh_frame;
    // One page load through the engine's entry that also reads pages it
    // cannot classify; the kind it landed on, none when nothing was read.
    std::function<std::optional<ruzad_ived::page::PageKind>(std::string path, std::string_view source)> fetch_lenient;
    // Leaves the page through its «Вернуться», or out of a building.
    std::function<void(std::string_view label, std::string_view body)> leave_page;
    // A map page the executor read itself: the tile, the vitals it carries
    // and that the map offers the inventory.
    std::function<void(const ruzad_ived::page::MapPage& map)> note_map_page;
};

[[nodiscard]] ruzad_ived::plugins::movement::driver::state::WalkStepOutcome walk_step(
    const MovementPorts& ports,
    kinds::WalkStep& action);

[[nodiscard]] ruzad_ived::plugins::movement::driver::state::TeleportTransitOutcome teleport_transit(
    const MovementPorts& ports,
    kinds::TeleportTransit& action);

// ---- Map actions ----

// A map action's script is a bare ajax script name: `^[a-z_]+\.php$`.
[[nodiscard]] bool valid_map_action_script(std::string_view script);

// "gameplay/ajax/<script>?<key>=<value>&…&r=<r>", keys and values
// percent-encoded, the script as it is.
[[nodiscard]] std::string map_action_path(
    std::string_view script,
    const kinds::MapActionParams& params,
    std::string_view r);

// One map action request and its reply, with what the reply changes: the
// stored map page, the map-action cooldown and the game frame. A script that
// is not a bare ajax script name is refused as `Failed` with no request.
[[nodiscard]] kinds::MapActionOutcome map_action(
    const MovementPorts& ports,
    std::string_view script,
    const kinds::MapActionParams& params);

// The drink against tiredness: "map_act_ajax.php" act=1, vcode, sm; a drink
// that went through takes 3 off the stored fatigue.
[[nodiscard]] ruzad_ived::plugins::movement::driver::state::DrinkOutcome drink(
    const MovementPorts& ports,
    const kinds::Drink& action);

// A gate's or teleport building's page that shows a fight or the login page
// instead: logged as "<what>: dep interrupted — … parking the route off-map".
[[nodiscard]] bool dep_interrupted(std::string_view what, const ruzad_ived::page::PageKind& kind, std::size_t bytes);

// A page that must be the world map: its tile and vitals are recorded and
// the position published; else a Warn line naming `label` and `what` (the
// answer it was, "select response" …) and "<what> was not a Map page: <reason>".
[[nodiscard]] std::expected<ruzad_ived::page::MapPos, std::string> land_on_map(
    const MovementPorts& ports,
    std::string_view label,
    std::string_view what,
    std::string_view bytes);

// ---- Towns, cities and the planar gate ----

// One link of a town room followed.
struct HopStale
{
    std::string go; // the link is not in the room
};

struct HopFailed
{
    std::string text;
};

struct HopPage
{
    std::string bytes;
};

using HopOutcome = std::variant<HopStale, HopFailed, HopPage>;

inline constexpr std::uint32_t HOP_ATTEMPTS = 3;

// Follows the room's link `go`, trying a server outage up to three times in
// all, 400 ms apart; a refused request is not repeated.
[[nodiscard]] HopOutcome interior_hop(
    const MovementPorts& ports,
    const ruzad_ived::page::city::CityLinks& room,
    const std::string& go);

[[nodiscard]] ruzad_ived::plugins::movement::driver::state::CityTransitOutcome city_transit(
    const MovementPorts& ports,
    const kinds_transit::CityTransit& action);

[[nodiscard]] ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome town_interior_transit(
    const MovementPorts& ports,
    const kinds_transit::TownInteriorTransit& action);

// From the room the city page callbacks cached (none or no links: not a
// town page), along the route and into the building.
[[nodiscard]] ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome town_interior_move(
    const MovementPorts& ports,
    const kinds_transit::TownInteriorMove& action);

// From the cached room along the route, then out by the exit link through
// the local proxy; the game serving the same quarter again is `ExitRefused`.
[[nodiscard]] ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome town_exit(
    const MovementPorts& ports,
    const kinds_transit::TownExit& action);

// "main.php?get_id=16&act=3&sp=<island>&vcode=<code>".
[[nodiscard]] std::string planar_select_path(std::uint8_t island, std::string_view code);

// The gate menu's choice of an island: the reply body, or the failure text.
[[nodiscard]] std::expected<std::string, std::string> select_planar_island(
    const MovementPorts& ports,
    std::uint8_t island,
    std::string_view code);

// Into the gate, the island chosen from its menu (once more with the fresh
// code when the gate serves its menu again), and the landing read from the
// map. A jump that did not happen leaves the gate building; an arrival or a
// closed window is told to island mode.
[[nodiscard]] ruzad_ived::plugins::movement::driver::state::PlanarTransitOutcome planar_transit(
    const MovementPorts& ports,
    const kinds_transit::PlanarTransit& action);

} // namespace rozuz_ovezoz::plugins::movement::executor
