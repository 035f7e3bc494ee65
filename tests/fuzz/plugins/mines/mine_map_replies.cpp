// A mine map service reply body as received, read as every record the map
// commands read; the same bytes as a failure body and as the credentials
// argument.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/mines/service.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace service = rozuz_ovezoz::plugins::mines::service;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)service::reply_text(200, bytes);
    (void)service::reply_text(404, bytes);
    (void)service::read_session_reply(bytes);
    if (auto created = service::read_created_reply(bytes))
    {
        (void)service::created_json(*created);
    }
    if (auto info = service::read_map_info(bytes))
    {
        (void)service::map_info_json(*info);
    }
    (void)service::read_map_pull(bytes);
    if (auto summary = service::read_merge_summary(bytes))
    {
        (void)service::merge_summary_json(*summary);
    }
    const auto value = nlohmann::json::parse(bytes, nullptr, false);
    if (!value.is_discarded())
    {
        (void)service::read_map_credentials(value);
    }
    (void)service::key_fits_path(bytes);
    return 0;
}
