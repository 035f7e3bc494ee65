/*
 * Binds the proxy state to one character's folder and guards that folder with a lock file, so that
 * one process at a time uses its cookies and vitals. select_character takes the lock, ends the old
 * session, loads the cookie jar and the saved vitals, and then publishes the two file paths. The
 * other functions read that binding: still_bound checks lock and path together, and record_vitals
 * saves to the published vitals path. Shared fields are reached through named locks, and where two
 * are nested the player state is locked first.
 */
#include "rozuz_ovezoz/session/binding.hpp"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <unistd.h>

#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/folders.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/proxy_state/session_files.hpp"

namespace rozuz_ovezoz::session::binding
{

namespace
{

namespace fs = std::filesystem;
namespace ps = proxy_state;
namespace rr = common::record_reader;
using ps::slot::COOKIES_PATH;
using ps::slot::PLAYER_STATE;
using ps::slot::SESSION_LOCK;
using ps::slot::VITALS_OBSERVED_AT;
using ps::slot::VITALS_PATH;

constexpr std::string_view UTIL_TARGET = "rozuz_ovezoz::util";
constexpr std::string_view VITALS_FIELDS[] = {"int_hp", "int_mp"};
// Two short numbers; anything near this is not a vitals file.
constexpr std::size_t VITALS_FILE_CAP = 4096;

// Compares the path kept beside the held file, so it answers for this state's own lock and does no
// file access. Path equality goes by spelling, so callers must build the path in the same way as
// select_character.
bool holds_lock_of(ps::ProxyState& state, const fs::path& path)
{
    auto held = locks::lock_named(state.session_lock, SESSION_LOCK);
    return held->has_value() && (*held)->path == path;
}

ps::cookies::CookieStore load_cookies(ps::ProxyState& state, const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        // errno is copied at once, because the exists call below may overwrite it before it is
        // reported.
        const std::error_code error(errno, std::system_category());
        std::error_code exists_error;
        // A missing file gives false with a clear error code, which means a first run. If the
        // check itself fails, for example on a folder that can't be searched, the code is set and
        // the case is reported as a storage failure.
        if (!fs::exists(path, exists_error) && !exists_error)
        {
            common::log::info(ps::LOG_TARGET, "no persisted cookies (first run); starting empty");
        }
        else
        {
            common::log::warn(ps::LOG_TARGET, "cookie file open failed: {}; starting empty", error.message());
            rozuz_ovezoz::records::storage_health::report_storage_failure(
                *state.storage_health,
                rozuz_ovezoz::records::storage_health::StoreKind::Session,
                false,
                path,
                error);
        }
        return {};
    }
    auto loaded = ps::cookie_jar::load_cookie_file(in, state.cookie_jar->now());
    if (!loaded)
    {
        common::log::warn(ps::LOG_TARGET, "cookie load failed: {} — starting with empty jar", loaded.error());
        return {};
    }
    common::log::info(ps::LOG_TARGET, "loaded persisted cookies");
    return std::move(*loaded);
}

// Each failure leads to nullopt and a log line, never to an error for the caller: the rates are
// only a starting value, and binding goes on without them.
std::optional<PersistedVitals> load_vitals(const fs::path& path)
{
    auto read = common::bounded_read::read_file_bounded(path, VITALS_FILE_CAP);
    if (!read)
    {
        if (read.error() == std::errc::no_such_file_or_directory)
        {
            common::log::info(UTIL_TARGET, "no persisted {} (first run); starting empty", "vitals");
        }
        else
        {
            common::log::warn(UTIL_TARGET, "{} open failed: {}; starting empty", "vitals", read.error().message());
        }
        return std::nullopt;
    }
    if (read->exceeds)
    {
        common::log::warn(UTIL_TARGET, "{} file over {} bytes; starting empty", "vitals", VITALS_FILE_CAP);
        return std::nullopt;
    }
    // Read as text: bytes that are no UTF-8 fail the read, not the parse.
    if (!common::utf8::is_valid(read->bytes))
    {
        common::log::warn(
            UTIL_TARGET,
            "{} open failed: {}; starting empty",
            "vitals",
            "stream did not contain valid UTF-8");
        return std::nullopt;
    }
    auto parsed = parse_vitals(read->bytes);
    if (!parsed)
    {
        common::log::warn(UTIL_TARGET, "{} parse failed: {}; starting empty", "vitals", parsed.error().message);
        return std::nullopt;
    }
    common::log::info(ps::LOG_TARGET, "loaded persisted vitals: int_hp={}, int_mp={}", parsed->int_hp, parsed->int_mp);
    return *parsed;
}

// Steps 4 and 5 of binding: the lock taken, or the error text.
std::expected<void, std::string> take_lock(ps::ProxyState& state, const fs::path& path, const BindOptions& options)
{
    auto opened = platform::system::file_lock::open_lock_file(path);
    if (!opened)
    {
        return std::unexpected(fmt::format("open lock {}: {}", path.string(), opened.error().message()));
    }
    for (int attempt = 1; attempt <= LOCK_ATTEMPTS; ++attempt)
    {
        // Three results: an error means that locking doesn't work here and retrying is pointless,
        // true means taken, and false means that another holder has it and a retry may help.
        auto taken = opened->try_lock();
        if (!taken)
        {
            return std::unexpected(fmt::format(
                "lock {}: {} (the data folder must be on a local disk)",
                path.string(),
                taken.error().message()));
        }
        if (*taken)
        {
            // The old lock is moved out under the mutex but closed after the mutex is released.
            // Until the exchange it stays in place, so a failed attempt leaves the previous
            // character locked.
            std::optional<ps::HeldSessionLock> previous;
            {
                auto held = locks::lock_named(state.session_lock, SESSION_LOCK);
                previous = std::exchange(*held, ps::HeldSessionLock{.path = path, .file = std::move(*opened)});
            }
            // The other character's lock goes only now that this one is held.
            previous.reset();
            return {};
        }
        // No pause follows the last attempt. A pause that reports false ends the retries early,
        // with the same error text as a lock that stayed held.
        if (attempt < LOCK_ATTEMPTS && !rt::pause_for(options.sleep, LOCK_RETRY_DELAY, options.stop))
        {
            break;
        }
    }
    common::log::warn(LOCK_TARGET, "session lock {} is held by another process", path.string());
    return std::unexpected(std::string(ALREADY_LIVE));
}

} // namespace

// Doubled braces print as single ones: rates of 120 and 45 give {"int_hp":120,"int_mp":45}. The
// keys must match VITALS_FIELDS, or parse_vitals can't read the file back.
std::string serialize_vitals(const PersistedVitals& vitals)
{
    return fmt::format(R"({{"int_hp":{},"int_mp":{}}})", vitals.int_hp, vitals.int_mp);
}

std::expected<PersistedVitals, rr::Error> parse_vitals(std::string_view text)
{
    auto value = rr::parse_strict(text);
    if (!value)
    {
        return std::unexpected(value.error());
    }
    auto record = rr::Record::open(*value, VITALS_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // Both fields are read before finish is asked for the result, so a field error surfaces there
    // and `out` must not be used without it.
    PersistedVitals out{
        .int_hp = record->required("int_hp", rr::read_integer<std::uint32_t>),
        .int_mp = record->required("int_mp", rr::read_integer<std::uint32_t>),
    };
    return record->finish(std::move(out));
}

// Every check that can refuse the character, from the id to the lock, comes before end_session, so
// a refusal leaves the running session and its lock as they were. The file paths are published
// last, after the jar and the player state belong to the new character.
std::expected<void, std::string> select_character(
    ps::ProxyState& state,
    std::string_view character_id,
    const BindOptions& options)
{
    // The id becomes a folder name under sessions_root, so it is checked before a path is built
    // from it.
    if (!ps::session_files::is_valid_character_id(character_id))
    {
        return std::unexpected(fmt::format("invalid character id: {}", character_id));
    }
    const fs::path folder = state.sessions_root / fs::path(std::string(character_id));
    if (auto error = common::folders::create_private_folders(folder); error)
    {
        return std::unexpected(fmt::format("mkdir sessions/{}: {}", character_id, error.message()));
    }
    const fs::path lock_path = folder / LOCK_FILE;
    // Choosing the bound character again keeps the lock already held instead of competing with it
    // through a second open of the same file.
    if (!holds_lock_of(state, lock_path))
    {
        if (auto taken = take_lock(state, lock_path, options); !taken)
        {
            return taken;
        }
    }
    // From here on the old session is gone, and a later error doesn't bring it back.
    ps::end_session(state);
    const fs::path cookies_path = folder / ps::session_files::COOKIES_FILE;
    const fs::path vitals_path = folder / VITALS_FILE;
    auto store = load_cookies(state, cookies_path);
    if (auto replaced = state.cookie_jar->replace(std::move(store)); !replaced)
    {
        return replaced;
    }
    {
        auto player = locks::lock_named(state.player_state, PLAYER_STATE);
        // Read before the state is replaced below, which discards the old label. The tile event is
        // sent only if there was one to clear.
        const bool had_label = stores::player_state::tile_label(*player).has_value();
        const auto persisted = load_vitals(vitals_path);
        stores::player_state::PlayerState fresh;
        if (persisted)
        {
            fresh.vitals =
                ruzad_ived::page::vitals::PageVitals{.int_hp = persisted->int_hp, .int_mp = persisted->int_mp};
        }
        *player = std::move(fresh);
        // Rates from the file carry no observation time; the next record_vitals sets it.
        locks::lock_named(state.vitals_observed_at, VITALS_OBSERVED_AT)->reset();
        if (had_label)
        {
            state.sink->emit(stores::player_state::PLAYER_TILE_EVENT, nullptr);
        }
    }
    *locks::lock_named(state.cookies_path, COOKIES_PATH) = cookies_path;
    *locks::lock_named(state.vitals_path, VITALS_PATH) = vitals_path;
    common::log::info(ps::LOG_TARGET, "select_character: {} (pid {})", character_id, ::getpid());
    return {};
}

// An id that yields no path answers false, the same as a lock that isn't held.
bool holds_character_lock(ps::ProxyState& state, std::string_view character_id)
{
    const auto lock_path = ps::session_files::character_file(state.sessions_root, character_id, LOCK_FILE);
    return lock_path && holds_lock_of(state, *lock_path);
}

// Lets work begun for a character find out whether it may still act for it. The lock alone isn't
// enough: select_character takes it before the jar is replaced, while the cookies path follows
// afterwards.
bool still_bound(ps::ProxyState& state, std::string_view character_id)
{
    const auto cookies_path =
        ps::session_files::character_file(state.sessions_root, character_id, ps::session_files::COOKIES_FILE);
    if (!cookies_path || !holds_character_lock(state, character_id))
    {
        return false;
    }
    // Copies the path while the temporary guard lives, so the comparison below runs without the
    // lock.
    const auto bound = *locks::lock_named(state.cookies_path, COOKIES_PATH);
    return bound && *bound == *cookies_path;
}

// True means that someone other than this state holds the lock, or that it couldn't be determined.
// A lock held here and a missing lock file both give false.
bool probe_session_lock(ps::ProxyState& state, const fs::path& path)
{
    if (holds_lock_of(state, path))
    {
        return false;
    }
    auto opened = platform::system::file_lock::open_existing_lock_file(path);
    if (!opened)
    {
        if (opened.error() == std::errc::no_such_file_or_directory)
        {
            return false;
        }
        common::log::warn(
            LOCK_TARGET,
            "session lock {}: can't open it to probe ({}); treating it as held",
            path.string(),
            opened.error().message());
        return true;
    }
    // Shared locks can coexist, so two probes at the same moment don't take each other for an
    // owner.
    auto taken = opened->try_lock_shared();
    if (!taken)
    {
        common::log::warn(
            LOCK_TARGET,
            "session lock {}: can't probe ({}); treating it as held",
            path.string(),
            taken.error().message());
        return true;
    }
    // Closing the probe's file at the end releases a shared lock it was granted.
    return !*taken;
}

// Merges a page reading into the player state and writes the file only when the rates have
// changed, so repeated page loads with equal rates cost no disk write.
void record_vitals(ps::ProxyState& state, const ruzad_ived::page::vitals::PageVitals& reading)
{
    // Two levels: the outer one is empty when nothing needs saving, the inner one when no
    // character's path is set. Only the second case is worth a warning.
    std::optional<std::optional<fs::path>> save_to;
    PersistedVitals rates;
    {
        auto player = locks::lock_named(state.player_state, PLAYER_STATE);
        // A copy, since player->vitals is overwritten below and the old rates are still needed for
        // the comparison.
        const auto before = player->vitals;
        // A rate of 0 counts as not read and keeps the earlier value. With 120 and 45 stored, a
        // reading of 0 and 50 gives 120 and 50, which is a change and is saved. With no earlier
        // vitals it stays 0.
        rates.int_hp = reading.int_hp != 0 ? reading.int_hp : (before ? before->int_hp : 0);
        rates.int_mp = reading.int_mp != 0 ? reading.int_mp : (before ? before->int_mp : 0);
        player->vitals = reading;
        player->vitals->int_hp = rates.int_hp;
        player->vitals->int_mp = rates.int_mp;
        *locks::lock_named(state.vitals_observed_at, VITALS_OBSERVED_AT) = rt::Clock::now();
        // Two zero rates are never written, so an empty reading can't create a file that holds
        // nothing useful.
        const bool nonzero = rates.int_hp != 0 || rates.int_mp != 0;
        const bool changed = !before || before->int_hp != rates.int_hp || before->int_mp != rates.int_mp;
        if (nonzero && changed)
        {
            save_to = *locks::lock_named(state.vitals_path, VITALS_PATH);
        }
    }
    if (!save_to)
    {
        return;
    }
    if (!*save_to)
    {
        common::log::warn(ps::LOG_TARGET, "proxy_state: vitals update with no character selected; skipping");
        return;
    }
    // Written after the player lock is released, so disk time doesn't hold up other users of the
    // state. A failed write is only logged, and the rates in memory stay updated.
    auto written = common::atomic_file::write_file_atomic(**save_to, serialize_vitals(rates));
    if (!written)
    {
        common::log::warn(ps::LOG_TARGET, "proxy_state: save_vitals_rates failed: {}", written.error().text());
        return;
    }
    common::log::info(
        ps::LOG_TARGET,
        "saved vitals to {} (int_hp={}, int_mp={})",
        save_to->value().string(),
        rates.int_hp,
        rates.int_mp);
}

} // namespace rozuz_ovezoz::session::binding
