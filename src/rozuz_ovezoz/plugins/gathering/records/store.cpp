/*
 * Loads, saves, resets and sweeps the gathering state, and finds the store that belongs to a
 * record. Loading first carries over a legacy file, then reads the memory; activation later swaps
 * in one character's session. Changes are made under the write lock of the data, saves and events
 * work on copies taken under a lock, and a parse failure is remembered until the next save of that
 * file. The sweep ties these together: it forgets old entries, then saves and emits if its counts
 * show a change.
 */
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"

#include <chrono>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/events.hpp"

namespace rozuz_ovezoz::plugins::gathering
{

namespace
{

namespace fs = std::filesystem;

constexpr std::uint64_t RESET_PERIOD_S = 21600;
// The resets lie 3000 s past each six-hour mark of the server day.
constexpr std::uint64_t RESET_SHIFT_S = RESET_PERIOD_S - 3000;

// A missing file is kept apart from a failed read because it is the normal first run, logged as
// info and not as a warning.
enum class Read : std::uint8_t
{
    Text,
    Missing,
    Failed,
};

struct FileRead
{
    // Missing is the default, so a value-initialised result already means that there is no file.
    Read state = Read::Missing;
    std::string text{};
    std::string error{};
};

FileRead read_bounded(const fs::path& path)
{
    auto file = common::bounded_read::read_file_bounded(path, state::MAX_GATHERING_FILE_BYTES);
    if (!file)
    {
        if (file.error() == std::errc::no_such_file_or_directory)
        {
            return {};
        }
        return FileRead{.state = Read::Failed, .text = {}, .error = file.error().message()};
    }
    // A file over the limit counts as failed, so a text that may be cut short never reaches a
    // parser.
    if (file->exceeds)
    {
        return FileRead{
            .state = Read::Failed,
            .text = {},
            .error = std::make_error_code(std::errc::file_too_large).message()};
    }
    return FileRead{.state = Read::Text, .text = std::move(file->bytes), .error = {}};
}

// The engine's lenient load of a JSON file: absent, unreadable and unparsable
// files give none, each with its line under `label`. `bad` is set for a file
// that did not parse.
template <class Parse>
auto load_or_default(const fs::path& path, std::string_view label, Parse parse, bool& bad)
    -> std::optional<typename std::invoke_result_t<Parse, std::string_view>::value_type>
{
    const FileRead file = read_bounded(path);
    if (file.state == Read::Missing)
    {
        common::log::info(UTIL_TARGET, "no persisted {} (first run); starting empty", label);
        return std::nullopt;
    }
    if (file.state == Read::Failed)
    {
        common::log::warn(UTIL_TARGET, "{} open failed: {}; starting empty", label, file.error);
        return std::nullopt;
    }
    auto parsed = parse(file.text);
    if (!parsed)
    {
        common::log::warn(UTIL_TARGET, "{} parse failed: {}; starting empty", label, parsed.error());
        // No other path touches the flag, so the caller has to start it at false.
        bad = true;
        return std::nullopt;
    }
    return std::move(*parsed);
}

// `symlink_status` looks at the link itself, so a dangling link counts as present. A path whose
// status cannot be read counts as absent.
bool path_exists(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && status.type() != fs::file_type::not_found;
}

// The legacy file is deleted only after the memory file is written. Each earlier return leaves it
// in place, so the next load can try again as long as there is still no memory file.
void migrate_legacy_gathering_state(const fs::path& memory_path, const fs::path& legacy_path)
{
    const FileRead file = read_bounded(legacy_path);
    if (file.state != Read::Text)
    {
        const std::string error = file.state == Read::Missing
                                      ? std::make_error_code(std::errc::no_such_file_or_directory).message()
                                      : file.error;
        common::log::warn(LOG_TARGET, "gathering legacy read failed: {}; ignoring", error);
        return;
    }
    auto legacy = state::parse_legacy_gathering_file(file.text);
    if (!legacy)
    {
        common::log::warn(LOG_TARGET, "gathering legacy parse failed: {}; ignoring", legacy.error());
        return;
    }
    // The sizes are taken now because the memory is moved out just below, before the log line
    // needs its count.
    const std::size_t tiles = legacy->memory.size();
    const std::size_t timers = legacy->timers.size();
    const std::size_t log = legacy->log.size();
    auto bytes = state::serialize_gathering_memory(
        state::GatheringMemoryFile{.version = state::FORMAT_VERSION, .memory = std::move(legacy->memory)});
    if (!bytes)
    {
        common::log::warn(LOG_TARGET, "gathering legacy migrate serialize failed: {}", bytes.error());
        return;
    }
    if (auto written = common::atomic_file::write_file_atomic(memory_path, *bytes); !written)
    {
        common::log::warn(LOG_TARGET, "gathering legacy migrate write failed: {}", written.error().text());
        return;
    }
    common::log::info(
        LOG_TARGET,
        "gathering: migrated {} tiles from legacy state; dropped {} timers + {} log",
        tiles,
        timers,
        log);
    std::error_code error;
    // `fs::remove` also returns false, without an error, for a file that is already gone; only a
    // real error is worth the warning. A legacy file left behind is not migrated again, since the
    // memory file now exists.
    if (!fs::remove(legacy_path, error) && error)
    {
        common::log::warn(LOG_TARGET, "gathering legacy delete failed: {}", error.message());
    }
}

// Moves a file that did not parse out of the way of its first save; false
// when it is still in the way.
bool set_aside(const fs::path& path)
{
    // The suffix is appended to the whole name, so "gathering-memory.json" becomes
    // "gathering-memory.json.bad".
    fs::path aside = path;
    aside += BAD_SUFFIX;
    std::error_code error;
    fs::rename(path, aside, error);
    // A file that no longer exists is not in the way, so this counts as success.
    if (error && error != std::errc::no_such_file_or_directory)
    {
        common::log::warn(LOG_TARGET, "gathering: could not set {} aside: {}", path.string(), error.message());
        return false;
    }
    return true;
}

// Serializing comes first, so a state that cannot be serialized leaves the file on disk untouched,
// a bad one included.
void write_memory(PersistIo& io, const fs::path& path, state::Memory memory)
{
    auto bytes = state::serialize_gathering_memory(
        state::GatheringMemoryFile{.version = state::FORMAT_VERSION, .memory = std::move(memory)});
    if (!bytes)
    {
        common::log::warn(LOG_TARGET, "gathering memory serialize failed: {}", bytes.error());
        return;
    }
    if (io.memory_bad)
    {
        if (!set_aside(path))
        {
            return;
        }
        // Cleared only once the rename has worked. After a failed rename this save is skipped and
        // the next one tries the rename again.
        io.memory_bad = false;
    }
    if (auto written = common::atomic_file::write_file_atomic(path, *bytes); !written)
    {
        common::log::warn(LOG_TARGET, "gathering memory save failed: {}", written.error().text());
    }
}

void write_session(PersistIo& io, const fs::path& path, state::GatheringSessionFile session)
{
    auto bytes = state::serialize_gathering_session(session);
    if (!bytes)
    {
        common::log::warn(LOG_TARGET, "gathering session serialize failed: {}", bytes.error());
        return;
    }
    // The mark holds for one path only, so a bad file of one character does not affect saves for
    // another; an empty mark equals no path.
    if (io.bad_session == path)
    {
        if (!set_aside(path))
        {
            return;
        }
        io.bad_session.reset();
    }
    // The error is not looked at here: without the folder the write below fails and logs its own
    // line.
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (auto written = common::atomic_file::write_file_atomic(path, *bytes); !written)
    {
        common::log::warn(LOG_TARGET, "gathering session save failed: {}", written.error().text());
    }
}

} // namespace

namespace
{

// The stores of the live engines, by their gathering record; an entry whose
// record is gone is replaced by the next record at its address.
struct AttachedStore
{
    // Weak, so the registry does not keep a finished engine's record alive. The store is held
    // strongly until its entry is pruned or replaced.
    std::weak_ptr<plugins::gathering::GatheringRecord> record{};
    std::shared_ptr<GatheringStore> store{};
};

locks::Mutex<std::map<const void*, AttachedStore>>& attached_stores()
{
    static locks::Mutex<std::map<const void*, AttachedStore>> stores;
    return stores;
}

constexpr std::string_view ATTACHED_LOCK = "gathering stores";

} // namespace

void attach_gathering_store(
    const std::shared_ptr<plugins::gathering::GatheringRecord>& record,
    std::shared_ptr<GatheringStore> store)
{
    auto stores = locks::lock_named(attached_stores(), ATTACHED_LOCK);
    // Entries of dead records are pruned here, on each attach, which also drops the registry's
    // hold on their stores.
    std::erase_if(*stores, [](const auto& entry) { return entry.second.record.expired(); });
    (*stores)[record.get()] = AttachedStore{.record = record, .store = std::move(store)};
}

std::shared_ptr<GatheringStore> gathering_store(const std::shared_ptr<plugins::gathering::GatheringRecord>& record)
{
    auto stores = locks::lock_named(attached_stores(), ATTACHED_LOCK);
    AttachedStore& entry = (*stores)[record.get()];
    // The address alone does not identify a record: a new one may be allocated where a dead one
    // lay. The weak pointer tells them apart, as it no longer locks to the same object. An entry
    // that `operator[]` has just created has no store and takes this branch as well.
    if (!entry.store || entry.record.lock() != record)
    {
        entry = AttachedStore{
            .record = record,
            .store = std::make_shared<GatheringStore>(record->folder.parent_path(), state::Memory{})};
    }
    return entry.store;
}

// The constructor only builds paths and takes over the memory; it does not touch the disk.
GatheringStore::GatheringStore(std::filesystem::path data_folder, state::Memory memory)
    : memory_path(data_folder / MEMORY_FILE)
    , folder(data_folder / SESSION_FOLDER)
    , data(state::GatheringData{.memory = std::move(memory)})
{}

// The lock is held as long as the returned guard lives. Callers that go on to write files or emit
// events have to let the guard go first.
locks::ReadGuard<state::GatheringData> read_gathering_data_state(const GatheringStore& store)
{
    return locks::read_named(store.data, DATA_LOCK);
}

locks::WriteGuard<state::GatheringData> write_gathering_data_state(GatheringStore& store)
{
    return locks::write_named(store.data, DATA_LOCK);
}

locks::WriteGuard<std::optional<std::filesystem::path>> write_gathering_session_path(GatheringStore& store)
{
    return locks::write_named(store.session_path, SESSION_PATH_LOCK);
}

locks::ReadGuard<std::optional<GatheringLook>> read_gathering_look_state(const GatheringStore& store)
{
    return locks::read_named(store.look, LOOK_LOCK);
}

locks::WriteGuard<std::optional<GatheringCooldown>> write_gathering_cooldown(GatheringStore& store)
{
    return locks::write_named(store.cooldown, COOLDOWN_LOCK);
}

std::shared_ptr<GatheringStore> load_gathering_files(const std::filesystem::path& data_folder)
{
    const fs::path memory_path = data_folder / MEMORY_FILE;
    const fs::path legacy_path = data_folder / LEGACY_FILE;
    // An existing memory file wins, and the legacy file is then neither read nor deleted. The
    // migration runs before the load because the file it writes is the one read next.
    if (!path_exists(memory_path) && path_exists(legacy_path))
    {
        migrate_legacy_gathering_state(memory_path, legacy_path);
    }
    bool bad = false;
    auto file = load_or_default(memory_path, "gathering memory", state::parse_gathering_memory_file, bad);
    state::Memory memory = file ? std::move(file->memory) : state::Memory{};
    common::log::info(LOG_TARGET, "gathering memory: {} tiles", memory.size());
    auto store = std::make_shared<GatheringStore>(data_folder, std::move(memory));
    // Hands the parse failure to the first save, which moves the bad file aside before writing.
    locks::lock_named(store->persist_io, PERSIST_LOCK)->memory_bad = bad;
    {
        auto data = write_gathering_data_state(*store);
        state::replace_gathering_session(*data, {}, {}, {});
    }
    return store;
}

void persist_gathering_data(GatheringStore& store, PersistTarget target)
{
    // Held from before the copy until the last write. If two threads save at once, the second
    // copies the state only after the first has written, so an older copy cannot overwrite a newer
    // file.
    auto io = locks::lock_named(store.persist_io, PERSIST_LOCK);
    std::optional<state::Memory> memory;
    std::optional<std::pair<fs::path, state::GatheringSessionFile>> session;
    {
        auto data = read_gathering_data_state(store);
        if (target != PersistTarget::Session)
        {
            memory = data->memory;
        }
        if (target != PersistTarget::Memory)
        {
            // Read while the data lock is still held. Activation and reset change the lists and
            // the path together under that lock, so one character's lists cannot end up in
            // another's file.
            auto path = locks::read_named(store.session_path, SESSION_PATH_LOCK);
            if (*path)
            {
                session.emplace(
                    **path,
                    state::GatheringSessionFile{
                        .version = state::FORMAT_VERSION,
                        .timers = data->timers,
                        .regrown = data->regrown,
                        .log = data->log});
            }
        }
    }
    if (memory)
    {
        write_memory(*io, store.memory_path, std::move(*memory));
    }
    // With no session file open this stays empty: a `Session` save then writes nothing, and a
    // `Both` save writes only the memory.
    if (session)
    {
        write_session(*io, session->first, std::move(session->second));
    }
}

void emit_gathering_snapshot(const GatheringStore& store, rozuz_ovezoz::events::event_sink::EventSink& sink)
{
    // The read guard is a temporary that ends with this statement, so the lock is free before the
    // event is emitted.
    state::GatheringData copy = *read_gathering_data_state(store);
    events::emit_gathering_state(sink, copy);
}

void reset_gathering_data(GatheringStore& store, rozuz_ovezoz::events::event_sink::EventSink& sink)
{
    state::GatheringData copy;
    {
        auto data = write_gathering_data_state(store);
        data->timers.clear();
        data->regrown.clear();
        data->log.clear();
        // Timer numbering starts over, which fits the timer list just emptied.
        data->next_timer_id = 0;
        write_gathering_session_path(store)->reset();
        // Copied under the same lock as the change, so the event shows exactly this reset and no
        // later edit by another thread.
        copy = *data;
    }
    events::emit_gathering_state(sink, copy);
}

void activate_gathering_session(
    GatheringStore& store,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    const std::optional<rozuz_ovezoz::records::character_key::CharacterKey>& key)
{
    if (!key)
    {
        common::log::warn(LOG_TARGET, "gathering: activate_session — no VazidOdez; clearing session state");
        reset_gathering_data(store, sink);
        return;
    }
    const fs::path path = store.folder / (key->text() + ".json");
    bool bad = false;
    // The file is read and parsed before any lock is taken, so a slow disk does not hold up other
    // users of the store.
    auto session = load_or_default(path, "gathering session " + key->text(), state::parse_gathering_session_file, bad)
                       .value_or(state::GatheringSessionFile{});
    common::log::info(
        LOG_TARGET,
        "gathering session active for {}: {} timers, {} log",
        key->text(),
        session.timers.size(),
        session.log.size());
    {
        // The mark is set before the new path is published below, so a save that finds the path
        // also knows that the file must go aside first. The lock is released before the data lock
        // is taken, which keeps to the lock order.
        auto io = locks::lock_named(store.persist_io, PERSIST_LOCK);
        io->bad_session.reset();
        if (bad)
        {
            io->bad_session = path;
        }
    }
    state::GatheringData copy;
    {
        auto data = write_gathering_data_state(store);
        state::replace_gathering_session(
            *data,
            std::move(session.timers),
            std::move(session.regrown),
            std::move(session.log));
        *write_gathering_session_path(store) = path;
        // The path was set while the data lock was held, so the copied lists and the open file
        // belong to the same character.
        copy = *data;
    }
    events::emit_gathering_state(sink, copy);
}

std::uint64_t reset_cutoff(std::uint64_t now_ms, std::uint32_t server_seconds_of_day)
{
    // Adding 18600 has the same effect modulo 21600 as subtracting 3000, but cannot wrap below
    // zero early in the day. At 25000 s the sum is 43600 and the remainder 400, so the last reset
    // was 400 s ago, at 24600 s (06:50). At 0 s the remainder is 18600 s, back to 18:50 the day
    // before.
    const std::uint64_t since_ms = ((server_seconds_of_day + RESET_SHIFT_S) % RESET_PERIOD_S) * 1000;
    // The clamp keeps the unsigned subtraction from wrapping. A cutoff of 0 makes the sweep forget
    // nothing, as no unsigned time is below it.
    return now_ms < since_ms ? 0 : now_ms - since_ms;
}

std::optional<SweepCounts> gathering_reset_sweep(
    GatheringStore& store,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    std::uint64_t cutoff)
{
    SweepCounts counts;
    {
        auto data = write_gathering_data_state(store);
        // The loop has no step of its own: `erase` returns the next tile, and the other branch
        // moves on by one.
        for (auto tile = data->memory.begin(); tile != data->memory.end();)
        {
            counts.plants +=
                std::erase_if(tile->second.plants, [&](const auto& p) { return p.second.seen_at < cutoff; });
            std::erase_if(tile->second.looked_by, [&](const auto& l) { return l.second < cutoff; });
            // Judged after the old plants and looks are gone. A tile stays while it holds one
            // recent plant or look, or if it was itself seen at or after the cutoff; its removed
            // plants are counted either way.
            if (tile->second.plants.empty() && tile->second.looked_by.empty() && tile->second.last_seen < cutoff)
            {
                tile = data->memory.erase(tile);
                ++counts.tiles;
            }
            else
            {
                ++tile;
            }
        }
        counts.timers = std::erase_if(data->timers, [&](const state::ActiveTimer& t) { return t.armed_at < cutoff; });
        // Runs after the old timers are erased, so the regrown marks are pruned against the timers
        // that remain.
        state::prune_regrown_marks(*data);
    }
    if (counts.tiles == 0 && counts.plants == 0 && counts.timers == 0)
    {
        return std::nullopt;
    }
    // Called only after the block above has released the write lock: persisting takes `persist_io`
    // first and then the data lock itself, so a call from inside the block could deadlock.
    persist_gathering_data(store, PersistTarget::Both);
    emit_gathering_snapshot(store, sink);
    return counts;
}

std::uint64_t wall_clock_ms()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A negative count cast to unsigned would wrap to a time in the far future, hence the clamp to
    // 0.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

} // namespace rozuz_ovezoz::plugins::gathering
