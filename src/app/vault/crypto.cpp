#include "app/vault/crypto.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <argon2.h>
#include <sodium.h>

namespace keldmark_lib::vault::crypto
{

namespace
{

using secret::SecretBytes;

class Hmac
{
public:
    explicit Hmac(Bytes key)
    {
        secret::ensure_crypto_ready();
        // An empty key (HKDF's absent salt) has no data pointer, and the
        // library takes none.
        static constexpr unsigned char no_key = 0;
        crypto_auth_hmacsha256_init(&state_, key.empty() ? &no_key : key.data(), key.size());
    }

    ~Hmac()
    {
        sodium_memzero(&state_, sizeof state_);
    }

    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;

    void update(Bytes part)
    {
        crypto_auth_hmacsha256_update(&state_, part.data(), part.size());
    }

    void finish(std::uint8_t* out)
    {
        crypto_auth_hmacsha256_final(&state_, out);
    }

private:
    crypto_auth_hmacsha256_state state_{};
};

// PBKDF2-HMAC-SHA256 with one iteration, all scrypt asks of it.
void pbkdf2_once(Bytes password, Bytes salt, std::span<std::uint8_t> out)
{
    std::uint8_t block[32];
    for (std::uint32_t index = 1; !out.empty(); ++index)
    {
        const std::uint8_t counter[4] = {
            static_cast<std::uint8_t>(index >> 24),
            static_cast<std::uint8_t>(index >> 16),
            static_cast<std::uint8_t>(index >> 8),
            static_cast<std::uint8_t>(index),
        };
        Hmac mac(password);
        mac.update(salt);
        mac.update(counter);
        mac.finish(block);
        const std::size_t take = std::min<std::size_t>(out.size(), sizeof block);
        std::memcpy(out.data(), block, take);
        out = out.subspan(take);
    }
    sodium_memzero(block, sizeof block);
}

// Salsa20/8 of one 64-byte block, in place. The crypto library's core takes
// the block's sixteen words split into constant, key and input positions.
void salsa20_8(std::uint8_t* block)
{
    static constexpr int C_WORDS[4] = {0, 5, 10, 15};
    static constexpr int K_WORDS[8] = {1, 2, 3, 4, 11, 12, 13, 14};
    static constexpr int IN_WORDS[4] = {6, 7, 8, 9};
    std::uint8_t c[16];
    std::uint8_t k[32];
    std::uint8_t in[16];
    for (int i = 0; i < 4; ++i)
    {
        std::memcpy(c + 4 * i, block + 4 * C_WORDS[i], 4);
        std::memcpy(in + 4 * i, block + 4 * IN_WORDS[i], 4);
    }
    for (int i = 0; i < 8; ++i)
    {
        std::memcpy(k + 4 * i, block + 4 * K_WORDS[i], 4);
    }
    crypto_core_salsa208(block, in, k, c);
    sodium_memzero(c, sizeof c);
    sodium_memzero(k, sizeof k);
    sodium_memzero(in, sizeof in);
}

void xor_into(std::uint8_t* target, const std::uint8_t* source, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
    {
        target[i] ^= source[i];
    }
}

// BlockMix: `b` holds 2r blocks; `scratch` the same size.
void block_mix(std::uint8_t* b, std::uint8_t* scratch, std::uint32_t r)
{
    std::uint8_t x[64];
    std::memcpy(x, b + (2 * r - 1) * 64, 64);
    for (std::uint32_t i = 0; i < 2 * r; ++i)
    {
        xor_into(x, b + i * 64, 64);
        salsa20_8(x);
        // Even blocks go to the first half, odd ones to the second.
        const std::uint32_t slot = (i % 2 == 0) ? i / 2 : r + i / 2;
        std::memcpy(scratch + slot * 64, x, 64);
    }
    std::memcpy(b, scratch, 128 * r);
    sodium_memzero(x, sizeof x);
}

std::uint64_t integerify(const std::uint8_t* b, std::uint32_t r)
{
    const std::uint8_t* last = b + (2 * r - 1) * 64;
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
    {
        value = (value << 8) | last[i];
    }
    return value;
}

void ro_mix(std::uint8_t* b, std::uint32_t r, std::uint64_t n, std::uint8_t* v, std::uint8_t* scratch)
{
    const std::size_t block = 128 * static_cast<std::size_t>(r);
    for (std::uint64_t i = 0; i < n; ++i)
    {
        std::memcpy(v + i * block, b, block);
        block_mix(b, scratch, r);
    }
    for (std::uint64_t i = 0; i < n; ++i)
    {
        const std::uint64_t j = integerify(b, r) & (n - 1);
        xor_into(b, v + j * block, block);
        block_mix(b, scratch, r);
    }
}

} // namespace

Digest hmac_sha256(Bytes key, Bytes message)
{
    Digest out{};
    Hmac mac(key);
    mac.update(message);
    mac.finish(out.data());
    return out;
}

SecretBytes hkdf_sha256(Bytes ikm, Bytes salt, Bytes info, std::size_t length)
{
    SecretBytes prk(32);
    {
        Hmac extract(salt);
        extract.update(ikm);
        extract.finish(prk.data());
    }
    SecretBytes out(length);
    SecretBytes previous(32);
    std::size_t done = 0;
    for (std::uint8_t counter = 1; done < length; ++counter)
    {
        Hmac expand(prk.bytes());
        if (counter > 1)
        {
            expand.update(previous.bytes());
        }
        expand.update(info);
        expand.update(Bytes(&counter, 1));
        expand.finish(previous.data());
        const std::size_t take = std::min<std::size_t>(length - done, 32);
        std::memcpy(out.data() + done, previous.data(), take);
        done += take;
    }
    return out;
}

std::expected<SecretBytes, std::string> scrypt(
    Bytes password,
    Bytes salt,
    const ScryptParams& params,
    std::size_t length)
{
    if (params.log_n >= 40 || params.r == 0 || params.p == 0 || params.r > (1U << 20) || params.p > 16)
    {
        return std::unexpected(std::string("scrypt: invalid parameters"));
    }
    const std::uint64_t n = std::uint64_t{1} << params.log_n;
    const std::size_t block = 128 * static_cast<std::size_t>(params.r);
    if (n > std::numeric_limits<std::size_t>::max() / block)
    {
        return std::unexpected(std::string("scrypt: invalid parameters"));
    }
    auto b = SecretBytes::try_allocate(block * params.p);
    auto v = SecretBytes::try_allocate(block * n);
    auto scratch = SecretBytes::try_allocate(block);
    if (!b || !v || !scratch)
    {
        return std::unexpected(std::string("scrypt: out of memory"));
    }
    pbkdf2_once(password, salt, b->bytes());
    for (std::uint32_t i = 0; i < params.p; ++i)
    {
        ro_mix(b->data() + i * block, params.r, n, v->data(), scratch->data());
    }
    SecretBytes out(length);
    pbkdf2_once(password, b->bytes(), out.bytes());
    return out;
}

std::expected<SecretBytes, std::string> argon2id(
    Bytes password,
    Bytes salt,
    const Argon2Params& params,
    std::size_t length)
{
    SecretBytes out(length);
    const int status = argon2id_hash_raw(
        params.passes,
        params.memory_kib,
        params.lanes,
        password.data(),
        password.size(),
        salt.data(),
        salt.size(),
        out.data(),
        out.size());
    if (status != ARGON2_OK)
    {
        return std::unexpected(std::string(argon2_error_message(status)));
    }
    return out;
}

} // namespace keldmark_lib::vault::crypto
