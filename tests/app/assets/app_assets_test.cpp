/*
 * Checks how a request under /__app/ becomes a response: the path is turned into a table key, the
 * key picks a compressed entry, and the entry is decompressed and sent with a type and, for HTML,
 * a policy. SmallTable builds a tiny table in memory, so the tests can also reach a corrupt entry,
 * a folder of replacement pictures and a configured font. The logged lines are checked along with
 * the answers, because repeated failures must not flood the log. The EmbeddedTable tests then run
 * the same calls on the table built into the program.
 */
#include "app/assets/app_assets.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/context/context.hpp"
#include "app/events/notifier.hpp"
#include "app/sound/sound.hpp"
#include "common/log.hpp"
#include "common/log_repeats.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "support/sandbox.hpp"

namespace app_assets_test
{

namespace
{

using namespace keldmark_lib;
using platform::webview::Response;

// Compresses the text in one call into a buffer sized for the worst case, then trims it. A failed
// compression is recorded by EXPECT_TRUE but does not stop the test, so the helper still returns.
std::vector<unsigned char> brotli(const std::string& text)
{
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // Goes into the encoder as the capacity of the buffer and comes back as the number of bytes
    // written, which is why the resize below can use it.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(
        5,
        BROTLI_DEFAULT_WINDOW,
        BROTLI_MODE_GENERIC,
        text.size(),
        reinterpret_cast<const uint8_t*>(text.data()),
        &size,
        out.data()));
    out.resize(size);
    return out;
}

// A small table of the shape the build makes.
class SmallTable : public testing::Test
{
protected:
    // Compresses the files first and then pairs files_[i] with streams_[i] by index, so both
    // vectors must stay in the same order. The size of an entry is the length of the plain text,
    // not of the stream.
    SmallTable()
    {
        for (const auto& [path, text] : files_)
        {
            streams_.push_back(brotli(text));
        }
        for (std::size_t i = 0; i < files_.size(); ++i)
        {
            entries_.push_back(assets::app_assets::AppAsset{
                .path = files_[i].first,
                .data = streams_[i],
                .size = files_[i].second.size()});
        }
        // Two bytes that do not decompress, under a claimed plain size of 10. The entry is added
        // last because its key sorts after the others, which keeps the table in byte order.
        broken_ = {0x1b, 0x00};
        entries_.push_back(assets::app_assets::AppAsset{.path = "/z-broken.js", .data = broken_, .size = 10});
        set_ = assets::app_assets::AssetSet{.entries = entries_, .pages = pages_, .global_hashes = {}, .scripts = {}};
    }

    // Listed in byte order of the keys, since '_' sorts before 'i' and 'i' before 'm'. A new file
    // has to go in its sorted place.
    std::vector<std::pair<std::string, std::string>> files_{
        {"/_app/immutable/chunks/BKjI4e4l.js", "export const a = 1;"},
        {"/index.html", "<!doctype html><script>boot()</script>"},
        {"/map/map.xml", "<map/>"},
        {"/map/tiles.bin", "KDTM\x03"},
    };
    std::vector<std::vector<unsigned char>> streams_;
    std::vector<unsigned char> broken_;
    std::vector<assets::app_assets::AppAsset> entries_;
    // Declared before pages_, which is initialised from it, because members are initialised in the
    // order of their declaration. The single quotes belong to the hash text, as it goes into the
    // policy unchanged.
    const std::string_view index_hashes_[1] = {"'sha256-abc='"};
    const assets::app_assets::PageHashes pages_[1] = {{"/index.html", index_hashes_}};
    assets::app_assets::AssetSet set_;
    // Built without the hash of the page. A hash seen in a response has therefore come from pages_
    // while the page was served.
    window::csp::Policy policy_ = window::csp::release_policy(window::csp::sources_for({}));
};

// A last segment with an extension names a file, and its key is the path without /__app. Other
// paths are routes of the front end and give the page. In /__app/a.b/route the dot is in a folder
// name, so the answer is /index.html, and the doubled slash before _app becomes one.
TEST(AssetKey, maps_request_paths_to_table_keys)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/__app", "/index.html"},
        {"/__app/", "/index.html"},
        {"/__app/map", "/index.html"},
        {"/__app/settings/login", "/index.html"},
        {"/__app/settings/proxy", "/index.html"},
        {"/__app/map/map.xml", "/map/map.xml"},
        {"/__app//_app/immutable/chunks/BKjI4e4l.js", "/_app/immutable/chunks/BKjI4e4l.js"},
        {"/__app/sounds/none.mp3", "/sounds/none.mp3"},
        {"/__app/a.b/route", "/index.html"},
    };
    for (const auto& [path, key] : cases)
    {
        EXPECT_EQ(assets::app_assets::asset_key(path), key) << path;
    }
}

// The extension is matched without regard to case, as /ore.PNG shows. A key with no extension gets
// application/octet-stream, the same type as .bin.
TEST(AssetKey, gives_mime_types_by_extension)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/index.html", "text/html"},
        {"/a.js", "text/javascript"},
        {"/a.css", "text/css"},
        {"/_app/version.json", "application/json"},
        {"/favicon.png", "image/png"},
        {"/i/0.gif", "image/gif"},
        {"/m/3_56x1.jpg", "image/jpeg"},
        {"/c.webp", "image/webp"},
        {"/f.woff2", "font/woff2"},
        {"/fonts/emoji.ttf", "font/ttf"},
        {"/sounds/boss.mp3", "audio/mpeg"},
        {"/map/map.xml", "application/xml"},
        {"/map/tiles.bin", "application/octet-stream"},
        {"/ore.PNG", "image/png"},
        {"/noextension", "application/octet-stream"},
    };
    for (const auto& [key, type] : cases)
    {
        EXPECT_EQ(assets::app_assets::mime_type(key), type) << key;
    }
}

TEST_F(SmallTable, serves_files_with_their_type_and_the_policy_on_html_only)
{
    const auto page = assets::app_assets::serve_app_asset(set_, policy_, "/__app/settings/proxy");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<!doctype html><script>boot()</script>");
    EXPECT_EQ(page.header("Content-Type"), "text/html");
    const auto csp = page.header("Content-Security-Policy");
    // Has to be an ASSERT: the next lines dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(csp.has_value());
    // The closing semicolon is part of the match, so the hash must be the last source of
    // script-src and directly follow 'self'.
    EXPECT_THAT(std::string(*csp), testing::HasSubstr("script-src 'self' 'sha256-abc=';"));
    EXPECT_THAT(std::string(*csp), testing::HasSubstr("object-src 'none'"));

    const auto script = assets::app_assets::serve_app_asset(set_, policy_, "/__app/_app/immutable/chunks/BKjI4e4l.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.body, "export const a = 1;");
    EXPECT_EQ(script.header("Content-Type"), "text/javascript");
    // Scripts and data go out without the policy header; the page alone carries it.
    EXPECT_FALSE(script.header("Content-Security-Policy").has_value());

    const auto binary = assets::app_assets::serve_app_asset(set_, policy_, "/__app/map/tiles.bin");
    EXPECT_EQ(binary.body, std::string("KDTM\x03"));
    EXPECT_EQ(binary.header("Content-Type"), "application/octet-stream");
}

TEST_F(SmallTable, a_picture_of_the_replacement_folder_takes_the_place_of_the_tables_and_nothing_else_is_read_there)
{
    // The table with a stand-in picture, sorted as the build sorts it.
    files_.emplace_back("/spent/axe.webp", "stand-in axe");
    // Sorting moves the files to new indexes, so the old streams no longer match them. Both
    // vectors are emptied and refilled below from the sorted list. The broken entry is not added
    // again, as this test does not ask for it.
    std::ranges::sort(files_);
    streams_.clear();
    entries_.clear();
    for (const auto& [path, text] : files_)
    {
        streams_.push_back(brotli(text));
    }
    for (std::size_t i = 0; i < files_.size(); ++i)
    {
        entries_.push_back(assets::app_assets::AppAsset{
            .path = files_[i].first,
            .data = streams_[i],
            .size = files_[i].second.size()});
    }
    // The set made in the constructor describes the old entries, so it has to be made again after
    // they are rebuilt.
    set_ = assets::app_assets::AssetSet{.entries = entries_, .pages = pages_, .global_hashes = {}, .scripts = {}};

    test_support::Sandbox sandbox;
    sandbox.write("pictures/spent/axe.webp", "the real axe");
    sandbox.write("pictures/map/images/1_3x4.jpg", "a real tile");
    // This page and the map.xml below do exist in the folder. The requests for them must still
    // give the table's text, which shows that the kind of file decides and not its presence.
    sandbox.write("pictures/index.html", "<script>evil()</script>");
    sandbox.write("pictures/map/map.xml", "<evil/>");
    // Lies beside the pictures folder, exactly where pictures/../outside.png and
    // pictures/spent/../../outside.png lead. The 404 for those two requests is thus a refusal and
    // not a file that is absent.
    sandbox.write("outside.png", "outside the folder");
    // One byte over the limit: 8388608 + 1 = 8388609 bytes. The table has no /big.png either, so
    // nothing is left to serve and the answer is 404.
    sandbox.write("pictures/big.png", std::string(assets::app_assets::REPLACEMENT_PICTURE_LIMIT + 1, 'x'));
    const auto folder = sandbox.path("pictures");

    struct Case
    {
        const char* request;
        int status;
        const char* body;
        const char* type;
    };

    const Case cases[] = {
        // A replacement of a stand-in, and a picture the table does not carry.
        {"/__app/spent/axe.webp", 200, "the real axe", "image/webp"},
        {"/__app/map/images/1_3x4.jpg", 200, "a real tile", "image/jpeg"},
        // Only pictures are replaced: the page and the data stay the table's.
        {"/__app/", 200, "<!doctype html><script>boot()</script>", "text/html"},
        {"/__app/map/map.xml", 200, "<map/>", "application/xml"},
        // No way out of the folder, and no picture past the limit.
        {"/__app/../outside.png", 404, "not found", "text/plain; charset=utf-8"},
        {"/__app/spent/../../outside.png", 404, "not found", "text/plain; charset=utf-8"},
        {"/__app/big.png", 404, "not found", "text/plain; charset=utf-8"},
        // A missing replacement leaves the table's file.
        {"/__app/map/images/2_0x0.jpg", 404, "not found", "text/plain; charset=utf-8"},
    };
    common::log::ScopedCapture log;
    for (const auto& c : cases)
    {
        const auto answer = assets::app_assets::serve_app_asset(set_, policy_, c.request, folder);
        EXPECT_EQ(answer.status, c.status) << c.request;
        EXPECT_EQ(answer.body, c.body) << c.request;
        EXPECT_EQ(answer.header("Content-Type"), c.type) << c.request;
    }
    // The same request without a folder argument gives the table's own picture, so the earlier
    // answer did not change the table.
    EXPECT_EQ(assets::app_assets::serve_app_asset(set_, policy_, "/__app/spent/axe.webp").body, "stand-in axe")
        << "no folder: the table's";
    // Looks for one line among several, because the other 404 answers of the loop are logged as
    // well.
    EXPECT_THAT(log.lines(), testing::Contains(testing::HasSubstr("is larger than 8388608 bytes; not served")));
}

TEST_F(SmallTable, serves_the_configured_emoji_font_and_404_without_it)
{
    test_support::Sandbox sandbox;
    // The length is given because the text starts with a zero byte; without it the string would
    // end up empty. It is 4 bytes of escapes plus 20 of text, 24 together.
    const std::string font("\x00\x01\x00\x00 a colour emoji font", 24);
    sandbox.write("fonts/emoji.ttf", font);
    // One byte past the limit, 33554432 + 1, so the size check has to refuse it.
    sandbox.write("big.ttf", std::string(assets::app_assets::EMOJI_FONT_LIMIT + 1, 'x'));
    sandbox.write("fonts/other.ttf", "not the configured file");

    // Only the configured file answers the key, whatever the folder holds.
    const auto served = assets::app_assets::serve_app_asset(
        set_,
        policy_,
        "/__app/fonts/emoji.ttf",
        {},
        sandbox.path("fonts/emoji.ttf"));
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, font);
    EXPECT_EQ(served.header("Content-Type"), "font/ttf");
    // other.ttf does exist beside the configured font. The 404 shows that the setting opens up one
    // file and not the folder around it.
    EXPECT_EQ(
        assets::app_assets::serve_app_asset(
            set_,
            policy_,
            "/__app/fonts/other.ttf",
            {},
            sandbox.path("fonts/emoji.ttf"))
            .status,
        404)
        << "no other file of the font's folder";

    struct Case
    {
        const char* name;
        std::filesystem::path font;
        const char* reason;
    };

    // Four ways to have no usable font: an absent file, a path that is a folder, a file over the
    // limit and an empty path. Each must give the same plain 404, while the log line tells them
    // apart by its reason.
    const Case cases[] = {
        {"missing", sandbox.path("fonts/none.ttf"), "No such file or directory"},
        {"a folder", sandbox.path("fonts"), "not served"},
        {"too large", sandbox.path("big.ttf"), "larger than 33554432 bytes"},
        {"not configured", {}, "no path configured"},
    };
    for (const auto& c : cases)
    {
        // Made anew for each case, so the lines of one case are counted alone. Three loads must
        // leave one line, which means that what was reported is remembered from one call to the
        // next.
        common::log::ScopedCapture log;
        for (int load = 0; load < 3; ++load)
        {
            const auto answer =
                assets::app_assets::serve_app_asset(set_, policy_, "/__app/fonts/emoji.ttf", {}, c.font);
            EXPECT_EQ(answer.status, 404) << c.name;
            EXPECT_EQ(answer.body, "not found") << c.name;
            EXPECT_EQ(answer.header("Content-Type"), "text/plain; charset=utf-8") << c.name;
        }
        // The page still loads without it.
        EXPECT_EQ(assets::app_assets::serve_app_asset(set_, policy_, "/__app/", {}, c.font).status, 200) << c.name;
        // Applies to the empty path alone. If its line was captured after all, it still has to
        // pass the check below, and the other three cases must log in any event.
        if (c.font.empty() && log.lines().empty())
        {
            continue; // an earlier test of this run already said it
        }
        // ElementsAre with a single matcher demands exactly one line, so the page request just
        // above must not add one of its own.
        EXPECT_THAT(
            log.lines(),
            testing::ElementsAre(testing::AllOf(
                testing::HasSubstr("emoji font"),
                testing::HasSubstr(c.reason),
                testing::HasSubstr("emoji use the browser's own fonts"))))
            << c.name << ": one line for three loads";
    }
}

// serve_cue_file has three outcomes: a clip, a 404 for a path under sounds that names no usable
// clip, and an empty optional for a path that is not a sound at all.
TEST(CueFiles, serve_the_built_in_clips_and_only_the_stores_own_custom_files)
{
    test_support::Sandbox sandbox;
    // A custom cue here is named by 64 lower-case characters and .ogg. The refused names below
    // each depart from this one in some way.
    const std::string name = std::string(64, 'c') + ".ogg";
    sandbox.write("custom-sounds/" + name, "OggS a cue");
    sandbox.write("custom-sounds/notes.txt", "not a cue");
    sandbox.write("secret.ogg", "outside the store");
    const auto store = sandbox.path("custom-sounds");

    const auto builtin = assets::app_assets::serve_cue_file("/__app/sounds/private.mp3", store);
    ASSERT_TRUE(builtin);
    EXPECT_EQ(builtin->status, 200);
    EXPECT_EQ(builtin->header("Content-Type"), "audio/mpeg");
    // The served bytes must equal the clip the sound module holds for the same cue kind, so a cue
    // sounds the same from either source.
    EXPECT_EQ(
        builtin->body,
        std::string(*keldmark_lib::sound::builtin_clip(keldmark_lib::events::notifier::CueKind::Private)));

    const auto custom = assets::app_assets::serve_cue_file("/__app/sounds/custom/" + name, store);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->status, 200);
    EXPECT_EQ(custom->header("Content-Type"), "audio/ogg");
    EXPECT_EQ(custom->body, "OggS a cue");

    // notes.txt and secret.ogg both exist on disk, so their 404 comes from the check of the name.
    // The name of 64 'd's has the right form but no file behind it.
    for (const std::string& path : std::initializer_list<std::string>{
             "/__app/sounds/nonsense.mp3",
             "/__app/sounds/private.ogg",
             "/__app/sounds/private",
             "/__app/sounds/custom/notes.txt",
             "/__app/sounds/custom/../secret.ogg",
             "/__app/sounds/custom/" + std::string(64, 'd') + ".ogg",
             "/__app/sounds/custom/" + std::string(64, 'C') + ".ogg",
         })
    {
        const auto answer = assets::app_assets::serve_cue_file(path, store);
        // Needed before the dereference, and a check in itself: a bad sound path must be answered
        // with 404 and not handed back as an empty optional.
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
    }
    EXPECT_EQ(assets::app_assets::serve_cue_file("/__app/sounds/custom/" + name, {})->status, 404)
        << "no store configured";
    // An empty result leaves the request to the caller, whereas a 404 here would hide the page.
    EXPECT_FALSE(assets::app_assets::serve_cue_file("/__app/index.html", store)) << "the front end's own files";
}

TEST_F(SmallTable, answers_404_for_a_missing_file_and_logs_its_key)
{
    common::log::ScopedCapture log;
    const auto answer = assets::app_assets::serve_app_asset(set_, policy_, "/__app/sounds/none.mp3");
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.body, "not found");
    EXPECT_EQ(answer.header("Content-Type"), "text/plain; charset=utf-8");
    // The line gives both the key that was looked up and the path as requested, since the two can
    // differ.
    EXPECT_THAT(
        log.lines(),
        testing::ElementsAre("WARN keldmark_lib::assets::app_assets: app assets: no asset for "
                             "/sounds/none.mp3 (from /__app/sounds/none.mp3)"));
}

// Any local process can ask for missing files in a loop: through the
// serving host's limiter they are a line with the path cut short, then a count.
TEST_F(SmallTable, missing_files_asked_for_in_a_loop_are_one_line_with_the_path_cut)
{
    common::log::ScopedCapture log;
    const std::string long_name(8000, 'x');
    {
        // Lives in its own block because the count of held-back lines is written when the limiter
        // is destroyed. The capture is declared outside the block so that it is still there to
        // receive that line.
        common::log_repeats::RepeatLimiter lines(std::chrono::seconds(10));
        for (int n = 0; n < 1000; ++n)
        {
            // The first request has the very long name, so the one full line is also the one that
            // must be cut. The other 999 paths all differ, which shows that lines are held back by
            // kind and not by equal text.
            const auto answer = assets::app_assets::serve_app_asset(
                set_,
                policy_,
                n == 0 ? "/__app/" + long_name + ".js" : fmt::format("/__app/missing/{}.js", n),
                {},
                {},
                &lines);
            EXPECT_EQ(answer.status, 404);
        }
        ASSERT_EQ(log.lines().size(), 1U);
        // The lengths are those of the whole paths: 1 + 8000 + 3 = 8004 for the key and 7 + 8000 +
        // 3 = 8010 for the request. The cut keeps LOGGED_PATH_BYTES bytes with the prefix counted
        // in, hence one 'x' fewer for "/" and seven fewer for "/__app/".
        EXPECT_EQ(
            log.lines().front(),
            fmt::format(
                "WARN keldmark_lib::assets::app_assets: app assets: no asset for /{}... (cut, 8004 bytes) "
                "(from /__app/{}... (cut, 8010 bytes))",
                std::string(platform::webview::LOGGED_PATH_BYTES - 1, 'x'),
                std::string(platform::webview::LOGGED_PATH_BYTES - 7, 'x')));
    }
    // Of 1000 requests the first was written in full, which leaves 999 for the closing count.
    EXPECT_THAT(
        log.lines(),
        testing::ElementsAre(
            testing::_,
            "WARN keldmark_lib::assets::app_assets: app assets: no asset (999 more within 10 s)"));
}

// A key that is found but cannot be unpacked is a 500 and not a 404. The same message goes into
// the body and, at ERROR level, into the log.
TEST_F(SmallTable, answers_500_when_an_entry_does_not_decompress)
{
    common::log::ScopedCapture log;
    const auto answer = assets::app_assets::serve_app_asset(set_, policy_, "/__app/z-broken.js");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "asset response build: the stream of /z-broken.js does not decompress");
    EXPECT_THAT(
        log.lines(),
        testing::ElementsAre("ERROR keldmark_lib::assets::app_assets: app assets: asset response build: the "
                             "stream of /z-broken.js does not decompress"));
}

TEST(EmbeddedTable, holds_the_built_front_end_sorted_with_the_hashes_of_its_page)
{
    const auto& set = assets::app_assets::embedded_assets();
    ASSERT_NE(assets::app_assets::find(set.entries, "/index.html"), nullptr);
    ASSERT_NE(assets::app_assets::find(set.entries, "/_app/version.json"), nullptr);
    for (std::size_t i = 1; i < set.entries.size(); ++i)
    {
        // Strictly less, so two entries with the same key fail the test as well as two in the
        // wrong order.
        EXPECT_LT(set.entries[i - 1].path, set.entries[i].path);
    }
    for (const auto& entry : set.entries)
    {
        // Unpacks each entry once, so a damaged stream shows up here and not as a 500 when someone
        // opens the page.
        EXPECT_TRUE(assets::app_assets::decompress(entry).has_value()) << entry.path;
    }
    const auto page =
        assets::app_assets::serve_app_asset(set, window::csp::release_policy(window::csp::sources_for({})), "/__app/");
    ASSERT_EQ(page.status, 200);
    // Without the header this is an empty string, and the search for each hash below then fails
    // with a readable message.
    const std::string policy(page.header("Content-Security-Policy").value_or(""));
    ASSERT_EQ(set.pages.size(), 1U);
    ASSERT_FALSE(set.pages[0].hashes.empty()) << "the page's boot script";
    for (const auto hash : set.pages[0].hashes)
    {
        EXPECT_THAT(policy, testing::HasSubstr(std::string(hash)));
        // A quoted SHA-256 source: 2 quotes, 7 characters of "sha256-" and 44 of base64 for 32
        // bytes, 53 in all.
        EXPECT_EQ(hash.size(), 53U);
    }
    // Injected scripts are kept apart from the entries: this lookup finds the bridge while find()
    // over the entries does not, so a request path cannot reach it.
    const auto script = assets::app_assets::injected_script(set, "/bridge.js");
    ASSERT_TRUE(script.has_value());
    EXPECT_THAT(*script, testing::HasSubstr("__KELDMARK_BRIDGE_SECRET__"));
    EXPECT_EQ(assets::app_assets::find(set.entries, "/bridge.js"), nullptr) << "injected scripts are not served";
}

// The atlas is reachable in two ways, as a served file and through bundled_mines_xml(). Both must
// give the same bytes, or the client and the plugin would work from different data.
TEST(EmbeddedTable, serves_the_mines_atlas_that_the_client_reads)
{
    const auto& set = assets::app_assets::embedded_assets();
    const auto answer = assets::app_assets::serve_app_asset(
        set,
        window::csp::release_policy(window::csp::sources_for({})),
        "/__app/mines/map_mines.xml");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type").value_or(""), "application/xml");
    EXPECT_EQ(answer.body, std::string(ruzad_ived::plugins::mines::atlas::bundled_mines_xml()));
}

TEST(EmbeddedTable, serves_the_favicon_and_the_themes_fonts_from_the_table)
{
    const auto& set = assets::app_assets::embedded_assets();
    const auto policy = window::csp::release_policy(window::csp::sources_for({}));
    const auto icon = assets::app_assets::serve_app_asset(set, policy, "/__app/favicon.png");
    ASSERT_EQ(icon.status, 200) << icon.body;
    EXPECT_EQ(icon.header("Content-Type"), "image/png");
    // The checks below read up to byte 23, the last byte of the height, so a shorter body must
    // stop the test here.
    ASSERT_GT(icon.body.size(), 24U);
    EXPECT_EQ(icon.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Reads a big-endian 32-bit number, the byte order of PNG. The casts matter because a plain
    // char may be signed, and a byte above 127 would then spread its sign bits over the result.
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(icon.body[at]) << 24) |
               (static_cast<unsigned char>(icon.body[at + 1]) << 16) |
               (static_cast<unsigned char>(icon.body[at + 2]) << 8) | static_cast<unsigned char>(icon.body[at + 3]);
    };
    // In a PNG the 8-byte signature and a 4-byte length come before the name of the first chunk,
    // so the name is at 12, the width at 16 and the height at 20.
    EXPECT_EQ(icon.body.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), 128) << "the window icon drawn four times larger";
    EXPECT_EQ(be32(20), 128);

    std::size_t fonts = 0;
    // Counts the WOFF2 files in the build's assets folder and also goes over every other entry, so
    // an old-format font is caught wherever it lies.
    for (const auto& entry : set.entries)
    {
        if (entry.path.starts_with("/_app/immutable/assets/") && entry.path.ends_with(".woff2"))
        {
            ++fonts;
        }
        EXPECT_FALSE(entry.path.ends_with(".woff")) << entry.path << ": only WOFF2 is bundled";
    }
    EXPECT_EQ(fonts, 64U) << "8 families, 2 weights, 4 character ranges";
}

} // namespace

} // namespace app_assets_test
