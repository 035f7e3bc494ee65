#include "app/commands/authority.hpp"

#include <initializer_list>

#include <fmt/format.h>

namespace keldmark_lib::commands::authority
{

namespace
{

struct Grant
{
    std::string_view facility;
    std::initializer_list<std::string_view> commands;
};

// The main window's grant: window and web view "main".
const std::initializer_list<Grant> APP_WINDOW = {
    {"app",
     {"bundle_type",
      "identifier",
      "name",
      "register_listener",
      "remove_listener",
      "supports_multiple_windows",
      "version",
      "framework_version"}},
    {"clipboard-manager", {"write_text"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"log", {"log"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id",
      "new",
      "remove_by_id",
      "set_icon",
      "set_icon_as_template",
      "set_icon_with_as_template",
      "set_menu",
      "set_show_menu_on_left_click",
      "set_temp_dir_path",
      "set_title",
      "set_tooltip",
      "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// The desktop services' grant: window "main", no web view.
const std::initializer_list<Grant> DESKTOP_SERVICES = {
    {"notification",
     {"batch",
      "cancel",
      "check_permissions",
      "create_channel",
      "delete_channel",
      "get_active",
      "get_pending",
      "is_permission_granted",
      "list_channels",
      "notify",
      "permission_state",
      "register_action_types",
      "register_listener",
      "remove_active",
      "request_permission",
      "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"process", {"restart"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"window-state", {"filename", "restore_state", "save_window_state"}},
};

const std::initializer_list<std::string_view> OPENER_URLS = {"mailto:*", "tel:*", "http://*", "https://*"};

void grant(CommandAuthority& out, const std::initializer_list<Grant>& grants, const AllowEntry& entry)
{
    for (const auto& one : grants)
    {
        for (const auto command : one.commands)
        {
            out.allowed[fmt::format("plugin:{}|{}", one.facility, command)].push_back(entry);
        }
        if (one.facility == "opener")
        {
            for (const auto url : OPENER_URLS)
            {
                out.global_scopes["opener"].push_back(nlohmann::json{{"url", url}});
            }
        }
    }
}

// "*" matches any run of characters, everything else itself.
bool glob(std::string_view pattern, std::string_view text)
{
    if (pattern.empty())
    {
        return text.empty();
    }
    if (pattern.front() == '*')
    {
        for (std::size_t skip = 0; skip <= text.size(); ++skip)
        {
            if (glob(pattern.substr(1), text.substr(skip)))
            {
                return true;
            }
        }
        return false;
    }
    return !text.empty() && pattern.front() == text.front() && glob(pattern.substr(1), text.substr(1));
}

bool any_glob(const std::vector<std::string>& patterns, std::string_view text)
{
    for (const auto& pattern : patterns)
    {
        if (glob(pattern, text))
        {
            return true;
        }
    }
    return false;
}

bool matches(const AllowEntry& entry, const Caller& caller)
{
    return entry.local == caller.local &&
           (any_glob(entry.webviews, caller.webview) || any_glob(entry.windows, caller.window));
}

} // namespace

const CommandAuthority& command_authority()
{
    static const CommandAuthority table = [] {
        CommandAuthority out;
        grant(out, APP_WINDOW, AllowEntry{.windows = {"main"}, .webviews = {"main"}, .local = true});
        grant(out, DESKTOP_SERVICES, AllowEntry{.windows = {"main"}, .webviews = {}, .local = true});
        return out;
    }();
    return table;
}

std::vector<const AllowEntry*> access(const CommandAuthority& authority, std::string_view name, const Caller& caller)
{
    if (auto denied = authority.denied.find(name); denied != authority.denied.end())
    {
        for (const auto& entry : denied->second)
        {
            if (matches(entry, caller))
            {
                return {};
            }
        }
    }
    std::vector<const AllowEntry*> out;
    if (auto allowed = authority.allowed.find(name); allowed != authority.allowed.end())
    {
        for (const auto& entry : allowed->second)
        {
            if (matches(entry, caller))
            {
                out.push_back(&entry);
            }
        }
    }
    return out;
}

std::optional<std::string> gate(const CommandAuthority& authority, std::string_view name, const Caller& caller)
{
    if (!name.starts_with("plugin:") || !access(authority, name, caller).empty())
    {
        return std::nullopt;
    }
    return fmt::format("Command {} not allowed by ACL", name);
}

bool url_allowed(const CommandAuthority& authority, std::string_view url)
{
    const auto scope = authority.global_scopes.find("opener");
    if (scope == authority.global_scopes.end())
    {
        return false;
    }
    for (const auto& value : scope->second)
    {
        const auto pattern = value.find("url");
        if (pattern != value.end() && pattern->is_string() && glob(pattern->get<std::string>(), url))
        {
            return true;
        }
    }
    return false;
}

} // namespace keldmark_lib::commands::authority
