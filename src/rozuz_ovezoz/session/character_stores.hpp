#pragma once

// What the stores that follow the active character besides its settings
// share: the key of the session's character, which names their files, and
// the ports they load with. Each feature loads its own (the gathering
// session, the craft stores); activation calls them for the character of
// the session's cookie, and without a key they are emptied and belong to no
// file.
//
// Thread: any.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"

namespace rozuz_ovezoz::session::character_stores
{

// Longer gathering and craft files are not read (and not written over).
inline constexpr std::size_t RECORD_FILE_CAP = 16777216;

// The key of the session's character: the first "VazidOdez" cookie of the
// live jar, when it is letters and digits only.
[[nodiscard]] std::optional<rozuz_ovezoz::records::character_key::CharacterKey> current_puid(
    proxy_state::ProxyState& state);

// What loading the stores uses: the session's jar (for the character's key),
// the storage health reporter and the sink the stores' events go to.
struct StorePorts
{
    proxy_state::SharedProxyState proxy_state;
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health;
    events::event_sink::SharedEventSink sink;
};

} // namespace rozuz_ovezoz::session::character_stores
