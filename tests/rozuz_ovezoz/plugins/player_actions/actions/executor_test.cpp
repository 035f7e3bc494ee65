// Actions on other players, the map attack gate, the doctor's heal and the
// consumable sets, over a local game page server.

#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/action_queue/action_fixture.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/engine/ports_executors_calls.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor_sets.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "runtime/channel.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"

namespace player_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
namespace player = rozuz_ovezoz::plugins::player_actions::executor;
namespace items = rozuz_ovezoz::plugins::inventory::executor_items;
namespace sets = rozuz_ovezoz::plugins::player_actions::executor_sets;
using ruzad_ived::page::PageKind;
using ruzad_ived::plugins::doctor::settings::doctor_auto_heal::TraumaGrade;
using test_support::RecordedRequest;
using test_support::Reply;

// The text is converted to cp1251 here, so handlers can use readable literals. The expected POST
// bodies use the same encoding, where "Боб" travels as %C1%EE%E1.
Reply page(const std::string& text)
{
    return Reply{.status = 200, .headers = {}, .body = common::cp1251::encode(text)};
}

// Left without a closing tag on purpose: each handler appends its own item forms and then
// "</html>".
const std::string INVENTORY_HEAD = "<html><img src=\"gameplay/invent/bg.gif\"><a href=\"main.php?wfo=1\">все</a>";

// Keeps the order of arrival. Tests count uses through this because the executor also fetches the
// inventory page with GET, and those fetches should not affect the count.
std::vector<RecordedRequest> posts(const std::vector<RecordedRequest>& requests)
{
    std::vector<RecordedRequest> out;
    for (const auto& request : requests)
    {
        if (request.method == "POST")
        {
            out.push_back(request);
        }
    }
    return out;
}

// Starts each test on a page from which actions may run: the wearables inventory is current, it is
// marked as holding an inventory, and the inventory entry address is known. A test that needs
// another state overwrites these slots after construction.
class Players : public test_support::ActionFixture
{
protected:
    Players()
    {
        set_cookie("VazidOdez", "424242");
        *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page, "test") =
            PageKind::inventory({.kind = ruzad_ived::page::InventoryKind::Wearables, .category = std::nullopt});
        *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page_has_inventory, "test") = true;
        *rozuz_ovezoz::locks::write_named(ctx().proxy->inv_entry_url, "test") =
            std::string("main.php?get_id=56&act=10&go=inv&vcode=z");
    }

    // Runs the dispatcher over the actions, then ends it.
    void run(std::vector<aq::QueuedAction> actions)
    {
        // A channel is made for each call because the dispatcher consumes its receiver.
        auto [tx, rx] = rt::unbounded_channel<aq::QueuedAction>();
        for (auto& action : actions)
        {
            // ASSERT_TRUE leaves the function it stands in, which is why run returns void. After a
            // failed enqueue the dispatcher is not started.
            ASSERT_TRUE(aq::enqueue_action(tx, std::move(action)));
        }
        {
            // Moves the sender into a scope that ends at once, which closes the queue before the
            // dispatcher starts. The dispatcher then works through what is queued and returns;
            // with a live sender it would go on waiting for more.
            auto closing = std::move(tx);
        }
        // Runs on the test's own thread, so the answers are already there when run returns and
        // callers can read them with try_recv instead of waiting.
        rozuz_ovezoz::engine::run_action_dispatcher(ctx(), std::move(rx));
    }
};

// Sends four actions through the dispatcher in one run. Each must be answered with its own reason,
// so one refusal must not stop the ones queued behind it.
TEST_F(Players, refusals_that_send_nothing)
{
    auto [mode2, mode2_answer] = rt::oneshot<player_actions_kinds::PlayerActionOutcome>();
    auto [series, series_answer] = rt::oneshot<player_actions_kinds::PlayerActionOutcome>();
    auto [unknown, unknown_answer] = rt::oneshot<player_actions_kinds::PlayerActionOutcome>();
    auto [attack, attack_answer] = rt::oneshot<player_actions_kinds::MapAttackOutcome>();
    std::vector<aq::QueuedAction> actions;
    // The next test sends this same action id with mode 0 and it goes through, so it is mode 2
    // that is refused here.
    actions.emplace_back(player_actions_kinds::PlayerAction{
        .target_nick = "Боб",
        .action_id = "obychnoe_napadenie",
        .reply = std::move(mode2),
        .mode = 2});
    // Mode 0 does not help this id: the series form is turned away as a single action, and the
    // answer calls it by the name of the plain attack.
    actions.emplace_back(player_actions_kinds::PlayerAction{
        .target_nick = "Боб",
        .action_id = "obychnoe_napadenie_seriya",
        .reply = std::move(series),
        .mode = 0});
    // An id that is not known is repeated in the answer exactly as it was given, capital letter
    // included.
    actions.emplace_back(player_actions_kinds::PlayerAction{
        .target_nick = "Боб",
        .action_id = "Yad",
        .reply = std::move(unknown),
        .mode = 1});
    // The nick goes in twice, once as plain text and once as cp1251 percent escapes (Б is C1, о is
    // EE, б is E1).
    actions.emplace_back(
        player_actions_kinds::MapAttack{.nick = "Боб", .pnick = "%C1%EE%E1", .reply = std::move(attack)});
    run(std::move(actions));
    EXPECT_EQ(
        *mode2_answer.try_recv(),
        player_actions_kinds::PlayerActionOutcome(
            player_actions_kinds::PlayerFailed{"функция недоступна в этой сборке"}));
    EXPECT_EQ(
        *series_answer.try_recv(),
        player_actions_kinds::PlayerActionOutcome(
            player_actions_kinds::PlayerFailed{"«Обычное нападение» запускается как серия нападений"}));
    EXPECT_EQ(
        *unknown_answer.try_recv(),
        player_actions_kinds::PlayerActionOutcome(player_actions_kinds::PlayerFailed{"неизвестное действие: Yad"}));
    EXPECT_EQ(
        *attack_answer.try_recv(),
        player_actions_kinds::MapAttackOutcome(player_actions_kinds::AttackUnavailable{"нападение сейчас недоступно"}));
    // Looks at the whole request list and not at posts(), so even a GET of the inventory page
    // before a refusal would fail the test.
    EXPECT_TRUE(server.requests().empty());
}

// The page lists form 4 ahead of form 3, yet the post carries the values of form 3. The choice
// therefore does not follow the order of the forms on the page.
TEST_F(Players, an_attack_posts_the_first_code_the_page_offers)
{
    // The four arguments of w28_form come back in the post as vcode, wuid, wsubid and wsolid, in
    // that order. Every value ends in its form's number, so a mix of two forms would show in the
    // body.
    server.on("GET", "/main.php", [](const RecordedRequest&) {
        return page(INVENTORY_HEAD + "w28_form('v4','u4','4','s4') w28_form('v3','u3','3','s3')</html>");
    });
    server.on("POST", "/main.php", [](const RecordedRequest&) {
        return page("<div id=transfer>Свиток успешно использован</div>");
    });
    // The executor is called directly and its result is the return value, so the reply slot is
    // filled with a sender that nobody listens to.
    player_actions_kinds::PlayerAction action{
        .target_nick = "Боб Ив",
        .action_id = "obychnoe_napadenie",
        .reply = test_support::unanswered<player_actions_kinds::PlayerActionOutcome>(),
        .mode = 0};
    // The text inside the transfer block is handed on unchanged as the outcome's message.
    EXPECT_EQ(
        player::run_player_action(ctx(), action),
        player_actions_kinds::PlayerActionOutcome(player_actions_kinds::PlayerUsed{"Свиток успешно использован"}));
    const auto sent = posts(server.requests());
    ASSERT_EQ(sent.size(), 1u);
    // Compares the whole body, so the order of the fields counts as well as their values. The
    // blank in "Боб Ив" is sent as a plus sign.
    EXPECT_EQ(
        sent[0].body,
        "post_id=8&vcode=v3&wuid=u3&wsubid=3&wsolid=s3&pnick=%C1%EE%E1+%C8%E2&agree=%C2%FB%EF%EE%EB%ED%E8%F2%FC");
}

// The server holds two pieces and the action wants five. Two posts bring left from 2 to 0, the
// next page has no potion form, and the run ends with "2/5".
TEST_F(Players, a_five_times_potion_that_runs_out_after_two)
{
    // Guards left, which both handlers use and which the server may touch from a thread other than
    // the test's.
    std::mutex lock;
    int left = 2;
    server.on("GET", "/main.php", [&](const RecordedRequest&) {
        std::lock_guard guard(lock);
        std::string text = INVENTORY_HEAD;
        // The form is offered only while stock remains. Its absence is the sole sign of running
        // out, since the POST reply looks the same for every use.
        if (left > 0)
        {
            text += "magicreform('11','x','Зелье Сильной Спины','vc')<td class=nickname><b>Зелье Сильной Спины</b>";
        }
        return page(text + "</html>");
    });
    server.on("POST", "/main.php", [&](const RecordedRequest&) {
        std::lock_guard guard(lock);
        left -= 1;
        // An empty transfer block still counts as a use: both posts get this reply and the result
        // says two were used.
        return page("<div id=transfer></div>");
    });
    player_actions_kinds::PlayerAction action{
        .target_nick = "Боб",
        .action_id = "zelye_silnoy_spiny_x5",
        .reply = test_support::unanswered<player_actions_kinds::PlayerActionOutcome>(),
        .mode = 0};
    // Running out after at least one use is reported as PlayerUsed with the count, not as a
    // failure.
    EXPECT_EQ(
        player::run_player_action(ctx(), action),
        player_actions_kinds::PlayerActionOutcome(
            player_actions_kinds::PlayerUsed{"Использовано 2/5 (предмет закончился)"}));
    const auto sent = posts(server.requests());
    ASSERT_EQ(sent.size(), 2u);
    // The first and fourth arguments of magicreform become magicreuid and vcode; the second, 'x',
    // does not appear in the body.
    EXPECT_EQ(sent[0].body, "post_id=46&magicrestart=1&magicreuid=11&vcode=vc&fornickname=%C1%EE%E1");
}

// A refusal in the middle of a series makes the whole outcome PlayerFailed, though one piece is
// already spent. The count in brackets is what tells the caller so.
TEST_F(Players, a_refusal_after_one_use_carries_the_count)
{
    std::mutex lock;
    int posts_seen = 0;
    // The form is offered on every fetch, so stock cannot end this run; the refusal has to.
    server.on("GET", "/main.php", [](const RecordedRequest&) {
        return page(INVENTORY_HEAD + "magicreform('11','x','Зелье Сильной Спины','vc')</html>");
    });
    server.on("POST", "/main.php", [&](const RecordedRequest&) {
        std::lock_guard guard(lock);
        posts_seen += 1;
        // The first post is answered with a success text and later ones with a refusal. The
        // refusal text becomes the message, followed by "(использовано 1/5)".
        return page(
            posts_seen == 1 ? "<div id=transfer>Зелье успешно использовано</div>"
                            : "<div id=transfer>Игрок слишком далеко</div>");
    });
    player_actions_kinds::PlayerAction action{
        .target_nick = "Боб",
        .action_id = "zelye_silnoy_spiny_x5",
        .reply = test_support::unanswered<player_actions_kinds::PlayerActionOutcome>(),
        .mode = 0};
    EXPECT_EQ(
        player::run_player_action(ctx(), action),
        player_actions_kinds::PlayerActionOutcome(
            player_actions_kinds::PlayerFailed{"Игрок слишком далеко (использовано 1/5)"}));
}

// An inventory with one kit, in which only the fourth doctorform argument varies. That argument is
// the kit type the heal compares with the wanted grade. The others are fixed so the posted body
// can be predicted: d1 becomes duid, kv vcode, 5 dprice and c1 dcurs.
std::string kits_page(const std::string& dtype)
{
    return INVENTORY_HEAD + "doctorform('d1','kv','5','" + dtype +
           "','c1')<td class=nickname><b>Полевая аптечка</b> Долговечность: <b>3/7</b></td></html>";
}

// One page with a type 4 kit is tried with two grades: the battle trauma uses the kit, the light
// one must leave it alone.
TEST_F(Players, a_battle_trauma_asks_for_kits_of_type_four)
{
    server.on("GET", "/main.php", [](const RecordedRequest&) { return page(kits_page("4")); });
    server.on("POST", "/main.php", [](const RecordedRequest&) {
        return page("<div id=transfer>Запрос на лечение отправлен</div>");
    });
    player_actions_kinds::DoctorHeal heal{
        .target_nick = "Боб",
        .reply = test_support::unanswered<player_actions_kinds::HealOutcome>(),
        .price = 0,
        .trauma = TraumaGrade::Battle};
    EXPECT_EQ(
        player::run_doctor_heal(ctx(), heal),
        player_actions_kinds::HealOutcome(player_actions_kinds::HealRequestSent{}));
    const auto sent = posts(server.requests());
    ASSERT_EQ(sent.size(), 1u);
    // Two prices are sent: dprice=5 is read from the kit's form, while fprice=0 is the price given
    // in the action.
    EXPECT_EQ(sent[0].body, "post_id=3&addid=2&dtype=4&dprice=5&dcurs=c1&duid=d1&vcode=kv&fnick=%C1%EE%E1&fprice=0");

    // Empties the record so that the last check sees only the second heal's posts. The handlers
    // stay in place and serve the same page again.
    server.clear_requests();
    player_actions_kinds::DoctorHeal light{
        .target_nick = "Боб",
        .reply = test_support::unanswered<player_actions_kinds::HealOutcome>(),
        .price = 0,
        .trauma = TraumaGrade::Light};
    // A light trauma wants type 0, so the type 4 kit is no substitute and the outcome is Missing,
    // although a kit is in the bag.
    EXPECT_EQ(
        player::run_doctor_heal(ctx(), light),
        player_actions_kinds::HealOutcome(
            player_actions_kinds::HealOutOfStock{player_actions_kinds::OutOfStockReason::Missing}));
    EXPECT_TRUE(posts(server.requests()).empty());
}

// When the reply says nothing about the heal, page_load_epoch decides. If it moved during the
// post, the heal is posted once more; if it stood still, the outcome is HealUnknown after a single
// post.
TEST_F(Players, an_ignored_heal_is_tried_once_more_only_after_a_frame_render)
{
    server.on("GET", "/main.php", [](const RecordedRequest&) { return page(kits_page("0")); });
    // Moves the epoch on every post, so the second attempt is disturbed as well. The run must then
    // stop with HealBlocked after two posts and not go on for as long as pages keep loading.
    server.on("POST", "/main.php", [this](const RecordedRequest&) {
        // The web view loads a page while the post is under way.
        ctx().proxy_state->page_load_epoch.fetch_add(1);
        return page("<html>ничего</html>");
    });
    player_actions_kinds::DoctorHeal heal{
        .target_nick = "Боб",
        .reply = test_support::unanswered<player_actions_kinds::HealOutcome>(),
        .price = 10,
        .trauma = TraumaGrade::Light};
    EXPECT_EQ(
        player::run_doctor_heal(ctx(), heal),
        player_actions_kinds::HealOutcome(
            player_actions_kinds::HealBlocked{"Страница игры обновилась во время лечения — повторите"}));
    EXPECT_EQ(posts(server.requests()).size(), 2u);

    server.clear_requests();
    // Same silent reply, but without the epoch change. The GET handler and the heal itself are
    // reused, so the epoch is the one difference between the two halves.
    server.on("POST", "/main.php", [](const RecordedRequest&) { return page("<html>ничего</html>"); });
    EXPECT_EQ(
        player::run_doctor_heal(ctx(), heal),
        player_actions_kinds::HealOutcome(player_actions_kinds::HealUnknown{}));
    EXPECT_EQ(posts(server.requests()).size(), 1u) << "nothing moved: no second post";
}

// The first argument skips the movement check and nothing else. The states build on each other:
// the cooldown set in the middle is still active when the battle is checked at the end.
TEST_F(Players, free_to_act_tells_a_block_from_a_movement)
{
    namespace readiness = rozuz_ovezoz::proxy::readiness;
    EXPECT_EQ(player::classify_free_to_act(false, "t", ctx()), readiness::FreeToAct(readiness::Free{}));

    // Each write guard is a temporary that is released at the end of its statement, so taking the
    // same lock again on the next one does not block. The deadline lies 60 seconds ahead so that
    // it cannot pass during the test.
    rozuz_ovezoz::locks::write_named(ctx().movement->map_cooldown, "test")->active = true;
    rozuz_ovezoz::locks::write_named(ctx().movement->map_cooldown, "test")->deadline_ms =
        rozuz_ovezoz::proxy_state::request_window::unix_now_ms() + 60000;
    EXPECT_EQ(
        player::classify_free_to_act(false, "t", ctx()),
        readiness::FreeToAct(readiness::FreeMoving{"сейчас нельзя — идёт откат или перемещение"}));
    EXPECT_EQ(player::classify_free_to_act(true, "t", ctx()), readiness::FreeToAct(readiness::Free{}))
        << "movement checks skipped";

    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page_has_inventory, "test") = false;
    *rozuz_ovezoz::locks::lock_named(ctx().proxy_state->current_page, "test") = PageKind::Variant::Battle;
    // With skip false, both the cooldown and the battle forbid acting, and the answer is
    // FreeBlocked: the battle takes precedence over the movement.
    for (bool skip : {false, true})
    {
        EXPECT_EQ(
            player::classify_free_to_act(skip, "t", ctx()),
            readiness::FreeToAct(readiness::FreeBlocked{"сейчас нельзя — идёт бой или блокировка"}))
            << skip;
    }
}

// All three values differ between the calls, so a field left over from the first station would
// show.
TEST_F(Players, the_station_is_replaced_whole)
{
    player::remember_doctor_station(ctx(), "first", 3, 4);
    player::remember_doctor_station(ctx(), "second", 5, 6);
    // Copies the station out; the lock is released at the end of this statement, before the
    // comparison.
    const auto kept = *rozuz_ovezoz::locks::lock_named(
        ctx().doctor->station,
        rozuz_ovezoz::plugins::player_actions::doctor_station::DOCTOR_STATION_SLOT);
    // The outer parentheses are needed: the preprocessor would otherwise split the braced
    // initializer at its commas into extra macro arguments.
    EXPECT_EQ(
        kept,
        (rozuz_ovezoz::plugins::player_actions::doctor_station::DoctorStation{
            .page = "second",
            .epoch = 5,
            .stamp = 6}));
}

// The codes are not a plain count of the grades: Battle is 4, and 3 is not used by any of the
// four. They are what the type argument of doctorform is matched against.
TEST(DoctorKits, the_kit_code_of_each_grade)
{
    EXPECT_EQ(player::kit_code(TraumaGrade::Light), 0);
    EXPECT_EQ(player::kit_code(TraumaGrade::Medium), 1);
    EXPECT_EQ(player::kit_code(TraumaGrade::Hard), 2);
    EXPECT_EQ(player::kit_code(TraumaGrade::Battle), 4);
}

// Three catalog rows to make sets of.
const ruzad_ived::plugins::inventory::page::consumables::ConsumableDef& row(std::size_t i)
{
    // at() throws on an index past the end, so a catalog shorter than these tests need fails
    // loudly.
    return ruzad_ived::plugins::inventory::page::consumables::CONSUMABLES.at(i);
}

// Covers how an interrupted set is told to the player: first the piece that was stopped midway,
// then the items whose turn did not come.
TEST(ConsumableSet, a_run_stopped_after_two_pieces_names_the_items_left)
{
    player_actions_kinds::SetDone lists;
    // The failure carries the number already used, 2. That is enough for the item to be filed
    // under used with that count and to get a line of its own.
    const auto first =
        sets::file_set_item(lists, row(0), std::unexpected(items::ConsumableRunFailure{"окно закрыто", 2}));
    EXPECT_EQ(first, fmt::format("Упивка: «{}» — использовано ×2, остальное прервано", row(0).name));
    // Assigned and not appended, so the list holds exactly rows 1 and 2 whatever the call above
    // put there.
    lists.interrupted = {std::string(row(1).id), std::string(row(2).id)};
    // The list holds ids, but the line shows catalog names, so each id is looked up again.
    EXPECT_EQ(
        sets::set_interrupted_line(lists, std::string("окно закрыто")),
        fmt::format("Упивка: прервано (окно закрыто) — не использовано: «{}», «{}»", row(1).name, row(2).name));
    EXPECT_EQ(
        lists.used,
        (std::vector<player_actions_kinds::SetItemUsed>{{.item = std::string(row(0).id), .count = 2}}));

    // With a count of 0 the item joins interrupted and gets no line. The summary is silent too,
    // because used is empty.
    player_actions_kinds::SetDone none;
    EXPECT_EQ(sets::file_set_item(none, row(0), std::unexpected(items::ConsumableRunFailure{"x", 0})), std::nullopt);
    none.interrupted.push_back(std::string(row(1).id));
    EXPECT_EQ(sets::set_interrupted_line(none, std::string("x")), std::nullopt) << "nothing was used";
    // One entry is row 0, filed by file_set_item, and the other is row 1, pushed by hand.
    EXPECT_EQ(none.interrupted.size(), 2u);
}

// Checks the line and the list sizes for each outcome. A refusal or an unconfirmed use with a
// count of 1 is filed under used alone; with a count of 0 it goes to its own list.
TEST(ConsumableSet, each_outcome_lands_in_its_list_with_its_line)
{
    struct Case
    {
        const char* what;
        items_kinds::ConsumableUseOutcome outcome;
        // Empty when the outcome gives the player no line, as for a plain failure.
        std::optional<std::string> line;
        std::size_t used, out_of_stock, not_confirmed, refused, failed;
    };

    // Made a std::string so that the literals below can be joined to it with +.
    const std::string name(row(0).name);
    const std::vector<Case> cases = {
        {"used", items_kinds::ConsumableUsed{3}, "Упивка: использовано «" + name + "» ×3", 1, 0, 0, 0, 0},
        {"unconfirmed after 1",
         items_kinds::ConsumableNotConfirmed{1},
         "Упивка: «" + name + "» — использовано ×1, остаток не подтверждён",
         1,
         0,
         0,
         0,
         0},
        {"unconfirmed",
         items_kinds::ConsumableNotConfirmed{0},
         "Упивка: «" + name + "» — использование не подтверждено",
         0,
         0,
         1,
         0,
         0},
        {"out", items_kinds::ConsumableOutOfStock{false}, "Упивка: «" + name + "» — нет в наличии", 0, 1, 0, 0, 0},
        {"only kept",
         items_kinds::ConsumableOutOfStock{true},
         "Упивка: «" + name + "» — остался только последний заряд — не тратится",
         0,
         1,
         0,
         0,
         0},
        {"not usable",
         items_kinds::ConsumableNotUsableNow{},
         "Упивка: «" + name + "» есть в сумке, но сейчас недоступен",
         0,
         0,
         0,
         0,
         1},
        {"refused at once",
         items_kinds::ConsumableRefused{"лимит", 0},
         "Упивка: «" + name + "» ×0 — лимит",
         0,
         0,
         0,
         1,
         0},
        {"refused after 1",
         items_kinds::ConsumableRefused{"лимит", 1},
         "Упивка: «" + name + "» ×1 — лимит",
         1,
         0,
         0,
         0,
         0},
        {"failed", items_kinds::ConsumableFailed{"сеть"}, std::nullopt, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        // Fresh lists for every case, so each size counts the entries of one outcome.
        player_actions_kinds::SetDone lists;
        EXPECT_EQ(sets::file_set_item(lists, row(0), c.outcome), c.line) << c.what;
        EXPECT_EQ(lists.used.size(), c.used) << c.what;
        EXPECT_EQ(lists.out_of_stock.size(), c.out_of_stock) << c.what;
        EXPECT_EQ(lists.not_confirmed.size(), c.not_confirmed) << c.what;
        EXPECT_EQ(lists.refused.size(), c.refused) << c.what;
        EXPECT_EQ(lists.failed.size(), c.failed) << c.what;
    }
}

// An unknown id does not fail the call as a whole: the outcome is still a SetDone, with the id in
// failed and the other lists empty.
TEST_F(Players, a_set_of_unknown_ids_fails_each_without_a_request)
{
    const auto outcome = sets::use_consumable_set(ctx(), {{.item = "net_takogo", .count = 1}}, false);
    player_actions_kinds::SetDone expected;
    expected.failed = {"net_takogo"};
    EXPECT_EQ(outcome, player_actions_kinds::SetUseOutcome(expected));
    EXPECT_TRUE(posts(server.requests()).empty());
}

} // namespace

} // namespace player_test
