// The asan build's fuzzer for one library: every fuzz target of the library in
// one program (one link of the library instead of one per target), the target
// named by KELDMARK_FUZZ_TARGET. scripts/fuzz.sh sets it for each run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

struct FuzzTarget
{
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
    // Seed folders, ':'-separated, and the target's folder (the replay suite
    // reads them; unused here).
    const char* seeds;
    const char* home;
};

#include "fuzz_targets.inc"

int (*chosen)(const std::uint8_t*, std::size_t) = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* name = std::getenv("KELDMARK_FUZZ_TARGET");
    for (const FuzzTarget& target : FUZZ_TARGETS)
    {
        if (name != nullptr && std::strcmp(name, target.name) == 0)
        {
            chosen = target.run;
        }
    }
    if (chosen == nullptr)
    {
        std::fprintf(stderr, "KELDMARK_FUZZ_TARGET names none of this program's fuzz targets\n");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return chosen(data, size);
}
