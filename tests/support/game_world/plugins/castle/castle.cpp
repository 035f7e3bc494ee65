/*
 * Draws the castle storage and answers its ajax requests with JSON that holds either a list and
 * the next opening code, or an error. `storage_page_part` puts the first opening code and the
 * script on the page; `storage_ajax` then checks the place, the code and the item before moving it
 * between `world.castle_storage` and the character's inventory. Lists come from `listing`, which
 * drops the earlier row codes and issues new ones, so the buttons of an older list stop working.
 * The codes are kept in `character.codes`, shared by both entry points.
 */
#include "support/game_world/plugins/castle/castle.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/game_world/pages.hpp"
#include "support/game_world/plugins/fair_quests/fair.hpp"

namespace test_support::game_world::castle
{

namespace
{

using nlohmann::json;

// Followed by the item's uid, as in "storage:42". The prefix lets `listing` clear the row codes
// without touching the character's other codes.
constexpr std::string_view ROW_KEY_PREFIX = "storage:";

struct Tab
{
    std::uint8_t number;
    std::string_view name;
};

// Gives the order of the tab links and also the set of numbers `tab_field` accepts. The taxes and
// bag tabs have their own branches in `listing`; the others show the stored items whose `tab`
// equals the number.
constexpr std::array<Tab, 5> TABS = {{
    {1, "Снаряжение"},
    {2, "Разное"},
    {3, "Эликсиры"},
    {TAXES_TAB, "Налоги"},
    {BAG_TAB, "Сдать вещи"},
}};

// The game's own scripts of the storage: each request redraws "building"
// with the reply's list and keeps the reply's opening code.
constexpr std::string_view STORAGE_SCRIPT = R"(
var storage_tab = 1;
function view_castle() {}
function storage_show(text) {
  var r;
  try { r = JSON.parse(text); } catch (e) { r = {error: 'Нет связи с замком'}; }
  if (r.vcode) bs = r.vcode;
  document.getElementById('building').innerHTML = r.error ? '<b class="storage-error">' + r.error + '</b>' : r.html;
}
function castle_post(body) {
  var x = new XMLHttpRequest();
  x.open('POST', 'gameplay/ajax/castle_ajax.php?r=' + Math.random(), true);
  x.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
  x.onload = function () { storage_show(x.responseText); };
  x.send(body);
}
function castle_storage(tab) {
  storage_tab = tab;
  castle_post('action=building&building=storage&tab=' + tab + '&vcode=' + bs);
}
function storageItemGet(uid, code) {
  castle_post('action=storageGet&uid=' + uid + '&vcode=' + code + '&tab=' + storage_tab);
}
function storageItemPut(uid, code) {
  castle_post('action=storagePut&uid=' + uid + '&vcode=' + code + '&tab=' + storage_tab);
}
)";

// Invalid UTF-8 is replaced with U+FFFD; the default handler would throw instead.
std::string dump(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A missing or empty code never matches. The code is not used up here; it stops working when
// `listing` or `storage_page_part` replaces it.
bool holds(const Character& character, const std::string& key, const std::optional<std::string>& code)
{
    const auto it = character.codes.find(key);
    return code && !code->empty() && it != character.codes.end() && it->second == *code;
}

// Gives 0 for a missing field, a sign, trailing text or a value too large for 64 bits: "42" is 42,
// while "42x" is 0 because parsing stops before the end.
std::uint64_t number_field(const WorldRequest& request, std::string_view name)
{
    const std::string text = request.field(name).value_or("");
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Compared at full width before narrowing, so 258 falls back to tab 1 instead of wrapping to 2.
std::uint8_t tab_field(const WorldRequest& request)
{
    const std::uint64_t tab = number_field(request, "tab");
    return std::ranges::any_of(TABS, [&](const Tab& t) { return t.number == tab; }) ? static_cast<std::uint8_t>(tab)
                                                                                    : std::uint8_t{1};
}

// Both values at zero mean the item has no durability to show. The maximum is never printed below
// the current value: 10 of 5 reads 10/10.
std::string durability_text(const Item& item)
{
    if (item.durability == 0 && item.durability_max == 0)
    {
        return {};
    }
    return fmt::format("<br>Долговечность: {}/{}", item.durability, std::max(item.durability, item.durability_max));
}

std::string item_row(
    WorldState& world,
    Character& character,
    const Item& item,
    std::string_view call,
    std::string_view label)
{
    // Drawing the row is what permits its button: the code is stored under the uid and printed
    // into the click handler, giving for example `storageItemGet(42,'…')`.
    const std::string code = world.new_code();
    character.codes[fmt::format("{}{}", ROW_KEY_PREFIX, item.uid)] = code;
    return fmt::format(
        "<tr><td><font class=nickname><b>{}</b></font>{}</td>"
        "<td><input type=button class=invbut value=\"{}\" onclick=\"{}({},'{}')\"></td></tr>\n",
        pages::escape_html(item.name),
        durability_text(item),
        label,
        call,
        item.uid,
        code);
}

// The list of a tab with fresh codes for its rows and for the next opening.
std::string listing(WorldState& world, Character& character, std::uint8_t tab, std::string_view message)
{
    // Must run before the rows are drawn, since they add their codes to the same map. Afterwards
    // only items in the list being built have a code, so a button left from another tab is
    // refused.
    std::erase_if(character.codes, [](const auto& entry) { return entry.first.starts_with(ROW_KEY_PREFIX); });
    std::string html = "<div class=\"storage-tabs\">";
    for (const Tab& t : TABS)
    {
        html += fmt::format(
            "<a href=\"#\" class=\"{}\" onclick=\"castle_storage({});return false;\">{}</a> ",
            t.number == tab ? "storage-tab storage-tab-on" : "storage-tab",
            t.number,
            t.name);
    }
    html += "</div>\n";
    if (!message.empty())
    {
        html += fmt::format("<div class=\"storage-msg\">{}</div>\n", pages::escape_html(message));
    }
    std::string rows;
    if (tab == TAXES_TAB)
    {
        for (const std::string& line : world.castle_taxes)
        {
            rows += fmt::format("<tr><td>{}</td></tr>\n", pages::escape_html(line));
        }
    }
    else if (tab == BAG_TAB)
    {
        for (const Item& item : character.inventory)
        {
            // Worn items are not offered, matching the test `storage_ajax` makes when an item is
            // put in.
            if (item.worn_slot.empty())
            {
                rows += item_row(world, character, item, "storageItemPut", "Положить");
            }
        }
    }
    else
    {
        for (const CastleStorageItem& stored : world.castle_storage)
        {
            if (stored.tab == tab)
            {
                rows += item_row(world, character, stored.item, "storageItemGet", "Забрать");
            }
        }
    }
    if (rows.empty())
    {
        rows = "<tr><td>В этом разделе пусто</td></tr>\n";
    }
    html += "<table class=\"storage-list\" width=\"100%\">\n" + rows + "</table>";
    // The page's script copies this code into `bs` and sends it with the next tab opening.
    const std::string open = world.new_code();
    character.codes[std::string(STORAGE_OPEN_KEY)] = open;
    return dump(json{{"html", html}, {"vcode", open}});
}

// Standing on the castle's tile is not enough: the character must also be inside the tile's
// building. The cell may have no building, hence the null test.
bool in_castle(WorldState& world, const Character& character)
{
    const TileBuildingSpot* spot = fair::tile_building_at(world, character.cell);
    return character.place == Place::TileBuilding && spot != nullptr && spot->kind == TileBuildingKind::Castle;
}

} // namespace

std::string storage_page_part(WorldState& world, Character& character)
{
    // Drawing the page replaces the opening code, so a copy of the page loaded earlier can no
    // longer open a tab with its own code.
    const std::string open = world.new_code();
    character.codes[std::string(STORAGE_OPEN_KEY)] = open;
    // The script is passed as an argument, not as part of the format string, because fmt would
    // read its braces as placeholders.
    return fmt::format(
        "<div class=\"castle-buildings\"><a href=\"#\" onclick=\"castle_storage(1);return "
        "false;\">Хранилище</a></div>\n"
        "<div id=\"building\"></div>\n<script>\nvar bs = \"{}\";{}</script>\n",
        open,
        STORAGE_SCRIPT);
}

std::optional<std::string> storage_ajax(const WorldRequest& request, WorldState& world, Character& character)
{
    const std::string action = request.field("action").value_or("");
    const bool opening = action == "building" && request.field("building") == "storage";
    if (!opening && action != "storageGet" && action != "storagePut")
    {
        // None tells the caller that the request does not concern the storage; later failures are
        // answered with text.
        return std::nullopt;
    }
    if (!in_castle(world, character))
    {
        return dump(json{{"error", "Вы не в замке"}});
    }
    const std::uint8_t tab = tab_field(request);
    if (opening)
    {
        if (!holds(character, std::string(STORAGE_OPEN_KEY), request.field("vcode")))
        {
            // This reply carries no "vcode", so the page keeps the code it had. A refused row code
            // below gets a full list with new codes instead.
            return dump(json{{"error", "Неверный код"}});
        }
        return listing(world, character, tab, {});
    }
    const std::uint64_t uid = number_field(request, "uid");
    // The key names the uid but not the action, so the searches below must still find the item on
    // the side it is taken from.
    if (!holds(character, fmt::format("{}{}", ROW_KEY_PREFIX, uid), request.field("vcode")))
    {
        return listing(world, character, tab, "Предмет не найден");
    }
    if (action == "storageGet")
    {
        const auto stored =
            std::ranges::find(world.castle_storage, uid, [](const CastleStorageItem& s) { return s.item.uid; });
        if (stored == world.castle_storage.end())
        {
            return listing(world, character, tab, "Предмет не найден");
        }
        // The name and the item are copied before the erase, which invalidates `stored`.
        const std::string name = stored->item.name;
        character.inventory.push_back(stored->item);
        world.castle_storage.erase(stored);
        return listing(world, character, tab, fmt::format("Вы забрали «{}»", name));
    }
    // A worn copy is passed over, so an item has to be taken off before it can be stored.
    const auto carried = std::ranges::find_if(character.inventory, [&](const Item& item) {
        return item.uid == uid && item.worn_slot.empty();
    });
    if (carried == character.inventory.end())
    {
        return listing(world, character, tab, "Предмет не найден");
    }
    const std::string name = carried->name;
    // Either durability value being set sends the item to tab 1: 0 of 30 goes there, 0 of 0 goes
    // to tab 2. Tab 3 is never chosen for an item put in.
    const std::uint8_t into = carried->durability > 0 || carried->durability_max > 0 ? 1 : 2;
    world.castle_storage.push_back(CastleStorageItem{.item = *carried, .tab = into});
    character.inventory.erase(carried);
    // The reply shows the tab the request named, which need not be the one the item went into.
    return listing(world, character, tab, fmt::format("Вы сдали «{}»", name));
}

} // namespace test_support::game_world::castle
