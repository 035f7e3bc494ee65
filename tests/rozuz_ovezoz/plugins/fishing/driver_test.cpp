// The fishing driver's round with fake ports: the queued actions answered by
// hand, the published states, the stops with their texts and saves, and the
// messages of its channel.

#include "rozuz_ovezoz/plugins/fishing/driver.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"

namespace fishing_driver_test
{

namespace
{

namespace fd = rozuz_ovezoz::plugins::fishing;
namespace aq = rozuz_ovezoz::action_queue;
namespace fishing_kinds = rozuz_ovezoz::plugins::fishing::kinds;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace movement_kinds = rozuz_ovezoz::plugins::movement::kinds;
namespace step = ruzad_ived::plugins::fishing::step;
using Input = step::FishingInput;
using Variant = ruzad_ived::page::PageKind::Variant;

// Stands on the other side of the driver's ports: it keeps what the driver sends out and supplies
// what the driver reads. The ports hold a pointer to this object, so it must outlive the driver
// and stay where it is; the tests declare it first for that reason.
struct Fake
{
    // Copied out on each snapshot call, so a change made here is seen the next time the driver
    // asks.
    step::FishingSnapshot world{};
    std::vector<aq::QueuedAction> queued;
    std::vector<std::string> published;
    std::vector<std::pair<std::string, bool>> chat;
    // Saves counts requests to store auto-fishing as off, resumes those to store it as on. They
    // only count: the fake does not push the changed setting back, so a test does that by hand.
    int saves = 0;
    int resumes = 0;
    int notices = 0;
    // One "species/bait" text per recorded catch, with "-" for a part that is absent.
    std::vector<std::string> catches;
    // The drain the next request gets; none stands for an empty deferred queue.
    std::optional<rt::OneshotReceiver<std::monostate>> drain;
    int drain_requests = 0;

    // Fills in the ports for a quiet game: queueing succeeds, no weight is known, no map cooldown
    // runs and the upkeep calls do nothing. A test that needs a failure overrides a single port
    // afterwards.
    fd::FishingPorts ports()
    {
        fd::FishingPorts p;
        p.snapshot = [this] {
            return world;
        };
        p.enqueue = [this](aq::QueuedAction action) -> std::expected<void, std::string> {
            queued.push_back(std::move(action));
            return {};
        };
        p.publish = [this](rozuz_ovezoz::stores::driver_states::FishingStatePayload payload) {
            published.push_back(payload.json.dump());
        };
        // This code must turn up again as the vcode of the dialog request.
        p.fishing_button_code = [] {
            return std::optional<std::string>("fis1");
        };
        p.chat_line = [this](std::string text, bool alert) {
            chat.emplace_back(std::move(text), alert);
        };
        p.notify_stop = [this](const auto&) {
            ++notices;
        };
        p.save_auto_fish_off = [this] {
            ++saves;
        };
        p.save_auto_fish_on = [this] {
            ++resumes;
        };
        p.reload_then_poke = [](std::string, std::string_view, fd::CompletionFlag) {
        };
        p.map_cooldown_end_ms = [] {
            return std::optional<std::uint64_t>();
        };
        // Hands the receiver over once and leaves nothing behind, so a second request is answered
        // as if no actions were deferred.
        p.request_drain = [this] {
            ++drain_requests;
            return std::exchange(drain, std::nullopt);
        };
        p.record_catch = [this](const auto& result, const auto& bait, const auto&) {
            catches.push_back((result ? result->species : "-") + "/" + bait.value_or("-"));
        };
        p.known_weight = [] {
            return std::optional<std::pair<double, double>>();
        };
        p.update_weight = [](double, double) {
        };
        p.add_catch_weight = [](double) {
        };
        p.wake_bliss = [] {
        };
        p.refresh_tiredness = [] {
        };
        p.return_facts = [] {
            return ruzad_ived::plugins::fishing::upkeep::ReturnFacts{};
        };
        p.map_return_url = [] {
            return std::optional<std::string>();
        };
        // Time stands still, so no cooldown ends by itself; the tests call on_deadline or send a
        // Timer input instead.
        p.now_ms = [] {
            return std::uint64_t{1'000'000};
        };
        return p;
    }

    // Takes the last queued action of type T.
    template <class T>
    T take()
    {
        EXPECT_FALSE(queued.empty());
        // The variant is only read as T, so an unexpected kind gives null and its index is printed
        // to help find it.
        T* action = queued.empty() ? nullptr : std::get_if<T>(&queued.back());
        EXPECT_NE(action, nullptr) << "queued kind " << (queued.empty() ? 0 : queued.back().index());
        // Assertions that return early cannot be used in a function with a result, so a wrong kind
        // ends the test by exception.
        if (action == nullptr)
        {
            throw std::runtime_error("wrong action");
        }
        // Moved out rather than referred to, because the action carries the reply handle that the
        // test answers through after the queue entry is gone.
        T out = std::move(*action);
        queued.pop_back();
        return out;
    }

    // One status per published payload in order, so a status published twice in a row also appears
    // twice.
    std::vector<std::string> statuses() const
    {
        std::vector<std::string> out;
        for (const auto& payload : published)
        {
            out.push_back(nlohmann::json::parse(payload)["status"]);
        }
        return out;
    }
};

// The starting point for a cycle: a parsed map page that shows the fishing button.
step::FishingSnapshot on_the_shore()
{
    step::FishingSnapshot world;
    world.page = Variant::Map;
    world.map_page_parsed = true;
    world.fishing_button = true;
    return world;
}

Input config(std::vector<std::string> baits, bool auto_fish = true)
{
    step::FishingSettings settings;
    settings.auto_fish = auto_fish;
    settings.baits = std::move(baits);
    return Input{Input::Config{settings}};
}

// Builds a successful answer to the dialog request. A non-empty baits text replaces the whole bait
// list and count is then ignored.
movement_kinds::MapActionOutcome dialog(std::uint32_t count, std::string baits = "")
{
    const std::string offered = baits.empty() ? "[[501,\"Червь\"," + std::to_string(count) + "]]" : std::move(baits);
    // The second field "00000" stands for no captcha; another value there is taken as the
    // captcha's id. Then come the code the cast must send back, the carried and the maximum mass,
    // and the baits as id, name and count.
    return movement_kinds::MapActionDone{.messages = {}, .tail = "[1,\"00000\",\"c1\",950,1000," + offered + "]"};
}

// Auto-fishing with the bait "Червь" switched on, and the worn slots read:
// the dialog request is queued next.
void start_cycle(Fake& fake, fd::FishingDriver& driver, std::string worn)
{
    // The config alone starts the cycle, and its first action is the read of the worn slots.
    // Replies are only acted on in poll_replies, so each answer in these tests is followed by one.
    // A failed assertion ends this helper but not the calling test.
    driver.handle(config({"Червь"}));
    ASSERT_TRUE(fake.take<items_kinds::FetchSelfSlots>().reply.send(
        items_kinds::WornSlotsReply{std::vector<std::string>{std::move(worn)}}));
    driver.poll_replies();
}

TEST(FishingDriver, a_cycle_goes_through_the_rod_check_the_dialog_and_the_cast_to_the_cooldown)
{
    Fake fake;
    fake.world = on_the_shore();
    fd::FishingDriver driver(fake.ports());
    start_cycle(fake, driver, "Ивовая Удочка (+1)");
    auto open = fake.take<movement_kinds::MapAjax>();
    EXPECT_EQ(open.script, "fish_ajax.php");
    EXPECT_EQ(open.params, (movement_kinds::MapActionParams{{"act", "1"}, {"vcode", "fis1"}}));
    ASSERT_TRUE(open.reply.send(dialog(10)));
    driver.poll_replies();
    auto cast = fake.take<movement_kinds::MapAjax>();
    // Both values come from the dialog's tail: 501 is the id of the chosen bait, and c1 replaces
    // the fis1 used to open the dialog.
    EXPECT_EQ(cast.params, (movement_kinds::MapActionParams{{"act", "2"}, {"prim", "501"}, {"vcode", "c1"}}));
    ASSERT_TRUE(cast.reply.send(movement_kinds::MapActionOutcome{movement_kinds::MapActionDone{
        .messages = {"Вид ресурса: «Окунь»<br>Клёв: 3<br>Улов: 2"},
        .tail = "",
        .cooldown = 30}}));
    driver.poll_replies();
    EXPECT_EQ(fake.statuses(), (std::vector<std::string>{"verifying_rod", "opening_dialog", "casting", "cooldown"}));
    EXPECT_EQ(fake.catches, (std::vector<std::string>{"Окунь/Червь"}));
    ASSERT_EQ(fake.chat.size(), 1u);
    EXPECT_TRUE(fake.chat[0].first.starts_with("Рыбалка: ")) << fake.chat[0].first;
    EXPECT_TRUE(fake.chat[0].first.ends_with(" Червь [7]")) << fake.chat[0].first;
    EXPECT_FALSE(fake.chat[0].second);
    EXPECT_TRUE(driver.deadline().has_value()) << "the cooldown is armed";
    const auto last = nlohmann::json::parse(fake.published.back());
    // The cast's answer had an empty tail, so these masses are still the ones read from the
    // dialog.
    EXPECT_EQ(last["mass"], 950.0);
    EXPECT_EQ(last["massMax"], 1000.0);

    // The settings may be pushed again at any time; an unchanged push must neither publish nor
    // disturb the running cooldown.
    const auto published = fake.published.size();
    driver.handle(config({"Червь"}));
    driver.handle(config({"Червь"}));
    EXPECT_EQ(fake.published.size(), published) << "identical pushes publish nothing";
}

// Reaches the cooldown after one cast.
void cast_to_cooldown(Fake& fake, fd::FishingDriver& driver)
{
    // The cast is answered without messages, so only its cooldown of 30 matters and no catch text
    // gets in the way.
    start_cycle(fake, driver, "Ивовая Удочка (+1)");
    ASSERT_TRUE(fake.take<movement_kinds::MapAjax>().reply.send(dialog(10)));
    driver.poll_replies();
    ASSERT_TRUE(fake.take<movement_kinds::MapAjax>().reply.send(
        movement_kinds::MapActionOutcome{movement_kinds::MapActionDone{.messages = {}, .tail = "", .cooldown = 30}}));
    driver.poll_replies();
    ASSERT_EQ(fake.statuses().back(), "cooldown");
}

TEST(FishingDriver, the_end_of_a_cooldown_lets_the_deferred_actions_run_before_the_next_cast)
{
    Fake fake;
    fake.world = on_the_shore();
    fd::FishingDriver driver(fake.ports());
    cast_to_cooldown(fake, driver);
    // The test keeps the sending end and so decides when the drain is over. The receiver must be
    // in place before on_deadline, which is when the driver asks for it.
    auto [done, drained] = rt::oneshot<std::monostate>();
    fake.drain = std::move(drained);
    // Emptied so that the checks below speak only of what the deadline itself queued.
    fake.queued.clear();
    driver.on_deadline();
    EXPECT_EQ(fake.drain_requests, 1);
    EXPECT_TRUE(fake.queued.empty()) << "nothing goes to the game while the drain runs";
    EXPECT_EQ(fake.statuses().back(), "cooldown");
    EXPECT_FALSE(driver.deadline().has_value()) << "the drain's end is the timer now";
    // With the timer gone, the drain has to be among the sources the loop waits on, or nothing
    // would wake the driver again.
    std::vector<rt::Waitable*> sources;
    driver.add_reply_sources(sources);
    EXPECT_EQ(sources.size(), 1u) << "the loop waits for the drain";
    // Polling too early must change nothing: the driver keeps waiting until the drain has sent its
    // value.
    driver.poll_replies();
    EXPECT_TRUE(fake.queued.empty()) << "the drain has not ended yet";

    ASSERT_TRUE(done.send(std::monostate{}));
    driver.poll_replies();
    EXPECT_FALSE(fake.queued.empty()) << "the next cycle begins once the drain has run";
    EXPECT_NE(fake.statuses().back(), "cooldown");

    // With nothing deferred the next cooldown ends at once.
    Fake plain;
    plain.world = on_the_shore();
    fd::FishingDriver quick(plain.ports());
    cast_to_cooldown(plain, quick);
    plain.queued.clear();
    // No receiver was set here, so the same call goes straight on to the next cycle without a
    // poll.
    quick.on_deadline();
    EXPECT_EQ(plain.drain_requests, 1);
    EXPECT_FALSE(plain.queued.empty());
}

TEST(FishingDriver, a_bait_of_four_pieces_stops_auto_fishing_and_saves_it_off)
{
    Fake fake;
    fake.world = on_the_shore();
    fd::FishingDriver driver(fake.ports());
    start_cycle(fake, driver, "Ивовая Удочка");
    // The limit is strict: a bait needs more than 4 pieces, so exactly 4 already stops the cycle
    // before a cast is queued.
    ASSERT_TRUE(fake.take<movement_kinds::MapAjax>().reply.send(dialog(4)));
    driver.poll_replies();
    EXPECT_TRUE(fake.queued.empty());
    EXPECT_EQ(fake.statuses().back(), "off");
    EXPECT_EQ(fake.saves, 1);
    EXPECT_EQ(fake.notices, 1);
    ASSERT_EQ(fake.chat.size(), 1u);
    EXPECT_EQ(
        fake.chat[0],
        (std::pair<std::string, bool>{"Рыбалка остановлена: нет подходящей наживки (нужно больше 4 шт.).", true}));
    // The stop also reaches the published state, so the display shows auto-fishing as off along
    // with the saved setting.
    EXPECT_EQ(nlohmann::json::parse(fake.published.back())["enabled"], false);
}

TEST(FishingDriver, a_captcha_stops_auto_fishing_and_the_players_cast_with_the_code_turns_it_back_on)
{
    Fake fake;
    fake.world = on_the_shore();
    fd::FishingDriver driver(fake.ports());
    start_cycle(fake, driver, "Ивовая Удочка");
    // Differs from dialog(10) only in the second field, so the captcha alone causes the stop.
    const std::string with_captcha = "[1,\"12345\",\"c1\",950,1000,[[501,\"Червь\",10]]]";
    ASSERT_TRUE(fake.take<movement_kinds::MapAjax>().reply.send(
        movement_kinds::MapActionDone{.messages = {}, .tail = with_captcha}));
    driver.poll_replies();
    EXPECT_EQ(fake.statuses().back(), "off");
    EXPECT_EQ(fake.saves, 1);
    // Plays the part of the saved setting coming back to the driver as a config with auto-fishing
    // off.
    driver.handle(config({"Червь"}, false));

    // The player presses «Рыбалка»: the picker shows the captcha, the code goes with the cast.
    driver.handle(Input{Input::ManualCast{}});
    // A manual cast goes through the same rod check before its dialog is opened.
    ASSERT_TRUE(fake.take<items_kinds::FetchSelfSlots>().reply.send(
        items_kinds::WornSlotsReply{std::vector<std::string>{"Ивовая Удочка"}}));
    driver.poll_replies();
    ASSERT_TRUE(fake.take<movement_kinds::MapAjax>().reply.send(
        movement_kinds::MapActionDone{.messages = {}, .tail = with_captcha}));
    driver.poll_replies();
    const auto picker = nlohmann::json::parse(fake.published.back());
    EXPECT_EQ(picker["status"], "awaiting_pick");
    EXPECT_EQ(picker["captchaId"], "12345");
    // The code typed by the player travels as a fourth parameter of the cast, after the bait id
    // and the dialog's own code.
    driver.handle(Input{Input::PickBait{.bait_id = 501, .code = "54321"}});
    auto cast = fake.take<movement_kinds::MapAjax>();
    EXPECT_EQ(
        cast.params,
        (movement_kinds::MapActionParams{{"act", "2"}, {"prim", "501"}, {"vcode", "c1"}, {"code", "54321"}}));
    // Sending the code proves nothing yet; auto-fishing is switched on again only after the game
    // has answered the cast.
    EXPECT_EQ(fake.resumes, 0);
    ASSERT_TRUE(cast.reply.send(movement_kinds::MapActionOutcome{movement_kinds::MapActionDone{
        .messages = {"Вид ресурса: «Окунь»<br>Клёв: 3<br>Улов: 1"},
        .tail = "",
        .cooldown = 30}}));
    driver.poll_replies();
    EXPECT_EQ(fake.resumes, 1);
    EXPECT_EQ(fake.catches.back(), "Окунь/Червь");
    const std::pair<std::string, bool> resumed{"Капча решена — авто-рыбалка продолжается.", false};
    // Searched for rather than taken by position, because the chat also holds other lines.
    EXPECT_NE(std::ranges::find(fake.chat, resumed), fake.chat.end());

    // A later manual cast is only a cast.
    driver.handle(Input{Input::Deactivate{}});
    EXPECT_EQ(fake.resumes, 1);
}

TEST(FishingDriver, gear_failing_twice_idles_and_the_third_failure_retries_after_120_s)
{
    Fake fake;
    fake.world = on_the_shore();
    fd::FishingDriver driver(fake.ports());
    driver.handle(config({"Червь"}));
    // Each round wears only a hat, so the driver finds no rod and asks for gear, which then fails.
    // Rounds one and two end in idle and the third in retrying, so the failures must add up across
    // rounds.
    for (int failure = 1; failure <= 3; ++failure)
    {
        // The first round is started by the config; the later ones need a timer input to leave
        // idle.
        if (failure > 1)
        {
            driver.handle(Input{Input::Timer{}});
        }
        ASSERT_TRUE(fake.take<items_kinds::FetchSelfSlots>().reply.send(
            items_kinds::WornSlotsReply{std::vector<std::string>{"Шляпа"}}));
        driver.poll_replies();
        auto gear = fake.take<fishing_kinds::FishEnsureGear>();
        EXPECT_FALSE(gear.with_net);
        ASSERT_TRUE(gear.reply.send(fishing_kinds::FishGearReply{fishing_kinds::FishGearFailed{"сбой"}}));
        driver.poll_replies();
        EXPECT_EQ(fake.statuses().back(), failure < 3 ? "idle" : "retrying") << failure;
    }
    const auto last = nlohmann::json::parse(fake.published.back());
    EXPECT_EQ(last["cause"], "reload");
    EXPECT_EQ(last["retryInSec"], 120);
}

TEST(FishingDriver, a_dropped_reply_and_a_closed_queue_become_failures)
{
    Fake fake;
    fake.world = on_the_shore();
    auto ports = fake.ports();
    // The refused action is destroyed along with its reply handle. The driver has to make a
    // failure of that itself, and the test sees it straight after handle, without polling.
    ports.enqueue = [](aq::QueuedAction) -> std::expected<void, std::string> {
        return std::unexpected("action queue send: channel closed");
    };
    fd::FishingDriver driver(std::move(ports));
    driver.handle(config({"Червь"}));
    // The slots read could not be sent: its failure reply retries as unavailable.
    EXPECT_EQ(fake.statuses().back(), "retrying");
    EXPECT_EQ(nlohmann::json::parse(fake.published.back())["cause"], "unavailable");
}

TEST(FishingDriver, deactivate_publishes_the_reset_payload_and_a_late_reply_is_ignored)
{
    Fake fake;
    fake.world = on_the_shore();
    fd::FishingDriver driver(fake.ports());
    driver.handle(config({"Червь"}));
    // Held back on purpose, so that its reply can still be sent once the driver has been switched
    // off.
    auto slots = fake.take<items_kinds::FetchSelfSlots>();
    driver.handle(Input{Input::Deactivate{}});
    EXPECT_EQ(fake.published.back(), R"({"status":"off","enabled":false,"awaitingMap":false})");
    // Taken after the reset payload: the late answer names a proper rod, which would otherwise
    // carry the cycle on to the dialog.
    const auto published = fake.published.size();
    (void)slots.reply.send(items_kinds::WornSlotsReply{std::vector<std::string>{"Ивовая Удочка"}});
    driver.poll_replies();
    EXPECT_EQ(fake.published.size(), published);
    EXPECT_TRUE(fake.queued.empty());
    driver.handle(Input{Input::Poke{}});
    EXPECT_TRUE(fake.queued.empty()) << "a poke in Off starts nothing";
}

TEST(FishingMessages, the_channel_messages_read_as_inputs)
{
    // Inputs without data arrive as plain strings, those with data as an object whose single key
    // names the input.
    EXPECT_TRUE(std::holds_alternative<Input::Poke>(fd::read_fishing_message("Poke")->kind));
    EXPECT_TRUE(std::holds_alternative<Input::Deactivate>(fd::read_fishing_message("Deactivate")->kind));
    const auto pick = fd::read_fishing_message(nlohmann::json::parse(R"({"PickBait":{"bait_id":7,"code":"12"}})"));
    ASSERT_TRUE(pick);
    EXPECT_EQ(std::get<Input::PickBait>(pick->kind).bait_id, 7u);
    EXPECT_EQ(std::get<Input::PickBait>(pick->kind).code, "12");
    const auto pushed = fd::read_fishing_message(nlohmann::json::parse(
        R"({"Config":{"auto_fish":true,"baits":["A"],"rods":["R"],"equip_net":true,"require_net":false,"show_results_in_chat":false,"stop_on_overweight":true}})"));
    ASSERT_TRUE(pushed);
    // The flags are mixed on purpose, so a field read from the wrong key is more likely to show.
    const auto& settings = std::get<Input::Config>(pushed->kind).settings;
    EXPECT_TRUE(settings.auto_fish);
    EXPECT_EQ(settings.baits, (std::vector<std::string>{"A"}));
    EXPECT_EQ(settings.rods, (std::vector<std::string>{"R"}));
    EXPECT_TRUE(settings.equip_net);
    EXPECT_FALSE(settings.show_results_in_chat);
    EXPECT_TRUE(settings.stop_on_overweight);
    // An unknown name, ids on either side of the unsigned 32-bit range (-1 and 4294967296, one
    // above its maximum) and a bare number must all give no input rather than a wrapped id or an
    // exception.
    for (const char* bad :
         {R"("Cast")", R"({"PickBait":{"bait_id":-1}})", R"({"PickBait":{"bait_id":4294967296}})", "5"})
    {
        EXPECT_FALSE(fd::read_fishing_message(nlohmann::json::parse(bad))) << bad;
    }
}

} // namespace

} // namespace fishing_driver_test
