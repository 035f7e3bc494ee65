#pragma once

// The chat service's wire: the frames it sends (`ServerFrame`), the frames the
// client sends (`ClientFrame`) and the records they carry.
//
// Reading is strict: a frame is one JSON object whose member "t" names its
// kind (anywhere in the object); keys it does not know are skipped; a key
// given twice, a missing required key, a value of the wrong type, an integer
// out of its width and a name outside its closed list make the whole frame
// unreadable. Optional keys read null and absence alike as absent. Writing
// leaves absent optional fields out and never writes null.
//
// Thread: any; pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace rozuz_ovezoz::plugins::global_chat::frames
{

// The most bytes of one WebSocket message or answer body the client reads.
inline constexpr std::size_t MAX_FRAME_BYTES = std::size_t{4} << 20;

inline constexpr std::uint32_t CHAT_PROTOCOL_VERSION = 3;
inline constexpr std::string_view CLIENT_NAME = "keldmark";

// ---- Records ---------------------------------------------------------------

enum class ChatRole : std::uint8_t
{
    Owner,
    Mod,
};

[[nodiscard]] std::string_view role_name(ChatRole role) noexcept;

struct Clan
{
    std::string name{};
    std::string sign{};

    bool operator==(const Clan&) const = default;
};

// One user's card.
struct Player
{
    std::string nick{};
    std::uint32_t level = 0;
    std::uint8_t align = 0;
    std::optional<Clan> clan{};
    std::optional<ChatRole> role{};

    bool operator==(const Player&) const = default;
};

struct Limits
{
    std::uint64_t max_len = 0;
    std::uint64_t max_smileys = 0;
    std::uint32_t rate_per_sec = 0;
    std::uint32_t burst = 0;
    std::optional<std::uint64_t> trade_every{};   // seconds
    std::optional<std::uint64_t> recheck_every{}; // seconds

    bool operator==(const Limits&) const = default;
};

// A ban or a mute of the moderation state.
struct Sanction
{
    std::string nick{};
    std::optional<std::uint64_t> until{};
    std::uint64_t at = 0;
    std::optional<std::string> reason{};
    std::optional<std::string> by{};

    bool operator==(const Sanction&) const = default;
};

struct ModGrant
{
    std::string nick{};
    std::uint64_t at = 0;
    std::optional<std::string> by{};

    bool operator==(const ModGrant&) const = default;
};

// In wire order.
enum class ErrorCode : std::uint8_t
{
    AuthFailed,
    AuthUnavailable,
    AuthThrottled,
    Banned,
    Muted,
    RateLimited,
    TooLong,
    TooManySmileys,
    Empty,
    BadFrame,
    Version,
    TooManyConnections,
    NoSession,
    Forbidden,
    BadTarget,
    NotPresent,
    RecipientOutdated,
    RecheckFailed,
};

inline constexpr std::size_t ERROR_CODE_COUNT = 18;

// "auth_failed"
[[nodiscard]] std::string_view error_code_wire_name(ErrorCode code) noexcept;
// "AuthFailed": the name the log lines use.
[[nodiscard]] std::string_view error_code_log_name(ErrorCode code) noexcept;
[[nodiscard]] std::optional<ErrorCode> error_code_from_wire(std::string_view name) noexcept;

enum class NoticeKind : std::uint8_t
{
    Muted,
    Banned,
    Unmuted,
    Unbanned,
    Roulette,
};

enum class LogAction : std::uint8_t
{
    Mute,
    Ban,
    Unmute,
    Unban,
    Grant,
    Revoke,
};

[[nodiscard]] std::string_view log_action_name(LogAction action) noexcept;

struct LogEntry
{
    std::uint64_t n = 0;
    std::uint64_t at = 0;
    std::string by{};
    LogAction action = LogAction::Mute;
    std::string nick{};
    std::optional<std::uint64_t> secs{};
    std::optional<std::string> reason{};

    bool operator==(const LogEntry&) const = default;
};

// ---- Server frames ---------------------------------------------------------

namespace server
{

struct Hello
{
    std::uint32_t v = 0;
    Player you{};
    std::vector<Player> roster{};
    std::uint64_t seq = 0;
    Limits limits{};
    bool operator==(const Hello&) const = default;
};

// A line of the general channel (`Msg`) or of the trade channel (`Trade`).
struct Line
{
    std::uint64_t seq = 0;
    std::string from{};
    std::string text{};
    std::uint64_t at = 0; // Unix ms
    std::optional<std::string> nonce{};
    std::optional<std::uint8_t> roll{};
    bool operator==(const Line&) const = default;
};

struct Msg : Line
{
    bool operator==(const Msg&) const = default;
};

struct Trade : Line
{
    bool operator==(const Trade&) const = default;
};

struct Whisper
{
    std::string from{};
    std::string to{};
    std::string text{};
    std::uint64_t at = 0; // Unix ms
    std::optional<std::string> nonce{};
    bool operator==(const Whisper&) const = default;
};

struct Join
{
    std::uint64_t seq = 0;
    Player player{};
    bool operator==(const Join&) const = default;
};

struct Leave
{
    std::uint64_t seq = 0;
    std::string nick{};
    bool operator==(const Leave&) const = default;
};

struct Update
{
    std::uint64_t seq = 0;
    Player player{};
    bool operator==(const Update&) const = default;
};

struct Error
{
    ErrorCode code = ErrorCode::BadFrame;
    std::optional<std::string> detail{};
    std::optional<std::uint64_t> retry_after{}; // seconds
    std::optional<std::uint64_t> until{};       // Unix seconds
    std::optional<std::string> id{};
    bool operator==(const Error&) const = default;
};

struct Pong
{
    bool operator==(const Pong&) const = default;
};

struct Notice
{
    std::uint64_t seq = 0;
    NoticeKind kind = NoticeKind::Muted;
    std::string nick{};
    std::optional<std::uint64_t> until{}; // Unix seconds
    std::optional<std::uint64_t> secs{};
    bool operator==(const Notice&) const = default;
};

struct Ack
{
    std::optional<std::string> id{};
    bool operator==(const Ack&) const = default;
};

struct ModState
{
    std::optional<std::string> id{};
    std::vector<Sanction> bans{};
    std::vector<Sanction> mutes{};
    std::vector<ModGrant> mods{};
    bool operator==(const ModState&) const = default;
};

struct ModLog
{
    std::optional<std::string> id{};
    std::vector<LogEntry> entries{};
    bool more = false;
    bool operator==(const ModLog&) const = default;
};

} // namespace server

// In tag order: "hello", "msg", "whisper", "trade", "join", "leave", "update",
// "error", "pong", "notice", "ack", "mod_state", "mod_log".
using ServerFrame = std::variant<
    server::Hello,
    server::Msg,
    server::Whisper,
    server::Trade,
    server::Join,
    server::Leave,
    server::Update,
    server::Error,
    server::Pong,
    server::Notice,
    server::Ack,
    server::ModState,
    server::ModLog>;

// One WebSocket text message or one answer body: exactly one JSON value,
// blanks around it allowed. None when it is no frame (nothing says why).
[[nodiscard]] std::optional<ServerFrame> parse_server_frame(std::string_view text);
// A value already parsed (the long poll's frames and the session's hello).
[[nodiscard]] std::optional<ServerFrame> decode_frame_value(const nlohmann::json& value);

// ---- Client frames ---------------------------------------------------------

enum class ModAction : std::uint8_t
{
    Mute,
    Ban,
    Unmute,
    Unban,
};

[[nodiscard]] std::string_view mod_action_name(ModAction action) noexcept;
[[nodiscard]] std::optional<ModAction> mod_action_from_name(std::string_view name) noexcept;

namespace client
{

struct Auth
{
    std::uint32_t v = CHAT_PROTOCOL_VERSION;
    std::string nick{};
    std::string cookie{};
    std::string client{CLIENT_NAME};
    bool operator==(const Auth&) const = default;
};

struct Send
{
    std::string text{};
    std::optional<std::string> nonce{};
    bool operator==(const Send&) const = default;
};

struct Whisper
{
    std::string to{};
    std::string text{};
    std::optional<std::string> nonce{};
    bool operator==(const Whisper&) const = default;
};

struct Trade
{
    std::string text{};
    std::optional<std::string> nonce{};
    bool operator==(const Trade&) const = default;
};

struct Ping
{
    bool operator==(const Ping&) const = default;
};

struct Bye
{
    bool operator==(const Bye&) const = default;
};

struct Recheck
{
    std::string cookie{};
    std::optional<std::string> id{};
    bool operator==(const Recheck&) const = default;
};

struct Mod
{
    ModAction action = ModAction::Mute;
    std::string nick{};
    std::optional<std::uint64_t> secs{};
    std::optional<std::string> reason{};
    std::optional<std::string> id{};
    bool operator==(const Mod&) const = default;
};

struct Grant
{
    std::string nick{};
    std::optional<std::string> id{};
    bool operator==(const Grant&) const = default;
};

struct Revoke
{
    std::string nick{};
    std::optional<std::string> id{};
    bool operator==(const Revoke&) const = default;
};

struct ModState
{
    std::optional<std::string> id{};
    bool operator==(const ModState&) const = default;
};

struct ModLog
{
    std::optional<std::uint64_t> before{};
    std::optional<std::string> id{};
    bool operator==(const ModLog&) const = default;
};

} // namespace client

using ClientFrame = std::variant<
    client::Auth,
    client::Send,
    client::Whisper,
    client::Trade,
    client::Ping,
    client::Bye,
    client::Recheck,
    client::Mod,
    client::Grant,
    client::Revoke,
    client::ModState,
    client::ModLog>;

// Compact JSON, "t" first and the fields in declaration order; non-ASCII text
// is written as its UTF-8 bytes.
[[nodiscard]] std::string encode_client_frame(const ClientFrame& frame);
[[nodiscard]] ClientFrame auth_frame(std::string_view nick, std::string_view cookie);

// ---- Written records (command answers) --------------------------------------

[[nodiscard]] nlohmann::ordered_json sanction_to_json(const Sanction& sanction);
[[nodiscard]] nlohmann::ordered_json mod_grant_to_json(const ModGrant& grant);
[[nodiscard]] nlohmann::ordered_json log_entry_to_json(const LogEntry& entry);
// {"nick", "level", "align", "clan"?, "role"?}
[[nodiscard]] nlohmann::ordered_json player_to_json(const Player& player);

} // namespace rozuz_ovezoz::plugins::global_chat::frames
