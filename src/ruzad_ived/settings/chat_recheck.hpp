#pragma once

// The global chat's back-off after the chat service refused to recheck the
// character's own user record.
//
// Thread: whoever owns the connection state; pure apart from that state.

#include <cstdint>
#include <optional>
#include <string>

namespace ruzad_ived::settings::chat_recheck
{

struct Clan
{
    std::string name;
    std::string sign;

    bool operator==(const Clan&) const = default;
};

// The global chat's user record.
struct Player
{
    std::string nick;
    std::uint32_t level = 0;
    std::string align;
    std::optional<Clan> clan;
    std::string role;

    bool operator==(const Player&) const = default;
};

// The members of the global chat connection state that a refused recheck touches.
struct RecheckState
{
    std::optional<Player> confirmed_player; // as the service last confirmed it
    std::uint64_t not_before_ms = 0;        // earliest next recheck, on the connection's clock
};

// Forgets the confirmed player and moves the not-before time to
// now + delay (saturating at the top of 64 bits), never earlier than it was.
void defer_chat_recheck(RecheckState& state, std::uint64_t delay_secs, std::uint64_t now_ms);

} // namespace ruzad_ived::settings::chat_recheck
