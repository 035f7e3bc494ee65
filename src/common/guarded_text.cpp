/*
 * Keeps a text in memory from libsodium's guarded allocator, one allocation per non-empty object.
 * An empty text owns nothing: its pointer is null and its size zero, and the copy, move, compare
 * and release paths all rely on that pairing. Failure to start libsodium or to allocate ends the
 * process.
 */
#include "common/guarded_text.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <sodium.h>

namespace common::guarded_text
{

namespace
{

// Runs before the first allocation; call_once lets several threads arrive here together. A
// negative result is failure, while a positive one means the library was already initialised.
void ensure_ready()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
        {
            std::abort();
        }
    });
}

char* guarded_copy(std::string_view text)
{
    if (text.empty())
    {
        return nullptr;
    }
    ensure_ready();
    // One more byte for the terminator a C interface wants.
    auto* memory = static_cast<char*>(sodium_malloc(text.size() + 1));
    if (memory == nullptr)
    {
        // No fallback to ordinary memory for a secret.
        std::abort();
    }
    std::memcpy(memory, text.data(), text.size());
    memory[text.size()] = '\0';
    return memory;
}

} // namespace

GuardedText::GuardedText(std::string_view text)
    : data_(guarded_copy(text))
    , size_(text.size())
{}

GuardedText::~GuardedText()
{
    release();
}

GuardedText::GuardedText(const GuardedText& other)
    : data_(guarded_copy(other.view()))
    , size_(other.size_)
{}

GuardedText& GuardedText::operator=(const GuardedText& other)
{
    if (this != &other)
    {
        // The copy is complete before the move assignment releases the old text.
        GuardedText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

GuardedText::GuardedText(GuardedText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
{}

GuardedText& GuardedText::operator=(GuardedText&& other) noexcept
{
    // Without this test a self-move would free the buffer and leave the object empty.
    if (this != &other)
    {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool GuardedText::operator==(const GuardedText& other) const
{
    if (size_ != other.size_)
    {
        return false;
    }
    // The size test keeps the null pointers of two empty texts away from sodium_memcmp.
    return size_ == 0 || sodium_memcmp(data_, other.data_, size_) == 0;
}

void GuardedText::release() noexcept
{
    if (data_ != nullptr)
    {
        // sodium_free wipes the allocation before unmapping it.
        sodium_free(data_);
        data_ = nullptr;
    }
    size_ = 0;
}

} // namespace common::guarded_text
