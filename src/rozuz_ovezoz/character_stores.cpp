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
#include "rozuz_ovezoz/events/gathering.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/storage_health.hpp"

namespace rozuz_ovezoz::character_stores
{

namespace fs = std::filesystem;
namespace records = engine::records;
using nlohmann::json;

namespace
{

// The version the gathering store starts with.
constexpr std::uint32_t GATHERING_VERSION = 1;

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

// Parses the text as an object and checks its members; the error names the fault.
std::expected<json, std::string> parse_object(const std::string& text, std::initializer_list<std::string_view> arrays)
{
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded())
    {
        return std::unexpected(std::string("not JSON"));
    }
    if (!value.is_object())
    {
        return std::unexpected(std::string("the root is not an object"));
    }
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

// The gathering session's lists; each empty when the file gave none.
struct GatheringSession
{
    json timers = json::array();
    json regrown = json::array();
    json log = json::array();
};

std::expected<GatheringSession, std::string> parse_gathering_session(const std::string& text)
{
    auto value = parse_object(text, {"timers", "log"});
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    auto version = value->find("version");
    if (version == value->end())
    {
        return std::unexpected(std::string("missing field `version`"));
    }
    if (!version->is_number())
    {
        return std::unexpected(std::string("`version` is not a number"));
    }
    GatheringSession out;
    out.timers = std::move((*value)["timers"]);
    out.log = std::move((*value)["log"]);
    if (auto regrown = value->find("regrown"); regrown != value->end() && !regrown->is_null())
    {
        if (!regrown->is_array())
        {
            return std::unexpected(std::string("`regrown` is not a list"));
        }
        out.regrown = std::move(*regrown);
    }
    return out;
}

// The "gathering:state" payload of the data as held; the respawns follow the
// timers.
json gathering_state(const records::GatheringData& data)
{
    json respawns = json::array();
    if (data.timers.is_array())
    {
        for (const json& timer : data.timers)
        {
            if (timer.is_object())
            {
                respawns.push_back(json{
                    {"tile_id", timer.value("tile_id", json())},
                    {"plant_id", timer.value("plant_id", json())},
                    {"expires_at", timer.value("expires_at", json())},
                });
            }
        }
    }
    auto list = [](const json& value) {
        return value.is_array() ? value : json::array();
    };
    json out = json::object();
    out["version"] = GATHERING_VERSION;
    out["memory"] = data.memory.is_object() ? data.memory : json::object();
    out["timers"] = list(data.timers);
    out["regrown"] = list(data.regrown);
    out["respawns"] = std::move(respawns);
    out["log"] = list(data.log);
    return out;
}

void emit_gathering(event_sink::EventSink& sink, json payload)
{
    event_sink::emit_event_owned(sink, events::gathering::GATHERING_STATE_EVENT, std::move(payload));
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

void reset_gathering_data(records::GatheringRecord& gathering, event_sink::EventSink& sink)
{
    json payload;
    {
        auto data = util::lock_named(gathering.state, records::GATHERING_STATE_SLOT);
        // The tile memory is every character's and stays.
        data->timers = json::array();
        data->regrown = json::array();
        data->log = json::array();
        util::lock_named(gathering.session_path, records::GATHERING_SESSION_PATH_SLOT)->reset();
        payload = gathering_state(*data);
    }
    emit_gathering(sink, std::move(payload));
}

void load_gathering_session(engine::context::EngineContext& context)
{
    auto key = current_puid(*context.proxy_state);
    if (!key)
    {
        common::log::warn(GATHERING_TARGET, "gathering: activate_session — no VazidOdez; clearing session state");
        reset_gathering_data(*context.gathering, *context.sink);
        return;
    }
    const std::string label = "gathering session " + key->text();
    const fs::path path = context.gathering->folder / (key->text() + ".json");
    GatheringSession session;
    const FileText file = read_whole(path);
    if (file.state == Loaded::Missing)
    {
        common::log::info(UTIL_TARGET, "no persisted {} (first run); starting empty", label);
    }
    else if (file.state == Loaded::Failed)
    {
        common::log::warn(UTIL_TARGET, "{} open failed: {}; starting empty", label, file.error.message());
    }
    else if (auto parsed = parse_gathering_session(file.text); !parsed)
    {
        common::log::warn(UTIL_TARGET, "{} parse failed: {}; starting empty", label, parsed.error());
    }
    else
    {
        session = std::move(*parsed);
    }
    common::log::info(
        GATHERING_TARGET,
        "gathering session active for {}: {} timers, {} log",
        key->text(),
        session.timers.size(),
        session.log.size());
    json payload;
    {
        auto data = util::lock_named(context.gathering->state, records::GATHERING_STATE_SLOT);
        data->timers = std::move(session.timers);
        data->regrown = std::move(session.regrown);
        data->log = std::move(session.log);
        *util::lock_named(context.gathering->session_path, records::GATHERING_SESSION_PATH_SLOT) = path;
        payload = gathering_state(*data);
    }
    emit_gathering(*context.sink, std::move(payload));
}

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
        loaded.read_failed = true;
    }
    else if (auto parsed = parse_object(file.text, {"entries"}); !parsed)
    {
        common::log::warn(UTIL_TARGET, "{} parse failed: {}; starting empty", store.label, parsed.error());
    }
    else
    {
        loaded.entries = (*parsed)["entries"].get<std::vector<json>>();
    }
    common::log::info(CRAFT_TARGET, "{} active for {}: {} entries", store.label, key->text(), loaded.entries.size());
    json entries(loaded.entries);
    *util::write_named(store.state, store.label) = std::move(loaded);
    event_sink::emit_event_owned(*context.sink, store.event, std::move(entries));
}

} // namespace rozuz_ovezoz::character_stores
