// The hunt's page callbacks: the carve tally of one fight and its summary
// line, the doubled carve of the master's knife, a repeated or reshown page
// counted once, the resource stock before and after its first scan, the
// after-fight scan, and the hunt events fed to the driver.

#include "rozuz_ovezoz/plugins/hunt/pages.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"

namespace pages_test
{

namespace
{

namespace hu = rozuz_ovezoz::plugins::hunt;
namespace inv = rozuz_ovezoz::plugins::inventory;
namespace je = rozuz_ovezoz::plugins::hunt::journal::event;

const std::string HIDE = "Шкура волка";

// A battle page as the game sends it (windows-1251).
std::string battle(std::string_view fight_id, std::vector<std::string> lines, std::string_view worn = "Шлем")
{
    // The array opens with a plain number and each log line follows after a comma, so an empty
    // list still gives a well-formed "[2]".
    std::string logs = "[2";
    for (const auto& line : lines)
    {
        logs += ", " + line;
    }
    logs += "]";
    // The fight id is the ninth element of fight_ty, and the worn item's name stands between the
    // colons of the slots_ow entry. The page is assembled as UTF-8 and converted as a whole at the
    // end, so names passed in must not be encoded already.
    return common::cp1251::encode(
        "<script>var fight_ty = [0, 0, 0, 0, 2, \"\", \"\", \"\", \"" + std::string(fight_id) +
        "\", []];\nvar logs = " + logs + ";\nvar slots_ow = [0, \"k.gif:" + std::string(worn) + ":1\"];\n</script>");
}

// One log entry holding a time, an item id and a name. It carries no quantity; the tests expect
// that to depend on the knife worn on the same page.
std::string carve_line(std::string_view time, std::uint32_t id, std::string_view name)
{
    return "[[0, \"" + std::string(time) + "\"], \"Разделано: \", [8, " + std::to_string(id) + ", \"" +
           std::string(name) + "\"]]";
}

// Replaces the ports with recorders: each callback stores its argument or bumps a counter, and the
// tests read the members afterwards. The callbacks capture this, so the ports must not outlive the
// fixture.
class HuntPages : public ::testing::Test
{
protected:
    HuntPages()
    {
        state->show_results.store(true);
        ports.feed = [this](const hu::HuntEvent& event) -> std::expected<void, std::string> {
            sent.push_back(event);
            return {};
        };
        // The state, inventory and sink are shared with the ports, so a test sees the changes the
        // callbacks make and can alter a flag between two pages.
        ports.state = state;
        ports.inventory = inventory;
        ports.sink = sink;
        ports.journal = [this](const rozuz_ovezoz::plugins::hunt::journal::HuntJournalEntry& entry) {
            journal.push_back(entry);
        };
        ports.post_line = [this](std::string text) {
            lines.push_back(std::move(text));
        };
        ports.start_scan = [this] {
            ++scans;
        };
        // A fixed clock, so the time stamped on the journal entries can be compared exactly.
        ports.now_ms = [] {
            return std::uint64_t{777};
        };
    }

    // Puts the stock in the state a finished scan leaves, observed at 100, then clears the sink so
    // that later checks see only the events of the page callbacks. An empty list still counts as a
    // scan.
    void scanned(std::vector<inv::ResourceRow> rows)
    {
        inv::write_resource_stock_slot(*inventory, *sink, rows, 100);
        sink->clear();
    }

    // The kinds of the events the driver was fed.
    std::vector<std::string> fed()
    {
        std::vector<std::string> out;
        // Takes the events out while reading them, so each call reports only what was fed since
        // the previous one.
        for (const auto& event : std::exchange(sent, {}))
        {
            // Indexed by the variant's alternative number, so the names must stay in the order of
            // HuntEvent's alternatives. An alternative added in the middle would shift the labels,
            // and one added at the end would read past the array.
            constexpr std::string_view names[] = {"Config", "WornObserved", "Recheck", "Carved", "CarveAnswer"};
            out.emplace_back(names[event.index()]);
        }
        return out;
    }

    std::shared_ptr<hu::HuntState> state = std::make_shared<hu::HuntState>();
    std::shared_ptr<inv::InventoryRecord> inventory = std::make_shared<inv::InventoryRecord>();
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    std::vector<hu::HuntEvent> sent;
    hu::PagePorts ports;
    std::vector<rozuz_ovezoz::plugins::hunt::journal::HuntJournalEntry> journal;
    std::vector<std::string> lines;
    int scans = 0;
    common::log::ScopedCapture capture;
};

TEST_F(HuntPages, two_carves_of_one_item_make_one_row_and_two_entries)
{
    struct Case
    {
        std::string worn;
        std::uint32_t multiplier;
        std::string summary;
    };

    // A carve adds 100 stock units times the multiplier, and the summary shows units divided by
    // 1000. With the master's knife two carves add 2 * 200 = 400, so 1000 becomes 1400 and reads
    // as 1.4 +0.4.
    const Case cases[] = {
        {"Шлем", 1, "Разделка: «Шкура волка» 1.2 +0.2"},
        {"Нож Мастера-охотника", 2, "Разделка: «Шкура волка» 1.4 +0.4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.worn);
        scanned({{.id = 55, .name = HIDE, .qty = 1000}});
        journal.clear();
        lines.clear();
        // Both cases use the same carve lines, so each needs its own fight id; under a shared one
        // the second case's lines would count as already seen.
        const std::string fight = "F" + std::to_string(c.multiplier);
        hu::on_hunt_battle_page(
            ports,
            battle(fight, {carve_line("12:05", 55, HIDE), carve_line("12:06", 55, HIDE)}, c.worn));
        ASSERT_EQ(journal.size(), 2u);
        for (const auto& entry : journal)
        {
            const auto& butchered = std::get<je::Butchered>(entry.event);
            EXPECT_EQ(butchered.qty, c.multiplier);
            EXPECT_EQ(butchered.item_id, 55u);
            EXPECT_EQ(entry.ts_ms, 777u);
        }
        EXPECT_EQ(std::get<je::Butchered>(journal[0].event).time, "12:05");
        // The tally is held back while the battle is on screen, and the summary is posted only
        // when another page opens.
        EXPECT_TRUE(lines.empty());
        hu::on_hunt_other_page(ports, "map");
        EXPECT_EQ(lines, std::vector<std::string>{c.summary});
        // Two carves on one page feed a single Carved event, and leaving the battle feeds the
        // Recheck.
        EXPECT_EQ(fed(), (std::vector<std::string>{"WornObserved", "Carved", "Recheck"}));
        EXPECT_EQ(inv::read_resource_stock_slot(*inventory).rows.front().qty, 1000 + 200 * c.multiplier);
    }
    const auto logs = capture.lines();
    // Two carves in each of the two cases make four. The comparison is on whole log lines, so the
    // text must be the same with and without the doubled quantity.
    EXPECT_EQ(std::ranges::count(logs, "INFO rozuz_ovezoz::plugins::hunt: hunt: butchered «Шкура волка»"), 4);
}

TEST_F(HuntPages, a_page_shown_again_counts_nothing_twice)
{
    scanned({});
    const std::string first = battle("F1", {carve_line("12:05", 55, HIDE)});
    hu::on_hunt_battle_page(ports, first);
    // The very same body: only the flag is set.
    state->on_battle_page.store(false);
    hu::on_hunt_battle_page(ports, first);
    EXPECT_TRUE(state->on_battle_page.load());
    // One event of each kind for two calls: the repeated body fed nothing.
    EXPECT_EQ(fed(), (std::vector<std::string>{"WornObserved", "Carved"}));
    // A changed page that shows the same log line again, and a new one.
    hu::on_hunt_battle_page(ports, battle("F1", {carve_line("12:05", 55, HIDE), carve_line("12:07", 9, "Клык")}));
    EXPECT_EQ(journal.size(), 2u);
    // The same line after a visit to another page (the tally was summed up)
    // still counts once.
    hu::on_hunt_other_page(ports, "inventory");
    // The different worn item changes the body, so the page cannot be skipped as identical. The
    // carve lines must then be recognised one by one, even though the tally they belonged to has
    // already been posted.
    hu::on_hunt_battle_page(
        ports,
        battle("F1", {carve_line("12:05", 55, HIDE), carve_line("12:07", 9, "Клык")}, "Пояс"));
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_EQ(lines, std::vector<std::string>{"Разделка: «Шкура волка» 0.1 +0.1, «Клык» 0.1 +0.1"});
    // In another fight the same line is a new carve.
    hu::on_hunt_battle_page(ports, battle("F2", {carve_line("12:05", 55, HIDE)}));
    EXPECT_EQ(journal.size(), 3u);
}

// Identical lines can only be told apart by how many there are. A page adds a line only as often
// as it shows it beyond the highest number seen so far in the fight: two, then two, then three
// copies add 2, 0 and 1.
TEST_F(HuntPages, identical_carve_lines_of_one_page_each_count_and_a_later_page_adds_only_the_new_ones)
{
    scanned({{.id = 55, .name = HIDE, .qty = 1000}});
    const std::string same = carve_line("12:05", 55, HIDE);

    struct Page
    {
        // The pages run in order against the same fixture, so entries and stock are running totals
        // and a case cannot be moved on its own.
        std::vector<std::string> lines;
        // Journal entries and stock after the page.
        std::size_t entries;
        std::uint32_t stock;
    };

    const Page pages[] = {
        {{same, same}, 2, 1200},
        // The same two lines again, beside another change: nothing new.
        {{same, same, carve_line("12:06", 9, "Клык")}, 3, 1200},
        // A third carve in the same minute.
        {{same, same, same, carve_line("12:06", 9, "Клык")}, 4, 1300},
        // A page that shows fewer of them takes nothing back.
        {{same}, 4, 1300},
    };
    for (const Page& page : pages)
    {
        SCOPED_TRACE(page.entries);
        hu::on_hunt_battle_page(ports, battle("F1", page.lines));
        EXPECT_EQ(journal.size(), page.entries);
        const auto rows = inv::read_resource_stock_slot(*inventory).rows;
        // The second item gets a row of its own, so the hide is looked up by id instead of by
        // position.
        const auto hide = std::ranges::find(rows, 55u, &inv::ResourceRow::id);
        ASSERT_NE(hide, rows.end());
        EXPECT_EQ(hide->qty, page.stock);
    }
    hu::on_hunt_other_page(ports, "map");
    EXPECT_EQ(lines, std::vector<std::string>{"Разделка: «Шкура волка» 1.3 +0.3, «Клык» 0.1 +0.1"});
}

TEST_F(HuntPages, a_new_fight_id_posts_the_old_fights_summary_at_once)
{
    scanned({});
    hu::on_hunt_battle_page(ports, battle("F1", {carve_line("12:05", 55, HIDE)}));
    // A page without a fight id keeps adding to the current tally.
    hu::on_hunt_battle_page(ports, battle("", {carve_line("12:06", 55, HIDE)}));
    EXPECT_TRUE(lines.empty());
    // The change of fight id alone must post the old summary, with no other page in between. It
    // reads 0.2 because the carve from the page without an id was added to the first fight.
    hu::on_hunt_battle_page(ports, battle("F2", {carve_line("13:00", 9, "Клык")}));
    EXPECT_EQ(lines, std::vector<std::string>{"Разделка: «Шкура волка» 0.2 +0.2"});
    hu::on_hunt_other_page(ports, "login");
    EXPECT_EQ(lines.back(), "Разделка: «Клык» 0.1 +0.1");
    // Nothing carved since: no line.
    hu::on_hunt_other_page(ports, "map");
    EXPECT_EQ(lines.size(), 2u);
}

// The stock is never scanned at the start here, so its total is unknown. The summary then shows a
// question mark for the total but still gives the gain of 0.1, and one scan is requested.
TEST_F(HuntPages, before_the_first_scan_the_stock_is_left_alone_and_a_scan_starts)
{
    hu::on_hunt_battle_page(ports, battle("F1", {carve_line("12:05", 55, HIDE)}));
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(inv::read_resource_stock_slot(*inventory).rows.empty());
    EXPECT_TRUE(sink->events().empty());
    hu::on_hunt_other_page(ports, "map");
    EXPECT_EQ(lines, std::vector<std::string>{"Разделка: «Шкура волка» ? +0.1"});

    // With the summaries off, nothing is posted and no scan starts.
    state->show_results.store(false);
    // A new fight id makes this a fresh carve, so it is the switched-off flag, and not a repeated
    // line, that keeps the scan count at 1.
    hu::on_hunt_battle_page(ports, battle("F2", {carve_line("12:05", 55, HIDE)}));
    hu::on_hunt_other_page(ports, "map");
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(lines.size(), 1u);

    // Once scanned, a new item gets a row and the stock is published.
    state->show_results.store(true);
    // A scan that found nothing still makes the stock known: the carve below creates a row holding
    // 100, and no further scan is requested.
    scanned({});
    hu::on_hunt_battle_page(ports, battle("F3", {carve_line("12:05", 55, HIDE)}));
    EXPECT_EQ(scans, 1);
    const auto rows = inv::read_resource_stock_slot(*inventory).rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, HIDE);
    EXPECT_EQ(rows[0].qty, 100u);
    // The helper cleared the sink, so this single event comes from the carve itself.
    ASSERT_EQ(sink->events().size(), 1u);
    EXPECT_EQ(sink->events()[0].name, "inventory:resources");
}

TEST(HuntStock, a_carve_saturates_its_row)
{
    inv::InventoryRecord record;
    test_support::RecordingSink sink;
    // 4294967200 + 200 is above the 32-bit maximum of 4294967295. Wrapping would leave 104, so the
    // sum has to stop at the maximum.
    inv::write_resource_stock_slot(record, sink, {{.id = 1, .name = "Мясо", .qty = 4294967200U}}, 5);
    const auto added = hu::add_carve_to_stock(record, sink, 1, "Мясо", 200, 9);
    EXPECT_TRUE(added.known);
    EXPECT_EQ(added.qty, 4294967295U);
    // The row's carve also moves the observation time from 5 to 9, even though the quantity was
    // capped.
    EXPECT_EQ(inv::read_resource_stock_slot(record).observed_at, 9u);
}

TEST(HuntCarveAnswer, names_the_worn_items_only_when_the_answer_shows_them)
{
    const std::string battle_answer = battle("F1", {}, "Охотничий Нож");
    const auto shown = hu::carve_answer(battle_answer);
    // The hash is taken over the raw encoded page, while the worn names come back as UTF-8.
    EXPECT_EQ(shown.hash, hu::battle_body_hash(battle_answer));
    EXPECT_EQ(shown.worn, std::optional(std::vector<std::string>{"Охотничий Нож"}));
    // An answer that shows no worn items gives no list at all, which differs from a list with
    // nothing in it.
    EXPECT_EQ(hu::carve_answer("<html>карта</html>").worn, std::nullopt);
}

TEST(HuntMessages, go_through_the_channel_as_json_and_back)
{
    // The edge values are here on purpose: an empty worn list must not turn into a missing one,
    // and the largest 64-bit hash must survive without passing through a signed or floating-point
    // number.
    const std::vector<hu::HuntEvent> events = {
        hu::event::Config{{.knives = {"Нож"}, .auto_hunt = true, .auto_equip_knife = false}},
        hu::event::WornObserved{{"Шлем", "Нож"}},
        hu::event::WornObserved{{}},
        hu::event::Recheck{},
        hu::event::Carved{},
        hu::event::CarveAnswer{.hash = 18446744073709551615ULL, .worn = std::vector<std::string>{"Нож"}},
        hu::event::CarveAnswer{.hash = 0, .worn = std::nullopt},
    };
    for (const auto& event : events)
    {
        const auto message = hu::hunt_event_json(event);
        EXPECT_EQ(hu::read_hunt_event(message), std::optional(event)) << message.dump();
    }
    // The settings push's own form.
    EXPECT_TRUE(hu::read_hunt_event(nlohmann::json::parse(
        R"({"Config":{"knives":[],"auto_hunt":false,"auto_equip_knife":false,"show_results_in_chat":true,"stop_on_overweight":false}})")));
    // Each message must be refused and not partly read: an unlisted name, a config with fields
    // missing, a number where a name belongs, an object with two keys, a negative hash, and a bare
    // number.
    for (const char* bad :
         {R"("Stop")",
          R"({"Config":{"knives":[]}})",
          R"({"WornObserved":[1]})",
          R"({"A":1,"B":2})",
          R"({"CarveAnswer":{"hash":-1,"worn":null}})",
          "5"})
    {
        EXPECT_FALSE(hu::read_hunt_event(nlohmann::json::parse(bad))) << bad;
    }
}

TEST(HuntBodyHash, covers_the_length_and_the_bytes)
{
    // The second text is one zero byte. It is built with an explicit count because a plain literal
    // would end at that byte and give an empty string, leaving nothing to tell apart.
    EXPECT_NE(hu::battle_body_hash(""), hu::battle_body_hash(std::string(1, '\0')));
    EXPECT_NE(hu::battle_body_hash("ab"), hu::battle_body_hash("ba"));
    EXPECT_EQ(hu::battle_body_hash("page"), hu::battle_body_hash("page"));
}

} // namespace

} // namespace pages_test
