#pragma once

// A secret text (a game, flash or proxy password) kept in guarded memory: locked
// pages between guard pages, wiped when released, so a cached password never
// lingers in freed memory or reaches swap. Copies are deep; the text never
// has a stream or format form, so it cannot slip into a log line.
//
// Thread: any; a value belongs to one owner at a time.

#include <cstddef>
#include <string>
#include <string_view>

namespace common::guarded_text
{

class GuardedText
{
public:
    GuardedText() = default;
    GuardedText(std::string_view text);

    GuardedText(const char* text)
        : GuardedText(std::string_view(text))
    {}

    GuardedText(const std::string& text)
        : GuardedText(std::string_view(text))
    {}

    ~GuardedText();

    GuardedText(const GuardedText& other);
    GuardedText& operator=(const GuardedText& other);
    GuardedText(GuardedText&& other) noexcept;
    GuardedText& operator=(GuardedText&& other) noexcept;

    [[nodiscard]] std::string_view view() const
    {
        return {data_ == nullptr ? "" : data_, size_};
    }

    // The text with a terminating zero, for a C interface that copies it.
    [[nodiscard]] const char* c_str() const
    {
        return data_ == nullptr ? "" : data_;
    }

    [[nodiscard]] bool empty() const
    {
        return size_ == 0;
    }

    // Constant time for equal sizes.
    [[nodiscard]] bool operator==(const GuardedText& other) const;

private:
    void release() noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace common::guarded_text
