// The jar against the bound character's "cookies.json": saving, emptying,
// and unbinding. The session-file lock keeps a save and an unbinding's delete
// in one order; neither the path slot nor the jar is held during file work.

#include <system_error>
#include <utility>

#include "common/folders.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/proxy_state/session_files.hpp"

namespace rozuz_ovezoz::proxy_state
{

namespace fs = std::filesystem;

namespace
{

std::unexpected<std::string> failed_write(
    ProxyState& state,
    const fs::path& path,
    const common::atomic_file::FileWriteError& failure)
{
    rozuz_ovezoz::records::storage_health::report_storage_failure(
        *state.storage_health,
        rozuz_ovezoz::records::storage_health::StoreKind::Session,
        true,
        path,
        failure.error);
    return std::unexpected(failure.text());
}

} // namespace

std::expected<void, std::string> save_cookies(ProxyState& state)
{
    auto files = locks::lock_named(state.session_files, slot::SESSION_FILES);
    const auto path = *locks::lock_named(state.cookies_path, slot::COOKIES_PATH);
    if (!path)
    {
        common::log::warn(LOG_TARGET, "save: no character selected; skipping cookie persist");
        return {};
    }
    // The writer would make missing folders with the process's default mode.
    if (auto error = common::folders::create_private_folders(path->parent_path()); error)
    {
        return failed_write(
            state,
            *path,
            common::atomic_file::FileWriteError{"create dir " + path->parent_path().string(), error});
    }
    auto saved = cookie_jar::save_cookie_file(*state.cookie_jar, *path);
    if (!saved)
    {
        return failed_write(state, *path, saved.error());
    }
    return {};
}

std::expected<void, std::string> reset_cookie_jar(ProxyState& state)
{
    if (auto cleared = cookie_jar::clear_cookie_jar(*state.cookie_jar); !cleared)
    {
        return cleared;
    }
    clear_auto_logout_mute(state);
    common::log::info(LOG_TARGET, "cleared cookie jar (character stays selected)");
    return {};
}

std::expected<void, std::string> deselect_character(ProxyState& state)
{
    {
        // Under the files lock, so a login publishing its session comes wholly before or after.
        auto files = locks::lock_named(state.session_files, slot::SESSION_FILES);
        set_session_watch(state, false);
        if (auto cleared = cookie_jar::clear_cookie_jar(*state.cookie_jar); !cleared)
        {
            return cleared;
        }
        std::optional<fs::path> path = std::exchange(*locks::lock_named(state.cookies_path, slot::COOKIES_PATH), {});
        if (!path)
        {
            common::log::info(LOG_TARGET, "cleared cookie jar (no character selected)");
        }
        else
        {
            std::error_code error;
            if (fs::remove(*path, error))
            {
                common::log::info(LOG_TARGET, "cleared cookie jar + deleted {}", path->string());
            }
            else if (!error)
            {
                common::log::info(LOG_TARGET, "cleared cookie jar (no persisted file to delete)");
            }
            else
            {
                common::log::warn(LOG_TARGET, "cleared cookie jar; remove file failed: {}", error.message());
            }
        }
    }
    locks::lock_named(state.vitals_path, slot::VITALS_PATH)->reset();
    release_session_lock(state);
    locks::lock_named(state.last_activity, slot::LAST_ACTIVITY)->reset();
    end_session(state);
    return {};
}

} // namespace rozuz_ovezoz::proxy_state
