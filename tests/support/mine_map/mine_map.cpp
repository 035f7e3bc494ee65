/*
 * Serves shared mine maps over HTTP and keeps them in memory. A request first meets the queue of
 * scripted faults, then either creates a map or is routed to one by the key in its path. Apart
 * from opening a session, requests on a map need a session token, got with the owner token or the
 * password. A push raises the map's cursor and stamps the cells it touches, so a reader can ask
 * for what changed after the cursor it last saw. Tests reach the same maps directly through the
 * class, and one mutex guards maps, sessions and faults.
 */
#include "support/mine_map/mine_map.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace test_support::mine_map
{

namespace
{

using nlohmann::json;

constexpr std::string_view MAPS_PATH = "/v1/maps";

Reply json_reply(int status, const json& body)
{
    return Reply{.status = status, .headers = {{"content-type", "application/json"}}, .body = body.dump()};
}

Reply error_reply(int status, const std::string& text)
{
    return json_reply(status, {{"error", text}});
}

// Gives the digit's value, 0 to 15, or -1 for a character that is not hexadecimal, which the
// decoder uses as its validity test.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    return -1;
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // An escape needs two hex digits after the sign: "%41" becomes 4 * 16 + 1 = 65, 'A'. A
        // broken or cut-off one, as in "100%", is copied as it stands. Decoding goes byte by byte,
        // so escaped UTF-8 text comes back whole. A '+' stays a plus.
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0)
        {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        }
        else
        {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> query_of(std::string_view target)
{
    std::map<std::string, std::string> out;
    const auto mark = target.find('?');
    if (mark == std::string_view::npos)
    {
        return out;
    }
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty())
    {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        // Names and values are decoded after the split, so an escaped '&' or '=' stays inside its
        // value. "a=1&b" gives a = "1" and b = "", and a repeated name keeps its last value.
        out[percent_decode(pair.substr(0, eq))] =
            eq == std::string_view::npos ? "" : percent_decode(pair.substr(eq + 1));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return out;
}

// A member that is missing or not an unsigned number reads as 0, so a mark without a time ranks as
// the oldest.
std::uint64_t number_of(const json& tile, const char* member)
{
    const auto found = tile.find(member);
    return found != tile.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

} // namespace

MineMapService::MineMapService()
    : server_(std::make_unique<TestServer>())
{
    // The handler holds a bare pointer to this object, so the service must stay at its address
    // while the server can still call it.
    server_->otherwise([this](const RecordedRequest& request) { return serve(request); });
}

std::string MineMapService::base_url() const
{
    return server_->base_url();
}

std::string MineMapService::add_map(const std::string& title, std::optional<std::string> password)
{
    std::lock_guard lock(mutex_);
    // Maps and sessions draw on one counter. The key and the owner token share a number, so the
    // increment waits for the second use: at 4 the map gets "m4" and "owner-4", and the next
    // number handed out is 5.
    const std::string key = "m" + std::to_string(next_id_);
    StoredMap stored;
    stored.title = title;
    stored.password = std::move(password);
    stored.owner_token = "owner-" + std::to_string(next_id_++);
    maps_.emplace(key, std::move(stored));
    return key;
}

// Writes tiles as if `source` had pushed them, without a session. Unlike a push over HTTP, it
// replaces each mark whatever its "kindAt", and keeps samples of `source` only. An unknown key
// throws std::out_of_range.
void MineMapService::push_as(const std::string& key, const std::string& source, const json& tiles)
{
    std::lock_guard lock(mutex_);
    auto& stored = maps_.at(key);
    // Raised once per push, so that the cells of one push share a stamp and a reader gets them
    // together.
    ++stored.cursor;
    for (const auto& [cell, tile] : tiles.items())
    {
        json mark = tile;
        mark.erase("samples");
        stored.marks[cell] = mark;
        // A tile without samples from this source stores an empty object, which the bundle leaves
        // out again.
        stored.samples[cell][source] = tile.value("samples", json::object()).value(source, json::object());
        stored.changed_at[cell] = stored.cursor;
    }
    stored.pushed_by.push_back(source);
}

std::optional<StoredMap> MineMapService::map(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    const auto found = maps_.find(key);
    // Returns a copy made under the lock, so a test can examine it while the server goes on
    // changing the map.
    return found == maps_.end() ? std::nullopt : std::optional<StoredMap>(found->second);
}

std::string MineMapService::owner_token(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    return maps_.at(key).owner_token;
}

void MineMapService::fail_next(const std::string& method, const std::string& path, Reply reply)
{
    std::lock_guard lock(mutex_);
    faults_.push_back({.method = method, .path = path, .reply = std::move(reply)});
}

void MineMapService::stall_next(const std::string& path, std::chrono::milliseconds pause)
{
    std::lock_guard lock(mutex_);
    // The empty method matches any request method, and the missing reply tells serve() to pause
    // and then answer as usual.
    faults_.push_back({.method = "", .path = path, .reply = std::nullopt, .pause = pause});
}

std::vector<RecordedRequest> MineMapService::requests() const
{
    return server_->requests();
}

void MineMapService::clear_requests()
{
    server_->clear_requests();
}

// Looks up the map key a bearer token was issued for. It takes no lock itself and relies on the
// caller holding the mutex, as serve() does around serve_map().
std::optional<std::string> MineMapService::session_key(const RecordedRequest& request) const
{
    const std::string header = request.header("authorization");
    if (!header.starts_with("Bearer "))
    {
        return std::nullopt;
    }
    const auto found = sessions_.find(header.substr(7));
    return found == sessions_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

Reply MineMapService::serve(const RecordedRequest& request)
{
    // Faults and routes are matched on the path without its query and before percent-decoding.
    const std::string raw_path = request.target.substr(0, request.target.find('?'));
    std::optional<Fault> fault;
    {
        // The lock covers only the search, so a stalled request does not hold up others, and
        // add_map() and owner_token() can take the mutex themselves further down.
        std::lock_guard lock(mutex_);
        for (auto it = faults_.begin(); it != faults_.end(); ++it)
        {
            // The oldest matching fault is used up by one request; later ones for the same path
            // wait for the next requests.
            if ((it->method.empty() || it->method == request.method) && it->path == raw_path)
            {
                fault = *it;
                faults_.erase(it);
                break;
            }
        }
    }
    if (fault && fault->reply)
    {
        return *fault->reply;
    }
    if (fault)
    {
        std::this_thread::sleep_for(fault->pause);
    }
    if (raw_path == MAPS_PATH && request.method == "POST")
    {
        // With exceptions turned off, malformed JSON yields a discarded value, which fails the
        // is_object() test and ends in a 400.
        const json body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("title") || !body["title"].is_string())
        {
            return error_reply(400, "нужно название");
        }
        // An absent password and a null one both create an unprotected map.
        const std::optional<std::string> password = body.value("password", json(nullptr)).is_string()
                                                        ? std::optional<std::string>(body["password"])
                                                        : std::nullopt;
        const std::string key = add_map(body["title"].get<std::string>(), password);
        return json_reply(200, {{"key", key}, {"owner_token", owner_token(key)}, {"protected", password.has_value()}});
    }
    const std::string prefix = std::string(MAPS_PATH) + "/";
    if (!raw_path.starts_with(prefix))
    {
        return error_reply(404, "нет такого пути");
    }
    // "/v1/maps/m1/tiles" splits into the key "m1" and the rest "/tiles"; "/v1/maps/m1" leaves the
    // rest empty, which stands for the map itself.
    const std::string after = raw_path.substr(prefix.size());
    const auto slash = after.find('/');
    const std::string key = percent_decode(after.substr(0, slash));
    const std::string rest = slash == std::string::npos ? "" : after.substr(slash);
    // Held for the whole of serve_map(), which must therefore not call the public methods that
    // lock the mutex again.
    std::lock_guard lock(mutex_);
    return serve_map(request, key, rest);
}

Reply MineMapService::serve_map(const RecordedRequest& request, const std::string& key, const std::string& rest)
{
    const auto found = maps_.find(key);
    if (found == maps_.end())
    {
        return error_reply(404, "нет карты");
    }
    StoredMap& stored = found->second;
    if (rest == "/session" && request.method == "POST")
    {
        const json body = json::parse(request.body, nullptr, false);
        // The is_object() test has to come first, because value() throws on anything but an
        // object.
        const bool owner = body.is_object() && body.value("owner_token", "") == stored.owner_token;
        // A map without a password has no reader access; only its owner token opens a session.
        const bool reader = body.is_object() && stored.password && body.value("password", "") == *stored.password;
        if (!owner && !reader)
        {
            return error_reply(403, "неверный пароль");
        }
        // The prefix records the role for later requests. A caller who gives both the owner token
        // and the password becomes the owner.
        const std::string token = (owner ? "so-" : "sr-") + std::to_string(next_id_++);
        sessions_[token] = key;
        return json_reply(200, {{"token", token}});
    }
    const auto session = session_key(request);
    // A token opens only the map it was issued for, so one from "m1" gets a 401 on "m2".
    if (!session || *session != key)
    {
        return error_reply(401, "нет доступа");
    }
    // The token was found among the issued sessions just above, so its prefix is one set at
    // "/session".
    const bool owner = request.header("authorization").starts_with("Bearer so-");
    const auto query = query_of(request.target);
    if (rest.empty() && request.method == "GET" && query.contains("format"))
    {
        const std::string source = query.contains("src") ? query.at("src") : "";
        const std::uint64_t since = query.contains("since") ? std::stoull(query.at("since")) : 0;
        json tiles = json::object();
        for (const auto& [cell, changed] : stored.changed_at)
        {
            // Strictly later stamps only: after two pushes the cursor is 2, and since=1 returns
            // the cells the second push touched. Without "since" the limit is 0 and every stamped
            // cell passes.
            if (changed <= since)
            {
                continue;
            }
            // A copy, so that adding samples below leaves the stored mark alone. A cell that has
            // samples but no mark gives null here, which turns into an object when samples are
            // added.
            json tile = stored.marks[cell];
            json samples = json::object();
            for (const auto& [from, sample] : stored.samples[cell])
            {
                // The asking source does not get its own samples back.
                if (from != source && !sample.empty())
                {
                    samples[from] = sample;
                }
            }
            if (!samples.empty())
            {
                tile["samples"] = samples;
            }
            if (!tile.empty())
            {
                tiles[cell] = tile;
            }
        }
        const json bundle = {
            {"kind", "keldmark.mine-tiles"},
            {"version", 2},
            {"appVersion", "map"},
            {"exportedAt", 0},
            {"tiles", tiles}};
        // The bundle travels as a string holding JSON, so a client has to parse it a second time.
        return json_reply(200, {{"bundle", bundle.dump()}, {"title", stored.title}, {"cursor", stored.cursor}});
    }
    if (rest.empty() && request.method == "GET")
    {
        return json_reply(
            200,
            {{"key", key},
             {"title", stored.title},
             {"protected", stored.password.has_value()},
             {"cells", stored.changed_at.size()},
             {"updated_at", stored.cursor}});
    }
    if (rest == "/tiles" && request.method == "POST")
    {
        const json bundle = json::parse(request.body, nullptr, false);
        if (!bundle.is_object() || !bundle.contains("tiles") || !bundle["tiles"].is_object())
        {
            return error_reply(400, "это не файл знаний о шахтах");
        }
        std::uint64_t added = 0;
        std::uint64_t changed = 0;
        std::uint64_t samples = 0;
        std::vector<std::string> sources;
        ++stored.cursor;
        for (const auto& [cell, tile] : bundle["tiles"].items())
        {
            // Has to be read before the cell is stamped below, or each cell would count as changed
            // and none as added.
            const bool known = stored.changed_at.contains(cell);
            json mark = tile;
            mark.erase("samples");
            // The newer mark wins, and on equal times the incoming one does: 7 replaces 5 or 7 but
            // not 9. Samples are stored whichever mark wins.
            if (!mark.empty() && number_of(mark, "kindAt") >= number_of(stored.marks[cell], "kindAt"))
            {
                stored.marks[cell] = mark;
            }
            const json incoming = tile.contains("samples") ? tile["samples"] : json::object();
            for (const auto& [from, sample] : incoming.items())
            {
                stored.samples[cell][from] = sample;
                ++samples;
                if (std::find(sources.begin(), sources.end(), from) == sources.end())
                {
                    sources.push_back(from);
                }
            }
            // Stamped even if the old mark was kept, so readers get the cell again along with its
            // new samples.
            stored.changed_at[cell] = stored.cursor;
            ++(known ? changed : added);
        }
        stored.pushed_by.push_back(query.contains("by") ? query.at("by") : "");
        return json_reply(
            200,
            {{"added", added},
             {"changed", changed},
             {"samples", samples},
             {"sources", sources},
             {"total", stored.changed_at.size()},
             {"warnings", json::array()}});
    }
    if (rest.empty() && (request.method == "PATCH" || request.method == "DELETE"))
    {
        if (!owner)
        {
            return error_reply(403, "только владелец может менять карту");
        }
        if (request.method == "DELETE")
        {
            // `stored` refers into the erased entry, so nothing may use it after this.
            maps_.erase(found);
            return Reply{.status = 204, .headers = {}, .body = ""};
        }
        const json body = json::parse(request.body, nullptr, false);
        if (body.contains("title"))
        {
            // Only the members present are changed; a body with just a title keeps the password.
            stored.title = body["title"].get<std::string>();
        }
        if (body.contains("password"))
        {
            stored.password = body["password"].get<std::string>();
        }
        return json_reply(200, json::object());
    }
    return error_reply(405, "не поддерживается");
}

} // namespace test_support::mine_map
