// The mine map operations against the map service's double: the session's
// proof, the request paths and encodings, the reply wording, the four map
// commands' checks, and sync and publish with the character's store.

#include "rozuz_ovezoz/plugins/mines/sync.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"
#include "support/mine_map/mine_map.hpp"
#include "support/sandbox.hpp"

namespace mine_sync_test
{

namespace
{

namespace ms = rozuz_ovezoz::plugins::mines::sync;
namespace sv = rozuz_ovezoz::plugins::mines::service;
namespace mt = rozuz_ovezoz::plugins::mines::tiles;
using nlohmann::json;
using test_support::Reply;
using test_support::mine_map::MineMapService;

// The fixture's clock in milliseconds. Own digs are stamped 5 ms earlier, which puts them after a
// push time of 0 and before a push made at this time.
constexpr std::uint64_t NOW = 1'700'000'000'000;

// Gives each test its own log capture, sandbox, map service and clock. Tests change the members
// between calls and then inspect the requests, the log and the store.
class MineMap : public ::testing::Test
{
protected:
    // Built anew for each call, so a changed tiles path or timeout takes effect with the next one.
    // The clock and the emitted list are reached through the fixture, so the ports must not
    // outlive it.
    ms::MineSyncPorts ports(std::chrono::seconds timeout = std::chrono::seconds(10))
    {
        return ms::MineSyncPorts{
            .build_client = [timeout] { return sv::mine_sync_client(std::nullopt, timeout); },
            .base = service.base_url(),
            .tiles_path = tiles_path,
            .emit_tiles = [this](const json& tiles) { emitted.push_back(tiles); },
            .now_ms = [this] { return now; },
        };
    }

    // Keeps the order in which the service recorded the requests. Opening a session is itself a
    // POST, so tests that count pushes must allow for the sessions among them.
    std::vector<test_support::RecordedRequest> requests_to(const std::string& method)
    {
        std::vector<test_support::RecordedRequest> out;
        for (auto& request : service.requests())
        {
            if (request.method == method)
            {
                out.push_back(request);
            }
        }
        return out;
    }

    // Returns the full list of warning texts for the sync log target, so a comparison with it also
    // catches a failure that was logged twice or in the wrong order.
    std::vector<std::string> warnings()
    {
        std::vector<std::string> out;
        for (const auto& record : logs.sink().records_for(ms::LOG_TARGET))
        {
            if (record.level == common::log::Level::Warn)
            {
                out.push_back(record.text);
            }
        }
        return out;
    }

    // Matches the whole text at any level, which suits the progress lines that are not warnings.
    bool logged(const std::string& text)
    {
        for (const auto& record : logs.sink().records_for(ms::LOG_TARGET))
        {
            if (record.text == text)
            {
                return true;
            }
        }
        return false;
    }

    // Puts one dig of the player's own into the store, dated just before NOW. It needs a set tiles
    // path, since the optional is dereferenced without a check.
    void dig_own(const std::string& key)
    {
        (void)mt::with_mine_tiles(*tiles_path, [&](mt::MineTiles& tiles) {
            (void)mt::add_own_dig(tiles, key, {}, true, NOW - 5);
            return true;
        });
    }

    // Reads the store back through its path, so the tests see what an operation left there and not
    // only what it answered.
    mt::MineTiles store()
    {
        return mt::copy_mine_tiles(tiles_path);
    }

    common::log::ScopedCapture logs;
    test_support::Sandbox box;
    MineMapService service;
    // Must stay below the sandbox: members are initialised in the order they are declared, and
    // this one asks the sandbox for its path. An empty value stands for having no character.
    std::optional<std::filesystem::path> tiles_path = box.path("data/mine-tiles/777.json");
    std::vector<json> emitted;
    std::uint64_t now = NOW;
};

// ---- The client pieces --------------------------------------------------------

TEST(MapService, encodes_query_values_strictly_and_takes_only_keys_that_fit_a_path_segment)
{
    // The Cyrillic letter becomes its two UTF-8 bytes. A space becomes %20 rather than a plus
    // sign, and the slash is encoded too.
    EXPECT_EQ(sv::percent_encode_strict("ы /"), "%D1%8B%20%2F");
    EXPECT_EQ(sv::percent_encode_strict("Az09-._~"), "Az09-._~");
    // Keys are placed in the path unencoded, so the accepted signs are those that may stand there
    // as they are, such as the colon and the at sign.
    for (const std::string_view key : {"m1", "a.b", "Az09-._~", "k:1@x!$&'()*+,;="})
    {
        EXPECT_TRUE(sv::key_fits_path(key)) << key;
    }
    // The two dot names would be resolved as steps in the path, and a slash, question mark or hash
    // would end the segment. The percent sign is refused as well, so an encoded slash cannot pass.
    for (const std::string_view key : {"", ".", "..", "../admin", "a/b", "a?b", "a#b", "a%2Fb", " m1", "ы"})
    {
        EXPECT_FALSE(sv::key_fits_path(key)) << key;
    }
}

TEST(MapService, reads_credentials_in_both_forms)
{
    struct Case
    {
        json value;
        bool ok;
        std::optional<std::string> password;
        std::optional<std::string> owner;
    };

    // The object form goes by names and ignores unknown ones. The array form goes by position, may
    // stop after the key and must not have more than three entries. The key is required in both,
    // and a null password reads as none.
    const Case cases[] = {
        {{{"key", "k"}}, true, std::nullopt, std::nullopt},
        {{{"key", "k"}, {"password", nullptr}}, true, std::nullopt, std::nullopt},
        {{{"key", "k"}, {"password", "p"}, {"ownerToken", "o"}, {"other", 1}}, true, "p", "o"},
        {json::array({"k"}), true, std::nullopt, std::nullopt},
        {json::array({"k", "p", "o"}), true, "p", "o"},
        {json::array({"k", "p", "o", "x"}), false, std::nullopt, std::nullopt},
        {{{"password", "p"}}, false, std::nullopt, std::nullopt},
        {"k", false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto read = sv::read_map_credentials(c.value);
        ASSERT_EQ(read.has_value(), c.ok) << c.value.dump();
        if (read)
        {
            EXPECT_EQ(read->key, "k");
            EXPECT_EQ(read->password, c.password) << c.value.dump();
            EXPECT_EQ(read->owner_token, c.owner) << c.value.dump();
        }
        else
        {
            // The error text may reach a log or the screen, so it must not quote the password from
            // the refused value.
            EXPECT_EQ(read.error().find("\"p\""), std::string::npos) << read.error();
        }
    }
}

TEST(MapService, words_replies_by_status_and_body)
{
    struct Case
    {
        int status;
        std::string body;
        std::optional<std::string> text; // the success text, or none
        std::string error;
    };

    // A success status passes the body through even when it holds an error field, with bytes that
    // are not UTF-8 replaced. For other statuses the service's own words are used only if the
    // error field is a string; otherwise the status number is given.
    const Case cases[] = {
        {200, R"({"error":"x"})", R"({"error":"x"})", ""},
        {204, "", "", ""},
        {200, "a\xff", "a\xEF\xBF\xBD", ""},
        {404, R"({"error":"нет карты"})", std::nullopt, "нет карты"},
        {400, R"({"error":5})", std::nullopt, "сервер ответил 400"},
        {502, "<html>bad gateway</html>", std::nullopt, "сервер ответил 502"},
        {503, "", std::nullopt, "сервер ответил 503"},
        // Nested past the depth limit: not read as an error object.
        {400,
         R"({"error":"x","y":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
         std::nullopt,
         "сервер ответил 400"},
    };
    for (const auto& c : cases)
    {
        const auto got = sv::reply_text(c.status, c.body);
        if (c.text)
        {
            ASSERT_TRUE(got) << c.status << " " << c.body;
            EXPECT_EQ(*got, *c.text);
        }
        else
        {
            ASSERT_FALSE(got) << c.status << " " << c.body;
            EXPECT_EQ(got.error(), c.error);
        }
    }
}

TEST(MapService, reads_reply_records_with_their_defaults)
{
    // An empty object is a valid reply here: missing fields take empty text, false or 0, and the
    // encoded form still lists them all.
    const auto info = sv::read_map_info("{}");
    ASSERT_TRUE(info);
    EXPECT_EQ(sv::map_info_json(*info).dump(), R"({"key":"","title":"","protected":false,"cells":0,"updated_at":0})");
    EXPECT_EQ(
        sv::merge_summary_json(*sv::read_merge_summary(" {} \n")).dump(),
        R"({"added":0,"changed":0,"samples":0,"sources":[],"total":0,"warnings":[]})");
    // Replies can come as arrays too, read by position, with the cursor third.
    EXPECT_EQ(sv::read_map_pull(R"(["b","t",7])")->cursor, 7u);
    EXPECT_EQ(sv::read_created_reply(R"({"key":"k","owner_token":"o"})")->is_protected, false);
    // Unlike the map info, the created reply has no default for the owner token, so a key alone is
    // refused. Empty text and a second value after the first fail with the same prefix.
    for (const std::string bad : {R"({"key":"k"})", "", "{} {}", R"({"token":"a","token":"b"})"})
    {
        const auto created = sv::read_created_reply(bad);
        ASSERT_FALSE(created) << bad;
        EXPECT_TRUE(created.error().starts_with("не удалось разобрать ответ сервера: ")) << created.error();
    }
    EXPECT_TRUE(sv::read_session_reply("{}").error().starts_with("не удалось разобрать ответ сервера: "));
}

// ---- Map management ---------------------------------------------------------------

TEST_F(MineMap, create_sends_an_empty_password_as_null_and_answers_the_created_map)
{
    // An absent password and an empty one must both create an open map, so both go out as null and
    // not as an empty string.
    for (const std::optional<std::string>& password : {std::optional<std::string>(), std::optional<std::string>("")})
    {
        const auto created = ms::create_mine_map(ports(), "", password);
        ASSERT_TRUE(created) << created.error();
        EXPECT_EQ((*created)["protected"], false);
    }
    const auto protected_map = ms::create_mine_map(ports(), "Шахта", "pw");
    ASSERT_TRUE(protected_map) << protected_map.error();
    EXPECT_EQ((*protected_map)["protected"], true);
    const auto posts = requests_to("POST");
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].body, R"({"password":null,"title":""})");
    EXPECT_EQ(posts[1].body, R"({"password":null,"title":""})");
    EXPECT_EQ(posts[2].body, R"({"password":"pw","title":"Шахта"})");
    EXPECT_EQ(posts[2].header("content-type"), "application/json");
    // Creating a map opens no session first, so there is no token to send.
    EXPECT_EQ(posts[2].header("authorization"), "");

    // The status is a success but the owner token is missing. That counts as a failure, since the
    // caller could not manage the new map without it.
    service.fail_next("POST", "/v1/maps", Reply{.status = 200, .headers = {}, .body = R"({"key":"k"})"});
    const auto unreadable = ms::create_mine_map(ports(), "t", std::nullopt);
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().starts_with("не удалось разобрать ответ сервера: ")) << unreadable.error();
    EXPECT_EQ(warnings(), std::vector<std::string>{"mine map: create failed: " + unreadable.error()});
}

TEST_F(MineMap, the_session_takes_the_owner_token_first_and_refuses_without_a_proof)
{
    const std::string key = service.add_map("Общая", "pw");
    const std::string owner = service.owner_token(key);

    struct Case
    {
        sv::MapCredentials credentials;
        std::string sent; // the session body, or the refusal
        bool refused;
    };

    // With both proofs present only the owner token is sent. An empty token falls back to the
    // password, and two empty proofs are refused. A key of blanks counts as missing, while one
    // with a slash is named as having forbidden characters.
    const Case cases[] = {
        {{.key = key, .password = "pw", .owner_token = owner}, R"({"owner_token":")" + owner + "\"}", false},
        {{.key = key, .password = "pw", .owner_token = ""}, R"({"password":"pw"})", false},
        {{.key = key, .password = "", .owner_token = ""}, "Нужен пароль карты или ключ владельца", true},
        {{.key = " \t", .password = "pw", .owner_token = std::nullopt}, "Не указан ключ карты", true},
        {{.key = "../admin", .password = "pw", .owner_token = std::nullopt},
         "Ключ карты содержит недопустимые символы",
         true},
    };
    for (const auto& c : cases)
    {
        // Leaves only this case's requests in the record, which the checks for none and for
        // exactly two depend on.
        service.clear_requests();
        const auto linked = ms::link_mine_map(ports(), c.credentials);
        if (c.refused)
        {
            ASSERT_FALSE(linked);
            EXPECT_EQ(linked.error(), c.sent);
            // The refusal comes from local checks, before anything is sent.
            EXPECT_TRUE(service.requests().empty());
            continue;
        }
        ASSERT_TRUE(linked) << linked.error();
        EXPECT_EQ(
            linked->dump(),
            R"({"key":")" + key + R"(","title":"Общая","protected":true,"cells":0,"updated_at":0})");
        const auto requests = service.requests();
        // Linking takes two steps: the proof is traded for a session token, then the map is read
        // with that token as the bearer.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].target, "/v1/maps/" + key + "/session");
        EXPECT_EQ(requests[0].body, c.sent);
        EXPECT_EQ(requests[1].target, "/v1/maps/" + key);
        EXPECT_TRUE(requests[1].header("authorization").starts_with("Bearer s"));
    }

    // The key stands in the path as it is, a dot included.
    service.clear_requests();
    (void)ms::link_mine_map(ports(), {.key = "x.y", .password = "pw", .owner_token = std::nullopt});
    // No such map exists, so the link's result is ignored. Only the path of the first request
    // matters here.
    const auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].target, "/v1/maps/x.y/session");
}

TEST_F(MineMap, failures_are_worded_and_logged_once)
{
    const std::string key = service.add_map("t", "pw");
    const sv::MapCredentials creds{.key = key, .password = "pw", .owner_token = std::nullopt};

    const auto missing = ms::link_mine_map(ports(), {.key = "nope", .password = "pw", .owner_token = std::nullopt});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "нет карты");

    // The session succeeds and the read after it fails. The error field is a number, so the
    // message falls back to the status.
    service.fail_next("GET", "/v1/maps/" + key, Reply{.status = 400, .headers = {}, .body = R"({"error":5})"});
    EXPECT_EQ(ms::link_mine_map(ports(), creds).error(), "сервер ответил 400");

    // The reply is held for 2.5 seconds while the client below waits 1 second, so the timeout is
    // certain to come first.
    service.stall_next("/v1/maps/" + key + "/session", std::chrono::milliseconds(2500));
    EXPECT_EQ(
        ms::link_mine_map(ports(std::chrono::seconds(1)), creds).error(),
        "не удалось связаться с сервером карт: сервер не ответил вовремя");

    // A redirect loop's next hop carries the key in its path: no address shows.
    for (int i = 0; i < 8; ++i)
    {
        service.fail_next(
            "GET",
            "/v1/maps/" + key,
            Reply{.status = 302, .headers = {{"Location", service.base_url() + "/v1/maps/" + key}}, .body = ""});
    }
    const auto looped = ms::link_mine_map(ports(), creds);
    ASSERT_FALSE(looped);
    EXPECT_TRUE(looped.error().starts_with("не удалось прочитать карту: too many redirects")) << looped.error();
    EXPECT_EQ(looped.error().find(key), std::string::npos) << looped.error();
    EXPECT_EQ(looped.error().find("http"), std::string::npos) << looped.error();

    ms::MineSyncPorts nowhere = ports();
    // A local port where no service is expected to listen. The reason for the failed connection
    // depends on the system, so only the prefix is compared.
    nowhere.base = "http://127.0.0.1:9";
    const auto refused = ms::link_mine_map(nowhere, creds);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("не удалось связаться с сервером карт: ")) << refused.error();
    EXPECT_EQ(refused.error().find("/v1/maps"), std::string::npos) << refused.error();

    // Five failed links give five warnings in order, each with the very text that was returned to
    // the caller.
    EXPECT_EQ(
        warnings(),
        (std::vector<std::string>{
            "mine map: link failed: нет карты",
            "mine map: link failed: сервер ответил 400",
            "mine map: link failed: не удалось связаться с сервером карт: сервер не ответил вовремя",
            "mine map: link failed: " + looped.error(),
            "mine map: link failed: " + refused.error(),
        }));
}

TEST_F(MineMap, changing_and_deleting_need_the_owner_token)
{
    const std::string key = service.add_map("t", "pw");
    // The password is enough to read this map but not to change it. The blank owner token counts
    // as none.
    const sv::MapCredentials reader{.key = key, .password = "pw", .owner_token = " "};
    const sv::MapCredentials owner{.key = key, .password = std::nullopt, .owner_token = service.owner_token(key)};

    EXPECT_EQ(ms::set_mine_map_meta(ports(), reader, "x", "y").error(), "Нужен ключ владельца карты");
    EXPECT_EQ(ms::delete_mine_map(ports(), reader).error(), "Нужен ключ владельца карты");
    // The missing owner token is noticed before a session is opened, so not even that request goes
    // out.
    EXPECT_TRUE(service.requests().empty());

    // An absent title and an empty last argument together mean no change. The call succeeds with
    // null and skips the session as well.
    EXPECT_EQ(ms::set_mine_map_meta(ports(), owner, std::nullopt, "")->dump(), "null");
    EXPECT_TRUE(service.requests().empty()) << "nothing to change is not sent";

    ASSERT_TRUE(ms::set_mine_map_meta(ports(), owner, "", std::nullopt));
    const auto patches = requests_to("PATCH");
    ASSERT_EQ(patches.size(), 1u);
    // An empty title is a real change, unlike an absent one, and the body carries only the field
    // that was given.
    EXPECT_EQ(patches[0].body, R"({"title":""})");
    EXPECT_EQ(service.map(key)->title, "");

    const auto deleted = ms::delete_mine_map(ports(), owner);
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(deleted->dump(), "null");
    EXPECT_FALSE(service.map(key));
    // Only the two refusals are logged. The call with nothing to change counts as a success.
    EXPECT_EQ(
        warnings(),
        (std::vector<std::string>{
            "mine map: set_meta failed: Нужен ключ владельца карты",
            "mine map: delete failed: Нужен ключ владельца карты",
        }));
}

// ---- Sync and publish ----------------------------------------------------------------

json other_cells()
{
    // Two cells dug by another source, the first with a kind and the second with samples alone.
    // With one sample each, a pull reports 2 new cells and 2 samples.
    return {
        {"1:1:5:5",
         {{"kind", "good"},
          {"kindAt", 10},
          {"samples", {{"peer", {{"digs", 4}, {"finds", 1}, {"res", json::object()}, {"last_ts_ms", 10}}}}}}},
        {"1:1:6:6",
         {{"samples", {{"peer", {{"digs", 2}, {"finds", 0}, {"res", json::object()}, {"last_ts_ms", 11}}}}}}}};
}

TEST_F(MineMap, sync_gives_the_store_a_source_id_merges_under_the_map_and_pushes_own_cells)
{
    const std::string key = service.add_map("Общая", "pw");
    service.push_as(key, "peer", other_cells());
    // Dated NOW - 5, which is later than the push time 0 in the first request, so this cell is due
    // to be pushed.
    dig_own("1:1:2:2");
    // Digging alone does not give the store a source id. The first sync creates it and saves it.
    ASSERT_FALSE(store().source_id);

    const ms::SyncRequest first{
        .credentials = {.key = key, .password = "pw", .owner_token = std::nullopt},
        .label = "Ник Игрока",
        .app_version = "1.1.9",
        .cursor = 0,
        .pushed_at = 0,
    };
    const auto synced = ms::sync_mine_map(ports(), first);
    ASSERT_TRUE(synced) << synced.error();
    const auto own_id = store().source_id;
    ASSERT_TRUE(own_id);
    EXPECT_EQ(own_id->size(), 32u);

    const auto gets = requests_to("GET");
    ASSERT_EQ(gets.size(), 1u);
    // The id created during this very sync is already used in the pull, so it has to exist before
    // the request is built.
    EXPECT_EQ(gets[0].target, "/v1/maps/" + key + "?format=sync&src=" + *own_id + "&since=0");
    EXPECT_EQ((*synced)["pulled"]["added"], 2);
    EXPECT_EQ((*synced)["cursor"], 1) << "the pulled cursor, before this push";
    // The push time comes from the fixture's clock and the cursor from the service. The caller
    // hands both back in its next request.
    EXPECT_EQ((*synced)["pushed_at"], NOW);
    ASSERT_TRUE((*synced)["pushed"].is_object()) << synced->dump();

    const auto held = store();
    EXPECT_EQ(held.sources.at("map:" + key), "Общая");
    // Pulled samples are filed under the map itself, not under the source that dug them. The map's
    // title is kept as the name of that source.
    EXPECT_TRUE(held.tiles.at("1:1:6:6").shared.contains("map:" + key));
    EXPECT_FALSE(held.tiles.at("1:1:6:6").shared.contains("peer"));

    const auto posts = requests_to("POST");
    // The session comes first, then the tiles. The label travels in the query, so its Cyrillic
    // letters and its space are percent-encoded.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(
        posts[1].target,
        "/v1/maps/" + key + "/tiles?by=%D0%9D%D0%B8%D0%BA%20%D0%98%D0%B3%D1%80%D0%BE%D0%BA%D0%B0");
    const json pushed = json::parse(posts[1].body);
    EXPECT_TRUE(pushed["tiles"].contains("1:1:2:2"));
    EXPECT_FALSE(pushed["tiles"].contains("1:1:6:6")) << "a cell known only from the map went back";
    EXPECT_EQ(service.map(key)->pushed_by.back(), "Ник Игрока");
    EXPECT_TRUE(logged("mine sync: pulled map " + key + " — 2 new cell(s), 0 changed, 2 sample(s), cursor 0 -> 1"));

    // Again with the answered cursor and push time: nothing new either way.
    service.clear_requests();
    // The own dig at NOW - 5 is now older than the push time NOW, so it no longer counts as new.
    now = NOW + 1000;
    ms::SyncRequest second = first;
    second.cursor = (*synced)["cursor"].get<std::uint64_t>();
    second.pushed_at = (*synced)["pushed_at"].get<std::uint64_t>();
    const auto again = ms::sync_mine_map(ports(), second);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE((*again)["pushed"].is_null());
    // The push time moves on although nothing was pushed, so the next sync looks only at digs made
    // after this one.
    EXPECT_EQ((*again)["pushed_at"], NOW + 1000);
    EXPECT_EQ(requests_to("POST").size(), 1u) << "only the session";
    EXPECT_TRUE(logged("mine sync: nothing local to push to map " + key));
    EXPECT_EQ(store().source_id, own_id);
}

TEST_F(MineMap, a_pull_fault_pushes_nothing_and_a_push_fault_keeps_the_merge)
{
    const std::string key = service.add_map("t", "pw");
    service.push_as(key, "peer", other_cells());
    const ms::SyncRequest request{
        .credentials = {.key = key, .password = "pw", .owner_token = std::nullopt},
        .label = "n",
        .app_version = "v",
        .cursor = 0,
        .pushed_at = 0,
    };
    // The object is complete but more text follows it. The reply is refused as a whole, and its
    // cursor is not used.
    service.fail_next("GET", "/v1/maps/" + key, Reply{.status = 200, .headers = {}, .body = R"({"cursor":1} x)"});
    const auto unreadable = ms::sync_mine_map(ports(), request);
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().starts_with("не удалось разобрать ответ сервера: ")) << unreadable.error();

    // This reply can be read, but its bundle holds an array where a knowledge file is expected, so
    // the failure comes from the merge step and has other words.
    service.fail_next("GET", "/v1/maps/" + key, Reply{.status = 200, .headers = {}, .body = R"({"bundle":"[]"})"});
    EXPECT_EQ(ms::sync_mine_map(ports(), request).error(), "Не удалось прочитать файл: неверный формат");
    // Each sync opens its own session, which accounts for both POSTs.
    EXPECT_TRUE(requests_to("POST").size() == 2u) << "two sessions, no push";

    dig_own("1:1:2:2");
    // The own dig gives the sync something to send. Without it the push would be skipped and this
    // queued failure would never be met.
    service.fail_next("POST", "/v1/maps/" + key + "/tiles", Reply{.status = 503, .headers = {}, .body = ""});
    EXPECT_EQ(ms::sync_mine_map(ports(), request).error(), "сервер ответил 503");
    // The merge is saved before the push starts, and a failed push does not undo it.
    EXPECT_TRUE(store().tiles.contains("1:1:6:6")) << "the pulled cells stay";
    EXPECT_EQ(warnings().size(), 3u);
    EXPECT_EQ(warnings().back(), "mine map: sync failed: сервер ответил 503");
}

TEST_F(MineMap, a_pull_without_a_bundle_fails_unpushed_and_publish_always_posts)
{
    const std::string key = service.add_map("t", "pw");
    const ms::SyncRequest request{
        .credentials = {.key = key, .password = "pw", .owner_token = std::nullopt},
        .label = "n",
        .app_version = "v",
        .cursor = 18446744073709551615u,
        .pushed_at = 0,
    };
    // {} has no "bundle": its empty text is no knowledge file, and nothing goes up.
    service.fail_next("GET", "/v1/maps/" + key, Reply{.status = 200, .headers = {}, .body = "{}"});
    const auto synced = ms::sync_mine_map(ports(), request);
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error(), "Не удалось прочитать файл: это не JSON");
    EXPECT_EQ(warnings().back(), "mine map: sync failed: Не удалось прочитать файл: это не JSON");
    EXPECT_TRUE(requests_to("GET")[0].target.ends_with("&since=18446744073709551615"));
    EXPECT_EQ(requests_to("POST").size(), 1u) << "the session only, no push";

    // A store without cells still posts its bundle.
    const auto published = ms::publish_mine_map(ports(), request);
    ASSERT_TRUE(published) << published.error();
    EXPECT_EQ(published->dump(), R"({"added":0,"changed":0,"samples":0,"sources":[],"total":0,"warnings":[]})");
    const auto posts = requests_to("POST");
    // One session from the failed sync, one from the publish, and the publish's own tiles.
    ASSERT_EQ(posts.size(), 3u);
    // The empty set goes out as an object. A missing field would read as null here and fail the
    // comparison.
    EXPECT_EQ(json::parse(posts[2].body)["tiles"], json::object());
}

TEST_F(MineMap, without_a_character_the_new_source_id_is_sent_but_not_kept)
{
    const std::string key = service.add_map("t", "pw");
    // Has to come before the ports are built, because they take over the path as it stands at that
    // moment.
    tiles_path.reset();
    const auto synced = ms::sync_mine_map(
        ports(),
        {.credentials = {.key = key, .password = "pw", .owner_token = std::nullopt},
         .label = "n",
         .app_version = "v",
         .cursor = 0,
         .pushed_at = 0});
    ASSERT_TRUE(synced) << synced.error();
    const auto target = requests_to("GET").at(0).target;
    // Skips the four characters of the parameter name and takes the 32 of the id. With no store to
    // read it from, the request is the only place where the id can be seen.
    const auto src = target.substr(target.find("src=") + 4, 32);
    EXPECT_EQ(src.find_first_not_of("0123456789abcdef"), std::string::npos) << target;
    // With no store to update, listeners get no tiles, yet the sync itself succeeds.
    EXPECT_TRUE(emitted.empty());
}

} // namespace

} // namespace mine_sync_test
