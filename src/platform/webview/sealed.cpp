/*
 * Agrees on a fresh AES-256-GCM key with a peer and passes sealed messages under it. A hello
 * carries the peer's public key; a key pair made for that one call yields the session's key by
 * ECDH and HKDF, and our public key goes back with the session's id. Requests are then opened by
 * id and rising number, and each answer is sealed under its request's number. A new hello marks
 * earlier sessions as ending, and their keys stay only until the requests they opened are answered
 * or dropped. Nothing here locks the sessions, so calls on one channel must not overlap.
 */
#include "platform/webview/sealed.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sodium.h>

namespace platform::webview::sealed
{

namespace
{

namespace wipe = common::secret_wipe;

// A cipher's lengths are ints; answers stay well below.
constexpr std::size_t MAX_PLAIN_BYTES = 256 * 1024 * 1024;

// Makes an OpenSSL free function part of the deleter's type, so each handle below is released on
// every early return.
template <auto Release>
struct Freer
{
    template <class T>
    void operator()(T* handle) const
    {
        Release(handle);
    }
};

using Pkey = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX_free>>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Freer<EVP_CIPHER_CTX_free>>;
using Kdf = std::unique_ptr<EVP_KDF, Freer<EVP_KDF_free>>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, Freer<EVP_KDF_CTX_free>>;

// libsodium must be initialised before use. A repeated `sodium_init` is no error (it returns 1),
// so only a negative result ends the process.
void ensure_sodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
        {
            std::abort();
        }
    });
}

// The direction goes in the first four bytes and the number in the next eight, both big-endian:
// number 258 ends the nonce in 01 02. A request and its answer share key and number, so the
// direction alone keeps their nonces apart; GCM loses its protection when a nonce repeats under
// one key. Both ends must build these bytes alike.
std::array<unsigned char, NONCE_BYTES> nonce_of(Direction direction, std::uint64_t seq)
{
    std::array<unsigned char, NONCE_BYTES> nonce{};
    const auto dir = static_cast<std::uint32_t>(direction);
    for (int i = 0; i < 4; ++i)
    {
        nonce[static_cast<std::size_t>(i)] = static_cast<unsigned char>(dir >> (8 * (3 - i)));
    }
    for (int i = 0; i < 8; ++i)
    {
        nonce[static_cast<std::size_t>(4 + i)] = static_cast<unsigned char>(seq >> (8 * (7 - i)));
    }
    return nonce;
}

const auto* bytes_of(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Takes only an uncompressed point (leading byte 4) of the exact length; the size is tested first,
// so `front` never reads an empty view. Null on any failure.
Pkey peer_key(std::string_view raw)
{
    if (raw.size() != PUBLIC_KEY_BYTES || raw.front() != '\x04')
    {
        return nullptr;
    }
    // The parameter constructors take non-const pointers, hence the local copies; they must live
    // until `EVP_PKEY_fromdata` has read them.
    char group[] = "prime256v1";
    std::string point(raw);
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
        OSSL_PARAM_construct_end(),
    };
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* made = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &made, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) <= 0)
    {
        return nullptr;
    }
    Pkey key(made);
    // A point off the curve could draw out bits of our private number in the agreement, so the key
    // is checked before anything is derived with it.
    PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) <= 0)
    {
        return nullptr;
    }
    return key;
}

// What a box's base64 text may be at most.
constexpr std::size_t base64_length(std::size_t bytes)
{
    // Three bytes become four characters, a started group counting whole: 65 bytes give (65 + 2) /
    // 3 = 22 groups, 88 characters.
    return 4 * ((bytes + 2) / 3);
}

// Empty for a missing member, a fraction (5.0 too), a string or a negative number. The library
// keeps signed and unsigned integers apart: a 5 stored as signed is still taken, a -1 is not.
std::optional<std::uint64_t> unsigned_member(const nlohmann::json& message, const char* key)
{
    const auto found = message.find(key);
    if (found == message.end() || !found->is_number_integer())
    {
        return std::nullopt;
    }
    if (found->is_number_unsigned())
    {
        return found->get<std::uint64_t>();
    }
    const auto value = found->get<std::int64_t>();
    return value < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(value));
}

} // namespace

SessionKey::SessionKey(common::guarded_text::GuardedText bytes)
    : bytes_(std::move(bytes))
{}

std::expected<SessionKey, std::string> SessionKey::from_bytes(std::string_view bytes)
{
    // The cipher reads its full key length from a bare pointer, whatever the view's size, so a
    // short key must be stopped here.
    if (bytes.size() != KEY_BYTES)
    {
        return std::unexpected(fmt::format("a session key is {} bytes", KEY_BYTES));
    }
    return SessionKey(common::guarded_text::GuardedText(bytes));
}

// The box is the ciphertext, as long as `plain`, followed by the tag. A pair of direction and
// number may be sealed only once under a key, as the nonce is made of nothing else.
std::expected<std::string, std::string> SessionKey::seal(Direction direction, std::uint64_t seq, std::string_view plain)
    const
{
    // Keeps the length within the `int` that the cipher call takes.
    if (plain.size() > MAX_PLAIN_BYTES)
    {
        return std::unexpected(fmt::format("more than {} bytes to seal", MAX_PLAIN_BYTES));
    }
    const auto nonce = nonce_of(direction, seq);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    std::string box(plain.size() + TAG_BYTES, '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    int written = 0;
    int last = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes_of(bytes_.view()), nonce.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &written, bytes_of(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + written, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_BYTES), out + plain.size()) != 1)
    {
        return std::unexpected(std::string("the cipher failed"));
    }
    return box;
}

// Undoes `seal`: the last `TAG_BYTES` of the box are the tag, the rest is ciphertext. A wrong key,
// direction or number fails just like altered bytes, with one error for all.
std::expected<wipe::WipedString, std::string> SessionKey::open(
    Direction direction,
    std::uint64_t seq,
    std::string_view box) const
{
    if (box.size() < TAG_BYTES)
    {
        return std::unexpected(std::string("the box is shorter than its tag"));
    }
    if (box.size() > MAX_BOX_BYTES)
    {
        return std::unexpected(fmt::format("the box is longer than {} bytes", MAX_BOX_BYTES));
    }
    const auto nonce = nonce_of(direction, seq);
    const std::size_t size = box.size() - TAG_BYTES;
    wipe::WipedString plain(size, '\0');
    std::array<unsigned char, TAG_BYTES> tag{};
    std::copy_n(bytes_of(box) + size, TAG_BYTES, tag.begin());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int written = 0;
    int last = 0;
    // `EVP_DecryptUpdate` writes plain text before anything is verified; only
    // `EVP_DecryptFinal_ex` compares the tag, so the tag must be set before it and `plain` must
    // not be used until it succeeds.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes_of(bytes_.view()), nonce.data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &written, bytes_of(box), static_cast<int>(size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_BYTES), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + written, &last) != 1)
    {
        // What was deciphered of a forged box is never handed on.
        wipe::wipe_bytes(plain.data(), plain.size());
        return std::unexpected(std::string("the box does not open"));
    }
    return plain;
}

KeyPair::KeyPair(void* pkey, std::string public_key)
    : pkey_(pkey)
    , public_key_(std::move(public_key))
{}

// The source is left with a null key, which `EVP_PKEY_free` ignores, so one object frees each key.
KeyPair::KeyPair(KeyPair&& other) noexcept
    : pkey_(std::exchange(other.pkey_, nullptr))
    , public_key_(std::move(other.public_key_))
{}

KeyPair& KeyPair::operator=(KeyPair&& other) noexcept
{
    if (this != &other)
    {
        EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey_));
        pkey_ = std::exchange(other.pkey_, nullptr);
        public_key_ = std::move(other.public_key_);
    }
    return *this;
}

KeyPair::~KeyPair()
{
    // The private number is cleared as it is freed.
    EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey_));
}

std::expected<KeyPair, std::string> KeyPair::generate()
{
    char curve[] = "P-256";
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
    if (!key)
    {
        return std::unexpected(std::string("no key pair could be made"));
    }
    // OpenSSL allocates `encoded` and the caller owns it, so both ways out free it.
    unsigned char* encoded = nullptr;
    const std::size_t size = EVP_PKEY_get1_encoded_public_key(key.get(), &encoded);
    if (encoded == nullptr || size != PUBLIC_KEY_BYTES)
    {
        OPENSSL_free(encoded);
        return std::unexpected(std::string("the public key has an unexpected form"));
    }
    std::string public_key(reinterpret_cast<const char*>(encoded), size);
    OPENSSL_free(encoded);
    // Ownership of the key passes from the smart pointer to the pair, whose destructor frees it.
    return KeyPair(key.release(), std::move(public_key));
}

const std::string& KeyPair::public_key() const
{
    return public_key_;
}

// The raw ECDH secret is not used as a key itself: HKDF turns it into one, bound to `session`
// through the info text. The peer must use the same prefix and the id in decimal, or the two keys
// differ and no box opens.
std::expected<SessionKey, std::string> KeyPair::derive(std::string_view peer_public, std::uint64_t session) const
{
    Pkey peer = peer_key(peer_public);
    if (!peer)
    {
        return std::unexpected(std::string("the peer's public key is no point of the curve"));
    }
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, static_cast<EVP_PKEY*>(pkey_), nullptr));
    std::array<unsigned char, KEY_BYTES> shared{};
    std::array<unsigned char, KEY_BYTES> derived{};

    // Declared after both arrays, so it is destroyed before them and clears the secrets on every
    // return, failures included.
    struct WipeBoth
    {
        std::array<unsigned char, KEY_BYTES>& a;
        std::array<unsigned char, KEY_BYTES>& b;

        ~WipeBoth()
        {
            wipe::wipe_bytes(a.data(), a.size());
            wipe::wipe_bytes(b.data(), b.size());
        }
    } wipe_both{shared, derived};

    // Goes in as the buffer's room and comes back as the bytes written; a secret of another length
    // is refused rather than used with a part left at zero.
    std::size_t shared_size = shared.size();
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0 ||
        EVP_PKEY_derive(ctx.get(), shared.data(), &shared_size) <= 0 || shared_size != shared.size())
    {
        return std::unexpected(std::string("the key agreement failed"));
    }
    Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    KdfCtx kdf_ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    std::string info = fmt::format("{}{}", INFO_PREFIX, session);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, shared.data(), shared.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end(),
    };
    if (!kdf_ctx || EVP_KDF_derive(kdf_ctx.get(), derived.data(), derived.size(), params) <= 0)
    {
        return std::unexpected(std::string("the key derivation failed"));
    }
    return SessionKey::from_bytes(std::string_view(reinterpret_cast<const char*>(derived.data()), derived.size()));
}

std::string to_base64(std::string_view bytes)
{
    ensure_sodium();
    // The encoded length counts a terminating zero: 65 bytes ask for 89 characters, and 88 remain
    // once it is cut off.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes_of(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminator
    return text;
}

// Strict decoding: padding is required, and no foreign character, line breaks included, is
// skipped.
std::optional<std::string> from_base64(std::string_view text, std::size_t max_bytes)
{
    // Bounds the text before any memory is taken for it.
    if (text.size() > base64_length(max_bytes) || text.size() % 4 != 0)
    {
        return std::nullopt;
    }
    ensure_sodium();
    std::string bytes(text.size() / 4 * 3, '\0');
    std::size_t size = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium reports success even when it stopped early, so the end is
    // compared with the text's. The size is tested again because the length check works in whole
    // groups: with a limit of 65, 88 characters without padding pass it but decode to 66 bytes.
    if (sodium_base642bin(
            reinterpret_cast<unsigned char*>(bytes.data()),
            bytes.size(),
            text.data(),
            text.size(),
            nullptr,
            &size,
            &end,
            sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || size > max_bytes)
    {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

// Replaces the open session. Everything that can be refused or fail comes before the number is
// used up and `rotate` runs, so a bad hello leaves the current session working. The private key
// ends with this call; only the derived key is kept.
std::expected<nlohmann::json, std::string> Channel::hello(const nlohmann::json& message)
{
    const auto key = message.find("key");
    if (key == message.end() || !key->is_string())
    {
        return std::unexpected(std::string("the hello carries no key"));
    }
    const auto peer = from_base64(key->get_ref<const std::string&>(), PUBLIC_KEY_BYTES);
    if (!peer || peer->size() != PUBLIC_KEY_BYTES)
    {
        return std::unexpected(fmt::format("the hello's key is not {} bytes of base64", PUBLIC_KEY_BYTES));
    }
    // Counted before `rotate`, which may add the open session to the ending ones. That bounds the
    // keys held: at most `MAX_ENDING_SESSIONS` ending, plus the new one.
    const auto ending =
        static_cast<std::size_t>(std::ranges::count_if(sessions_, [](const Session& s) { return s.ending; }));
    if (ending >= MAX_ENDING_SESSIONS)
    {
        return std::unexpected(fmt::format("{} earlier sessions still wait for answers", ending));
    }
    auto pair = KeyPair::generate();
    if (!pair)
    {
        return std::unexpected(std::move(pair.error()));
    }
    const std::uint64_t id = next_id_;
    auto agreed = pair->derive(*peer, id);
    if (!agreed)
    {
        return std::unexpected(std::move(agreed.error()));
    }
    ++next_id_;
    rotate();
    sessions_.push_back(Session{.id = id, .key = std::move(*agreed), .last_seq = 0, .in_flight = 0, .ending = false});
    return nlohmann::json{{"session", id}, {"key", to_base64(pair->public_key())}};
}

// Each success counts one request in flight, to be settled by one `seal_answer` or `drop`;
// otherwise an ending session's key would never be forgotten.
std::expected<Channel::Opened, Channel::Refused> Channel::open(const nlohmann::json& message)
{
    const auto session = unsigned_member(message, "session");
    const auto seq = unsigned_member(message, "seq");
    const auto box = message.find("box");
    if (!session || !seq || *seq == 0 || *seq > MAX_SEQ || box == message.end() || !box->is_string())
    {
        return std::unexpected(Refused{Refusal::Malformed, "the sealed message lacks its session, number or box"});
    }
    Session* found = find(*session);
    // An ending session still seals answers to what it opened before but takes no new request.
    if (found == nullptr || found->ending)
    {
        return std::unexpected(Refused{Refusal::Stale, fmt::format("session {} has ended", *session)});
    }
    // Numbers must rise but may skip: after 5, a 7 is taken, and a 6 arriving later is refused.
    if (*seq <= found->last_seq)
    {
        return std::unexpected(Refused{
            Refusal::Replayed,
            fmt::format("number {} comes after {}: replayed or reordered", *seq, found->last_seq)});
    }
    const auto bytes = from_base64(box->get_ref<const std::string&>(), MAX_BOX_BYTES);
    if (!bytes)
    {
        return std::unexpected(
            Refused{Refusal::Malformed, fmt::format("the box is no base64 of at most {} bytes", MAX_BOX_BYTES)});
    }
    auto plain = found->key.open(Direction::Request, *seq, *bytes);
    if (!plain)
    {
        return std::unexpected(Refused{Refusal::Unopened, std::move(plain.error())});
    }
    // Moved on only once the box has opened: a forged message with a high number would otherwise
    // shut out the genuine ones after it.
    found->last_seq = *seq;
    ++found->in_flight;
    return Opened{.session = *session, .seq = *seq, .text = std::move(*plain)};
}

// `seq` is the number of the opened request, not one already answered, since the answer's nonce is
// made from it.
std::expected<std::string, std::string> Channel::seal_answer(
    std::uint64_t session,
    std::uint64_t seq,
    std::string_view plain)
{
    Session* found = find(session);
    if (found == nullptr || found->in_flight == 0)
    {
        return std::unexpected(fmt::format("session {} waits for no answer", session));
    }
    auto box = found->key.seal(Direction::Answer, seq, plain);
    // Copied now because `forget_ended` may erase the session, after which `found` must not be
    // touched. The request is settled even when sealing failed, so a failure does not keep an
    // ending key alive.
    const bool ending = found->ending;
    --found->in_flight;
    forget_ended();
    if (!box)
    {
        return std::unexpected(std::move(box.error()));
    }
    nlohmann::json envelope{{"session", session}, {"box", to_base64(*box)}};
    // Tells the peer that its session takes no more requests, so it can say hello again before one
    // is refused as stale.
    if (ending)
    {
        envelope["rekey"] = true;
    }
    return envelope.dump();
}

// Settles an opened request that gets no sealed answer. An unknown session or one with nothing in
// flight is left alone, so the count cannot fall below zero.
void Channel::drop(std::uint64_t session)
{
    Session* found = find(session);
    if (found != nullptr && found->in_flight > 0)
    {
        --found->in_flight;
    }
    forget_ended();
}

// Sessions with nothing in flight go at once, key included; the others go when their last request
// is settled.
void Channel::rotate()
{
    for (auto& session : sessions_)
    {
        session.ending = true;
    }
    forget_ended();
}

std::uint64_t Channel::open_session() const
{
    // At most one session is open, as `hello` marks all others as ending before it adds its own.
    for (const auto& session : sessions_)
    {
        if (!session.ending)
        {
            return session.id;
        }
    }
    return 0;
}

std::size_t Channel::keys_held() const
{
    return sessions_.size();
}

std::string Channel::rekey_text()
{
    return R"({"rekey":true})";
}

// The pointer leads into `sessions_` and holds only until a session is added or erased.
Channel::Session* Channel::find(std::uint64_t id)
{
    const auto found = std::ranges::find_if(sessions_, [id](const Session& s) { return s.id == id; });
    return found == sessions_.end() ? nullptr : &*found;
}

void Channel::forget_ended()
{
    std::erase_if(sessions_, [](const Session& s) { return s.ending && s.in_flight == 0; });
}

} // namespace platform::webview::sealed
