#pragma once

// The window's bridge traffic under a session key, so that what the web
// engine keeps of the messages and answers in this process (their texts as it
// hands them over and is given them) opens with nothing that outlives the
// session.
//
// The page and this side agree the key by an ephemeral P-256 exchange: the
// shared secret through HKDF-SHA256 (empty salt, info "keldmark bridge <id>")
// gives an AES-256-GCM key. A box is the ciphertext and its 16-byte tag; its
// 12-byte nonce is never sent but made of the direction (4 bytes, big-endian:
// 0 a request, 1 an answer) and the request's sequence number (8 bytes,
// big-endian), so each key seals one request and one answer per number.
//
// Forms (JSON, keys as written):
//   hello   {"kind": "hello", "token": T, "key": base64 of the page's public key}
//           answered {"session": id, "key": base64 of ours}
//   sealed  {"kind": "sealed", "token": T, "session": id, "seq": n, "box": base64}
//           answered {"session": id, "box": base64} (with "rekey": true when
//           that session is ending), or {"rekey": true} unopened when the
//           session is no longer open to requests
//
// Thread: `Channel` belongs to the window's main thread; the free functions
// may run on any.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/guarded_text.hpp"
#include "common/secret_wipe.hpp"
#include "platform/webview/bridge.hpp"

namespace platform::webview::sealed
{

inline constexpr std::size_t KEY_BYTES = 32;
// An uncompressed point: 0x04, then x and y.
inline constexpr std::size_t PUBLIC_KEY_BYTES = 65;
inline constexpr std::size_t NONCE_BYTES = 12;
inline constexpr std::size_t TAG_BYTES = 16;
// The largest box: the largest bridge message, sealed. An answer may be as
// large (a settings file, a page).
inline constexpr std::size_t MAX_BOX_BYTES = bridge::MAX_MESSAGE_BYTES + TAG_BYTES;
// A sealed message's text: the box of the largest message in base64, and its
// envelope.
inline constexpr std::size_t MAX_ENVELOPE_BYTES = 4 * ((MAX_BOX_BYTES + 2) / 3) + 1024;
// Sequence numbers stay where the page's numbers are exact.
inline constexpr std::uint64_t MAX_SEQ = (std::uint64_t{1} << 53) - 1;
inline constexpr std::string_view INFO_PREFIX = "keldmark bridge ";
// Sessions that still wait for answers of theirs when a hello asks for
// another: past this the hello is refused.
inline constexpr std::size_t MAX_ENDING_SESSIONS = 16;

enum class Direction : std::uint32_t
{
    Request = 0,
    Answer = 1,
};

// A session key in guarded memory (locked pages between guard pages, zeroed
// when freed).
class SessionKey
{
public:
    // KEY_BYTES bytes, else an error.
    [[nodiscard]] static std::expected<SessionKey, std::string> from_bytes(std::string_view bytes);

    [[nodiscard]] std::expected<std::string, std::string> seal(
        Direction direction,
        std::uint64_t seq,
        std::string_view plain) const;
    // The text opened into memory that is zeroed when freed.
    [[nodiscard]] std::expected<common::secret_wipe::WipedString, std::string> open(
        Direction direction,
        std::uint64_t seq,
        std::string_view box) const;

private:
    explicit SessionKey(common::guarded_text::GuardedText bytes);
    common::guarded_text::GuardedText bytes_;
};

// One side's ephemeral P-256 key pair. Move-only; the private key is freed
// (and zeroed) by `derive` or with the pair.
class KeyPair
{
public:
    KeyPair(KeyPair&& other) noexcept;
    KeyPair& operator=(KeyPair&& other) noexcept;
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;
    ~KeyPair();

    [[nodiscard]] static std::expected<KeyPair, std::string> generate();
    // PUBLIC_KEY_BYTES bytes.
    [[nodiscard]] const std::string& public_key() const;
    // The key both sides reach from the other's public key; the shared
    // secret is zeroed before this returns, the private key with the pair.
    [[nodiscard]] std::expected<SessionKey, std::string> derive(std::string_view peer_public, std::uint64_t session)
        const;

private:
    explicit KeyPair(void* pkey, std::string public_key);
    void* pkey_ = nullptr; // EVP_PKEY
    std::string public_key_;
};

[[nodiscard]] std::string to_base64(std::string_view bytes);
// Standard alphabet with padding; nullopt for anything else or more than `max_bytes`.
[[nodiscard]] std::optional<std::string> from_base64(std::string_view text, std::size_t max_bytes);

// The native end of the sealed bridge: the open session, the sessions that
// are ending while requests of theirs wait for an answer, and each one's
// last sequence number. A request is "in flight" from `open` to its
// `seal_answer` or `drop`; a session that ends is forgotten (its key freed)
// as soon as it has none in flight.
class Channel
{
public:
    // Why a message was not opened. `Stale` means the page should agree a
    // new session and send it again; it was not dispatched.
    enum class Refusal
    {
        Stale,
        Malformed,
        Replayed,
        Unopened,
    };

    struct Refused
    {
        Refusal why;
        std::string text; // for the log: never anything of the message
    };

    struct Opened
    {
        std::uint64_t session = 0;
        std::uint64_t seq = 0;
        common::secret_wipe::WipedString text;
    };

    // A hello's answer: a new session becomes the open one, the one before
    // ends.
    [[nodiscard]] std::expected<nlohmann::json, std::string> hello(const nlohmann::json& message);
    // A sealed message (its token already checked).
    [[nodiscard]] std::expected<Opened, Refused> open(const nlohmann::json& message);
    // The answer's envelope text; the request is no longer in flight. An
    // error when its session is gone, which a request in flight keeps from
    // happening.
    [[nodiscard]] std::expected<std::string, std::string> seal_answer(
        std::uint64_t session,
        std::uint64_t seq,
        std::string_view plain);
    // A request answered without a box (refused).
    void drop(std::uint64_t session);
    // Ends the open session: later requests of it are answered "rekey".
    void rotate();

    // What the open session is (0: none), and how many sessions hold a key.
    [[nodiscard]] std::uint64_t open_session() const;
    [[nodiscard]] std::size_t keys_held() const;

    // {"rekey": true}
    [[nodiscard]] static std::string rekey_text();

private:
    struct Session
    {
        std::uint64_t id = 0;
        SessionKey key;
        std::uint64_t last_seq = 0;
        std::size_t in_flight = 0;
        bool ending = false;
    };

    Session* find(std::uint64_t id);
    void forget_ended();

    std::vector<Session> sessions_;
    std::uint64_t next_id_ = 1;
};

} // namespace platform::webview::sealed
