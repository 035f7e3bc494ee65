/*
 * Turns the JSON messages of one channel into either new settings or a user list, and a user list
 * into the chat lines that tell what changed since the list before it. The driver owns a single
 * LocationMonitor, whose snapshot carries over from one message to the next. A list goes from
 * read_monitor_message to on_roster, which compares it by login with the stored snapshot and then
 * stores it as the next baseline. Settings go to apply_settings, and the old and new enabled flags
 * are then handed to the roster_mode port.
 */
#include "rozuz_ovezoz/plugins/chat/location_monitor.hpp"

#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/tasks/loop.hpp"

namespace rozuz_ovezoz::plugins::chat::location_monitor
{

namespace
{

namespace ul = ruzad_ived::plugins::chat::userlist;
namespace cm = ruzad_ived::plugins::chat::message;

// Players are keyed by login, so a login listed twice counts once and keeps its last nick. Entries
// whose login could not be read share the empty key.
LocationSnapshot snapshot_of(const ul::UserList& list)
{
    LocationSnapshot snapshot{.location = list.location, .players = {}, .invisible = list.invisible};
    for (const ul::ChatUser& user : list.users)
    {
        snapshot.players[user.login] = user.nick;
    }
    return snapshot;
}

// Only logins are compared: a player whose nick changed under the same login has neither come nor
// gone. The nicks come out in login order, not in the order of the list.
std::vector<std::string> missing_from(
    const std::map<std::string, std::string>& from,
    const std::map<std::string, std::string>& in)
{
    std::vector<std::string> nicks;
    for (const auto& [login, nick] : from)
    {
        if (!in.contains(login))
        {
            nicks.push_back(nick);
        }
    }
    return nicks;
}

// The text and the parts are built side by side and must spell the same line: for nicks A and B
// the parts are the prefix, A, the comma text and B.
Finding players_line(std::string_view prefix, const std::vector<std::string>& nicks)
{
    Finding finding{
        .text = std::string(prefix),
        .parts = std::vector<pipeline::MsgPart>{cm::PartText{std::string(prefix)}}};
    for (std::size_t i = 0; i < nicks.size(); ++i)
    {
        if (i > 0)
        {
            finding.text += ", ";
            finding.parts->push_back(cm::PartText{", "});
        }
        finding.text += nicks[i];
        finding.parts->push_back(cm::PartPlayer{nicks[i]});
    }
    return finding;
}

// The count is how many stand there now, not how many were added: a rise from 1 to 3 reports 3.
Finding invisible_line(std::uint32_t count)
{
    if (count == 1)
    {
        return Finding{.text = "Появился невидимка", .parts = std::nullopt};
    }
    return Finding{.text = "Появились невидимки: " + std::to_string(count), .parts = std::nullopt};
}

// A value of another type counts as absent, so the string "true" gives the fallback.
bool flag(const nlohmann::json& object, const char* key, bool fallback)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

std::string text_at(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<ul::UserList> roster_of(const nlohmann::json& payload)
{
    if (!payload.is_object())
    {
        return std::nullopt;
    }
    ul::UserList list;
    list.location = text_at(payload, "location");
    // Anything but an unsigned number, a negative one included, leaves the count at its default
    // and does not reject the list.
    if (const auto invisible = payload.find("invisible"); invisible != payload.end() && invisible->is_number_unsigned())
    {
        list.invisible = invisible->get<std::uint32_t>();
    }
    if (const auto users = payload.find("users"); users != payload.end() && users->is_array())
    {
        for (const auto& user : *users)
        {
            if (user.is_object())
            {
                ul::ChatUser one;
                one.login = text_at(user, "login");
                one.nick = text_at(user, "nick");
                list.users.push_back(std::move(one));
            }
        }
    }
    return list;
}

} // namespace

bool LocationMonitor::apply_settings(const MonitorSettings& settings)
{
    const bool was_on = settings_.enabled;
    settings_ = settings;
    // Forgetting the snapshot keeps the first list after switching on again from being compared
    // with players seen before the pause.
    if (was_on && !settings.enabled)
    {
        snapshot_.reset();
    }
    return was_on;
}

std::vector<Finding> LocationMonitor::on_roster(const ul::UserList& list)
{
    if (!settings_.enabled)
    {
        snapshot_.reset();
        return {};
    }
    LocationSnapshot next = snapshot_of(list);
    // The snapshot is taken out while the findings are built. If that throws, it stays empty and
    // the next list only sets a baseline.
    std::optional<LocationSnapshot> previous = std::exchange(snapshot_, std::nullopt);
    std::vector<Finding> findings;
    if (previous && previous->location == next.location)
    {
        if (settings_.notify_arrive && !next.players.empty())
        {
            if (const auto arrived = missing_from(next.players, previous->players); !arrived.empty())
            {
                findings.push_back(players_line(ARRIVED_PREFIX, arrived));
            }
        }
        if (settings_.notify_leave && !previous->players.empty())
        {
            if (const auto left = missing_from(previous->players, next.players); !left.empty())
            {
                findings.push_back(players_line(LEFT_PREFIX, left));
            }
        }
        // Only a rise is told. A fall from 3 to 1 is silent but still becomes the baseline, so a
        // later 2 is reported.
        if (settings_.notify_invisible && next.invisible > previous->invisible)
        {
            findings.push_back(invisible_line(next.invisible));
        }
    }
    snapshot_ = std::move(next);
    return findings;
}

std::optional<MonitorMessage> read_monitor_message(const nlohmann::json& message)
{
    if (!message.is_object())
    {
        return std::nullopt;
    }
    // Settings are looked for first: a message with both keys is read as settings and its roster
    // is ignored. A Config that is not an object falls through to the roster.
    if (const auto config = message.find("Config"); config != message.end() && config->is_object())
    {
        return MonitorSettings{
            .enabled = flag(*config, "enabled", false),
            .notify_arrive = flag(*config, "notify_arrive", true),
            .notify_leave = flag(*config, "notify_leave", true),
            .notify_invisible = flag(*config, "notify_invisible", true),
        };
    }
    if (const auto roster = message.find("Roster"); roster != message.end())
    {
        if (auto list = roster_of(*roster))
        {
            return std::move(*list);
        }
    }
    return std::nullopt;
}

void location_monitor_driver(MonitorPorts ports, rt::Receiver<nlohmann::json> messages, rt::StopToken stop)
{
    common::log::trace(LOG_TARGET, "location monitor driver started");
    LocationMonitor monitor;
    for (;;)
    {
        auto message = messages.recv(stop);
        if (!message)
        {
            common::log::trace(LOG_TARGET, "location monitor driver: channel closed, exiting");
            return;
        }
        // A return inside the lambda ends the handling of this message only; the loop goes on with
        // the next one.
        tasks::loop::guarded(LOG_TARGET, "location monitor", [&] {
            const auto read = read_monitor_message(*message);
            if (!read)
            {
                return;
            }
            if (const auto* settings = std::get_if<MonitorSettings>(&*read))
            {
                const bool was_on = monitor.apply_settings(*settings);
                if (ports.roster_mode)
                {
                    // Called for every settings message, even when the flag did not change, so the
                    // receiver has to compare the two values itself.
                    ports.roster_mode(was_on, settings->enabled);
                }
                return;
            }
            // The settings case has returned above, so the variant holds a user list here and the
            // get cannot throw.
            for (Finding& finding : monitor.on_roster(std::get<ul::UserList>(*read)))
            {
                if (ports.post_line)
                {
                    ports.post_line(std::move(finding));
                }
            }
        });
    }
}

} // namespace rozuz_ovezoz::plugins::chat::location_monitor
