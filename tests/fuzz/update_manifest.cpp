// An update host's manifest as received, read as the update check reads it
// and its value written back the way the check's answer carries it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/update/updater.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace up = keldmark_lib::update::updater;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto manifest = up::read_manifest(bytes))
    {
        // gcc ignores a (void) cast on a warn_unused_result call.
        [[maybe_unused]] const auto reparsed =
            nlohmann::ordered_json::parse(manifest->raw.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        (void)up::compare_versions(manifest->version, "1.1.9");
    }
    return 0;
}
