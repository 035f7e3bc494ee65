/*
 * Loads the three craft stores for the session's current character, or empties them when there is
 * none, and takes the craft down on deactivation. reload_craft_store reads and parses with no
 * store lock held, builds a complete new state, swaps it in with one locked assignment and then
 * emits the store's event. A missing, unreadable or unparsable file ends in an empty store, but
 * only the unreadable one sets read_failed. The templates are defined here and instantiated for
 * the three entry types they serve.
 */
#include "rozuz_ovezoz/plugins/craft/activation.hpp"

#include <expected>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/bounded_read.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/craft/records/recorder.hpp"
#include "ruzad_ived/plugins/craft/craft.hpp"

namespace rozuz_ovezoz::plugins::craft::activation
{

namespace fs = std::filesystem;
namespace ds = stores::driver_states;
using nlohmann::json;
namespace craft_records = ruzad_ived::plugins::craft;

namespace
{

enum class Loaded
{
    Text,
    Missing,
    Failed,
};

struct FileText
{
    // Missing is the default, so the bare return in read_whole stands for a file that isn't there.
    Loaded state = Loaded::Missing;
    std::string text;
    std::error_code error;
};

FileText read_whole(const fs::path& path)
{
    auto file = common::bounded_read::read_file_bounded(path, rozuz_ovezoz::session::character_stores::RECORD_FILE_CAP);
    if (!file)
    {
        if (file.error() == std::errc::no_such_file_or_directory)
        {
            return {};
        }
        return FileText{.state = Loaded::Failed, .text = {}, .error = file.error()};
    }
    // A file over the cap counts as failed, not as text, so it is never parsed or set aside.
    if (file->exceeds)
    {
        return FileText{.state = Loaded::Failed, .text = {}, .error = std::make_error_code(std::errc::file_too_large)};
    }
    return FileText{.state = Loaded::Text, .text = std::move(file->bytes), .error = {}};
}

// Keeps a file that does not parse as "<file>.bad" (replacing an older one).
void set_aside(const fs::path& path, std::string_view label)
{
    fs::path bad = path;
    // The suffix extends the file name itself: 7.json becomes 7.json.bad in the same folder, where
    // /= would make .bad a child of it.
    bad += ".bad";
    std::error_code error;
    fs::rename(path, bad, error);
    if (error)
    {
        common::log::warn(UTIL_TARGET, "{}: keeping {} failed: {}", label, bad.string(), error.message());
        return;
    }
    common::log::info(UTIL_TARGET, "{}: the unreadable file is kept as {}", label, bad.string());
}

} // namespace

template <class Entry>
void reset_craft_store(CraftStore<Entry>& store, rozuz_ovezoz::events::event_sink::EventSink& sink)
{
    *locks::write_named(store.state, store.label) = CraftStoreState<Entry>{};
    // The guard above was a temporary, so the lock is already free when the event goes out.
    rozuz_ovezoz::events::event_sink::emit_event_owned(sink, store.event, json{{"entries", json::array()}});
}

template <class Entry>
void reload_craft_store(const rozuz_ovezoz::session::character_stores::StorePorts& ports, CraftStore<Entry>& store)
{
    auto key = rozuz_ovezoz::session::character_stores::current_puid(*ports.proxy_state);
    if (!key)
    {
        reset_craft_store(store, *ports.sink);
        return;
    }
    const fs::path path = store.folder / (key->text() + std::string(store.suffix));
    // The path is set before the read, so a store whose file is missing still knows where it
    // belongs.
    CraftStoreState<Entry> loaded{.entries = {}, .path = path, .read_failed = false};
    const FileText file = read_whole(path);
    if (file.state == Loaded::Missing)
    {
        common::log::info(UTIL_TARGET, "no persisted {} (first run); starting empty", store.label);
    }
    else if (file.state == Loaded::Failed)
    {
        common::log::warn(
            rozuz_ovezoz::records::storage_health::LOG_TARGET,
            "{}: reading {} failed: {}; starting empty and leaving the file alone",
            store.label,
            path.string(),
            file.error.message());
        rozuz_ovezoz::records::storage_health::report_storage_failure(
            *ports.health,
            rozuz_ovezoz::records::storage_health::StoreKind::CharacterRecords,
            false,
            path,
            file.error);
        // Set for a failed read only: the file may still hold good entries, which a save from the
        // empty store would replace.
        loaded.read_failed = true;
    }
    else if (auto parsed = craft_records::parse_store_file(file.text, std::type_identity<Entry>{}); !parsed)
    {
        common::log::warn(UTIL_TARGET, "{} parse failed: {}; starting empty", store.label, parsed.error().message);
        set_aside(path, store.label);
    }
    else
    {
        loaded.entries = std::move(*parsed);
    }
    common::log::info(CRAFT_TARGET, "{} active for {}: {} entries", store.label, key->text(), loaded.entries.size());
    // Built before the move below, after which loaded.entries can't be relied on.
    json entries(craft_records::entries_object<Entry>(std::span<const Entry>(loaded.entries)));
    *locks::write_named(store.state, store.label) = std::move(loaded);
    rozuz_ovezoz::events::event_sink::emit_event_owned(*ports.sink, store.event, std::move(entries));
}

// Other source files see only the declarations, so they link against these instantiations; a new
// entry type needs its own pair.
template void reset_craft_store(
    CraftStore<craft_records::CraftLogEntry>&,
    rozuz_ovezoz::events::event_sink::EventSink&);
template void reload_craft_store(
    const rozuz_ovezoz::session::character_stores::StorePorts&,
    CraftStore<craft_records::CraftLogEntry>&);
template void reset_craft_store(CraftStore<craft_records::SavedCraft>&, rozuz_ovezoz::events::event_sink::EventSink&);
template void reload_craft_store(
    const rozuz_ovezoz::session::character_stores::StorePorts&,
    CraftStore<craft_records::SavedCraft>&);
template void reset_craft_store(
    CraftStore<craft_records::CraftSequence>&,
    rozuz_ovezoz::events::event_sink::EventSink&);
template void reload_craft_store(
    const rozuz_ovezoz::session::character_stores::StorePorts&,
    CraftStore<craft_records::CraftSequence>&);

void reload_craft_stores(const rozuz_ovezoz::session::character_stores::StorePorts& ports, CraftRecord& craft)
{
    reload_craft_store(ports, craft.history);
    reload_craft_store(ports, craft.library);
    reload_craft_store(ports, craft.sequences);
}

// The store resets clear memory and touch no file, so a later reload can load the same entries
// again.
void deactivate_craft(CraftRecord& craft, rozuz_ovezoz::events::event_sink::EventSink& sink)
{
    // A driver that has ended needs no stop.
    (void)rozuz_ovezoz::events::event_sender::try_send_event(craft.events.sender, json("Cancel"));
    announce_craft_state(craft, sink, ds::CraftStatePayload{});
    reset_craft_recorder(craft, sink);
    reset_craft_store(craft.history, sink);
    reset_craft_store(craft.library, sink);
    reset_craft_store(craft.sequences, sink);
}

} // namespace rozuz_ovezoz::plugins::craft::activation
