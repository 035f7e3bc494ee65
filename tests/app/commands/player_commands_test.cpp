// The player commands, the hotkey, the status answers and the commands of
// features this build lacks, through the real dispatcher over a real engine:
// a loopback game for the target's card, a queue the test answers itself or
// a closed one, and the sequence runner's channel read back.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/hotkeys.hpp"
#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "ruzad_ived/page/page.hpp"
#include "support/test_server.hpp"

namespace player_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace aq = rozuz_ovezoz::action_queue;
namespace inventory_kinds = rozuz_ovezoz::plugins::inventory::kinds;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
namespace store = rozuz_ovezoz::settings;
using Variant = ruzad_ived::page::PageKind::Variant;

// Runs the player, hotkey, status and absent-feature commands by name and compares the exact
// answer text. A test first shapes the state the command will read (page, own nick, sequence
// phase, settings), then uses call() or, when the command waits for a queued action,
// call_answered() to play the game's side. Checks made before queueing are told apart from later
// ones in two ways: PlayerCommands can look into the open queue and count card requests, and
// ClosedQueue turns every attempt to queue into an error. This text is the guard's answer while a
// sequence runs.
constexpr std::string_view REFUSAL =
    "error: Выполняется последовательность команд — ручные действия заблокированы. Нажмите «Стоп», чтобы прервать "
    "её.";
// The answer of a command whose feature is not built in, given only once its arguments have been
// read without error.
constexpr std::string_view ABSENT = "error: функция недоступна в этой сборке";

// A card reply line of `nick`, online or not.
std::string card_line(const std::string& nick, bool online)
{
    // Fifteen fields joined by bars: the nick is at 1, the online flag at 13, the place at 14. For
    // `Target` online this gives `3|Target|12`, eleven bars, then `1|Карта` and a newline, since
    // fields 3 to 12 stay empty.
    std::vector<std::string> fields(15);
    fields[0] = "3";
    fields[1] = nick;
    fields[2] = "12";
    fields[13] = online ? "1" : "0";
    fields[14] = "Карта";
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        // The bar goes before every field but the first, so no bar trails at the end of the line.
        out += (i == 0 ? "" : "|") + fields[i];
    }
    return out + "\n";
}

// Adds a loopback game server and setters for the state these commands look at. The setters write
// straight into the engine's context, so a test can put it into a battle or a running sequence
// without playing one.
class PlayerCommands : public EngineFixture
{
protected:
    // Registers the two card requests before handing out the address, so the server can answer
    // them as soon as the engine knows where the game is. Both raise the same counter, so one full
    // card lookup counts as 2.
    std::optional<std::string> game_origin() override
    {
        server.on("GET", "/modules/api/getid.cgi", [this](const test_support::RecordedRequest&) {
            ++card_requests;
            return test_support::Reply{.status = 200, .headers = {}, .body = "4711|x"};
        });
        server.on("GET", "/modules/api/info.cgi", [this](const test_support::RecordedRequest&) {
            ++card_requests;
            // The reply is built per request, so a test can flip `online` between two commands. It
            // is encoded as CP1251, since the card line is UTF-8 here and holds Cyrillic text.
            return test_support::Reply{
                .status = 200,
                .headers = {},
                .body = common::cp1251::encode(card_line("Target", online.load()))};
        });
        return server.base_url();
    }

    bool keep_action_queue() override
    {
        return queue_open;
    }

    void set_page(Variant variant)
    {
        *rozuz_ovezoz::locks::lock_named(context().proxy_state->current_page, "test") =
            ruzad_ived::page::PageKind{variant};
    }

    // The world map with a fight button.
    void on_map_with_fight()
    {
        // Two pieces of state are needed: the page kind says a map is shown, and the separate map
        // page holds the button that makes an attack possible. With the kind alone the answer is
        // "unavailable".
        set_page(Variant::Map);
        ruzad_ived::page::MapPage page;
        ruzad_ived::page::button::PageButton fight;
        fight.kind = ruzad_ived::page::button::PageButtonKind(ruzad_ived::page::button::PageButtonKind::Variant::Fig);
        fight.vcode = "f1";
        page.mapbt = {fight};
        *rozuz_ovezoz::locks::write_named(context().movement->map_page, "test") = page;
    }

    void set_own_nick(const std::string& nick)
    {
        // The player's own nick is taken from a cookie for the game's address, so it is planted in
        // the jar as if the server had set it.
        std::vector<std::string> cookies{"RuduvEder=" + nick + "; Path=/"};
        context().proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url(server.base_url() + "/"), cookies);
    }

    // Sets the flags the guard reads without starting a plan. "idle" clears `running`, "paused"
    // sets it with the pause state, and another word such as "running" sets it unpaused.
    void set_sequence_phase(std::string_view phase)
    {
        auto& sequences = *context().sequences;
        sequences.running.store(phase != "idle");
        *rozuz_ovezoz::locks::lock_named(sequences.pause, "test") =
            phase == "paused" ? rozuz_ovezoz::sequences::PauseState::Paused
                              : rozuz_ovezoz::sequences::PauseState::NotPaused;
    }

    // Puts a character's settings in place as the active player, built in memory from `plugins`
    // and not read from a file. The ASSERT leaves this helper only, so after a failure the calling
    // test goes on without an active player.
    void activate(const json& plugins)
    {
        auto checked = rozuz_ovezoz::records::character_key::character_key("777");
        ASSERT_TRUE(checked);
        store::SettingsRoot root;
        root.plugins = plugins.get<store::SectionMap>();
        *store::lock_player_settings(*context().player_settings) = store::ActivePlayer{
            .puid = *checked,
            .path = store::player_settings_path(context().player_settings->players, *checked),
            .root = std::move(root),
            .read_failed = false,
        };
    }

    test_support::TestServer server;
    // Atomic because the server's handlers use these two while the test sets or reads them.
    std::atomic<bool> online{true};
    std::atomic<int> card_requests{0};
    bool queue_open = true;
};

// With the queue's receiving end gone, a command that gets as far as queueing answers "channel
// closed". A different answer therefore shows that the command stopped earlier.
class ClosedQueue : public PlayerCommands
{
protected:
    bool keep_action_queue() override
    {
        return false;
    }
};

TEST_F(PlayerCommands, the_action_list_has_26_rows_with_groups_and_the_series_flags)
{
    const auto got = call("list_player_actions");
    ASSERT_TRUE(got.starts_with("ok: "));
    // ordered_json keeps the keys as they were written; plain json would sort them, and the dumps
    // below could not check their order.
    const auto rows = nlohmann::ordered_json::parse(got.substr(4));
    ASSERT_EQ(rows.size(), 26u);
    EXPECT_EQ(
        rows[0].dump(),
        R"({"id":"obychnoe_napadenie","name":"Обычное нападение","group":"Нападения","series":false,"repeatable":true})");
    EXPECT_EQ(
        rows[1].dump(),
        R"({"id":"obychnoe_napadenie_seriya","name":"Обычное нападение","group":"Нападения","series":true,"repeatable":false})");
    // The first 14 rows are seven pairs with the repeatable single action at the even index and
    // its series at the odd one: 0 and 1 are the same attack. From row 14 on both flags are false.
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i]["series"], i < 14 && i % 2 == 1) << i;
        EXPECT_EQ(rows[i]["repeatable"], i < 14 && i % 2 == 0) << i;
    }
    EXPECT_EQ(rows[14]["group"], "Свитки");
    EXPECT_EQ(rows[17]["group"], "Зелья");
    EXPECT_EQ(
        rows[25].dump(),
        R"x({"id":"zaklinanie_molchaniya_5","name":"Заклинание молчания (5 минут)","group":"Молчание","series":false,"repeatable":false})x");
}

TEST_F(ClosedQueue, queued_commands_name_their_label_when_the_queue_has_ended)
{
    // The label in the message is `self-info` here, not the command's name, unlike the two
    // commands below.
    EXPECT_EQ(
        call("refresh_self_info"),
        "error: self-info: failed to enqueue action: action queue send: channel closed");
    EXPECT_EQ(
        call("use_item_on_player", {{"targetNick", " Target "}, {"actionId", "yad"}}),
        "error: use_item_on_player: failed to enqueue action: action queue send: channel closed");
    // Without the fight button the command would answer "unavailable" and not reach the queue. The
    // loopback card says the target is online, so that check passes too.
    on_map_with_fight();
    EXPECT_EQ(
        call("map_attack", {{"nick", "Target"}}),
        "error: map_attack: failed to enqueue action: action queue send: channel closed");
}

TEST_F(PlayerCommands, refresh_self_info_answers_null_or_the_actions_own_error)
{
    EXPECT_EQ(
        call_answered(
            "refresh_self_info",
            json::object(),
            [](aq::QueuedAction& action) {
                // std::get throws if another kind of action was queued, so this line also checks
                // what the command sent. The tiredness itself is not part of the answer, which is
                // null.
                std::get<inventory_kinds::FetchSelfInfo>(action).reply.send(
                    inventory_kinds::SelfTiredness{.percent = 40});
            }),
        "ok: null");
    EXPECT_EQ(
        call_answered(
            "refresh_self_info",
            json::object(),
            [](aq::QueuedAction& action) {
                // The action's own text becomes the error as it stands, with no label put in
                // front.
                std::get<inventory_kinds::FetchSelfInfo>(action).reply.send(
                    inventory_kinds::SelfInfoFailed{"HTTP 502 Bad Gateway"});
            }),
        "error: HTTP 502 Bad Gateway");
    // Two things at once: a running sequence does not block this command, and a missing player id
    // counts as success.
    set_sequence_phase("running");
    EXPECT_EQ(
        call_answered(
            "refresh_self_info",
            json::object(),
            [](aq::QueuedAction& action) {
                std::get<inventory_kinds::FetchSelfInfo>(action).reply.send(inventory_kinds::NoPlayerId{});
            }),
        "ok: null")
        << "the guard does not apply";
}

TEST_F(PlayerCommands, map_attack_checks_answer_as_outcomes_before_any_request)
{
    set_own_nick("Hero");
    // A page with no attack on it, so a nick that passes every check ends in "unavailable" and can
    // be told from a blocked one.
    set_page(Variant::Info);

    struct Case
    {
        std::string nick;
        std::string answer;
    };

    // The nick is trimmed and compared with the player's own without regard to case, so ` hERO `
    // is Hero. The length limit is inclusive: 21 letters are blocked, while 20 pass and fail only
    // on the page.
    const Case cases[] = {
        {"  ", R"(ok: {"kind":"blocked","reason":"не указан игрок"})"},
        {" hERO ", R"(ok: {"kind":"blocked","reason":"нельзя напасть на себя"})"},
        {std::string(21, 'a'), R"(ok: {"kind":"blocked","reason":"ник длиннее 20 символов"})"},
        {"Ник😀", R"(ok: {"kind":"blocked","reason":"в нике недопустимые символы"})"},
        {std::string(20, 'a'), R"(ok: {"kind":"unavailable","reason":"нападение сейчас недоступно"})"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(call("map_attack", {{"nick", c.nick}}), c.answer) << c.nick;
    }
    // The page kind is now a map but no map page was stored, so there is still no button to attack
    // with.
    set_page(Variant::Map);
    EXPECT_EQ(
        call("map_attack", {{"nick", "Target"}}),
        R"(ok: {"kind":"unavailable","reason":"нападение сейчас недоступно"})")
        << "a map without a fight button";
    set_page(Variant::Battle);
    EXPECT_EQ(
        call("map_attack", {{"nick", "Target"}}),
        R"(ok: {"kind":"blocked","reason":"сейчас нельзя — идёт бой или блокировка"})");
    // Covers all the calls above: not one of them asked the game for the target's card.
    EXPECT_EQ(card_requests.load(), 0);
    // Bad arguments are a command error, while the checks above come back as `ok` with a kind,
    // which the front end must treat differently.
    EXPECT_EQ(
        call("map_attack", json::object()),
        "error: invalid args `nick` for command `map_attack`: command map_attack missing required key nick");
}

TEST_F(PlayerCommands, map_attack_on_an_offline_target_queues_nothing_and_an_online_one_is_attacked)
{
    on_map_with_fight();
    // Set before the call, as the card is fetched while the command runs.
    online = false;
    EXPECT_EQ(call("map_attack", {{"nick", " Target "}}), R"(ok: {"kind":"blocked","reason":"игрок не в сети"})");
    // Looks into the queue without waiting. The command has already answered, so an action it had
    // queued would be there by now.
    EXPECT_FALSE(actions->try_recv().has_value()) << "nothing queued";
    EXPECT_EQ(card_requests.load(), 2) << "getid.cgi, then info.cgi";
    online = true;
    std::string nick;
    std::string pnick;
    // The lambda fills `nick` and `pnick` by reference and must send a reply, as the command
    // answers only after the action has.
    EXPECT_EQ(
        call_answered(
            "map_attack",
            {{"nick", " Target "}},
            [&](aq::QueuedAction& action) {
                auto& attack = std::get<player_actions_kinds::MapAttack>(action);
                nick = attack.nick;
                pnick = attack.pnick;
                attack.reply.send(player_actions_kinds::AttackStarted{});
            }),
        R"(ok: {"kind":"started"})");
    // The spaces around ` Target ` are gone before the action is built, in both fields.
    EXPECT_EQ(nick, "Target");
    EXPECT_EQ(pnick, "Target");
    // The same attack that just succeeded is now refused by the guard, with nothing else changed.
    set_sequence_phase("running");
    EXPECT_EQ(call("map_attack", {{"nick", "Target"}}), REFUSAL);
}

TEST_F(PlayerCommands, the_outcomes_of_both_actions_are_results_in_their_json_form)
{
    // Pairs an outcome sent by the action with the JSON the command must make of it.
    struct AttackCase
    {
        player_actions_kinds::MapAttackOutcome outcome;
        std::string answer;
    };

    on_map_with_fight();
    // An attack that the game turns down or that breaks off is still an `ok` answer; the reason
    // travels inside it and is not turned into a command error.
    const AttackCase attacks[] = {
        {player_actions_kinds::AttackRefused{"Нападение невозможно"},
         R"(ok: {"kind":"refused","reason":"Нападение невозможно"})"},
        {player_actions_kinds::AttackFailed{"сессия прервалась"},
         R"(ok: {"kind":"failed","reason":"сессия прервалась"})"},
    };
    for (const auto& c : attacks)
    {
        EXPECT_EQ(
            call_answered(
                "map_attack",
                {{"nick", "Target"}},
                [&](aq::QueuedAction& action) {
                    // Each case passes through a whole command, since the JSON form is made on the
                    // way back from the action to the caller.
                    std::get<player_actions_kinds::MapAttack>(action).reply.send(c.outcome);
                }),
            c.answer);
    }

    struct ItemCase
    {
        player_actions_kinds::PlayerActionOutcome outcome;
        std::string answer;
    };

    // A missing message is written as null and not left out, and `only_kept` becomes `onlyKept`.
    // The front end can rely on both keys being there for their kinds.
    const ItemCase items[] = {
        {player_actions_kinds::PlayerUsed{std::nullopt}, R"(ok: {"kind":"used","message":null})"},
        {player_actions_kinds::PlayerUsed{"Использовано 5/5"}, R"(ok: {"kind":"used","message":"Использовано 5/5"})"},
        {player_actions_kinds::PlayerOutOfStock{.only_kept = true}, R"(ok: {"kind":"outOfStock","onlyKept":true})"},
        {player_actions_kinds::PlayerBlocked{"занят"}, R"(ok: {"kind":"blocked","reason":"занят"})"},
        {player_actions_kinds::PlayerFailed{"«Обычное нападение» запускается как серия нападений"},
         R"(ok: {"kind":"failed","reason":"«Обычное нападение» запускается как серия нападений"})"},
    };
    for (const auto& c : items)
    {
        // Fresh strings for each case, so a value left from the round before can't satisfy the
        // checks at the end.
        std::string target;
        std::string id;
        EXPECT_EQ(
            call_answered(
                "use_item_on_player",
                {{"targetNick", "  Target "}, {"actionId", "priziv_impa_x5"}},
                [&](aq::QueuedAction& action) {
                    auto& used = std::get<player_actions_kinds::PlayerAction>(action);
                    target = used.target_nick;
                    id = used.action_id;
                    used.reply.send(c.outcome);
                }),
            c.answer);
        // The target's name is trimmed and the action id is passed on unchanged.
        EXPECT_EQ(target, "Target");
        EXPECT_EQ(id, "priziv_impa_x5");
    }
}

TEST_F(ClosedQueue, use_item_on_player_refuses_before_queueing)
{
    struct Case
    {
        json args;
        std::string answer;
    };

    // Whitespace alone counts as no player. Action ids are matched with case, so `YAD` is unknown
    // although `yad` is valid. Missing and mistyped arguments give different texts after the same
    // prefix.
    const Case cases[] = {
        {{{"targetNick", " \t"}, {"actionId", "yad"}}, "error: не указан игрок"},
        {{{"targetNick", "Target"}, {"actionId", "YAD"}}, "error: неизвестное действие: YAD"},
        {{{"actionId", "yad"}},
         "error: invalid args `targetNick` for command `use_item_on_player`: command use_item_on_player missing "
         "required key targetNick"},
        {{{"targetNick", "Target"}, {"actionId", 5}},
         "error: invalid args `actionId` for command `use_item_on_player`: invalid type: integer `5`, expected a "
         "string"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(call("use_item_on_player", c.args), c.answer) << c.args.dump();
    }
    // The arguments are valid here, so only the guard can be the reason for the refusal.
    set_sequence_phase("running");
    EXPECT_EQ(call("use_item_on_player", {{"targetNick", "Target"}, {"actionId", "yad"}}), REFUSAL);
}

TEST_F(PlayerCommands, a_hotkeys_plan_is_one_step_named_after_its_action)
{
    namespace hk = ruzad_ived::plugins::hotkeys;
    namespace seq = ruzad_ived::plugins::sequences::records;
    // Sets up the present state of three switches: autoHunt is on, autoBattle holds a text instead
    // of a boolean, and the settings for islands and mining are absent.
    activate({{"movement", {{"speed", 1}}}, {"hunt", {{"autoHunt", true}}}, {"battle", {{"autoBattle", "yes"}}}});

    struct Case
    {
        hk::HotkeyAction action;
        std::string name;
        std::optional<seq::ActionStep> step;
    };

    // A count is shown only above 1, and an unknown item goes by its id, so an empty id with count
    // 2 gives ` ×2`. A toggle asks for the opposite of the present setting: hunt is true and
    // becomes `on = false`, while the text "yes" and the absent settings count as off and become
    // `on = true`. The ability and feature numbers are the ones the steps carry and must stay in
    // line with them.
    const Case cases[] = {
        {hk::UseItem{"zelye_zhizni", 3}, "Зелье Жизни ×3", seq::UseItem{"zelye_zhizni", 3}},
        {hk::UseItem{"no_such_item", 1}, "no_such_item", seq::UseItem{"no_such_item", 1}},
        {hk::UseItem{"", 2}, " ×2", seq::UseItem{"", 2}},
        {hk::UseSet{"gone"}, "Сет: (удалён)", seq::UseSet{.deadline = std::nullopt, .set_id = "gone"}},
        {hk::UseAbility{hk::AbilityKind::Berserker}, "Берсеркер", seq::UseAbility{.ability = 3}},
        {hk::EquipComplect{"Бой"}, "Комплект: Бой", seq::EquipComplect{.name = "Бой"}},
        {hk::ToggleAuto{hk::AutoTarget::Island}, "Режим островов", seq::Toggle{.on = true, .feature = 1}},
        {hk::ToggleAuto{hk::AutoTarget::Hunt}, "Авто-охота", seq::Toggle{.on = false, .feature = 2}},
        {hk::ToggleAuto{hk::AutoTarget::Battle}, "Автобой", seq::Toggle{.on = true, .feature = 0}},
        {hk::ToggleAuto{hk::AutoTarget::Mining}, "Авто-добыча", seq::Toggle{.on = true, .feature = 4}},
        {hk::ReloadGame{}, "Перезагрузить игру", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto plan =
            keldmark_lib::commands::hotkeys::hotkey_plan(*context().player_settings, " Ctrl+KeyA", c.action);
        // The space after the colon belongs to the key, not to the prefix: `hotkey:` plus `
        // Ctrl+KeyA`. A key sent without it would give `hotkey:Ctrl+KeyA`.
        EXPECT_EQ(plan.id, "hotkey: Ctrl+KeyA") << "the key exactly as sent";
        EXPECT_EQ(plan.name, c.name);
        EXPECT_TRUE(plan.quiet);
        // Reloading has a name but no step, so its plan is empty and the runner has nothing to do
        // for it.
        if (c.step)
        {
            // Stops before steps[0] if the plan is empty, where the access would be out of range.
            ASSERT_EQ(plan.steps.size(), 1u) << c.name;
            EXPECT_EQ(plan.steps[0], *c.step) << c.name;
        }
        else
        {
            EXPECT_TRUE(plan.steps.empty());
        }
    }
}

TEST_F(ClosedQueue, a_hotkey_is_looked_up_by_its_chord_and_refused_in_battle_unless_it_toggles)
{
    // Has to exist before the commands run, because the log lines read at the end are those
    // written during its lifetime.
    common::log::ScopedCapture capture;
    // Three kinds of action, one per rule under test: a plan that battle blocks, a toggle that
    // battle allows, and a reload without a plan.
    activate(
        {{"hotkeys",
          {{"bindings",
            json::array(
                {{{"key", "F2"}, {"action", {{"kind", "useItem"}, {"item", "zelye_zhizni"}, {"count", 3}}}},
                 {{"key", "F4"}, {"action", {{"kind", "toggleAuto"}, {"target", "battle"}}}},
                 {{"key", "F5"}, {"action", {{"kind", "reloadGame"}}}}})}}}});
    // The runner clears `running` when the plan is over, some time after the command has answered,
    // so this polls for up to ten seconds.
    const auto idle = [this] {
        return test_support::wait_for(
            [this] { return !context().sequences->running.load(); },
            std::chrono::seconds(10));
    };
    EXPECT_EQ(call("run_hotkey", {{"key", "F9"}}), "ok: null") << "a chord bound to nothing";
    // The binding is `F2`, so `f2` finds nothing, and a chord with no binding is answered with
    // null and not an error.
    EXPECT_EQ(call("run_hotkey", {{"key", "f2"}}), "ok: null") << "compared byte for byte";
    EXPECT_FALSE(context().sequences->running.load());
    set_page(Variant::Battle);
    EXPECT_EQ(call("run_hotkey", {{"key", "F2"}}), "error: сейчас нельзя — идёт бой или блокировка");
    // The refusal in battle comes before the runner is touched.
    EXPECT_FALSE(context().sequences->running.load());
    EXPECT_EQ(call("run_hotkey", {{"key", "F4"}}), "ok: null") << "a toggle goes in battle too";
    // The toggle's plan must end first: it would leave `running` set and could still send events
    // after the sink is cleared.
    ASSERT_TRUE(idle());
    // From here on the sink holds what the reload hotkey sends and nothing from the toggle.
    sink->clear();
    EXPECT_EQ(call("run_hotkey", {{"key", "F5"}}), "ok: null");
    const auto texts = sink->texts();
    // The reload goes out as an event to the front end. It is sent while the page is still in
    // battle, so the battle check does not hold it back.
    EXPECT_NE(std::ranges::find(texts, R"(frame:reload {"kind":"fresh","source":"hotkey"})"), texts.end());
    EXPECT_FALSE(context().sequences->running.load()) << "the reload starts no plan";
    set_sequence_phase("running");
    // The battle exception for toggles does not extend to the guard: a running sequence refuses
    // them too.
    EXPECT_EQ(call("run_hotkey", {{"key", "F4"}}), REFUSAL);
    // Undoes both obstacles, the running phase and the battle page, so that the F2 refused earlier
    // can now go through.
    set_sequence_phase("idle");
    set_page(Variant::Info);
    EXPECT_EQ(call("run_hotkey", {{"key", "F2"}}), "ok: null");
    EXPECT_TRUE(context().sequences->running.load()) << "the plan went to the runner";
    const auto lines = capture.lines();
    // The log names the chord and the plan, here the item with its count of 3 from the binding.
    EXPECT_NE(
        std::ranges::find_if(
            lines,
            [](const std::string& line) { return line.find("hotkey F2: «Зелье Жизни ×3»") != std::string::npos; }),
        lines.end());
    // Compares the first 40 characters, which end just after the opening letter of the command's
    // name; the rest of the message is left open.
    EXPECT_EQ(call("run_hotkey", {{"key", 4}}).substr(0, 40), "error: invalid args `key` for command `r");
}

TEST_F(PlayerCommands, the_absent_features_read_their_arguments_then_answer_unavailable)
{
    struct Case
    {
        std::string name;
        json args;
        std::string answer;
    };

    // Commands that answer without being given arguments. `auto_lab_target` appears here and again
    // below with one, as it is optional there.
    const std::string plain[] = {
        "market_snipe_sweep_now",
        "get_market_snipe_state",
        "get_auto_fort_state",
        "get_auto_gathering_state",
        "get_auto_gladiator_state",
        "fort_buffs_start",
        "auto_lab_stop",
        "auto_lab_start",
        "auto_tournament_start",
        "auto_pier_buy_start",
        "auto_pier_start",
        "auto_sell_stop",
        "auto_sell_confirm",
        "auto_sell_start",
        "run_fair_quests",
        "auto_lab_target",
    };
    for (const auto& name : plain)
    {
        EXPECT_EQ(call(name), ABSENT) << name;
        // A second call must give the same answer: the first leaves nothing behind that would
        // change it.
        EXPECT_EQ(call(name), ABSENT) << name << " again";
    }
    // The error lists the four accepted names in a fixed order, so a new or moved variant changes
    // this text.
    const std::string siege_error =
        "error: invalid args `siege` for command `go_to_siege`: unknown variant `fort`, expected one of "
        "`forpost_plain`, `forpost_artifact`, `oktal`, `tower`";
    // Shows that arguments are read in full even though the feature is absent. A siege may be a
    // plain name or an object with that name as its one key and null as the value. `opts` may be
    // an object or a list of values by position, and `paidMaxBid` may be null but not -1. `opts`
    // itself has to be there, even if empty.
    const Case cases[] = {
        {"auto_lab_target", {{"target", {{"x", 1}}}}, std::string(ABSENT)},
        {"auto_lab_pause", {{"on", true}}, std::string(ABSENT)},
        {"auto_lab_pause",
         json::object(),
         "error: invalid args `on` for command `auto_lab_pause`: command auto_lab_pause missing required key on"},
        {"module_refresh", {{"key", "m"}}, std::string(ABSENT)},
        {"module_refresh",
         json::object(),
         "error: invalid args `key` for command `module_refresh`: command module_refresh missing required key key"},
        {"get_module_state",
         {{"key", 3}},
         "error: invalid args `key` for command `get_module_state`: invalid type: integer `3`, expected a string"},
        {"go_to_siege", {{"siege", "oktal"}, {"opts", json::object()}}, std::string(ABSENT)},
        {"go_to_siege", {{"siege", {{"tower", nullptr}}}, {"opts", json::array({true, 5})}}, std::string(ABSENT)},
        {"go_to_siege", {{"siege", "oktal"}, {"opts", {{"paidMaxBid", nullptr}}}}, std::string(ABSENT)},
        {"go_to_siege", {{"siege", "fort"}, {"opts", json::object()}}, siege_error},
        {"go_to_siege", {{"siege", "oktal"}, {"opts", {{"paidMaxBid", -1}}}}, ""},
        {"go_to_siege", {{"siege", "oktal"}, {"opts", json::array({1, 2, 3, 4, 5, 6})}}, ""},
        {"go_to_siege",
         {{"siege", "oktal"}},
         "error: invalid args `opts` for command `go_to_siege`: command go_to_siege missing required key opts"},
    };
    for (const auto& c : cases)
    {
        const auto got = call(c.name, c.args);
        // An empty expected answer marks the two cases where the wording of the reason is left
        // open and only the prefix is checked.
        if (c.answer.empty())
        {
            EXPECT_TRUE(got.starts_with("error: invalid args `opts` for command `go_to_siege`: ")) << got;
        }
        else
        {
            EXPECT_EQ(got, c.answer) << c.name << " " << c.args.dump();
        }
    }
}

TEST_F(PlayerCommands, the_effect_catalog_lists_112_named_codes)
{
    const auto got = call("get_effect_catalog");
    ASSERT_TRUE(got.starts_with("ok: "));
    const auto pairs = json::parse(got.substr(4));
    // The codes run from 1 to 117 with five gaps, 6, 7, 50, 68 and 69, which leaves 112.
    ASSERT_EQ(pairs.size(), 112u);
    EXPECT_EQ(pairs.front().dump(), R"([1,"Боевая травма"])");
    EXPECT_EQ(pairs.back().dump(), R"([117,"Черемуховый Эликсир"])");
    for (const auto& pair : pairs)
    {
        // Code 0 is tested along with the five gaps, so an entry for "no effect" can't slip into
        // the catalog.
        for (const int missing : {0, 6, 7, 50, 68, 69})
        {
            EXPECT_NE(pair[0], missing);
        }
        if (pair[0] == 55)
        {
            EXPECT_EQ(pair[1], "Фронтовые 100 грамм");
        }
    }
}

TEST_F(PlayerCommands, the_storage_failure_is_null_then_the_first_one_for_good)
{
    EXPECT_EQ(call("get_storage_failure"), "ok: null");
    auto& health = *context().storage_health;
    namespace sh = rozuz_ovezoz::records::storage_health;
    // The first report: `false` comes out as the operation "read", and the path is given relative
    // to the data folder, so `data/trade/777.jsonl` becomes `trade/777.jsonl`.
    sh::report_storage_failure(
        health,
        sh::StoreKind::CharacterRecords,
        false,
        box.path("data") / "trade" / "777.jsonl",
        std::make_error_code(std::errc::permission_denied));
    // A later failure in another area and of the other operation. The answer must still describe
    // the first one, so a replaced or merged record would show in the fields below.
    sh::report_storage_failure(
        health,
        sh::StoreKind::Settings,
        true,
        box.path("data") / "settings.json",
        std::make_error_code(std::errc::no_space_on_device));
    const auto got = call("get_storage_failure");
    ASSERT_TRUE(got.starts_with("ok: ")) << got;
    const auto failure = json::parse(got.substr(4));
    EXPECT_EQ(failure["area"], "character_records");
    EXPECT_EQ(failure["op"], "read");
    EXPECT_EQ(failure["path"], "trade/777.jsonl");
    // Reading the failure does not clear it: the second answer is the same text.
    EXPECT_EQ(call("get_storage_failure"), got) << "the record stays";
}

} // namespace

} // namespace player_commands_test
