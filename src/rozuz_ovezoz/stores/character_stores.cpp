#include "rozuz_ovezoz/stores/character_stores.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/bounded_read.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/gathering/store.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "ruzad_ived/plugins/craft/craft.hpp"

namespace rozuz_ovezoz::character_stores
{

namespace fs = std::filesystem;
namespace records = engine::records;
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
    Loaded state = Loaded::Missing;
    std::string text;
    std::error_code error;
};

FileText read_whole(const fs::path& path)
{
    auto file = common::bounded_read::read_file_bounded(path, RECORD_FILE_CAP);
    if (!file)
    {
        if (file.error() == std::errc::no_such_file_or_directory)
        {
            return {};
        }
        return FileText{.state = Loaded::Failed, .text = {}, .error = file.error()};
    }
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

std::optional<character_key::CharacterKey> current_puid(proxy_state::ProxyState& state)
{
    auto cookie = session::post_login::character_cookie(state);
    if (!cookie)
    {
        return std::nullopt;
    }
    return character_key::character_key(*cookie);
}

void load_gathering_session(const StorePorts& ports, const std::shared_ptr<records::GatheringRecord>& gathering)
{
    plugins::gathering::activate_gathering_session(
        *plugins::gathering::gathering_store(gathering),
        *ports.sink,
        current_puid(*ports.proxy_state));
}

template <class Entry>
void reset_craft_store(records::CraftStore<Entry>& store, event_sink::EventSink& sink)
{
    *util::write_named(store.state, store.label) = records::CraftStoreState<Entry>{};
    event_sink::emit_event_owned(sink, store.event, json::array());
}

template <class Entry>
void reload_craft_store(const StorePorts& ports, records::CraftStore<Entry>& store)
{
    auto key = current_puid(*ports.proxy_state);
    if (!key)
    {
        reset_craft_store(store, *ports.sink);
        return;
    }
    const fs::path path = store.folder / (key->text() + std::string(store.suffix));
    records::CraftStoreState<Entry> loaded{.entries = {}, .path = path, .read_failed = false};
    const FileText file = read_whole(path);
    if (file.state == Loaded::Missing)
    {
        common::log::info(UTIL_TARGET, "no persisted {} (first run); starting empty", store.label);
    }
    else if (file.state == Loaded::Failed)
    {
        common::log::warn(
            storage_health::LOG_TARGET,
            "{}: reading {} failed: {}; starting empty and leaving the file alone",
            store.label,
            path.string(),
            file.error.message());
        storage_health::report_storage_failure(
            *ports.health,
            storage_health::StoreKind::CharacterRecords,
            false,
            path,
            file.error);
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
    json entries(craft_records::entries_json<Entry>(loaded.entries));
    *util::write_named(store.state, store.label) = std::move(loaded);
    event_sink::emit_event_owned(*ports.sink, store.event, std::move(entries));
}

template void reset_craft_store(records::CraftStore<craft_records::CraftLogEntry>&, event_sink::EventSink&);
template void reload_craft_store(const StorePorts&, records::CraftStore<craft_records::CraftLogEntry>&);
template void reset_craft_store(records::CraftStore<craft_records::SavedCraft>&, event_sink::EventSink&);
template void reload_craft_store(const StorePorts&, records::CraftStore<craft_records::SavedCraft>&);
template void reset_craft_store(records::CraftStore<craft_records::CraftSequence>&, event_sink::EventSink&);
template void reload_craft_store(const StorePorts&, records::CraftStore<craft_records::CraftSequence>&);

} // namespace rozuz_ovezoz::character_stores
