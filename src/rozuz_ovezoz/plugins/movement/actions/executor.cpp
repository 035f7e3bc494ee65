/*
 * Carries out movement against the game and turns each answer into a typed outcome: walk steps,
 * ways out of buildings, teleports, ajax map actions and drinking. A step is sent by walk_step,
 * read by parse_walk_reply and, when it succeeded, stored by record_step; a teleport ends in
 * land_on_map; a drink is a map action with its outcome translated. Requests that may succeed
 * later are reported apart from refusals. The ports give access to the shared page and player
 * state, and the locks taken here are released before the next request goes out.
 */
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "common/percent.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/movement/page/map_reply.hpp"

namespace rozuz_ovezoz::plugins::movement::executor
{

namespace
{

namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace text = ruzad_ived::page::text;
using ruzad_ived::page::PageKind;

// The map's size in cells. parse_walk_reply accepts columns 0 to 179 and rows 0 to 113, counted
// after the image offset is taken off.
constexpr std::uint16_t MAP_COLUMNS = 180;
constexpr std::uint16_t MAP_ROWS = 114;

// Reads a decimal field of the answer, with one leading plus sign allowed: "+12" gives 12, while
// "70000" gives none because it is above 65535. That limit is what makes the narrowing cast at the
// end exact.
std::optional<std::uint16_t> read_u16(std::string_view field)
{
    if (field.starts_with('+'))
    {
        field.remove_prefix(1);
    }
    const auto value = text::parse_decimal(field, 65535);
    if (!value)
    {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

// The part of the wall clock below one second, from 0 to 999999999, which fits the nine digits
// walk_step_path prints. At 5.25 seconds past the epoch it is 250000000.
std::uint32_t wall_nanos()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since % std::chrono::seconds(1)).count());
}

// Returns a copy, so the lock is released on return and is not held while the caller talks to the
// game.
std::optional<PageKind> lock_page(rozuz_ovezoz::locks::Mutex<std::optional<PageKind>>& slot, std::string_view name)
{
    return *rozuz_ovezoz::locks::lock_named(slot, name);
}

// Both codes come from the same map page and are used as a pair: the vcode belongs to one
// neighbouring cell, the gti to the whole page.
struct FreshCodes
{
    std::string vcode;
    std::string gti;
};

// Brings a session parked on another page back to the map and reads the step
// codes for (x, y) from it. Any failure leaves the step with what it had.
std::optional<FreshCodes> unpark_session(const MovementPorts& ports, std::uint16_t x, std::uint16_t y)
{
    // Read before the request, because loading the map may change the current page. It serves the
    // log line at the end.
    const auto parked_on = lock_page(ports.game.state->current_page, proxy_state::slot::CURRENT_PAGE);
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, "main.php");
    auto body = action_queue::util::get_body(ports.game, url, "client-attach");
    if (!body)
    {
        return std::nullopt;
    }
    auto page = ruzad_ived::page::parse_map_page(*body);
    if (!page)
    {
        return std::nullopt;
    }
    if (ports.note_map_page)
    {
        ports.note_map_page(*page);
    }
    FreshCodes fresh{.vcode = {}, .gti = page->outbound_gti};
    bool found = false;
    // The page lists the cells next to the character. A target that is not among them has no vcode
    // here, so there is nothing to retry with.
    for (const auto& cell : page->adjacents)
    {
        if (cell.col == x && cell.row == y)
        {
            fresh.vcode = cell.vcode;
            found = true;
            break;
        }
    }
    // The page is published even when the target was not found, since it is a newer map in either
    // case. It is moved away here, so the codes have to be copied out before this point.
    rozuz_ovezoz::plugins::movement::pages::publish_player_position(ports.pages, std::move(*page));
    if (!found)
    {
        return std::nullopt;
    }
    common::log::info(
        LOG_TARGET,
        "movement: walk step bounced off a parked session (page={}) — un-parked via main.php, retrying with a fresh "
        "vcode",
        parked_on ? ruzad_ived::page::variant_name(parked_on->variant) : std::string_view("none"));
    return fresh;
}

ms::WalkStepOutcome failed(std::string text)
{
    return ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Failed, .reason = std::move(text)};
}

// The GO answer moved the character: the stored map page follows it.
void record_step(const MovementPorts& ports, const WalkGo& go)
{
    stores::player_state::emit_player_tile_xy(ports.game.state->player_state, *ports.sink, go.x, go.y);
    // Every step tires: the known value goes up by the client's own count
    // until the game is asked again.
    const auto fatigue = stores::player_state::raise_fatigue_estimate(ports.game.state->player_state, *ports.sink);
    // A GO answer carries the position, the neighbours and the buttons only. Starting from the
    // stored page keeps its other fields; with none stored, the new page starts out empty.
    ruzad_ived::page::MapPage page;
    {
        // The inner scope releases the read lock before the page is changed and published below.
        auto stored = rozuz_ovezoz::locks::read_named(ports.movement->map_page, plugins::movement::MAP_PAGE_SLOT);
        if (stored->has_value())
        {
            page = **stored;
        }
    }
    page.current_pos = {go.x, go.y};
    page.adjacents = go.adjacents;
    page.mapbt = go.buttons;
    // Must come before the publish call, which moves the page away.
    rozuz_ovezoz::plugins::movement::pages::notice_dig_button(ports.pages, page);
    rozuz_ovezoz::plugins::movement::pages::publish_player_position(ports.pages, std::move(page));
    *rozuz_ovezoz::locks::lock_named(ports.game.state->last_activity, proxy_state::slot::LAST_ACTIVITY) =
        rt::Clock::now();
    // With no known tiredness there is no figure to show, so nothing is sent.
    if (fatigue.known)
    {
        stores::player_state::emit_player_tiredness(*ports.sink, fatigue.value);
    }
}

} // namespace

// Sorts an answer by its first field. A GO that breaks its own format is an error with a text, a
// head that is not known is WalkUnreadable, and the rest are regular results. The difference
// matters to walk_step, which reports the first as Failed and the second as Unavailable.
std::expected<WalkReply, std::string> parse_walk_reply(std::string_view reply)
{
    const std::vector<std::string_view> fields = text::split(reply, '@');
    const std::string_view head = fields.empty() ? std::string_view{} : fields[0];
    if (head == "GO")
    {
        // The count must be exact, as the fields are read by position: the head, x, y, the
        // neighbours, the buttons and the map objects.
        if (fields.size() != 6)
        {
            return std::unexpected(fmt::format("GO response has {} fields, expected 6", fields.size()));
        }
        const auto mx = read_u16(fields[1]);
        if (!mx)
        {
            return std::unexpected(fmt::format("GO x is not a u16: {}", fields[1]));
        }
        const auto my = read_u16(fields[2]);
        if (!my)
        {
            return std::unexpected(fmt::format("GO y is not a u16: {}", fields[2]));
        }
        auto adjacents_json = ruzad_ived::page::parse_json_text(fields[3]);
        // A failure to parse the JSON and a failure to read cells from it end up in the same
        // result, so the one check below covers both. The buttons are read the same way.
        auto adjacents = adjacents_json ? ruzad_ived::page::read_adjacent_cells(*adjacents_json)
                                        : std::expected<std::vector<ruzad_ived::page::AdjacentCell>, std::string>(
                                              std::unexpected(adjacents_json.error()));
        if (!adjacents)
        {
            return std::unexpected("GO adjacents: " + adjacents.error());
        }
        auto buttons_json = ruzad_ived::page::parse_json_text(fields[4]);
        auto buttons = buttons_json ? ruzad_ived::page::read_map_buttons(*buttons_json)
                                    : std::expected<std::vector<ruzad_ived::page::button::PageButton>, std::string>(
                                          std::unexpected(buttons_json.error()));
        if (!buttons)
        {
            return std::unexpected("GO mapbt: " + buttons.error());
        }
        auto objects = ruzad_ived::page::parse_json_text(fields[5]);
        if (!objects)
        {
            return std::unexpected("GO objmap: " + objects.error());
        }
        // The game counts in image coordinates, which are shifted by a fixed offset. Valid x
        // values run from IMAGE_DX to IMAGE_DX + 179 and y values from IMAGE_DY to IMAGE_DY + 113.
        // The check also guarantees that the subtraction and the casts below lose nothing.
        if (*mx < IMAGE_DX || *my < IMAGE_DY || *mx - IMAGE_DX >= MAP_COLUMNS || *my - IMAGE_DY >= MAP_ROWS)
        {
            return std::unexpected(fmt::format("GO current image coord ({}, {}) is off the map", *mx, *my));
        }
        // The map objects open with the cell's text message.
        std::optional<std::string> message;
        if (objects->is_array() && !objects->empty() && (*objects)[0].is_string())
        {
            message = (*objects)[0].get<std::string>();
        }
        // The cell coordinates are stored without the image offset, as the rest of the code uses
        // them. The tired flag needs the whole trimmed message to equal the known text; a missing
        // message leaves it false.
        return WalkGo{
            .x = static_cast<std::uint16_t>(*mx - IMAGE_DX),
            .y = static_cast<std::uint16_t>(*my - IMAGE_DY),
            .adjacents = std::move(*adjacents),
            .buttons = std::move(*buttons),
            .tired = message && text::trim(*message) == TIRED_TEXT,
        };
    }
    if (head == "F5")
    {
        // For the four page events the head alone decides, and further fields are ignored.
        return ms::PageEventKind::F5;
    }
    if (head == "MESS")
    {
        return ms::PageEventKind::Mess;
    }
    if (head == "RESO")
    {
        return ms::PageEventKind::Reso;
    }
    if (head == "QUEST")
    {
        return ms::PageEventKind::Quest;
    }
    if (head == "ERR")
    {
        // "ERR@" with nothing after it is the bare refusal too.
        if (fields.size() < 2 || text::trim(fields[1]).empty() || text::trim(fields[1]).starts_with('['))
        {
            return WalkRefused{};
        }
        return WalkRefused{std::string(text::trim(fields[1]))};
    }
    // An empty answer ends here as well, since its head is empty and matches no tag.
    return WalkUnreadable{};
}

std::string walk_step_path(
    std::uint16_t x,
    std::uint16_t y,
    std::string_view gti,
    std::string_view vcode,
    std::uint32_t nanos)
{
    // Turns the cell back into image coordinates, the reverse of what parse_walk_reply does. The
    // nanoseconds are padded to nine digits, so 1234 becomes r=0.000001234, and the value changes
    // from one request to the next.
    return fmt::format(
        "gameplay/ajax/map_ajax.php?act=1&mx={}&my={}&gti={}&vcode={}&r=0.{:09}",
        x + IMAGE_DX,
        y + IMAGE_DY,
        gti,
        vcode,
        nanos);
}

// Sends one step to the game, at most twice. The second request follows only a refusal without a
// reason, and only after new codes have been read from the map page.
ms::WalkStepOutcome walk_step(const MovementPorts& ports, kinds::WalkStep& action)
{
    std::string vcode = action.vcode;
    std::string gti = action.gti;
    // Shared by the early un-park and the one after a refusal. If the early one brought new codes,
    // a refusal of those is final; if it failed, the flag stays false and one more attempt is
    // open.
    bool retry_used = false;
    const auto parked = lock_page(ports.game.state->session_page, proxy_state::slot::SESSION_PAGE);
    // A session known to be on the inventory or info page is brought back to the map before the
    // first request. If that fails, the step still goes out with the codes it came with.
    if (parked && (parked->variant == PageKind::Variant::Inventory || parked->variant == PageKind::Variant::Info))
    {
        if (auto fresh = unpark_session(ports, action.x, action.y))
        {
            vcode = std::move(fresh->vcode);
            gti = std::move(fresh->gti);
            retry_used = true;
        }
    }
    while (true)
    {
        // Built anew on each pass, because the retry has other codes and needs its own r value.
        const std::string url = upstream::hosts::upstream_url(
            *ports.game.hosts,
            walk_step_path(action.x, action.y, gti, vcode, wall_nanos()));
        common::log::debug(
            LOG_TARGET,
            "movement: walk step request -> game ({},{}) image ({},{}) gti={} url={}",
            action.x,
            action.y,
            action.x + IMAGE_DX,
            action.y + IMAGE_DY,
            gti,
            action_queue::util::redact_vcode(url));
        auto got = action_queue::util::game_get(ports.game, url, MOVEMENT_LABEL);
        // A transient failure becomes Unavailable and a rejected request Failed, so the caller can
        // treat an outage differently from a refusal.
        if (auto* transient = std::get_if<action_queue::util::GetTransient>(&got))
        {
            return ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Unavailable, .reason = transient->text};
        }
        if (auto* rejected = std::get_if<action_queue::util::GetRejected>(&got))
        {
            return failed(rejected->text);
        }
        // The raw bytes are kept for the size and the preview in the log, while the parsing works
        // on decoded text. The body is a view into the decoded string, which therefore has to stay
        // alive until the reply is read.
        const std::string raw = std::get<action_queue::util::GetBody>(got).bytes;
        const std::string decoded = text::decode_cp1251(raw);
        const std::string_view body = text::trim(decoded);
        auto reply = parse_walk_reply(body);
        if (!reply)
        {
            // A field can be as long as the answer.
            std::string error(common::utf8::prefix(reply.error(), REPLY_ERROR_LIMIT));
            common::log::warn(
                LOG_TARGET,
                "movement: walk step response malformed: {} ({} bytes): {}",
                error,
                raw.size(),
                action_queue::util::body_preview(raw));
            return failed(std::move(error));
        }
        if (std::holds_alternative<WalkUnreadable>(*reply))
        {
            // Garbage or an empty answer comes from a server in trouble, as a
            // 503 does; the answer itself goes to the log only.
            common::log::warn(
                LOG_TARGET,
                "movement: walk step response unreadable ({} bytes): {}",
                raw.size(),
                action_queue::util::body_preview(raw));
            return ms::WalkStepOutcome{
                .kind = ms::WalkStepOutcome::Kind::Unavailable,
                .reason = std::string(UNREADABLE_REPLY_TEXT)};
        }
        if (auto* go = std::get_if<WalkGo>(&*reply))
        {
            // Done before the tired check, because an answer that says the character is too tired
            // has moved it all the same.
            record_step(ports, *go);
            if (go->tired)
            {
                common::log::debug(
                    LOG_TARGET,
                    "movement: walk step OK -> ({}, {}), too tired to go on; response: {}",
                    go->x,
                    go->y,
                    action_queue::util::body_preview(raw));
                return ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::TooTired};
            }
            common::log::debug(
                LOG_TARGET,
                "movement: walk step OK -> ({}, {}); response: {}",
                go->x,
                go->y,
                action_queue::util::body_preview(raw));
            return ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::Ok};
        }
        // These answers ask for something other than a step, so the kind is handed to the caller
        // and the stored position is left alone.
        if (auto* kind = std::get_if<ms::PageEventKind>(&*reply))
        {
            common::log::warn(
                LOG_TARGET,
                "movement: walk step yielded page event {} ({} bytes): {}",
                ms::page_event_kind_name(*kind),
                raw.size(),
                action_queue::util::body_preview(raw));
            return ms::WalkStepOutcome{.kind = ms::WalkStepOutcome::Kind::PageStateEvent, .page_kind = *kind};
        }
        auto& refused = std::get<WalkRefused>(*reply);
        const auto current = lock_page(ports.game.state->current_page, proxy_state::slot::CURRENT_PAGE);
        const bool on_map = current && current->variant == PageKind::Variant::Map;
        // Three conditions allow a retry: the game gave no reason, no retry was used, and the
        // current page is not the map. A stated reason is a real answer that new codes would not
        // change, and on the map the bare refusal is not explained by a parked session.
        if (!refused.reason && !retry_used && !on_map)
        {
            retry_used = true;
            if (auto fresh = unpark_session(ports, action.x, action.y))
            {
                vcode = std::move(fresh->vcode);
                gti = std::move(fresh->gti);
                // Goes round the loop with the new codes. When the un-park failed, control falls
                // through instead and the first refusal is reported.
                continue;
            }
        }
        common::log::warn(
            LOG_TARGET,
            "movement: walk step rejected (reason={}) ({} bytes): {}",
            common::debug_text::value(refused.reason),
            raw.size(),
            action_queue::util::body_preview(raw));
        return ms::WalkStepOutcome{
            .kind = ms::WalkStepOutcome::Kind::ServerReject,
            .reason = std::move(refused.reason)};
    }
}

// Follows the ways out from page to page until it reaches one that a route can start from. It ends
// early when there is no way out, when a fetch fails or when two hops in a row land on the same
// kind of page.
ms::BuildingExitOutcome exit_building_to_map(const ExitPorts& ports)
{
    using Kind = ms::BuildingExitOutcome::Kind;
    std::optional<PageKind> previous;
    // The last page reached goes into the outcome for the caller, while `previous` serves the
    // bounce check alone.
    std::optional<PageKind> last;
    for (std::uint8_t done = 0;; ++done)
    {
        // Here `done` counts finished hops, so the limit is checked before another way out is
        // looked up.
        if (done == EXIT_HOP_LIMIT)
        {
            common::log::warn(LOG_TARGET, "building-exit: still not routable after 3 hops");
            return ms::BuildingExitOutcome{
                .kind = Kind::Failed,
                .text = "still not routable after 3 hops",
                .last_page = last};
        }
        const int n = done + 1;
        // Asked again on each pass, since every hop lands on a new page with its own way out.
        auto escape = ports.escape();
        // A link that fails the check is treated like a missing one, so the branch below decides
        // the outcome for both.
        if (escape && !safe_page_link(escape->link))
        {
            common::log::warn(LOG_TARGET, "building-exit: the way out leaves the game — not followed");
            escape.reset();
        }
        if (!escape)
        {
            // On the first pass nothing has been tried, so the plain answer is that there is no
            // exit. On a later pass n - 1 hops are already behind: a dead end at n = 3 reports two
            // hops.
            if (n == 1)
            {
                common::log::debug(LOG_TARGET, "building-exit: no way out of the current page");
                return ms::BuildingExitOutcome{.kind = Kind::NoExit};
            }
            common::log::warn(LOG_TARGET, "building-exit: dead end after {} hop(s)", n - 1);
            return ms::BuildingExitOutcome{
                .kind = Kind::Failed,
                .text = fmt::format("no way out after {} hop(s)", n - 1),
                .last_page = last};
        }
        common::log::debug(
            LOG_TARGET,
            "building-exit: leaving {} via `{}` (hop {})",
            ports.current_page_label(),
            escape->via,
            n);
        std::string path = escape->link;
        // Leading slashes are removed, so that the fetch gets a path relative to the game's root.
        while (path.starts_with('/'))
        {
            path.erase(0, 1);
        }
        const auto landed = ports.fetch(std::move(path));
        if (!landed)
        {
            // A failure on the first hop is reported as Unavailable; after that the session has
            // already moved, and the outcome is Failed with the last page known.
            if (n == 1)
            {
                return ms::BuildingExitOutcome{
                    .kind = Kind::Unavailable,
                    .text = "exit fetch returned no classified page"};
            }
            return ms::BuildingExitOutcome{
                .kind = Kind::Failed,
                .text = fmt::format("exit hop {} returned no classified page", n),
                .last_page = last};
        }
        last = landed;
        const std::string label(action_queue::util::page_kind_label(landed, "unknown"));
        // A city page counts as arrival only when the location in the city is known. Without it
        // the city is one more page to leave, and the loop goes on.
        if (landed->variant == PageKind::Variant::Map ||
            (landed->variant == PageKind::Variant::City && ports.has_city_location()))
        {
            common::log::debug(LOG_TARGET, "building-exit: reached {}", label);
            return ms::BuildingExitOutcome{.kind = Kind::Arrived, .last_page = last};
        }
        // Kinds are compared, not addresses. Landing on Info and then on Info again is a bounce;
        // Info, Inventory, Info is not, and such a circle ends at the hop limit.
        if (previous && previous->variant == landed->variant)
        {
            common::log::warn(LOG_TARGET, "building-exit: landed on {} twice — treating as a bounce", label);
            return ms::BuildingExitOutcome{.kind = Kind::Bounced, .page = *landed, .last_page = last};
        }
        previous = landed;
    }
}

// Expects the answer to a request to be a map page, stores it as the current position and returns
// that position. Any other page gives an error text that names the request through `what`, and no
// state is changed.
std::expected<ruzad_ived::page::MapPos, std::string> land_on_map(
    const MovementPorts& ports,
    std::string_view label,
    std::string_view what,
    std::string_view bytes)
{
    auto page = ruzad_ived::page::parse_map_page(bytes);
    if (!page)
    {
        common::log::warn(
            action_queue::util::LOG_TARGET,
            "{}: {} was not a Map page ({}) ({} bytes): {}",
            label,
            what,
            page.error().text(),
            bytes.size(),
            action_queue::util::body_preview(bytes));
        return std::unexpected(fmt::format("{} was not a Map page: {}", what, page.error().text()));
    }
    // Copied out first, because the page is moved into the publish call below and the position is
    // still needed for the return value.
    const ruzad_ived::page::MapPos pos = page->current_pos;
    // Exactly one of the two branches runs: a caller that wants the page gets all of it, otherwise
    // the tile is sent out from here.
    if (ports.note_map_page)
    {
        ports.note_map_page(*page);
    }
    else
    {
        stores::player_state::emit_player_tile_xy(ports.game.state->player_state, *ports.sink, pos.x, pos.y);
    }
    rozuz_ovezoz::plugins::movement::pages::publish_player_position(ports.pages, std::move(*page));
    return pos;
}

// Recognises the two pages that cut a building visit short, a battle and the login page. Other
// kinds give false, and the caller goes on to judge the content itself.
bool dep_interrupted(std::string_view what, const PageKind& kind, std::size_t bytes)
{
    if (kind.variant != PageKind::Variant::Battle && kind.variant != PageKind::Variant::Login)
    {
        return false;
    }
    const std::string_view reason =
        kind.variant == PageKind::Variant::Battle ? "a fight started" : "the session dropped to the login page";
    common::log::warn(
        LOG_TARGET,
        "{}: dep interrupted — {} ({}, {} bytes); parking the route off-map",
        what,
        reason,
        action_queue::util::page_kind_label(kind, "unknown"),
        bytes);
    return true;
}

ms::TeleportTransitOutcome teleport_transit(const MovementPorts& ports, kinds::TeleportTransit& action)
{
    using Kind = ms::TeleportTransitOutcome::Kind;
    // Turns a failed request into its outcome. None means that the answer has a body, which is why
    // the body can be taken out below without another check.
    const auto request_failure =
        [](const action_queue::util::GetOutcome& got) -> std::optional<ms::TeleportTransitOutcome> {
        if (const auto* transient = std::get_if<action_queue::util::GetTransient>(&got))
        {
            return ms::TeleportTransitOutcome{.kind = Kind::Unavailable, .text = transient->text};
        }
        if (const auto* rejected = std::get_if<action_queue::util::GetRejected>(&got))
        {
            return ms::TeleportTransitOutcome{.kind = Kind::Failed, .text = rejected->text};
        }
        return std::nullopt;
    };
    const std::string url = upstream::hosts::upstream_url(*ports.game.hosts, action.path);
    common::log::debug(LOG_TARGET, "teleport: entering building -> {}", action_queue::util::redact_vcode(url));
    auto got = action_queue::util::game_get(ports.game, url, MOVEMENT_LABEL);
    if (auto failure = request_failure(got))
    {
        return *failure;
    }
    const std::string raw = std::get<action_queue::util::GetBody>(got).bytes;
    // Checked before the menu is parsed. A battle or login page is no menu either, and would
    // otherwise be reported as NotTeleportMenu, hiding the real cause.
    if (dep_interrupted("teleport", ruzad_ived::page::classify_page(url, raw), raw.size()))
    {
        return ms::TeleportTransitOutcome{.kind = Kind::Interrupted};
    }
    auto menu = ruzad_ived::plugins::movement::page::map_reply::parse_teleport_menu(raw);
    if (!menu)
    {
        common::log::warn(
            LOG_TARGET,
            "teleport: dep page is not a teleport menu ({}) ({} bytes): {}",
            menu.error().text(),
            raw.size(),
            action_queue::util::body_preview(raw));
        return ms::TeleportTransitOutcome{.kind = Kind::NotTeleportMenu};
    }
    // Points into the parsed menu, so the menu must stay unchanged until the select address has
    // been built. If two entries share the same coordinates, the first one is taken.
    const ruzad_ived::plugins::movement::page::map_reply::TeleportDestination* chosen = nullptr;
    for (const auto& destination : *menu)
    {
        if (destination.image_x == action.image_x && destination.image_y == action.image_y)
        {
            chosen = &destination;
            break;
        }
    }
    if (chosen == nullptr)
    {
        // Collected for the log line alone, as for example "(10,20) First, (30,40) Second".
        std::string offers;
        for (const auto& destination : *menu)
        {
            offers += fmt::format(
                "{}({},{}) {}",
                offers.empty() ? "" : ", ",
                destination.image_x,
                destination.image_y,
                destination.title);
        }
        common::log::warn(
            LOG_TARGET,
            "teleport: ({},{}) not a selectable destination; this building offers: {}",
            action.image_x,
            action.image_y,
            offers);
        return ms::TeleportTransitOutcome{.kind = Kind::DestinationUnavailable};
    }
    // The cost and the vcode are those of the menu just read, so they match the page the building
    // is showing now; the action supplies the coordinates only.
    const std::string select = upstream::hosts::upstream_url(
        *ports.game.hosts,
        fmt::format(
            "main.php?get_id=16&act=1&x={}&y={}&pr={}&vcode={}",
            chosen->image_x,
            chosen->image_y,
            chosen->cost,
            chosen->vcode));
    common::log::debug(LOG_TARGET, "teleport: selecting destination ({},{})", chosen->image_x, chosen->image_y);
    // Only the entry waits out an outage; a failed select ends the route.
    auto landed = action_queue::util::get_body(ports.game, select, MOVEMENT_LABEL);
    if (!landed)
    {
        return ms::TeleportTransitOutcome{.kind = Kind::Failed, .text = std::move(landed.error())};
    }
    auto pos = land_on_map(ports, "teleport", "select response", *landed);
    if (!pos)
    {
        return ms::TeleportTransitOutcome{.kind = Kind::UnexpectedResponse, .text = std::move(pos.error())};
    }
    common::log::debug(LOG_TARGET, "teleport: arrived at ({},{})", pos->x, pos->y);
    // The position comes from the map page that arrived, not from the destination asked for.
    return ms::TeleportTransitOutcome{.kind = Kind::Arrived, .x = pos->x, .y = pos->y};
}

// Accepts lower-case letters and underscores followed by ".php": "map_act_ajax.php" passes, while
// ".php", "act2.php" and "../act.php" do not. map_action_path puts the name into the address
// without encoding it, so a slash, a question mark or a dot in the stem must not get that far.
bool valid_map_action_script(std::string_view script)
{
    constexpr std::string_view SUFFIX = ".php";
    if (!script.ends_with(SUFFIX) || script.size() == SUFFIX.size())
    {
        return false;
    }
    const std::string_view stem = script.substr(0, script.size() - SUFFIX.size());
    return std::all_of(stem.begin(), stem.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// Each parameter ends with an ampersand, so the closing r fits with or without parameters: one
// pair gives "x.php?act=1&r=0.5", none gives "x.php?r=0.5". Keys and values are percent-encoded,
// the script name and r are not.
std::string map_action_path(std::string_view script, const kinds::MapActionParams& params, std::string_view r)
{
    std::string path = "gameplay/ajax/";
    path += script;
    path += '?';
    for (const auto& [key, value] : params)
    {
        path += common::percent::percent_encode(key);
        path += '=';
        path += common::percent::percent_encode(value);
        path += '&';
    }
    path += "r=";
    path += r;
    return path;
}

namespace
{

constexpr std::string_view MAP_ACTION_LABEL = "mapaction";
constexpr std::string_view MAP_ACTION_RELOAD_SOURCE = "movement-ajax";
constexpr std::string_view MAP_COOLDOWN_RELOAD_SOURCE = "map-cooldown-refresh";
// The length of the longest tag handled below, "QUEST". A longer first field cannot be a tag, so
// the whole body is reported as unrecognized.
constexpr std::size_t MAP_TAG_MAX = 5;

// The reason is logged first and moved into the outcome afterwards; the other way round, the log
// would print an emptied string.
kinds::MapActionOutcome unrecognized(std::string_view script, std::string reason, std::string_view raw)
{
    common::log::warn(
        LOG_TARGET,
        "mapaction: {} response unrecognized: {} ({} bytes): {}",
        script,
        reason,
        raw.size(),
        action_queue::util::body_preview(raw));
    return kinds::MapActionUnrecognized{std::move(reason)};
}

std::string unrecognized_body(std::string_view body)
{
    return "unrecognized RESO body: " + common::debug_text::quoted(body);
}

// The "RESO" and untagged readings share the page update.
void store_reply_page(
    const MovementPorts& ports,
    const ruzad_ived::plugins::movement::page::map_reply::ResoReply& reply,
    bool with_new_map)
{
    // The dis_map mark is set when the reply has the field and its value is zero. A value above
    // zero is a cooldown in seconds, which map_action handles on its own. A new map is passed on
    // only if the caller asked for it.
    rozuz_ovezoz::plugins::movement::pages::store_map_action_page(
        ports.pages,
        rozuz_ovezoz::plugins::movement::pages::MapActionPage{
            .buttons = reply.buttons,
            .new_map = with_new_map ? reply.n_map : std::nullopt,
            .dis_map = reply.dis_map_flag && reply.dis_map_value == 0});
}

// Reads a refusal that names a waiting time. Nothing here is an error: a missing field or broken
// JSON leaves the message empty and the cooldown at zero, and the action still counts as deferred.
kinds::MapActionOutcome read_mess(
    const MovementPorts& ports,
    std::string_view script,
    const std::vector<std::string_view>& fields,
    std::size_t n)
{
    std::string message;
    std::uint16_t cooldown = 0;
    if (fields.size() > 1)
    {
        auto parsed = ruzad_ived::page::parse_json_text(fields[1]);
        if (parsed && parsed->is_array())
        {
            const nlohmann::json& array = *parsed;
            if (!array.empty() && array[0].is_string())
            {
                message = std::string(text::trim(array[0].get_ref<const std::string&>()));
            }
            // The third element is the wait in seconds, capped so that it fits the type: 70000
            // becomes 65535. A negative number or a text is not an unsigned number and leaves the
            // wait at zero.
            if (array.size() >= 3 && array[2].is_number_unsigned())
            {
                cooldown = static_cast<std::uint16_t>(std::min<std::uint64_t>(array[2].get<std::uint64_t>(), 65535));
            }
        }
    }
    common::log::warn(LOG_TARGET, "mapaction: {} deferred for {}s: {} ({} bytes)", script, cooldown, message, n);
    // Zero is left out because a cooldown of no seconds is nothing to record; the
    // extend_map_cooldown function further down would mark one active even for zero.
    if (cooldown != 0)
    {
        ports.extend_map_cooldown(cooldown);
    }
    return kinds::MapActionDeferred{.message = std::move(message), .cooldown = cooldown};
}

} // namespace

// Sends one ajax action of the map page and sorts the answer by its tag. Whatever the answer
// changes in the stored page or the cooldown is applied here, so callers such as drink only deal
// with the outcome.
kinds::MapActionOutcome map_action(
    const MovementPorts& ports,
    std::string_view script,
    const kinds::MapActionParams& params)
{
    // Checked before the address is built, so a bad name ends without a request.
    if (!valid_map_action_script(script))
    {
        common::log::warn(
            LOG_TARGET,
            "mapaction: {} is not an ajax script name — not sent",
            common::debug_text::quoted(script));
        return kinds::MapActionFailed{"map action script is not an ajax script name"};
    }
    const std::string url = upstream::hosts::upstream_url(
        *ports.game.hosts,
        map_action_path(script, params, action_queue::util::cache_buster_value()));
    common::log::debug(LOG_TARGET, "mapaction: {} request", script);
    auto got = action_queue::util::game_get(ports.game, url, MAP_ACTION_LABEL);
    if (auto* transient = std::get_if<action_queue::util::GetTransient>(&got))
    {
        common::log::debug(LOG_TARGET, "mapaction: {} unreachable ({}) — retryable", script, transient->text);
        return kinds::MapActionUnreachable{std::move(transient->text)};
    }
    if (auto* rejected = std::get_if<action_queue::util::GetRejected>(&got))
    {
        return kinds::MapActionFailed{std::move(rejected->text)};
    }
    // A reference into the request's result, which has to stay in place until the last log line
    // has used it. The fields are views in the same way, into the decoded text.
    const std::string& raw = std::get<action_queue::util::GetBody>(got).bytes;
    const std::size_t n = raw.size();
    const std::string decoded = text::decode_cp1251(raw);
    const std::string_view body = text::trim(decoded);
    const std::vector<std::string_view> fields =
        ruzad_ived::plugins::movement::page::map_reply::split_reso_fields(body);
    // Relies on the split giving at least one field, even for an empty body.
    const std::string_view tag = fields.front();
    if (tag.size() > MAP_TAG_MAX)
    {
        return unrecognized(script, unrecognized_body(body), raw);
    }
    if (tag == "RESO")
    {
        auto reply = ruzad_ived::plugins::movement::page::map_reply::parse_reso_reply(fields);
        if (!reply)
        {
            return unrecognized(script, std::move(reply.error()), raw);
        }
        // The page is updated before the cooldown and the frame refresh, so a reload started below
        // finds the new buttons already stored.
        store_reply_page(ports, *reply, true);
        // Worked out here because the messages are moved into the outcome further down. An empty
        // first message counts the same as an empty list.
        const bool no_message = reply->messages.empty() || reply->messages.front().empty();
        const std::uint16_t cooldown = reply->dis_map_value;
        if (cooldown != 0)
        {
            ports.extend_map_cooldown(cooldown);
            // The frame is refreshed only when the reply has both a cooldown and a message. With a
            // cooldown alone the new deadline is set and the page is left as it is.
            if (!no_message)
            {
                ports.refresh_frame(MAP_COOLDOWN_RELOAD_SOURCE, PageKind::Variant::Map);
            }
        }
        common::log::debug(
            LOG_TARGET,
            "mapaction: {} OK (popup={}, cooldown {}s); response: {}",
            script,
            common::debug_text::value(no_message),
            cooldown,
            action_queue::util::body_preview(raw));
        return kinds::MapActionDone{
            .messages = std::move(reply->messages),
            .tail = std::move(reply->rest),
            .cooldown = cooldown,
            .no_message = no_message};
    }
    // An answer without a tag is a refusal when it reads like a RESO reply and its first message
    // is not blank. Everything else without a tag is unrecognized.
    if (tag.empty())
    {
        auto reply = ruzad_ived::plugins::movement::page::map_reply::parse_reso_reply(fields);
        if (reply && !reply->messages.empty() && !text::trim(reply->messages.front()).empty())
        {
            std::string first(text::trim(reply->messages.front()));
            common::log::warn(LOG_TARGET, "mapaction: {} refused (untagged): {} ({} bytes)", script, first, n);
            // The buttons of a refusal are still current and are stored; a new map is left out.
            store_reply_page(ports, *reply, false);
            return kinds::MapActionRefused{std::move(first)};
        }
        return unrecognized(script, unrecognized_body(body), raw);
    }
    // Both tags lead to the same reload of the main frame, and the outcome carries no text of its
    // own.
    if (tag == "F5" || tag == "QUEST")
    {
        common::log::info(LOG_TARGET, "mapaction: {} returned F5 — reloading main frame", script);
        proxy_state::ProxyState& state = *ports.game.state;
        events::frame_reload::request_frame_reload(
            events::frame_reload::FrameReloadPorts{*ports.sink, state.frame_link, state.page_load_epoch},
            MAP_ACTION_RELOAD_SOURCE,
            events::frame_reload::FrameReloadKind::Fresh);
        return kinds::MapActionReload{};
    }
    if (tag == "ERR")
    {
        std::optional<std::string> detail;
        if (fields.size() > 1)
        {
            const std::string_view field = text::trim(fields[1]);
            // The rule parse_walk_reply uses: blank text or a bracketed list is no explanation.
            // The refusal then carries no detail, and the log shows the raw answer instead.
            if (!field.empty() && !field.starts_with('['))
            {
                detail = std::string(field);
            }
        }
        if (detail)
        {
            common::log::warn(LOG_TARGET, "mapaction: {} refused: {} ({} bytes)", script, *detail, n);
        }
        else
        {
            common::log::warn(
                LOG_TARGET,
                "mapaction: {} unexplained ERR — retryable, likely a rotated vcode or refreshed state ({} bytes): {}",
                script,
                n,
                action_queue::util::body_preview(raw));
        }
        return kinds::MapActionRefused{std::move(detail)};
    }
    if (tag == "MESS")
    {
        return read_mess(ports, script, fields, n);
    }
    // Short first fields that match no tag end here, for example "OK".
    return unrecognized(script, unrecognized_body(body), raw);
}

// Drinks by way of map_action, which has already stored the page and any cooldown by the time it
// returns. Left for this function are the tiredness and the translation into a drink outcome.
ms::DrinkOutcome drink(const MovementPorts& ports, const kinds::Drink& action)
{
    using Kind = ms::DrinkOutcome::Kind;
    const std::string_view sm = action.sm ? "1" : "0";
    common::log::debug(LOG_TARGET, "movement: drink request (sm={})", sm);
    auto outcome = map_action(
        ports,
        "map_act_ajax.php",
        kinds::MapActionParams{{"act", "1"}, {"vcode", action.vcode}, {"sm", std::string(sm)}});
    return std::visit(
        [&]<class T>(T& got) -> ms::DrinkOutcome {
            if constexpr (std::is_same_v<T, kinds::MapActionDone>)
            {
                // The tiredness goes down only when the game confirmed the drink. The lowered
                // value is returned by the same call, so what is sent out is what was stored.
                const std::uint8_t fatigue =
                    stores::player_state::lower_fatigue_after_drink(ports.game.state->player_state, *ports.sink);
                common::log::debug(LOG_TARGET, "movement: drink OK, cooldown {}s", got.cooldown);
                stores::player_state::emit_player_tiredness(*ports.sink, fatigue);
                return ms::DrinkOutcome{.kind = Kind::Ok, .cooldown_secs = got.cooldown};
            }
            else if constexpr (std::is_same_v<T, kinds::MapActionRefused>)
            {
                return ms::DrinkOutcome{.kind = Kind::ServerReject, .reason = std::move(got.detail)};
            }
            else if constexpr (std::is_same_v<T, kinds::MapActionReload>)
            {
                return ms::DrinkOutcome{.kind = Kind::Reload};
            }
            else if constexpr (std::is_same_v<T, kinds::MapActionUnreachable>)
            {
                return ms::DrinkOutcome{.kind = Kind::Unavailable, .reason = std::move(got.text)};
            }
            else if constexpr (std::is_same_v<T, kinds::MapActionDeferred>)
            {
                // A deferred drink becomes Skippable, like an unrecognized answer. Its waiting
                // time is not repeated here, because read_mess has already added it to the map
                // cooldown.
                return ms::DrinkOutcome{.kind = Kind::Skippable, .reason = std::move(got.message)};
            }
            else if constexpr (std::is_same_v<T, kinds::MapActionUnrecognized>)
            {
                return ms::DrinkOutcome{.kind = Kind::Skippable, .reason = std::move(got.reason)};
            }
            else
            {
                // Takes the one alternative not named above, MapActionFailed. A new alternative
                // would land here too and would need a text member to compile.
                return ms::DrinkOutcome{.kind = Kind::Failed, .reason = std::move(got.text)};
            }
        },
        outcome);
}

// Adds seconds to the running map cooldown, or starts one from now if none is running. The time is
// a parameter, so the deadline and the remaining seconds are worked out from the same moment.
void extend_map_cooldown(
    plugins::movement::MovementRecord& movement,
    events::event_sink::EventSink& sink,
    std::uint16_t seconds,
    std::uint64_t now_ms)
{
    std::uint64_t deadline = 0;
    {
        auto cooldown = rozuz_ovezoz::locks::write_named(movement.map_cooldown, plugins::movement::MAP_COOLDOWN_SLOT);
        // With now at 10000 and an active deadline of 15000, adding 20 seconds gives 35000, so
        // waits add up. If the old deadline was 9000 it has passed, and the new one is 30000.
        const std::uint64_t base = cooldown->active && cooldown->deadline_ms > now_ms ? cooldown->deadline_ms : now_ms;
        cooldown->deadline_ms = base + static_cast<std::uint64_t>(seconds) * 1000;
        cooldown->active = true;
        // Copied out under the lock, so the lock can be released before the event is sent.
        deadline = cooldown->deadline_ms;
    }
    // Whole seconds, rounded down: 24500 ms left is sent as 24. The sum covers the time that was
    // still running, not just the seconds added.
    const std::uint64_t secs = deadline > now_ms ? (deadline - now_ms) / 1000 : 0;
    rozuz_ovezoz::plugins::movement::pages::emit_movement_timeout(
        sink,
        rozuz_ovezoz::plugins::movement::pages::TIMEOUT_WORK,
        secs);
}

// The same with the current wall-clock time, for callers that have no moment of their own to keep
// to.
void extend_map_cooldown(
    plugins::movement::MovementRecord& movement,
    events::event_sink::EventSink& sink,
    std::uint16_t seconds)
{
    extend_map_cooldown(movement, sink, seconds, proxy_state::request_window::unix_now_ms());
}

} // namespace rozuz_ovezoz::plugins::movement::executor
