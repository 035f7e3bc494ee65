#pragma once

// The age version 1 file format with a single scrypt recipient, the form the
// vault's snapshot files carry: a text header naming the recipient stanza and
// authenticated by an HMAC, then the payload in 64 KiB ChaCha20-Poly1305
// chunks. Only what the vault writes is read: exactly one scrypt stanza.
//
// Thread: any; the scrypt step blocks for as long as its work factor asks.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app/vault/secret.hpp"

namespace keldmark_lib::vault::age
{

// Stanzas with a larger work factor are refused before any scrypt work.
inline constexpr std::uint8_t MAX_WORK_FACTOR = 23;

struct AgeError
{
    enum class Kind
    {
        // The passphrase does not open the stanza: another key made the file.
        WrongKey,
        // Not an age file of the vault's form, or damaged.
        Invalid,
    };

    Kind kind = Kind::Invalid;
    std::string text;
};

// The whole age file for `plaintext` under `passphrase`. The salt, the file key
// and the payload nonce are fresh random bytes. Fails ("age: ...") only for a
// work factor above the maximum or one whose memory cannot be had.
[[nodiscard]] std::expected<std::string, std::string> encrypt(
    std::span<const std::uint8_t> passphrase,
    std::span<const std::uint8_t> plaintext,
    std::uint8_t work_factor);

// The plaintext of an age file, or what is wrong with it.
[[nodiscard]] std::expected<secret::SecretBytes, AgeError> decrypt(
    std::span<const std::uint8_t> passphrase,
    std::string_view file);

} // namespace keldmark_lib::vault::age
