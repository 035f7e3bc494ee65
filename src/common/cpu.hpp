#pragma once

// What the processor runs beyond the plain x86-64 the build targets, for the
// byte scans that take wider blocks where they can. Asked once per process;
// any thread.

namespace common::cpu
{

// The blocks a byte scan can take, narrowest first.
enum class Vectors
{
    None, // one byte at a time
    Sse2, // sixteen bytes
    Avx2, // thirty-two bytes
};

// Inline: the text searches ask at every call, and the answer is one load.
[[nodiscard]] inline bool has_avx2() noexcept
{
#if defined(__x86_64__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// The widest blocks this build runs on this processor.
[[nodiscard]] inline Vectors widest_vectors() noexcept
{
    if (has_avx2())
    {
        return Vectors::Avx2;
    }
#if defined(__SSE2__)
    return Vectors::Sse2;
#else
    return Vectors::None;
#endif
}

} // namespace common::cpu
