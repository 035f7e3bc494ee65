// The bodies of refused replies as received: the boss sightings service's
// and the mine map service's, each read for its "error" text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rozuz_ovezoz/plugins/boss_sightings/report.hpp"
#include "rozuz_ovezoz/plugins/mines/service.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)rozuz_ovezoz::plugins::boss_sightings::refusal_reason(422, bytes);
    (void)rozuz_ovezoz::plugins::mines::service::reply_text(404, bytes);
    return 0;
}
