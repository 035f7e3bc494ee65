// The hunt driver: its transition rules over a table, the equip retries to
// the stall, a refused enqueue that stores no reply, the throttled
// weight check and the overweight stop, the published status, and the task
// loop's end.

#include "rozuz_ovezoz/plugins/hunt/driver.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"

namespace hunt_driver_test
{

namespace
{

namespace hu = rozuz_ovezoz::plugins::hunt;
namespace st = hu::status;
namespace aq = rozuz_ovezoz::action_queue;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace inventory_kinds = rozuz_ovezoz::plugins::inventory::kinds;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace je = rozuz_ovezoz::plugins::hunt::journal::event;
using ruzad_ived::plugins::hunt::HuntSettings;

// The driver is tested at three levels: the transition function over a table, a HuntDriver over
// recording ports on the test's own thread, and run_hunt_driver on a thread fed by a channel.
// Switching hunting on asks for the worn slots; that reply leads to Ready, to an equip or to a
// state without a knife, and the equip's reply leads to Ready, a one-minute deferral or Stalled.
// Most replies are handed in directly, while the weight and loop tests answer through the oneshot
// sender kept from the queued action. Time is a number the tests set, so no deferral is waited
// out.
const std::string KNIFE = "Малый Разделочный Нож";

// Matches a part of a line, so callers need not give the level or any other prefix.
bool logged(const common::log::ScopedCapture& capture, std::string_view text)
{
    const auto lines = capture.lines();
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Everything is on and one knife is listed; the tests vary only the auto-equip flag and the knife
// list.
HuntSettings on(bool equip = true, std::vector<std::string> knives = {KNIFE})
{
    return {
        .knives = std::move(knives),
        .auto_hunt = true,
        .auto_equip_knife = equip,
        .show_results_in_chat = true,
        .stop_on_overweight = true};
}

// Differs from on() in auto_hunt alone, so a change of status can come from nothing else.
HuntSettings off()
{
    HuntSettings out = on();
    out.auto_hunt = false;
    return out;
}

// A successful slots reply. An empty list is a valid one and means nothing is worn, unlike the
// failed reply below.
hu::reply::Slots worn(std::vector<std::string> names)
{
    return {std::move(names)};
}

// The failed form of the same reply; the transition must not read it as "no knife worn".
hu::reply::Slots slots_error()
{
    return {std::unexpected(std::string("нет ответа"))};
}

// The kinds of a transition's actions, for the table.
std::vector<std::string> kinds(const std::vector<hu::HuntAction>& actions)
{
    // Actions become short texts so that a whole list compares with == and a failed row prints
    // readably. Their order is kept and checked.
    std::vector<std::string> out;
    for (const auto& action : actions)
    {
        if (const auto* journal = std::get_if<hu::act::Journal>(&action))
        {
            out.push_back("journal " + std::string(rozuz_ovezoz::plugins::hunt::journal::kind_name(journal->event)));
        }
        else if (std::holds_alternative<hu::act::FetchSelfSlots>(action))
        {
            out.emplace_back("slots");
        }
        else if (std::holds_alternative<hu::act::Equip>(action))
        {
            out.emplace_back("equip");
        }
        else if (const auto* line = std::get_if<hu::act::ChatLine>(&action))
        {
            // Urgency and full wording are both kept, so the table pins the exact text a player
            // sees.
            out.push_back((line->urgent ? "alert " : "line ") + line->text);
        }
        else if (std::holds_alternative<hu::act::NoKnifeNotice>(action))
        {
            out.emplace_back("notice");
        }
        else
        {
            // Takes whatever is left. A new kind of action needs its own branch above, or the
            // table reads it as an overweight stop.
            out.emplace_back("overweight stop");
        }
    }
    return out;
}

TEST(HuntTransition, follows_the_rules_per_input_and_status)
{
    // The numbers set the table's limits. A deferral started at 1000 ends at 1000 + 60000 = 61000.
    // With a margin of 50, a weight of 960 out of 1000 leaves 40 and stops the hunt, while 949
    // leaves 51 and does not.
    const hu::HuntFacts free{.blocked = false, .margin_kg = 50, .now_ms = 1000};
    const hu::HuntFacts blocked{.blocked = true, .margin_kg = 50, .now_ms = 1000};
    // The reason decides how a check that finds no knife ends. When blocked, Enable gives NoKnife
    // with a journal entry, Recovery gives NoKnife silently, and Retry gives a new deferral with
    // its count unchanged.
    const hu::HuntStatus enable = st::Verifying{st::reason::Enable{}};
    const hu::HuntStatus recovery = st::Verifying{st::reason::Recovery{}};
    // Carries the number of failures so far; the equip that follows takes it over, as the row "no
    // knife on retry, equip" shows.
    const hu::HuntStatus retry1 = st::Verifying{st::reason::Retry{1}};
    const hu::HuntStatus equipping = st::Equipping{{KNIFE}, 0};

    // One row is one call: the status before, the settings in force, the input and the facts, then
    // the status and actions expected. A Config input carries its settings as well, so those rows
    // give them twice.
    struct Case
    {
        std::string name;
        hu::HuntStatus before;
        HuntSettings settings;
        hu::HuntInput input;
        hu::HuntFacts facts;
        hu::HuntStatus after;
        std::vector<std::string> actions;
    };

    // Some rows hold rules that are easy to miss. Enabling is journaled only when coming from Off;
    // a repeated push just checks the slots again. A deferral of 1000 is over at 1000, one of 1001
    // is not. A worn "охотничий нож" counts although only KNIFE is listed. A failure with two
    // retries behind it stalls instead of deferring. A maximum of 0 never stops the hunt, but a
    // maximum of 40 stops it even with an empty bag, being below the margin.
    const std::vector<Case> cases = {
        {"switched on", st::Off{}, on(), hu::event::Config{on()}, free, enable, {"journal enabled", "slots"}},
        {"pushed again while ready", st::Ready{}, on(), hu::event::Config{on()}, free, enable, {"slots"}},
        {"pushed again while equipping", equipping, on(), hu::event::Config{on()}, free, enable, {"slots"}},
        {"off stays off", st::Off{}, off(), hu::event::Config{off()}, free, st::Off{}, {}},
        {"switched off", st::Stalled{}, off(), hu::event::Config{off()}, free, st::Off{}, {"journal disabled"}},
        {"knife seen while stalled", st::Stalled{}, on(), hu::event::WornObserved{{KNIFE}}, free, st::Ready{}, {}},
        {"knife seen while deferred",
         st::Deferred{9, 1},
         on(),
         hu::event::WornObserved{{KNIFE}},
         free,
         st::Ready{},
         {}},
        {"knife lost", st::Ready{}, on(), hu::event::WornObserved{{"Шлем"}}, free, st::NoKnife{}, {}},
        {"empty worn list", st::Ready{}, on(), hu::event::WornObserved{{}}, free, st::NoKnife{}, {}},
        {"worn ignored while verifying", enable, on(), hu::event::WornObserved{{KNIFE}}, free, enable, {}},
        {"worn ignored while off", st::Off{}, on(), hu::event::WornObserved{{KNIFE}}, free, st::Off{}, {}},
        {"recheck from no knife", st::NoKnife{}, on(), hu::event::Recheck{}, free, recovery, {"slots"}},
        {"recheck without auto-equip", st::NoKnife{}, on(false), hu::event::Recheck{}, free, st::NoKnife{}, {}},
        {"recheck after the deferral", st::Deferred{1000, 1}, on(), hu::event::Recheck{}, free, retry1, {"slots"}},
        {"recheck before the deferral ends",
         st::Deferred{1001, 1},
         on(),
         hu::event::Recheck{},
         free,
         st::Deferred{1001, 1},
         {}},
        {"deferral without auto-equip",
         st::Deferred{5, 1},
         on(false),
         hu::event::Recheck{},
         free,
         st::Deferred{5, 1},
         {}},
        {"knife worn", enable, on(), worn({"Шлем", "охотничий нож"}), free, st::Ready{}, {}},
        {"no knife, equip", enable, on(), worn({}), free, equipping, {"equip"}},
        {"no knife on retry, equip", retry1, on(), worn({}), free, st::Equipping{{KNIFE}, 1}, {"equip"}},
        {"no knife, blocked", enable, on(), worn({}), blocked, st::NoKnife{}, {"journal refused-no-knife"}},
        {"no knives listed", enable, on(true, {}), worn({}), free, st::Stalled{}, {"journal refused-no-knife"}},
        {"no auto-equip", enable, on(false), worn({}), free, st::Stalled{}, {"journal refused-no-knife"}},
        {"recovery blocked", recovery, on(), worn({}), blocked, st::NoKnife{}, {}},
        {"recovery without auto-equip", recovery, on(false), worn({}), free, st::Stalled{}, {}},
        {"retry blocked", retry1, on(), worn({}), blocked, st::Deferred{61000, 1}, {}},
        {"retry without auto-equip", retry1, on(false), worn({}), free, st::Stalled{}, {}},
        {"slots error on retry", retry1, on(), slots_error(), free, st::Deferred{61000, 1}, {}},
        {"slots error on enable", enable, on(), slots_error(), free, st::NoKnife{}, {}},
        {"slots reply out of turn", st::Ready{}, on(), worn({}), free, st::Ready{}, {}},
        {"equipped",
         equipping,
         on(),
         hu::reply::Equip{complects_kinds::EquipPutOn{KNIFE, "7"}},
         free,
         st::Ready{},
         {"journal knife-replaced", "line Надет разделочный нож: " + KNIFE}},
        {"already worn",
         equipping,
         on(),
         hu::reply::Equip{complects_kinds::EquipWorn{KNIFE}},
         free,
         st::Ready{},
         {"journal knife-replaced", "line Надет разделочный нож: " + KNIFE}},
        {"none carried",
         equipping,
         on(),
         hu::reply::Equip{complects_kinds::EquipNoneCarried{}},
         free,
         st::Stalled{},
         {"journal equip-failed", "alert Не удалось надеть разделочный нож — авто-охота без ножа", "notice"}},
        {"a fight broke in",
         equipping,
         on(),
         hu::reply::Equip{complects_kinds::EquipBattle{}},
         free,
         st::Deferred{61000, 1},
         {"journal equip-failed", "alert Не удалось надеть разделочный нож (временная ошибка) — повторю через минуту"}},
        {"third temporary failure",
         st::Equipping{{KNIFE}, 2},
         on(),
         hu::reply::Equip{complects_kinds::EquipError{"нет"}},
         free,
         st::Stalled{},
         {"journal equip-failed", "alert Не удалось надеть разделочный нож — авто-охота без ножа", "notice"}},
        {"equip reply out of turn",
         enable,
         on(),
         hu::reply::Equip{complects_kinds::EquipPutOn{KNIFE, "7"}},
         free,
         enable,
         {}},
        {"carved", st::Ready{}, on(), hu::event::Carved{}, free, st::Ready{}, {}},
        {"overweight",
         st::Ready{},
         on(),
         hu::reply::Weight{std::pair{960.0, 1000.0}},
         free,
         st::Off{},
         {"overweight stop"}},
        {"under the margin", st::Ready{}, on(), hu::reply::Weight{std::pair{949.0, 1000.0}}, free, st::Ready{}, {}},
        {"max 0 never stops", st::Ready{}, on(), hu::reply::Weight{std::pair{5.0, 0.0}}, free, st::Ready{}, {}},
        {"max under the margin",
         st::Ready{},
         on(),
         hu::reply::Weight{std::pair{0.0, 40.0}},
         free,
         st::Off{},
         {"overweight stop"}},
        {"weight error",
         st::Ready{},
         on(),
         hu::reply::Weight{std::unexpected(std::string("x"))},
         free,
         st::Ready{},
         {}},
    };
    for (const Case& c : cases)
    {
        const auto got = hu::hunt_transition(c.before, c.settings, c.input, c.facts);
        // The debug text includes deferral times, retry counts and candidates, so two statuses of
        // the same kind with different contents do not pass as equal.
        EXPECT_EQ(hu::status_debug(got.status), hu::status_debug(c.after)) << c.name;
        EXPECT_EQ(kinds(got.actions), c.actions) << c.name;
    }
}

// Adding 60000 to a time 5 short of the maximum would wrap round to 59994, a moment long past, and
// the deferral would be over at once. The sum has to stay at the maximum.
TEST(HuntTransition, a_deferral_saturates_at_the_end_of_time)
{
    // A failed slots reply on a retry is the shortest way to a deferral, as no equip is involved.
    const auto got = hu::hunt_transition(
        st::Verifying{st::reason::Retry{1}},
        on(),
        slots_error(),
        {.blocked = false, .margin_kg = 50, .now_ms = UINT64_MAX - 5});
    EXPECT_EQ(got.status, hu::HuntStatus(st::Deferred{UINT64_MAX, 1}));
}

TEST(HuntStatusForms, debug_and_json)
{
    struct Case
    {
        hu::HuntStatus status;
        std::string debug;
        std::string json;
    };

    // The two forms differ in what they tell: the JSON leaves out why a check runs, while the
    // debug text names the reason. "enabled" is false for Off alone, so a stalled or deferred hunt
    // still counts as switched on.
    const std::vector<Case> cases = {
        {st::Off{}, "Off", R"({"status":"off","enabled":false})"},
        {st::Ready{}, "Ready", R"({"status":"ready","enabled":true})"},
        {st::NoKnife{}, "NoKnife", R"({"status":"no_knife","enabled":true})"},
        {st::Stalled{}, "Stalled", R"({"status":"stalled","enabled":true})"},
        {st::Deferred{61000, 2},
         "Deferred { not_before_ms: 61000, retries: 2 }",
         R"({"status":"deferred","not_before_ms":61000,"retries":2,"enabled":true})"},
        {st::Verifying{st::reason::Retry{1}},
         "Verifying { reason: Retry { retries: 1 } }",
         R"({"status":"verifying","enabled":true})"},
        {st::Verifying{st::reason::Enable{}},
         "Verifying { reason: Enable }",
         R"({"status":"verifying","enabled":true})"},
        {st::Equipping{{"A", "B"}, 0},
         R"(Equipping { candidates: ["A", "B"], retries: 0 })",
         R"({"status":"equipping","candidates":["A","B"],"retries":0,"enabled":true})"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(hu::status_debug(c.status), c.debug);
        // Compared as dumped text, so the order of the members is part of the check.
        EXPECT_EQ(hu::hunt_state_json(c.status).dump(), c.json) << c.debug;
    }
}

// A driver over fake ports that records what it did and keeps the reply
// senders of its requests.
class HuntDriverTest : public ::testing::Test
{
protected:
    HuntDriverTest()
    {
        hu::HuntPorts ports;
        // The test keeps a share of the state and can read what the driver writes there.
        ports.state = state;
        // Looks at `refuse` on each call, so a test can break the queue halfway. A refused action
        // is not recorded and its reply sender goes with it.
        ports.enqueue = [this](aq::QueuedAction action) -> std::expected<void, std::string> {
            if (refuse)
            {
                return std::unexpected(std::string("action queue send: channel closed"));
            }
            actions.push_back(std::move(action));
            return {};
        };
        // Nothing blocks an equip here; the table covers the blocked cases.
        ports.movement_not_resting = [] {
            return false;
        };
        ports.overweight_margin_kg = [] {
            return std::uint32_t{50};
        };
        // Read anew on each call, so a test moves time by changing the member.
        ports.now_ms = [this] {
            return now_ms;
        };
        // Empty unless a test sets it; a carve then has no known weight and must ask for one.
        ports.weight_reading = [this] {
            return reading;
        };
        ports.journal = [this](const rozuz_ovezoz::plugins::hunt::journal::HuntJournalEntry& entry) {
            journal.push_back(entry);
        };
        ports.post_line = [this](std::string text, bool urgent) {
            lines.push_back((urgent ? "alert " : "line ") + text);
        };
        ports.notify_no_knife = [this] {
            ++notices;
        };
        // Only counts the call. The config push that a real save brings has to be handed in by the
        // test.
        ports.save_auto_hunt_off = [this] {
            ++saves;
        };
        ports.notify_overweight = [this] {
            ++overweight_notices;
        };
        // Kept twice: a short form for comparing sequences, and the whole text for the order of
        // members.
        ports.emit = [this](std::string_view name, nlohmann::ordered_json payload) {
            emitted.push_back(std::string(name) + " " + payload.value("status", ""));
            emitted_texts.push_back(payload.dump());
        };
        // The ports capture `this` and are filled in the body, so the driver sits in an optional
        // and is built last, when they are complete.
        driver.emplace(std::move(ports));
    }

    // Hands the driver its own fed inputs, as the loop does.
    void settle()
    {
        // Handling one input can leave another, and that one a third, so this runs until nothing
        // is left.
        while (auto fed = driver->take_fed())
        {
            driver->handle(*fed);
        }
    }

    // Returns with the fed inputs used up, so a check right after it sees the final status. Tests
    // that call on_event or the driver's own handle skip that step.
    void handle(const hu::HuntInput& input)
    {
        driver->handle(input);
        settle();
    }

    // Counts queued actions of one kind. Refused ones are missing, as the enqueue port drops them
    // before they are recorded.
    template <class A>
    std::size_t count() const
    {
        return static_cast<std::size_t>(
            std::ranges::count_if(actions, [](const aq::QueuedAction& a) { return std::holds_alternative<A>(a); }));
    }

    std::shared_ptr<hu::HuntState> state = std::make_shared<hu::HuntState>();
    std::vector<aq::QueuedAction> actions;
    bool refuse = false;
    // Starts well above zero, so a test can take 45000 off it without wrapping below zero.
    std::uint64_t now_ms = 1'000'000;
    std::optional<rozuz_ovezoz::plugins::inventory::WeightReading> reading;
    std::vector<rozuz_ovezoz::plugins::hunt::journal::HuntJournalEntry> journal;
    std::vector<std::string> lines;
    int notices = 0;
    int saves = 0;
    int overweight_notices = 0;
    std::vector<std::string> emitted;
    // The payloads as handed on, members in their order.
    std::vector<std::string> emitted_texts;
    std::optional<hu::HuntDriver> driver;
    // As a member it exists before the constructor's body builds the driver, so it catches the
    // driver's lines from the start.
    common::log::ScopedCapture capture;
};

TEST_F(HuntDriverTest, three_temporary_equip_failures_defer_twice_then_stall)
{
    handle(hu::event::Config{on()});
    // Nothing is worn and auto-equip is on, so this reply queues the equip.
    handle(worn({}));
    ASSERT_EQ(count<complects_kinds::Equip>(), 1u);
    EXPECT_EQ(std::get<complects_kinds::Equip>(actions.back()).names, std::vector<std::string>{KNIFE});

    handle(hu::reply::Equip{complects_kinds::EquipError{"сервер не ответил"}});
    // The first failure at 1'000'000 defers to 1'060'000 with one retry counted.
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Deferred{now_ms + 60000, 1}));

    // Moves to exactly the end of the deferral, which already counts as over.
    now_ms += 60000;
    handle(hu::event::Recheck{});
    handle(worn({}));
    // A fight is as temporary as a server error, and both add to the same count.
    handle(hu::reply::Equip{complects_kinds::EquipBattle{}});
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Deferred{now_ms + 60000, 2}));

    now_ms += 60000;
    handle(hu::event::Recheck{});
    handle(worn({}));
    // The count of 2 has come from the deferral through the check into the equip; were it lost on
    // the way, the failures would never add up to a stall.
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Equipping{{KNIFE}, 2}));
    handle(hu::reply::Equip{complects_kinds::EquipError{"сервер не ответил"}});
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Stalled{}));

    // Each of the three rounds queued one equip; the stall adds none.
    EXPECT_EQ(count<complects_kinds::Equip>(), 3u);
    const std::string retry = "alert Не удалось надеть разделочный нож (временная ошибка) — повторю через минуту";
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{retry, retry, "alert Не удалось надеть разделочный нож — авто-охота без ножа"}));
    // The notice belongs to the final failure; the two temporary ones bring only a chat line.
    EXPECT_EQ(notices, 1);
    std::vector<std::string> kinds_written;
    for (const auto& entry : journal)
    {
        kinds_written.emplace_back(rozuz_ovezoz::plugins::hunt::journal::kind_name(entry.event));
    }
    // "enabled" appears once, as rechecks are not journaled, while each failed equip is, the
    // temporary ones too.
    EXPECT_EQ(kinds_written, (std::vector<std::string>{"enabled", "equip-failed", "equip-failed", "equip-failed"}));
    EXPECT_EQ(journal.front().ts_ms, 1'000'000u);
    // Stalled is left only by a knife seen worn.
    now_ms += 600000;
    handle(hu::event::Recheck{});
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Stalled{}));
    handle(hu::event::WornObserved{{KNIFE}});
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Ready{}));
    // The shared state follows the driver's own status.
    EXPECT_EQ(hu::read_hunt_status(*state), hu::HuntStatus(st::Ready{}));
}

TEST_F(HuntDriverTest, a_refused_enqueue_keeps_the_status_until_the_next_config)
{
    refuse = true;
    handle(hu::event::Config{on()});
    // The slots request never went out and no reply is stored: Verifying stays.
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Verifying{st::reason::Enable{}}));
    // No receiver is left for a request that was not queued, so nothing waits for an answer that
    // cannot come.
    EXPECT_EQ(driver->slots_pending(), nullptr);
    EXPECT_FALSE(driver->take_fed().has_value());
    EXPECT_TRUE(logged(capture, "hunt driver: FetchSelfSlots: enqueue failed: action queue send: channel closed"));
    // A recheck does not start a new check from Verifying, so only another config push gets out of
    // it.
    handle(hu::event::Recheck{});
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Verifying{st::reason::Enable{}}));

    refuse = false;
    handle(hu::event::Config{on()});
    // The same push now reaches the queue, and a pending receiver shows it.
    ASSERT_NE(driver->slots_pending(), nullptr);
    refuse = true;
    // The reply is handed in directly while the queue refuses again, so the failure falls on the
    // equip instead of the slots request.
    handle(worn({}));
    // The equip that could not be queued leaves Equipping in place.
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Equipping{{KNIFE}, 0}));
    EXPECT_TRUE(logged(capture, "hunt driver: Equip: enqueue failed: action queue send: channel closed"));
    EXPECT_EQ(driver->equip_pending(), nullptr);
    EXPECT_FALSE(driver->take_fed().has_value());
}

TEST_F(HuntDriverTest, every_input_publishes_the_status_and_changes_are_logged)
{
    // A carve while hunting is off changes nothing, yet its status is published.
    handle(hu::event::Carved{});
    handle(hu::event::Config{on()});
    handle(hu::event::Recheck{});
    // Three inputs give three events, although the last one left the status as it was. The log
    // line below is written for the change.
    EXPECT_EQ(emitted, (std::vector<std::string>{"hunt:state off", "hunt:state verifying", "hunt:state verifying"}));
    // "status" first and "enabled" last, as the state's form has them.
    EXPECT_EQ(emitted_texts.front(), R"({"status":"off","enabled":false})");
    EXPECT_EQ(emitted_texts.back(), R"({"status":"verifying","enabled":true})");
    EXPECT_TRUE(logged(capture, "hunt driver: state Off -> Verifying { reason: Enable }"));
    // The config's show_results_in_chat reaches the shared state as well.
    EXPECT_TRUE(state->show_results.load());
    EXPECT_NE(driver->slots_pending(), nullptr);
}

TEST_F(HuntDriverTest, carves_check_the_weight_at_most_once_in_45_seconds)
{
    handle(hu::event::Config{on()});
    // A worn knife gives Ready, the status in which the carves below ask for the weight.
    handle(worn({KNIFE}));
    handle(hu::event::Carved{});
    handle(hu::event::Carved{});
    // The clock does not move between the two carves, so the second falls within the 45 seconds
    // and queues nothing.
    EXPECT_EQ(count<inventory_kinds::FetchInventoryWeight>(), 1u);
    ASSERT_NE(driver->weight_pending(), nullptr);

    // The reply says the bag is full: hunting stops, saved and told.
    auto& reply = std::get<inventory_kinds::FetchInventoryWeight>(actions.back()).reply;
    (void)reply.send(inventory_kinds::InventoryMass{.current = 990, .max = 1000});
    // From here the test does the loop's work by hand: take the reply, clear the pending receiver,
    // then hand the reply in as an input.
    auto got = driver->weight_pending()->try_recv();
    ASSERT_TRUE(got);
    driver->clear_weight();
    // 990 of 1000 leaves 10, below the margin of 50, so the hunt stops.
    handle(hu::weight_input(std::move(*got)));
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Off{}));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(overweight_notices, 1);
    EXPECT_EQ(lines.back(), "alert Охота остановлена: инвентарь переполнен.");
    // The push the save brings finds it off: no "disabled" entry.
    handle(hu::event::Config{off()});
    EXPECT_TRUE(std::ranges::none_of(journal, [](const auto& entry) {
        return std::holds_alternative<je::Disabled>(entry.event);
    }));
}

TEST_F(HuntDriverTest, a_fresh_exact_reading_is_used_without_a_request)
{
    handle(hu::event::Config{on()});
    handle(worn({KNIFE}));
    // The reading is exactly 45000 ms old, the oldest shown here to count as fresh. 999 of 1000
    // leaves 1, so the carve stops the hunt.
    reading = rozuz_ovezoz::plugins::inventory::WeightReading{
        .current = 999,
        .max = 1000,
        .observed_at = now_ms - 45000,
        .estimated = false};
    handle(hu::event::Carved{});
    // No request was queued, so the status below can only come from the reading.
    EXPECT_EQ(count<inventory_kinds::FetchInventoryWeight>(), 0u);
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Off{}));

    // An estimate, or an old reading, is not enough.
    handle(hu::event::Config{on()});
    handle(worn({KNIFE}));
    // Age and weight stay as they were and only the estimate flag changes, so the flag alone sends
    // the driver to ask.
    reading->estimated = true;
    handle(hu::event::Carved{});
    // The request goes out although the clock has not moved since the first carve, which sent
    // none.
    EXPECT_EQ(count<inventory_kinds::FetchInventoryWeight>(), 1u);
}

TEST_F(HuntDriverTest, a_carve_answer_becomes_the_last_body_and_its_worn_items_count)
{
    handle(hu::event::Config{on()});
    handle(worn({KNIFE}));
    // No worn list means the answer said nothing about equipment, so the hash is stored and the
    // status stays.
    driver->on_event(hu::event::CarveAnswer{.hash = 42, .worn = std::nullopt});
    EXPECT_EQ(*rozuz_ovezoz::locks::read_named(state->last_body, "test"), std::optional<std::uint64_t>(42));
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::Ready{}));
    // A list without a knife is real news, unlike a missing one, and counts as the knife being
    // lost.
    driver->on_event(hu::event::CarveAnswer{.hash = 43, .worn = std::vector<std::string>{"Шлем"}});
    EXPECT_EQ(driver->status(), hu::HuntStatus(st::NoKnife{}));
}

TEST(HuntDriverLoop, ends_once_the_channel_closes_with_nothing_pending)
{
    common::log::ScopedCapture capture;
    auto state = std::make_shared<hu::HuntState>();
    auto [sender, receiver] = rt::unbounded_channel<nlohmann::json>();
    // Filled on the driver's thread when the request is queued, so it starts empty.
    std::optional<rt::OneshotSender<items_kinds::WornSlotsReply>> slots;
    hu::HuntPorts ports;
    ports.state = state;
    // The slots request is answered only once the channel has closed.
    ports.enqueue = [&](aq::QueuedAction action) -> std::expected<void, std::string> {
        slots.emplace(std::move(std::get<items_kinds::FetchSelfSlots>(action).reply));
        return {};
    };
    ports.now_ms = [] {
        return std::uint64_t{5};
    };
    // Set on the driver's thread and read on this one. The test relies on the slots request being
    // queued before the status is published: once the flag is seen, `slots` holds the sender.
    std::atomic<bool> published{false};
    ports.emit = [&](std::string_view, nlohmann::ordered_json) {
        published.store(true);
    };
    // Empty stands for hunting switched off. Written on the driver's thread and read here only
    // after the join.
    std::optional<nlohmann::json> mirrored;
    ports.mirror = [&](const hu::HuntStatus& status) {
        mirrored = hu::hunt_enabled(status) ? std::optional(nlohmann::json(hu::status_debug(status))) : std::nullopt;
    };
    // Both messages are queued before the thread starts, so the driver finds them waiting even
    // though the channel is closed by then.
    ASSERT_TRUE(sender.send(hu::hunt_event_json(hu::event::Config{on()})));
    // Not a hunt event; the driver has to log it and carry on.
    ASSERT_TRUE(sender.send(nlohmann::json("Unknown")));
    {
        // Moving the sender into this scope destroys it at the brace, which closes the channel.
        auto closing = std::move(sender);
    }
    // The ports and the receiver are moved into the thread; `mutable` lets the body move them on
    // into the loop.
    std::thread driver([&, ports = std::move(ports), receiver = std::move(receiver)]() mutable {
        hu::run_hunt_driver(std::move(ports), std::move(receiver), {});
    });
    // Waits until the config has been handled, so the answer below comes while the slots request
    // is the one thing still pending.
    while (!published.load())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    (void)slots->send(items_kinds::WornSlotsReply(std::vector<std::string>{KNIFE}));
    // Returns only if the loop ends by itself once its last reply is in, and it makes the driver's
    // writes visible to the checks below.
    driver.join();
    // Ready can only come from the reply sent after the channel closed, so closing does not cut
    // off a pending answer.
    EXPECT_EQ(hu::read_hunt_status(*state), hu::HuntStatus(st::Ready{}));
    EXPECT_EQ(mirrored, std::optional(nlohmann::json("Ready")));
    EXPECT_TRUE(logged(capture, "hunt driver started"));
    EXPECT_TRUE(logged(capture, "hunt driver: unknown message dropped"));
    EXPECT_TRUE(logged(capture, "hunt driver: channels closed, exiting"));
}

} // namespace

} // namespace hunt_driver_test
