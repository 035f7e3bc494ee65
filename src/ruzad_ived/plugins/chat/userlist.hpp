#pragma once

// The game's user list page ("ch.php?lo=1"): the players who stand in the
// character's location. The page carries a bold location header with its
// bracketed count, an overall count after "Всего", and a script array after
// "ChatListU" whose strings are the players, nine ":"-separated fields each.
//
// Thread: any; pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::chat::userlist
{

// The longest page read; a longer one is cut there.
inline constexpr std::size_t PAGE_LIMIT = 1024 * 1024;
// The most players read from one page; later entries are left out.
inline constexpr std::size_t USERS_LIMIT = 2000;
inline constexpr std::size_t ENTRY_FIELDS = 9;

struct ClanSign
{
    std::string sign; // never empty
    std::string name;
    std::optional<std::string> role;
    bool operator==(const ClanSign&) const = default;
};

struct Faction
{
    std::string img; // never empty
    std::string name;
    bool operator==(const Faction&) const = default;
};

struct ChatUser
{
    std::string login;
    std::string nick;
    std::uint32_t level = 0;
    std::optional<ClanSign> clan;
    std::optional<Faction> faction;
    std::optional<std::string> muted;
    bool ignored = false;
    std::optional<std::string> trauma;
    std::uint8_t dealer = 0;
    bool invisible = false;
    bool operator==(const ChatUser&) const = default;
};

struct UserList
{
    std::vector<ChatUser> users;
    std::string location;
    std::uint32_t here = 0;
    std::uint32_t total = 0;
    // Counted in the location but not listed.
    std::uint32_t invisible = 0;
    bool operator==(const UserList&) const = default;
};

// One entry of the script array; none with fewer than nine fields.
[[nodiscard]] std::optional<ChatUser> read_user_entry(std::string_view entry);

// The roster of the page, or none when the page is no roster (neither an
// overall count nor "ChatListU").
[[nodiscard]] std::optional<UserList> read_userlist_page(std::string_view text);

// The "chat:userlist" payload: each field under its own name, the optional
// ones only when present.
[[nodiscard]] nlohmann::json userlist_json(const UserList& list);

// The listed flag of the first user whose trimmed, lower-cased nick equals
// the trimmed, lower-cased `own_nick`; none when nobody matches.
[[nodiscard]] std::optional<bool> own_invisibility(const UserList& list, std::string_view own_nick);

} // namespace ruzad_ived::plugins::chat::userlist
