/*
 * Checks the vault's key derivation and the primitives beside it against fixed outputs. The scrypt
 * and HKDF tests turn text into bytes, run the function and compare the result as lower-case hex,
 * with libsodium as a second reference for scrypt. The vault tests pin the key that a given
 * password yields and the refusal of bad parameters or bad key text.
 */
#include "app/vault/crypto.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "app/vault/vault.hpp"

namespace crypto_test
{

namespace
{

using namespace keldmark_lib::vault;

// The span only points into the text, so the text must outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Writes the high four bits first: 0x0b becomes "0b", the form the expected values use.
std::string hex(std::span<const std::uint8_t> bytes)
{
    std::string out;
    for (const std::uint8_t b : bytes)
    {
        static constexpr char DIGITS[] = "0123456789abcdef";
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

std::vector<std::uint8_t> unhex(std::string_view text)
{
    std::vector<std::uint8_t> out;
    // Testing i + 1 keeps an empty text from wrapping round below zero, and leaves out a last
    // digit without a partner. "0b0b" gives two bytes of 0x0b.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

TEST(Scrypt, matches_the_published_test_vectors)
{
    struct Case
    {
        std::string_view password;
        std::string_view salt;
        // The cost is given as an exponent: log_n = 4 means N = 16, and log_n = 10 means N = 1024.
        crypto::ScryptParams params;
        std::string_view expected;
    };

    const Case cases[] = {
        {"",
         "",
         {.log_n = 4, .r = 1, .p = 1},
         "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
         "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906"},
        {"password",
         "NaCl",
         {.log_n = 10, .r = 8, .p = 16},
         "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
         "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"},
    };
    for (const Case& c : cases)
    {
        // 64 bytes are asked for, which makes the 128 hex digits of each expected value. The first
        // case also shows that an empty password and salt are valid input.
        auto out = crypto::scrypt(bytes_of(c.password), bytes_of(c.salt), c.params, 64);
        ASSERT_TRUE(out.has_value()) << out.error();
        EXPECT_EQ(hex(out->bytes()), c.expected) << c.password;
    }
}

TEST(Scrypt, agrees_with_the_crypto_library_for_every_small_cost_and_runs_with_a_cost_of_one)
{
    const std::string_view password = "a 32-byte key stands in here....";
    const std::string_view salt = "age-encryption.org/v1/scrypt0123456789abcdef";
    for (std::uint8_t log_n = 1; log_n <= 6; ++log_n)
    {
        auto ours = crypto::scrypt(bytes_of(password), bytes_of(salt), {.log_n = log_n, .r = 8, .p = 1}, 32);
        ASSERT_TRUE(ours.has_value());
        std::uint8_t theirs[32];
        ASSERT_EQ(
            crypto_pwhash_scryptsalsa208sha256_ll(
                bytes_of(password).data(),
                password.size(),
                bytes_of(salt).data(),
                salt.size(),
                std::uint64_t{1} << log_n,
                8,
                1,
                theirs,
                sizeof theirs),
            0);
        EXPECT_EQ(hex(ours->bytes()), hex(theirs)) << int(log_n);
    }
    // log_n = 0 means N = 1, which the scrypt standard does not allow, so there is no reference to
    // compare with. The test asks only for a result that differs from that of N = 2.
    auto one = crypto::scrypt(bytes_of(password), bytes_of(salt), {.log_n = 0, .r = 8, .p = 1}, 32);
    auto two = crypto::scrypt(bytes_of(password), bytes_of(salt), {.log_n = 1, .r = 8, .p = 1}, 32);
    ASSERT_TRUE(one && two);
    EXPECT_NE(hex(one->bytes()), hex(two->bytes()));
}

TEST(Hkdf, matches_the_published_test_vectors)
{
    struct Case
    {
        std::string_view ikm;
        std::string_view salt;
        std::string_view info;
        std::size_t length;
        std::string_view expected;
    };

    // 42 bytes are more than one SHA-256 output of 32, so the expand step has to run twice and cut
    // the second block. The second case covers an empty salt and info.
    const Case cases[] = {
        {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b",
         "000102030405060708090a0b0c",
         "f0f1f2f3f4f5f6f7f8f9",
         42,
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b",
         "",
         "",
         42,
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const Case& c : cases)
    {
        const auto ikm = unhex(c.ikm);
        const auto salt = unhex(c.salt);
        const auto info = unhex(c.info);
        EXPECT_EQ(hex(crypto::hkdf_sha256(ikm, salt, info, c.length).bytes()), c.expected);
    }
}

TEST(DeriveVaultKey, uses_argon2id_with_the_vault_parameters_and_salt)
{
    auto key = derive_vault_key("correct horse");
    ASSERT_TRUE(key.has_value()) << key.error().text;
    // Any change to the salt or the cost parameters changes this value, and a vault made earlier
    // would no longer open with its password.
    EXPECT_EQ(hex(key->bytes()), "25f6c97bd6f9c55e932c0c6e077ab6e5c2bddcae9f3501ebcc04093d95ea9994");
}

TEST(DeriveVaultKey, a_failed_derivation_aborts_the_job_and_never_falls_back)
{
    // Argon2 needs at least 8 KiB for each lane, so 1 KiB for four lanes is bound to fail.
    auto key = derive_vault_key("pw", {.memory_kib = 1, .passes = 1, .lanes = 4});
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(
        key.error(),
        (VaultError{VaultError::Kind::Aborted, "argon2 hash_raw failed; aborting to avoid insecure fallback"}));
}

TEST(VaultKeyText, reads_64_hex_digits_and_refuses_anything_else_without_quoting_it)
{
    auto key = parse_vault_key_hex(std::string(64, 'a'));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 32U);
    EXPECT_EQ(key->data()[0], 0xAA);
    // The first text has an odd length; the second has the right length but ends in characters
    // that are not hex.
    for (const std::string& bad : {std::string(63, 'a'), std::string(62, 'a') + "zz"})
    {
        auto refused = parse_vault_key_hex(bad);
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().starts_with("vault key: "));
        // Both bad texts begin with a long run of a, so any quoted piece of the key would be found
        // here.
        EXPECT_EQ(refused.error().find("aaaa"), std::string::npos);
    }
    EXPECT_EQ(build_public_vault_key().size(), 32U);
}

} // namespace

} // namespace crypto_test
