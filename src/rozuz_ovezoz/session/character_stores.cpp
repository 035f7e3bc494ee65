#include "rozuz_ovezoz/session/character_stores.hpp"

#include "rozuz_ovezoz/session/post_login.hpp"

namespace rozuz_ovezoz::session::character_stores
{

std::optional<rozuz_ovezoz::records::character_key::CharacterKey> current_puid(proxy_state::ProxyState& state)
{
    auto cookie = session::post_login::character_cookie(state);
    if (!cookie)
    {
        return std::nullopt;
    }
    return rozuz_ovezoz::records::character_key::character_key(*cookie);
}

} // namespace rozuz_ovezoz::session::character_stores
