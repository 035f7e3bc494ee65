#pragma once

// Zeroing memory that held a secret before it is released: a password of a
// bridge call, the bridge's secret, a cookie. `WipedJson` is a JSON value
// whose every allocation (the strings, the parser's own buffer, the nodes)
// is zeroed when freed, for parsing text that may carry a secret.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace common::secret_wipe
{

// Zeroes the bytes in a way the compiler cannot leave out.
void wipe_bytes(void* data, std::size_t size);

// Zeroes this much of the stack below the caller: what the frames of the
// calls it made left there (a read buffer, a serializer's) once they returned.
inline constexpr std::size_t STACK_WIPE_BYTES = 64 * 1024;
[[gnu::noinline]] void wipe_stack();

// Zeroes the whole buffer of `text`, not just its current size, and empties it.
void wipe_string(std::string& text);

// Zeroes every string of `value`, the object keys among them, in place; the
// value keeps its shape (strings of zero bytes) until it is released.
void wipe_json(nlohmann::json& value);
void wipe_json(nlohmann::ordered_json& value);

template <class T>
struct WipingAllocator
{
    using value_type = T;

    WipingAllocator() noexcept = default;

    template <class U>
    WipingAllocator(const WipingAllocator<U>& /*other*/) noexcept
    {}

    T* allocate(std::size_t count)
    {
        return std::allocator<T>{}.allocate(count);
    }

    void deallocate(T* data, std::size_t count) noexcept
    {
        wipe_bytes(data, count * sizeof(T));
        std::allocator<T>{}.deallocate(data, count);
    }

    template <class U>
    bool operator==(const WipingAllocator<U>& /*other*/) const noexcept
    {
        return true;
    }
};

using WipedString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

using WipedJson = nlohmann::
    basic_json<std::map, std::vector, WipedString, bool, std::int64_t, std::uint64_t, double, WipingAllocator>;

// The text of `value`, written in memory that is zeroed when freed (the
// serializer's own buffer too); then every string of `value` is zeroed.
[[nodiscard]] WipedString to_wiped_text(nlohmann::ordered_json& value);

// Appends the text of `value` to `out`, the serializer's own buffers kept in
// memory that is zeroed when freed; `value` is left as it is. Throws what the
// serializer throws (a text that is not UTF-8), `out` then holding a part.
void append_wiped_text(WipedString& out, const nlohmann::ordered_json& value);

} // namespace common::secret_wipe
