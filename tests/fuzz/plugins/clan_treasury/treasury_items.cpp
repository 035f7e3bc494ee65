// The clan treasury item lists the front end hands over as JSON (a set to
// take or give, the set a recording extends): what reads is written back and
// must read again to the same list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/record_reader.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/plugins/clan_treasury/clan_treasury.hpp"

namespace ct = ruzad_ived::plugins::clan_treasury;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!common::utf8::is_valid(text))
    {
        return 0;
    }
    const auto value = common::record_reader::parse_strict(text);
    if (!value)
    {
        return 0;
    }
    if (const auto items = ct::read_recorded_items(*value))
    {
        nlohmann::json written = nlohmann::json::array();
        for (const auto& item : *items)
        {
            written.push_back(nlohmann::json::parse(ct::recorded_item_json(item).dump()));
        }
        const auto again = ct::read_recorded_items(written);
        if (!again || *again != *items)
        {
            std::abort();
        }
    }
    (void)ct::read_append_target(*value);
    return 0;
}
