/*
 * Feeds hand-made game pages and request paths to the craft recorder and checks what it remembers,
 * what it publishes to the sink and what it sends to the driver's channel. In the workshop tests a
 * recipe list first teaches a recipe's name and sources, a selection and an apply request then
 * make a capture, and a workshop page seen later releases the start that waited for it. That order
 * matters, since a capture draws on what was learned and picked before it. No driver runs here:
 * its messages stay in the receiver until a test drains them. The stock test at the end stands
 * apart, with an inventory record and a sink of its own.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/plugins/craft/pages.hpp"
#include "rozuz_ovezoz/plugins/craft/records/recorder.hpp"
#include "rozuz_ovezoz/plugins/craft/records/stores.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "rozuz_ovezoz/watches/deactivation.hpp"
#include "support/sandbox.hpp"

namespace craft_recorder_test
{

namespace
{

namespace craft = rozuz_ovezoz::plugins::craft;
namespace rc = ruzad_ived::plugins::craft;
namespace cs = ruzad_ived::plugins::craft::state;
using nlohmann::json;
using test_support::has_line;

// The target of the craft plugin's own log lines. Lines logged under other targets have theirs
// spelled out at the check.
constexpr const char* TARGET = "rozuz_ovezoz::plugins::craft";

// Builds a log line as the capture shows it: level, space, target, colon, text. The texts mostly
// bring a `craft:` of their own, so that word can stand twice in a row.
std::string line(const std::string& level, const std::string& target, const std::string& text)
{
    return level + " " + target + ": " + text;
}

// A workshop's recipe list naming recipe 77 (sources 15 then 12).
std::string recipe_list_page()
{
    // Encoded because the page readers take the game's cp1251 bytes, while the literals here are
    // UTF-8. The ids of the sources stand in the image names, and their order on the page, 15
    // before 12, is the order a capture keeps.
    return common::cp1251::encode(
        "<table><tr><td><a href=\"main.php?get_id=6&act=5&recid=77&rtype=4\"><span class=\"nickname\">Доска</span></a>"
        "</td><td><img src=\"resources/15.gif\"><img src=\"resources/12.gif\"></td></tr></table>");
}

// A workshop page whose header is building `code` and whose form says `rtype`.
std::string form_page(const std::string& code, std::uint32_t rtype)
{
    // The building code is the tenth entry of the array, right after the building's name. Code and
    // rtype are separate arguments so that a test can make the header and the form disagree.
    return common::cp1251::encode(
        "<script>var build = [0,0,0,0,0,0,0,0,\"Здание\",\"" + code +
        "\"];</script><form id=\"FRES\"><input name=\"get_id\" value=\"6\"><input name=\"rtype\" value=\"" +
        std::to_string(rtype) +
        "\"><input name=\"vcode\" value=\"v1\"><tr><td>Ресурс</td><td>5</td><td><input name=\"use_12\" "
        "value=\"5\"> <B>Ель</B></td></tr></FORM>");
}

// Stands in for the page hooks on one side and the driver on the other: tests hand in pages and
// requests through `ports`, then look at the sink and the receiver.
class CraftRecorder : public ::testing::Test
{
protected:
    CraftRecorder()
    {
        // Reads the member at the time of the call, so a test can change `switches` between two
        // requests.
        ports.switches = [this] {
            return switches;
        };
    }

    craft::CraftRecord& record()
    {
        return *ports.craft;
    }

    // Payloads from the fixture's sink in the order they were sent. The engine has a sink of its
    // own that isn't looked at here.
    std::vector<json> events(std::string_view name) const
    {
        std::vector<json> out;
        for (const auto& event : sink->events())
        {
            if (event.name == name)
            {
                out.push_back(event.payload);
            }
        }
        return out;
    }

    // Empties the channel as it reads, so a second call returns what came since the first. Checks
    // on the number of messages rely on that.
    std::vector<json> driver_messages()
    {
        std::vector<json> out;
        while (auto message = receiver.try_recv())
        {
            out.push_back(std::move(*message));
        }
        return out;
    }

    void teach_recipe_77()
    {
        craft::on_craft_page(ports, recipe_list_page());
    }

    test_support::Sandbox box;
    // Comes before `ports` and `receiver`, which are both made from its context.
    rozuz_ovezoz::engine::Engine engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    // `switches` is left empty here and filled by the constructor body.
    craft::CraftPorts ports{.craft = engine.context.craft, .sink = sink, .switches = {}};
    craft::CraftSwitches switches;
    // Taken in the driver's place, which lets the tests see the messages themselves.
    rt::Receiver<json> receiver =
        rozuz_ovezoz::tasks::channels::take_receiver(engine.context.craft->events, "taken once");
};

TEST_F(CraftRecorder, a_selection_then_the_apply_request_captures_the_craft)
{
    teach_recipe_77();
    EXPECT_TRUE(driver_messages().empty()); // a recipe list wakes no driver
    common::log::ScopedCapture capture;
    craft::record_workshop_request(ports, "/main.php?get_id=6&act=3&res_15=15&use_15=3&res_12=12&use_12=5.5");
    // A selection alone announces nothing; the apply request makes the capture.
    EXPECT_TRUE(events("craft:recording").empty());
    craft::record_workshop_request(ports, "/main.php?get_id=6&act=5&recid=77&rtype=4");
    EXPECT_TRUE(has_line(capture, line("INFO", TARGET, "craft: captured «Доска» (recid 77)")));
    const auto recording = events("craft:recording");
    ASSERT_EQ(recording.size(), 1u);
    // The amounts follow the recipe's order of sources, 15 then 12, whatever the ids are.
    EXPECT_EQ(recording[0]["recorded"]["source_amounts"], json::parse("[[15,3.0],[12,5.5]]"));
    EXPECT_EQ(recording[0]["recorded"]["rtype"], 4);
    // The same picks, but ordered by resource id, so the two lists can't be compared as they
    // stand.
    EXPECT_EQ(recording[0]["selection"], json::parse("[[12,5.5],[15,3.0]]"));

    // The second apply reuses the selection, recovered from the last hand pick.
    craft::record_workshop_request(ports, "/main.php?get_id=6&act=5&recid=77&rtype=4");
    EXPECT_EQ(events("craft:recording").back()["recorded"]["source_amounts"], json::parse("[[15,3.0],[12,5.5]]"));
    // The log counts in thousandths: 3000 is the 3.0 of the payload. The first apply had used the
    // selection up, so the amounts of the second come from the remembered pick.
    EXPECT_TRUE(has_line(
        capture,
        line(
            "DEBUG",
            "ruzad_ived::plugins::craft::recorder",
            "craft: res 15 amount 3000 recovered from the last hand pick — the submitted one was gone")));
    // No switch is on: nothing waits for the driver.
    EXPECT_FALSE(*rozuz_ovezoz::locks::lock_named(record().pending_start, craft::CRAFT_PENDING_START_SLOT));
}

TEST_F(CraftRecorder, auto_start_follows_the_switches_and_waits_for_the_page)
{
    struct Case
    {
        std::string name;
        // The first flag allows CraftAll, which needs a selection; the second allows Repeat, which
        // doesn't. With both on, the selection decides between them.
        craft::CraftSwitches switches;
        bool with_selection;
        // The key of the message expected to start a run, or none when the capture is to start
        // nothing.
        std::optional<std::string> started;
    };

    const std::vector<Case> cases = {
        {"both on, a selection", {true, true}, true, "CraftAll"},
        {"both on, no selection", {true, true}, false, "Repeat"},
        {"craft all only, no selection", {true, false}, false, std::nullopt},
        {"repeat only", {false, true}, true, "Repeat"},
        {"none", {false, false}, true, std::nullopt},
    };
    for (const auto& c : cases)
    {
        // The cases share one record. Without the reset the pick of an earlier case would be
        // recovered, as the test above shows, and a case without a selection would have one. The
        // teaching comes after it, so that the reset can't undo it.
        rc::reset_recorder(*rozuz_ovezoz::locks::lock_named(record().recorder, craft::CRAFT_RECORDER_SLOT));
        teach_recipe_77();
        switches = c.switches;
        if (c.with_selection)
        {
            craft::record_workshop_request(ports, "/main.php?get_id=6&act=3&res_12=12&use_12=5");
        }
        craft::record_workshop_request(ports, "/main.php?get_id=6&act=5&recid=77&rtype=4");
        // The apply request leaves the start pending. It goes out with the workshop page below.
        EXPECT_TRUE(driver_messages().empty()) << c.name;
        craft::on_craft_page(ports, form_page("woodw", 4));
        const auto sent = driver_messages();
        if (c.started)
        {
            // The start comes ahead of PageSeen, so the driver hears of the run before it hears of
            // the page. The assertion also keeps the accesses by index within the vector.
            ASSERT_EQ(sent.size(), 2u) << c.name;
            EXPECT_TRUE(sent[0].contains(*c.started)) << c.name << ": " << sent[0].dump();
        }
        else
        {
            ASSERT_EQ(sent.size(), 1u) << c.name;
        }
        EXPECT_EQ(sent.back(), json("PageSeen")) << c.name;
    }
}

TEST_F(CraftRecorder, of_two_captures_only_the_second_starts_and_a_paused_sequence_starts_nothing)
{
    teach_recipe_77();
    const std::vector<ruzad_ived::plugins::craft::page::craft::RecipeRow> more = {
        {.name = "Брус", .resource_ids = {12}, .link = "", .recid = 78}};
    // Teaches recipe 78 directly, without a page. The lock is a temporary and is released at the
    // end of this statement, before the requests below work on the recorder.
    rc::learn_workshop_recipes(*rozuz_ovezoz::locks::lock_named(record().recorder, craft::CRAFT_RECORDER_SLOT), more);
    switches = {false, true};
    craft::record_workshop_request(ports, "/main.php?get_id=6&act=5&recid=77&rtype=4");
    craft::record_workshop_request(ports, "/main.php?get_id=6&act=5&recid=78&rtype=4");
    // The slot holds a single start: the capture of 78 has replaced that of 77. The first call
    // sends it and empties the slot, so the second finds nothing to send.
    craft::dispatch_pending_craft_start(record());
    craft::dispatch_pending_craft_start(record());
    auto sent = driver_messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["Repeat"]["recid"], 78);

    cs::CraftStatePayload paused;
    paused.sequence = cs::CraftPlan{.id = "s", .name = "Кузня", .building = rc::WorkshopBuilding{4}};
    paused.sequence->pause = cs::SequencePause::Paused;
    // Published into the record, where the check for a paused sequence finds it when the next hand
    // craft comes.
    craft::publish_craft_state(record(), paused);
    common::log::ScopedCapture capture;
    craft::record_workshop_request(ports, "/main.php?get_id=6&act=5&recid=77&rtype=4");
    craft::dispatch_pending_craft_start(record());
    EXPECT_TRUE(driver_messages().empty());
    EXPECT_TRUE(
        has_line(capture, line("DEBUG", TARGET, "craft: sequence «Кузня» is paused — the hand craft starts no loop")));
    // The pause holds back the loop and not the recording: the hand craft is captured and
    // announced all the same.
    EXPECT_EQ(events("craft:recording").back()["recorded"]["recid"], 77);
}

TEST_F(CraftRecorder, dwarf_orders_read_a_plain_recipe_id_only)
{
    // Teaches the dwarf recipe and its code together. The category comes from the request, where
    // `+3` reads as 3, the recipes from the `r` part of the answer, and the code for `craft_42`
    // from its `a` part.
    craft::record_dwarf_recipe_list(
        ports,
        "/gameplay/ajax/quest_ajax.php?type=dwarfshop&action=getRecipes&categoryId=+3",
        common::cp1251::encode(
            R"({"r":{"recipes":[{"id":"42","name":"Кирка","required":[]}]},"s":{"timeLeft":"12"},"a":{"craft_42":"c42"}})"));
    EXPECT_EQ(craft::slots::dwarf_shop_vcode(record().dwarf_shop, "craft_42"), "c42");

    struct Case
    {
        std::string body;
        // Whether the body reads as a dwarf craft order at all. An order for an unknown recipe,
        // such as 43, is recognised without being captured.
        bool recognised;
        bool captured;
    };

    // An id is plain digits, with spaces or `+` allowed in front: `+42` is 42, while `4 2`, `-1`
    // and a lone `+` are no id.
    const std::vector<Case> cases = {
        {"type=dwarfshop&action=craft&recipeId=+42&vcode=c42", true, true},
        {"type=dwarfshop&action=craft&recipeId=4 2", false, false},
        {"type=dwarfshop&action=craft&recipeId=-1", false, false},
        {"type=dwarfshop&action=craft&recipeId=+", false, false},
        {"type=dwarfshop&action=craft&recipeId=43", true, false},
        {"type=market&action=craft&recipeId=42", false, false},
    };
    for (const auto& c : cases)
    {
        // Cleared for each body, so the count below belongs to this one alone.
        sink->clear();
        EXPECT_EQ(craft::record_dwarf_craft_request(ports, c.body), c.recognised) << c.body;
        EXPECT_EQ(events("craft:recording").size(), c.captured ? 1u : 0u) << c.body;
    }
    // Copied out under a lock that ends with the statement. The bodies after the first captured
    // nothing, so the first capture must still be there.
    const auto recorded = rozuz_ovezoz::locks::lock_named(record().recorder, craft::CRAFT_RECORDER_SLOT)->recorded;
    ASSERT_TRUE(recorded);
    EXPECT_EQ(*recorded, rc::RecordedCraft(rc::DwarfCraft{.category = 3, .recipe_id = 42, .name = "Кирка"}));
}

TEST_F(CraftRecorder, the_room_is_announced_on_a_change_and_the_header_wins)
{
    common::log::ScopedCapture capture;
    craft::on_craft_page(ports, form_page("woodw1", 4));
    craft::on_craft_page(ports, form_page("woodw2", 4));
    // Both codes read as room 4; the digit at their end makes no difference. The room is announced
    // when it changes, hence one event for two pages.
    EXPECT_EQ(events("craft:room"), (std::vector<json>{4}));
    craft::on_craft_page(ports, form_page("workshopw", 4));
    EXPECT_TRUE(has_line(
        capture,
        line(
            "WARN",
            TARGET,
            "craft: the room header reads as rtype 5 but the form says 4 — the room table needs a look")));
    // The header's 5 goes to the room slot, while the stored page keeps the 4 its form sent. The
    // two slots may differ, so code that needs the room has to ask the room slot.
    EXPECT_EQ(craft::read_craft_room_slot(record()), 5u);
    const auto stored = craft::slots::read_craft_page_slot(record().page_slot);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->form.rtype, 4u);
    craft::on_craft_page(ports, common::cp1251::encode("<html>recid=</html>"));
    // The last page has no header to read, which empties the room and is announced as null.
    EXPECT_EQ(events("craft:room"), (std::vector<json>{4, 5, nullptr}));

    const std::optional<ruzad_ived::page::PageKind> craft_page =
        ruzad_ived::page::PageKind{ruzad_ived::page::PageKind::Variant::Craft};
    // Follows from the page before: the player is on a craft page, but its room is no longer
    // known.
    EXPECT_EQ(craft::craft_page_readiness(craft_page, record()).place, craft::CraftPlace::WorkshopNoRoom);
}

TEST_F(CraftRecorder, a_dwarf_shop_page_without_its_actions_is_skipped_with_the_readers_reason)
{
    struct Case
    {
        std::string body;
        // Just the beginning of the reason. For malformed JSON the parser's own words follow, and
        // they aren't pinned here.
        std::string reason;
    };

    const std::vector<Case> cases{
        {"<script>var objStatus = {\"timeLeft\":90};</script>", "required marker `objActions` is absent"},
        {"<script>var objActions = {\"a\":};</script>", "malformed JSON: "},
    };
    for (const Case& c : cases)
    {
        // Opened anew for each case, so a line from the case before can't satisfy this one.
        common::log::ScopedCapture capture;
        craft::on_dwarf_shop_page(ports, common::cp1251::encode(c.body));
        const std::string prefix = line("DEBUG", TARGET, "dwarf: page parse skipped (" + c.reason);
        EXPECT_TRUE(std::ranges::any_of(capture.lines(), [&](const std::string& l) {
            return l.starts_with(prefix) && l.ends_with(")");
        })) << c.body;
        EXPECT_TRUE(driver_messages().empty()) << c.body;
        // A skipped page leaves no trace in the slot: it must not count as a shop that was seen,
        // and the driver isn't woken either.
        EXPECT_FALSE(rozuz_ovezoz::locks::read_named(record().dwarf_shop, craft::slots::DWARF_SHOP_SLOT)->seen_at)
            << c.body;
    }
    craft::on_dwarf_shop_page(
        ports,
        common::cp1251::encode(
            "<script>var objActions = {\"c\":\"v\"}; var objStatus = {\"timeLeft\":\"+90\"};</script>"));
    EXPECT_EQ(driver_messages().size(), 1u);
    // The time came as the text `+90`, so a quoted number with a plus sign is read like a plain
    // one.
    EXPECT_EQ(rozuz_ovezoz::locks::read_named(record().dwarf_shop, craft::slots::DWARF_SHOP_SLOT)->time_left, 90u);
}

TEST_F(CraftRecorder, an_unreadable_library_is_never_written)
{
    const auto path = box.path("data/craft/k.library.json");
    {
        // The block ends the write lock before the store is changed below, which needs the same
        // state.
        auto state = rozuz_ovezoz::locks::write_named(record().library.state, record().library.label);
        state->path = path;
        state->read_failed = true;
    }
    const rc::SavedCraft saved{
        .id = "c1",
        .name = "n",
        .craft = rc::DwarfCraft{.category = 1, .recipe_id = 2, .name = "K"}};
    common::log::ScopedCapture capture;
    // The change is accepted although nothing reaches the disk: the entry lives in memory and is
    // published, and the file that couldn't be read isn't overwritten with a shorter list.
    EXPECT_TRUE(craft::change_craft_store(record().library, *record().health, *sink, [&](auto& entries) {
        entries.push_back(saved);
        return true;
    }));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(has_line(
        capture,
        line("DEBUG", "rozuz_ovezoz::storage_health", "craft library: not saving — the file couldn't be read")));
    ASSERT_EQ(events("craft:library").size(), 1u);
    EXPECT_EQ(events("craft:library")[0]["entries"][0]["id"], "c1");
    // The player hears of it once, not at every change.
    EXPECT_TRUE(craft::change_craft_store(record().library, *record().health, *sink, [](auto&) { return true; }));
    const std::string warning = line(
        "WARN",
        "rozuz_ovezoz::storage_health",
        "craft library: the file couldn't be read — changes stay in memory and are not saved");
    // Counted over both changes above. The second touched no entry, yet returning true from the
    // callback was enough to publish the library again.
    EXPECT_EQ(std::ranges::count(capture.lines(), warning), 1);

    // Readable again: the save writes the whole list.
    rozuz_ovezoz::locks::write_named(record().library.state, record().library.label)->read_failed = false;
    // The sandbox doesn't have this directory yet; it has to exist before the save below.
    std::filesystem::create_directories(path.parent_path());
    craft::stamp_craft_library_room(record(), *sink, 2, 4); // a dwarf craft takes no room
    // Two events for the two changes made so far, and none added by the stamp.
    EXPECT_EQ(events("craft:library").size(), 2u) << "no stamp, no event";
    EXPECT_TRUE(craft::change_craft_store(record().library, *record().health, *sink, [](auto&) { return true; }));
    // The entry added while the file was unreadable is in it, so a later save makes up for the
    // ones held back. The fields the test didn't set are written too, as null and 0.
    EXPECT_EQ(
        box.read("data/craft/k.library.json"),
        R"({"entries":[{"id":"c1","name":"n","craft":{"kind":"dwarf","category":1,"recipe_id":2,"name":"K"},)"
        R"("repeatCount":null,"createdAt":0}]})");
}

TEST_F(CraftRecorder, leaving_the_character_empties_the_recorder_and_the_state)
{
    teach_recipe_77();
    switches = {false, true};
    // Leaves both a recording and, with repeat on, a pending start behind, so that there is
    // something to empty.
    craft::record_workshop_request(ports, "/main.php?get_id=6&act=5&recid=77&rtype=4");
    auto& context = engine.context;
    // Leaving the character publishes to the engine's own sink and not to the fixture's, so the
    // events have to be read there. It is cleared next to drop what was sent before.
    auto* recording = dynamic_cast<test_support::RecordingSink*>(context.sink.get());
    ASSERT_NE(recording, nullptr);
    recording->clear();
    rozuz_ovezoz::watches::deactivation::deactivate_player(context);
    std::vector<json> state;
    std::vector<json> recorded;
    for (const auto& event : recording->events())
    {
        if (event.name == "craft:state")
        {
            state.push_back(event.payload);
        }
        if (event.name == "craft:recording")
        {
            recorded.push_back(event.payload);
        }
    }
    // Comparing whole lists also checks that the idle state is published exactly once; the same
    // goes for the empty recording below.
    EXPECT_EQ(state, (std::vector<json>{json::parse(R"({"status":"idle","runs":0})")}));
    EXPECT_EQ(recorded, (std::vector<json>{json::parse(R"({"recorded":null,"selection":[]})")}));
    // The start that waited is gone as well. Otherwise the next workshop page could begin a craft
    // of the character just left.
    EXPECT_FALSE(*rozuz_ovezoz::locks::lock_named(record().pending_start, craft::CRAFT_PENDING_START_SLOT));
}

TEST(WorkshopStock, a_workshop_page_zeroes_what_it_no_longer_lists)
{
    namespace inventory = rozuz_ovezoz::plugins::inventory;
    inventory::InventoryRecord record;
    test_support::RecordingSink sink;
    // Clears the sink first, so the result is the number of events this one page caused: 1 for a
    // change, 0 for none.
    const auto page = [&](std::uint32_t code, std::vector<inventory::ResourceRow> rows) {
        sink.clear();
        inventory::update_workshop_stock(record, sink, code, rows, 100);
        return sink.events().size();
    };
    EXPECT_EQ(page(4, {{12, "Ель", 5000}, {15, "Смола", 2000}}), 1u);
    EXPECT_EQ(page(4, {{12, "Ель", 5000}, {15, "Смола", 2000}}), 0u) << "nothing changed";
    EXPECT_EQ(page(2, {{30, "Рыба", 1000}}), 1u);
    EXPECT_EQ(page(4, {{12, "Ель", 4000}}), 1u);
    const auto rows = inventory::read_resource_stock_slot(record).rows;
    // Three rows, because a resource that vanished from its workshop's page is set to 0 and not
    // removed.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].qty, 4000u);
    EXPECT_EQ(rows[1].qty, 0u) << "listed before by workshop 4";
    EXPECT_EQ(rows[2].qty, 1000u) << "another workshop's resource stays";
    // An empty list is still a statement about workshop 4: what it listed before drops to 0. The
    // same page again changes nothing and stays silent.
    EXPECT_EQ(page(4, {}), 1u);
    EXPECT_EQ(inventory::read_resource_stock_slot(record).rows[0].qty, 0u);
    EXPECT_EQ(page(4, {}), 0u);

    // A page without the resource form leaves the stock alone.
    sink.clear();
    // Neither page holds a form that can be read, which is not the same as a form with no
    // resources: taking it for one would zero the workshop's stock.
    rozuz_ovezoz::plugins::craft::on_workshop_resource_page(record, sink, "<html>inventory</html>");
    rozuz_ovezoz::plugins::craft::on_workshop_resource_page(record, sink, "<div id=\"FRES\">broken</div>");
    EXPECT_TRUE(sink.events().empty());
}

} // namespace

} // namespace craft_recorder_test
