/*
 * Checks how successive player lists become chat notices, and how switching the monitor on or off
 * reaches the chat driver. LocationMonitor keeps the last list as a baseline and returns findings
 * for what changed; location_monitor_driver feeds it configs and rosters from a JSON channel and
 * hands the results to its ports. The roster_mode helpers turn an on/off change into interval and
 * refresh commands on the chat channel. The tests queue their input or commands first and read the
 * results afterwards in the same thread, so the order seen is the order sent.
 */
#include "rozuz_ovezoz/plugins/chat/location_monitor.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/chat/roster_mode.hpp"

namespace location_monitor_test
{

namespace
{

namespace lm = rozuz_ovezoz::plugins::chat::location_monitor;
namespace chat = rozuz_ovezoz::plugins::chat;
namespace ul = ruzad_ived::plugins::chat::userlist;
namespace cm = ruzad_ived::plugins::chat::message;

// Players are given as login and nick pairs. The login is what the monitor compares by, while the
// nick is what its notices show.
ul::UserList list(
    std::string location,
    std::vector<std::pair<std::string, std::string>> players,
    std::uint32_t invisible = 0)
{
    ul::UserList out;
    out.location = std::move(location);
    out.invisible = invisible;
    for (auto& [login, nick] : players)
    {
        ul::ChatUser user;
        user.login = login;
        user.nick = nick;
        out.users.push_back(std::move(user));
    }
    return out;
}

std::vector<std::string> texts(const std::vector<lm::Finding>& findings)
{
    std::vector<std::string> out;
    for (const auto& finding : findings)
    {
        out.push_back(finding.text);
    }
    return out;
}

// Forces enabled on whatever settings come in, because default settings leave the monitor off. The
// notify flags are kept as given, so a case can turn one of them off.
lm::LocationMonitor switched_on(lm::MonitorSettings settings = {})
{
    settings.enabled = true;
    lm::LocationMonitor monitor;
    (void)monitor.apply_settings(settings);
    return monitor;
}

TEST(LocationMonitor, the_first_list_is_the_baseline_then_arrivals_have_player_parts)
{
    auto monitor = switched_on();
    // The first list is only stored: nobody is reported, although Икс is on it.
    EXPECT_TRUE(monitor.on_roster(list("Лес", {{"x", "Икс"}})).empty());
    // The new players are given as b, then a, yet the notice names a's nick first: the order
    // follows the logins, not the incoming list.
    const auto findings = monitor.on_roster(list("Лес", {{"x", "Икс"}, {"b", "Борис"}, {"a", "Анна"}}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].text, "Новые игроки: Анна, Борис") << "in login order";
    EXPECT_EQ(
        findings[0].parts,
        (std::vector<chat::pipeline::MsgPart>{
            cm::PartText{"Новые игроки: "},
            cm::PartPlayer{"Анна"},
            cm::PartText{", "},
            cm::PartPlayer{"Борис"}}));
}

TEST(LocationMonitor, comparisons_between_two_lists_of_one_location)
{
    struct Case
    {
        std::string name;
        lm::MonitorSettings settings;
        ul::UserList before, after;
        std::vector<std::string> lines;
    };

    // Default settings have every notify flag on; only enabled is off, and switched_on sets that.
    const lm::MonitorSettings all{};
    lm::MonitorSettings no_arrive{};
    no_arrive.notify_arrive = false;
    // An empty list is still a baseline, so all players on the next one count as arrivals, unlike
    // the very first list. For invisible players the notice gives the new total, not the increase:
    // 1 to 3 says 3, not 2. A drop from 3 to 2 says nothing, and 0 to 1 uses the singular wording.
    const std::vector<Case> cases{
        {"arrival before departure",
         all,
         list("Лес", {{"a", "Анна"}}),
         list("Лес", {{"b", "Борис"}}),
         {"Новые игроки: Борис", "Покинули локацию: Анна"}},
        {"another location gives nothing", all, list("Лес", {{"a", "Анна"}}), list("Поле", {{"b", "Борис"}}), {}},
        {"from an empty list all arrived",
         all,
         list("Лес", {}),
         list("Лес", {{"a", "Анна"}, {"b", "Борис"}}),
         {"Новые игроки: Анна, Борис"}},
        {"a new nick of the same login", all, list("Лес", {{"a", "Анна"}}), list("Лес", {{"a", "Аня"}}), {}},
        {"arrivals off",
         no_arrive,
         list("Лес", {{"a", "Анна"}}, 0),
         list("Лес", {{"b", "Борис"}}, 1),
         {"Покинули локацию: Анна", "Появился невидимка"}},
        {"invisible 1 to 3", all, list("Лес", {}, 1), list("Лес", {}, 3), {"Появились невидимки: 3"}},
        {"invisible 3 to 2", all, list("Лес", {}, 3), list("Лес", {}, 2), {}},
    };
    for (const auto& c : cases)
    {
        // A fresh monitor for each case, so that the before list is the baseline and not a change
        // from the previous case.
        auto monitor = switched_on(c.settings);
        (void)monitor.on_roster(c.before);
        EXPECT_EQ(texts(monitor.on_roster(c.after)), c.lines) << c.name;
    }
}

TEST(LocationMonitor, switching_off_drops_the_baseline)
{
    auto monitor = switched_on();
    (void)monitor.on_roster(list("Лес", {{"a", "Анна"}}));
    // The result is the state before the call: true here, when going from on to off, and false
    // below, when going from off to on.
    EXPECT_TRUE(monitor.apply_settings(lm::MonitorSettings{}));
    EXPECT_TRUE(monitor.on_roster(list("Лес", {{"b", "Борис"}})).empty()) << "off";
    lm::MonitorSettings on{};
    on.enabled = true;
    EXPECT_FALSE(monitor.apply_settings(on));
    // Had either earlier list survived as the baseline, Вера would be reported as an arrival here.
    EXPECT_TRUE(monitor.on_roster(list("Лес", {{"c", "Вера"}})).empty()) << "a new baseline";
    EXPECT_EQ(
        texts(monitor.on_roster(list("Лес", {{"c", "Вера"}, {"d", "Глеб"}}))),
        std::vector<std::string>{"Новые игроки: Глеб"});
}

TEST(LocationMonitorDriver, settings_set_the_roster_mode_and_rosters_post_lines)
{
    auto [sender, receiver] = rt::unbounded_channel<nlohmann::json>();
    auto [chat_sender, chat_receiver] = rt::unbounded_channel<chat::ChatCommand>();
    const rozuz_ovezoz::events::event_sender::EventSender<chat::ChatCommand> chat_channel{
        std::move(chat_sender),
        "chat"};
    std::vector<lm::Finding> posted;
    lm::MonitorPorts ports;
    // Wired to the real helper, so the commands read at the end are those that the chat driver
    // would receive.
    ports.roster_mode = [&](bool was_on, bool now_on) {
        chat::roster_mode::apply_chat_roster_mode(chat_channel, chat::REQUESTER_LOCATION_MONITOR, was_on, now_on);
    };
    ports.post_line = [&](lm::Finding finding) {
        posted.push_back(std::move(finding));
    };
    const auto roster = [](const ul::UserList& l) {
        return nlohmann::json{{"Roster", ul::userlist_json(l)}};
    };
    const auto config = [](bool enabled) {
        return nlohmann::json{
            {"Config",
             {{"enabled", enabled}, {"notify_arrive", true}, {"notify_leave", true}, {"notify_invisible", true}}}};
    };
    ASSERT_TRUE(sender.send(config(true)));
    ASSERT_TRUE(sender.send(roster(list("Лес", {{"a", "Анна"}}, 1))));
    // A message of an unknown kind is skipped without ending the driver or losing the baseline:
    // the next roster is still compared with the one before it.
    ASSERT_TRUE(sender.send(nlohmann::json{{"Unknown", 1}}));
    ASSERT_TRUE(sender.send(roster(list("Лес", {{"a", "Анна"}, {"b", "Борис"}}, 3))));
    // The same config again must not reset the baseline or send commands.
    ASSERT_TRUE(sender.send(config(true)));
    ASSERT_TRUE(sender.send(config(false)));
    {
        // Moving the sender into a local that dies at the closing brace closes the channel. The
        // driver below runs in this thread, and returns once it has drained the queue and found it
        // closed.
        auto closing = std::move(sender);
    }
    lm::location_monitor_driver(std::move(ports), std::move(receiver), {});

    EXPECT_EQ(texts(posted), (std::vector<std::string>{"Новые игроки: Борис", "Появились невидимки: 3"}));
    // The notice about invisible players has no parts, only text, as there is no nick to mark as a
    // player.
    EXPECT_EQ(posted[1].parts, std::nullopt);

    // On: its interval and a list at once; the same again: nothing; off: the interval back.
    std::vector<std::string> commands;
    // The driver has already returned, so its commands are all queued, and an empty result means
    // the end.
    while (auto command = chat_receiver.try_recv())
    {
        if (const auto* interval = std::get_if<chat::command::UserlistInterval>(&*command))
        {
            commands.push_back(
                "interval " + std::to_string(interval->interval_ms) + " for " + std::to_string(interval->requester));
        }
        else if (const auto* refresh = std::get_if<chat::command::Refresh>(&*command))
        {
            commands.push_back(refresh->coalesce ? "refresh coalesced" : "refresh");
        }
    }
    // The 0 is the monitor's requester number. Its interval when on is 10000, the same value that
    // is put back when off, so the first and last commands look alike.
    EXPECT_EQ(commands, (std::vector<std::string>{"interval 10000 for 0", "refresh", "interval 10000 for 0"}));
}

TEST(ChatRosterMode, doctor_keys_ask_for_their_fast_intervals)
{
    struct Case
    {
        std::uint8_t key;
        bool was_on, now_on;
        std::vector<std::uint64_t> intervals;
        std::size_t refreshes;
    };

    // Keys 1 and 2 ask for 7000 and key 3 for 1000. Switching on also asks for one refresh,
    // switching off only puts back 10000, and an unchanged state sends nothing.
    for (const Case& c : std::vector<Case>{
             {1, false, true, {7000}, 1},
             {2, false, true, {7000}, 1},
             {3, false, true, {1000}, 1},
             {3, true, false, {10000}, 0},
             {3, true, true, {}, 0},
         })
    {
        auto [tx, rx] = rt::unbounded_channel<chat::ChatCommand>();
        const rozuz_ovezoz::events::event_sender::EventSender<chat::ChatCommand> channel{std::move(tx), "chat"};
        chat::roster_mode::apply_chat_roster_mode(channel, c.key, c.was_on, c.now_on);
        std::vector<std::uint64_t> intervals;
        std::size_t refreshes = 0;
        while (auto command = rx.try_recv())
        {
            if (const auto* interval = std::get_if<chat::command::UserlistInterval>(&*command))
            {
                EXPECT_EQ(interval->requester, c.key);
                intervals.push_back(interval->interval_ms);
            }
            refreshes += std::holds_alternative<chat::command::Refresh>(*command) ? 1 : 0;
        }
        // The cast makes a failure print the key as a number; a std::uint8_t would be streamed as
        // a character.
        EXPECT_EQ(intervals, c.intervals) << int(c.key);
        EXPECT_EQ(refreshes, c.refreshes) << int(c.key);
    }
}

TEST(ChatRosterMode, a_gone_chat_driver_is_logged_once_per_failed_send)
{
    common::log::ScopedCapture capture;
    // Only the sender is kept from the pair. The receiver dies with the temporary at the end of
    // this declaration, so each later send finds the channel closed.
    const rozuz_ovezoz::events::event_sender::EventSender<chat::ChatCommand> channel{
        rt::unbounded_channel<chat::ChatCommand>().first,
        "chat"};
    // A failed interval push does not stop the refresh from being tried, which is why two warnings
    // are expected from one call.
    chat::roster_mode::apply_chat_roster_mode(channel, chat::REQUESTER_LOCATION_MONITOR, false, true);
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "WARN rozuz_ovezoz::plugins::chat: location_monitor: cadence push failed: chat userlist-interval "
            "command: channel closed",
            "WARN rozuz_ovezoz::plugins::chat: location_monitor: initial roster refresh failed: chat refresh command: "
            "channel closed"}));
    // Called directly, the helper returns the bare error text; the "failed:" wording in the log
    // above is put in front by apply_chat_roster_mode.
    EXPECT_EQ(chat::roster_mode::send_refresh(channel, true).error(), "chat refresh command: channel closed");
    // The doctor's in-battle retry pushes its interval alone, with the same text.
    EXPECT_EQ(
        chat::roster_mode::push_userlist_interval(channel, std::uint8_t{2}, 7000).error(),
        "chat userlist-interval command: channel closed");
}

TEST(ChatRosterMode, an_interval_pushed_alone_reaches_the_chat_driver)
{
    auto [tx, rx] = rt::unbounded_channel<chat::ChatCommand>();
    const rozuz_ovezoz::events::event_sender::EventSender<chat::ChatCommand> channel{std::move(tx), "chat"};
    ASSERT_TRUE(chat::roster_mode::push_userlist_interval(channel, std::uint8_t{2}, 3500));
    auto command = rx.try_recv();
    ASSERT_TRUE(command);
    const auto* interval = std::get_if<chat::command::UserlistInterval>(&*command);
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->requester, std::uint8_t{2});
    EXPECT_EQ(interval->interval_ms, 3500U);
    // Nothing else may be queued: unlike switching on through apply_chat_roster_mode, a push alone
    // brings no refresh with it.
    EXPECT_FALSE(rx.try_recv());
}

} // namespace

} // namespace location_monitor_test
