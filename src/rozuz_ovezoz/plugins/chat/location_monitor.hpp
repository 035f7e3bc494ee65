#pragma once

// The location monitor: who came into the character's location, who left
// it, and that more invisible players stand there. It compares each user
// list the chat driver read with the one before in the same location and
// writes its findings as client chat lines. The first list after it was
// switched on, and the first after each change of location, only set the
// baseline.
//
// Thread: the monitor's own task; `LocationMonitor` takes no lock.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "runtime/channel.hpp"
#include "ruzad_ived/plugins/chat/userlist.hpp"

namespace rozuz_ovezoz::plugins::chat::location_monitor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::location_monitor";
inline constexpr std::string_view ARRIVED_PREFIX = "Новые игроки: ";
inline constexpr std::string_view LEFT_PREFIX = "Покинули локацию: ";

struct MonitorSettings
{
    bool enabled = false;
    bool notify_arrive = true;
    bool notify_leave = true;
    bool notify_invisible = true;
    bool operator==(const MonitorSettings&) const = default;
};

struct LocationSnapshot
{
    std::string location;
    std::map<std::string, std::string> players; // login → nick
    std::uint32_t invisible = 0;
};

// The chat line of one finding.
struct Finding
{
    std::string text;
    std::optional<std::vector<pipeline::MsgPart>> parts;
    bool operator==(const Finding&) const = default;
};

class LocationMonitor
{
public:
    // The enabled flag before the change.
    bool apply_settings(const MonitorSettings& settings);
    // The findings of one list, in order.
    [[nodiscard]] std::vector<Finding> on_roster(const ruzad_ived::plugins::chat::userlist::UserList& list);

    [[nodiscard]] const MonitorSettings& settings() const
    {
        return settings_;
    }

private:
    MonitorSettings settings_;
    std::optional<LocationSnapshot> snapshot_;
};

// The channel's messages: {"Config": {"enabled", "notify_arrive",
// "notify_leave", "notify_invisible"}} and {"Roster": the "chat:userlist"
// payload}. Unknown or malformed ones are none.
using MonitorMessage = std::variant<MonitorSettings, ruzad_ived::plugins::chat::userlist::UserList>;
[[nodiscard]] std::optional<MonitorMessage> read_monitor_message(const nlohmann::json& message);

struct MonitorPorts
{
    // Key 0's roster mode: (was on, now on).
    std::function<void(bool, bool)> roster_mode{};
    // One client line through the chat line pipeline.
    std::function<void(Finding)> post_line{};
};

// The task: runs until the channel closes.
void location_monitor_driver(MonitorPorts ports, rt::Receiver<nlohmann::json> messages, rt::StopToken stop);

} // namespace rozuz_ovezoz::plugins::chat::location_monitor
