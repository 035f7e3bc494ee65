#pragma once

// Buffers for secret material: master passwords, derived keys and decrypted
// vault state. They live in guarded memory (locked pages between guard pages)
// and are wiped when they are released, so a secret never lingers in freed
// memory or reaches swap.
//
// Thread: any; a buffer belongs to one owner at a time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace keldmark_lib::vault::secret
{

// Readies the crypto library once; every function here calls it.
void ensure_crypto_ready();

// A fixed-size secret buffer. Move-only; copies are made only by `clone`.
class SecretBytes
{
public:
    SecretBytes() = default;
    // Zero-filled. Allocation failure ends the process: there is no safe
    // fallback to ordinary memory.
    explicit SecretBytes(std::size_t size);
    ~SecretBytes();

    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // None when the memory cannot be had (large work buffers).
    [[nodiscard]] static std::optional<SecretBytes> try_allocate(std::size_t size);

    [[nodiscard]] static SecretBytes copy_of(std::span<const std::uint8_t> bytes);
    [[nodiscard]] static SecretBytes copy_of(std::string_view text);

    [[nodiscard]] SecretBytes clone() const;

    [[nodiscard]] std::uint8_t* data()
    {
        return data_;
    }

    [[nodiscard]] const std::uint8_t* data() const
    {
        return data_;
    }

    [[nodiscard]] std::size_t size() const
    {
        return size_;
    }

    [[nodiscard]] bool empty() const
    {
        return size_ == 0;
    }

    [[nodiscard]] std::span<std::uint8_t> bytes()
    {
        return {data_, size_};
    }

    [[nodiscard]] std::span<const std::uint8_t> bytes() const
    {
        return {data_, size_};
    }

    [[nodiscard]] std::string_view text() const
    {
        return {reinterpret_cast<const char*>(data_), size_};
    }

    // The first `size` bytes stay; the rest is wiped. Never grows.
    void shrink_to(std::size_t size);

    // Constant-time comparison of equal sizes; different sizes are unequal.
    [[nodiscard]] bool equals(std::span<const std::uint8_t> other) const;

private:
    void release();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Zeroes memory that held a secret outside a `SecretBytes` (a password string
// handed in by a caller), in a way the compiler may not drop.
void wipe(void* data, std::size_t size);

} // namespace keldmark_lib::vault::secret
