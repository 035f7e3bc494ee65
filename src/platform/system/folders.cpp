#include "platform/system/folders.hpp"

#include <cstdlib>
#include <string>

namespace platform::system::folders
{

namespace
{

std::filesystem::path env_or_home(const char* variable, std::string_view fallback_below_home)
{
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
    {
        return value;
    }
    const char* home = std::getenv("HOME");
    std::filesystem::path base = (home != nullptr && *home != '\0') ? home : "/tmp";
    return base / fallback_below_home;
}

} // namespace

Folders resolve()
{
    if (const char* root = std::getenv("KELDMARK_HOME"); root != nullptr && *root != '\0')
    {
        std::filesystem::path base = root;
        return {base / "data", base / "config", base / "logs", base / "applications"};
    }
    const std::string id(APP_IDENTIFIER);
    return {
        env_or_home("XDG_DATA_HOME", ".local/share") / id,
        env_or_home("XDG_CONFIG_HOME", ".config") / id,
        env_or_home("XDG_STATE_HOME", ".local/state") / id / "logs",
        env_or_home("XDG_DATA_HOME", ".local/share") / "applications",
    };
}

} // namespace platform::system::folders
