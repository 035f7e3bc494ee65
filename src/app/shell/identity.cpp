#include "app/shell/identity.hpp"

#include <array>

#include <fmt/format.h>
#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "common/debug_text.hpp"
#include "ruzad_ived/page/names.hpp"

namespace keldmark_lib::shell::identity
{

std::string debug_text(const LaunchIdentity& identity)
{
    // Qualified: an unqualified quoted() on a std::string also finds std::quoted.
    namespace dt = common::debug_text;
    if (const auto* found = std::get_if<Found>(&identity))
    {
        return dt::record("Found", {{"id", dt::quoted(found->id)}, {"nick", dt::quoted(found->nick)}});
    }
    return dt::record("Unknown", {{"nick", dt::quoted(std::get<Unknown>(identity).nick)}});
}

std::optional<std::string> character_argument(std::span<const std::string> arguments)
{
    std::optional<std::string> value;
    const std::string prefix = fmt::format("{}=", CHARACTER_ARGUMENT);
    // Blanks alone name no one; a name keeps its blanks, as given.
    auto take = [&value](std::string_view given) {
        value = trim(given).empty() ? std::nullopt : std::optional<std::string>(given);
    };
    for (std::size_t i = 1; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        if (argument == CHARACTER_ARGUMENT)
        {
            if (i + 1 < arguments.size())
            {
                take(arguments[++i]);
            }
        }
        else if (argument.starts_with(prefix))
        {
            take(std::string_view(argument).substr(prefix.size()));
        }
    }
    return value;
}

LaunchIdentity resolve_launch_identity(std::string_view value, std::span<const RosterEntry> roster)
{
    const std::string wanted = ruzad_ived::page::names::lower_case(trim(value));
    for (const auto& entry : roster)
    {
        if (ruzad_ived::page::names::lower_case(trim(entry.nick)) == wanted)
        {
            return Found{.id = entry.id, .nick = entry.nick};
        }
    }
    return Unknown{.nick = std::string(value)};
}

std::optional<std::string> grouping_nick(const std::optional<LaunchIdentity>& identity)
{
    if (identity)
    {
        if (const auto* found = std::get_if<Found>(&*identity))
        {
            return found->nick;
        }
    }
    return std::nullopt;
}

std::string character_app_id(std::string_view identifier, std::string_view name)
{
    const std::string key = ruzad_ived::page::names::lower_case(trim(name));
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(key.data()), key.size());
    std::string hex;
    for (std::size_t i = 0; i < 8; ++i)
    {
        hex += fmt::format("{:02x}", digest[i]);
    }
    return fmt::format("{}.c{}", identifier, hex);
}

std::string window_title(const std::optional<std::string>& name)
{
    return name ? fmt::format("{} \u2014 {}", *name, PRODUCT_NAME) : std::string(PRODUCT_NAME);
}

std::string window_class(std::string_view identifier, const std::optional<std::string>& nick)
{
    return nick ? character_app_id(identifier, *nick) : std::string(identifier);
}

std::string trim(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length)
    {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
        {
            break;
        }
        begin = next;
    }
    int32_t end = length;
    while (end > begin)
    {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
        {
            break;
        }
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

} // namespace keldmark_lib::shell::identity
