/*
 * Wraps libsodium's guarded allocations in a move-only owner, so a buffer is freed exactly once,
 * by whichever object holds the pointer last. Each way of obtaining memory first readies the
 * library, then hands out zeroed bytes. Copies go through the span overload of `copy_of`, which
 * `clone` and the text overload both reuse.
 */
#include "app/vault/secret.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

#include <sodium.h>

#include "common/secret_wipe.hpp"

namespace keldmark_lib::vault::secret
{

void ensure_crypto_ready()
{
    // A function-local static is initialised once even when threads race here; later calls find it
    // done. `sodium_init` returns 1 when already initialised, so only a negative result is a
    // failure.
    static const bool ready = [] {
        if (sodium_init() < 0)
        {
            std::abort();
        }
        return true;
    }();
    (void)ready;
}

SecretBytes::SecretBytes(std::size_t size)
{
    ensure_crypto_ready();
    if (size == 0)
    {
        return;
    }
    void* memory = sodium_malloc(size);
    if (memory == nullptr)
    {
        std::abort();
    }
    // `sodium_malloc` fills new memory with a non-zero pattern, so the promised zeroes have to be
    // written here.
    std::memset(memory, 0, size);
    data_ = static_cast<std::uint8_t*>(memory);
    size_ = size;
}

SecretBytes::~SecretBytes()
{
    release();
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
{}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    // Without this test a self-move would free the buffer and then keep nothing.
    if (this != &other)
    {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

std::optional<SecretBytes> SecretBytes::try_allocate(std::size_t size)
{
    ensure_crypto_ready();
    SecretBytes out;
    if (size == 0)
    {
        return out;
    }
    void* memory = sodium_malloc(size);
    if (memory == nullptr)
    {
        return std::nullopt;
    }
    std::memset(memory, 0, size);
    out.data_ = static_cast<std::uint8_t*>(memory);
    out.size_ = size;
    return out;
}

SecretBytes SecretBytes::copy_of(std::span<const std::uint8_t> bytes)
{
    SecretBytes out(bytes.size());
    if (!bytes.empty())
    {
        std::memcpy(out.data_, bytes.data(), bytes.size());
    }
    return out;
}

SecretBytes SecretBytes::copy_of(std::string_view text)
{
    return copy_of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

SecretBytes SecretBytes::clone() const
{
    return copy_of(bytes());
}

void SecretBytes::shrink_to(std::size_t size)
{
    if (size < size_)
    {
        // The tail is wiped at once because `size_` no longer covers it afterwards; the allocation
        // itself keeps its full length.
        sodium_memzero(data_ + size, size_ - size);
        size_ = size;
    }
}

bool SecretBytes::equals(std::span<const std::uint8_t> other) const
{
    if (other.size() != size_)
    {
        return false;
    }
    // Two empty buffers are equal without handing null pointers to the comparison.
    return size_ == 0 || sodium_memcmp(data_, other.data(), size_) == 0;
}

void SecretBytes::release()
{
    if (data_ != nullptr)
    {
        // sodium_free wipes the whole allocation before unmapping it; the size
        // may have shrunk, so nothing here relies on `size_`.
        sodium_free(data_);
        data_ = nullptr;
        size_ = 0;
    }
}

void wipe(void* data, std::size_t size)
{
    common::secret_wipe::wipe_bytes(data, size);
}

} // namespace keldmark_lib::vault::secret
