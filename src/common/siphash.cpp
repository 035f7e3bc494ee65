#include "common/siphash.hpp"

#include <bit>

namespace common
{

void SipHash13::write(std::string_view bytes)
{
    for (const unsigned char c : bytes)
    {
        word_ |= static_cast<std::uint64_t>(c) << (8 * filled_);
        ++length_;
        if (++filled_ == 8)
        {
            compress(word_);
            word_ = 0;
            filled_ = 0;
        }
    }
}

std::uint64_t SipHash13::finish()
{
    compress(word_ | (static_cast<std::uint64_t>(length_ & 0xFF) << 56));
    v2_ ^= 0xFF;
    for (int i = 0; i < 3; ++i)
    {
        round();
    }
    return v0_ ^ v1_ ^ v2_ ^ v3_;
}

void SipHash13::round()
{
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
}

void SipHash13::compress(std::uint64_t word)
{
    v3_ ^= word;
    round();
    v0_ ^= word;
}

std::uint64_t siphash13(std::string_view bytes)
{
    SipHash13 hash;
    hash.write(bytes);
    return hash.finish();
}

} // namespace common
