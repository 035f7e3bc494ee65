// The mine driver's texts, its state payload and its dig records over fake
// ports; and the driver task's start and end on a closed channel.

#include "rozuz_ovezoz/plugins/mines/walker/driver.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/kinds.hpp"
#include "runtime/channel.hpp"

namespace movement_mine_driver_test
{

namespace
{

namespace mm = rozuz_ovezoz::plugins::mines::walker::driver;
namespace md = ruzad_ived::plugins::mines::driver;
using nlohmann::json;
using namespace std::chrono_literals;

// Collects what the ports are handed, one container per port, in call order. The lambdas of
// fake_ports hold a reference to it, so it has to be declared before the ports and outlive them.
struct Recorded
{
    std::vector<std::pair<std::string, json>> events;
    std::vector<std::pair<std::string, mm::LineMark>> lines;
    std::vector<std::pair<std::string, std::string>> telegram;
    std::vector<json> journal;
    // Counts calls to the statistics port, not findings: a dig with two findings adds one.
    std::size_t stats = 0;
    // Null means the setting is absent and the port answers nullopt; a JSON false is not null, so
    // it reaches the driver as a real answer.
    json shown = nullptr;
};

// Fills the ports that the dig records need and leaves the rest as the struct creates them. A test
// that runs the task adds those itself, partly through quiet_task_ports, and may overwrite these
// afterwards.
mm::MineDriverPorts fake_ports(Recorded& out)
{
    mm::MineDriverPorts ports;
    // The parameter is plain json, which keeps object keys sorted, so payloads recorded here can
    // be compared by value but say nothing about the order of members.
    ports.emit = [&out](std::string_view name, json value) {
        // The name arrives as a view, so it is copied into a string that lasts beyond the call.
        out.events.emplace_back(std::string(name), std::move(value));
    };
    ports.post_chat_line = [&out](std::string_view text, mm::LineMark mark) {
        out.lines.emplace_back(std::string(text), mark);
    };
    ports.player_setting = [&out](std::string_view section, std::string_view key) -> std::optional<json> {
        if (section == "mine" && key == "showResultsInChat" && !out.shown.is_null())
        {
            return out.shown;
        }
        return std::nullopt;
    };
    ports.global_setting = [](std::string_view, std::string_view) -> std::optional<json> {
        return std::nullopt;
    };
    // The returned tile has no "key" member. The key that the find test reads from the tile event
    // is therefore put there by the driver, not by this port.
    ports.record_tile = [](const std::string&, std::span<const mm::DiggFinding> findings, bool found) {
        return std::optional<json>(json{{"finds", found ? 1 : 0}, {"count", findings.size()}});
    };
    ports.append_mine_journal = [&out](const json& line) {
        out.journal.push_back(line);
    };
    ports.update_mine_stats = [&out](std::span<const mm::DiggFinding>) {
        ++out.stats;
    };
    ports.forward_to_telegram = [&out](std::string_view title, std::string_view text) {
        out.telegram.emplace_back(std::string(title), std::string(text));
    };
    // A fixed clock lets the journal line be compared whole, its ts_ms included.
    ports.unix_now_ms = [] {
        return std::uint64_t{1797498000123};
    };
    return ports;
}

// What the task itself needs beyond the records: no captcha at the start, no
// nudge, no deferred actions, and a state slot and notices nobody reads.
void quiet_task_ports(mm::MineDriverPorts& ports)
{
    ports.store_state = [](const rozuz_ovezoz::plugins::mines::view::MineStateView&,
                           rozuz_ovezoz::stores::driver_states::MineState) {
    };
    ports.notify = [](std::string_view, std::string_view) {
    };
    ports.captcha_active = [] {
        return false;
    };
    ports.nudge_allowed = [] {
        return false;
    };
    // An empty optional, not a receiver that is already done: there is nothing for the driver to
    // wait on.
    ports.deferred_barrier = [] {
        return std::optional<rt::OneshotReceiver<std::monostate>>();
    };
}

// A mine cell with a dig button.
ruzad_ived::plugins::mines::parser::MinePage dig_page()
{
    ruzad_ived::plugins::mines::parser::MinePage page;
    page.pg_id = 7;
    page.x = 4;
    page.y = 4;
    page.level = 1;
    page.mine_id = 1;
    // The code "g" is the same one the dig reply hands back in the kept-reading test, so the
    // button stays the same from one dig to the next.
    page.buttons = {ruzad_ived::plugins::mines::parser::make_mine_page_button("digg", "Начать добычу", "g")};
    return page;
}

TEST(MineDriverTexts, the_attempts_ending_follows_the_russian_plural)
{
    // The last two digits decide before the last one: 111 ends in 11 and takes "ок" although its
    // last digit is 1, while 21 takes "ка" and 22 takes "ки". Zero goes with the "ок" group.
    const std::vector<std::pair<std::uint8_t, std::string_view>> cases =
        {{1, "ка"}, {21, "ка"}, {3, "ки"}, {22, "ки"}, {11, "ок"}, {12, "ок"}, {25, "ок"}, {0, "ок"}, {111, "ок"}};
    for (const auto& [attempts, ending] : cases)
    {
        // The cast makes a failure print a number; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(mm::attempts_ending(attempts), ending) << int(attempts);
    }
}

TEST(MineDriverTexts, stop_texts_of_automatic_mining_and_of_the_scan)
{
    // The flag says whether the scan was running. It changes the opening words for a failed
    // inventory opening, while the overweight text is the same either way. The counts 3 and 1 also
    // run the plural ending through the whole sentence.
    const std::vector<std::tuple<md::MineStopReason, bool, std::string>> cases = {
        {md::stop::InventoryOpenFailed{3, "x"},
         false,
         "Авто-добыча остановлена: не удалось открыть инвентарь (3 попытки). Причина: x"},
        {md::stop::InventoryOpenFailed{1, "y"},
         true,
         "Разведка остановлена: не удалось открыть инвентарь (1 попытка). Причина: y"},
        {md::stop::Overweight{}, false, "Добыча остановлена: инвентарь переполнен."},
        {md::stop::Overweight{}, true, "Добыча остановлена: инвентарь переполнен."},
        {md::stop::NoLicence{}, false, "Авто-добыча остановлена: нужна лицензия на добычу."},
        {md::stop::NotInMine{}, true, "Разведка выключена: вы не в шахте."},
        {md::stop::NoPickaxe{},
         false,
         "Авто-добыча остановлена: нет подходящей кирки в инвентаре. Положите кирку и включите авто-добычу заново."},
    };
    for (const auto& [reason, scan, text] : cases)
    {
        EXPECT_EQ(mm::stop_text(reason, scan), text);
    }
}

TEST(MineDriverSettings, the_overweight_margin_is_the_characters_usable_value_then_the_global_one_then_50)
{
    struct Case
    {
        const char* name;
        std::optional<json> own;
        std::optional<json> global;
        std::uint32_t want;
    };

    // Fractions are cut, not rounded: 12.9 gives 12. Zero is a usable value and hides the global
    // 30, but a negative number or a string, even "40", counts as no value and passes the choice
    // on. 1e12 does not fit the result type and ends at its maximum, 4294967295.
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, 50},
        {"the character's", json(12.9), json(30), 12},
        {"a zero counts", json(0), json(30), 0},
        {"a negative one falls to the global", json(-5), json(30), 30},
        {"not a number", json("40"), json(30), 30},
        {"both unusable", json(-1), json(-2), 50},
        {"capped", json(1e12), std::nullopt, 4294967295U},
    };
    for (const Case& c : cases)
    {
        Recorded out;
        auto ports = fake_ports(out);
        // Answers for exactly this section and key, so a driver asking under another name would
        // get nullopt and miss the expected values.
        ports.player_setting = [&c](std::string_view section, std::string_view key) -> std::optional<json> {
            return section == "inventory" && key == "overweightBufferKg" ? c.own : std::nullopt;
        };
        ports.global_setting = [&c](std::string_view section, std::string_view key) -> std::optional<json> {
            return section == "inventory" && key == "overweightBufferKg" ? c.global : std::nullopt;
        };
        EXPECT_EQ(mm::overweight_margin(ports), c.want) << c.name;
    }
}

TEST(MineDriverState, the_wait_counts_a_started_second_and_is_capped)
{
    // One time point serves both arguments, so the results depend on the offsets alone: 1.2 s
    // gives 2, a moment already past gives 0 instead of a negative wait, and 70000 s stops at
    // 65535.
    const auto now = rt::Clock::now();
    EXPECT_EQ(mm::remaining_secs(now + 1200ms, now), 2);
    EXPECT_EQ(mm::remaining_secs(now - 5s, now), 0);
    EXPECT_EQ(mm::remaining_secs(now + 70000s, now), 65535);
}

TEST(MineDriverState, an_idle_walker_without_a_page_publishes_nulls_and_an_empty_journey)
{
    // Nothing is set on the walker. Unknown values must come out as null, but the torch flag stays
    // a plain false and the journey an empty array, so a reader can loop over it without a null
    // check.
    const md::MineWalker walker;
    const json payload = mm::mine_state_json(mm::mine_state_view(walker, std::nullopt));
    EXPECT_EQ(payload["state"], "Idle");
    EXPECT_TRUE(payload["pos"].is_null());
    EXPECT_TRUE(payload["cooldown_secs"].is_null());
    EXPECT_TRUE(payload["goal"].is_null());
    EXPECT_EQ(payload["out_of_torches"], false);
    EXPECT_EQ(payload["journey"], json::array());
    EXPECT_TRUE(payload["step_secs"].is_null());
}

// A step's cost as the walker waits it: the game's cooldown and the margin
// after it, nothing for a step without one.
TEST(MineDriverState, the_step_time_is_the_wait_after_the_last_step)
{
    // The margin is two seconds: 1 becomes 3 and 40 becomes 42. Zero stays 0, with no margin
    // added.
    const std::pair<std::uint16_t, std::uint32_t> cases[] = {{1, 3}, {40, 42}, {0, 0}};
    for (const auto& [cooldown, wait] : cases)
    {
        md::MineWalker walker;
        walker.step_cooldown = cooldown;
        // A cooldown of 0 must show as 0 here, unlike the untouched walker above, whose step_secs
        // is null.
        EXPECT_EQ(mm::mine_state_view(walker, std::nullopt).step_secs, wait) << cooldown;
        // The same table checks the wait itself, so the published step time and the time really
        // waited cannot drift apart.
        EXPECT_EQ(mm::wake_wait(cooldown), std::chrono::seconds(wait)) << cooldown;
    }
}

TEST(MineDriverState, the_state_event_keeps_its_members_in_order)
{
    // The port hands the payload on as built; a port taking a sorted value
    // would put "cooldown_secs" first.
    std::vector<std::string> keys;
    mm::MineDriverPorts ports;
    // Takes ordered_json, which keeps the order of insertion; the keys are gathered in the order
    // the payload was built.
    ports.emit = [&keys](std::string_view, nlohmann::ordered_json value) {
        for (const auto& [key, member] : value.items())
        {
            keys.push_back(key);
        }
    };
    const md::MineWalker walker;
    ports.emit("movement:mine-state", mm::mine_state_json(mm::mine_state_view(walker, std::nullopt)));
    EXPECT_EQ(
        keys,
        (std::vector<std::string>{"state", "pos", "cooldown_secs", "out_of_torches", "goal", "journey", "step_secs"}));
}

TEST(MineDigRecords, a_find_is_logged_journalled_counted_on_its_tile_and_reported)
{
    common::log::ScopedCapture capture;
    Recorded out;
    const auto ports = fake_ports(out);
    const std::vector<mm::DiggFinding> findings = {{.name = "A", .amount = "2"}, {.name = "B", .amount = "1.5"}};
    // The cell reads mine, level, x, y, as the journal payload below shows. Amounts are strings
    // and stay so: "1.5" is passed on unparsed.
    mm::record_dig(ports, mm::MineCell{1, 3, 4, 7}, findings, true);

    bool logged = false;
    for (const auto& line : capture.lines())
    {
        // Looks for a part of the line, so a prefix added by the logger or other lines in the
        // capture do not matter.
        logged = logged || line.find("mine: dug «A (2), B (1.5)»") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    // An ASSERT, because the lines below index into the list. The order counts too: the journal
    // event comes before the tile event.
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_EQ(out.events[0].first, "mine:journal");
    EXPECT_EQ(
        out.events[0].second,
        json::parse(
            R"({"ts_ms":1797498000123,"mine_id":1,"level":3,"x":4,"y":7,"findings":[{"name":"A","amount":"2"},{"name":"B","amount":"1.5"}]})"));
    EXPECT_EQ(out.journal.size(), 1u);
    EXPECT_EQ(out.stats, 1u);
    EXPECT_EQ(out.events[1].first, "mine:tile");
    // The key joins mine, level, x and y with colons, here 1, 3, 4 and 7.
    EXPECT_EQ(out.events[1].second["key"], "1:3:4:7");
    ASSERT_EQ(out.lines.size(), 1u);
    // Mine 1 is written by its name; mine 9 in the next test appears as "рудник 9" instead. The
    // title is part of the chat line, whereas Telegram receives it as a separate argument.
    EXPECT_EQ(out.lines[0].first, "Шахтер: Добыты ресурсы (Подгорный, уровень 3, клетка 4x7): «A» (2), «B» (1.5).");
    EXPECT_EQ(out.lines[0].second, mm::LineMark::Digg);
    ASSERT_EQ(out.telegram.size(), 1u);
    EXPECT_EQ(out.telegram[0].first, "Шахтер");
}

TEST(MineDigRecords, an_empty_dig_is_journalled_without_findings_and_the_chat_line_can_be_switched_off)
{
    Recorded out;
    // Switches off the chat line alone; the Telegram message checked below still goes out.
    out.shown = false;
    const auto ports = fake_ports(out);
    mm::record_dig(ports, mm::MineCell{9, 1, 2, 3}, {}, false);
    // An empty dig still produces both events, so the cell is recorded as dug even though nothing
    // was found.
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_EQ(out.events[0].second["findings"], json::array());
    EXPECT_EQ(out.stats, 0u) << "nothing found changes no statistics";
    EXPECT_TRUE(out.lines.empty());
    ASSERT_EQ(out.telegram.size(), 1u);
    EXPECT_EQ(out.telegram[0].second, "Ничего не найдено (рудник 9, уровень 1, клетка 2x3).");
}

TEST(MineDriverTools, the_tool_in_hand_is_the_first_listed_one_with_an_item_id)
{
    using Slot = ruzad_ived::plugins::inventory::page::inventory_page::SlotEntry;
    const auto slot = [](std::string name, std::string uid) {
        return Slot{.name = std::move(name), .uid = std::move(uid), .vcode = "", .number = std::nullopt};
    };
    // Names are compared whole: the master's pickaxe in the cases below also contains the word for
    // pickaxe, yet does not match.
    const std::vector<std::string> names = {"Тяжелая кирка", "Легкая кирка"};

    struct Case
    {
        std::string name;
        std::vector<Slot> slots;
        std::optional<std::string> uid;
    };

    // A slot that does not match is passed over, not taken as the end of the search: the sword in
    // the first slot still lets "702" be found. A listed tool with an empty id gives no tool at
    // all, not one with an empty uid.
    const std::vector<Case> cases = {
        {"a listed pickaxe in the first slot", {slot("Легкая кирка", "701")}, "701"},
        {"a sword first, the pickaxe second", {slot("Меч", "9"), slot("Тяжелая кирка", "702")}, "702"},
        {"a pickaxe with no item id", {slot("Легкая кирка", "")}, std::nullopt},
        {"an item not on the list", {slot("Кирка Мастера-рудокопа", "5")}, std::nullopt},
        {"empty hands", {}, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto tool = mm::tool_in_hand(c.slots, names);
        EXPECT_EQ(tool ? std::optional<std::string>(tool->uid) : std::nullopt, c.uid) << c.name;
    }
}

TEST(MineDriverTask, starts_and_ends_when_its_channel_closes)
{
    common::log::ScopedCapture capture;
    Recorded out;
    auto ports = fake_ports(out);
    ports.captcha_active = [] {
        return false;
    };
    // The pair holds the sender first and the receiver second. No event is ever sent, so the task
    // needs few ports beyond those of the records.
    auto channel = rt::unbounded_channel<md::MineEvent>();
    auto receiver = std::move(channel.second);
    {
        // The last sender goes: the channel is closed.
        auto gone = std::move(channel.first);
    }
    // Runs on the test's own thread and returns when the task ends, so the captured lines can be
    // read afterwards without waiting.
    mm::run_mine_driver(std::move(ports), std::move(receiver));
    std::vector<std::string> mine_lines;
    for (const auto& line : capture.lines())
    {
        if (line.find("mine driver") != std::string::npos)
        {
            mine_lines.push_back(line);
        }
    }
    // Exactly two lines: anything else the driver logged under its name between start and exit
    // would fail here.
    ASSERT_EQ(mine_lines.size(), 2u);
    EXPECT_NE(mine_lines[0].find("mine driver started"), std::string::npos);
    EXPECT_NE(mine_lines[1].find("mine driver: channel closed, exiting"), std::string::npos);
}

// A weight reading kept from a fetch a moment ago is handed out again as a
// reply that has come: what waits on the channel goes first. Here automatic
// mining is switched off by then, so the heavier margin stops nothing.
TEST(MineDriverTask, a_kept_weight_reading_waits_behind_the_channel)
{
    namespace mk = rozuz_ovezoz::plugins::mines::kinds;
    namespace ik = rozuz_ovezoz::plugins::inventory::kinds;
    Recorded out;
    auto ports = fake_ports(out);
    auto channel = rt::unbounded_channel<md::MineEvent>();
    // Held in an optional so that a port can destroy the last sender in the middle of the run and
    // thereby close the channel.
    std::optional<rt::Sender<md::MineEvent>> sender = std::move(channel.first);

    const auto page = dig_page();

    // The ports read this by reference, so a later change takes effect at the next lookup. With 0
    // a reading of 90 against 100 fits; with 50 it would count as 140 and stop the mining.
    json margin = 0;
    std::size_t digs = 0;
    std::size_t fetches = 0;
    std::vector<std::string> saved;
    ports.player_setting = [&margin](std::string_view section, std::string_view key) -> std::optional<json> {
        if (section == "mine" && key == "stopOnOverweight")
        {
            return json(true);
        }
        if (section == "inventory" && key == "overweightBufferKg")
        {
            return margin;
        }
        return std::nullopt;
    };
    // Answers inside the call, so the reply is already there when enqueue returns. An action of
    // another kind is accepted and dropped without an answer.
    ports.enqueue = [&](rozuz_ovezoz::action_queue::ActionBox box) -> std::expected<void, std::string> {
        rozuz_ovezoz::action_queue::QueuedAction action = std::move(box);
        if (auto* dig = std::get_if<mk::MineDigg>(&action))
        {
            ++digs;
            (void)dig->reply.send(ruzad_ived::plugins::mines::ajax::MineAjaxOutcome{
                .button_vcodes = {"g"},
                .reply = ruzad_ived::plugins::mines::ajax::Digg{"Обнаружены ресурсы: Руда (1).", 0}});
        }
        else if (auto* fetch = std::get_if<ik::FetchInventoryWeight>(&action))
        {
            // The page sent from this branch is what leads to the second dig, so the test relies
            // on the first weighing really going through the queue.
            ++fetches;
            (void)fetch->reply.send(ik::InventoryMass{90, 100});
            // The next page starts the second dig.
            (void)sender->send(md::event::Page{page});
        }
        return {};
    };
    // Replaces the recording port and so has to keep out.stats counting itself; the second call
    // marks the second dig.
    ports.update_mine_stats = [&](std::span<const mm::DiggFinding>) {
        if (++out.stats == 2)
        {
            // During the second dig's records: automatic mining goes off on
            // the channel, and the channel closes behind it.
            margin = 50;
            (void)sender->send(md::event::SetAutoMine{false});
            // Must follow the send above, which uses the same optional. From here on the fetch
            // branch of enqueue may not run again, for it sends through this sender too.
            sender.reset();
        }
    };
    ports.save_setting =
        [&saved](std::string_view section, std::string_view key, json value) -> std::expected<void, std::string> {
        // Any setting the driver saved during the run would leave an entry here; the list is
        // expected to stay empty.
        saved.push_back(std::string(section) + "." + std::string(key) + "=" + value.dump());
        return {};
    };
    quiet_task_ports(ports);

    // Both events are queued before the task starts, the page ahead of the switch, so the cell is
    // known when automatic mining goes on.
    ASSERT_TRUE(sender->send(md::event::Page{page}));
    ASSERT_TRUE(sender->send(md::event::SetAutoMine{true}));
    mm::run_mine_driver(std::move(ports), std::move(channel.second));

    EXPECT_EQ(digs, 2u);
    EXPECT_EQ(fetches, 1u) << "the second reading is the kept one";
    EXPECT_EQ(saved, std::vector<std::string>{});
    for (const auto& [text, mark] : out.lines)
    {
        // Checks the text, not the number of lines, since the digs may post their own results into
        // the same list.
        EXPECT_EQ(text.find("инвентарь переполнен"), std::string::npos) << text;
    }
}

// A dig whose send failed leaves its reply dropped unanswered: the walker is
// not told, so it neither fails the dig nor sends it again. The engine stops
// right after, and the stop is only seen once nothing else is ready.
TEST(MineDriverTask, a_reply_dropped_unanswered_tells_the_walker_nothing)
{
    namespace mk = rozuz_ovezoz::plugins::mines::kinds;
    Recorded out;
    auto ports = fake_ports(out);
    quiet_task_ports(ports);
    std::vector<std::string> notices;
    // Set after quiet_task_ports, which would otherwise replace it with the silent one.
    ports.notify = [&notices](std::string_view title, std::string_view body) {
        notices.push_back(std::string(title) + ": " + std::string(body));
    };
    ports.save_setting = [](std::string_view, std::string_view, json) -> std::expected<void, std::string> {
        return {};
    };
    rt::StopSource engine_stop;
    // The token has to be in place before the ports are moved into the driver.
    ports.stop = engine_stop.get_token();
    std::size_t sends = 0;
    ports.enqueue = [&](rozuz_ovezoz::action_queue::ActionBox box) -> std::expected<void, std::string> {
        rozuz_ovezoz::action_queue::QueuedAction action = std::move(box);
        ++sends;
        EXPECT_TRUE(std::holds_alternative<mk::MineDigg>(action));
        // Requested from within the failing send, so the stop is already pending when the driver
        // gets the error back.
        engine_stop.request_stop();
        // Returning destroys the local action and with it the reply's sending end, which is how
        // the reply comes to be dropped unanswered.
        return std::unexpected(std::string("queue closed"));
    };
    // The sender stays alive in the pair until the test ends, so the channel does not close during
    // the run and the stop request is what ends the task.
    auto channel = rt::unbounded_channel<md::MineEvent>();
    const auto page = dig_page();
    ASSERT_TRUE(channel.first.send(md::event::Page{page}));
    ASSERT_TRUE(channel.first.send(md::event::SetAutoMine{true}));

    common::log::ScopedCapture capture;
    mm::run_mine_driver(std::move(ports), std::move(channel.second));

    // A second attempt at the dig would raise this to 2; a dig reported as failed would show in
    // the chat lines or the notices checked next.
    EXPECT_EQ(sends, 1u);
    EXPECT_EQ(out.lines, (std::vector<std::pair<std::string, mm::LineMark>>{}));
    EXPECT_EQ(notices, std::vector<std::string>{});
    bool logged = false;
    for (const auto& line : capture.lines())
    {
        // The failure is not lost: the error text returned by enqueue stands at the end of the log
        // line.
        logged = logged || line.find("mine driver: digg enqueue failed: queue closed") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

} // namespace

} // namespace movement_mine_driver_test
