// The gathering readers as their bytes arrive: the first byte picks the
// reader (the alchemy look payload from the game, the memory file, a
// character's session file, the older combined file). A file that reads is
// written back and read again, which must give the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruzad_ived/plugins/gathering/look.hpp"
#include "ruzad_ived/plugins/gathering/state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace gathering = ruzad_ived::plugins::gathering;
    namespace state = gathering::state;
    if (size == 0)
    {
        return 0;
    }
    const std::uint8_t selector = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (selector % 4)
    {
        case 0:
            if (auto payload = gathering::gathering_look_payload(bytes); payload && !payload->resources.empty())
            {
                (void)gathering::build_cut_form(payload->resources.front(), 0, 0, "00000");
            }
            (void)gathering::gathering_found_text(bytes);
            break;
        case 1:
            if (auto file = state::parse_gathering_memory_file(bytes))
            {
                if (auto written = state::serialize_gathering_memory(*file))
                {
                    auto again = state::parse_gathering_memory_file(*written);
                    if (!again || state::serialize_gathering_memory(*again) != written)
                    {
                        std::abort();
                    }
                }
            }
            break;
        case 2:
            if (auto file = state::parse_gathering_session_file(bytes))
            {
                if (auto written = state::serialize_gathering_session(*file))
                {
                    auto again = state::parse_gathering_session_file(*written);
                    if (!again || state::serialize_gathering_session(*again) != written)
                    {
                        std::abort();
                    }
                }
                state::GatheringData data;
                state::replace_gathering_session(data, file->timers, file->regrown, file->log);
                (void)state::gathering_data_json<nlohmann::json>(state::convert_gathering_data(data));
            }
            break;
        default:
            (void)state::parse_legacy_gathering_file(bytes);
            break;
    }
    return 0;
}
