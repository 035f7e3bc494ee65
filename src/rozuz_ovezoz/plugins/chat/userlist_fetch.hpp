#pragma once

// The fetch of the game's user list page ("ch.php?lo=1") for the chat
// driver, its retries, and the hand-over of a list that was read: the event
// "chat:userlist", then the movement driver, the location monitor, the
// auto-invisibility driver and every registered roster consumer, each with
// its own copy.
//
// Thread: the chat driver's task.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/chat/reader.hpp"
#include "rozuz_ovezoz/plugins/chat/records/command.hpp"
#include "runtime/pause.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/chat/userlist.hpp"

namespace rozuz_ovezoz::plugins::chat::userlist_fetch
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::chat";
inline constexpr std::string_view USERLIST_PATH = "ch.php?lo=1";
inline constexpr std::string_view USERLIST_EVENT = "chat:userlist";
inline constexpr int SERVER_BUSY = 546;

using ruzad_ived::plugins::chat::userlist::UserList;

struct FetchOptions
{
    // Waited after attempt k when it failed, while the list has an entry k.
    std::vector<std::chrono::milliseconds> retry_waits;
    std::optional<std::chrono::milliseconds> timeout;
};

[[nodiscard]] FetchOptions regular_fetch();
[[nodiscard]] FetchOptions fast_fetch();

// Where a list that was read goes. Every member may be unset.
struct RosterPorts
{
    std::function<void(std::string_view, nlohmann::json)> emit{};
    std::function<std::expected<void, std::string>(const UserList&)> to_movement{};
    std::function<std::expected<void, std::string>(const UserList&)> to_location_monitor{};
    // Own invisibility (none when unknown) with the request's Unix ms.
    std::function<void(std::optional<bool>, std::uint64_t)> to_auto_invis{};
    // The character's name from the session's nick cookie, percent-decoded.
    std::function<std::optional<std::string>()> own_nick{};
    // The registered consumers, read at each hand-over.
    std::function<std::vector<RosterConsumer>()> consumers{};
};

// What one fetch uses besides the roster's destinations.
struct FetchPorts
{
    std::function<std::uint64_t()> now_ms{};
    std::function<std::shared_ptr<http::Client>()> client{};
    std::function<std::string()> main_base{};
    std::function<std::shared_ptr<void>(std::string_view label)> begin_request{};
    rt::Pause pause{};
    rt::StopToken stop{};
};

// Hands the list to its destinations, in order; a closed channel is logged.
void publish_userlist(const RosterPorts& ports, const UserList& list, std::uint64_t requested_at);

// One fetch with its retries; ends with `last_userlist_done` set whether a
// list was read or not. Failures are logged, never returned.
void fetch_chat_userlist(
    reader::ChatDriverState& state,
    const FetchPorts& fetch,
    const RosterPorts& roster,
    const FetchOptions& options);

} // namespace rozuz_ovezoz::plugins::chat::userlist_fetch
