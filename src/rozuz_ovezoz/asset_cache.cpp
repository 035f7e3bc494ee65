/*
 * Names the files of the on-disk asset cache and clears out folders of other formats. A URL is
 * hashed to 64 bits and the hash, in hex, becomes the file name inside the current format's
 * folder. The sweep walks the base folder and removes whatever does not carry the current folder's
 * name.
 */
#include "rozuz_ovezoz/asset_cache.hpp"

#include <array>
#include <bit>
#include <system_error>

#include <fmt/format.h>

#include "common/log.hpp"

namespace rozuz_ovezoz::asset_cache
{

namespace fs = std::filesystem;

namespace
{

// The four running words of the hash. File names on disk depend on every constant and rotation
// here, so a change would leave files cached earlier under names that are no longer looked up.
struct SipState
{
    // The key is zero, so each word is the bare initialisation constant.
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    void round()
    {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void compress(std::uint64_t word)
    {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

std::uint64_t siphash13(std::string_view bytes)
{
    SipState state;
    std::uint64_t word = 0;
    std::size_t filled = 0;
    // Bytes fill each word from the low end by shifting, so the result does not depend on the
    // machine's byte order.
    for (unsigned char c : bytes)
    {
        word |= static_cast<std::uint64_t>(c) << (8 * filled);
        if (++filled == 8)
        {
            state.compress(word);
            word = 0;
            filled = 0;
        }
    }
    // The last word holds the 0 to 7 leftover bytes and, in its top byte, the length modulo 256. A
    // URL of 10 characters arrives as 11 bytes: 8 go into the first word, 3 remain, and 11 goes on
    // top.
    word |= static_cast<std::uint64_t>(bytes.size() & 0xFF) << 56;
    state.compress(word);
    state.v2 ^= 0xFF;
    for (int i = 0; i < 3; ++i)
    {
        state.round();
    }
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

} // namespace

fs::path current_folder(const fs::path& data)
{
    return data / BASE_FOLDER / fmt::format("v{}", CACHE_FORMAT);
}

std::uint64_t url_hash(std::string_view url)
{
    std::string bytes(url);
    bytes.push_back(static_cast<char>(0xFF));
    return siphash13(bytes);
}

fs::path asset_cache_key(const fs::path& folder, std::string_view url)
{
    return folder / fmt::format("{:016x}.bin", url_hash(url));
}

void sweep_asset_cache(const fs::path& base, const fs::path& current)
{
    std::error_code error;
    fs::directory_iterator it(base, error);
    if (error)
    {
        if (error != std::errc::no_such_file_or_directory)
        {
            common::log::warn(LOG_TARGET, "asset cache: listing {} failed: {}", base.string(), error.message());
        }
        return;
    }
    for (fs::directory_iterator end; it != end; it.increment(error))
    {
        if (error)
        {
            common::log::warn(LOG_TARGET, "asset cache: listing {} failed: {}", base.string(), error.message());
            return;
        }
        const fs::path entry = it->path();
        // Only the last path component is compared, so `current` must be a direct child of `base`.
        if (entry.filename() == current.filename())
        {
            continue;
        }
        // A separate error code, since a failed removal must not look like a failed listing to the
        // loop, which gives up on one.
        std::error_code removed;
        fs::remove_all(entry, removed);
        if (removed)
        {
            common::log::warn(LOG_TARGET, "asset cache: removing {} failed: {}", entry.string(), removed.message());
            continue;
        }
        common::log::info(LOG_TARGET, "asset cache: removed superseded {}", entry.string());
    }
}

} // namespace rozuz_ovezoz::asset_cache
