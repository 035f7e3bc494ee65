// Files the shell reads back, as a damaged or edited file may hold any bytes:
// the window state, a roster record read through the engine access, and a
// character's settings file as the custom-cue sweep reads it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/engine_access/engine_access.hpp"
#include "app/window/window_state.hpp"
#include "rozuz_ovezoz/events/custom_sounds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)keldmark_lib::window::window_state::parse_state(bytes);
    (void)keldmark_lib::engine_access::read_roster_record(bytes);
    (void)rozuz_ovezoz::events::custom_sounds::cues_named_in(bytes);
    return 0;
}
