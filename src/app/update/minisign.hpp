#pragma once

// Signatures of update packages, in the minisign format: a public key (the
// Base64 text of a key file, or its key line), a signature file (an untrusted
// comment, the signature line, the trusted comment and the global signature),
// and the check of a package against both. Only prehashed signatures count:
// Ed25519 over the BLAKE2b-512 digest of the package, by the key whose id the
// signature names, and the trusted comment signed with it.
//
// Thread: any; pure but for libsodium's one-time start.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace keldmark_lib::update::minisign
{

// Most bytes of a key text read; a key is a few hundred.
inline constexpr std::size_t MAX_TEXT = 4096;
// The longest trusted comment minisign signs: its line, "trusted comment: "
// included, fits minisign's 4096-byte line buffer with the newline and the
// terminator.
inline constexpr std::size_t MAX_TRUSTED_COMMENT = 4096 - 2 - 17;
// Most bytes of a signature text read (the file, or its Base64): room for the
// longest trusted comment and the three short lines.
inline constexpr std::size_t MAX_SIGNATURE_TEXT = 8192;

struct PublicKey
{
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature
{
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// From the Base64 text of a whole key file (as the settings hold it), the key
// file's text, or its key line alone.
[[nodiscard]] std::expected<PublicKey, std::string> read_public_key(std::string_view text);

// From the signature file's text, or the Base64 text of that file (as update
// manifests carry it). The trusted comment is taken as minisign signs it:
// every byte of its line but a final CR, trailing blanks and tabs included.
[[nodiscard]] std::expected<Signature, std::string> read_signature(std::string_view text);

// Nothing when `content` verifies; else why not.
[[nodiscard]] std::expected<void, std::string> verify(
    const PublicKey& key,
    const Signature& signature,
    std::string_view content);

} // namespace keldmark_lib::update::minisign
