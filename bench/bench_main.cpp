// The benchmarks' entry: the allocator is set as the client sets it at its
// start, so a row measures the client's own buffers as they behave in it.
#include <benchmark/benchmark.h>

#include "platform/system/allocator.hpp"

int main(int argc, char** argv)
{
    platform::system::allocator::configure_allocator();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
