// The character upkeep's engine parts on a built engine with no game: the
// active modifiers and their subscribers, the heal watch's announcements and
// staging, the restore watch's limits, the session marker renewal and the
// resets of a character switch.

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle/records/page_slot.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/plugins/player_info/player_info.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/watch_resets.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "rozuz_ovezoz/watches/deactivation.hpp"
#include "runtime/wait.hpp"
#include "support/sandbox.hpp"

namespace rozuz_ovezoz_upkeep_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace mods = rozuz_ovezoz::records::modifiers;
namespace hw = rozuz_ovezoz::plugins::upkeep::heal_watch;
namespace ew = rozuz_ovezoz::plugins::upkeep::elixir_watch;
namespace pi = rozuz_ovezoz::plugins::player_info;
using ruzad_ived::page::Modifier;
using test_support::count_lines;
using test_support::has_line;
using Effect = ruzad_ived::plugins::player_info::page::self_info::ActiveEffect;

TEST(ActiveModifiers, a_change_is_logged_once_and_sent_to_each_subscriber_in_order)
{
    // Capturing starts before the first change, because the count below includes the line logged
    // while nobody was subscribed.
    common::log::ScopedCapture capture;
    const auto modifiers = std::make_shared<rozuz_ovezoz::records::services::ActiveModifiers>();
    EXPECT_FALSE(mods::is_captcha_active(modifiers));
    mods::set_active_modifiers(modifiers, {Modifier::Captcha}); // no subscribers: still logged
    mods::set_active_modifiers(modifiers, {});
    auto first = mods::subscribe_active_modifiers(modifiers);
    // Kept behind a pointer so that this middle subscriber can be destroyed halfway while the ones
    // before and after it go on listening.
    auto dropped = std::make_unique<rt::Receiver<mods::ModifierChange>>(mods::subscribe_active_modifiers(modifiers));
    auto last = mods::subscribe_active_modifiers(modifiers);

    mods::set_active_modifiers(modifiers, {Modifier::Captcha});
    mods::set_active_modifiers(modifiers, {Modifier::Captcha});
    EXPECT_TRUE(mods::is_captcha_active(modifiers));
    // One line from the change without subscribers and one from the change after subscribing;
    // setting the same list again adds no third.
    EXPECT_EQ(count_lines(capture, "INFO rozuz_ovezoz::modifiers: modifier: On(Captcha)"), 2u);
    for (auto* receiver : {&first, dropped.get(), &last})
    {
        auto got = receiver->try_recv();
        ASSERT_TRUE(got);
        EXPECT_EQ(mods::change_debug(*got), "On(Captcha)");
        EXPECT_FALSE(receiver->try_recv()) << "one change, not two";
    }

    // The next change has to get past a receiver that no longer exists and still reach the one
    // subscribed after it.
    dropped.reset();
    mods::set_active_modifiers(modifiers, {});
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::modifiers: modifier: Off(Captcha)"));
    EXPECT_EQ(mods::change_debug(*first.try_recv()), "Off(Captcha)");
    EXPECT_EQ(mods::change_debug(*last.try_recv()), "Off(Captcha)");
}

// Holds a built engine whose action queue and doctor channel are read by the test itself. Queued
// work therefore stays queued until a test takes it out, and staging can be checked without
// anything being executed.
class Upkeep : public ::testing::Test
{
protected:
    Upkeep()
    {
        // Moving from an optional leaves it engaged with a moved-from value, so the reset is what
        // marks the engine's side as empty.
        actions = std::move(engine.action_queue);
        engine.action_queue.reset();
        doctor = rozuz_ovezoz::tasks::channels::try_take_receiver(ctx.doctor->events);
    }

    // The staged checks' tasks wait for their replies until the engine stops.
    ~Upkeep() override
    {
        (void)ctx.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
    }

    // Puts an active player with the given plugin sections straight into memory, with an empty
    // path. It returns void because ASSERT_TRUE needs that; a failed assertion leaves only this
    // helper, not the calling test.
    void activate(const nlohmann::json& plugins)
    {
        auto key = rozuz_ovezoz::records::character_key::character_key("Ab12");
        ASSERT_TRUE(key);
        rozuz_ovezoz::settings::SettingsRoot root;
        root.plugins = plugins.get<rozuz_ovezoz::settings::SectionMap>();
        *rozuz_ovezoz::settings::lock_player_settings(*ctx.player_settings) = rozuz_ovezoz::settings::ActivePlayer{
            .puid = *key,
            .path = {},
            .root = std::move(root),
        };
    }

    // Taken by value because the enabled flag is added to it; callers pass only the limits they
    // care about.
    void heal_limits(nlohmann::json heal)
    {
        heal["enabled"] = true;
        activate({{"doctor", {{"healElixir", heal}}}});
    }

    // The heal checks queued so far.
    std::vector<items_kinds::HealElixirCheck> heal_checks()
    {
        std::vector<items_kinds::HealElixirCheck> out;
        while (auto got = actions->try_recv())
        {
            // Actions of other kinds are taken off the queue and lost here, so look for them
            // before calling this.
            if (auto* check = std::get_if<items_kinds::HealElixirCheck>(&*got))
            {
                out.push_back(std::move(*check));
            }
        }
        return out;
    }

    // The next trauma news on the doctor channel; settings pushes in between are skipped.
    std::optional<nlohmann::json> own_traumas()
    {
        // try_recv does not wait: an empty result means no trauma news is queued at this moment.
        while (auto got = doctor->try_recv())
        {
            if (got->contains("OwnTraumas"))
            {
                return std::move(*got);
            }
        }
        return std::nullopt;
    }

    // Hands over the effects as one complete reading. The reason text turns up again in the
    // watch's log lines, which some tests match.
    void observe(std::vector<Effect> effects)
    {
        hw::heal_watch_observe(ctx, effects, "page-effects");
    }

    // Order matters: the engine is built in the sandbox and ctx binds to the engine's context.
    // Destruction runs in reverse, after the destructor body has stopped the tasks.
    test_support::Sandbox box;
    rozuz_ovezoz::engine::Engine engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    rozuz_ovezoz::engine::context::EngineContext& ctx = engine.context;
    std::optional<aq::ActionReceiver> actions;
    std::optional<rt::Receiver<nlohmann::json>> doctor;
    common::log::ScopedCapture capture;
};

// Code 4 is a light trauma, 3 a medium one and 2 a hard one. The size is a count written as text,
// so trauma(4, 600, "4") stands for four light traumas, and an empty size counts as one.
Effect trauma(std::uint16_t code, std::uint32_t left, std::string size = "")
{
    return Effect{.code = code, .name = "травма", .size = std::move(size), .left_sec = left};
}

TEST_F(Upkeep, the_first_reading_announces_nothing_and_a_later_new_trauma_is_announced_once)
{
    // With no earlier reading to compare with, existing traumas only become the baseline;
    // announcing them would report old injuries as new.
    observe({trauma(4, 600)});
    EXPECT_FALSE(has_line(capture, "INFO rozuz_ovezoz::plugins::chat: chat: client line: Получена травма: лёгкая"));
    // The 590 s entry is the known 600 s trauma ten seconds later, and the 1200 s one is new.
    // Hence one announcement, not two.
    observe({trauma(4, 590), trauma(4, 1200)});
    EXPECT_EQ(count_lines(capture, "INFO rozuz_ovezoz::plugins::chat: chat: client line: Получена травма: лёгкая"), 1u);
    ASSERT_TRUE(doctor);
    auto event = own_traumas();
    ASSERT_TRUE(event);
    // The event lists only what is new: one "light", although the reading holds two light traumas.
    EXPECT_EQ(*event, (nlohmann::json{{"OwnTraumas", {"light"}}}));
    // Both timers have run down by ten seconds; a lower remaining time must not make a trauma look
    // new.
    observe({trauma(4, 580), trauma(4, 1190)});
    EXPECT_FALSE(own_traumas()) << "known traumas are not news";
}

TEST_F(Upkeep, default_limits_stage_one_drink_for_a_hard_trauma_and_none_for_four_light_and_two_medium)
{
    // Four light stay under 5 and two medium under 3. A total of 0 sets no limit, otherwise these
    // six would already stage a drink. The nine of code 1 trigger nothing either.
    heal_limits({{"hard", 1}, {"medium", 3}, {"light", 5}, {"total", 0}});
    observe({trauma(4, 600, "4"), trauma(3, 600, "2"), trauma(1, 600, "9")});
    EXPECT_TRUE(heal_checks().empty());
    EXPECT_FALSE(ctx.push_state->heal_staged.load());

    // A single hard trauma reaches the limit of 1, so reaching a limit is enough; it need not be
    // exceeded.
    observe({trauma(2, 600)});
    // Held until the end: a dropped check answers its staging task at once,
    // which then clears the staged mark before the next observation.
    const auto staged = heal_checks();
    EXPECT_EQ(staged.size(), 1u);
    EXPECT_TRUE(ctx.push_state->heal_staged.load());
    EXPECT_EQ(ctx.push_state->heal_curable.load(), 1);
    // The trauma is still at its limit, but the staged mark holds back a second check; without it
    // each page load could queue another drink.
    observe({trauma(2, 590)});
    EXPECT_TRUE(heal_checks().empty());
    EXPECT_TRUE(has_line(
        capture,
        "DEBUG rozuz_ovezoz::heal_watch: heal-elixir (page-effects): a drink is already staged — skipping"));
}

TEST_F(Upkeep, a_drink_answered_refused_three_times_gives_up)
{
    heal_limits({{"hard", 1}});
    // Attempt 2 is the last: one more refusal gives up at once.
    auto [reply, answer] = rt::oneshot<items_kinds::HealElixirOutcome>();
    // Set by hand because the test enters after staging. The reply is sent before the run as well,
    // so the wait for the answer ends at once.
    ctx.push_state->heal_staged.store(true);
    (void)reply.send(items_kinds::ElixirRefused{"занято"});
    // Attempts count from zero: 2 is the third try, which the log reports as "3 attempt(s)".
    hw::run_heal_elixir_check(ctx, std::move(answer), "refused-retry", 2, std::chrono::milliseconds(0));
    EXPECT_TRUE(has_line(
        capture,
        "INFO rozuz_ovezoz::heal_watch: heal-elixir: still refused after 3 attempt(s) (занято) — giving up; the "
        "next observation tries again"));
    // Giving up must clear the mark, or later observations would go on skipping as if a drink were
    // still on its way.
    EXPECT_FALSE(ctx.push_state->heal_staged.load());

    // A first refusal re-stages as "refused-retry".
    auto [again, again_answer] = rt::oneshot<items_kinds::HealElixirOutcome>();
    ctx.push_state->heal_staged.store(true);
    (void)again.send(items_kinds::ElixirRefused{"занято"});
    // Attempt 0 refused leads to attempt 1. The log text says 5s although the call passes zero
    // milliseconds, so the test runs without that pause.
    hw::run_heal_elixir_check(ctx, std::move(again_answer), "page-effects", 0, std::chrono::milliseconds(0));
    EXPECT_TRUE(has_line(
        capture,
        "INFO rozuz_ovezoz::heal_watch: heal-elixir: refused (занято) — re-staging in 5s, attempt 1"));
    // Checked before heal_checks(): the temporary list there drops the check at once, and the
    // answer from a dropped check can clear the mark.
    EXPECT_TRUE(ctx.push_state->heal_staged.load()) << "kept through the retry";
    EXPECT_EQ(heal_checks().size(), 1u);
}

TEST_F(Upkeep, the_restore_watch_stages_below_the_limit_only_and_never_over_unread_maxima)
{
    const rozuz_ovezoz::settings::push_state::RestoreElixirConfig hp{.hp_enabled = true, .hp_threshold = 50};
    // The threshold is a percentage: 499 of 1000 is 49.9 and due, while exactly 50 is not.
    // Rounding the share to a whole number first would lose this edge.
    EXPECT_TRUE(ew::check_due(hp, {.hp = 499, .hp_max = 1000, .mp = 0, .mp_max = 0}));
    EXPECT_FALSE(ew::check_due(hp, {.hp = 500, .hp_max = 1000, .mp = 0, .mp_max = 0}));
    // A maximum of zero means the vitals were not read yet. No share can be worked out from it, so
    // nothing is due even though hp is 0.
    EXPECT_FALSE(ew::check_due(hp, {.hp = 0, .hp_max = 0, .mp = 0, .mp_max = 0}));
    const rozuz_ovezoz::settings::push_state::RestoreElixirConfig mp{.mp_enabled = true, .mp_threshold = 100};
    // Only mp is enabled here, and the unread hp maximum beside it must not block the check. With
    // a threshold of 100, anything short of full is due.
    EXPECT_TRUE(ew::check_due(mp, {.hp = 0, .hp_max = 0, .mp = 99, .mp_max = 100}));
    EXPECT_FALSE(ew::check_due(mp, {.hp = 0, .hp_max = 0, .mp = 100, .mp_max = 100}));

    // Without vitals the limit cannot be compared, so the check is staged regardless and the
    // decision is left to it.
    ew::elixir_watch_observe(ctx, hp, std::nullopt, "post-battle");
    bool staged = false;
    while (auto got = actions->try_recv())
    {
        staged = staged || std::holds_alternative<items_kinds::RestoreElixirCheck>(*got);
    }
    EXPECT_TRUE(staged) << "no vitals: the check reads them itself";
}

TEST_F(Upkeep, the_restore_watch_keeps_the_maxima_and_ignores_zero_maxima)
{
    ew::note_vitals_max(ctx, {.hp = 10, .hp_max = 100, .mp = 5, .mp_max = 50, .int_hp = 0, .int_mp = 0});
    // A reading with zero maxima must not overwrite the 100 and 50 noted before.
    ew::note_vitals_max(ctx, {.hp = 0, .hp_max = 0, .mp = 0, .mp_max = 0, .int_hp = 0, .int_mp = 0});
    // Copies the value out; the lock is released at the end of this statement, so the assertions
    // run without holding it.
    const auto stored = *rozuz_ovezoz::locks::lock_named(ctx.push_state->elixir_last_max, "test");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->hp_max, 100u);
    EXPECT_EQ(stored->mp_max, 50u);
}

TEST_F(Upkeep, a_switch_lifts_a_set_heal_latch_once_and_forgets_the_ledger)
{
    // Sets up both things a switch must drop: the latch and, through the light trauma below, a
    // ledger. The second reset finds the latch already down and logs nothing, hence the count of
    // one.
    ctx.push_state->heal_out_of_stock.store(true);
    observe({trauma(4, 600)});
    rozuz_ovezoz::plugins::upkeep::watch_resets::reset_watches_on_character_switch(ctx);
    rozuz_ovezoz::plugins::upkeep::watch_resets::reset_watches_on_character_switch(ctx);
    EXPECT_EQ(
        count_lines(
            capture,
            "INFO rozuz_ovezoz::heal_watch: heal-elixir: out-of-stock latch lifted (character switch)"),
        1u);
    // The new character's first reading only sets the baseline.
    observe({trauma(2, 600)});
    // Had the light trauma's ledger survived the switch, this hard one would differ from it and be
    // announced.
    EXPECT_FALSE(has_line(capture, "INFO rozuz_ovezoz::plugins::chat: chat: client line: Получена травма: тяжёлая"));
}

// How long a cut counts is the spend activity's rule (choose_spend_activity).
TEST(LastCut, a_cut_keeps_its_profession_and_time)
{
    rozuz_ovezoz::plugins::upkeep::watch_resets::LastCutSlot slot;
    // The flag selects the profession, true for herbalist, and the time is kept unchanged in
    // milliseconds.
    rozuz_ovezoz::plugins::upkeep::watch_resets::set_last_cut(slot, true, 1000);
    const auto cut = *rozuz_ovezoz::locks::lock_named(slot.cut, "test");
    ASSERT_TRUE(cut.has_value());
    EXPECT_TRUE(cut->herbalist);
    EXPECT_EQ(cut->at_ms, 1000u);
}

TEST_F(Upkeep, a_switch_empties_the_session_experience_the_matching_and_the_last_cut)
{
    namespace chat = rozuz_ovezoz::plugins::chat;
    *rozuz_ovezoz::locks::lock_named(ctx.chat_lines->session_xp, chat::SESSION_XP_LOCK) = {.total = 80, .earned = 100};
    rozuz_ovezoz::locks::lock_named(ctx.chat_lines->exp_match, chat::EXP_MATCH_LOCK)
        ->pending.push_back({.end_s = 1, .label = "77", .value = 10});
    // Any stored cut will do; what counts is that the slot is filled before the switch.
    rozuz_ovezoz::plugins::upkeep::watch_resets::set_last_cut(*ctx.last_cut, false, 1000);
    // The cast relies on the test engine having been built with a RecordingSink; the sink is
    // cleared so that only events from the reset are looked at.
    auto& sink = static_cast<test_support::RecordingSink&>(*ctx.sink);
    sink.clear();

    rozuz_ovezoz::plugins::upkeep::watch_resets::reset_watches_on_character_switch(ctx);

    EXPECT_EQ(*rozuz_ovezoz::locks::lock_named(ctx.chat_lines->session_xp, chat::SESSION_XP_LOCK), chat::SessionXp{});
    EXPECT_TRUE(rozuz_ovezoz::locks::lock_named(ctx.chat_lines->exp_match, chat::EXP_MATCH_LOCK)->pending.empty());
    EXPECT_EQ(*rozuz_ovezoz::locks::lock_named(ctx.last_cut->cut, "test"), std::nullopt);
    // A switch resets the counters silently. An experience event here would look like a gain or
    // loss in the new character's session.
    for (const auto& event : sink.events())
    {
        EXPECT_NE(event.name, "battle:exp") << "the counters start again without an event";
    }
}

TEST_F(Upkeep, a_switch_empties_the_last_battle_page_and_moves_its_version)
{
    namespace page_slot = rozuz_ovezoz::plugins::battle::page_slot;
    ruzad_ived::plugins::battle::page::parser::Settled page;
    page.kind.variant = ruzad_ived::plugins::battle::page::parser::SettleKind::Variant::waiting_end;
    page.fight_id = "F9";
    // Storing takes the slot's epoch as read just before. The result is asserted, since a page
    // that was not stored would make the rest of the test pass for nothing.
    ASSERT_TRUE(page_slot::store_battle_page(ctx.battle->page, page, page_slot::battle_page_epoch(ctx.battle->page)));
    const auto before = ctx.battle->page.battle_page_version.load();

    rozuz_ovezoz::plugins::upkeep::watch_resets::reset_watches_on_character_switch(ctx);

    EXPECT_EQ(page_slot::shared_battle_page(ctx.battle->page), nullptr) << "the other character's fight is gone";
    // Emptying the slot counts as a change of its own and moves the version by exactly one, so a
    // reader comparing versions notices that the page is gone.
    EXPECT_EQ(ctx.battle->page.battle_page_version.load(), before + 1);
    // The next character's page is stored as new.
    EXPECT_TRUE(page_slot::store_battle_page(ctx.battle->page, page, page_slot::battle_page_epoch(ctx.battle->page)));
}

TEST_F(Upkeep, deactivation_counts_a_fight_still_waiting_for_its_experience_line_before_the_reset)
{
    namespace chat = rozuz_ovezoz::plugins::chat;
    // A fight that has ended with 40 experience stored but has not yet met its chat line. A plain
    // reset would throw the 40 away.
    rozuz_ovezoz::locks::lock_named(ctx.chat_lines->exp_match, chat::EXP_MATCH_LOCK)
        ->finished.push_back({.end_s = 1, .label = "77", .summary = {}, .stored = 40});
    auto& sink = static_cast<test_support::RecordingSink&>(*ctx.sink);
    sink.clear();

    // Two steps in a fixed order: waiting fights are counted and published first, then the switch
    // reset empties the counters.
    rozuz_ovezoz::watches::deactivation::deactivate_player(ctx);

    std::vector<nlohmann::json> exp;
    for (const auto& event : sink.events())
    {
        if (event.name == "battle:exp")
        {
            exp.push_back(event.payload);
        }
    }
    ASSERT_EQ(exp.size(), 1u);
    // value() falls back to 0 when the key is missing, so an event without "gained" fails here
    // instead of throwing.
    EXPECT_EQ(exp[0].value("gained", 0), 40);
    EXPECT_TRUE(rozuz_ovezoz::locks::lock_named(ctx.chat_lines->exp_match, chat::EXP_MATCH_LOCK)->finished.empty());
    // Zero after a gain of 40 proves the order; a reset that ran first would leave the 40 in the
    // session.
    EXPECT_EQ(*rozuz_ovezoz::locks::lock_named(ctx.chat_lines->session_xp, chat::SESSION_XP_LOCK), chat::SessionXp{})
        << "the switch reset follows the finish";
}

TEST_F(Upkeep, a_client_line_passes_the_chat_pipeline_as_a_chat_message)
{
    auto& sink = static_cast<test_support::RecordingSink&>(*ctx.sink);
    sink.clear();
    // Besides the log line, the text has to come out as exactly one "chat:message" event, like a
    // line from the game's chat.
    rozuz_ovezoz::events::client_notices::post_client_chat_line(ctx, "Получена травма: лёгкая");
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::plugins::chat: chat: client line: Получена травма: лёгкая"));
    std::vector<nlohmann::json> messages;
    for (const auto& event : sink.events())
    {
        if (event.name == "chat:message")
        {
            messages.push_back(event.payload);
        }
    }
    ASSERT_EQ(messages.size(), 1u);
    // Searches the dumped JSON, so the test does not depend on which field holds the text. dump()
    // leaves Cyrillic as UTF-8 by default, so a plain find works.
    EXPECT_NE(messages[0].dump().find("Получена травма: лёгкая"), std::string::npos) << messages[0].dump();
}

// Runs the marker renewal on a real cookie jar whose clock is fixed to NOW, the same time the
// renewal gets, so the limits can be tested to the second.
class SessionMarker : public ::testing::Test
{
protected:
    static constexpr std::int64_t NOW = 1797498000;

    // Fills the jar as a Set-Cookie header from the game host would, so the marker gets its host
    // and path by the usual route.
    void hold(std::string_view set_cookie)
    {
        const auto url = rozuz_ovezoz::http::parse_url("http://game.test/");
        jar.accept(*url, std::vector<std::string>{std::string(set_cookie)});
    }

    // Returns the deadline read back from the jar, so a renewal that did not reach the jar cannot
    // pass. The persist callback only counts its calls.
    std::optional<std::uint64_t> renew()
    {
        pi::renew_session_marker({.jar = &jar, .main_base = "http://game.test", .now = NOW, .persist = [this] {
                                      ++persisted;
                                  }});
        const auto all = jar.snapshot();
        return pi::marker_deadline(all);
    }

    rozuz_ovezoz::proxy_state::cookie_jar::SessionCookieJar jar{[] {
        return NOW;
    }};
    int persisted = 0;
    common::log::ScopedCapture capture;
};

TEST_F(SessionMarker, a_missing_marker_is_made_a_day_ahead)
{
    // A day is 86400 seconds. The new marker is also persisted, exactly once.
    EXPECT_EQ(renew(), static_cast<std::uint64_t>(NOW + 86400));
    EXPECT_TRUE(has_line(
        capture,
        "INFO rozuz_ovezoz::proxy_state: session marker renewed, deadline now " + std::to_string(NOW + 86400)));
    EXPECT_EQ(persisted, 1);
}

TEST_F(SessionMarker, an_hour_and_a_second_is_kept_and_an_hour_is_renewed)
{
    // With 3601 seconds left the marker stays untouched and nothing is persisted.
    hold("DevizIdir=" + std::to_string(NOW + 3601) + "; Path=/");
    EXPECT_EQ(renew(), static_cast<std::uint64_t>(NOW + 3601));
    EXPECT_EQ(persisted, 0);
    // Exactly 3600 seconds left already counts as too short, and the deadline moves to a full day
    // from now.
    hold("DevizIdir=" + std::to_string(NOW + 3600) + "; Path=/");
    EXPECT_EQ(renew(), static_cast<std::uint64_t>(NOW + 86400));
    // Same name, host and path, so the renewed cookie takes the old one's place; two markers side
    // by side would leave the deadline ambiguous.
    EXPECT_EQ(jar.snapshot().size(), 1u) << "the old marker was replaced";
}

TEST_F(SessionMarker, the_largest_readable_marker_decides)
{
    std::vector<rozuz_ovezoz::proxy_state::cookies::StoredCookie> cookies(3);
    // The winner sits in the middle, so neither the first nor the last value decides. It has a
    // leading plus and does not fit into 32 bits, while "9x" is rejected whole instead of being
    // read as 9.
    const std::array<std::string_view, 3> values{"100", "+5000000000", "9x"};
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        cookies[i].cookie.name = "DevizIdir";
        cookies[i].cookie.value = std::string(values[i]);
    }
    EXPECT_EQ(pi::marker_deadline(cookies), 5000000000u);
    cookies.resize(1);
    // A sign without digits is no number: the result is empty, not zero.
    cookies[0].cookie.value = "+";
    EXPECT_EQ(pi::marker_deadline(cookies), std::nullopt);
}

} // namespace

} // namespace rozuz_ovezoz_upkeep_test
