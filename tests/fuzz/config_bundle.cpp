// A character-config file as the user picks it: read, its sections named,
// and an accepted bundle written back and read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruzad_ived/settings/bundles.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace bundles = ruzad_ived::settings::bundles;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)bundles::bundle_has_no_tiles(text);
    auto read = bundles::read_config_bundle(text);
    if (!read)
    {
        return 0;
    }
    (void)bundles::player_section_names(read->bundle.settings);
    // What the reader accepted and the writer wrote, the reader takes again.
    if (auto written = bundles::write_config_bundle(read->bundle))
    {
        auto again = bundles::read_config_bundle(*written);
        if (!again || again->bundle != read->bundle)
        {
            std::abort();
        }
    }
    return 0;
}
