#pragma once

// The chat driver: one task that keeps the character connected to the chat
// service while the feature is on and the game gives chat credentials. It
// probes the service's health while it is not connected, honours the
// service's refusals, and runs one session at a time; every request that
// arrives while there is no session is answered with the no-connection text.
//
// Thread: `run_chat_driver` runs on its own task and owns `GlobalChatContext`;
// nothing else touches the context.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"
#include "rozuz_ovezoz/plugins/global_chat/requests.hpp"
#include "rozuz_ovezoz/plugins/global_chat/state.hpp"
#include "rozuz_ovezoz/plugins/global_chat/transport.hpp"
#include "runtime/channel.hpp"
#include "runtime/watch.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"

namespace rozuz_ovezoz::plugins::global_chat::driver
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::global_chat";
// Told once the service has refused the sign-in twice for the same credentials.
inline constexpr std::string_view AUTH_REFUSED =
    "Общий чат не принял вход персонажа. Подключимся снова после следующего входа в игру.";

using requests::OwnCard;

// What the driver reaches of the engine; built by the plugin's init.
struct DriverPorts
{
    state::StatePorts state;
    rt::WatchReceiver<requests::GlobalChatSettings> settings;
    rt::Receiver<requests::GlobalChatRequest> requests;
    // The current credentials for the main game address, or none (also when
    // `enabled` is false).
    std::function<std::optional<requests::ChatCredentials>(bool enabled)> read_credentials;
    // A copy of the service's base address.
    std::function<std::string()> base;
    std::shared_ptr<http::Client> client;
    // A fresh receiver of the own-card watch, its current value seen.
    std::function<rt::WatchReceiver<OwnCard>()> own_card;
    // Stores and shows one line of the chat session's character.
    std::function<void(const std::string& puid, ruzad_ived::plugins::chat::message::ChatMessage line)> record_line;
    // Emits "global_chat:error" {message}.
    std::function<void(const std::string& text)> emit_error;
    // Unix ms now; injected for tests.
    std::function<std::uint64_t()> wall_ms;
    std::stop_token stop;
};

enum class HoldKind : std::uint8_t
{
    Deadline,
    UntilCredentialsChange,
    ForGood,
};

struct ConnectHold
{
    HoldKind kind = HoldKind::UntilCredentialsChange;
    std::chrono::steady_clock::time_point deadline{};
    std::uint64_t fingerprint = 0;
    state::GlobalChatStatus status = state::GlobalChatStatus::AuthFailed;
};

struct NotMuted
{
    bool operator==(const NotMuted&) const = default;
};

struct MutedForGood
{
    bool operator==(const MutedForGood&) const = default;
};

struct MutedUntil
{
    std::uint64_t at = 0; // Unix seconds
    bool operator==(const MutedUntil&) const = default;
};

using Mute = std::variant<NotMuted, MutedForGood, MutedUntil>;

enum class TransportKind : std::uint8_t
{
    WebSocket,
    LongPoll,
};

struct Refusal
{
    frames::ErrorCode code = frames::ErrorCode::BadFrame;
    std::optional<std::uint64_t> retry_after;
    std::optional<std::uint64_t> until;
};

struct Opened
{
    transport::ChatTransport transport;
    frames::ServerFrame first;
};

struct Failed
{};

using OpenResult = std::variant<Opened, Refusal, Failed>;

// The session's pacing of its requests to re-read the character's own card.
struct RecheckPacing
{
    std::optional<frames::Player> last_rechecked; // the card last asked about
    std::uint64_t due_ms = 0;                     // no recheck before this, on the chat clock
};

// A refused recheck that names a wait: forgets the card last asked about, so
// that it is asked about again, and moves the due time to now + the wait
// (saturating at the top of 64 bits), never earlier than it was.
void defer_chat_recheck(RecheckPacing& pacing, std::uint64_t delay_secs, std::uint64_t now_ms);

// The driver's working record.
struct GlobalChatContext
{
    explicit GlobalChatContext(DriverPorts driver_ports);

    DriverPorts ports;
    std::optional<std::uint64_t> down_since_ms;
    bool available = false;
    std::optional<std::uint64_t> ws_blocked_since_ms;
    std::uint32_t ws_failures = 0;
    Mute last_mute_notice = NotMuted{};
    std::chrono::steady_clock::time_point next_probe;
    std::chrono::steady_clock::time_point clock_anchor;
    std::optional<ConnectHold> hold;
    std::uint64_t request_counter = 0;
    std::uint32_t attempts = 0;
    // The credentials whose refused sign-in was tried once more.
    std::optional<std::uint64_t> auth_retried;
    std::mt19937_64 random;

    // Milliseconds since the driver started.
    [[nodiscard]] std::uint64_t chat_clock_ms() const;
};

// Waits out `duration` answering every request with the no-connection text;
// ends early on a settings change or a stop.
void offline_wait(GlobalChatContext& context, std::chrono::steady_clock::duration duration);

// The stepped pause between attempts, never shorter than `floor`.
void reconnect_pause(GlobalChatContext& context, std::optional<std::chrono::seconds> floor, bool server_reached);
// 1, 2, 5, 15 and then 30 s by attempt; 0 counts as 1.
[[nodiscard]] std::chrono::seconds base_delay(std::uint32_t attempts);
// The base stretched by u in [0, 1): base × (1 + u / 2), then at least `floor`.
[[nodiscard]] std::chrono::nanoseconds stretched_delay(
    std::chrono::seconds base,
    double u,
    std::optional<std::chrono::seconds> floor);

// "https://" becomes "wss://", "http://" "ws://"; then "/ws".
[[nodiscard]] std::string socket_address(std::string_view base);

[[nodiscard]] OpenResult open_connection(
    GlobalChatContext& context,
    const requests::ChatCredentials& credentials,
    TransportKind kind);

void handle_refusal(GlobalChatContext& context, const Refusal& refusal, const requests::ChatCredentials& credentials);

// One whole session, from the choice of transport to its end and pause.
void run_connection(GlobalChatContext& context, const requests::ChatCredentials& credentials);

// The driver's passes, until `ports.stop` fires.
void run_chat_driver(DriverPorts ports);

// ---- Pieces of the session shared with the tests -----------------------------

// White space trimmed, then the full Unicode lower-case mapping.
[[nodiscard]] std::string nick_key(std::string_view nick);
[[nodiscard]] std::string error_text(frames::ErrorCode code);
[[nodiscard]] std::string error_text_with_detail(frames::ErrorCode code, const std::optional<std::string>& detail);
[[nodiscard]] std::string trade_pace_text(std::optional<std::uint64_t> trade_every, std::uint64_t retry_after);
// "2 мин", "1 ч", "1 ч 1 мин" for a roulette of `secs`.
[[nodiscard]] std::string roulette_duration(std::uint64_t secs);
[[nodiscard]] ruzad_ived::plugins::chat::message::ChatMessage notice_line(
    const frames::server::Notice& notice,
    std::uint64_t now_ms);
// Whether a session ends on this code.
[[nodiscard]] bool ends_session(frames::ErrorCode code);

void set_muted(GlobalChatContext& context, const Mute& mute);
void set_trade_ready(GlobalChatContext& context, std::optional<std::uint64_t> delay_secs);

} // namespace rozuz_ovezoz::plugins::global_chat::driver
