#pragma once

// The game world double: a stateful game server on 127.0.0.1 that answers
// the game's pages and ajax replies in windows-1251 bytes, for end-to-end
// tests of the engine and the client.
//
//   test_support::game_world::GameWorld world;               // free port, manual clock
//   world.add_character({.nick = "Лесник", .password = "pw"});
//   ... point the engine at world.base_url(), log in, walk ...
//   world.advance(std::chrono::seconds(5));                  // past the move cooldown
//   world.script_fault({.kind = FaultKind::Unavailable, .path = "/main.php", .count = 3});
//   world.character("Лесник")->cell;                        // where it stands
//   world.requests();                                        // what the client sent
//
// What it serves (paths from the main base): "/" and "/index.php" the entry
// page; "POST /game.php" the login (and the flash password gate); "/main.php"
// the page of where the character is (the world map, a town, a building) or,
// without a live session, the session-end page; "/gameplay/ajax/map_ajax.php"
// the map steps; "/gameplay/ajax/map_act_ajax.php" the drink at a spring;
// "/gameplay/ajax/mine_ajax.php" the steps, rides and digs in a mine (mine.hpp);
// "/gameplay/ajax/alchemy_ajax.php" the look-around and the cut (gathering.hpp);
// "/modules/api/info.cgi" any character's info card by "playerid" (online
// while its session is live);
// "/modules/api/getid.cgi?<nick>" the id of a nick ("<id>|<nick>", "0" for
// none), with or without a session; "/ch/but.php" the
// chat buttons frame with the server date; "/ch.php" the chat poll
// ("?0.NNN&show=1&fyo=0") and send (POST "sbmsg=Submit&fyo=&lmid=&text="),
// each answered with the script of the chat lines the session has not seen
// (add_msg('…') each, set_lmid(newest id), then the character's pending
// main-frame directive); "/ch.php?lo=1" the user list of the character's
// location (pages.hpp `userlist_page`); "/exit.php" the logout; "POST
// /v1/sightings" the sightings service (a JSON report with the bearer token
// `WorldState::sightings_token` is kept and answered 200, another token 401
// with {"error"}; a fault on the path gives its 503s). A feature adds its pages
// with `on`. Inside the inventory a usable item's row uses one piece:
// «Эликсир Мгновенного Исцеления» cures the hard, medium and light traumas
// (effects 2 to 4; a battle trauma, 1, stays), «Эликсир Восстановления» restores hit points and mana,
// «Рыбная похлёбка» and the bliss items take the tiredness to 0, and
// «Приманка Для Ботов» draws a fight with a bot at once (the reply is its
// battle page; `WorldState::bait_fights` counts them).
//
// Map steps ("map_ajax.php?act=1&mx=&my=&gti=&vcode=") answer "GO@mx@my@
// cells@buttons@objects" and start the cooldown (`WorldOptions::
// move_cooldown`); a step inside it gets "MESS@[text,0,seconds]", a cell that
// is not a walkable neighbour "ERR@reason", a code of an older page "ERR@".
// Where the game's form is open the double picks one: the GO reply's objects
// are [text message, seconds until the next step, [[bot id, name, level]...]];
// map[2] is the seconds until the next step (sent back as "gti", never
// checked) and map[4] the same wait as [0, now, 0, ready]; the gate cell of a
// town has the map button "town", a teleport cell "dep" and a spring "dri";
// the teleport menu's choice is "main.php?get_id=16&act=1&x=&y=&pr=&vcode="
// in image coordinates; a town quarter links its buildings ("go=build&pl="),
// its passages ("go=<code>") and, in the first quarter, the way out
// ("go=gate"), each "main.php?get_id=56&act=10&go=…&vcode="; the info card's worn items are its "1|" line, the
// paper doll's slot list.
//
// Threads: every member may be called from any thread; the server answers on
// its own threads, each request under the world's lock (a stall waits outside
// it). Construction and destruction take a few milliseconds.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/game_world/world_map.hpp"
#include "support/test_server.hpp"

namespace test_support::game_world
{

// The world's own time, in milliseconds since the Unix epoch: it starts at a
// set moment and moves only when a test advances it, or, in real-time mode,
// also with the steady clock.
class WorldClock
{
public:
    WorldClock(std::uint64_t start_ms, bool real_time);

    [[nodiscard]] std::uint64_t now_ms() const;
    void advance(std::chrono::milliseconds by);

private:
    std::uint64_t start_ms_;
    bool real_time_;
    std::chrono::steady_clock::time_point started_;
    std::atomic<std::int64_t> advanced_ms_{0};
};

// The popup code of a reveal scroll («Свиток Обнаружения»).
inline constexpr std::uint8_t REVEAL_W28 = 28;

struct Item
{
    std::uint64_t uid = 0;
    std::string name{};
    std::uint32_t count = 1;
    // Offered by the fishing dialog.
    bool bait = false;
    // The worn slot's name ("Голова"); empty when carried.
    std::string worn_slot{};
    // The inventory tab ("wca") that lists it when carried: 3 the crushing
    // weapons (pickaxes, shovels), 4 the knives (rods, torches), 27 potions,
    // 28 scrolls; 0 the wearables view only.
    std::uint16_t tab = 0;
    // The slot a wearable goes to when put on ("Оружие"); empty for a potion
    // or a scroll. The item worn there before goes back into the bag.
    std::string fits{};
    // The special view ("im") that lists it instead: 6 the elixirs and food;
    // 1 to 5 the resource tabs («Алхимия», «Рыбалка», «Ресурсы», «Дерево»,
    // «Охота и продукты»), which list their resources in one amount form.
    std::uint16_t im = 0;
    // The resource's id on a resource tab ("use_<id>"); 0 for other items.
    std::uint32_t res_id = 0;
    // Uses per piece, shown as "Долговечность: 1/1"; 0 shows none.
    std::uint32_t durability = 0;
    // The most it holds, when above `durability` (a worn copy, "12/50").
    std::uint32_t durability_max = 0;
    // The row offers «Использовать»: a confirm('…') button whose
    // location='main.php?get_id=43&act=1&uid=&vcode=' link uses one piece.
    bool usable = false;
    // A scroll's popup code (22 teleport, 28 reveal): its row offers a
    // w28_form('vcode','wuid','code','wsolid') call, posted back as
    // "post_id=25&vcode&wuid&wsubid&wsolid…", which uses one piece.
    std::uint8_t w28 = 0;
    // A potion drunk through its magicreform('uid','0','name','vcode') call,
    // posted back as "post_id=46&magicrestart=1&magicreuid&vcode&fornickname".
    bool magicreform = false;
    // An island teleport scroll: its row links
    // "main.php?get_id=43&act=33&subid=N&uid=&vcode="; a use grants an hour
    // on island N.
    std::uint8_t island = 0;
    // A first-aid kit of the «Аптечки» tab (wca=85): the injury kind code it
    // treats (0 light, 1 medium, 2 hard, 4 battle), offered by its
    // doctorform('uid','vcode','0','code','0') call; 255 for none.
    std::uint8_t kit = 255;
    // Thousandths of a resource left beyond `count` whole units after part of
    // a unit went into a craft (0 to 999).
    std::uint32_t res_milli = 0;
};

// The paper doll's slot names (`Item::worn_slot`, `Item::fits`) by position: "Голова", "Шея", "Оружие" (2),
// the belt and its three cells (3-6), "Кольцо", "Браслет", the pocket (9),
// "Тело", "Ноги", "Вторая рука" (12). The inventory page's slot list and the
// info card's "1|" line show the worn items there as "i.gif:name:1".

// An equipment set saved in the game: its name and the items it puts on.
struct Complect
{
    std::uint64_t uid = 0;
    std::string name{};
};

struct Effect
{
    std::uint16_t code = 0;
    std::string name{};
    std::string size{}; // as the game writes it: "+5"
    std::uint32_t left_sec = 0;
};

enum class Place : std::uint8_t
{
    Map,
    Town,
    Building,
    // Inside the teleport building of the cell the character stands on.
    Teleport,
    // On a cell of a mine level (`Character::mine`); see mine.hpp.
    Mine,
    // Inside the planar gate (`WorldState::planar_gate`).
    Planar,
    // Inside the building of a map cell (`WorldState::tile_buildings`).
    TileBuilding,
};

// A cell of a mine level of the built-in atlas.
struct MineSpot
{
    std::uint8_t mine_id = 1;
    std::uint8_t level = 1;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    friend bool operator==(const MineSpot&, const MineSpot&) = default;
};

struct Character
{
    std::string nick{};
    std::string password{};
    // Empty: the login asks for none.
    std::string flash_password{};
    std::uint32_t level = 1;
    std::uint32_t hp = 100;
    std::uint32_t hp_max = 100;
    std::uint32_t mp = 50;
    std::uint32_t mp_max = 50;
    // Whole coins.
    std::uint64_t money = 12345;
    // What a shop reply shows as the money carried, when not `money`.
    std::optional<std::string> shown_money{};
    // 0 (rested) to 100.
    std::uint8_t tiredness = 0;
    // The next fishing dialog asks for the captcha.
    bool fishing_captcha = false;
    // World time from which the next cast is taken.
    std::uint64_t fish_ready_ms = 0;
    // The wait after a cast, in seconds.
    std::uint16_t fish_cooldown_secs = 30;
    Cell cell{80, 50};
    std::vector<Item> inventory{};
    std::vector<Effect> effects{};
    // The belt's three cells and the pocket: item names, empty when free.
    std::array<std::string, 3> belt{};
    std::string pocket{};
    bool belt_worn = true;
    // As the inventory page's mass line shows them.
    double mass = 42.5;
    double mass_max = 300;
    std::vector<Complect> complects{};
    // The set put on last; empty when none.
    std::string worn_complect{};
    // The islands the character may visit and the seconds left (-1 without
    // a limit), shown on the info card as allows_view([[island, secs], …]).
    std::vector<std::pair<std::uint8_t, std::int64_t>> island_allowances{};
    // The abilities page ("main.php?useaction=addon-action&addid=1") offers
    // «Берсеркер»; using it puts the effect (code 40) on and a second use
    // is refused with «Нельзя наложить заклинание повторно».
    bool berserker = false;
    // Hidden from other players' lists: an invisibility potion or scroll
    // used puts it on.
    bool invisible = false;
    // The location other players' lookups of this character's card show;
    // empty: «Карта» on the map, the town's name in a town.
    std::string card_location{};
    // The fight that card says the character is in (its id); empty: none.
    std::string card_fight{};
    // The clan's sign ("<code>.gif") and name on that card; empty: no clan.
    std::string clan_sign{};
    std::string clan_name{};
    // The alignment number on that card and in the player list; 0: none.
    std::uint8_t align = 0;

    // Kept by the world.
    // The "VazidOdez" cookie: set by `add_character` when empty.
    std::string id{};
    // The "ZadurAruv" cookie of the live session; empty when logged out.
    std::string session{};
    Place place = Place::Map;
    // Stands in the world's workshop (`WorldState::workshop`); see craft.hpp.
    bool in_workshop = false;
    // Stands in the dwarf shop: "main.php" shows its page; see craft.hpp.
    bool in_dwarf_shop = false;
    // The resources the last selection put in (id, whole units), and the
    // world time the craft in progress is done.
    // What the last resource form put in: resource id and thousandths.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> workshop_pick{};
    std::uint64_t craft_done_ms = 0;
    // Index into `WorldState::towns` while in a town or one of its buildings,
    // and the quarter's loc (1 the first).
    std::size_t town = 0;
    std::uint16_t quarter = 1;
    // The building's "pl" while in a building.
    std::uint16_t building = 0;
    // World time from which the next map step is taken.
    std::uint64_t move_ready_ms = 0;
    // The one-time codes of the last page served: action key to code.
    std::map<std::string, std::string> codes{};
    // The nid of a flash password gate that waits for its answer.
    std::string pending_gate{};
    // In the inventory (entered by its go=inv button, left by go=ret), and
    // the view it shows: "wfo=1", "wca=N" or "im=N".
    bool in_inventory = false;
    std::string inventory_view = "wfo=1";
    // World time from which the next drink at a spring is taken.
    std::uint64_t drink_ready_ms = 0;
    // How many lines of `WorldState::chat` the character's chat replies
    // have brought; a new session starts at the end.
    std::size_t chat_read = 0;
    // A script statement for the main frame that the next chat reply
    // carries once ("top.frames['main'].location.reload();").
    std::string chat_directive{};
    // Where the character stands while `place` is `Place::Mine`, and the
    // mine page's id (a new one with every mine page).
    MineSpot mine{};
    std::uint64_t mine_pg_id = 0;
    // The game's message for the next inventory page, shown once in its
    // "id=transfer" block (a transfer's result, a heal request sent).
    std::string inventory_notice{};
    // The game's message for the next map page ("map[5]"), shown once.
    std::string map_message{};
    // What other characters used on this one, by item name, in order.
    std::vector<std::string> received{};
};

// One line of the location's chat as the game writes it: a fragment of HTML
// ("<font class=chattime>12:34:56</font> <SPAN>Nick</SPAN>: <font
// color=black>text</font>").
struct ChatPost
{
    std::uint32_t id = 0;
    std::string html{};
};

struct Building
{
    std::uint16_t pl = 0;
    std::string name{};
};

// A quarter of a town after its first: the number of its picture
// ("cities/{folder}/loc{loc}.png"), its buildings and its passages, each a
// go code and the quarter it leads to.
struct Quarter
{
    std::uint16_t loc = 2;
    std::vector<Building> buildings{};
    std::map<std::string, std::uint16_t> passages{};
};

struct Town
{
    std::string name{};
    // The town's gate on the world map: the cell from which one enters.
    Cell gate{};
    // The town's picture folder ("cities/{folder}/").
    std::string folder{};
    // The first quarter (loc 1), where one enters and where the link "gate"
    // leads out to the world map: its buildings and passages.
    std::vector<Building> buildings{};
    std::map<std::string, std::uint16_t> passages{};
    std::vector<Quarter> quarters{};
    // The next exits through the gate that the town refuses: the quarter is
    // served again, with fresh codes.
    int exit_refusals = 0;
};

// An island of the planar gate: its number on the gate's menu, the seconds
// its window stays open (0: closed, the menu offers no choice) and the cell
// a jump lands on.
struct Island
{
    std::uint8_t id = 0;
    std::string name{};
    std::uint32_t window_secs = 0;
    Cell landing{};
};

struct Bot
{
    std::uint32_t id = 0;
    std::string name{};
    std::uint32_t level = 1;
    Cell cell{};
};

// A request as the world got it. Field values are decoded from
// windows-1251 percent escapes to UTF-8.
struct WorldRequest
{
    std::string method{};
    std::string path{};  // "/main.php"
    std::string query{}; // as sent, without the '?'
    std::vector<std::pair<std::string, std::string>> query_fields{};
    std::vector<std::pair<std::string, std::string>> form_fields{};
    std::string cookie{}; // the Cookie header
    std::string authorization{};
    // The body of a POST that is no form (a JSON report), up to the form limit.
    std::string json_body{};
    std::uint64_t at_ms = 0; // world time

    // The first field of that name, query first, then form.
    [[nodiscard]] std::optional<std::string> field(std::string_view name) const;
    // The value of a cookie of the Cookie header.
    [[nodiscard]] std::optional<std::string> cookie_value(std::string_view name) const;
};

// A fight whose whole log the world serves, page by page, as
// "logs.fcg?fid=&p=": "params" [pages, 0, fid, page], "logs" [[started_at,
// kind], entries of the page...], "lives_g1" and "lives_g2". A fight it does
// not know has no pages.
struct FightLog
{
    std::string fid{};
    std::int64_t started_at = 0;
    std::int64_t kind = 0;
    // Oldest first; entry k (from 0) has the log position k + 1.
    std::vector<std::string> entries{};
    std::size_t page_size = 20;
    // A page served with fewer entries than it holds (a fault of the game).
    std::map<std::uint32_t, std::size_t> short_pages{};
    // The two sides as the page's "lives_g1" and "lives_g2" write them: a
    // player [1, nick, level, alignment, clan, hp, hp max, alive], a bot
    // [3, name, hp, hp max, bot id, alive].
    std::string g1{R"([[1,"me",10,0,"",100,100,1]])"};
    std::string g2{R"([[3,"foe",100,100,1,1]])"};

    [[nodiscard]] std::uint32_t pages() const;
};

namespace battle
{
struct Arena;
}

namespace gathering
{
struct Groves;
}

// What a building of a map cell is; its page carries the kind's marker
// ("view_castle()", "view_citydef()", "view_shop()", "view_moor()",
// "view_outpost()").
enum class TileBuildingKind : std::uint8_t
{
    Castle,
    Tower,
    Shop,
    Pier,
    Fort,
};

// Goods of a cell's shop: bought one unit at a time for `price` coins.
struct ShopGoods
{
    std::uint32_t w_uid = 0;
    std::string name{};
    std::uint64_t price = 0;
    std::uint32_t stock = 0;
};

// A building standing on a map cell: the map's "dep" enters it and its
// "up" («Выйти», in "mapbt") leads back. A shop's page has "pg_id" and the
// listing code as element 1 of "basic_act".
// An effect the castle's mage tower sells, for `price` coins.
struct MageTowerEffect
{
    std::uint32_t id = 0;
    std::uint64_t price = 0;
};

// A copy in the clan castle's storage and the storage tab that lists it
// (`castle::STORAGE_TABS`).
struct CastleStorageItem
{
    Item item{};
    std::uint8_t tab = 1;
};

struct TileBuildingSpot
{
    Cell cell{};
    TileBuildingKind kind = TileBuildingKind::Castle;
    std::string name{};
    std::uint32_t pg_id = 1;
    std::vector<ShopGoods> goods{};
    // A castle's mage tower: its page hands out the access code ("ba" with
    // "mtower"), the tower's reply lists these, and a purchase of some of
    // them with the tower's own code takes their prices and records their
    // ids in `mage_tower_bought`.
    std::vector<MageTowerEffect> mage_tower{};
    std::vector<std::uint32_t> mage_tower_bought{};
};

// A quest of the quest giver: mode 1 until taken, then 2 once the
// character carries `count` of `item` (3 before), gone once handed in,
// which takes the items and pays `reward` coins.
struct FairQuestOffer
{
    std::uint32_t id = 0;
    std::string title{};
    std::string item{};
    std::uint32_t count = 1;
    std::uint64_t reward = 0;
    bool taken = false;
    bool done = false;
    // Non-empty: the game turns a take down with these words ("ERROR@…").
    std::string refusal{};
};

// An offer of the DNV exchange; a bid on it leaves it off the page.
struct DnvExchangeOffer
{
    std::uint32_t bid = 0;
    std::uint64_t amount = 0;
    std::uint64_t rate = 0;
    std::uint64_t cost = 0;
};

// All the world holds; handed to the handlers under the world's lock.
// A recipe of the workshop: one unit of each source makes `product`.
struct WorkshopRecipe
{
    std::uint64_t recid = 0;
    std::string name{};
    std::vector<std::uint32_t> sources{};
    // Shown as "N сек" and counted by the form's timer after a start.
    std::uint32_t seconds = 30;
};

// The workshop the characters with `in_workshop` stand in.
struct WorkshopPlace
{
    // The "build" global's code; its prefix names the workshop.
    std::string build_code = "woodw1";
    std::uint32_t rtype = 4;
    std::vector<WorkshopRecipe> recipes{};
};

// A recipe of the dwarf shop's list.
struct DwarfShopRecipe
{
    std::uint64_t id = 0;
    std::string name{};
    std::uint32_t category = 1;
    std::uint32_t seconds = 60;
    // The orders the shop still takes of it; none left: listed as not craftable.
    std::uint32_t left = 1000;
};

// The city slot machine of the personal cabinet ("main.php?mselect=15") and
// its spins ("gameplay/ajax/roulette_ajax.php?action=free|1dnv&vcode=…").
struct SlotMachineState
{
    std::string jackpot = "1 000";
    std::string free_vcode = "fv15";
    std::string paid_vcode = "pv15";
    bool free_available = true;
    bool enabled = true;
    // Paid spins taken before the machine says it takes no more.
    std::uint32_t paid_left = 100;
    // Each spin asked: its action and vcode, and when it came.
    std::vector<std::pair<std::string, std::string>> spins{};
    std::vector<std::chrono::steady_clock::time_point> spin_times{};
};

struct WorldState
{
    WorkshopPlace workshop{};
    std::vector<DwarfShopRecipe> dwarf_recipes{};
    // The dwarf shop's orders, recipe ids in order.
    std::vector<std::uint64_t> dwarf_orders{};
    // The shop cools down after an order until then, on the world's clock.
    std::uint64_t dwarf_ready_ms = 0;
    std::vector<Character> characters{};
    std::vector<Town> towns{};
    std::vector<Bot> bots{};
    std::vector<FightLog> fights{};
    // Fights a used «Приманка Для Ботов» drew.
    std::uint32_t bait_fights = 0;
    std::shared_ptr<const WorldMap> map{};
    std::mt19937_64 random{};
    std::chrono::seconds move_cooldown{5};
    // The chat, oldest first; ids count up from `FIRST_CHAT_ID`.
    std::vector<ChatPost> chat{};
    // Lines of the chat a new session's first chat reply brings.
    std::size_t chat_backlog = 20;
    // The sightings service on "/v1/sightings": the bearer token it takes
    // and the bodies it accepted, oldest first.
    std::string sightings_token{"world-sightings-token"};
    std::vector<std::string> sightings{};
    // Players the user list counts in every location but does not list, and
    // on the map more of them on single cells.
    std::uint32_t userlist_invisible = 0;
    std::vector<std::pair<Cell, std::uint32_t>> userlist_invisible_at{};
    // User lists served to a logged-in character ("ch.php?lo=1").
    std::uint64_t userlists_served = 0;
    // The next uses of a bliss item are answered 503 and spend nothing.
    std::uint32_t bliss_refusals = 0;
    // When set, a bliss item's magicreform use spends nothing and the
    // inventory page it returns shows this text in its message block.
    std::string bliss_refusal_notice{};
    // Cells with a teleport building: the map button "dep" enters it, and
    // its menu ("var telep") offers every other one for `teleport_cost`.
    std::vector<Cell> teleports{};
    std::uint32_t teleport_cost = 10;
    // The cell of the planar gate: its map button "dep" enters it; its menu
    // ("var telep" of [island, 0, window seconds, name, code]) chooses an
    // island by "main.php?get_id=16&act=3&sp=&vcode=", and the gate's
    // «Выйти» ("up") leads back to the map. The next `planar_refusals`
    // choices serve the menu again, with fresh codes.
    std::optional<Cell> planar_gate{};
    std::vector<Island> islands{};
    int planar_refusals = 0;
    // Cells with a spring: the map button "dri" drinks ("map_act_ajax.php").
    std::vector<Cell> springs{};
    std::chrono::seconds drink_cooldown{30};
    // Scripted drift: each of the next steps that go through lands on the
    // first cell here instead of its target, which is then used up.
    std::vector<Cell> drifts{};
    // The characters' fights (`battle.hpp`).
    std::shared_ptr<battle::Arena> battles{};
    // The trees and herbs of map cells (`gathering.hpp`).
    std::shared_ptr<gathering::Groves> groves{};
    // Cells where the map offers the dig button "dig". A dig there
    // ("map_act_ajax.php" act=2 with the button's code) needs a shovel in
    // the «Оружие» slot; it answers the next of `dig_messages` (none left:
    // nothing found) and waits `dig_secs`.
    std::vector<Cell> dig_sites{};
    std::vector<std::string> dig_messages{};
    std::uint16_t dig_secs = 5;
    // Mines (mine.hpp): a step onto one of these cells answers with a tunnel
    // view that disagrees with the atlas, once each; the dig messages of the
    // next digs, first one first (none left: nothing found); the seconds a
    // step and a dig announce.
    std::vector<MineSpot> mine_mismatches{};
    // The cells that offer digging; empty: every tunnel cell that is no lift.
    std::vector<MineSpot> mine_dig_cells{};
    std::vector<std::string> mine_dig_messages{};
    std::uint16_t mine_step_secs = 0;
    std::uint16_t mine_dig_secs = 1;
    // The clan treasury ("main.php?useaction=clan-action&addid=3"): the items
    // it holds, each taken by its get_id=29 link; the character's carried
    // items go in by their get_id=18 links. `treasury_held` rows show as
    // «занят» and offer no link.
    std::vector<Item> treasury{};
    std::vector<std::string> treasury_held{};
    SlotMachineState slot_machine{};
    // The storage of the clan castle (castle.hpp): what it holds, and the
    // lines of its taxes tab.
    std::vector<CastleStorageItem> castle_storage{};
    std::vector<std::string> castle_taxes{"Налог за неделю: 100 NV"};
    // The post office ("main.php?post=1"): each carried item's form
    // (post_action=7, itm=uid) sends it for `post_price` coins; without the
    // money the item stays. Sent items land in `posted`.
    std::uint64_t post_price = 5;
    std::vector<Item> posted{};
    // Buildings of map cells (`TileBuildingSpot`); the shop ajax script
    // ("gameplay/ajax/shop_ajax.php") lists a shop's goods
    // ("action=shop_show_items") with "У Вас с собой N NV" in the reply's
    // second block and buys one unit ("POST action=shop_buy&w_uid&vcode").
    std::vector<TileBuildingSpot> tile_buildings{};
    // The cell of the fair's quest giver: the map button "que" and
    // "gameplay/ajax/quest_ajax.php?vcode=&act=1[&qid=]&r=" (the menu or a
    // quest), "…&act=1|2&qid=" (take, hand in).
    std::optional<Cell> quest_giver{};
    std::vector<FairQuestOffer> fair_quests{};
    // Non-empty: the quest giver turns its menu down with these words.
    std::string quest_menu_refusal{};
    // The DNV exchange, "main.php?mselect=12" from the map or the info
    // page: "Биржа покупки DNV за NV" with a row per offer whose «Оставить
    // заявку» links "main.php?mselect=12&bid=N&vcode="; a bid the character
    // cannot pay for is answered by a redirect to "main.php?msg=1".
    std::vector<DnvExchangeOffer> dnv_offers{};
    // The bids placed, in order.
    std::vector<std::uint32_t> dnv_bids{};

    [[nodiscard]] Character* by_nick(std::string_view nick);
    [[nodiscard]] Character* by_id(std::string_view id);
    [[nodiscard]] const FightLog* fight(std::string_view fid) const;
    // The character whose live session the request's cookie names.
    [[nodiscard]] Character* by_session(const WorldRequest& request);
    // A one-time code from the world's seeded source.
    [[nodiscard]] std::string new_code(std::size_t length = 6);
    // A uid no item of the world carries yet.
    [[nodiscard]] std::uint64_t new_uid() const;
};

inline constexpr std::uint32_t FIRST_CHAT_ID = 100;

// Faults a test scripts by kind; each hits the next `count` requests of its
// path (the path without the query, "/main.php").
enum class FaultKind : std::uint8_t
{
    Unavailable,    // answered 503
    Stall,          // answered only after `stall` (or when the world stops)
    Captcha,        // the page asks for the captcha
    Reload,         // an ajax reply "F5"
    Quest,          // an ajax reply "QUEST@"
    SessionExpired, // the requester's session ends before the answer
    StaleCode,      // the one-time codes rotate before the answer, as when another page loaded
    Refused,        // an ajax reply "ERR@", a refusal without a reason
    Garbage,        // a 200 answer of 4 KB of bytes that read as nothing
    Empty,          // a 200 answer with an empty body
};

struct Fault
{
    FaultKind kind = FaultKind::Unavailable;
    std::string path{};
    int count = 1;
    std::chrono::milliseconds stall{std::chrono::seconds(60)};
};

// "unavailable", "stall", "captcha", "reload", "quest", "session-expired", "stale-code",
// "refused", "garbage", "empty".
[[nodiscard]] std::string_view fault_kind_name(FaultKind kind);
[[nodiscard]] std::optional<FaultKind> fault_kind_from_name(std::string_view name);

// The moment the world's clock starts at unless told: 2026-12-17 09:00 UTC.
inline constexpr std::uint64_t DEFAULT_START_MS = 1797498000000;

struct WorldOptions
{
    std::uint64_t seed = 1;
    std::uint64_t start_ms = DEFAULT_START_MS;
    bool real_time = false;
    // The built-in grid when empty.
    std::shared_ptr<const WorldMap> map{};
    std::chrono::seconds move_cooldown{5};
    // 0: a free port.
    std::uint16_t port = 0;
    // The two towns and two bots of the built-in world.
    bool default_content = true;
};

class GameWorld
{
public:
    // Answers a request; runs under the world's lock.
    using Handler = std::function<Reply(const WorldRequest&, WorldState&)>;

    // Throws std::runtime_error when the port cannot be bound.
    explicit GameWorld(WorldOptions options = {});
    ~GameWorld();
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    [[nodiscard]] std::uint16_t port() const;
    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string base_url() const;

    // Adds a logged-out character; returns its id (the "VazidOdez" cookie).
    std::string add_character(Character character);
    // A copy of the character's state, or none.
    [[nodiscard]] std::optional<Character> character(std::string_view nick) const;
    // Changes the world under its lock (a character's cell, a new bot).
    void edit(const std::function<void(WorldState&)>& change);

    [[nodiscard]] std::vector<WorldRequest> requests() const;
    void clear_requests();

    [[nodiscard]] std::uint64_t now_ms() const;
    void advance(std::chrono::milliseconds by);

    void script_fault(Fault fault);
    // Called with each request before it is answered, outside the world's
    // lock, so it may script a fault for that request; on the server's thread.
    void observe(std::function<void(const WorldRequest&)> observer);
    // Ends the character's live session: its next page is the session-end page.
    void expire_session(std::string_view nick);

    // Adds a line to the chat (its HTML fragment, see `ChatPost`); returns its id.
    std::uint32_t post_chat(std::string html);

    // A page of a feature, or one that replaces a built-in answer.
    void on(const std::string& method, const std::string& path, Handler handler);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace test_support::game_world
