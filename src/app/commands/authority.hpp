#pragma once

// The gate of the framework's own facilities: a "plugin:<facility>|<command>"
// call passes only when the resolved table allows that command for the
// calling window, web view and origin. The application's own commands never
// meet this gate.
//
// Thread: any; the table is built once and never changed.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace keldmark_lib::commands::authority
{

struct AllowEntry
{
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = true;
};

struct CommandAuthority
{
    // Keys in byte order, "plugin:<facility>|<command>".
    std::map<std::string, std::vector<AllowEntry>, std::less<>> allowed;
    std::map<std::string, std::vector<AllowEntry>, std::less<>> denied;
    // Allowed URL patterns ("url" values) per facility.
    std::map<std::string, std::vector<nlohmann::json>, std::less<>> global_scopes;
};

// The table of the application's two grants: the main window's and the
// desktop services'.
[[nodiscard]] const CommandAuthority& command_authority();

struct Caller
{
    std::string_view window;
    std::string_view webview;
    bool local = true;
};

// The matching allowed entries; empty means no access.
[[nodiscard]] std::vector<const AllowEntry*> access(
    const CommandAuthority& authority,
    std::string_view name,
    const Caller& caller);

// None when the call may go on; else "Command <name> not allowed by ACL".
// Names that do not begin "plugin:" always go on.
[[nodiscard]] std::optional<std::string> gate(
    const CommandAuthority& authority,
    std::string_view name,
    const Caller& caller);

// Whether the opener may open `url`: it matches an allowed pattern ("*" any
// run of characters) and no denied one.
[[nodiscard]] bool url_allowed(const CommandAuthority& authority, std::string_view url);

} // namespace keldmark_lib::commands::authority
