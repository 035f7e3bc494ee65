/*
 * Checks a step function that takes a phase, an input, a snapshot and settings and returns the
 * next phase with a list of effects. Most tests go through one helper that compares both halves of
 * the result, starting from a snapshot where a cast could begin and changing what the case needs.
 * Failure counters live outside the step: count_fishing_input updates them and the step reads them
 * from the snapshot, so a test either runs the counter first or writes in values that are already
 * counted. The last two tests cover the JSON published for a phase and the readers that turn JSON
 * sections into settings.
 */
#include "ruzad_ived/plugins/fishing/step.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace step_test
{

namespace
{

namespace fishing = ruzad_ived::plugins::fishing;
namespace step = fishing::step;
using fishing::RetryCause;
using fishing::replies::CastReply;
using fishing::replies::DialogReply;
using fishing::replies::FishingDialog;
using fishing::replies::OfferedBait;
using fishing::replies::WaitAsked;
using step::FishingEffect;
using step::FishingInput;
using step::FishingPhase;
using step::FishingSettings;
using step::FishingSnapshot;
using Kind = ruzad_ived::page::PageKind::Variant;
using Stop = fishing::FishingStopReason;
using E = FishingEffect;
using P = FishingPhase;
using In = FishingInput;

// Baseline snapshot: a parsed map page with the fishing button present. With auto on, a poke in
// Idle takes it straight to the rod check, so a case that changes one field shows what that field
// alone does.
FishingSnapshot fishing_tile()
{
    FishingSnapshot snapshot;
    snapshot.page = Kind::Map;
    snapshot.map_page_parsed = true;
    snapshot.fishing_button = true;
    return snapshot;
}

// The default bait has the same name as the one most dialogs offer. Rods keep the struct's own
// defaults, so the rod tests depend on that built-in list. Passing {} gives an empty bait list,
// not the default one.
FishingSettings auto_on(std::vector<std::string> baits = {"Червь"})
{
    FishingSettings settings;
    settings.auto_fish = true;
    settings.baits = std::move(baits);
    return settings;
}

// The mass of 100 out of 1000 is far from the overweight limit and no captcha id is set, so a case
// must turn either on itself. The code "cc" has to come back unchanged in the expected Cast
// effects.
FishingDialog dialog_with(std::vector<OfferedBait> baits)
{
    return FishingDialog{.cast_code = "cc", .mass = 100, .mass_max = 1000, .baits = std::move(baits)};
}

std::vector<FishingEffect> effects(std::initializer_list<FishingEffect> list)
{
    return list;
}

// The text stays at its default. Cases that expect a text with the stop build the Stop by hand
// instead.
FishingEffect stop_auto(Stop::Kind kind)
{
    return E{E::StopAuto{Stop{.kind = kind}}};
}

// Manual counterpart of stop_auto. It reports that a single requested cast failed and does not by
// itself mean that auto fishing ends: with auto on, the picker tests expect this effect together
// with Idle rather than Off.
FishingEffect manual_failed(Stop::Kind kind, std::string text = {})
{
    return E{E::ManualFailed{Stop{.kind = kind, .text = std::move(text)}}};
}

// Runs one step and compares its phase and effects. Effects are compared as a vector, so their
// order counts: a chat line expected before a wait must be emitted before it.
void expect_step(
    const P& phase,
    const In& input,
    const FishingSnapshot& snapshot,
    const FishingSettings& settings,
    const P& next,
    const std::vector<FishingEffect>& expected,
    const std::string& label)
{
    const auto result = step::fishing_step(phase, input, snapshot, settings);
    // Comparing the debug text first gives a readable difference on failure. The value comparison
    // after it still decides equality for the phase and its fields. The label is needed because
    // all callers fail on these same lines.
    EXPECT_EQ(step::phase_debug(result.phase), step::phase_debug(next)) << label;
    EXPECT_EQ(result.phase, next) << label;
    EXPECT_EQ(result.effects, expected) << label;
}

// Every case sends the same Poke to Idle with the same settings, so the snapshot alone picks the
// outcome: wait silently, refresh the map, stop, drink, or go on to the rod check.
TEST(FishingStep, decides_the_start_of_a_cycle)
{
    struct Case
    {
        std::string label;
        FishingSnapshot snapshot;
        P next;
        std::vector<FishingEffect> effects;
    };

    // A map cooldown, movement and a side page such as the inventory are passing states. The cycle
    // stays Idle with no effects and leaves it to a later input to try again.
    auto cooldown = fishing_tile();
    cooldown.map_cooldown = true;
    auto moving = fishing_tile();
    moving.movement_active = true;
    auto inventory = fishing_tile();
    inventory.page = Kind::Inventory;
    // An unknown page first asks for a map refresh and stays Idle. Once unreadable_grace_over is
    // set, the same page ends auto fishing, which keeps the refreshing from going on without end.
    auto unknown = fishing_tile();
    unknown.page = Kind::Unknown;
    auto unknown_spent = unknown;
    unknown_spent.unreadable_grace_over = true;
    // Without a parsed map page there is no button either.
    auto unparsed = fishing_tile();
    unparsed.map_page_parsed = false;
    unparsed.fishing_button = false;
    auto dry = fishing_tile();
    dry.fishing_button = false;
    // With the button missing, tiredness decides how that is read. At 85 the phase becomes
    // TooTired and auto fishing survives; at 84 the missing button means there is no water here
    // and auto fishing stops.
    auto tired = dry;
    tired.tiredness = 85;
    auto tired_at_limit = dry;
    tired_at_limit.tiredness = 84;
    // Drinking starts above the threshold: 41 against 40 gives a Drink effect built from the
    // button's two values, and the phase waits in Drinking for the reply.
    auto thirsty = fishing_tile();
    thirsty.tiredness = 41;
    thirsty.water = step::WaterUpkeep{.on = true, .till_zero = false, .threshold = 40};
    thirsty.drink_button = step::DrinkButton{"d1", true};
    // Without a drink button the wish to drink is dropped and the cycle goes on to the rod check,
    // so missing water does not block fishing.
    auto no_drink_button = thirsty;
    no_drink_button.drink_button.reset();
    // Once a drink was taken with till_zero on, the threshold of 40 no longer applies: tiredness 3
    // still drinks. The next case shows that 2 already counts as zero and lets the cycle move on.
    auto drank_till_zero = thirsty;
    drank_till_zero.tiredness = 3;
    drank_till_zero.water.till_zero = true;
    drank_till_zero.counters.drank = true;
    auto dry_till_zero = drank_till_zero;
    dry_till_zero.tiredness = 2;
    // A readable page that is neither the map nor a side page stops auto fishing at once, unlike
    // the inventory, which only pauses it.
    auto city = fishing_tile();
    city.page = Kind::City;

    const Case cases[] = {
        {"fishing tile", fishing_tile(), P{P::VerifyingRod{false}}, effects({E{E::FetchSelfSlots{}}})},
        {"map cooldown", cooldown, P{P::Idle{}}, {}},
        {"movement", moving, P{P::Idle{}}, {}},
        {"side page", inventory, P{P::Idle{}}, {}},
        {"unknown page", unknown, P{P::Idle{}}, effects({E{E::RefreshMap{}}})},
        {"unknown page, grace over", unknown_spent, P{P::Off{}}, effects({stop_auto(Stop::Kind::PageUnreadable)})},
        {"map page not parsed", unparsed, P{P::Idle{}}, effects({E{E::RefreshMap{}}})},
        {"no page at all", FishingSnapshot{}, P{P::Idle{}}, effects({E{E::RefreshMap{}}})},
        {"too tired", tired, P{P::TooTired{85}}, {}},
        {"not a fishing spot", dry, P{P::Off{}}, effects({stop_auto(Stop::Kind::NotAtWater)})},
        {"tiredness 84 is not too tired", tired_at_limit, P{P::Off{}}, effects({stop_auto(Stop::Kind::NotAtWater)})},
        {"other page", city, P{P::Off{}}, effects({stop_auto(Stop::Kind::NotAtWater)})},
        {"drinks above the threshold", thirsty, P{P::Drinking{}}, effects({E{E::Drink{"d1", true}}})},
        {"no drink button", no_drink_button, P{P::VerifyingRod{false}}, effects({E{E::FetchSelfSlots{}}})},
        {"till zero after a drink", drank_till_zero, P{P::Drinking{}}, effects({E{E::Drink{"d1", true}}})},
        {"till zero reached", dry_till_zero, P{P::VerifyingRod{false}}, effects({E{E::FetchSelfSlots{}}})},
    };
    for (const auto& c : cases)
    {
        expect_step(P{P::Idle{}}, In{In::Poke{}}, c.snapshot, auto_on(), c.next, c.effects, c.label);
    }
}

TEST(FishingStep, starts_only_from_config_timer_or_manual_cast)
{
    const auto tile = fishing_tile();
    const FishingSettings off;
    // Off is sticky. Even with auto on in the settings, a poke or a timer does not leave it, so a
    // cycle that stopped for a reason is not restarted by the next page update.
    expect_step(P{P::Off{}}, In{In::Poke{}}, tile, auto_on(), P{P::Off{}}, {}, "poke in off");
    expect_step(P{P::Off{}}, In{In::Timer{}}, tile, auto_on(), P{P::Off{}}, {}, "timer in off");
    expect_step(
        P{P::Off{}},
        In{In::Config{auto_on()}},
        tile,
        auto_on(),
        P{P::VerifyingRod{false}},
        effects({E{E::FetchSelfSlots{}}}),
        "config on");
    // Only the timer is shown to end the cooldown. The poke that follows leaves the phase as it
    // is, so page updates cannot cut the wait short.
    expect_step(
        P{P::Cooldown{}},
        In{In::Timer{}},
        tile,
        auto_on(),
        P{P::VerifyingRod{false}},
        effects({E{E::FetchSelfSlots{}}}),
        "timer after the cooldown");
    expect_step(P{P::Cooldown{}}, In{In::Poke{}}, tile, auto_on(), P{P::Cooldown{}}, {}, "poke in the cooldown");
    // With auto off, the true flag in VerifyingRod marks the cycle as manual. Later phases carry
    // it along, and it decides whether a failure is reported as ManualFailed or handled as an
    // automatic one.
    expect_step(
        P{P::Off{}},
        In{In::ManualCast{}},
        tile,
        off,
        P{P::VerifyingRod{true}},
        effects({E{E::FetchSelfSlots{}}}),
        "manual cast");
    // When auto is on, the request becomes an ordinary automatic cycle with the flag false, so it
    // also gets the automatic retries and stops.
    expect_step(
        P{P::Idle{}},
        In{In::ManualCast{}},
        tile,
        auto_on(),
        P{P::VerifyingRod{false}},
        effects({E{E::FetchSelfSlots{}}}),
        "manual cast with auto on");
    // A captcha on the page blocks the manual start without any effect, so the caller gets no
    // failure message from the step either.
    auto captcha = tile;
    captcha.captcha = true;
    expect_step(P{P::Off{}}, In{In::ManualCast{}}, captcha, off, P{P::Off{}}, {}, "manual cast under a captcha");
    // A second request while a manual cast is running changes nothing: the phase keeps its bait,
    // count and flag, and no second Cast goes out. The open picker below is protected in the same
    // way.
    expect_step(
        P{P::Casting{"Червь", 7, 10, true}},
        In{In::ManualCast{}},
        tile,
        off,
        P{P::Casting{"Червь", 7, 10, true}},
        {},
        "manual cast during a cast");
    expect_step(
        P{P::AwaitingPick{}},
        In{In::ManualCast{}},
        tile,
        off,
        P{P::AwaitingPick{}},
        {},
        "manual cast in the picker");
}

// Turning auto off must not break a cast the player asked for. Both groups send the same Config
// input and differ only in the phase they start from.
TEST(FishingStep, config_off_keeps_only_a_manual_cycle)
{
    const auto tile = fishing_tile();
    const FishingSettings off;
    // The picker carries no manual flag but belongs here, because it is opened from a manual
    // dialog. The other three phases are kept because their flag is true.
    const P kept[] = {
        P{P::AwaitingPick{}},
        P{P::VerifyingRod{true}},
        P{P::OpeningDialog{true}},
        P{P::Casting{"Червь", 7, 10, true}}};
    for (const auto& phase : kept)
    {
        expect_step(phase, In{In::Config{off}}, tile, off, phase, {}, step::phase_debug(phase));
    }
    // VerifyingRod appears in both lists, so the flag and not the phase type decides. Dropping
    // emits no effects, so nothing cancels requests or timers already under way; Off has to ignore
    // whatever they bring later.
    const P dropped[] = {
        P{P::Idle{}},
        P{P::Equipping{{"Ивовая Удочка"}}},
        P{P::VerifyingRod{false}},
        P{P::Cooldown{}},
        P{P::Retrying{RetryCause::reload, 3}},
        P{P::TooTired{90}}};
    for (const auto& phase : dropped)
    {
        expect_step(phase, In{In::Config{off}}, tile, off, P{P::Off{}}, {}, step::phase_debug(phase));
    }
    // A reply that comes after the drop does nothing.
    expect_step(
        P{P::Off{}},
        In{In::GearReply{step::GearOutcome{step::GearOutcome::NoRod{}}}},
        tile,
        off,
        P{P::Off{}},
        {},
        "late gear reply");
}

TEST(FishingStep, checks_the_rod_and_the_net)
{
    struct Case
    {
        std::string label;
        P phase;
        // An empty optional means the slots could not be read, while an empty vector means they
        // were read and nothing is worn. The first leads to a retry or a manual failure, the
        // second to the no-rod handling.
        std::optional<std::vector<std::string>> worn;
        FishingSettings settings;
        step::FishingCounters counters;
        P next;
        std::vector<FishingEffect> effects;
    };

    auto net = auto_on();
    net.equip_net = true;
    // With no candidates there is nothing to equip, so a missing rod stops auto fishing at once
    // instead of entering Equipping.
    auto no_rods = auto_on();
    no_rods.rods.clear();
    const std::vector<std::string> rods = auto_on().rods;
    // The cases below show what the two flags ask for: the first is true when a net is wanted, the
    // second when the game refused the current rod.
    const E ensure{E::FishEnsureGear{rods, false, false}};
    // A worn name still matches with a trailing "(+2)". After a refusal a known worn rod is not
    // enough and new gear is requested. A wanted net is requested unless one is worn or net_latch
    // is set. A manual cycle without a rod fails directly and does not try to equip.
    const Case cases[] = {
        {"a known rod",
         P{P::VerifyingRod{false}},
         std::vector<std::string>{"Шляпа", "Ивовая Удочка (+2)"},
         auto_on(),
         {},
         P{P::OpeningDialog{false}},
         effects({E{E::OpenDialog{}}})},
        {"no rod",
         P{P::VerifyingRod{false}},
         std::vector<std::string>{"Шляпа"},
         auto_on(),
         {},
         P{P::Equipping{rods}},
         effects({ensure})},
        {"no rod and no candidates",
         P{P::VerifyingRod{false}},
         std::vector<std::string>{},
         no_rods,
         {},
         P{P::Off{}},
         effects({stop_auto(Stop::Kind::NoRod)})},
        {"refused rod",
         P{P::VerifyingRod{false}},
         std::vector<std::string>{"Ивовая Удочка"},
         auto_on(),
         {.rod_refused = true},
         P{P::Equipping{rods}},
         effects({E{E::FishEnsureGear{rods, false, true}}})},
        {"net wanted",
         P{P::VerifyingRod{false}},
         std::vector<std::string>{"Ивовая Удочка"},
         net,
         {},
         P{P::Equipping{rods}},
         effects({E{E::FishEnsureGear{rods, true, false}}})},
        {"net worn",
         P{P::VerifyingRod{false}},
         std::vector<std::string>{"Ивовая Удочка", "сачок"},
         net,
         {},
         P{P::OpeningDialog{false}},
         effects({E{E::OpenDialog{}}})},
        {"net latched",
         P{P::VerifyingRod{false}},
         std::vector<std::string>{"Ивовая Удочка"},
         net,
         {.net_latch = true},
         P{P::OpeningDialog{false}},
         effects({E{E::OpenDialog{}}})},
        {"manual, known rod",
         P{P::VerifyingRod{true}},
         std::vector<std::string>{"Ореховая Удочка"},
         FishingSettings{},
         {},
         P{P::OpeningDialog{true}},
         effects({E{E::OpenDialog{}}})},
        {"manual, no rod",
         P{P::VerifyingRod{true}},
         std::vector<std::string>{"Шляпа"},
         FishingSettings{},
         {},
         P{P::Off{}},
         effects({manual_failed(Stop::Kind::NoRod)})},
        {"slots unreadable, auto",
         P{P::VerifyingRod{false}},
         std::nullopt,
         auto_on(),
         {.attempt = 1},
         P{P::Retrying{RetryCause::unavailable, 1}},
         effects({E{E::RetryAfter{30}}})},
        {"slots unreadable, manual",
         P{P::VerifyingRod{true}},
         std::nullopt,
         FishingSettings{},
         {.attempt = 1},
         P{P::Off{}},
         effects({manual_failed(Stop::Kind::Other, "сервер игры недоступен")})},
    };
    for (const auto& c : cases)
    {
        auto snapshot = fishing_tile();
        // The counters are given as they stand after the current reply was counted. An attempt of
        // 1 with unreadable slots therefore means this is the first failure, and it waits 30
        // seconds.
        snapshot.counters = c.counters;
        expect_step(c.phase, In{In::SlotsReply{c.worn}}, snapshot, c.settings, c.next, c.effects, c.label);
    }
}

// Feeds the same failed gear reply three times. Attempts 1 and 2 return to Idle for a quick new
// try, and attempt 3 enters Retrying.
TEST(FishingStep, gear_failures_retry_from_the_third_and_publish_the_table_delay)
{
    const FishingSettings settings = auto_on();
    step::FishingCounters counters;
    const In failed{In::GearReply{step::GearOutcome{step::GearOutcome::Failed{}}}};
    const P equipping{P::Equipping{settings.rods}};
    std::vector<P> phases;
    for (int i = 0; i < 3; ++i)
    {
        // Counting comes before the step, and the snapshot is filled in between. With the order
        // reversed the step would see attempts 0, 1 and 2, and the third failure would still end
        // in Idle.
        step::count_fishing_input(counters, failed, settings);
        auto snapshot = fishing_tile();
        snapshot.counters = counters;
        phases.push_back(step::fishing_step(equipping, failed, snapshot, settings).phase);
    }
    EXPECT_EQ(phases[0], P{P::Idle{}});
    EXPECT_EQ(phases[1], P{P::Idle{}});
    // An assertion that ends the test, since the payload below is built from this phase. The extra
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    ASSERT_EQ(phases[2], (P{P::Retrying{RetryCause::reload, 3}}));
    const auto payload = step::fishing_state_json(phases[2], {.enabled = true});
    EXPECT_EQ(payload["cause"], "reload");
    // The phase holds only the cause and the attempt, so the published delay is worked out from
    // them. For reload at attempt 3 it must match the RetryAfter of 120 that the step emits, or
    // the display and the real timer would disagree.
    EXPECT_EQ(payload["retryInSec"], 120);
}

TEST(FishingStep, reads_the_gear_outcome)
{
    auto net_required = auto_on();
    net_required.equip_net = true;
    net_required.require_net = true;
    const auto tile = fishing_tile();
    const P equipping{P::Equipping{auto_on().rods}};
    using G = step::GearOutcome;
    // The two trailing flags change together in these replies. Both true gives the chat line that
    // mentions the net; both false gives the line that names only the rod.
    const In with_net{In::GearReply{G{G::Equipped{"Ивовая Удочка", "17", true, true}}}};
    const In without_net{In::GearReply{G{G::Equipped{"Ивовая Удочка", "17", false, false}}}};
    expect_step(
        equipping,
        with_net,
        tile,
        auto_on(),
        P{P::OpeningDialog{false}},
        effects({E{E::ChatLine{"Снаряжение готово: удочка «Ивовая Удочка» + сачок.", false}}, E{E::OpenDialog{}}}),
        "with a net");
    expect_step(
        equipping,
        without_net,
        tile,
        auto_on(),
        P{P::OpeningDialog{false}},
        effects({E{E::ChatLine{"Надета удочка: Ивовая Удочка", false}}, E{E::OpenDialog{}}}),
        "without a net");
    // The rod was put on, yet with require_net set a missing net still ends auto fishing, and no
    // chat line about the gear is sent.
    expect_step(
        equipping,
        without_net,
        tile,
        net_required,
        P{P::Off{}},
        effects({stop_auto(Stop::Kind::NoNet)}),
        "net required");
    // The same NoRod reply gets a different reason depending on rod_refused: RodRefused if the
    // game turned a rod down earlier, plain NoRod otherwise.
    auto refused = tile;
    refused.counters.rod_refused = true;
    expect_step(
        equipping,
        In{In::GearReply{G{G::NoRod{}}}},
        refused,
        auto_on(),
        P{P::Off{}},
        effects({stop_auto(Stop::Kind::RodRefused)}),
        "no other rod after a refusal");
    expect_step(
        equipping,
        In{In::GearReply{G{G::NoRod{}}}},
        tile,
        auto_on(),
        P{P::Off{}},
        effects({stop_auto(Stop::Kind::NoRod)}),
        "no rod");
    // Unavailable waits from the first attempt on, while the Failed outcome returns to Idle twice
    // before it waits.
    auto once = tile;
    once.counters.attempt = 1;
    expect_step(
        equipping,
        In{In::GearReply{G{G::Unavailable{}}}},
        once,
        auto_on(),
        P{P::Retrying{RetryCause::unavailable, 1}},
        effects({E{E::RetryAfter{30}}}),
        "server unavailable");

    // Without a net anywhere and the net not required, the latch spares later checks.
    auto net_wanted = auto_on();
    net_wanted.equip_net = true;
    step::FishingCounters counters;
    // The latch is set by the counter, not by the step. A later rod check that sees it in the
    // snapshot opens the dialog without asking for the net again, as in the "net latched" case.
    step::count_fishing_input(counters, without_net, net_wanted);
    EXPECT_TRUE(counters.net_latch);
}

TEST(FishingStep, reads_the_dialog_of_an_automatic_cycle)
{
    struct Case
    {
        std::string label;
        FishingDialog dialog;
        FishingSettings settings;
        P next;
        std::vector<FishingEffect> effects;
    };

    auto overweight = auto_on();
    overweight.stop_on_overweight = true;
    // The dialog offers these two names in the opposite order, which shows that the order in the
    // settings decides which bait is cast.
    auto two = auto_on({"А", "Б"});
    auto heavy = dialog_with({OfferedBait{"Червь", 7, 10}});
    // At 950 of 1000 exactly 50 is left, and that already counts as overweight. At 949.9 there is
    // 50.1 left and the cast goes ahead.
    heavy.mass = 950;
    auto almost = heavy;
    almost.mass = 949.9;
    auto boundless = heavy;
    // A limit of zero turns the weight check off. Compared as a number, any load would be over it
    // and auto fishing would stop.
    boundless.mass_max = 0;
    auto captcha = dialog_with({OfferedBait{"Червь", 7, 10}});
    // An automatic cycle has nobody to type the code, so a captcha in the dialog stops it. The
    // manual cycle keeps the same dialog open in the picker instead.
    captcha.captcha_id = "4711";
    // A bait needs at least five pieces: 4 stops with NoBait, 5 casts. An empty bait list gets its
    // own text, so the player learns that the setting is the cause. Matching ignores case,
    // repeated spaces and the difference between ё and е, while the Cast effect keeps the dialog's
    // own spelling.
    const Case cases[] = {
        {"first setting name wins",
         dialog_with({OfferedBait{"Б", 2, 10}, OfferedBait{"А", 1, 10}}),
         two,
         P{P::Casting{"А", 1, 10, false}},
         effects({E{E::Cast{"А", 1, 10, "cc", std::nullopt}}})},
        {"four pieces are too few",
         dialog_with({OfferedBait{"Червь", 7, 4}}),
         auto_on(),
         P{P::Off{}},
         effects({stop_auto(Stop::Kind::NoBait)})},
        {"no bait chosen says so, however many are carried",
         dialog_with({OfferedBait{"Червь", 7, 9}}),
         auto_on({}),
         P{P::Off{}},
         effects({E{E::StopAuto{Stop{.kind = Stop::Kind::Other, .text = std::string(step::NO_BAIT_CHOSEN_TEXT)}}}})},
        {"five pieces do",
         dialog_with({OfferedBait{"Червь", 7, 5}}),
         auto_on(),
         P{P::Casting{"Червь", 7, 5, false}},
         effects({E{E::Cast{"Червь", 7, 5, "cc", std::nullopt}}})},
        {"names normalised",
         dialog_with({OfferedBait{"ЧЕРВЬ  Жёлтый", 3, 9}}),
         auto_on({"червь желтый"}),
         P{P::Casting{"ЧЕРВЬ  Жёлтый", 3, 9, false}},
         effects({E{E::Cast{"ЧЕРВЬ  Жёлтый", 3, 9, "cc", std::nullopt}}})},
        {"overweight", heavy, overweight, P{P::Off{}}, effects({stop_auto(Stop::Kind::Overweight)})},
        {"just under the buffer",
         almost,
         overweight,
         P{P::Casting{"Червь", 7, 10, false}},
         effects({E{E::Cast{"Червь", 7, 10, "cc", std::nullopt}}})},
        {"no capacity",
         boundless,
         overweight,
         P{P::Casting{"Червь", 7, 10, false}},
         effects({E{E::Cast{"Червь", 7, 10, "cc", std::nullopt}}})},
        {"captcha", captcha, auto_on(), P{P::Off{}}, effects({stop_auto(Stop::Kind::Captcha)})},
    };
    for (const auto& c : cases)
    {
        expect_step(
            P{P::OpeningDialog{false}},
            In{In::DialogReply{DialogReply{c.dialog}}},
            fishing_tile(),
            c.settings,
            c.next,
            c.effects,
            c.label);
    }
}

TEST(FishingStep, runs_the_picker_of_a_manual_cycle)
{
    const FishingSettings off;
    const auto tile = fishing_tile();
    // The second bait has four pieces, one below the minimum. The picker still receives it, and it
    // is refused only when picked.
    const auto offered = dialog_with({OfferedBait{"Червь", 7, 10}, OfferedBait{"Мотыль", 9, 4}});
    expect_step(
        P{P::OpeningDialog{true}},
        In{In::DialogReply{DialogReply{offered}}},
        tile,
        off,
        P{P::AwaitingPick{offered}},
        {},
        "dialog opens the picker");
    expect_step(
        P{P::OpeningDialog{true}},
        In{In::DialogReply{DialogReply{dialog_with({})}}},
        tile,
        off,
        P{P::Off{}},
        effects({manual_failed(Stop::Kind::NoBait)}),
        "no bait offered");

    const P picker{P::AwaitingPick{offered}};
    expect_step(
        picker,
        In{In::PickBait{7, std::nullopt}},
        tile,
        off,
        P{P::Casting{"Червь", 7, 10, true}},
        effects({E{E::Cast{"Червь", 7, 10, "cc", std::nullopt}}}),
        "pick");
    expect_step(
        picker,
        In{In::PickBait{9, std::nullopt}},
        tile,
        off,
        P{P::Off{}},
        effects({manual_failed(Stop::Kind::NoBait)}),
        "four pieces");
    // How a manual cycle ends depends on the auto setting at that moment: Off when auto is off,
    // Idle when it is on, so the next poke can start an automatic cycle. The failure effect is the
    // same in both cases.
    expect_step(
        picker,
        In{In::PickBait{9, std::nullopt}},
        tile,
        auto_on(),
        P{P::Idle{}},
        effects({manual_failed(Stop::Kind::NoBait)}),
        "four pieces, auto on");
    // An id that the dialog did not offer is treated like a bait that ran short and never becomes
    // a Cast.
    expect_step(
        picker,
        In{In::PickBait{1, std::nullopt}},
        tile,
        off,
        P{P::Off{}},
        effects({manual_failed(Stop::Kind::NoBait)}),
        "unknown bait");
    expect_step(picker, In{In::ClosePicker{}}, tile, off, P{P::Off{}}, {}, "close");
    expect_step(picker, In{In::ClosePicker{}}, tile, auto_on(), P{P::Idle{}}, {}, "close, auto on");

    auto guarded = offered;
    // With a captcha id set, a pick needs a code. A missing or blank one leaves the picker open
    // with no effect, so the player can try again. A given code is trimmed first: " 1234 " is sent
    // as "1234".
    guarded.captcha_id = "4711";
    const P captcha{P::AwaitingPick{guarded}};
    expect_step(captcha, In{In::PickBait{7, std::nullopt}}, tile, off, captcha, {}, "captcha without a code");
    expect_step(captcha, In{In::PickBait{7, " "}}, tile, off, captcha, {}, "captcha with a blank code");
    expect_step(
        captcha,
        In{In::PickBait{7, " 1234 "}},
        tile,
        off,
        P{P::Casting{"Червь", 7, 10, true}},
        effects({E{E::Cast{"Червь", 7, 10, "cc", "1234"}}}),
        "captcha with a code");
}

TEST(FishingStep, handles_the_cast_reply)
{
    const auto tile = fishing_tile();
    const FishingSettings off;
    const P automatic{P::Casting{"Червь", 7, 2, false}};
    const P manual{P::Casting{"Червь", 7, 2, true}};
    // The reply text holds a catch record, and the chat line repeats it followed by the bait and
    // the count left. Here the count of 2 becomes [0]; the later text without a record leaves 12
    // as [12].
    const std::string text = "Улов!\nВид ресурса: «Окунь»\nКлёв: 3\nУлов: 2";
    const In caught{In::CastReply{CastReply{CastReply::Caught{text, 40}}}};
    expect_step(
        automatic,
        caught,
        tile,
        auto_on(),
        P{P::Cooldown{}},
        effects({E{E::ChatLine{"Рыбалка: " + text + " Червь [0]", false}}, E{E::WaitCooldown{40}}}),
        "caught");
    // Hiding results drops only the chat line. The cooldown wait must still be emitted, or nothing
    // would start the timer that ends the Cooldown phase.
    auto quiet = auto_on();
    quiet.show_results_in_chat = false;
    expect_step(automatic, caught, tile, quiet, P{P::Cooldown{}}, effects({E{E::WaitCooldown{40}}}), "no chat line");
    // A manual catch ends in Off with the chat line alone; no wait is requested because no further
    // cast follows.
    expect_step(
        manual,
        caught,
        tile,
        off,
        P{P::Off{}},
        effects({E{E::ChatLine{"Рыбалка: " + text + " Червь [0]", false}}}),
        "manual catch");
    const In plain{In::CastReply{CastReply{CastReply::Caught{"Сорвалось", 5}}}};
    expect_step(
        P{P::Casting{"Червь", 7, 12, false}},
        plain,
        tile,
        auto_on(),
        P{P::Cooldown{}},
        effects({E{E::ChatLine{"Рыбалка: Сорвалось Червь [12]", false}}, E{E::WaitCooldown{5}}}),
        "no record");

    const In refused{In::CastReply{CastReply{CastReply::RodRefused{200}}}};
    auto once = tile;
    // Attempt is 0 here while Retrying is expected to show 1, so a refusal does not rely on the
    // general failure count. The wait of 200 comes straight from the reply.
    once.counters = {.attempt = 0, .rod_refused = true, .rod_refusals = 1};
    expect_step(
        automatic,
        refused,
        once,
        auto_on(),
        P{P::Retrying{RetryCause::gear_invalid, 1}},
        effects({E{E::RetryAfter{200}}}),
        "first refusal");
    // The third refusal in the counters ends auto fishing instead of starting another wait. A
    // manual cast, below, fails on its first refusal.
    auto thrice = tile;
    thrice.counters = {.rod_refused = true, .rod_refusals = 3};
    expect_step(
        automatic,
        refused,
        thrice,
        auto_on(),
        P{P::Off{}},
        effects({stop_auto(Stop::Kind::RodRefused)}),
        "third refusal");
    expect_step(
        manual,
        refused,
        once,
        off,
        P{P::Off{}},
        effects({manual_failed(Stop::Kind::RodRefused)}),
        "manual refusal");

    // A Stop inside the cast reply is passed on with its kind and text unchanged, so the player
    // sees the reply's own message.
    const In error{In::CastReply{CastReply{Stop{.kind = Stop::Kind::Other, .text = "нет"}}}};
    expect_step(
        automatic,
        error,
        tile,
        auto_on(),
        P{P::Off{}},
        effects({E{E::StopAuto{Stop{.kind = Stop::Kind::Other, .text = "нет"}}}}),
        "stop");
}

TEST(FishingStep, retries_and_waits)
{
    // Builds a snapshot with the failure count already raised, since expect_step does not call the
    // counter itself.
    const auto at = [](std::uint8_t attempt) {
        auto snapshot = fishing_tile();
        snapshot.counters.attempt = attempt;
        return snapshot;
    };
    const P automatic{P::Casting{"Червь", 7, 10, false}};
    const In reload{In::CastReply{CastReply{RetryCause::reload}}};
    const In unavailable{In::CastReply{CastReply{RetryCause::unavailable}}};
    // The wait used is the longer of the one asked for and the one from the retry table. At
    // attempt 1 the table gives 30, so a request for 10 becomes 30, while 90 stays 90; at attempt
    // 7 a request for 10 becomes 900.
    const In wait{In::CastReply{CastReply{WaitAsked{10, "Подождите"}}}};
    const In silent_wait{In::CastReply{CastReply{WaitAsked{90, ""}}}};
    // Reload is the lenient cause: at 2 it goes back to Idle with no wait, and from 3 it waits
    // 120. Unavailable and deferred already wait at attempt 1.
    expect_step(automatic, reload, at(2), auto_on(), P{P::Idle{}}, {}, "reload below three");
    expect_step(
        automatic,
        reload,
        at(3),
        auto_on(),
        P{P::Retrying{RetryCause::reload, 3}},
        effects({E{E::RetryAfter{120}}}),
        "reload at three");
    expect_step(
        automatic,
        unavailable,
        at(1),
        auto_on(),
        P{P::Retrying{RetryCause::unavailable, 1}},
        effects({E{E::RetryAfter{30}}}),
        "unavailable");
    // The game's text reaches the chat at the first wait. The seventh wait carries the same text
    // and stays silent, which keeps repeated waits from filling the chat.
    expect_step(
        automatic,
        wait,
        at(1),
        auto_on(),
        P{P::Retrying{RetryCause::deferred, 1}},
        effects({E{E::ChatLine{"Рыбалка: Подождите", true}}, E{E::RetryAfter{30}}}),
        "first wait");
    expect_step(
        automatic,
        silent_wait,
        at(1),
        auto_on(),
        P{P::Retrying{RetryCause::deferred, 1}},
        effects({E{E::RetryAfter{90}}}),
        "first wait, no text");
    expect_step(
        automatic,
        silent_wait,
        at(2),
        auto_on(),
        P{P::Retrying{RetryCause::deferred, 2}},
        effects({E{E::RetryAfter{90}}}),
        "second wait");
    expect_step(
        automatic,
        wait,
        at(7),
        auto_on(),
        P{P::Retrying{RetryCause::deferred, 7}},
        effects({E{E::RetryAfter{900}}}),
        "seventh wait");
    // A manual cycle does not wait and retry. It fails with a fixed text of its own and not with
    // the words from the reply.
    expect_step(
        P{P::OpeningDialog{true}},
        In{In::DialogReply{DialogReply{WaitAsked{10, "Подождите"}}}},
        at(1),
        FishingSettings{},
        P{P::Off{}},
        effects({manual_failed(Stop::Kind::Other, "игра просит подождать")}),
        "manual wait");
}

// After a drink the cycle waits the time given in the reply. "Not now" returns to Idle to decide
// afresh, while a failed drink skips drinking and goes to the rod check, so it cannot loop on the
// same button.
TEST(FishingStep, drinks_and_rechecks_tiredness)
{
    const auto tile = fishing_tile();
    expect_step(
        P{P::Drinking{}},
        In{In::DrinkReply{step::DRINK_OK, 12}},
        tile,
        auto_on(),
        P{P::Cooldown{}},
        effects({E{E::WaitCooldown{12}}}),
        "drink ok");
    expect_step(
        P{P::Drinking{}},
        In{In::DrinkReply{step::DRINK_NOT_NOW, 0}},
        tile,
        auto_on(),
        P{P::Idle{}},
        {},
        "drink not now");
    expect_step(
        P{P::Drinking{}},
        In{In::DrinkReply{step::DRINK_FAILED, 0}},
        tile,
        auto_on(),
        P{P::VerifyingRod{false}},
        effects({E{E::FetchSelfSlots{}}}),
        "drink failed");

    // The timer in TooTired looks at the snapshot again. Still over the limit, the phase takes the
    // new value, so 95 becomes 90. At 60 it goes to Idle and asks for a refresh, because this page
    // still has no button to act on.
    auto dry = tile;
    dry.fishing_button = false;
    dry.tiredness = 90;
    expect_step(P{P::TooTired{95}}, In{In::Timer{}}, dry, auto_on(), P{P::TooTired{90}}, {}, "still tired");
    dry.tiredness = 60;
    expect_step(
        P{P::TooTired{95}},
        In{In::Timer{}},
        dry,
        auto_on(),
        P{P::Idle{}},
        effects({E{E::RefreshMap{}}}),
        "rested");
    // Once the button is back, even a poke leaves TooTired and goes directly to the rod check,
    // without a refresh first.
    expect_step(
        P{P::TooTired{95}},
        In{In::Poke{}},
        tile,
        auto_on(),
        P{P::VerifyingRod{false}},
        effects({E{E::FetchSelfSlots{}}}),
        "button back");
}

TEST(FishingStep, counts_failures_and_clears_them_on_a_catch)
{
    const FishingSettings settings = auto_on();
    step::FishingCounters counters;
    // Unreadable slots raise attempt to 1 and the reload to 2. The refusal leaves attempt alone
    // and raises rod_refusals to 1 instead, and the good drink sets drank. A catch then resets all
    // of it.
    step::count_fishing_input(counters, In{In::SlotsReply{std::nullopt}}, settings);
    step::count_fishing_input(counters, In{In::CastReply{CastReply{RetryCause::reload}}}, settings);
    step::count_fishing_input(counters, In{In::CastReply{CastReply{CastReply::RodRefused{0}}}}, settings);
    step::count_fishing_input(counters, In{In::DrinkReply{step::DRINK_OK, 0}}, settings);
    EXPECT_EQ(counters, (step::FishingCounters{.attempt = 2, .drank = true, .rod_refused = true, .rod_refusals = 1}));
    step::count_fishing_input(counters, In{In::CastReply{CastReply{CastReply::Caught{"", 0}}}}, settings);
    EXPECT_EQ(counters, step::FishingCounters{});

    // The count stops at its top value. If it wrapped to zero, a long series of failures would
    // fall back to the shortest delays.
    counters.attempt = 255;
    step::count_fishing_input(counters, In{In::SlotsReply{std::nullopt}}, settings);
    EXPECT_EQ(counters.attempt, 255);

    // A dialog with a captcha counts as a failed attempt even though it was read correctly.
    auto captcha = dialog_with({});
    captcha.captcha_id = "1";
    counters = {};
    step::count_fishing_input(counters, In{In::DialogReply{DialogReply{captcha}}}, settings);
    EXPECT_EQ(counters.attempt, 1);

    // Deactivation clears everything, including net_latch, so the next activation looks for the
    // net again and starts from the shortest delays.
    counters = {.attempt = 4, .drank = true, .rod_refused = true, .rod_refusals = 2, .net_latch = true};
    step::count_fishing_input(counters, In{In::Deactivate{}}, settings);
    EXPECT_EQ(counters, step::FishingCounters{});
}

TEST(FishingStep, deactivate_returns_to_off)
{
    expect_step(
        P{P::Casting{"Червь", 7, 10, false}},
        In{In::Deactivate{}},
        fishing_tile(),
        auto_on(),
        P{P::Off{}},
        {},
        "deactivate");
    // A reply to a cast that was dropped meanwhile is swallowed in Off. It brings no chat line and
    // no cooldown, so it cannot bring the cycle back to life.
    expect_step(
        P{P::Off{}},
        In{In::CastReply{CastReply{CastReply::Caught{"x", 1}}}},
        fishing_tile(),
        auto_on(),
        P{P::Off{}},
        {},
        "late cast reply");
}

// Comparing the dumped strings fixes the order of the keys as well as their values: status and the
// phase's own fields come first, then the shared extras. The mass keys are left out when no mass
// is given.
TEST(FishingState, publishes_the_phase_with_its_extras)
{
    EXPECT_EQ(
        step::fishing_state_json(P{P::Off{}}, {}).dump(),
        R"({"status":"off","enabled":false,"awaitingMap":false})");
    // The published picker lists the baits but not the cast code, which stays inside the phase
    // until a pick turns it into a Cast.
    const auto pick = dialog_with({OfferedBait{"Червь", 7, 10}});
    EXPECT_EQ(
        step::fishing_state_json(P{P::AwaitingPick{pick}}, {.enabled = false, .mass = std::pair{100.0, 1000.0}}).dump(),
        R"({"status":"awaiting_pick","baits":[{"id":7,"name":"Червь","count":10}],"enabled":false,)"
        R"("mass":100.0,"massMax":1000.0,"awaitingMap":false})");
    EXPECT_EQ(
        step::fishing_state_json(P{P::TooTired{90}}, {.enabled = true, .awaiting_map = true}).dump(),
        R"({"status":"too_tired","tiredness":90,"enabled":true,"awaitingMap":true})");
    EXPECT_EQ(
        step::fishing_state_json(P{P::Equipping{{"Ивовая Удочка"}}}, {.enabled = true}).dump(),
        R"({"status":"equipping","candidates":["Ивовая Удочка"],"enabled":true,"awaitingMap":false})");
}

TEST(FishingSettingsReaders, read_sections_over_their_defaults)
{
    // Bad values are dropped one by one: the number 5 falls out of the bait list, and the string
    // "yes" leaves equip_net at its default. An explicit empty rod list is kept and not replaced
    // by the defaults, so a player can forbid equipping.
    const auto settings = step::read_fishing_settings(nlohmann::json::parse(
        R"({"autoFish":true,"baits":["Червь",5,"Мотыль"],"equipNet":"yes","rods":[],"stopOnOverweight":true})"));
    FishingSettings expected;
    expected.auto_fish = true;
    expected.baits = {"Червь", "Мотыль"};
    expected.rods = {};
    expected.stop_on_overweight = true;
    EXPECT_EQ(settings, expected);
    // Input that is not an object gives plain defaults rather than an error.
    EXPECT_EQ(step::read_fishing_settings(nlohmann::json::array()), FishingSettings{});
    EXPECT_EQ(FishingSettings{}.rods.size(), 8u);

    // One name over the cap checks that the list is cut to it. All names are equal, so this also
    // shows that duplicates are kept.
    std::vector<std::string> many(step::MAX_SETTING_NAMES + 1, "Червь");
    const auto capped = step::read_fishing_settings(nlohmann::json{{"baits", many}});
    EXPECT_EQ(capped.baits.size(), step::MAX_SETTING_NAMES);

    // The threshold is pulled into the range 1 to 99: 150 becomes 99, and 0 below becomes 1. A
    // null section gives the defaults.
    const auto bliss = nlohmann::json::parse(R"({"waterEnabled":true,"waterTillZero":true,"waterThreshold":150})");
    EXPECT_EQ(step::read_water_upkeep(&bliss), (step::WaterUpkeep{true, true, 99}));
    const auto low = nlohmann::json::parse(R"({"waterThreshold":0})");
    EXPECT_EQ(step::read_water_upkeep(&low).threshold, 1);
    EXPECT_EQ(step::read_water_upkeep(nullptr), step::WaterUpkeep{});

    // The section's own value comes first, but a negative one is rejected and the global value of
    // 30 is used. A fraction is cut, not rounded, so 12.9 gives 12. With neither section present
    // the buffer is 50.
    const auto own = nlohmann::json::parse(R"({"overweightBufferKg":-5})");
    const auto global = nlohmann::json::parse(R"({"overweightBufferKg":30})");
    const auto fraction = nlohmann::json::parse(R"({"overweightBufferKg":12.9})");
    EXPECT_EQ(step::read_overweight_buffer_kg(&own, &global), 30u);
    EXPECT_EQ(step::read_overweight_buffer_kg(&fraction, &global), 12u);
    EXPECT_EQ(step::read_overweight_buffer_kg(nullptr, nullptr), 50u);
}

} // namespace

} // namespace step_test
