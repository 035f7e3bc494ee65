// The mine page as fetched.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ruzad_ived/plugins/movement/mine/parser.hpp"

// Hands the fuzzer's input unchanged to the mine page parser and drops the result, so a run fails
// only by crashing, hanging or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)ruzad_ived::plugins::movement::mine::parser::parse_mine_page(bytes);
    return 0;
}
