// The profile import over a picked file's text: any bytes read as the tree,
// then converted by the form the root names. A tile label lookup that knows
// every code gives the favourites' path its label branch.

#include "ruzad_ived/profile_import/profile_import.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ruzad_ived::profile_import::TileLabels labels = [](std::string_view code) -> std::optional<std::string> {
        return code.size() % 2 == 0 ? std::optional<std::string>(" место ") : std::nullopt;
    };
    (void)ruzad_ived::profile_import::import_profile(text, 1893456000000, labels);
    return 0;
}
