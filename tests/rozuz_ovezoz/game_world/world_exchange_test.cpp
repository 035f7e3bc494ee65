// Hand-overs of the real engine against the game world double: a stack to
// another character in parts, a bulk post, a saved treasury set taken out
// and a doctor's kit used on a patient.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/executor_transfers.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "support/game_world/game_world.hpp"

namespace world_exchange_test
{

namespace
{

namespace gw = test_support::game_world;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
namespace post_office_kinds = rozuz_ovezoz::plugins::post_office::kinds;
namespace recorder_ns = rozuz_ovezoz::proxy::treasury_recorder;
using ruzad_ived::plugins::doctor::settings::doctor_auto_heal::TraumaGrade;

constexpr std::string_view NICK = "Лекарь";
const std::string SMITH = "Кузнец";
const std::string PATIENT = "Пациент";

// Adds up all stacks of that name, so a test need not know whether the parts of a transfer were
// merged or lie side by side; a name that is absent gives 0.
std::uint32_t pieces_of(const gw::Character& character, const std::string& name)
{
    std::uint32_t total = 0;
    for (const gw::Item& item : character.inventory)
    {
        total += item.name == name ? item.count : 0;
    }
    return total;
}

// The log capture is a member, so it is built after the engine base and destroyed before it: lines
// logged while the engine is being constructed are not in it.
class WorldExchange
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // The stock is divided among the tests: 700 is the stack sent in parts, 801 to 803 are the
    // bulk post, and 950 is the doctor's kit, three pieces on tab 85.
    WorldExchange()
        : WorldEngine({
              .nick = std::string(NICK),
              .cell = {80, 50},
              .inventory =
                  {{.uid = 700, .name = "Руда", .count = 250},
                   {.uid = 801, .name = "Письмо", .count = 1},
                   {.uid = 802, .name = "Посылка", .count = 1},
                   {.uid = 803, .name = "Бандероль", .count = 1},
                   {.uid = 950, .name = "Полевая аптечка", .count = 3, .tab = 85, .durability = 7, .kit = 0}},
          })
    {
        // The recipient and the patient have to exist in the world before a test names them. The
        // patient's single effect is the light trauma that the heal test removes.
        world.add_character({.nick = SMITH, .password = "x"});
        world.add_character(
            {.nick = PATIENT,
             .password = "x",
             .effects = {{.code = 4, .name = "Легкая травма", .size = "+1", .left_sec = 600}}});
    }

    // Tests compare the size of the result with 1, which catches a line logged twice as well as a
    // missing one.
    std::vector<std::string> lines_with(std::string_view part) const
    {
        std::vector<std::string> out;
        for (const std::string& line : capture.lines())
        {
            if (line.find(part) != std::string::npos)
            {
                out.push_back(line);
            }
        }
        return out;
    }

    common::log::ScopedCapture capture;
};

TEST_F(WorldExchange, a_stack_of_250_reaches_another_character_in_three_posts)
{
    world.edit([&](gw::WorldState& state) { state.by_nick(NICK)->in_inventory = true; });
    // The lambda receives the reply end and builds the action around it; `run` gives back the
    // outcome that comes through that reply. The other tests use the same pattern.
    const auto outcome = run<post_office_kinds::SendOutcome>([&](auto reply) {
        return post_office_kinds::TransferItems{
            .uid = "700",
            .recipient = SMITH,
            .page_url = "main.php?wfo=1",
            .reply = std::move(reply),
            .count = 250,
            .kind = post_office_kinds::TransferKind::Transfer};
    });
    EXPECT_EQ(outcome, (post_office_kinds::SendOutcome{.sent = 250, .skipped = 0, .error = std::nullopt}));
    std::vector<std::string> parts;
    for (const auto& request : world.requests())
    {
        // Keeps only the transfer posts, so page loads made between them don't disturb the list of
        // parts.
        if (request.method == "POST" && request.field("post_id") == "22")
        {
            // A post without the field shows up as an empty part and fails the comparison below,
            // instead of being skipped.
            parts.push_back(request.field("transfercount").value_or(""));
            EXPECT_EQ(request.field("fornickname"), SMITH);
        }
    }
    // The action asks for 250 at once and the run splits it into posts of at most 99: 250 - 99 =
    // 151, 151 - 99 = 52, and 52 goes last.
    EXPECT_EQ(parts, (std::vector<std::string>{"99", "99", "52"}));
    EXPECT_EQ(pieces_of(*world.character(SMITH), "Руда"), 250u);
    EXPECT_EQ(pieces_of(*world.character(NICK), "Руда"), 0u);
    const auto busy =
        harness.events_named(std::string(rozuz_ovezoz::plugins::post_office::executor_transfers::TRANSFER_BUSY_EVENT));
    // Only a lower bound is set on the number of busy events; what matters is that the last one is
    // inactive, so the busy state does not outlive the run.
    ASSERT_GE(busy.size(), 3u);
    EXPECT_EQ(busy.back().payload.at("active"), false);
}

TEST_F(WorldExchange, a_bulk_post_confirms_each_item_on_the_next_page)
{
    // Read before the run, because the posts are paid from this sum and the check at the end needs
    // the difference.
    const std::uint64_t money = world.character(NICK)->money;
    const auto outcome = run<post_office_kinds::SendOutcome>([&](auto reply) {
        return post_office_kinds::PostSend{
            .uids = {"801", "802", "803"},
            .page_url = "main.php?post=1",
            .reply = std::move(reply)};
    });
    EXPECT_EQ(outcome, (post_office_kinds::SendOutcome{.sent = 3, .skipped = 0, .error = std::nullopt}));
    std::vector<std::string> steps;
    for (const std::string& query : queries())
    {
        // Page loads and sends get short names, and any other query is kept whole, so an
        // unexpected request appears in the failure message as it was sent.
        steps.push_back(
            query.starts_with("post=1")                        ? "page"
            : query.find("post_action=7") != std::string::npos ? "send"
                                                               : query);
    }
    // Every send is followed by a fresh page, which shows whether the item left; hence four pages
    // for three sends, the last page confirming the third item.
    EXPECT_EQ(steps, (std::vector<std::string>{"page", "send", "page", "send", "page", "send", "page"}));
    world.edit([](gw::WorldState& state) { EXPECT_EQ(state.posted.size(), 3u); });
    // Three posts cost 15 together.
    EXPECT_EQ(world.character(NICK)->money, money - 15);
}

TEST_F(WorldExchange, the_post_stops_when_the_money_runs_out)
{
    // Three posts cost 15 in the bulk test, so 7 cannot pay for them all.
    world.edit([&](gw::WorldState& state) { state.by_nick(NICK)->money = 7; });
    const auto outcome = run<post_office_kinds::SendOutcome>([&](auto reply) {
        return post_office_kinds::PostSend{
            .uids = {"801", "802", "803"},
            .page_url = "main.php?post=1",
            .reply = std::move(reply)};
    });
    // The run stops at the first item that does not leave. `skipped` counts that item and the one
    // after it, so `sent` and `skipped` still add up to the three requested.
    EXPECT_EQ(
        outcome,
        (post_office_kinds::SendOutcome{
            .sent = 1,
            .skipped = 2,
            .error = std::string("Отправка остановлена: предмет не отправился (возможно, не хватает NV).")}));
}

TEST_F(WorldExchange, a_saved_set_leaves_the_treasury)
{
    // Two of the wanted items are in the treasury, and the third is listed as held, so one run
    // meets both outcomes.
    world.edit([](gw::WorldState& state) {
        state.treasury = {{.uid = 901, .name = "Кольцо", .count = 1}, {.uid = 902, .name = "Меч", .count = 1}};
        state.treasury_held = {"Шлем"};
    });
    // A recording is armed: what the run takes goes into it as well.
    auto& recorder = harness.context().proxy->treasury;
    {
        // The block releases the guard before the run starts, as the run has to reach the same
        // state to record what it takes.
        auto state = rozuz_ovezoz::locks::lock_named(recorder.state, recorder_ns::RECORDER_SLOT);
        state->recording.armed = true;
        state->recording.name = "набор";
        // The sword is in the recording beforehand, so taking it later tests the duplicate case.
        state->recording.items = {{.uid = 902, .name = "Меч", .suffix = std::nullopt}};
    }
    // The armed mark exists twice, inside the locked state and on the recorder itself; the test
    // arms by hand and therefore sets both.
    recorder.armed = true;
    const auto outcome = run<post_office_kinds::TreasuryOutcome>([&](auto reply) {
        return post_office_kinds::TreasuryApply{
            .items =
                {{.uid = 901, .name = "Кольцо", .suffix = std::nullopt},
                 {.uid = 902, .name = "Меч", .suffix = std::nullopt},
                 {.uid = 903, .name = "Шлем", .suffix = std::nullopt}},
            .reply = std::move(reply),
            .skip_frame_reload = false};
    });
    // Items are reported by uid in the order asked for. The held one goes to `skipped` without
    // ending the run, and `reached` stays true.
    EXPECT_EQ(outcome, (post_office_kinds::TreasuryOutcome{.taken = {901, 902}, .skipped = {903}, .reached = true}));
    EXPECT_EQ(pieces_of(*world.character(NICK), "Кольцо"), 1u);
    EXPECT_EQ(pieces_of(*world.character(NICK), "Меч"), 1u);
    world.edit([](gw::WorldState& state) { EXPECT_TRUE(state.treasury.empty()); });
    // One log line per item, and the held item is worded differently from the taken ones.
    EXPECT_EQ(lines_with("Казна: взято «Кольцо»").size(), 1u);
    EXPECT_EQ(lines_with("Казна: взято «Меч»").size(), 1u);
    EXPECT_EQ(lines_with("Казна: «Шлем» занят — не взято").size(), 1u);
    // In the chat view the held item stands out as an alert; a taken one does not.
    const auto alert_of = [&](std::string_view text) -> std::optional<bool> {
        // The result has three values: empty when no chat message has this text, otherwise its
        // alert mark, with a missing mark read as false. Comparing with an optional false
        // therefore also proves that the message was sent to the chat.
        for (const auto& event : harness.events_named("chat:message"))
        {
            for (const auto& message : event.payload["messages"])
            {
                if (message.value("msg", "") == text)
                {
                    return message.value("alert", false);
                }
            }
        }
        return std::nullopt;
    };
    EXPECT_EQ(alert_of("Казна: «Шлем» занят — не взято"), std::optional<bool>(true));
    EXPECT_EQ(alert_of("Казна: взято «Кольцо»"), std::optional<bool>(false));
    const auto busy =
        harness.events_named(std::string(rozuz_ovezoz::plugins::post_office::executor_transfers::TREASURY_BUSY_EVENT));
    // Three items give 1 + 3 + 1 = 5 events, so the held item has its progress step too.
    ASSERT_EQ(busy.size(), 5u) << "the start, one per item and the end";
    EXPECT_EQ(busy.front().payload.at("title"), "Берём из казны…");
    EXPECT_EQ(busy.back().payload.at("active"), false);

    // The items are copied out within this statement, while the temporary guard still holds the
    // lock.
    const auto recorded = rozuz_ovezoz::locks::lock_named(recorder.state, recorder_ns::RECORDER_SLOT)->recording.items;
    // The sword recorded beforehand keeps its first place and the ring is added after it, though
    // the ring was taken first.
    EXPECT_EQ(
        recorded,
        (std::vector<ruzad_ived::plugins::clan_treasury::RecordedItem>{
            {.uid = 902, .name = "Меч", .suffix = std::nullopt},
            {.uid = 901, .name = "Кольцо", .suffix = std::nullopt}}))
        << "an item already recorded is not added twice";
    const auto announced = harness.events_named(std::string(recorder_ns::RECORDING_EVENT));
    // A single announcement covers the run: the ring adds an entry and the sword is already there.
    // It carries the whole recording, two items, not just the addition.
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].payload.at("items").size(), 2u);
}

TEST_F(WorldExchange, a_treasury_run_renames_the_saved_sets_and_the_recording_after_the_page)
{
    // The page calls item 901 "Кольцо", while the saved set, the recording and the request below
    // all use an older name for the same uid.
    world.edit([](gw::WorldState& state) { state.treasury = {{.uid = 901, .name = "Кольцо", .count = 1}}; });
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    // Item 901 is saved with an old name and a suffix, and item 5 has neither and is not put into
    // the treasury. The first must be renamed, the second left exactly as it is.
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "clan_treasury",
        nlohmann::json::parse(R"({"filtersEnabled": true, "sets": [
            {"id": "s1", "name": "Набор", "items": [{"uid": 901, "name": "Старое кольцо", "suffix": "+1"}, {"uid": 5}]}
        ]})"));
    ASSERT_TRUE(saved) << saved.error();
    auto& recorder = context.proxy->treasury;
    // The recording is given an item without being armed by the test, so this checks the renaming
    // of what is there, apart from the adding of new items.
    rozuz_ovezoz::locks::lock_named(recorder.state, recorder_ns::RECORDER_SLOT)->recording.items = {
        {.uid = 901, .name = "Старое кольцо", .suffix = std::nullopt}};

    const auto outcome = run<post_office_kinds::TreasuryOutcome>([&](auto reply) {
        return post_office_kinds::TreasuryApply{
            .items = {{.uid = 901, .name = "Старое кольцо", .suffix = std::nullopt}},
            .reply = std::move(reply),
            .skip_frame_reload = false};
    });
    // The item is taken although the request carries the old name, so it is matched by uid and not
    // by name.
    EXPECT_EQ(outcome, (post_office_kinds::TreasuryOutcome{.taken = {901}, .skipped = {}, .reached = true}));
    const auto sets = rozuz_ovezoz::settings::read_player_setting(*context.player_settings, "clan_treasury", "sets");
    ASSERT_TRUE(sets);
    EXPECT_EQ((*sets)[0]["items"], nlohmann::json::parse(R"([{"uid": 901, "name": "Кольцо"}, {"uid": 5}])"))
        << "the page's name replaces the saved one and its missing suffix removes the saved suffix";
    // The neighbouring key of the same slice must survive the rewrite of the sets.
    EXPECT_EQ(
        rozuz_ovezoz::settings::read_player_setting(*context.player_settings, "clan_treasury", "filtersEnabled"),
        nlohmann::json(true));
    const auto recording = rozuz_ovezoz::locks::lock_named(recorder.state, recorder_ns::RECORDER_SLOT)->recording;
    // Still one item after the run: the existing entry is renamed in place, and the take does not
    // add a second one with the new name.
    ASSERT_EQ(recording.items.size(), 1u);
    EXPECT_EQ(recording.items[0].name, "Кольцо");
    const auto announced = harness.events_named(std::string(recorder_ns::RECORDING_EVENT));
    ASSERT_EQ(announced.size(), 1u) << "the relabelled recording, once";
    EXPECT_EQ(announced[0].payload.at("items")[0].at("name"), "Кольцо");
    EXPECT_FALSE(harness.events_named("settings:updated").empty()) << "the renamed sets are published";
}

TEST_F(WorldExchange, a_recording_takes_the_names_of_the_treasury_page_the_player_opens)
{
    world.edit([](gw::WorldState& state) {
        state.treasury = {{.uid = 901, .name = "Кольцо", .count = 1}, {.uid = 902, .name = "Меч", .count = 1}};
    });
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    // The test starts the treasury plugin's part itself, before the recording starts and before
    // the page is fetched.
    rozuz_ovezoz::plugins::clan_treasury_init(context);
    (void)recorder_ns::start_recording(context.proxy->treasury, *context.sink, "набор", std::nullopt);

    const auto page = harness.get("/main.php?useaction=clan-action&addid=3");
    ASSERT_EQ(page.status, 200);
    // The engine has to recognise the page as the treasury; a status of 200 alone would not show
    // that.
    ASSERT_TRUE(page.page && page.page->variant == ruzad_ived::page::PageKind::Variant::Treasury);
    // The player's own take, by the page's link.
    const std::string link = "main.php?get_id=29&useaction=clan-action&addid=3&uid=902&vcode=";
    const auto at = page.body.find(link);
    ASSERT_NE(at, std::string::npos) << page.body;
    const auto code_at = at + link.size();
    // The code is whatever stands between the end of the known link text and the closing quote. It
    // has to be read from the page just served, as the take is sent with the page's own link.
    const std::string code = page.body.substr(code_at, page.body.find('"', code_at) - code_at);
    ASSERT_EQ(harness.get("/" + link + code).status, 200);

    const auto recording =
        rozuz_ovezoz::locks::lock_named(context.proxy->treasury.state, recorder_ns::RECORDER_SLOT)->recording;
    // The link carries a uid but no name, so "Меч" must have come from the page opened before. The
    // ring was on that page as well but was not taken, so it is absent.
    EXPECT_EQ(
        recording.items,
        (std::vector<ruzad_ived::plugins::clan_treasury::RecordedItem>{
            {.uid = 902, .name = "Меч", .suffix = std::nullopt}}));
    EXPECT_EQ(pieces_of(*world.character(NICK), "Меч"), 1u);
}

TEST_F(WorldExchange, a_donation_leaves_an_armed_recording_alone)
{
    // The shield is added to the character here because the shared stock has nothing meant for
    // donating.
    world.edit([](gw::WorldState& state) { state.by_nick(NICK)->inventory.push_back({.uid = 910, .name = "Щит"}); });
    auto& recorder = harness.context().proxy->treasury;
    rozuz_ovezoz::locks::lock_named(recorder.state, recorder_ns::RECORDER_SLOT)->recording.armed = true;
    // Both marks are set, as in the test of the saved set, so an empty recording at the end cannot
    // be explained by a recorder that was not armed.
    recorder.armed = true;
    const auto outcome = run<post_office_kinds::TreasuryOutcome>([&](auto reply) {
        return post_office_kinds::TreasuryDonate{
            .items = {{.uid = 910, .name = "Щит", .suffix = std::nullopt}},
            .reply = std::move(reply)};
    });
    // A donation answers with the same outcome type as a take; here `taken` lists the uids that
    // went into the treasury.
    EXPECT_EQ(outcome, (post_office_kinds::TreasuryOutcome{.taken = {910}, .skipped = {}, .reached = true}));
    world.edit([](gw::WorldState& state) { EXPECT_EQ(state.treasury.size(), 1u); });
    // Neither an entry nor an event: items going in must not be mixed with the items a recording
    // collects on their way out.
    EXPECT_TRUE(rozuz_ovezoz::locks::lock_named(recorder.state, recorder_ns::RECORDER_SLOT)->recording.items.empty());
    EXPECT_TRUE(harness.events_named(std::string(recorder_ns::RECORDING_EVENT)).empty());
}

TEST_F(WorldExchange, a_doctor_heal_opens_the_kits_and_heals_the_patient)
{
    const auto outcome = run<player_actions_kinds::HealOutcome>([&](auto reply) {
        // The grade asked for matches the trauma the patient was created with.
        return player_actions_kinds::DoctorHeal{
            .target_nick = PATIENT,
            .reply = std::move(reply),
            .price = 0,
            .trauma = TraumaGrade::Light};
    });
    // The outcome only says that the request was sent, so the healing itself is checked in the
    // world: the patient's effect is gone and the kits went from 3 to 2.
    EXPECT_EQ(outcome, player_actions_kinds::HealOutcome(player_actions_kinds::HealRequestSent{}));
    EXPECT_TRUE(world.character(PATIENT)->effects.empty());
    EXPECT_EQ(pieces_of(*world.character(NICK), "Полевая аптечка"), 2u);
    const auto all = queries();
    // 85 is the tab the kit was given in the fixture, so this shows that the run opened that tab;
    // the position of the request in the list is left open.
    EXPECT_TRUE(std::ranges::any_of(all, [](const std::string& q) { return q.find("wca=85") != std::string::npos; }));
}

} // namespace

} // namespace world_exchange_test
