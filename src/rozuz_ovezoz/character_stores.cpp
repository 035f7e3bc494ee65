/*
 * Finds out which character is logged in from the session's cookie and loads that character's
 * saved records into the engine's stores. A craft store's file path comes from the character key;
 * the file is read whole, checked, swapped into the store under its lock, and then announced
 * through the event sink. With no character, the store is emptied and an empty list is announced
 * instead.
 */
#include "rozuz_ovezoz/character_stores.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/bounded_read.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/gathering/store.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/storage_health.hpp"

namespace rozuz_ovezoz::character_stores
{

namespace fs = std::filesystem;
namespace records = engine::records;
using nlohmann::json;

namespace
{

// A missing file is the normal first run, while a failed read is reported and marks the store, so
// the two must stay apart.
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
    // A file over the cap counts as a failed read and never reaches the parser.
    if (file->exceeds)
    {
        return FileText{.state = Loaded::Failed, .text = {}, .error = std::make_error_code(std::errc::file_too_large)};
    }
    return FileText{.state = Loaded::Text, .text = std::move(file->bytes), .error = {}};
}

// Parses the text as an object and checks its members; the error names the fault.
std::expected<json, std::string> parse_object(const std::string& text, std::initializer_list<std::string_view> arrays)
{
    // The false argument turns parse exceptions off; bad text comes back as a discarded value,
    // tested next.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded())
    {
        return std::unexpected(std::string("not JSON"));
    }
    if (!value.is_object())
    {
        return std::unexpected(std::string("the root is not an object"));
    }
    // Only the presence and list type of each named member are checked, not its elements. For
    // "entries", `{}` gives "missing field" and `{"entries": 1}` gives "is not a list".
    for (std::string_view name : arrays)
    {
        auto member = value.find(name);
        if (member == value.end())
        {
            return std::unexpected("missing field `" + std::string(name) + "`");
        }
        if (!member->is_array())
        {
            return std::unexpected("`" + std::string(name) + "` is not a list");
        }
    }
    return value;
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

// Without a character cookie the activation still runs, with an empty key.
void load_gathering_session(engine::context::EngineContext& context)
{
    plugins::gathering::activate_gathering_session(
        *plugins::gathering::gathering_store(context.gathering),
        *context.sink,
        current_puid(*context.proxy_state));
}

// The whole state is replaced, path and failure flag included, so nothing of the previous
// character stays behind.
void reset_craft_store(records::CraftStore& store, event_sink::EventSink& sink)
{
    *util::write_named(store.state, store.label) = records::CraftStoreState{};
    event_sink::emit_event_owned(sink, store.event, json::array());
}

void reload_craft_store(engine::context::EngineContext& context, records::CraftStore& store)
{
    auto key = current_puid(*context.proxy_state);
    if (!key)
    {
        reset_craft_store(store, *context.sink);
        return;
    }
    const fs::path path = store.folder / (key->text() + std::string(store.suffix));
    // The path is set before the read, so the store knows its file even when none exists yet or
    // the read fails.
    records::CraftStoreState loaded{.entries = {}, .path = path, .read_failed = false};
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
            *context.storage_health,
            storage_health::StoreKind::CharacterRecords,
            false,
            path,
            file.error);
        // Tells an unreadable file from an empty one: in both cases the entries are empty, but
        // only here may the disk still hold records. Text that does not parse leaves the flag
        // false.
        loaded.read_failed = true;
    }
    else if (auto parsed = parse_object(file.text, {"entries"}); !parsed)
    {
        common::log::warn(UTIL_TARGET, "{} parse failed: {}; starting empty", store.label, parsed.error());
    }
    else
    {
        // The member is known to exist and to be a list, because `parse_object` was asked to check
        // it.
        loaded.entries = (*parsed)["entries"].get<std::vector<json>>();
    }
    common::log::info(CRAFT_TARGET, "{} active for {}: {} entries", store.label, key->text(), loaded.entries.size());
    // The event's copy is made before `loaded` is moved into the store. The parentheses matter:
    // braces would wrap the list in another array.
    json entries(loaded.entries);
    *util::write_named(store.state, store.label) = std::move(loaded);
    // Sent after the store holds the new state, so a listener that reads the store on this event
    // finds the same entries.
    event_sink::emit_event_owned(*context.sink, store.event, std::move(entries));
}

} // namespace rozuz_ovezoz::character_stores
