#pragma once

// A scan of the whole memory of the test's own process for a secret: each
// copy found, whether it lies in guarded memory (locked pages, or the end of
// a guarded allocation before its guard page) or anywhere else, and where.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace test_support::memory_scan
{

namespace detail
{

struct Region
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool readable = false;
    std::size_t rss_kb = 0;
    std::size_t locked_kb = 0;
    std::string name;
};

// The mappings with their resident and locked sizes, from /proc/self/smaps.
inline std::vector<Region> regions()
{
    std::vector<Region> out;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line))
    {
        Region region;
        char perms[5] = {};
        int name_at = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %*s %n", &region.start, &region.end, perms, &name_at) >= 3 &&
            line.find(" kB") == std::string::npos)
        {
            region.readable = perms[0] == 'r';
            if (name_at > 0 && static_cast<std::size_t>(name_at) < line.size())
            {
                region.name = line.substr(static_cast<std::size_t>(name_at));
            }
            out.push_back(std::move(region));
            continue;
        }
        std::size_t kb = 0;
        if (!out.empty() && std::sscanf(line.c_str(), "Rss: %zu kB", &kb) == 1)
        {
            out.back().rss_kb = kb;
        }
        else if (!out.empty() && std::sscanf(line.c_str(), "Locked: %zu kB", &kb) == 1)
        {
            out.back().locked_kb = kb;
        }
    }
    return out;
}

#if defined(KELDMARK_TEST_ASAN)
// AddressSanitizer's shadow of the memory, not the memory itself.
constexpr std::uintptr_t SHADOW_START = 0x00007fff8000;
constexpr std::uintptr_t SHADOW_END = 0x10007fff8000;
#else
constexpr std::uintptr_t SHADOW_START = 0;
constexpr std::uintptr_t SHADOW_END = 0;
#endif

} // namespace detail

// Where each copy of `needle` lies: in guarded memory (locked pages, as the
// guarded allocations are) or anywhere else.
struct Census
{
    std::size_t guarded = 0;
    std::size_t plain = 0;
    std::vector<std::string> places;
};

// One pass over the memory for all the needles at once: a pass takes minutes
// under the sanitizers.
inline std::vector<Census> count_copies_of(const std::vector<std::string_view>& needles)
{
    std::vector<Census> censuses(needles.size());
    const auto all = detail::regions();
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0)
    {
        ADD_FAILURE() << "cannot open /proc/self/mem";
        return censuses;
    }
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::uintptr_t CHUNK = std::uintptr_t{1} << 30;
    std::vector<unsigned char> resident(CHUNK / page);
    std::size_t longest = 0;
    for (const auto needle : needles)
    {
        longest = std::max(longest, needle.size());
    }
    std::vector<char> buffer(page + longest);
    for (const detail::Region& region : all)
    {
        if (!region.readable || region.rss_kb == 0 ||
            (region.start >= detail::SHADOW_START && region.end <= detail::SHADOW_END))
        {
            continue;
        }
        // A guarded allocation ends where its guard page begins (the text,
        // then its terminating zero); its pages may also be locked.
        const auto next =
            std::find_if(all.begin(), all.end(), [&](const detail::Region& r) { return r.start == region.end; });
        const bool guard_after = next != all.end() && !next->readable;
        for (std::uintptr_t chunk = region.start; chunk < region.end; chunk += CHUNK)
        {
            const std::uintptr_t chunk_end = std::min(region.end, chunk + CHUNK);
            // Only the pages that are there: the sanitizers reserve terabytes.
            if (::mincore(reinterpret_cast<void*>(chunk), chunk_end - chunk, resident.data()) != 0)
            {
                std::fill(resident.begin(), resident.end(), 1);
            }
            for (std::uintptr_t at = chunk; at < chunk_end; at += page)
            {
                if ((resident[(at - chunk) / page] & 1) == 0)
                {
                    continue;
                }
                // The page and the start of the next one, for a copy across the edge.
                const std::size_t want = std::min<std::uintptr_t>(buffer.size(), region.end - at);
                const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(at));
                if (got <= 0)
                {
                    continue;
                }
                const std::string_view text(buffer.data(), static_cast<std::size_t>(got));
                for (std::size_t n = 0; n < needles.size(); ++n)
                {
                    const std::string_view needle = needles[n];
                    Census& census = censuses[n];
                    const auto own = reinterpret_cast<std::uintptr_t>(needle.data());
                    for (std::size_t found = text.find(needle); found != std::string_view::npos && found < page;
                         found = text.find(needle, found + 1))
                    {
                        if (at + found == own)
                        {
                            continue;
                        }
                        const bool guarded =
                            region.locked_kb > 0 || (guard_after && at + found + needle.size() + 1 == region.end);
                        (guarded ? census.guarded : census.plain) += 1;
                        std::string around;
                        for (std::size_t k = found >= 48 ? found - 48 : 0; k < found; ++k)
                        {
                            const char c = text[k];
                            around.push_back(c >= 0x20 && c < 0x7f ? c : '.');
                        }
                        std::string following;
                        for (std::size_t k = found + needle.size(); k < text.size() && k < found + needle.size() + 24;
                             ++k)
                        {
                            const char c = text[k];
                            following.push_back(c >= 0x20 && c < 0x7f ? c : '.');
                        }
                        census.places.push_back(fmt::format(
                            "{:#x} in {:#x}-{:#x} {}{} after \"{}\", before \"{}\"",
                            at + found,
                            region.start,
                            region.end,
                            region.name.empty() ? "[anonymous]" : region.name,
                            guarded ? " (guarded)" : "",
                            around,
                            following));
                    }
                }
            }
        }
    }
    ::close(mem);
    return censuses;
}

inline Census count_copies(std::string_view needle)
{
    return std::move(count_copies_of({needle}).front());
}

inline std::string places(const Census& census)
{
    std::string out;
    for (const auto& place : census.places)
    {
        out += "\n  " + place;
    }
    return out;
}

} // namespace test_support::memory_scan
