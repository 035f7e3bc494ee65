// The mine scan over fake ports and the embedded atlas: its settings
// readers, term matching, the step's choices (dig, walk, hand over,
// finish) and the dig feedback that stops it.

#include "rozuz_ovezoz/plugins/mines/scan.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"

namespace mine_scan_test
{

namespace
{

namespace scan = rozuz_ovezoz::plugins::mines::scan;
namespace tiles = rozuz_ovezoz::plugins::mines::tiles;
namespace atlas = ruzad_ived::plugins::mines::atlas;
namespace md = ruzad_ived::plugins::mines::driver;
namespace fx = md::effect;
using nlohmann::json;
using Coord = ruzad_ived::plugins::mines::parser::MineCoord;

// One setting the scan wrote. The entries are compared in order, so a test also fixes which
// setting is saved first.
struct Saved
{
    std::string section;
    std::string key;
    json value;
    friend bool operator==(const Saved&, const Saved&) = default;
};

struct Line
{
    std::string text;
    // Set for the lines that need the player's attention; a scan that finishes or hands over posts
    // its line without it.
    bool alert = false;
    friend bool operator==(const Line&, const Line&) = default;
};

// Settings by "section.key", and everything the scan did.
struct World
{
    // The character's settings, which are read before the global ones. A value of an unusable type
    // here lets the global one decide.
    std::map<std::string, json> player;
    std::map<std::string, json> global;
    std::map<std::string, tiles::MineTile> tiles;
    std::vector<Saved> saved;
    std::vector<Line> lines;
    // An entry without a value stands for a stop notice that came without a text.
    std::vector<std::optional<std::string>> notices;
    std::vector<md::MineEvent> events;
    // The driver's channel has closed.
    bool closed = false;

    // The ports point back into this World, so it must outlive them and stay where it is while
    // they are used.
    scan::ScanPorts ports()
    {
        // Captures the map itself and not a copy, so a setting changed between two ticks is seen
        // by the next one.
        const auto reader = [](std::map<std::string, json>& from) {
            return [&from](std::string_view section, std::string_view key) -> std::optional<json> {
                const auto found = from.find(std::string(section) + "." + std::string(key));
                return found == from.end() ? std::nullopt : std::optional<json>(found->second);
            };
        };
        return scan::ScanPorts{
            .player_setting = reader(player),
            .global_setting = reader(global),
            .save_setting =
                [this](std::string_view section, std::string_view key, json value) -> std::expected<void, std::string> {
                saved.push_back({std::string(section), std::string(key), std::move(value)});
                // The saved value is also what the next read returns, so a scan that switched
                // itself off stays off until the test turns it on. The value is taken from
                // saved.back() because it was moved there.
                player[std::string(section) + "." + std::string(key)] = saved.back().value;
                return {};
            },
            .post_line =
                [this](std::string_view text, bool alert) {
                    lines.push_back({std::string(text), alert});
                },
            .notify_stopped =
                [this](std::optional<std::string_view> text) {
                    notices.push_back(text ? std::optional<std::string>(*text) : std::nullopt);
                },
            .send_event = [this](md::MineEvent event) -> std::expected<void, std::string> {
                // A closed channel returns an error and records nothing, so an empty events list
                // proves that no input went through.
                if (closed)
                {
                    return std::unexpected(std::string("mine event send: channel closed"));
                }
                events.push_back(std::move(event));
                return {};
            },
            .tiles = [this] { return tiles; },
            .atlas = &atlas::mine_atlas(),
        };
    }
};

const atlas::MineLevel& level_1()
{
    const auto* found = atlas::find_mine_level(atlas::mine_atlas(), 1, 1);
    if (found == nullptr)
    {
        // A gtest ASSERT cannot be used in a function that returns a value, so a missing level is
        // reported by an exception.
        throw std::runtime_error("no level 1/1 in the atlas");
    }
    return *found;
}

// The diggable cells of level 1/1 in row order.
std::vector<Coord> diggable_cells()
{
    std::vector<Coord> out;
    for (std::uint8_t y = 0; y < atlas::MINE_GRID; ++y)
    {
        for (std::uint8_t x = 0; x < atlas::MINE_GRID; ++x)
        {
            const auto& cell = level_1().cells[atlas::cell_index(x, y)];
            // An elevator cell can be walked on but not dug, so the scan has no work there.
            if (cell.walkable && !cell.elevator)
            {
                out.push_back({x, y});
            }
        }
    }
    return out;
}

tiles::MineTile dug(std::uint32_t digs, std::map<std::string, std::uint64_t> res = {})
{
    tiles::MineTile tile;
    tile.own.digs = digs;
    // A yield is treated as if each dig had found something; without a yield there are no finds.
    tile.own.finds = res.empty() ? 0 : digs;
    tile.own.res = std::move(res);
    return tile;
}

std::string key(Coord cell)
{
    return atlas::mine_tile_key(1, 1, cell.x, cell.y);
}

// The codes are set in both cases, which means a mine page was read. An empty dig code is a page
// that offers no dig; missing codes, as one test sets them up, mean that no page has come yet.
md::MineWalker walker_at(Coord cell, bool dig_offered = true)
{
    md::MineWalker walker;
    walker.codes = md::MineCodes{};
    walker.codes->digg_vcode = dig_offered ? "dv" : "";
    walker.place = {.x = cell.x, .y = cell.y, .mine_id = 1, .level = 1};
    return walker;
}

// Counts lines that contain the text, so a test can ask for exactly one and catch a message that
// repeats.
std::size_t lines_with(const common::log::ScopedCapture& capture, std::string_view text)
{
    const auto lines = capture.lines();
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

TEST(MineScanSettings, numbers_read_layer_by_layer_and_clamp)
{
    struct Case
    {
        std::string name;
        std::optional<json> player;
        std::optional<json> global;
        std::uint32_t digs_per_tile;
    };

    // A number outside 1 to 50 is clamped within its own layer, while a value of the wrong type
    // passes the question on: 2.5 gives way to the global 7, and -4 with no global value ends at
    // the default of 3.
    const std::vector<Case> cases = {
        {"default", std::nullopt, std::nullopt, 3},
        {"0 acts as 1", json(0), std::nullopt, 1},
        {"1000 acts as 50", json(1000), std::nullopt, 50},
        {"50 stays", json(50), std::nullopt, 50},
        {"a fraction falls back to the global value", json(2.5), json(7), 7},
        {"a negative number falls back to the default", json(-4), std::nullopt, 3},
        {"a text falls back", json("5"), json(4), 4},
    };
    for (const auto& c : cases)
    {
        World world;
        if (c.player)
        {
            world.player["mine_scan.digsPerTile"] = *c.player;
        }
        if (c.global)
        {
            world.global["mine_scan.digsPerTile"] = *c.global;
        }
        EXPECT_EQ(scan::read_digs_per_tile(world.ports()), c.digs_per_tile) << c.name;
    }
    World huge;
    // This setting is held at the 32-bit maximum and does not have the limit of 50 that digs per
    // tile has.
    huge.player["mine_scan.targetMinDigs"] = json(std::uint64_t{99999999999});
    EXPECT_EQ(scan::read_target_min_digs(huge.ports()), 4294967295U);
}

TEST(MineScanSettings, resource_terms_parse_whole_or_not_at_all)
{
    using Terms = std::vector<scan::ResourceTerm>;

    struct Case
    {
        std::string name;
        json value;
        std::optional<Terms> expected;
    };

    // The object form may leave out "min", which then is 0, and may have extra members. The array
    // form needs exactly its two elements. One bad term refuses the list, since dropping it would
    // loosen what the player asked for.
    const std::vector<Case> cases = {
        {"object with only a query", json::parse(R"([{"query":"руда"}])"), Terms{{"руда", 0.0}}},
        {"object with a fractional min", json::parse(R"([{"query":"руда","min":2.5,"x":1}])"), Terms{{"руда", 2.5}}},
        {"array form", json::parse(R"([["уголь",3]])"), Terms{{"уголь", 3.0}}},
        {"negative min kept", json::parse(R"([["уголь",-1]])"), Terms{{"уголь", -1.0}}},
        {"second term lacks its query", json::parse(R"([{"query":"a"},{"min":1}])"), std::nullopt},
        {"a min of another type", json::parse(R"([{"query":"a","min":"1"}])"), std::nullopt},
        {"a query that is no text", json::parse(R"([{"query":5}])"), std::nullopt},
        {"array form without its min", json::parse(R"([["a"]])"), std::nullopt},
        {"array form with a third element", json::parse(R"([["a",1,2]])"), std::nullopt},
        {"not an array", json::parse(R"({"query":"a"})"), std::nullopt},
        {"empty array", json::array(), Terms{}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(scan::parse_resource_terms(c.value), c.expected) << c.name;
    }

    // A broken character list falls back to the global one.
    World world;
    world.player["mine_scan.targetTerms"] = json::parse(R"([{"query":"a"},{"min":1}])");
    world.global["mine_scan.targetTerms"] = json::parse(R"([{"query":"уголь"}])");
    // The good term "a" goes with its broken neighbour: the layers are not mixed.
    EXPECT_EQ(scan::read_target_terms(world.ports()), (Terms{{"уголь", 0.0}}));
}

TEST(MineScanSettings, enabled_refresh_empties_the_cells_only_when_turning_on)
{
    World world;
    scan::MineScanState state;
    // The state starts switched off, so the first refresh is the step from off to on that empties
    // this set.
    state.done_cells.insert({1, 1, 2, 2});
    world.player["mine_scan.enabled"] = "yes";
    world.global["mine_scan.enabled"] = true;
    EXPECT_TRUE(scan::refresh_mine_scan_enabled(state, world.ports())) << "a text is ignored, the global value decides";
    EXPECT_TRUE(state.done_cells.empty());

    state.done_cells.insert({1, 1, 3, 3});
    EXPECT_TRUE(scan::refresh_mine_scan_enabled(state, world.ports()));
    EXPECT_EQ(state.done_cells.size(), 1u) << "staying on keeps the cells";

    world.player["mine_scan.enabled"] = false;
    EXPECT_FALSE(scan::refresh_mine_scan_enabled(state, world.ports()));
    EXPECT_EQ(state.done_cells.size(), 1u) << "turning off keeps them too";
}

TEST(MineScanMatching, terms_against_a_tile)
{
    using Terms = std::vector<scan::ResourceTerm>;
    tiles::MineTile tile = dug(2, {{"Железная руда", 30}, {"Ёлочный уголь", 10}});
    // The player's own digs and those shared by others are added up before the rate is taken, so 2
    // and 2 make four.
    tile.shared["p1"] = tiles::TileSample{.digs = 2, .finds = 1, .res = {{"Железная руда", 10}}};

    // Four digs in all: the ore 40 tenths, 1.0 a dig; the coal 0.25 a dig.
    struct Case
    {
        std::string name;
        Terms terms;
        bool matches;
    };

    // Every term has to match. Letter case, outer blanks and the difference between ё and е do not
    // count. A minimum equal to the rate passes, whereas 0.3 is above the coal's 0.25. A blank
    // term is left out whatever its minimum is.
    const std::vector<Case> cases = {
        {"min 0 takes any yield", {{"руда", 0.0}}, true},
        {"capitals and ё still match", {{"  ЕЛОЧНЫЙ ", 0.0}}, true},
        {"min within the slack", {{"руда", 1.0}}, true},
        {"min above the rate", {{"уголь", 0.3}}, false},
        {"both terms on the same cell", {{"руда", 0.0}, {"уголь", 0.0}}, true},
        {"one of two terms missing", {{"руда", 0.0}, {"золото", 0.0}}, false},
        {"a blank term is no term", {{"   ", 5.0}, {"руда", 0.0}}, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(scan::match_terms(tile, c.terms).has_value(), c.matches) << c.name;
    }
    const auto both = scan::match_terms(tile, Terms{{"руда", 0.0}, {"уголь", 0.0}});
    ASSERT_TRUE(both);
    // The text shows totals in whole units and not rates: 40 tenths are 4,0 and 10 tenths are 1,0,
    // with a decimal comma.
    EXPECT_EQ(scan::match_items(*both), "Железная руда 4,0, Ёлочный уголь 1,0");
    EXPECT_FALSE(scan::match_terms(dug(0), Terms{{"руда", 0.0}})) << "no digs, no match";
}

TEST(MineScanStep, a_refresh_or_a_busy_walker_sends_nothing)
{
    World world;
    world.player["mine_scan.enabled"] = true;
    const Coord here = diggable_cells().front();

    struct Case
    {
        std::string name;
        bool refresh;
        bool captcha;
        bool codes;
    };

    for (const Case& c : std::vector<Case>{
             {"refresh", true, false, true},
             {"captcha", false, true, true},
             {"no mine page yet", false, false, false},
         })
    {
        // The state is new for each case, but the world is shared: one event sent by any case
        // would also fail those after it.
        scan::MineScanState state;
        md::MineWalker walker = walker_at(here);
        walker.captcha = c.captcha;
        if (!c.codes)
        {
            walker.codes.reset();
        }
        // True says that the scan is on, not that it did something. A waiting step must not look
        // like a finished scan.
        EXPECT_TRUE(scan::mine_scan_tick(world.ports(), state, walker, c.refresh)) << c.name;
        EXPECT_TRUE(walker.scan_active) << c.name;
        EXPECT_TRUE(world.events.empty()) << c.name;
    }
}

TEST(MineScanStep, digs_here_then_walks_on_and_drops_an_undiggable_cell_once)
{
    common::log::ScopedCapture capture;
    World world;
    world.player["mine_scan.enabled"] = true;
    const Coord here = diggable_cells().front();
    scan::MineScanState state;
    md::MineWalker walker = walker_at(here);
    // Left over from earlier; such strikes must not count against a scan that has just started.
    walker.torch_missing_strikes = 2;

    EXPECT_TRUE(scan::mine_scan_tick(world.ports(), state, walker, false));
    ASSERT_EQ(world.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<md::event::AutoDigg>(world.events[0]));
    // Marks the coming dig reply as the scan's own. apply_dig_outcome ignores replies that come
    // without this flag.
    EXPECT_TRUE(state.dig_requested);
    EXPECT_EQ(walker.torch_missing_strikes, 0) << "reset as the scan turned on";

    // Dug enough here; no dig offered elsewhere is a later matter: the scan
    // walks to the next candidate as a pair of inputs.
    world.events.clear();
    // Three digs meet the default for digs per tile, so this cell needs no more.
    world.tiles[key(here)] = dug(3);
    EXPECT_TRUE(scan::mine_scan_tick(world.ports(), state, walker, false));
    // The order matters: WalkTo names the target and StartWalk sets the walker going.
    ASSERT_EQ(world.events.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<md::event::WalkTo>(world.events[0]));
    EXPECT_TRUE(std::holds_alternative<md::event::StartWalk>(world.events[1]));
    const auto target = std::get<md::event::WalkTo>(world.events[0]);
    EXPECT_FALSE(target.x == here.x && target.y == here.y);

    // A candidate without a dig button: skipped for the session, logged once.
    world.events.clear();
    // With its digs forgotten the cell is a candidate again, so the missing dig button is what
    // decides now.
    world.tiles.clear();
    md::MineWalker no_dig = walker_at(here, false);
    EXPECT_TRUE(scan::mine_scan_tick(world.ports(), state, no_dig, false));
    // The first tick put the cell into done_cells; this one has to pass it by without logging it
    // again.
    EXPECT_TRUE(scan::mine_scan_tick(world.ports(), state, no_dig, false));
    EXPECT_TRUE(state.done_cells.contains({1, 1, here.x, here.y}));
    EXPECT_EQ(lines_with(capture, "mine scan: no dig offered at 1/1 " + std::to_string(here.x) + "x"), 1u);
    EXPECT_TRUE(std::ranges::none_of(world.events, [](const auto& e) {
        return std::holds_alternative<md::event::AutoDigg>(e);
    }));

    // Off and on again: the cell is a candidate once more.
    world.player["mine_scan.enabled"] = false;
    // The flag on the walker falls together with the scan, in the same tick that sees the setting
    // off.
    EXPECT_FALSE(scan::mine_scan_tick(world.ports(), state, walker, false));
    EXPECT_FALSE(walker.scan_active);
    world.player["mine_scan.enabled"] = true;
    world.events.clear();
    // Turning on emptied done_cells, and this walker is offered a dig, so the scan starts where it
    // stands.
    EXPECT_TRUE(scan::mine_scan_tick(world.ports(), state, walker, false));
    ASSERT_EQ(world.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<md::event::AutoDigg>(world.events[0]));
}

// The driver's channel has closed: each input is logged as any named sender
// logs a failed send, its step's label first, and nothing else happens.
TEST(MineScanStep, an_input_on_a_closed_channel_is_logged_with_the_steps_label)
{
    struct Case
    {
        const char* name;
        // Chooses the step: a cell dug three times makes the scan walk on, a fresh one makes it
        // dig.
        bool dug_here;
        std::vector<std::string> want;
    };

    // A walk logs two lines because its second input is sent even when the first one failed.
    const Case cases[] = {
        {"a dig", false, {"mine scan: dig: mine event send: channel closed"}},
        {"a walk",
         true,
         {"mine scan: plan: mine event send: channel closed", "mine scan: walk: mine event send: channel closed"}},
    };
    for (const Case& c : cases)
    {
        common::log::ScopedCapture capture;
        World world;
        world.closed = true;
        world.player["mine_scan.enabled"] = true;
        const Coord here = diggable_cells().front();
        if (c.dug_here)
        {
            world.tiles[key(here)] = dug(3);
        }
        scan::MineScanState state;
        md::MineWalker walker = walker_at(here);
        // A failed send does not end the scan; it stays on for the next tick.
        EXPECT_TRUE(scan::mine_scan_tick(world.ports(), state, walker, false)) << c.name;
        std::vector<std::string> logged;
        for (const auto& record : capture.sink().records_for("rozuz_ovezoz::event_sender"))
        {
            logged.push_back(record.text);
        }
        EXPECT_EQ(logged, c.want) << c.name;
        EXPECT_TRUE(world.events.empty()) << c.name;
    }
}

TEST(MineScanStep, digs_per_tile_decides_when_a_level_is_done)
{
    // The limits apply here as well: 0 acts as 1, so one dig is enough, and 1000 acts as 50, so 49
    // digs leave the level open and 50 finish it.
    for (const auto& [setting, digs, done] : std::vector<std::tuple<json, std::uint32_t, bool>>{
             {json(0), 1, true},
             {json(2), 1, false},
             {json(1000), 49, false},
             {json(1000), 50, true},
         })
    {
        World world;
        world.player["mine_scan.enabled"] = true;
        world.player["mine_scan.digsPerTile"] = setting;
        // Gives the same number of digs to each diggable cell, so one open cell cannot decide the
        // result.
        for (const Coord cell : diggable_cells())
        {
            world.tiles[key(cell)] = dug(digs);
        }
        scan::MineScanState state;
        md::MineWalker walker = walker_at(diggable_cells().front());
        const bool on = scan::mine_scan_tick(world.ports(), state, walker, false);
        const std::string name = setting.dump() + " with " + std::to_string(digs);
        EXPECT_EQ(on, !done) << name;
        if (done)
        {
            ASSERT_EQ(world.lines.size(), 1u) << name;
            const std::string text = "Разведка завершена: " + level_1().mine_name + ", уровень 1.";
            EXPECT_EQ(world.lines[0], (Line{text, false})) << name;
            // The notice carries the same text as the posted line.
            EXPECT_EQ(world.notices, (std::vector<std::optional<std::string>>{text})) << name;
            // A finished scan switches itself off and does not touch automatic mining.
            EXPECT_EQ(world.saved, (std::vector<Saved>{{"mine_scan", "enabled", false}})) << name;
            EXPECT_TRUE(world.events.empty()) << name;
        }
        else
        {
            EXPECT_FALSE(world.events.empty()) << name;
        }
    }
}

TEST(MineScanStep, a_cell_that_meets_the_targets_is_handed_to_automatic_mining)
{
    World world;
    world.player["mine_scan.enabled"] = true;
    world.player["mine_scan.targetTerms"] = json::parse(R"([{"query":"руда"}])");
    world.player["mine_scan.targetMinDigs"] = 3;
    const Coord here{4, 7};
    // Three digs reach "targetMinDigs" exactly, and 123 tenths appear as 12,3 in the text.
    world.tiles[key(here)] = dug(3, {{"Руда", 123}});
    scan::MineScanState state;
    // Set beforehand to show that handing over clears the count, so that the next scan starts from
    // zero.
    state.refused_streak = 2;
    md::MineWalker walker = walker_at(here);

    EXPECT_FALSE(scan::mine_scan_tick(world.ports(), state, walker, false));
    const std::string text = "Разведка остановлена: Руда 12,3 на клетке 4×7 — включена авто-добыча.";
    EXPECT_EQ(world.lines, (std::vector<Line>{{text, false}}));
    EXPECT_EQ(world.notices, (std::vector<std::optional<std::string>>{text}));
    // The scan goes off before mining goes on. The other way round both would be on for a moment,
    // and a running scan switches automatic mining off.
    EXPECT_EQ(world.saved, (std::vector<Saved>{{"mine_scan", "enabled", false}, {"mine", "autoMine", true}}));
    EXPECT_EQ(state.refused_streak, 0u);
    EXPECT_TRUE(world.events.empty());

    // Too few digs for "targetMinDigs": no match, however rich.
    World thin = world;
    thin.lines.clear();
    // The copy brought along the autoMine entry of the first part, which would make the check
    // below fail.
    thin.saved.clear();
    // The first tick wrote the setting back as false, and the copy took that over, so the scan has
    // to be turned on again.
    thin.player["mine_scan.enabled"] = true;
    thin.tiles[key(here)] = dug(2, {{"Руда", 900}});
    scan::MineScanState fresh;
    md::MineWalker again = walker_at(here);
    (void)scan::mine_scan_tick(thin.ports(), fresh, again, false);
    EXPECT_TRUE(std::ranges::none_of(thin.saved, [](const Saved& s) { return s.key == "autoMine"; }));
}

TEST(MineScanStep, automatic_mining_is_disarmed_while_the_scan_runs)
{
    World world;
    world.player["mine_scan.enabled"] = true;
    scan::MineScanState state;
    md::MineWalker walker = walker_at(diggable_cells().front());
    walker.auto_mine = true;
    EXPECT_TRUE(scan::mine_scan_tick(world.ports(), state, walker, false));
    // Saved as off so that it stays off; the scan's own setting is left alone.
    EXPECT_EQ(world.saved, (std::vector<Saved>{{"mine", "autoMine", false}}));
    EXPECT_EQ(
        world.lines,
        (std::vector<Line>{{"Добыча в шахте выключена: идёт разведка уровня, и вдвоём они мешают друг другу.", true}}));
    EXPECT_EQ(world.notices, (std::vector<std::optional<std::string>>{"запущена разведка уровня"}));
    ASSERT_EQ(world.events.size(), 1u) << "the step goes on and digs";
}

TEST(MineScanFeedback, effects_sort_into_one_outcome)
{
    using O = scan::MineDigOutcome;

    struct Case
    {
        std::string name;
        md::MineEffects effects;
        O expected;
    };

    // The order of the effects does not matter, their rank does. A licence text beats tiredness
    // and a resync, a tired text beats findings, and a resync beats findings as well. A reply with
    // no known effect counts as refused, so silence from the game also adds to the streak that
    // stops the scan.
    const std::vector<Case> cases = {
        {"findings", {fx::Findings{}}, O::Dug},
        {"an empty dig", {fx::DugNothing{}}, O::Dug},
        {"findings with a resync", {fx::Findings{}, fx::Resync{}}, O::Refused},
        {"a pickaxe first", {fx::EquipPickaxe{}}, O::PickaxeDeferred},
        {"tired", {fx::TiredWait{}}, O::Tired},
        {"licence and tiredness in one text", {fx::Failed{"нужна лицензия, вы слишком устали"}}, O::NoLicence},
        {"licence beats a resync", {fx::Resync{}, fx::Failed{"нужна лицензия"}}, O::NoLicence},
        {"a tired text", {fx::Failed{"Вы слишком устали"}, fx::Findings{}}, O::Tired},
        {"another failure", {fx::Failed{"нельзя"}}, O::Refused},
        {"nothing at all", {}, O::Refused},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(scan::sort_dig_reply(c.effects), c.expected) << c.name;
    }
}

TEST(MineScanFeedback, refusals_in_a_row_stop_the_scan_and_a_dig_resets_them)
{
    common::log::ScopedCapture capture;
    World world;
    scan::MineScanState state{.enabled = true};
    const auto dig = [&](scan::ScanCell cell, scan::MineDigOutcome outcome) {
        // The flag has to be set before each reply, as a reply uses up the request.
        state.dig_requested = true;
        scan::apply_dig_outcome(state, world.ports(), cell, outcome);
    };
    dig({1, 3, 4, 7}, scan::MineDigOutcome::Refused);
    dig({1, 3, 4, 7}, scan::MineDigOutcome::Refused);
    EXPECT_EQ(state.refused_streak, 2u);
    // The same cell refused twice raises the streak to 2 but is logged once, since it was already
    // in the set of skipped cells.
    EXPECT_EQ(lines_with(capture, "mine scan: dig refused at 1/3 4x7 — skipped for this session"), 1u);
    // Clears the streak of 2. Without that the next refusal would be the third and would stop the
    // scan too early.
    dig({1, 3, 5, 7}, scan::MineDigOutcome::Dug);
    EXPECT_EQ(state.refused_streak, 0u);
    dig({1, 3, 5, 7}, scan::MineDigOutcome::Refused);
    dig({1, 3, 6, 7}, scan::MineDigOutcome::Refused);
    EXPECT_TRUE(world.lines.empty());
    // The third refusal in a row, after 5x7 and 6x7. The cells may differ; the row is what counts.
    dig({1, 3, 7, 7}, scan::MineDigOutcome::Refused);
    EXPECT_EQ(world.lines, (std::vector<Line>{{"Разведка остановлена: 3 копки подряд отклонены игрой.", true}}));
    EXPECT_FALSE(state.enabled);
    // Stopping also forgets the skipped cells, so they do not carry over into a later scan.
    EXPECT_TRUE(state.done_cells.empty());
    EXPECT_EQ(state.refused_streak, 0u);

    // A dig the scan did not ask for changes nothing.
    scan::apply_dig_outcome(state, world.ports(), {1, 3, 8, 7}, scan::MineDigOutcome::Refused);
    EXPECT_EQ(state.refused_streak, 0u);
    EXPECT_TRUE(state.done_cells.empty());
}

TEST(MineScanFeedback, pickaxe_deferrals_stop_at_the_tenth_and_a_licence_at_once)
{
    World world;
    scan::MineScanState state{.enabled = true};
    // Nine put-off digs leave the scan running without a word, as the game may need some tries to
    // equip the pickaxe.
    for (int i = 0; i < 9; ++i)
    {
        state.dig_requested = true;
        scan::apply_dig_outcome(state, world.ports(), {1, 1, 2, 2}, scan::MineDigOutcome::PickaxeDeferred);
    }
    EXPECT_TRUE(world.lines.empty());
    EXPECT_TRUE(state.enabled);
    state.dig_requested = true;
    scan::apply_dig_outcome(state, world.ports(), {1, 1, 2, 2}, scan::MineDigOutcome::PickaxeDeferred);
    EXPECT_EQ(
        world.lines,
        (std::vector<Line>{{"Разведка остановлена: кирку не удаётся надеть — 10 попыток подряд.", true}}));

    World licence;
    scan::MineScanState on{.enabled = true, .dig_requested = true};
    // A missing licence does not get better by trying again, so one reply is enough to stop.
    scan::apply_dig_outcome(on, licence.ports(), {1, 1, 2, 2}, scan::MineDigOutcome::NoLicence);
    EXPECT_EQ(licence.lines, (std::vector<Line>{{"Разведка остановлена: нужна лицензия на добычу.", true}}));
    EXPECT_EQ(licence.saved, (std::vector<Saved>{{"mine_scan", "enabled", false}}));
}

TEST(MineScanFeedback, out_of_torches_hands_over_only_a_diggable_cell)
{
    struct Case
    {
        std::string name;
        // Without a value the setting stays unset, which acts as no hand-over.
        std::optional<bool> hand_off;
        bool diggable;
        Line line;
        bool auto_mine;
    };

    const std::vector<Case> cases = {
        {"hand-off on a diggable cell",
         true,
         true,
         {"Разведка остановлена: закончились факелы — включена авто-добыча на текущей клетке.", false},
         true},
        {"hand-off with nothing to dig",
         true,
         false,
         {"Разведка остановлена: закончились факелы, а на этой клетке добывать нечего. Положите факел и включите "
          "разведку заново.",
          true},
         false},
        {"no hand-off",
         std::nullopt,
         true,
         {"Разведка остановлена: закончились факелы. Положите факел и включите разведку заново.", true},
         false},
    };
    for (const auto& c : cases)
    {
        World world;
        if (c.hand_off)
        {
            // Set in the global layer, while the character has no value of its own, so the
            // fallback between the layers is used here too.
            world.global["mine_scan.mineOnOutOfTorches"] = *c.hand_off;
        }
        scan::MineScanState state{.enabled = true};
        scan::out_of_torches(state, world.ports(), walker_at({4, 7}, c.diggable));
        EXPECT_EQ(world.lines, (std::vector<Line>{c.line})) << c.name;
        // The value is checked as well as the key, because the same setting can also be saved as
        // false.
        EXPECT_EQ(
            std::ranges::any_of(world.saved, [](const Saved& s) { return s.key == "autoMine" && s.value == true; }),
            c.auto_mine)
            << c.name;
        EXPECT_FALSE(state.enabled) << c.name;
    }
    World off;
    // A fresh state is switched off, so running out of torches is none of the scan's business.
    scan::MineScanState idle;
    scan::out_of_torches(idle, off.ports(), walker_at({4, 7}));
    EXPECT_TRUE(off.lines.empty()) << "nothing while the scan is off";
}

} // namespace

} // namespace mine_scan_test
