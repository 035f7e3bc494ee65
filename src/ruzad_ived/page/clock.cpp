/*
 * Takes the time out of the first "new Date(" in a script by cutting its arguments at commas,
 * without running anything; a missing, unreadable or out-of-range part gives no time at all.
 */
#include "ruzad_ived/page/clock.hpp"

#include <array>

#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::clock
{

std::optional<ServerTime> parse_server_clock(std::string_view frame)
{
    constexpr std::string_view CALL = "new Date(";
    const auto at = frame.find(CALL);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::string_view args = frame.substr(at + CALL.size());
    const auto close = args.find(')');
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    args = args.substr(0, close);

    // Year, month and day are skipped unread.
    for (int skipped = 0; skipped < 3; ++skipped)
    {
        const auto comma = args.find(',');
        if (comma == std::string_view::npos)
        {
            return std::nullopt;
        }
        args.remove_prefix(comma + 1);
    }
    // Filled in the order hour, minute, second: "new Date(1,2,3,14,5,9)" gives 14, 5 and 9.
    std::array<std::uint8_t, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        const auto comma = args.find(',');
        const auto piece = page::text::trim(args.substr(0, comma));
        const auto n = page::json_fields::parse_plus_decimal(piece, UINT8_MAX);
        if (!n)
        {
            return std::nullopt;
        }
        parts[i] = static_cast<std::uint8_t>(*n);
        if (comma == std::string_view::npos)
        {
            // No comma means this was the last argument, which is enough only when it is the
            // seconds.
            if (i + 1 < parts.size())
            {
                return std::nullopt;
            }
            break;
        }
        args.remove_prefix(comma + 1);
    }
    // The parts are unsigned, so upper limits suffice. A leap second of 60 is refused.
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
    {
        return std::nullopt;
    }
    return ServerTime{.hour = parts[0], .minute = parts[1], .second = parts[2]};
}

} // namespace ruzad_ived::page::clock
