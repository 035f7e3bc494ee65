// The auto-invisibility driver: its state machine over event sequences and
// outcome tables, the notice texts, the channel's messages, and the driver
// task over fake ports (the staged use, its reply, the roster refresh, the
// character switch that withdraws a waiting use).

#include "rozuz_ovezoz/plugins/auto_invis/driver.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "support/test_server.hpp"

namespace auto_invis_driver_test
{

namespace
{

namespace ai = rozuz_ovezoz::plugins::auto_invis;
namespace aq = rozuz_ovezoz::action_queue;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
using ai::Phase;
using ai::UseKind;
using namespace std::chrono_literals;
using nlohmann::json;

// Durations are in milliseconds: one hour for the scroll, three hours for the potion.
const ai::InvisItem SCROLL{"svitok_iskazhayuschego_tumana", 3600000};
const ai::InvisItem POTION{"zelye_nevidimosti", 10800000};
constexpr std::uint64_t T0 = 1'700'000'000'000;
constexpr std::uint64_t MINUTE = 60000;

using Commands = std::vector<ai::AutoInvisCommand>;

// Reaches the enabled state through a Config event rather than by setting fields, so the phase is
// the one the machine itself picks. The commands of that step are dropped.
ai::AutoInvisState enabled_with(std::vector<ai::InvisItem> items)
{
    ai::AutoInvisState state;
    (void)ai::auto_invis_step(state, ai::event::Config{std::move(items), true}, T0);
    return state;
}

// State 0 means visible, 1 invisible, and 2 a list that tells neither.
ai::event::RosterStatus seen(std::uint8_t state, std::uint64_t at)
{
    return {.observed_at_ms = at, .state = state};
}

// An empty result stands for a use that never ran, which is not the same as one that ran and
// failed.
ai::event::UseFinished finished(std::uint32_t id, std::optional<ai::UseResult> result)
{
    return {.request_id = id, .outcome = std::move(result)};
}

Commands use(const ai::InvisItem& item, std::uint32_t id)
{
    return {ai::command::UseItem{item, id}};
}

// The counter holds the last number given out, so a start of 4 yields request 5 and then 6. With b
// missing the first call picks a; once a is missing too, the second skips both and picks c. The
// flag passed in ends up in state.early.
TEST(NextInvisItem, takes_the_first_item_not_missing_and_numbers_the_request)
{
    const ai::InvisItem a{"a", 1};
    const ai::InvisItem b{"b", 2};
    const ai::InvisItem c{"c", 3};
    ai::AutoInvisState state{.items = {a, b, c}, .missing = {"b"}, .next_id = 4};
    EXPECT_EQ(ai::next_invis_item(state, true), use(a, 5));
    EXPECT_EQ(state.phase, Phase::AwaitingUse);
    EXPECT_TRUE(state.early);
    EXPECT_EQ(state.awaited_id, 5u);
    EXPECT_EQ(state.subject, a);
    state.missing.insert("a");
    EXPECT_EQ(ai::next_invis_item(state, false), use(c, 6));
    EXPECT_FALSE(state.early);
}

// The phase starts as AwaitingUse to show that finding nothing moves it back to Ready. The counter
// stays at 3, so numbers are spent only on requests that go out.
TEST(NextInvisItem, all_missing_or_none_configured_goes_ready_without_counting)
{
    ai::AutoInvisState state{.items = {{"a", 1}}, .phase = Phase::AwaitingUse, .missing = {"a"}, .next_id = 3};
    EXPECT_TRUE(ai::next_invis_item(state, false).empty());
    EXPECT_EQ(state.phase, Phase::Ready);
    EXPECT_EQ(state.next_id, 3u);
    ai::AutoInvisState empty;
    EXPECT_TRUE(ai::next_invis_item(empty, false).empty());
    EXPECT_EQ(empty.next_id, 0u);
}

TEST(AutoInvisStep, both_items_missing_tries_the_second_at_once_and_says_so_once)
{
    auto state = enabled_with({SCROLL, POTION});
    EXPECT_EQ(ai::auto_invis_step(state, seen(0, T0), T0), use(SCROLL, 1));
    EXPECT_EQ(state.phase, Phase::AwaitingUse);

    const ai::UseResult none{UseKind::OutOfStock};
    // The reply must carry the awaited number; the scroll joins the missing items and the potion
    // goes out as request 2 in the same step.
    EXPECT_EQ(ai::auto_invis_step(state, finished(1, none), T0 + 1), use(POTION, 2)) << "the second in the same step";
    EXPECT_EQ(state.phase, Phase::AwaitingUse);
    EXPECT_EQ(
        ai::auto_invis_step(state, finished(2, none), T0 + 2),
        (Commands{ai::command::Notice{ai::notice::NoItems{}}}));
    EXPECT_EQ(state.phase, Phase::Ready);

    // Time alone does not clear the missing items: ten minutes on, a visible status still starts
    // nothing.
    for (std::uint64_t later : {T0 + MINUTE, T0 + 10 * MINUTE})
    {
        EXPECT_TRUE(ai::auto_invis_step(state, seen(0, later), later).empty()) << "no second NoItems";
    }
    // Opening the inventory yields no command itself. It only makes the items worth trying again,
    // so the next visible status starts over at the scroll, with number 3.
    EXPECT_TRUE(ai::auto_invis_step(state, ai::event::InventoryOpened{}, T0 + 11 * MINUTE).empty());
    EXPECT_EQ(ai::auto_invis_step(state, seen(0, T0 + 12 * MINUTE), T0 + 12 * MINUTE), use(SCROLL, 3));
}

TEST(AutoInvisStep, still_visible_after_a_use_waits_five_minutes)
{
    auto state = enabled_with({SCROLL});
    ASSERT_EQ(ai::auto_invis_step(state, seen(0, T0), T0), use(SCROLL, 1));
    const Commands used{ai::command::Notice{ai::notice::Used{SCROLL, false}}, ai::command::RefreshRoster{}};
    EXPECT_EQ(ai::auto_invis_step(state, finished(1, ai::UseResult{UseKind::Used, true}), T0 + 1000), used);
    EXPECT_EQ(state.phase, Phase::Verifying);

    // Age is judged by when the list was observed, not when it arrived: this one came at T0 + 1500
    // but was seen at T0 + 999, one millisecond before the use finished, so it proves nothing.
    EXPECT_TRUE(ai::auto_invis_step(state, seen(0, T0 + 999), T0 + 1500).empty()) << "a list older than the use";
    EXPECT_EQ(state.phase, Phase::Verifying);
    EXPECT_TRUE(ai::auto_invis_step(state, seen(2, T0 + 1600), T0 + 1600).empty()) << "a list that does not tell";
    EXPECT_EQ(state.phase, Phase::Verifying);

    const std::uint64_t at = T0 + 2000;
    EXPECT_EQ(
        ai::auto_invis_step(state, seen(0, at), at),
        (Commands{ai::command::Notice{ai::notice::StillVisible{SCROLL}}}));
    EXPECT_EQ(state.phase, Phase::Cooldown);

    // The wait counts from the StillVisible notice and its end is inclusive: four minutes later
    // nothing happens, at exactly five the next use goes out.
    EXPECT_TRUE(ai::auto_invis_step(state, seen(0, at + 4 * MINUTE), at + 4 * MINUTE).empty());
    EXPECT_EQ(state.phase, Phase::Cooldown);
    EXPECT_EQ(ai::auto_invis_step(state, seen(0, at + 5 * MINUTE), at + 5 * MINUTE), use(SCROLL, 2));
}

TEST(AutoInvisStep, an_invisible_list_after_the_use_ends_the_check)
{
    auto state = enabled_with({SCROLL});
    ASSERT_EQ(ai::auto_invis_step(state, seen(0, T0), T0), use(SCROLL, 1));
    (void)ai::auto_invis_step(state, finished(1, ai::UseResult{UseKind::Used, true}), T0);
    EXPECT_TRUE(ai::auto_invis_step(state, seen(1, T0 + 10), T0 + 10).empty());
    EXPECT_EQ(state.phase, Phase::Ready);
}

// Whether a charge was spent outweighs the kind of outcome: with consumed set, even Interrupted,
// NotConfirmed and Refused are announced as used and checked against the roster. Without it,
// NotConfirmed is still checked but not announced, a refusal waits five minutes, and the rest,
// save OutOfStock, wait one.
TEST(AutoInvisStep, each_outcome_sets_its_phase_and_commands)
{
    struct Case
    {
        std::string name;
        std::optional<ai::UseResult> result;
        Phase phase;
        // For Cooldown this is the time it ends, for Verifying the time from which a roster
        // counts.
        std::uint64_t mark;
        Commands commands;
    };

    const ai::command::Notice used{ai::notice::Used{SCROLL, false}};
    const std::uint64_t now = T0 + 5;
    const std::vector<Case> cases = {
        {"did not run", std::nullopt, Phase::Cooldown, now + MINUTE, {}},
        {"used", ai::UseResult{UseKind::Used, true}, Phase::Verifying, now, {used, ai::command::RefreshRoster{}}},
        {"interrupted after a use",
         ai::UseResult{UseKind::Interrupted, true},
         Phase::Verifying,
         now,
         {used, ai::command::RefreshRoster{}}},
        {"not confirmed, spent",
         ai::UseResult{UseKind::NotConfirmed, true},
         Phase::Verifying,
         now,
         {used, ai::command::RefreshRoster{}}},
        {"refused, spent",
         ai::UseResult{UseKind::Refused, true, "уже"},
         Phase::Verifying,
         now,
         {used, ai::command::RefreshRoster{}}},
        {"not confirmed", ai::UseResult{UseKind::NotConfirmed}, Phase::Verifying, now, {ai::command::RefreshRoster{}}},
        {"refused",
         ai::UseResult{UseKind::Refused, false, "Нельзя сейчас"},
         Phase::Cooldown,
         now + 5 * MINUTE,
         {ai::command::Notice{ai::notice::Refused{SCROLL, "Нельзя сейчас"}}}},
        {"used nothing", ai::UseResult{UseKind::Used, false}, Phase::Cooldown, now + MINUTE, {}},
        {"interrupted before a use", ai::UseResult{UseKind::Interrupted}, Phase::Cooldown, now + MINUTE, {}},
        {"not usable now", ai::UseResult{UseKind::NotUsableNow}, Phase::Cooldown, now + MINUTE, {}},
        {"failed", ai::UseResult{UseKind::Failed, false, "сеть"}, Phase::Cooldown, now + MINUTE, {}},
        {"out of stock, nothing else",
         ai::UseResult{UseKind::OutOfStock},
         Phase::Ready,
         0,
         {ai::command::Notice{ai::notice::NoItems{}}}},
    };
    for (const Case& c : cases)
    {
        auto state = enabled_with({SCROLL});
        ASSERT_EQ(ai::auto_invis_step(state, seen(0, T0), T0), use(SCROLL, 1));
        EXPECT_EQ(ai::auto_invis_step(state, finished(1, c.result), now), c.commands) << c.name;
        EXPECT_EQ(state.phase, c.phase) << c.name;
        if (c.phase != Phase::Ready)
        {
            EXPECT_EQ(state.mark_ms, c.mark) << c.name;
        }
    }
}

TEST(AutoInvisStep, outcomes_out_of_turn_are_ignored)
{
    auto state = enabled_with({SCROLL, POTION});
    ASSERT_EQ(ai::auto_invis_step(state, seen(0, T0), T0), use(SCROLL, 1));
    EXPECT_TRUE(ai::auto_invis_step(state, seen(0, T0 + 1), T0 + 1).empty()) << "no second use while one flies";
    // Number 7 was never given out, so the reply is dropped and request 1 stays awaited.
    EXPECT_TRUE(ai::auto_invis_step(state, finished(7, ai::UseResult{UseKind::Used, true}), T0 + 2).empty());
    EXPECT_EQ(state.phase, Phase::AwaitingUse);
    (void)ai::auto_invis_step(state, finished(1, ai::UseResult{UseKind::Failed}), T0 + 3);
    // Here the number fits but the phase does not: request 1 already ended in Cooldown, and taking
    // a second reply would announce a use for a request that is closed.
    EXPECT_TRUE(ai::auto_invis_step(state, finished(1, ai::UseResult{UseKind::Used, true}), T0 + 4).empty())
        << "a repeated reply outside AwaitingUse";
    EXPECT_EQ(state.phase, Phase::Cooldown);
}

TEST(AutoInvisStep, the_early_wording_follows_the_last_item_duration)
{
    struct Case
    {
        std::uint64_t seen_after;
        bool early;
    };

    // The scroll used at T0 lasts 60 minutes. Seen visible after 40, the effect ended early; after
    // 65 it had simply run out; 0 checks that no time passed at all still counts as early.
    for (const Case c : {Case{40 * MINUTE, true}, Case{65 * MINUTE, false}, Case{0, true}})
    {
        auto state = enabled_with({SCROLL});
        ASSERT_EQ(ai::auto_invis_step(state, seen(0, T0), T0), use(SCROLL, 1));
        (void)ai::auto_invis_step(state, finished(1, ai::UseResult{UseKind::Used, true}), T0);
        (void)ai::auto_invis_step(state, seen(1, T0 + 1), T0 + 1);
        const std::uint64_t at = T0 + c.seen_after;
        ASSERT_EQ(ai::auto_invis_step(state, seen(0, at), at), use(SCROLL, 2));
        EXPECT_EQ(
            ai::auto_invis_step(state, finished(2, ai::UseResult{UseKind::Used, true}), at),
            (Commands{ai::command::Notice{ai::notice::Used{SCROLL, c.early}}, ai::command::RefreshRoster{}}))
            << c.seen_after;
    }
}

TEST(AutoInvisStep, settings_changes)
{
    // An empty list: nothing is used, nothing said.
    auto empty = enabled_with({});
    EXPECT_TRUE(ai::auto_invis_step(empty, seen(0, T0), T0).empty());
    EXPECT_EQ(empty.phase, Phase::Ready);

    // Switched off while a use flies: a spent charge is still announced.
    auto off = enabled_with({SCROLL});
    ASSERT_EQ(ai::auto_invis_step(off, seen(0, T0), T0), use(SCROLL, 1));
    // Switching off does not drop the request in flight: the phase stays AwaitingUse so that its
    // reply can still be matched.
    EXPECT_TRUE(ai::auto_invis_step(off, ai::event::Config{{SCROLL}, false}, T0).empty());
    EXPECT_EQ(off.phase, Phase::AwaitingUse);
    // Only the notice comes, without a RefreshRoster, since nothing will be checked once the
    // driver is off.
    EXPECT_EQ(
        ai::auto_invis_step(off, finished(1, ai::UseResult{UseKind::Used, true}), T0),
        (Commands{ai::command::Notice{ai::notice::Used{SCROLL, false}}}));
    EXPECT_EQ(off.phase, Phase::Off);
    EXPECT_TRUE(ai::auto_invis_step(off, seen(0, T0), T0).empty());

    // The same list keeps the missing items; a new list forgets them.
    auto listed = enabled_with({SCROLL});
    (void)ai::auto_invis_step(listed, seen(0, T0), T0);
    (void)ai::auto_invis_step(listed, finished(1, ai::UseResult{UseKind::OutOfStock}), T0);
    (void)ai::auto_invis_step(listed, ai::event::Config{{SCROLL}, true}, T0);
    EXPECT_TRUE(ai::auto_invis_step(listed, seen(0, T0), T0).empty());
    (void)ai::auto_invis_step(listed, ai::event::Config{{POTION, SCROLL}, true}, T0);
    // Potion first, because the new list's order counts, and number 2, because the counter runs on
    // across settings.
    EXPECT_EQ(ai::auto_invis_step(listed, seen(0, T0), T0), use(POTION, 2));

    // Off and on again forgets them too, and a cooldown ends.
    auto cooled = enabled_with({SCROLL});
    (void)ai::auto_invis_step(cooled, seen(0, T0), T0);
    (void)ai::auto_invis_step(cooled, finished(1, ai::UseResult{UseKind::Failed}), T0);
    (void)ai::auto_invis_step(cooled, ai::event::Config{{SCROLL}, false}, T0);
    (void)ai::auto_invis_step(cooled, ai::event::Config{{SCROLL}, true}, T0);
    // A failed use would hold the next one back for a minute; a use 1 ms later shows that
    // switching off and on ended the cooldown.
    EXPECT_EQ(ai::auto_invis_step(cooled, seen(0, T0 + 1), T0 + 1), use(SCROLL, 2));
}

// Before the switch the scroll is missing and the potion flies as request 2. The counter has to
// survive the reset: if it began again at 1, a late reply for the old character could match a
// request of the new one. So request 2 is ignored and the next use is number 3, starting again
// with the scroll.
TEST(AutoInvisStep, a_character_switch_forgets_all_but_the_settings_and_the_counter)
{
    auto state = enabled_with({SCROLL, POTION});
    (void)ai::auto_invis_step(state, seen(0, T0), T0);
    (void)ai::auto_invis_step(state, finished(1, ai::UseResult{UseKind::OutOfStock}), T0);
    EXPECT_TRUE(ai::auto_invis_step(state, ai::event::CharacterSwitch{}, T0).empty());
    EXPECT_EQ(state.phase, Phase::Ready);
    EXPECT_TRUE(state.missing.empty());
    EXPECT_FALSE(state.last_used.has_value());
    EXPECT_TRUE(ai::auto_invis_step(state, finished(2, ai::UseResult{UseKind::Used, true}), T0).empty())
        << "the old character's reply";
    EXPECT_EQ(ai::auto_invis_step(state, seen(0, T0), T0), use(SCROLL, 3));
}

// An item carries an id and a duration but no title, so the quoted names must be looked up by id.
// The early flag picks between the two wordings of Used, and a refusal repeats the game's text as
// given.
TEST(AutoInvisNotice, texts)
{
    const std::vector<std::pair<ai::AutoInvisNotice, std::string>> cases = {
        {ai::notice::Used{SCROLL, false}, "Авто-невидимость: использован «Свиток Искажающего Тумана» — вы невидимы."},
        {ai::notice::Used{POTION, true},
         "Невидимость снята раньше срока — авто-невидимость использовала «Зелье Невидимости», вы снова невидимы."},
        {ai::notice::NoItems{},
         "Авто-невидимость: в инвентаре нет предметов невидимости из списка. Продолжу, когда вы откроете инвентарь или "
         "измените список в настройках."},
        {ai::notice::StillVisible{SCROLL},
         "Авто-невидимость: после «Свиток Искажающего Тумана» список игроков всё ещё показывает вас видимым — "
         "следующая "
         "попытка через 5 минут."},
        {ai::notice::Refused{POTION, "Вы в бою"},
         "Авто-невидимость: игра не дала использовать «Зелье Невидимости»: Вы в бою — следующая попытка через 5 "
         "минут."},
    };
    for (const auto& [notice, text] : cases)
    {
        EXPECT_EQ(ai::notice_text(notice), text);
    }
}

TEST(AutoInvisEvents, channel_messages)
{
    // One of the three entries survives: the second has no id and the third is not an invisibility
    // item. Bad entries are dropped one by one and do not spoil the whole message.
    const auto config = ai::parse_event(json::parse(
        R"({"Config":{"items":[{"id":"zelye_nevidimosti","duration_ms":10800000},{"nope":1},{"id":"sushi"}],"enabled":true}})"));
    ASSERT_TRUE(config && std::holds_alternative<ai::event::Config>(*config));
    EXPECT_EQ(std::get<ai::event::Config>(*config).items, std::vector<ai::InvisItem>{POTION})
        << "a consumable that is no invisibility item is no item of the list";
    EXPECT_TRUE(std::get<ai::event::Config>(*config).enabled);

    const auto roster = ai::parse_event(json::parse(R"({"RosterStatus":{"observed_at_ms":5,"state":1}})"));
    ASSERT_TRUE(roster && std::holds_alternative<ai::event::RosterStatus>(*roster));
    EXPECT_EQ(std::get<ai::event::RosterStatus>(*roster).state, 1);

    const auto done = ai::parse_event(
        json::parse(R"({"UseFinished":{"request_id":3,"outcome":{"kind":5,"consumed":false,"text":"нет"}}})"));
    ASSERT_TRUE(done && std::holds_alternative<ai::event::UseFinished>(*done));
    // Kinds travel as numbers, and 5 is Refused, so reordering UseKind would change what the
    // messages mean.
    EXPECT_EQ(std::get<ai::event::UseFinished>(*done).outcome, (ai::UseResult{UseKind::Refused, false, "нет"}));
    const auto unrun = ai::parse_event(json::parse(R"({"UseFinished":{"request_id":3,"outcome":null}})"));
    ASSERT_TRUE(unrun);
    EXPECT_FALSE(std::get<ai::event::UseFinished>(*unrun).outcome);

    // Events without data are bare strings, those with data an object with the event's name as its
    // one key.
    EXPECT_TRUE(std::holds_alternative<ai::event::CharacterSwitch>(*ai::parse_event(json("CharacterSwitch"))));
    EXPECT_TRUE(std::holds_alternative<ai::event::InventoryOpened>(*ai::parse_event(json("InventoryOpened"))));
    // An unknown name, a wrong type, a payload that is no object, and an object with two keys all
    // give an empty result rather than an exception.
    for (const char* bad : {R"("Other")", "42", R"({"Config":1})", R"({"Nope":{}})", R"({"Config":{},"X":{}})"})
    {
        EXPECT_FALSE(ai::parse_event(json::parse(bad))) << bad;
    }
}

// The number of items used decides consumed, not the kind: a refusal that comes after one item was
// used still counts as spent.
TEST(AutoInvisEvents, outcome_conversion)
{
    EXPECT_EQ(ai::use_result_of(items_kinds::ConsumableUsed{1}), (ai::UseResult{UseKind::Used, true}));
    EXPECT_EQ(ai::use_result_of(items_kinds::ConsumableUsed{0}), (ai::UseResult{UseKind::Used, false}));
    EXPECT_EQ(ai::use_result_of(items_kinds::ConsumableOutOfStock{}), (ai::UseResult{UseKind::OutOfStock}));
    EXPECT_EQ(
        ai::use_result_of(items_kinds::ConsumableRefused{"нет", 1}),
        (ai::UseResult{UseKind::Refused, true, "нет"}));
    EXPECT_EQ(ai::use_result_of(items_kinds::ConsumableFailed{"x"}), (ai::UseResult{UseKind::Failed, false, "x"}));
}

// The driver task over fake ports.
class AutoInvisDriver : public ::testing::Test
{
protected:
    AutoInvisDriver()
    {
        auto [tx, rx] = rt::unbounded_channel<json>();
        sender.emplace(tx);
        ai::AutoInvisPorts ports;
        // The clock stands still, so no cooldown can run out during a test.
        ports.now_ms = [] {
            return T0;
        };
        ports.post_line = [this](std::string text, bool alert) {
            std::lock_guard lock(mutex);
            lines.emplace_back(std::move(text), alert);
        };
        // Counts the call and then fails, so the tests also cover a roster refresh that does not
        // work.
        ports.refresh_roster = [this]() -> std::expected<void, std::string> {
            std::lock_guard lock(mutex);
            ++refreshes;
            return std::unexpected("chat gone");
        };
        // std::get throws on any other kind of action. Ids start at 101, since the size is taken
        // after the push, and they start there again once a cancel has emptied the list.
        ports.stage = [this](aq::QueuedAction action) {
            std::lock_guard lock(mutex);
            staged.push_back(std::get<items_kinds::UseConsumable>(std::move(action)));
            return static_cast<std::uint64_t>(100 + staged.size());
        };
        ports.cancel = [this](std::uint64_t id) {
            std::lock_guard lock(mutex);
            cancelled.push_back(id);
            // The entry goes, and with it the action's reply.
            staged.clear();
            return true;
        };
        ports.spawn = [this](std::function<void()> body) {
            std::lock_guard lock(mutex);
            helpers.emplace_back(std::move(body));
        };
        // Feeds messages back into the driver's own channel, which is how work done on a helper
        // thread can reach the state machine.
        ports.send_self = [tx](json message) {
            (void)tx.send(std::move(message));
        };
        // Started last, when every port is set, because the driver may call them at once. The
        // lambda is mutable so that it can move the ports and the receiver into the driver.
        task = std::jthread([ports = std::move(ports), rx = std::move(rx), this]() mutable {
            ai::run_auto_invis_driver(std::move(ports), std::move(rx), stop.get_token());
        });
    }

    // The order matters. With the driver joined first, it can stage or spawn nothing more;
    // clearing staged then destroys unanswered replies, so that a helper waiting for one can end;
    // clearing helpers joins their threads.
    ~AutoInvisDriver() override
    {
        stop.request_stop();
        task.join();
        std::lock_guard lock(mutex);
        staged.clear();
        helpers.clear();
    }

    void send(json message)
    {
        ASSERT_TRUE(sender->send(std::move(message)));
    }

    std::size_t staged_count()
    {
        std::lock_guard lock(mutex);
        return staged.size();
    }

    // Guards the lists and the refresh count below, which the ports change from other threads.
    std::mutex mutex;
    std::optional<rt::Sender<json>> sender;
    std::vector<std::pair<std::string, bool>> lines;
    int refreshes = 0;
    std::vector<items_kinds::UseConsumable> staged;
    std::vector<std::uint64_t> cancelled;
    std::vector<std::jthread> helpers;
    rt::StopSource stop;
    std::jthread task;
};

const json CONFIG = json::parse(
    R"({"Config":{"items":[{"id":"svitok_iskazhayuschego_tumana","duration_ms":3600000}],"enabled":true}})");
const json VISIBLE = json{{"RosterStatus", {{"observed_at_ms", T0}, {"state", 0}}}};

TEST_F(AutoInvisDriver, a_visible_status_stages_one_use_and_a_spent_charge_is_announced)
{
    send(CONFIG);
    send(VISIBLE);
    ASSERT_TRUE(test_support::wait_for([&] { return staged_count() == 1; }, 5s));
    send(VISIBLE);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(staged[0].item_id, SCROLL.id);
        EXPECT_EQ(staged[0].count, 1);
        ASSERT_TRUE(staged[0].reply.send(items_kinds::ConsumableUsed{1}));
    }
    // Waits for the refresh rather than the line, because the notice comes before RefreshRoster
    // among the commands; once the refresh is counted, the line is there.
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            std::lock_guard lock(mutex);
            return refreshes == 1;
        },
        5s));
    std::lock_guard lock(mutex);
    EXPECT_EQ(staged.size(), 1u) << "the second visible status came while the use flew";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, "Авто-невидимость: использован «Свиток Искажающего Тумана» — вы невидимы.");
    EXPECT_FALSE(lines[0].second);
}

TEST_F(AutoInvisDriver, a_character_switch_withdraws_the_waiting_use)
{
    send(CONFIG);
    send(VISIBLE);
    ASSERT_TRUE(test_support::wait_for([&] { return staged_count() == 1; }, 5s));
    send(json("CharacterSwitch"));
    // The fake cancel empties staged under the same lock in which it records the id, so the count
    // of one awaited further down can only be the new character's use.
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            std::lock_guard lock(mutex);
            return !cancelled.empty();
        },
        5s));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(cancelled, std::vector<std::uint64_t>{101});
    }
    // The new character, seen visible, gets a use of its own.
    send(VISIBLE);
    ASSERT_TRUE(test_support::wait_for([&] { return staged_count() == 1; }, 5s));
    // Gives a wrong notice or refresh time to appear before their absence is checked.
    std::this_thread::sleep_for(200ms);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(refreshes, 0);
}

} // namespace

} // namespace auto_invis_driver_test
