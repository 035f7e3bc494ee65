/*
 * Reads minisign public keys and signatures from text and checks a package against them with
 * libsodium. Both readers pass their input through file_text, which accepts the plain file or its
 * Base64, then split it into lines and decode the fixed-size binary fields. They check form only;
 * verify() does the cryptography, first on the package and then on the trusted comment. A caller
 * must therefore have a successful verify() before it relies on the content or on the comment.
 */
#include "app/update/minisign.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <sodium.h>

namespace keldmark_lib::update::minisign
{

namespace
{

constexpr std::string_view UNTRUSTED = "untrusted comment:";
constexpr std::string_view TRUSTED = "trusted comment: ";
// Two algorithm letters, an 8-byte key id and a 32-byte Ed25519 key: 42 bytes, or 56 Base64
// characters.
constexpr std::size_t KEY_BYTES = 2 + 8 + 32;
// The same first two fields, then a 64-byte signature: 74 bytes, or 100 Base64 characters with
// padding.
constexpr std::size_t SIGNATURE_BYTES = 2 + 8 + 64;

// Decodes strict, padded Base64 in the standard alphabet. Empty or overlong text is refused, as
// are blanks and line breaks inside it, because no characters to ignore are given.
std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text, std::size_t limit)
{
    if (text.empty() || text.size() > limit)
    {
        return std::nullopt;
    }
    // Four characters give at most three bytes, so the text's length is always room enough; the
    // excess is cut off once the real length is known.
    std::vector<std::uint8_t> out(text.size());
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(
            out.data(),
            out.size(),
            text.data(),
            text.size(),
            nullptr,
            &length,
            &end,
            sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
    {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim_line(std::string_view line)
{
    while (!line.empty() && blank(line.back()))
    {
        line.remove_suffix(1);
    }
    while (!line.empty() && blank(line.front()))
    {
        line.remove_prefix(1);
    }
    return line;
}

// The lines that are not blank, each without its final CR only: the trusted
// comment is signed with its trailing blanks, so callers trim the other lines.
std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty())
    {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
        {
            line.remove_suffix(1);
        }
        if (!trim_line(line).empty())
        {
            out.push_back(line);
        }
        if (end == std::string_view::npos)
        {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return out;
}

// A text that is a whole minisign file, or the Base64 of one.
std::optional<std::string> file_text(std::string_view text, std::size_t limit)
{
    text = trim_line(text);
    if (text.starts_with(UNTRUSTED))
    {
        // The limit applies to Base64 input alone; plain text has already been measured by the
        // caller.
        return std::string(text);
    }
    auto decoded = from_base64(text, limit);
    if (!decoded)
    {
        return std::nullopt;
    }
    std::string out(decoded->begin(), decoded->end());
    if (!std::string_view(out).starts_with(UNTRUSTED))
    {
        return std::nullopt;
    }
    return out;
}

bool sodium_ready()
{
    // Runs once, on the first call, and the result is kept: a failure lasts for the life of the
    // process. A value of 1 means the library was already initialised and counts as success.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::expected<PublicKey, std::string> read_public_key(std::string_view text)
{
    if (text.size() > MAX_TEXT)
    {
        return std::unexpected(std::string("the public key is too long"));
    }
    // Used when the text is the bare key line. That also decodes as Base64, but not to a text with
    // the comment prefix, so file_text returns none.
    std::string_view key_line = trim_line(text);
    const auto file = file_text(text, MAX_TEXT);
    if (file)
    {
        const auto lines = lines_of(*file);
        if (lines.size() != 2)
        {
            return std::unexpected(std::string("the public key file is not two lines"));
        }
        key_line = trim_line(lines[1]);
    }
    const auto bytes = from_base64(key_line, MAX_TEXT);
    // The size is tested first, so reading the two algorithm letters cannot run past the end.
    if (!bytes || bytes->size() != KEY_BYTES || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    {
        return std::unexpected(std::string("the public key is not a minisign Ed25519 key"));
    }
    PublicKey key;
    // The id fills bytes 2 to 9 and the key bytes 10 to 41.
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

std::expected<Signature, std::string> read_signature(std::string_view text)
{
    if (text.size() > MAX_SIGNATURE_TEXT)
    {
        return std::unexpected(std::string("the signature is too long"));
    }
    const auto file = file_text(text, MAX_SIGNATURE_TEXT);
    if (!file)
    {
        return std::unexpected(std::string("the signature is not a minisign signature"));
    }
    // Four lines are expected: untrusted comment, signature, trusted comment, global signature.
    // Blank lines are already gone, so the search for a non-blank character in the third one
    // succeeds.
    const auto lines = lines_of(*file);
    // Blanks before the prefix are not part of what was signed.
    const auto trusted = lines.size() == 4 ? lines[2].substr(lines[2].find_first_not_of(" \t")) : std::string_view{};
    if (lines.size() != 4 || !trusted.starts_with(TRUSTED))
    {
        return std::unexpected(std::string("the signature is not four lines with a trusted comment"));
    }
    // The prefix was checked above, so this unsigned subtraction cannot wrap: a 47-character line
    // less the 17-character prefix leaves 30.
    if (trusted.size() - TRUSTED.size() > MAX_TRUSTED_COMMENT)
    {
        return std::unexpected(std::string("the trusted comment is too long"));
    }
    const auto bytes = from_base64(trim_line(lines[1]), MAX_TEXT);
    if (!bytes || bytes->size() != SIGNATURE_BYTES)
    {
        return std::unexpected(std::string("the signature line is malformed"));
    }
    // "ED" is the prehashed form; the legacy "Ed" signs the raw bytes and is refused.
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'D')
    {
        return std::unexpected(std::string("the signature is not a prehashed Ed25519 signature"));
    }
    const auto global = from_base64(trim_line(lines[3]), MAX_TEXT);
    if (!global || global->size() != 64)
    {
        return std::unexpected(std::string("the global signature is malformed"));
    }
    Signature out;
    std::copy_n(bytes->begin() + 2, 8, out.key_id.begin());
    std::copy_n(bytes->begin() + 10, 64, out.signature.begin());
    // Kept exactly as it stands after the prefix, trailing blanks included, since changing one
    // byte would make the global signature fail.
    out.trusted_comment = std::string(trusted.substr(TRUSTED.size()));
    std::copy_n(global->begin(), 64, out.global_signature.begin());
    return out;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature, std::string_view content)
{
    if (!sodium_ready())
    {
        return std::unexpected(std::string("the crypto library did not start"));
    }
    // Gives a mismatched key its own message. The id is only a label; the proof comes from the two
    // checks below.
    if (key.key_id != signature.key_id)
    {
        return std::unexpected(std::string("the package is signed with another key"));
    }
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    static_assert(crypto_generichash_BYTES_MAX == 64);
    // The prehashed form signs the 64-byte BLAKE2b digest of the package, so the digest, not the
    // content, goes into the check. No hash key is used.
    crypto_generichash(
        digest.data(),
        digest.size(),
        reinterpret_cast<const unsigned char*>(content.data()),
        content.size(),
        nullptr,
        0);
    if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
    {
        return std::unexpected(std::string("the package's signature does not verify"));
    }
    // The global signature covers the 64 signature bytes followed by the comment, which ties the
    // comment to this signature: one moved over from another signature fails here.
    std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(
            signature.global_signature.data(),
            signed_comment.data(),
            signed_comment.size(),
            key.key.data()) != 0)
    {
        return std::unexpected(std::string("the trusted comment's signature does not verify"));
    }
    return {};
}

} // namespace keldmark_lib::update::minisign
