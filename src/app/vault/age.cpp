/*
 * Encrypts and decrypts data under a passphrase in the age v1 format, with a single scrypt stanza.
 * encrypt draws a random file key, wraps it under a key that scrypt derives from the passphrase,
 * and writes a text header, its MAC, a nonce and the payload in sealed chunks. decrypt goes
 * through the same layout: it parses the header, unwraps the file key, checks the MAC and only
 * then opens the chunks. The MAC key and the payload key both come from the file key, so nothing
 * can be checked before the unwrapping, where a wrong passphrase shows as WrongKey; all other
 * failures are Invalid.
 */
#include "app/vault/age.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "app/vault/crypto.hpp"

namespace keldmark_lib::vault::age
{

namespace
{

using secret::SecretBytes;
using Bytes = std::span<const std::uint8_t>;

constexpr std::string_view VERSION_LINE = "age-encryption.org/v1";
constexpr std::string_view STANZA_PREFIX = "-> ";
constexpr std::string_view MAC_PREFIX = "--- ";
constexpr std::string_view SCRYPT_LABEL = "age-encryption.org/v1/scrypt";
// Width of a stanza body line. A line of exactly this length says that another follows; a shorter
// one ends the body.
constexpr std::size_t COLUMNS = 64;
constexpr std::size_t FILE_KEY_SIZE = 16;
constexpr std::size_t SALT_SIZE = 16;
constexpr std::size_t NONCE_SIZE = 16;
// Plaintext bytes per chunk, fixed by the format: the reader finds chunk borders by counting, as
// no lengths are stored.
constexpr std::size_t CHUNK_SIZE = 64 * 1024;
constexpr std::size_t TAG_SIZE = crypto_aead_chacha20poly1305_IETF_ABYTES;

Bytes as_bytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string encode_base64(Bytes bytes)
{
    constexpr int VARIANT = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), VARIANT), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), VARIANT);
    // The buffer has room for the terminating zero that libsodium writes; this cuts the string
    // back to its text.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Canonical unpadded base64 of exactly `size` bytes.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text, std::size_t size)
{
    // One spare byte, so text that decodes to one byte too many shows in `length`; anything longer
    // already fails in the call. Because `end` is passed, decoding stops at a foreign character
    // without an error, so `end` has to be compared with the end of the text as well.
    std::vector<std::uint8_t> out(size + 1);
    std::size_t length = 0;
    const char* end = nullptr;
    const int status = sodium_base642bin(
        out.data(),
        out.size(),
        text.data(),
        text.size(),
        nullptr,
        &length,
        &end,
        sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    if (status != 0 || end != text.data() + text.size() || length != size)
    {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

// The chunk number, big-endian, in the bytes before the last, and a flag for the final chunk in
// the last byte. Chunk 258 as the final one sets byte 9 to 1, byte 10 to 2 and byte 11 to 1. The
// number keeps nonces distinct under one payload key; the flag makes a file cut at a chunk border
// fail to open.
std::array<std::uint8_t, 12> chunk_nonce(std::uint64_t counter, bool last)
{
    std::array<std::uint8_t, 12> nonce{};
    for (int i = 10; i >= 3 && counter > 0; --i)
    {
        nonce[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(counter & 0xFF);
        counter >>= 8;
    }
    nonce[11] = last ? 1 : 0;
    return nonce;
}

// The label goes in front of the random salt, in this order on both sides. Each step of the work
// factor doubles time and memory: with r = 8, scrypt needs 1024 * 2^log_n bytes, so 18 takes 256
// MiB.
std::expected<SecretBytes, std::string> wrap_key(Bytes passphrase, Bytes salt, std::uint8_t work_factor)
{
    std::vector<std::uint8_t> full_salt(SCRYPT_LABEL.begin(), SCRYPT_LABEL.end());
    full_salt.insert(full_salt.end(), salt.begin(), salt.end());
    return crypto::scrypt(passphrase, full_salt, {.log_n = work_factor, .r = 8, .p = 1}, 32);
}

AgeError invalid(std::string text)
{
    return AgeError{AgeError::Kind::Invalid, "age: " + std::move(text)};
}

// Reads one line ending in '\n'; none at the end of the text.
std::optional<std::string_view> next_line(std::string_view file, std::size_t& at)
{
    // Text without a closing '\n' counts as no line, and `at` then stays where it was.
    const std::size_t end = file.find('\n', at);
    if (end == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::string_view line = file.substr(at, end - at);
    at = end + 1;
    return line;
}

// Empty pieces are kept: "a  b" gives "a", "" and "b", which lets decrypt refuse doubled blanks.
// Even empty text gives one piece, so args[0] exists for every stanza.
std::vector<std::string_view> split_args(std::string_view text)
{
    std::vector<std::string_view> args;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t blank = text.find(' ', start);
        args.push_back(text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        if (blank == std::string_view::npos)
        {
            return args;
        }
        start = blank + 1;
    }
}

// Two digits at most, so the value stays below 100 and fits the byte. "0" passes, "07" and "+9" do
// not; the upper bound is the caller's check.
std::optional<std::uint8_t> parse_work_factor(std::string_view text)
{
    if (text.empty() || text.size() > 2 || (text.size() > 1 && text[0] == '0'))
    {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return static_cast<std::uint8_t>(value);
}

// The arguments are views into the file's text and must not outlive it. The body is a copy because
// it is joined from several lines.
struct Stanza
{
    std::vector<std::string_view> args;
    std::string body;
};

} // namespace

std::expected<std::string, std::string> encrypt(Bytes passphrase, Bytes plaintext, std::uint8_t work_factor)
{
    secret::ensure_crypto_ready();
    if (work_factor > MAX_WORK_FACTOR)
    {
        return std::unexpected(fmt::format("age: scrypt work factor {} is too large", work_factor));
    }
    SecretBytes file_key(FILE_KEY_SIZE);
    randombytes_buf(file_key.data(), file_key.size());
    std::array<std::uint8_t, SALT_SIZE> salt{};
    randombytes_buf(salt.data(), salt.size());

    auto key = wrap_key(passphrase, salt, work_factor);
    if (!key)
    {
        return std::unexpected("age: " + key.error());
    }
    std::array<std::uint8_t, FILE_KEY_SIZE + TAG_SIZE> body{};
    // A fixed nonce is acceptable because the salt is new for each file: the wrapping key seals
    // just this one message.
    const std::array<std::uint8_t, 12> zero_nonce{};
    crypto_aead_chacha20poly1305_ietf_encrypt(
        body.data(),
        nullptr,
        file_key.data(),
        file_key.size(),
        nullptr,
        0,
        nullptr,
        zero_nonce.data(),
        key->data());

    std::string header(VERSION_LINE);
    header += fmt::format("\n-> scrypt {} {}\n", encode_base64(salt), work_factor);
    const std::string encoded = encode_base64(body);
    // The 32 sealed bytes give 43 characters and so a single line. Text that filled its last line
    // exactly would get an empty line after it, because the reader stops only at a short one.
    for (std::size_t at = 0;; at += COLUMNS)
    {
        const std::string_view line = std::string_view(encoded).substr(std::min(at, encoded.size()), COLUMNS);
        header += line;
        header += '\n';
        if (line.size() < COLUMNS)
        {
            break;
        }
    }
    // The MAC covers the header up to and including these three dashes, but not the blank after
    // them, which is therefore added after hashing.
    header += "---";
    const SecretBytes mac_key = crypto::hkdf_sha256(file_key.bytes(), {}, as_bytes("header"), 32);
    const crypto::Digest mac = crypto::hmac_sha256(mac_key.bytes(), as_bytes(header));
    header += ' ';
    header += encode_base64(mac);
    header += '\n';

    std::array<std::uint8_t, NONCE_SIZE> nonce{};
    randombytes_buf(nonce.data(), nonce.size());
    const SecretBytes payload_key = crypto::hkdf_sha256(file_key.bytes(), nonce, as_bytes("payload"), 32);

    std::string out = std::move(header);
    out.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    // Empty plaintext still gets one chunk, a bare tag, so that its end is authenticated too.
    // 100,000 bytes make two chunks, of 65,536 and 34,464.
    const std::size_t chunks = plaintext.empty() ? 1 : (plaintext.size() + CHUNK_SIZE - 1) / CHUNK_SIZE;
    for (std::size_t index = 0; index < chunks; ++index)
    {
        const Bytes piece =
            plaintext.subspan(index * CHUNK_SIZE, std::min(CHUNK_SIZE, plaintext.size() - index * CHUNK_SIZE));
        const auto chunk_iv = chunk_nonce(index, index + 1 == chunks);
        // An offset, not a pointer: resize may move the string's memory.
        const std::size_t at = out.size();
        out.resize(at + piece.size() + TAG_SIZE);
        crypto_aead_chacha20poly1305_ietf_encrypt(
            reinterpret_cast<std::uint8_t*>(out.data() + at),
            nullptr,
            piece.data(),
            piece.size(),
            nullptr,
            0,
            nullptr,
            chunk_iv.data(),
            payload_key.data());
    }
    return out;
}

std::expected<SecretBytes, AgeError> decrypt(Bytes passphrase, std::string_view file)
{
    secret::ensure_crypto_ready();
    std::size_t at = 0;
    // An absent line also differs from the version line, so an empty file is refused here.
    if (next_line(file, at) != VERSION_LINE)
    {
        return std::unexpected(invalid("not an age v1 file"));
    }

    std::vector<Stanza> stanzas;
    std::string_view mac_text;
    std::size_t mac_end = 0;
    for (;;)
    {
        const std::size_t line_start = at;
        auto line = next_line(file, at);
        if (!line)
        {
            return std::unexpected(invalid("header is cut short"));
        }
        if (line->starts_with(MAC_PREFIX))
        {
            mac_text = line->substr(MAC_PREFIX.size());
            // Just past the "---", the same end that encrypt hashes to.
            mac_end = line_start + 3;
            break;
        }
        if (!line->starts_with(STANZA_PREFIX))
        {
            return std::unexpected(invalid("malformed header line"));
        }
        Stanza stanza{split_args(line->substr(STANZA_PREFIX.size())), {}};
        if (std::ranges::any_of(stanza.args, [](std::string_view a) { return a.empty(); }))
        {
            return std::unexpected(invalid("malformed stanza"));
        }
        for (;;)
        {
            auto body = next_line(file, at);
            if (!body || body->size() > COLUMNS)
            {
                return std::unexpected(invalid("malformed stanza body"));
            }
            stanza.body += *body;
            if (body->size() < COLUMNS)
            {
                break;
            }
        }
        stanzas.push_back(std::move(stanza));
    }

    // The scrypt stanza has to stand alone; a file with a second recipient of whatever type is
    // refused.
    if (stanzas.size() != 1 || stanzas[0].args[0] != "scrypt")
    {
        return std::unexpected(invalid("expected exactly one scrypt stanza"));
    }
    const Stanza& stanza = stanzas[0];
    if (stanza.args.size() != 3)
    {
        return std::unexpected(invalid("malformed scrypt stanza"));
    }
    const auto salt = decode_base64(stanza.args[1], SALT_SIZE);
    const auto work_factor = parse_work_factor(stanza.args[2]);
    const auto body = decode_base64(stanza.body, FILE_KEY_SIZE + TAG_SIZE);
    if (!salt || !work_factor || !body)
    {
        return std::unexpected(invalid("malformed scrypt stanza"));
    }
    // Checked before wrap_key runs, since the file chooses this number and with it the time and
    // memory that scrypt takes.
    if (*work_factor > MAX_WORK_FACTOR)
    {
        return std::unexpected(invalid(fmt::format("scrypt work factor {} is too large", *work_factor)));
    }
    const auto mac = decode_base64(mac_text, 32);
    if (!mac)
    {
        return std::unexpected(invalid("malformed header MAC"));
    }

    auto key = wrap_key(passphrase, *salt, *work_factor);
    if (!key)
    {
        return std::unexpected(invalid(key.error()));
    }
    SecretBytes file_key(FILE_KEY_SIZE);
    const std::array<std::uint8_t, 12> zero_nonce{};
    // The tag fails for a wrong passphrase, but also for a changed salt, work factor or body; the
    // two cases look the same here.
    if (crypto_aead_chacha20poly1305_ietf_decrypt(
            file_key.data(),
            nullptr,
            nullptr,
            body->data(),
            body->size(),
            nullptr,
            0,
            zero_nonce.data(),
            key->data()) != 0)
    {
        return std::unexpected(AgeError{AgeError::Kind::WrongKey, "age: incorrect passphrase"});
    }

    const SecretBytes mac_key = crypto::hkdf_sha256(file_key.bytes(), {}, as_bytes("header"), 32);
    // Hashes the header's bytes as they stand in the file, not a rebuilt header, so a change to
    // any of them shows.
    const crypto::Digest expected_mac = crypto::hmac_sha256(mac_key.bytes(), as_bytes(file.substr(0, mac_end)));
    if (sodium_memcmp(expected_mac.data(), mac->data(), expected_mac.size()) != 0)
    {
        return std::unexpected(invalid("header MAC mismatch"));
    }

    std::string_view rest = file.substr(at);
    if (rest.size() < NONCE_SIZE)
    {
        return std::unexpected(invalid("payload is cut short"));
    }
    const SecretBytes payload_key =
        crypto::hkdf_sha256(file_key.bytes(), as_bytes(rest.substr(0, NONCE_SIZE)), as_bytes("payload"), 32);
    rest.remove_prefix(NONCE_SIZE);
    if (rest.size() < TAG_SIZE)
    {
        return std::unexpected(invalid("payload is cut short"));
    }

    constexpr std::size_t SEALED_CHUNK = CHUNK_SIZE + TAG_SIZE;
    // A full sealed chunk is 65,552 bytes. A payload of 100,032 gives two chunks and a tail of
    // 34,480; taking off two tags leaves 100,000 bytes of plaintext.
    const std::size_t chunks = (rest.size() + SEALED_CHUNK - 1) / SEALED_CHUNK;
    const std::size_t tail = rest.size() % SEALED_CHUNK;
    if (tail != 0 && tail < TAG_SIZE)
    {
        return std::unexpected(invalid("payload is cut short"));
    }
    SecretBytes plaintext(rest.size() - TAG_SIZE * chunks);
    std::size_t written = 0;
    for (std::uint64_t index = 0; !rest.empty(); ++index)
    {
        // A chunk of full size that ends the payload is the last one as well.
        const bool last = rest.size() <= SEALED_CHUNK;
        const std::string_view chunk = rest.substr(0, std::min(rest.size(), SEALED_CHUNK));
        // A bare tag is allowed only as the first chunk, for empty plaintext. Other plaintext ends
        // with a chunk that holds data, even when its length is a multiple of CHUNK_SIZE.
        if (chunk.size() < TAG_SIZE || (chunk.size() == TAG_SIZE && index > 0))
        {
            return std::unexpected(invalid("payload is cut short"));
        }
        const auto iv = chunk_nonce(index, last);
        unsigned long long produced = 0;
        // The room left is tested before the call, which writes straight into the buffer.
        if (written + chunk.size() - TAG_SIZE > plaintext.size() ||
            crypto_aead_chacha20poly1305_ietf_decrypt(
                plaintext.data() + written,
                &produced,
                nullptr,
                reinterpret_cast<const std::uint8_t*>(chunk.data()),
                chunk.size(),
                nullptr,
                0,
                iv.data(),
                payload_key.data()) != 0)
        {
            // Chunks opened earlier are dropped with the buffer; the caller gets the whole
            // plaintext or none of it.
            return std::unexpected(invalid("payload is damaged"));
        }
        written += static_cast<std::size_t>(produced);
        rest.remove_prefix(chunk.size());
    }
    plaintext.shrink_to(written);
    return plaintext;
}

} // namespace keldmark_lib::vault::age
