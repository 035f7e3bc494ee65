// The doctor's auto-heal driver over fake ports, the heals answered at once
// from a script: the fuse and its one notice, the one chat line of a patient
// in a fight, the stock pause and its status, the cadence pushed on change,
// the healed pair kept from the same roster, the configuration's modes and
// turbo, the messages it reads and the inventory hooks.

#include "rozuz_ovezoz/plugins/doctor/driver.hpp"

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/doctor/hooks.hpp"
#include "rozuz_ovezoz/plugins/doctor/status.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"

namespace doctor_driver_test
{

namespace
{

namespace dd = rozuz_ovezoz::plugins::doctor;
namespace ah = ruzad_ived::plugins::doctor::auto_heal;
namespace aq = rozuz_ovezoz::action_queue;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
using Kind = ah::TraumaKind;
using nlohmann::json;
using ruzad_ived::plugins::doctor::settings::doctor_auto_heal::AutoHealScope;

// Compared as a whole with the posted line, so it must match the driver's wording exactly.
const std::string FUSE_TEXT =
    "Автолечение приостановлено после нескольких ошибок подряд (проверьте лицензию доктора). Нажмите «Возобновить» в "
    "настройках доктора.";

// A chat line as the driver posted it. The defaulted equality lets tests compare whole lists of
// lines, alert flag included.
struct Line
{
    std::string text;
    bool alert = false;
    bool operator==(const Line&) const = default;
};

// A heal request as it reached the queue; turbo records which of the two action kinds carried it.
struct Heal
{
    std::string nick;
    Kind kind = Kind::Light;
    bool turbo = false;
    bool operator==(const Heal&) const = default;
};

// Records what the driver does and scripts what it gets back. The ports capture this object's
// address, so it must stay in place and outlive the driver using them.
struct Fake
{
    // Moves only when a test changes it, so cooldowns can be checked to the millisecond.
    std::uint64_t now = 1'000'000;
    std::vector<Line> lines;
    std::vector<Heal> heals;
    // Taken front to back, one for each normal heal. An empty queue means the request is accepted
    // but its reply is never sent.
    std::deque<player_actions_kinds::HealOutcome> answers;
    std::deque<player_actions_kinds::TurboHealReply> turbo_answers;
    std::vector<std::pair<std::uint8_t, std::uint64_t>> cadences;
    std::vector<std::tuple<std::uint8_t, bool, bool>> modes;
    // One entry for each publish call, so the last is the current status and the size counts the
    // publications.
    std::vector<ah::AutoHealStatus> published;
    int refreshes = 0;
    int station_clears = 0;
    bool queue_closed = false;
    dd::ScopeLists lists;

    dd::DoctorPorts ports()
    {
        dd::DoctorPorts out;
        out.now_ms = [this] {
            return now;
        };
        out.post_line = [this](std::string text, bool alert) {
            lines.push_back({std::move(text), alert});
        };
        out.refresh_roster = [this]() -> std::expected<void, std::string> {
            ++refreshes;
            return {};
        };
        out.push_cadence = [this](std::uint8_t mode, std::uint64_t ms) -> std::expected<void, std::string> {
            cadences.emplace_back(mode, ms);
            return {};
        };
        out.apply_roster_mode = [this](std::uint8_t mode, bool was, bool now_on) {
            modes.emplace_back(mode, was, now_on);
        };
        // The reply is sent inside this call, before it returns, so a single step() covers both
        // the request and its verdict without a second thread. With no answer scripted, the reply
        // object dies with the action, which the driver sees as a dropped reply.
        out.enqueue = [this](aq::QueuedAction action) -> std::expected<void, std::string> {
            // Checked before anything is recorded, so a refused request does not appear in heals.
            if (queue_closed)
            {
                return std::unexpected(std::string("action queue send: closed"));
            }
            if (auto* heal = std::get_if<player_actions_kinds::DoctorHeal>(&action))
            {
                heals.push_back({heal->target_nick, heal->trauma, false});
                if (answers.empty())
                {
                    return {}; // dropped unanswered
                }
                (void)heal->reply.send(answers.front());
                answers.pop_front();
                return {};
            }
            if (auto* turbo = std::get_if<player_actions_kinds::DoctorTurbo>(&action))
            {
                heals.push_back({turbo->target_nick, turbo->trauma, true});
                if (!turbo_answers.empty())
                {
                    (void)turbo->reply.send(turbo_answers.front());
                    turbo_answers.pop_front();
                }
                return {};
            }
            // Any other action kind fails the enqueue, so a wrong request surfaces as an error
            // instead of passing unnoticed.
            return std::unexpected(std::string("unexpected action"));
        };
        out.scope_lists = [this](const ah::DoctorAutoHeal&) {
            return lists;
        };
        // An engaged optional holding zero, not an empty one: the pace is fixed at 0 ms in these
        // tests.
        out.fixed_pace_ms = [] {
            return std::optional<std::uint32_t>(0);
        };
        out.clear_station = [this] {
            ++station_clears;
        };
        out.publish = [this](const ah::AutoHealStatus& status) {
            published.push_back(status);
        };
        return out;
    }
};

// An empty set of kinds means that nothing is healed automatically. Fields not set here keep their
// defaults.
ah::DoctorAutoHeal config(std::set<Kind> kinds, bool turbo = false, AutoHealScope scope = AutoHealScope::All)
{
    ah::DoctorAutoHeal out;
    out.auto_grades = std::move(kinds);
    out.turbo = turbo;
    out.scope = scope;
    return out;
}

// The nick doubles as the key, so tests can name a patient by one string. at_ms is the time the
// roster was read, which the driver compares with the time of a heal.
dd::event::Roster roster(std::uint64_t at_ms, std::vector<std::pair<std::string, std::string>> players)
{
    dd::event::Roster out;
    out.at_ms = at_ms;
    for (auto& [nick, trauma] : players)
    {
        out.players.push_back({.key = nick, .nick = nick, .level = 10, .traumas = trauma});
    }
    return out;
}

class DoctorDriverTest : public ::testing::Test
{
protected:
    // Declared before the driver, whose initializer calls fake.ports().
    Fake fake;
    dd::DoctorDriver driver{fake.ports()};
    rt::StopSource stop;

    // One event and the publication that follows it, as the loop does.
    void feed(const dd::DoctorEvent& event)
    {
        driver.on_event(event);
        driver.publish_auto_heal_status();
    }

    // Runs the timer's work directly, without waiting for deadline(), then publishes as the loop
    // would.
    void step()
    {
        driver.on_timer(stop.get_token());
        driver.publish_auto_heal_status();
    }

    // Heals the one-player roster of `nick` once with `answer`.
    void heal_once(const std::string& nick, const std::string& trauma, player_actions_kinds::HealOutcome answer)
    {
        // The answer has to be scripted before step(), because the fake replies during the
        // enqueue.
        fake.answers.push_back(std::move(answer));
        feed(roster(fake.now, {{nick, trauma}}));
        step();
        // The next roster is thus read strictly later than this heal. Tests recover the time of
        // the verdict as now - 1.
        fake.now += 1;
    }
};

// HealRequestSent and HealFailed both count as refusals. Patients a and b bring the count to 2 and
// c's heal returns it to 0, so it takes d, e and f to reach 3.
TEST_F(DoctorDriverTest, the_third_refusal_in_a_row_trips_the_fuse_with_one_notice)
{
    feed(dd::event::Config{config({Kind::Light})});
    heal_once("a", "легкая травма", player_actions_kinds::HealRequestSent{});
    heal_once("b", "легкая травма", player_actions_kinds::HealRequestSent{});
    heal_once("c", "легкая травма", player_actions_kinds::Healed{});
    EXPECT_FALSE(driver.tracker().fuse_tripped) << "a heal between the refusals resets the count";

    // Drops the lines of the first three patients, so the checks below see only the run that trips
    // the fuse.
    fake.lines.clear();
    heal_once("d", "легкая травма", player_actions_kinds::HealRequestSent{});
    heal_once("e", "легкая травма", player_actions_kinds::HealFailed{"нет лицензии"});
    heal_once("f", "легкая травма", player_actions_kinds::HealRequestSent{});
    EXPECT_TRUE(driver.tracker().fuse_tripped);
    const auto fuse_lines = std::ranges::count(fake.lines, Line{FUSE_TEXT, true});
    EXPECT_EQ(fuse_lines, 1);
    // The third patient still gets an ordinary line, and it comes after the fuse notice.
    EXPECT_EQ(fake.lines.back(), (Line{"Автолечение — f: запрос на лечение (лёгкая травма, 0 NV) отправлен", false}));
    EXPECT_EQ(fake.published.back(), (ah::AutoHealStatus{.paused = {}, .fuse_tripped = true}));

    // While tripped nothing is planned, nor healed.
    const auto heals = fake.heals.size();
    feed(roster(fake.now, {{"g", "легкая травма"}}));
    EXPECT_TRUE(driver.queue().empty());
    EXPECT_EQ(fake.heals.size(), heals);

    // Capturing starts just before the resume, so the last record under the doctor's target
    // belongs to it.
    common::log::ScopedCapture capture;
    feed(dd::event::Resume{});
    EXPECT_FALSE(driver.tracker().fuse_tripped);
    EXPECT_EQ(
        capture.sink().records_for(dd::LOG_TARGET).back().text,
        "doctor: auto-heal pauses lifted («Возобновить»)");
    EXPECT_EQ(fake.published.back(), (ah::AutoHealStatus{.paused = {}, .fuse_tripped = false}));
    // Resuming posts no further fuse notice.
    EXPECT_EQ(std::ranges::count(fake.lines, Line{FUSE_TEXT, true}), 1);
}

TEST_F(DoctorDriverTest, a_patient_in_a_fight_is_said_once_and_retried_after_the_backoff)
{
    feed(dd::event::Config{config({Kind::Medium})});
    // The wait after each fight verdict in turn. In the first round the verdict comes at
    // 1,000,000, a roster at 1,001,999 plans nothing, and the one at 1,002,000 leads to the second
    // heal.
    const std::uint64_t waits[] = {2000, 4000, 6000, 8000, 12000};
    for (const std::uint64_t wait : waits)
    {
        heal_once("Боец", "средняя травма", player_actions_kinds::HealInBattle{});
        // heal_once() moves the clock on by 1 ms after the step, so the verdict itself was one
        // millisecond earlier.
        const std::uint64_t reported = fake.now - 1;
        // Not eligible a millisecond early, eligible on the dot.
        fake.now = reported + wait - 1;
        feed(roster(fake.now, {{"Боец", "средняя травма"}}));
        EXPECT_TRUE(driver.queue().empty()) << wait;
        // Only the clock is set here. The next round's roster is read at exactly this moment and
        // must be planned, or its heal would be missing from the count below.
        fake.now = reported + wait;
    }
    // Five requests show that each retry on the dot went through, while the chat heard of the
    // fight just once.
    EXPECT_EQ(fake.heals.size(), 5u);
    EXPECT_EQ(fake.lines, (std::vector<Line>{{"Автолечение — Боец: персонаж в бою (средняя травма)", false}}));
}

// The pause belongs to one trauma kind and ends in two ways here: by leaving the inventory, or by
// a kits page listing that kind. Only the first pause is announced in chat.
TEST_F(DoctorDriverTest, two_kits_out_for_hard_pause_it_once_and_leaving_the_inventory_rechecks)
{
    feed(dd::event::Config{config({Kind::Hard})});
    heal_once(
        "a",
        "тяжелая травма",
        player_actions_kinds::HealOutOfStock{player_actions_kinds::OutOfStockReason::Missing});
    // Paused for stock: the next roster plans nothing of that kind.
    feed(roster(fake.now, {{"b", "тяжелая травма"}}));
    EXPECT_TRUE(driver.queue().empty());
    const ah::AutoHealStatus paused{
        .paused = {{.trauma = Kind::Hard, .reason = "нет аптечки для этой травмы"}},
        .fuse_tripped = false};
    EXPECT_EQ(fake.published.back(), paused);
    // The JSON form is pinned too: the kind is written in lower case and the flag is named
    // fuseTripped.
    EXPECT_EQ(
        ah::auto_heal_status_json(fake.published.back()).dump(),
        R"({"paused":[{"trauma":"hard","reason":"нет аптечки для этой травмы"}],"fuseTripped":false})");

    feed(dd::event::InventoryLeft{});
    // Leaving the inventory lifts the pause before any kit is known to exist, so the next patient
    // is tried again.
    EXPECT_EQ(ah::auto_heal_status_json(fake.published.back()).dump(), R"({"paused":[],"fuseTripped":false})");

    // One more try, out of stock again: paused silently.
    heal_once(
        "b",
        "тяжелая травма",
        player_actions_kinds::HealOutOfStock{player_actions_kinds::OutOfStockReason::Missing});
    EXPECT_EQ(fake.published.back(), paused);
    const std::string notice =
        "Автолечение (тяжёлая травма) приостановлено: нет аптечки для этой травмы. Оно возобновится, когда вы выйдете "
        "из инвентаря, или нажмите «Возобновить» в настройках доктора.";
    // The list holds this alert alone: neither out-of-stock verdict adds a line for its patient,
    // and the second pause adds no notice.
    EXPECT_EQ(fake.lines, (std::vector<Line>{{notice, true}}));

    // A kits page with a kit for it ends the pause.
    feed(dd::event::MedkitsPage{{Kind::Hard}});
    EXPECT_TRUE(driver.tracker().paused.empty());
    // The five are the initial status, then paused, lifted, paused again and lifted again. The
    // events in between left the status as it was and published nothing.
    EXPECT_EQ(fake.published.size(), 5u) << "published on change only";
}

// The cadence follows the nearest cooldown of a patient in a fight and returns to 10000 ms when
// none is left. Each entry pairs the mode, 2 here, with the milliseconds.
TEST_F(DoctorDriverTest, the_in_battle_cadence_is_pushed_on_change_only)
{
    feed(dd::event::Config{config({Kind::Light})});
    EXPECT_TRUE(fake.cadences.empty()) << "10000 ms is where it starts";
    heal_once("a", "легкая травма", player_actions_kinds::HealInBattle{});
    // The roster was planned at now - 1, the cooldown ends 2000 ms later.
    EXPECT_EQ(fake.cadences, (std::vector<std::pair<std::uint8_t, std::uint64_t>>{{2, 2000}}));
    // Publishing again with nothing changed must not push the 2000 ms a second time.
    driver.publish_auto_heal_status();
    EXPECT_EQ(fake.cadences.size(), 1u);

    // The pair leaves the roster: its cooldown goes, the cadence falls back.
    feed(roster(fake.now, {}));
    EXPECT_EQ(fake.cadences.back(), (std::pair<std::uint8_t, std::uint64_t>{2, 10000}));
    EXPECT_EQ(fake.cadences.size(), 2u);
}

// A healed pair is skipped until a roster read later than the heal still shows the trauma;
// otherwise a roster already on its way would cause a second heal.
TEST_F(DoctorDriverTest, a_healed_pair_waits_for_a_roster_read_after_the_heal)
{
    feed(dd::event::Config{config({Kind::Light})});
    // Kept because heal_once() advances the clock: the heal happens at this time, 1,000,000, and
    // now becomes 1,000,001.
    const std::uint64_t read_at = fake.now;
    heal_once("Пациент", "легкая травма", player_actions_kinds::Healed{});
    EXPECT_EQ(fake.lines.back(), (Line{"Автолечение — Пациент: вылечен (лёгкая травма)", false}));
    EXPECT_EQ(fake.refreshes, 1) << "the queue ran empty after a heal: the roster is read again";

    feed(roster(read_at, {{"Пациент", "легкая травма"}}));
    EXPECT_TRUE(driver.queue().empty()) << "the same roster does not heal it again";
    // Read 1 ms after the heal and still listing the trauma, so the pair is planned again.
    feed(roster(fake.now, {{"Пациент", "легкая травма"}}));
    EXPECT_EQ(driver.queue().size(), 1u);
}

// No answer is scripted, so the fake drops the reply. That is not a refusal: it neither counts
// towards the fuse nor leaves an attempt that would delay a retry.
TEST_F(DoctorDriverTest, an_unanswered_heal_is_dropped_without_a_verdict)
{
    feed(dd::event::Config{config({Kind::Light})});
    // Three traumas on two patients: only the light ones are automatic, so the queue gets two
    // entries, not three.
    feed(roster(fake.now, {{"a", "легкая травма"}, {"b", "легкая травма, боевая травма"}}));
    ASSERT_EQ(driver.queue().size(), 2u) << "b's battle trauma is not automatic";
    common::log::ScopedCapture capture;
    step();
    EXPECT_EQ(driver.tracker().failures, 0u);
    EXPECT_TRUE(driver.tracker().attempts.empty());
    EXPECT_EQ(
        capture.sink().records_for(dd::LOG_TARGET).back().text,
        "doctor: heal enqueue failed: doctor auto-heal: dispatcher dropped the reply");
    // The entry for a has left the queue although it got no verdict; b still waits.
    EXPECT_EQ(driver.queue().size(), 1u);
}

// One failed send is logged twice: as an error under the action queue's target and as a warning
// under the doctor's, which wraps the same reason in its own prefixes.
TEST_F(DoctorDriverTest, a_heal_the_queue_refuses_is_logged_as_an_error_and_a_warning_in_both_modes)
{
    fake.queue_closed = true;
    // Both passes use one driver at the same clock time. The second pass can plan the same patient
    // because the failed send left no attempt behind.
    for (const bool turbo : {false, true})
    {
        SCOPED_TRACE(turbo ? "turbo" : "normal");
        const std::string label = turbo ? "doctor turbo" : "doctor auto-heal";
        const std::string warning = turbo ? "doctor: turbo heal enqueue failed: " : "doctor: heal enqueue failed: ";
        feed(dd::event::Config{config({Kind::Light}, turbo)});
        feed(roster(fake.now, {{"a", "легкая травма"}}));
        common::log::ScopedCapture capture;
        step();
        const auto queue_lines = capture.sink().records_for(aq::LOG_TARGET);
        ASSERT_EQ(queue_lines.size(), 1u);
        EXPECT_EQ(queue_lines[0].level, common::log::Level::Error);
        EXPECT_EQ(queue_lines[0].text, label + ": enqueue failed: action queue send: closed");
        const auto own = capture.sink().records_for(dd::LOG_TARGET);
        ASSERT_FALSE(own.empty());
        EXPECT_EQ(own.back().level, common::log::Level::Warn);
        // In normal mode this reads "doctor: heal enqueue failed: doctor auto-heal: failed to
        // enqueue action: action queue send: closed".
        EXPECT_EQ(own.back().text, warning + label + ": failed to enqueue action: action queue send: closed");
        EXPECT_EQ(driver.tracker().failures, 0u) << "a send failure is not a refusal";
        EXPECT_TRUE(driver.tracker().attempts.empty());
    }
}

// Each configuration applies two roster modes, 1 and then 3, as mode, previous state, new state.
// In these cases mode 1 is on while some kind is automatic and the scope is not SelfOnly, and mode
// 3 follows turbo.
TEST_F(DoctorDriverTest, the_configuration_switches_the_roster_modes_and_turbo)
{
    feed(dd::event::Config{config({Kind::Light}, true)});
    EXPECT_EQ(fake.modes, (std::vector<std::tuple<std::uint8_t, bool, bool>>{{1, false, true}, {3, false, true}}));
    EXPECT_EQ(driver.turbo(), dd::TurboSlot::Armed);
    EXPECT_EQ(driver.deadline(), rt::never()) << "no tick before a roster";

    // A roster is held and healed on the tick through the kits tab.
    fake.turbo_answers.push_back(
        {.outcome = player_actions_kinds::Healed{}, .follow_up = player_actions_kinds::TurboFollowUp::Nothing});
    feed(roster(fake.now, {{"a", "легкая травма"}}));
    EXPECT_TRUE(driver.queue().empty());
    step();
    EXPECT_EQ(fake.heals, (std::vector<Heal>{{"a", Kind::Light, true}}));
    // Time passes but no new roster arrives, so the tick has nobody left to heal.
    fake.now += 10;
    step();
    EXPECT_EQ(fake.heals.size(), 1u) << "healed from this roster already";

    fake.modes.clear();
    feed(dd::event::Config{config({Kind::Light}, false)});
    // Mode 1 is applied again although it stays on; only mode 3 really changes.
    EXPECT_EQ(fake.modes, (std::vector<std::tuple<std::uint8_t, bool, bool>>{{1, true, true}, {3, true, false}}));
    EXPECT_EQ(driver.turbo(), dd::TurboSlot::Off);
    EXPECT_TRUE(driver.tracker().attempts.empty()) << "the turbo records go";
    // Counts the whole test so far: the station is cleared once, when turbo goes off, and not when
    // it was armed.
    EXPECT_EQ(fake.station_clears, 1);

    // Scope self: no location mode, but the roster is asked for at once.
    fake.modes.clear();
    feed(dd::event::Config{config({})});
    // Taken after the configuration without kinds, so only a refresh caused by the switch to
    // SelfOnly is counted.
    const int before = fake.refreshes;
    // With mode 1 off no location roster would come by itself, hence the direct request.
    feed(dd::event::Config{config({Kind::Light}, false, AutoHealScope::SelfOnly)});
    EXPECT_EQ(fake.refreshes, before + 1);
    EXPECT_EQ(
        fake.modes,
        (std::vector<std::tuple<std::uint8_t, bool, bool>>{
            {1, true, false},
            {3, false, false},
            {1, false, false},
            {3, false, false}}));
}

// PageLeft refusals are counted apart from the failures that trip the fuse. The same patient is
// retried from one roster, quickly at first and at least 5 s apart from the fifth refusal on.
TEST_F(DoctorDriverTest, a_turbo_refusal_of_the_inventory_slows_only_after_five)
{
    feed(dd::event::Config{config({Kind::Light}, true)});
    for (int i = 0; i < 6; ++i)
    {
        fake.turbo_answers.push_back(
            {.outcome = player_actions_kinds::HealBlocked{"занят"},
             .follow_up = player_actions_kinds::TurboFollowUp::PageLeft});
    }
    feed(roster(fake.now, {{"a", "легкая травма"}}));
    for (int i = 1; i <= 6; ++i)
    {
        // The deadline runs on the real clock, not on fake.now. Reading it before the step means
        // the measured wait is never shorter than the one the driver set, so the 5000 ms bound is
        // exact, while the 1000 ms bound leaves slack for a slow run.
        const auto before = rt::Clock::now();
        step();
        const auto wait = driver.deadline() - before;
        EXPECT_EQ(driver.tracker().turbo_refusals, static_cast<std::uint32_t>(i));
        if (i < 5)
        {
            EXPECT_LT(wait, std::chrono::milliseconds(1000)) << i;
        }
        else
        {
            EXPECT_GE(wait, std::chrono::milliseconds(5000)) << i;
        }
    }
    EXPECT_TRUE(fake.lines.empty()) << "refusals say nothing";
}

// A refresh is asked for only if at least one of the player's own traumas is of an automatic kind:
// none are before the configuration, Battle alone does not match, and Battle with Light asks once.
TEST_F(DoctorDriverTest, own_traumas_ask_for_the_roster_only_when_wanted)
{
    feed(dd::event::OwnTraumas{{Kind::Light}});
    EXPECT_EQ(fake.refreshes, 0) << "nothing automatic";
    feed(dd::event::Config{config({Kind::Light})});
    feed(dd::event::OwnTraumas{{Kind::Battle}});
    EXPECT_EQ(fake.refreshes, 0);
    feed(dd::event::OwnTraumas{{Kind::Battle, Kind::Light}});
    EXPECT_EQ(fake.refreshes, 1);
}

TEST(DoctorEvents, messages_of_the_channel_read_or_are_refused)
{
    // One message and whether parse_event() must accept it; the name identifies the row when a
    // check fails.
    struct Case
    {
        std::string name;
        json message;
        bool reads;
    };

    // The valid base. Each bad copy below changes a single field, so a refusal can come only from
    // that field.
    const json good_config{
        {"auto_grades", json::array({0, 3})},
        {"scope", 1},
        {"skip_low_levels", false},
        {"notify_in_chat", true},
        {"skip_crafted_bags", false},
        {"turbo", true}};
    json bad_grade = good_config;
    bad_grade["auto_grades"] = json::array({4});
    json bad_scope = good_config;
    bad_scope["scope"] = 3;
    json negative_scope = good_config;
    negative_scope["scope"] = -1;
    json no_turbo = good_config;
    no_turbo.erase("turbo");
    // Events with data are objects with exactly one key, events without data are bare strings.
    // Kind names are case-sensitive, so "Hard" is refused where "hard" reads, and a second key
    // spoils even a good Config.
    const std::vector<Case> cases = {
        {"config", {{"Config", good_config}}, true},
        {"config with a kind past battle", {{"Config", bad_grade}}, false},
        {"config with a scope past self", {{"Config", bad_scope}}, false},
        {"config with a negative scope", {{"Config", negative_scope}}, false},
        {"config without turbo", {{"Config", no_turbo}}, false},
        {"roster", {{"Roster", {{"at_ms", 5}, {"players", json::array()}}}}, true},
        {"roster without its time", {{"Roster", {{"players", json::array()}}}}, false},
        {"kits page", {{"MedkitsPage", json::array({"hard", "battle"})}}, true},
        {"kits page with an unknown kind", {{"MedkitsPage", json::array({"Hard"})}}, false},
        {"own traumas", {{"OwnTraumas", json::array({"light"})}}, true},
        {"inventory left", "InventoryLeft", true},
        {"resume", "Resume", true},
        {"another word", "Pause", false},
        {"two keys", {{"Resume", 1}, {"Config", good_config}}, false},
        {"a number", 5, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(dd::parse_event(c.message).has_value(), c.reads) << c.name;
    }
    // The table shows only that the message reads; this checks the values. Grades 0 and 3 become
    // Light and Battle, and scope 1 becomes Favorites.
    const auto config_event = dd::parse_event({{"Config", good_config}});
    const auto& read = std::get<dd::event::Config>(*config_event).config;
    EXPECT_EQ(read.auto_grades, (std::set<Kind>{Kind::Light, Kind::Battle}));
    EXPECT_EQ(read.scope, AutoHealScope::Favorites);
    EXPECT_TRUE(read.turbo);
}

// Sends a chat user list through roster_message() and back through parse_event(), so the writer
// and the reader are held to the same format.
TEST(DoctorEvents, the_roster_message_keeps_the_players_the_plan_reads)
{
    ruzad_ived::plugins::chat::userlist::UserList list;
    ruzad_ived::plugins::chat::userlist::ChatUser injured;
    injured.login = "igrok";
    injured.nick = "Игрок";
    injured.level = 12;
    injured.trauma = "легкая травма";
    ruzad_ived::plugins::chat::userlist::ChatUser bare;
    // This user has no login and no trauma, and the markup in the nick shows that it is neither
    // stripped nor escaped on the way.
    bare.nick = "<b>Ник</b>";
    bare.level = 3;
    list.users = {injured, bare};
    const auto event = dd::parse_event(dd::roster_message(list, 777));
    ASSERT_TRUE(event);
    const auto& roster = std::get<dd::event::Roster>(*event);
    EXPECT_EQ(roster.at_ms, 777u);
    ASSERT_EQ(roster.players.size(), 2u);
    EXPECT_EQ(roster.players[0].key, "igrok");
    EXPECT_EQ(roster.players[0].traumas, "легкая травма");
    EXPECT_EQ(roster.players[1].key, "<b>Ник</b>") << "no login: the nick keys the pair, kept as text";
    EXPECT_FALSE(roster.players[1].traumas);
}

// Builds an inventory page with one button for each kit. The number is the fourth argument of the
// call: {"Aptechka", 2} gives doctorform('100','v100','0','2','0'). Uids count up from 100, so
// kits stay distinct.
std::string kits_page(std::vector<std::pair<std::string, int>> kits)
{
    std::string page = "<html><body>";
    int uid = 100;
    for (const auto& [name, code] : kits)
    {
        page += fmt::format(
            "<b>{}</b><input type=button onclick=\"doctorform('{}','v{}','0','{}','0')\">",
            name,
            uid,
            uid,
            code);
        ++uid;
    }
    return page + "</body></html>";
}

// The result is the overlap of the kinds the page has kits for and the kinds now paused, so a kit
// for a kind that is not paused lifts nothing.
TEST(DoctorHooks, a_kits_page_lifts_the_kinds_it_has_kits_for)
{
    const std::vector<Kind> all{Kind::Light, Kind::Medium, Kind::Hard, Kind::Battle};

    struct Case
    {
        std::string name;
        std::string page;
        std::vector<Kind> paused;
        bool skip_crafted;
        std::set<Kind> lifted;
    };

    // Category numbers are not the positions of the kinds: 2 is Hard, 3 matches no kind and 4 is
    // Battle. The last row cuts the page off right after the opening quote, which must give an
    // empty result, not a read past the end.
    const std::vector<Case> cases = {
        {"a hard kit", kits_page({{"Aptechka", 2}}), all, false, {Kind::Hard}},
        {"a battle kit is category 4", kits_page({{"Aptechka", 4}}), {Kind::Battle}, false, {Kind::Battle}},
        {"category 3 heals nothing", kits_page({{"Aptechka", 3}}), all, false, {}},
        {"nothing paused", kits_page({{"Aptechka", 0}}), {}, false, {}},
        {"no kits on the page", "<html><body>inventory</body></html>", all, false, {}},
        {"too short", "doctorform('", all, false, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(dd::kinds_with_kits(c.page, c.paused, c.skip_crafted), c.lifted) << c.name;
    }
}

// Runs the whole task on the test's own thread. The closed channel is what makes it return, since
// the stop token is never triggered.
TEST_F(DoctorDriverTest, the_task_says_it_started_and_ends_when_its_channel_closes)
{
    common::log::ScopedCapture capture;
    auto [sender, receiver] = rt::unbounded_channel<json>();
    {
        // The last sender goes: the channel is closed.
        auto gone = std::move(sender);
    }
    // Both are trace lines; the application's filters stop those.
    const common::log::Filters saved = common::log::filters();
    // The filters are global, so the change is made on a copy and the saved ones are put back
    // before the checks, whatever those find.
    common::log::Filters traced = saved;
    traced.targets.emplace_back(std::string(dd::LOG_TARGET), common::log::LevelFilter::Trace);
    common::log::set_filters(traced);
    dd::run_doctor_driver(fake.ports(), std::move(receiver), stop.get_token());
    common::log::set_filters(saved);
    std::vector<std::string> said;
    // Keeps only the lines about the task itself, so other captured output cannot upset the exact
    // comparison.
    for (const auto& line : capture.lines())
    {
        if (line.find("doctor auto-heal driver") != std::string::npos)
        {
            said.push_back(line);
        }
    }
    EXPECT_EQ(
        said,
        (std::vector<std::string>{
            "TRACE rozuz_ovezoz::plugins::doctor: doctor auto-heal driver started",
            "TRACE rozuz_ovezoz::plugins::doctor: doctor auto-heal driver: channel closed, exiting"}));
}

// The message depends on the page the player goes to: a fight sends nothing, the map sends the
// bare word that parse_event() accepts.
TEST(DoctorHooks, leaving_the_inventory_for_a_fight_sends_nothing)
{
    auto [sender, receiver] = rt::unbounded_channel<json>();
    const rozuz_ovezoz::events::event_sender::EventSender<json> doctor{std::move(sender), "doctor event"};
    dd::doctor_on_inventory_left(ruzad_ived::page::PageKind::Variant::Battle, doctor);
    EXPECT_FALSE(receiver.try_recv());
    dd::doctor_on_inventory_left(ruzad_ived::page::PageKind::Variant::Map, doctor);
    const auto sent = receiver.try_recv();
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, json("InventoryLeft"));
}

// The hook forwards the list as a roster message. If the doctor's channel is closed, it logs the
// failure under the chat's target, the side the roster comes from.
TEST(DoctorHooks, a_roster_goes_to_the_doctor_and_a_closed_channel_is_logged_as_the_chats)
{
    ruzad_ived::plugins::chat::userlist::UserList list;
    ruzad_ived::plugins::chat::userlist::ChatUser user;
    user.login = "Ivan";
    user.nick = "Ivan";
    user.level = 7;
    list.users.push_back(user);
    {
        auto [sender, receiver] = rt::unbounded_channel<json>();
        const rozuz_ovezoz::events::event_sender::EventSender<json> doctor{std::move(sender), "doctor event"};
        dd::doctor_on_roster(list, 42, doctor);
        const auto sent = receiver.try_recv();
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, dd::roster_message(list, 42));
    }
    auto [sender, receiver] = rt::unbounded_channel<json>();
    const rozuz_ovezoz::events::event_sender::EventSender<json> doctor{std::move(sender), "doctor event"};
    {
        // Moving the receiver into a local destroys it at the end of this block, which closes the
        // channel while the sender stays usable.
        [[maybe_unused]] auto gone = std::move(receiver);
    }
    common::log::ScopedCapture capture;
    dd::doctor_on_roster(list, 42, doctor);
    const auto said = capture.sink().records_for("rozuz_ovezoz::plugins::chat");
    ASSERT_EQ(said.size(), 1u);
    // Only the prefix is fixed; the rest is the text of the send error.
    EXPECT_TRUE(said[0].text.starts_with("chat: feeding doctor auto-heal roster failed: ")) << said[0].text;
}

// A fresh record reads back as the default status. Storing the same status twice must replace and
// not append: the paused list still has two entries, not four.
TEST(DoctorStatusSlot, what_is_stored_reads_back)
{
    rozuz_ovezoz::plugins::doctor::DoctorShared record;
    EXPECT_EQ(dd::read_auto_heal_status(record), ah::AutoHealStatus{}) << "nothing published yet";
    const ah::AutoHealStatus status{
        .paused =
            {{.trauma = Kind::Hard, .reason = "нет аптечки для этой травмы"},
             {.trauma = Kind::Battle, .reason = "остались только крафтовые сумки — они пропускаются настройкой"}},
        .fuse_tripped = true};
    dd::store_auto_heal_status(record, status);
    dd::store_auto_heal_status(record, status);
    EXPECT_EQ(dd::read_auto_heal_status(record), status);
}

} // namespace

} // namespace doctor_driver_test
