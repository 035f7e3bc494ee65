#pragma once

// The chat frame script read in place of the game's chat frame: each reply
// to a chat poll or a sent line brings its new messages (into the line
// pipeline), the newest message id, and sometimes a directive for the main
// game frame (a reload the engine does itself, or an address the front end
// opens: "chat:navigate").
//
// Thread: the chat driver's task, one reply at a time; the state is the
// driver's own and takes no lock.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"

namespace rozuz_ovezoz::plugins::chat::reader
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::chat";
inline constexpr std::string_view TOO_TIRED = "слишком устали";
inline constexpr std::uint32_t START_LMID = 8;
// How many lines of the character's earlier answers a new session's first
// answer is checked against.
inline constexpr std::size_t SEEN_LINES_LIMIT = 600;

// The chat driver's state, as construction leaves it.
struct ChatDriverState
{
    std::optional<std::uint64_t> last_userlist_attempt{}; // Unix ms
    std::optional<std::uint64_t> userlist_refresh_at{};
    std::optional<std::uint64_t> fast_roster_interval{}; // ms
    std::optional<std::uint64_t> turbo_interval{};
    std::optional<std::uint64_t> last_userlist_done{};
    // The address of the last navigate directive acted on.
    std::optional<std::string> last_directive{};
    std::uint64_t userlist_interval = 10000;
    std::uint32_t lmid = START_LMID;
    bool initialised = false;
    // The session cookie the state was set up for.
    std::string session{};
    // The next batch is the first since the state was set up.
    bool backlog = true;
    std::map<std::uint8_t, std::uint64_t> interval_requests{};
    // The lines with the game's time read for `seen_nick`, oldest first, at
    // most SEEN_LINES_LIMIT: a relogin's first answer repeats them, and they
    // are neither stored nor shown twice.
    std::string seen_nick{};
    std::deque<std::string> seen_lines{};
};

// What the reader uses besides the pipeline; built at the composition root.
struct ReaderPorts
{
    pipeline::PipelinePorts pipeline{};
    // The character's name from the session's cookie.
    std::function<std::optional<std::string>()> own_nick{};
    // Wakes the bliss driver: the character is too tired.
    std::function<void()> wake_bliss{};
    // Starts an engine-side fetch of the main page, not waited for.
    std::function<void()> reload_main_page{};
    // Absolute addresses are followed only on this domain.
    std::string game_domain{};
};

void read_chat_script(ChatDriverState& state, const ReaderPorts& ports, std::string_view body);

} // namespace rozuz_ovezoz::plugins::chat::reader
