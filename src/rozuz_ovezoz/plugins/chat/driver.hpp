#pragma once

// The chat driver: the chat plugin's one long-lived task. It polls the game
// chat every 8000 ms while the session is live and no captcha is demanded,
// posts the lines the player sends, and decides when the location's user
// list is fetched again (on its own timers and on other features' asks).
// Every reply script goes to `read_chat_script`.
//
// Thread: the driver's own task; `ChatDriver` is its state and takes no lock.
// Polls, sends and user list fetches run to their end inside a turn.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/chat/reader.hpp"
#include "rozuz_ovezoz/plugins/chat/records/command.hpp"
#include "rozuz_ovezoz/plugins/chat/userlist_fetch.hpp"
#include "runtime/channel.hpp"
#include "runtime/pause.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::chat::driver
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::chat";
inline constexpr std::chrono::milliseconds POLL_PERIOD{8000};
inline constexpr std::uint64_t BASE_USERLIST_INTERVAL_MS = 10000;
// A coalesced refresh is dropped while the last fetch began at most this long ago.
inline constexpr std::uint64_t COALESCE_WINDOW_MS = 2999;
inline constexpr unsigned SEND_RETRIES = 3;
inline constexpr std::array<std::chrono::milliseconds, SEND_RETRIES> SEND_RETRY_WAITS{
    std::chrono::milliseconds(500),
    std::chrono::milliseconds(2000),
    std::chrono::milliseconds(4000)};

inline constexpr std::string_view NOT_AUTHORISED = "не авторизован";
inline constexpr std::string_view UNSENDABLE_TEXT = "сообщение содержит символы, недопустимые в игре";

// What the driver reads of the engine; built at the plugin's init, faked by tests.
struct ChatDriverPorts
{
    // The game's session cookie in the jar, when there is one.
    std::function<std::optional<std::string>()> session_cookie{};
    std::function<bool()> session_live{};
    std::function<bool()> captcha_active{};
    std::function<bool()> on_battle_page{};
    // The wall clock in Unix ms (0 before 1970) and the monotonic one.
    std::function<std::uint64_t()> now_ms{};
    std::function<rt::Instant()> monotonic{};
    // The sub-second part of the wall clock in nanoseconds, for the poll's cache buster.
    std::function<std::uint64_t()> subsecond_ns{};
    // The session's upstream client and the main game base ("https://host").
    std::function<std::shared_ptr<http::Client>()> client{};
    std::function<std::string()> main_base{};
    // Counts one upstream request under `label` for as long as the mark lives.
    std::function<std::shared_ptr<void>(std::string_view label)> begin_request{};
    reader::ReaderPorts reader{};
    userlist_fetch::RosterPorts roster{};
    rt::Pause pause{};
    rt::StopToken stop{};
};

// "0." and nine digits, then "&show=1&fyo=0".
[[nodiscard]] std::string poll_path(std::uint64_t subsecond_ns);

// The form body of a sent line; none when the text does not convert to
// windows-1251 whole.
[[nodiscard]] std::optional<std::string> send_body(std::string_view text, std::uint32_t lmid);

class ChatDriver
{
public:
    explicit ChatDriver(ChatDriverPorts ports);

    [[nodiscard]] reader::ChatDriverState& state()
    {
        return state_;
    }

    [[nodiscard]] rt::Instant poll_deadline() const
    {
        return poll_deadline_;
    }

    // The moment the roster is due on its own timer; none while no fetch ended,
    // the session is not live or a captcha is demanded.
    [[nodiscard]] std::optional<rt::Instant> roster_deadline() const;

    void on_poll_deadline();
    void on_roster_deadline();
    void handle(ChatCommand command);

    // One poll of the game chat; failures are logged.
    void poll_chat();

private:
    // Nothing, or the failure text.
    [[nodiscard]] SendResult send_line(const std::string& text);
    void sync_cookie();
    // The session cookie is still the one the state was set up for (or gone).
    [[nodiscard]] bool answers_this_session() const;
    [[nodiscard]] bool may_poll() const;
    [[nodiscard]] std::uint64_t roster_interval() const;
    void fetch_userlist(const userlist_fetch::FetchOptions& options);

    ChatDriverPorts ports_;
    reader::ChatDriverState state_;
    rt::Instant poll_deadline_;
};

// The task: runs until every sender of the channel is gone.
void chat_driver(ChatDriverPorts ports, rt::Receiver<ChatCommand> commands);

} // namespace rozuz_ovezoz::plugins::chat::driver
