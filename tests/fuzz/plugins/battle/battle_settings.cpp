// The "battle" section of a character's settings file, read as the settings
// file is (repeated members keep the last), and each of its groups alone.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace config = ruzad_ived::plugins::battle::scenario::config;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = common::record_reader::parse_lenient(text);
    if (!value)
    {
        return 0;
    }
    (void)config::read_battle_settings(&*value);
    (void)config::parse_battle_group(*value);
    (void)config::read_turn_scenario(*value, "fuzz");
    return 0;
}
