#pragma once

// The key derivations under the vault files, built on the crypto library's
// primitives: HMAC-SHA256, HKDF-SHA256 (RFC 5869), scrypt (RFC 7914, also
// with N = 1, which the vault's files use) and Argon2id (RFC 9106, any number
// of lanes).
//
// Thread: any; each call blocks for its whole computation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "app/vault/secret.hpp"

namespace keldmark_lib::vault::crypto
{

using Bytes = std::span<const std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;

[[nodiscard]] Digest hmac_sha256(Bytes key, Bytes message);

// HKDF-SHA256 extract and expand; `length` is at most 255 * 32 bytes.
[[nodiscard]] secret::SecretBytes hkdf_sha256(Bytes ikm, Bytes salt, Bytes info, std::size_t length);

struct ScryptParams
{
    // N = 2^log_n.
    std::uint8_t log_n = 0;
    std::uint32_t r = 8;
    std::uint32_t p = 1;
};

// scrypt(password, salt, N, r, p, length). Fails only when its work memory
// (128 * r * N bytes) cannot be had or the parameters are out of range:
// "scrypt: <reason>".
[[nodiscard]] std::expected<secret::SecretBytes, std::string> scrypt(
    Bytes password,
    Bytes salt,
    const ScryptParams& params,
    std::size_t length);

struct Argon2Params
{
    std::uint32_t memory_kib = 0;
    std::uint32_t passes = 0;
    std::uint32_t lanes = 0;
};

// Argon2id, version 0x13, no secret and no associated data; the error is the
// Argon2 library's own message.
[[nodiscard]] std::expected<secret::SecretBytes, std::string> argon2id(
    Bytes password,
    Bytes salt,
    const Argon2Params& params,
    std::size_t length);

} // namespace keldmark_lib::vault::crypto
