#include "rozuz_ovezoz/session/markers.hpp"

#include <system_error>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/folders.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/session_files.hpp"
#include "rozuz_ovezoz/session/binding.hpp"

namespace rozuz_ovezoz::session::markers
{

namespace fs = std::filesystem;
namespace ps = proxy_state;

std::expected<fs::path, std::string> write_auto_login_inhibit(const fs::path& sessions_root, std::string_view id)
{
    if (!ps::session_files::is_valid_character_id(id))
    {
        return std::unexpected(fmt::format("invalid character id: {}", id));
    }
    const fs::path folder = sessions_root / std::string(id);
    if (auto error = common::folders::create_private_folders(folder); error)
    {
        return std::unexpected(fmt::format("mkdir sessions/{}: {}", id, error.message()));
    }
    const fs::path marker = folder / MARKER_FILE;
    if (auto written = common::atomic_file::write_file_atomic(marker, ""); !written)
    {
        return std::unexpected(fmt::format("write {}: {}", marker.string(), written.error().error.message()));
    }
    common::log::info(ps::LOG_TARGET, "auto-login inhibited for {} ({})", id, marker.string());
    return marker;
}

bool clear_auto_login_inhibit(const fs::path& sessions_root, std::string_view id)
{
    if (!ps::session_files::is_valid_character_id(id))
    {
        return false;
    }
    const fs::path marker = sessions_root / std::string(id) / MARKER_FILE;
    std::error_code error;
    if (fs::remove(marker, error))
    {
        common::log::info(ps::LOG_TARGET, "auto-login inhibit cleared for {}", id);
        return true;
    }
    if (error && error != std::errc::no_such_file_or_directory)
    {
        common::log::warn(
            ps::LOG_TARGET,
            "clear_auto_login_inhibit: remove {} failed: {}",
            marker.string(),
            error.message());
    }
    return false;
}

std::vector<std::string> scan_session_ids(const fs::path& sessions_root)
{
    std::vector<std::string> out;
    std::error_code error;
    fs::directory_iterator it(sessions_root, error);
    if (error)
    {
        if (error != std::errc::no_such_file_or_directory)
        {
            common::log::warn(
                ps::LOG_TARGET,
                "scan_session_ids: reading {} failed: {}",
                sessions_root.string(),
                error.message());
        }
        return out;
    }
    for (; it != fs::directory_iterator(); it.increment(error))
    {
        if (error)
        {
            break;
        }
        const std::string name = it->path().filename().string();
        if (ps::session_files::is_valid_character_id(name))
        {
            out.push_back(name);
        }
    }
    return out;
}

std::vector<std::string> list_inhibited_characters(const fs::path& sessions_root)
{
    std::vector<std::string> out;
    for (std::string& id : scan_session_ids(sessions_root))
    {
        std::error_code error;
        (void)fs::symlink_status(sessions_root / id / MARKER_FILE, error);
        if (!error && fs::exists(fs::symlink_status(sessions_root / id / MARKER_FILE, error)))
        {
            out.push_back(std::move(id));
        }
    }
    return out;
}

std::vector<std::string> list_live_characters(ps::ProxyState& state)
{
    std::vector<std::string> out;
    for (std::string& id : scan_session_ids(state.sessions_root))
    {
        if (binding::probe_session_lock(state, state.sessions_root / id / binding::LOCK_FILE))
        {
            out.push_back(std::move(id));
        }
    }
    return out;
}

} // namespace rozuz_ovezoz::session::markers
