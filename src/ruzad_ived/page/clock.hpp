#pragma once

// The game server's time of day, read from the script of the button frame
// ("ch/but.php"), which builds the server date with "new Date(...)".

#include <cstdint>
#include <optional>
#include <string_view>

namespace ruzad_ived::page::clock
{

struct ServerTime
{
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;

    friend bool operator==(const ServerTime&, const ServerTime&) = default;
};

// The hour, minute and second arguments of the first "new Date(" call;
// milliseconds are ignored. Pure.
[[nodiscard]] std::optional<ServerTime> parse_server_clock(std::string_view frame);

} // namespace ruzad_ived::page::clock
