// An action sequence in its JSON form, as the development command hands it
// over: read within its limits, and every accepted step described.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/sequences/records.hpp"
#include "ruzad_ived/plugins/sequences/texts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded())
    {
        return 0;
    }
    const auto read = ruzad_ived::plugins::sequences::records::read_action_sequence(value);
    if (!read)
    {
        return 0;
    }
    for (std::size_t i = 0; i < read->steps.size(); ++i)
    {
        (void)ruzad_ived::plugins::sequences::texts::describe_command_step(read->steps[i]);
        (void)ruzad_ived::plugins::sequences::records::next_step_touches_page(read->steps, i);
    }
    return 0;
}
