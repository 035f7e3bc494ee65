#pragma once

// A stateful stand-in of the mine map service on 127.0.0.1 at a free port:
// maps with a title, a password and an owner token, sessions that trade
// either for a bearer token, the cells pushed to a map with their samples per
// source, and a cursor that counts the map's pushes. Faults are scripted per
// request: a canned reply, or a stall longer than the client waits.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_server.hpp"

namespace test_support::mine_map
{

struct StoredMap
{
    std::string title;
    std::optional<std::string> password;
    std::string owner_token;
    // Cell key to {"kind", "note", "kindAt", "noteAt"} and the push that last changed it.
    std::map<std::string, nlohmann::json> marks;
    // Cell key to source id to sample.
    std::map<std::string, std::map<std::string, nlohmann::json>> samples;
    std::map<std::string, std::uint64_t> changed_at;
    // Who pushed, in order ("by").
    std::vector<std::string> pushed_by;
    std::uint64_t cursor = 0;
};

class MineMapService
{
public:
    MineMapService();

    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string base_url() const;

    // A map made as "create" makes one; its key.
    std::string add_map(const std::string& title, std::optional<std::string> password);
    // Cells pushed by another player: the bundle's "tiles" object.
    void push_as(const std::string& key, const std::string& source, const nlohmann::json& tiles);

    [[nodiscard]] std::optional<StoredMap> map(const std::string& key) const;
    [[nodiscard]] std::string owner_token(const std::string& key) const;

    // The next request whose method and path (before "?") match answers `reply`.
    void fail_next(const std::string& method, const std::string& path, Reply reply);
    // The next request to `path` waits `pause` before it answers.
    void stall_next(const std::string& path, std::chrono::milliseconds pause);

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    void clear_requests();

private:
    Reply serve(const RecordedRequest& request);
    Reply serve_map(const RecordedRequest& request, const std::string& key, const std::string& rest);
    std::optional<std::string> session_key(const RecordedRequest& request) const;

    struct Fault
    {
        std::string method;
        std::string path;
        std::optional<Reply> reply;
        std::chrono::milliseconds pause{0};
    };

    mutable std::mutex mutex_;
    std::map<std::string, StoredMap> maps_;
    std::map<std::string, std::string> sessions_;
    std::vector<Fault> faults_;
    std::uint64_t next_id_ = 1;
    // Declared last: its threads stop before the state goes.
    std::unique_ptr<TestServer> server_;
};

} // namespace test_support::mine_map
