// The chat history commands' argument readers (cursor, search filter,
// anchor) on any UTF-8 text the front end could hand over as JSON; what reads
// is written back and must read again to the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/record_reader.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/plugins/chat/history_records.hpp"

namespace records = ruzad_ived::plugins::chat::history_records;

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
    if (const auto cursor = records::read_history_cursor(*value))
    {
        const auto again =
            records::read_history_cursor(nlohmann::json::parse(records::history_cursor_to_json(*cursor).dump()));
        if (!again || *again != *cursor)
        {
            std::abort();
        }
    }
    (void)records::read_search_query(*value);
    (void)records::read_history_anchor(*value);
    return 0;
}
