#pragma once

// SipHash-1-3 with both keys zero, fed in pieces. The cache file names and
// the battle page fingerprints are made with it; both must stay stable
// across versions, so the function never changes.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace common
{

class SipHash13
{
public:
    void write(std::string_view bytes);
    [[nodiscard]] std::uint64_t finish();

private:
    void round();
    void compress(std::uint64_t word);

    // The key is zero, so each word starts as the bare initialisation constant.
    std::uint64_t v0_ = 0x736f6d6570736575ULL;
    std::uint64_t v1_ = 0x646f72616e646f6dULL;
    std::uint64_t v2_ = 0x6c7967656e657261ULL;
    std::uint64_t v3_ = 0x7465646279746573ULL;
    std::uint64_t word_ = 0;
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;
};

[[nodiscard]] std::uint64_t siphash13(std::string_view bytes);

} // namespace common
