/*
 * Applies inventory scrolls (reveal, teleport, island teleport) and reads how long each island
 * still allows. A scroll use opens the scrolls page first, looks for the wanted use in its decoded
 * text, sends it, and turns the result into an outcome value. Once that page is open, the way out
 * matters as much as the use: nearly every path hands a raw page to settle_excursion before
 * returning, while a successful teleport publishes an event and loads main.php instead. The
 * allowance read skips the inventory and starts from the kept map page. No state is held here;
 * everything passes through the ports.
 */
#include "rozuz_ovezoz/plugins/movement/actions/executor_scrolls.hpp"

#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/island_scroll.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"
#include "ruzad_ived/plugins/inventory/w28.hpp"

namespace rozuz_ovezoz::plugins::movement::executor_scrolls
{

namespace
{

namespace text = ruzad_ived::page::text;
using action_queue::excursion::SettleMode;
using ruzad_ived::page::InventoryCategory;

constexpr std::string_view REVEAL_TAG = "auto-reveal";
constexpr std::string_view TELEPORT_TAG = "teleport-scroll";
constexpr std::string_view ALLOWANCE_TAG = "island-allowance";
constexpr std::string_view ISLAND_TAG = "island-scroll";
constexpr std::string_view SCROLLS_LABEL = "«Свитки»";

// The opened page in two forms: the raw bytes go back to settle_excursion, and the decoded text is
// what the searches for a use read.
struct ScrollPage
{
    std::string page; // raw
    std::string page_text;
    // Render epoch read just after the page was opened; the teleport passes it to the diagnosis it
    // logs when a use had no effect.
    std::uint64_t epoch = 0;
};

// An error here is a finished message that callers pass on as ScrollFailed. They do no settling in
// that case, since they hold no page to settle with.
std::expected<ScrollPage, std::string> open_scrolls(const ScrollPorts& ports, std::string_view tag)
{
    auto page = action_queue::executors::session::open_inventory_page(
        ports.session,
        action_queue::executors::session::GuardLevel::Light,
        tag,
        InventoryCategory{.kind = InventoryCategory::Kind::Wca, .number = 28});
    if (!page)
    {
        return std::unexpected(action_queue::executors::session::inventory_open_message(page.error()));
    }
    const std::uint64_t epoch = plugins::inventory::executor_items::render_epoch(*ports.session.game.state);
    // Decoding has to come before the return below, which moves the raw page away.
    std::string page_text = text::decode_cp1251(*page);
    return ScrollPage{std::move(*page), std::move(page_text), epoch};
}

// Builds the wire form from the use found on the page. The caller supplies wsubid, and it must be
// the number that was searched for: "28" pairs with 28 and "22" with 22.
plugins::inventory::executor_items::ItemUseWire::W28Form w28_wire(
    const ruzad_ived::plugins::inventory::page::inventory_use::W28Use& use,
    std::uint8_t wsubid)
{
    return {.vcode = use.vcode, .wuid = use.wuid, .wsolid = use.wsolid, .wsubid = wsubid};
}

// The answer still offers the very form that was used.
bool offers_same_form(std::string_view answer, const ruzad_ived::plugins::inventory::page::inventory_use::W28Use& used)
{
    constexpr std::string_view CALL = "w28_form(";
    // The next search starts behind the nine characters of the call's name, so a call that fails
    // to parse is stepped over and the loop still moves on to the end of the text.
    for (auto at = answer.find(CALL); at != std::string_view::npos; at = answer.find(CALL, at + CALL.size()))
    {
        const auto call = ruzad_ived::plugins::inventory::w28::parse_w28_form(answer, at);
        // Both values must match. A form that differs in either one belongs to another use and
        // does not count as the same offer.
        if (call && call->args[0] == used.vcode && call->args[1] == used.wuid)
        {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<action_queue::executors::items_kinds::IslandAllowanceEntry> parse_island_allowances(
    std::string_view page_text)
{
    std::vector<action_queue::executors::items_kinds::IslandAllowanceEntry> entries;
    const auto args = ruzad_ived::page::jsglobals::find_js_call_args(page_text, "allows_view", "[");
    if (!args)
    {
        // A missing call, an unreadable argument and an empty array all give an empty list, so
        // callers cannot tell them apart.
        return entries;
    }
    auto value = ruzad_ived::page::jsglobals::parse_js_value(*args);
    if (!value || !value->is_array())
    {
        return entries;
    }
    for (const auto& element : *value)
    {
        // The size test must precede the indexing, because reading past the end of a const json
        // array is undefined. Malformed entries, including ones with fractional numbers, are
        // skipped without dropping the rest.
        if (!element.is_array() || element.size() < 2 || !element[0].is_number_integer() ||
            !element[1].is_number_integer())
        {
            continue;
        }
        const auto island = element[0].get<std::int64_t>();
        const auto seconds = element[1].get<std::int64_t>();
        // The range is checked before the narrowing casts below. [3, 3600] becomes island 3 with
        // 3600 seconds, while [256, 60] is dropped; cast unchecked, it would wrap round to island
        // 0.
        if (island < 0 || island > 255 || seconds < 0 || seconds > std::numeric_limits<std::uint32_t>::max())
        {
            continue;
        }
        entries.push_back(
            {.seconds = static_cast<std::uint32_t>(seconds), .island = static_cast<std::uint8_t>(island)});
    }
    return entries;
}

// ScrollApplied means here that the post got an answer; unlike the teleport, the answer's content
// is not examined.
action_queue::executors::items_kinds::ScrollOutcome use_reveal_scroll(const ScrollPorts& ports)
{
    auto scrolls = open_scrolls(ports, REVEAL_TAG);
    if (!scrolls)
    {
        return action_queue::executors::items_kinds::ScrollFailed{std::move(scrolls.error())};
    }
    const auto use = ruzad_ived::plugins::inventory::page::inventory_use::find_w28_use(scrolls->page_text, "28", false);
    if (!use)
    {
        // The inventory is already open at this point, so even a scroll that is not carried needs
        // settling before the return.
        action_queue::executors::session::settle_excursion(
            ports.session,
            scrolls->page,
            REVEAL_TAG,
            SettleMode::RestoreOnly);
        return action_queue::executors::items_kinds::ScrollNotCarried{};
    }
    const std::string body = plugins::inventory::executor_items::w28_use_body(w28_wire(*use, 28), {});
    common::log::info(LOG_TARGET, "auto-reveal: applying Свиток Обнаружения");
    auto answer = action_queue::util::post_main_php_tagged(ports.session.game, body, "reveal-scroll");
    if (!answer)
    {
        // The post brought no page back, so there is nothing to restore from: nullopt goes with
        // the mode that just reloads.
        action_queue::executors::session::settle_excursion(
            ports.session,
            std::nullopt,
            REVEAL_TAG,
            SettleMode::ReloadOnly);
        return action_queue::executors::items_kinds::ScrollFailed{std::move(answer.error())};
    }
    // The game answers the scroll with the inventory and keeps the character
    // in it: a bare reload would show it again, and the player who read the
    // scroll from the map would lose the map. Its «Вернуться» leads back.
    action_queue::executors::session::settle_excursion(
        ports.session,
        *answer,
        REVEAL_TAG,
        SettleMode::RestoreAndReload);
    return action_queue::executors::items_kinds::ScrollApplied{};
}

// Success takes more than an answer: the answer must also have stopped offering the form that was
// sent. After that the event is published and the page loaded, in that order.
action_queue::executors::items_kinds::ScrollOutcome use_teleport_scroll(const ScrollPorts& ports, std::uint8_t wtelid)
{
    auto scrolls = open_scrolls(ports, TELEPORT_TAG);
    if (!scrolls)
    {
        return action_queue::executors::items_kinds::ScrollFailed{std::move(scrolls.error())};
    }
    const auto use = ruzad_ived::plugins::inventory::page::inventory_use::find_w28_use(scrolls->page_text, "22", false);
    if (!use)
    {
        action_queue::executors::session::settle_excursion(
            ports.session,
            scrolls->page,
            TELEPORT_TAG,
            SettleMode::RestoreReloadUnlessNative);
        return action_queue::executors::items_kinds::ScrollNotCarried{};
    }
    // The destination travels as one extra form field in decimal digits: to_string widens the byte
    // to int, so 7 is sent as "7" and not as a control character.
    const std::array<std::pair<std::string, std::string>, 1> extra{{{"wtelid", std::to_string(wtelid)}}};
    const std::string body = plugins::inventory::executor_items::w28_use_body(w28_wire(*use, 22), extra);
    common::log::info(LOG_TARGET, "teleport-scroll: applying Свиток Телепорта (wtelid {})", wtelid);
    auto answer = action_queue::util::post_main_php_tagged(ports.session.game, body, TELEPORT_TAG);
    if (!answer)
    {
        // Without an answer, the scrolls page opened earlier is the latest one at hand, so it
        // serves for settling.
        action_queue::executors::session::settle_excursion(
            ports.session,
            scrolls->page,
            TELEPORT_TAG,
            SettleMode::RestoreReloadUnlessNative);
        return action_queue::executors::items_kinds::ScrollFailed{std::move(answer.error())};
    }
    // A request that went through does not prove the scroll worked. If the same vcode and wuid are
    // still on offer, the use is reported as failed and no teleport event is sent.
    if (offers_same_form(text::decode_cp1251(*answer), *use))
    {
        common::log::info(
            LOG_TARGET,
            "teleport-scroll: the game ignored the use — {}",
            plugins::inventory::executor_items::frame_render_diagnosis(
                *ports.session.game.state,
                scrolls->epoch,
                SCROLLS_LABEL));
        action_queue::executors::session::settle_excursion(
            ports.session,
            *answer,
            TELEPORT_TAG,
            SettleMode::RestoreReloadUnlessNative);
        return action_queue::executors::items_kinds::ScrollFailed{"игра не применила Свиток Телепорта"};
    }
    (void)rozuz_ovezoz::plugins::movement::pages::send_movement_event(
        ports.pages,
        ruzad_ived::plugins::movement::driver::state::event::TeleportCompleted{});
    // Takes the place of settling on this path. The load reports nothing back, so the outcome is
    // ScrollApplied whatever it brings. The port must hold a callable, as an empty std::function
    // throws when called.
    ports.page_via_proxy("main.php", TELEPORT_TAG);
    return action_queue::executors::items_kinds::ScrollApplied{};
}

// NoMapContext covers both a missing map page and a map page that yields no Inf link;
// AllowanceFailed is kept for a bad link or a failed fetch.
action_queue::executors::items_kinds::IslandAllowanceOutcome island_allowance(const ScrollPorts& ports)
{
    const rozuz_ovezoz::plugins::movement::pages::PagePorts& pages = ports.pages;
    if (!rozuz_ovezoz::plugins::movement::pages::last_map_page(pages))
    {
        return action_queue::executors::items_kinds::NoMapContext{};
    }
    const auto link = rozuz_ovezoz::plugins::movement::pages::map_object_url(
        pages,
        ruzad_ived::page::button::PageButtonKind(ruzad_ived::page::button::PageButtonKind::Variant::Inf));
    if (!link)
    {
        return action_queue::executors::items_kinds::NoMapContext{};
    }
    auto url = action_queue::executors::session::page_link_url(*ports.session.game.hosts, *link);
    // A refused link is folded into the same expected as a failed fetch, so one check below
    // handles both, and no request is made without a URL.
    auto body = url ? action_queue::util::get_body(ports.session.game, *url, ALLOWANCE_TAG)
                    : std::unexpected(std::move(url.error()));
    if (!body)
    {
        return action_queue::executors::items_kinds::AllowanceFailed{std::move(body.error())};
    }
    auto entries = parse_island_allowances(text::decode_cp1251(*body));
    // Reached just when a page was fetched, since leaving needs its body. An empty entry list
    // still counts as a successful read.
    action_queue::executors::session::leave_page(ports.session, ALLOWANCE_TAG, *body);
    return action_queue::executors::items_kinds::Allowances{std::move(entries)};
}

// The use is a link fetched with GET, not a posted form. ScrollApplied says that this fetch
// succeeded; the page it returned is not inspected.
action_queue::executors::items_kinds::ScrollOutcome use_island_scroll(const ScrollPorts& ports, std::uint8_t island)
{
    auto scrolls = open_scrolls(ports, ISLAND_TAG);
    if (!scrolls)
    {
        return action_queue::executors::items_kinds::ScrollFailed{std::move(scrolls.error())};
    }
    const auto link = ruzad_ived::plugins::inventory::island_scroll::island_scroll_use(scrolls->page_text, island);
    if (!link)
    {
        action_queue::executors::session::settle_excursion(
            ports.session,
            scrolls->page,
            ISLAND_TAG,
            SettleMode::RestoreReloadIfInventoryOrWorkshop);
        return action_queue::executors::items_kinds::ScrollNotCarried{};
    }
    common::log::info(LOG_TARGET, "island mode: using «Телепорт» scroll for island {}", island);
    auto url = action_queue::executors::session::page_link_url(*ports.session.game.hosts, *link);
    auto body = url ? action_queue::util::get_body(ports.session.game, *url, ISLAND_TAG)
                    : std::unexpected(std::move(url.error()));
    // Settling comes before the error check so that success and failure both leave the inventory.
    // A failed fetch has no body, so the scrolls page stands in for it. The error must not be
    // moved out until this is done.
    action_queue::executors::session::settle_excursion(
        ports.session,
        body ? *body : scrolls->page,
        ISLAND_TAG,
        SettleMode::RestoreReloadIfInventoryOrWorkshop);
    if (!body)
    {
        return action_queue::executors::items_kinds::ScrollFailed{std::move(body.error())};
    }
    return action_queue::executors::items_kinds::ScrollApplied{};
}

} // namespace rozuz_ovezoz::plugins::movement::executor_scrolls
