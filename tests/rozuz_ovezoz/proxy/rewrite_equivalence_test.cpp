// The chained rewrite against the sequential reference, byte for byte: every
// page fixture, the game world's pages, and random pages glued together from
// the rules' own texts, so that a pass writes what a later pass matches. The
// lazy-loading pass on each, as it comes and rewritten, against its walk.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "rozuz_ovezoz/proxy/links.hpp"
#include "rozuz_ovezoz/proxy/rewrite.hpp"
#include "support/fixtures.hpp"
#include "support/game_world/game_world.hpp"
#include "support/rewrite_reference.hpp"

namespace rewrite_equivalence_test
{

namespace
{

namespace proxy = rozuz_ovezoz::proxy;
namespace reference = test_support::rewrite_reference;

// The paths whose route switches passes on: a page, the items script, another script.
const std::vector<std::string> PATHS = {"/main.php?go=inv", "", "/js/items.js?v=2", "/js/ch.js"};

std::shared_ptr<const proxy::rewrite::PageRewriter> default_rewriter()
{
    static const auto rewriter =
        proxy::rewrite::make_page_rewriter(proxy::links::rewrite_hosts({}, "vivovir://game.localhost"));
    return rewriter;
}

// Hosts that are parts of each other and of the local origin: the image
// pass writes the main host's forms, the main host's pass writes the
// counter's, and so on down the chain.
std::shared_ptr<const proxy::rewrite::PageRewriter> tangled_rewriter()
{
    static const auto rewriter = [] {
        rozuz_ovezoz::upstream::GameHosts hosts;
        hosts.main = "ga.me";
        hosts.image = "im.ga.me";
        hosts.forum = "ga.me/f";
        hosts.wiki = "w.ga.me";
        hosts.counter_a = "ga.me";
        hosts.counter_b = "ga.me/ch.php";
        return proxy::rewrite::make_page_rewriter(proxy::links::rewrite_hosts(hosts, "http://ga.me"));
    }();
    return rewriter;
}

// Empty when the chained rewrite of every profile and path gives what the
// reference gives; else the first difference.
std::string compare(const std::string& body, const proxy::rewrite::PageRewriter& rewriter)
{
    const proxy::links::LinkConfig& config = *rewriter.links;
    for (const auto& path : PATHS)
    {
        const std::string expected = reference::reference_rewrite_game_page(body, path, rewriter);
        if (proxy::rewrite::rewrite_game_page(body, path, rewriter) != expected)
        {
            return "game page at " + path;
        }
        if (proxy::rewrite::rewrite_kept_game_page(body, path, rewriter) != expected)
        {
            return "kept game page at " + path;
        }
        if (proxy::rewrite::rewrite_kept_game_page(
                body,
                path,
                rewriter,
                rewriter.game_page->needles().find_first(body)) != expected)
        {
            return "kept game page from texts found beforehand at " + path;
        }
    }
    if (proxy::links::rewrite_links(body, config.game, config) !=
        reference::reference_rewrite_links(body, config.game, config))
    {
        return "game links";
    }
    if (proxy::links::rewrite_links(body, config.forum, config) !=
        reference::reference_rewrite_links(body, config.forum, config))
    {
        return "forum links";
    }
    if (proxy::links::rewrite_wiki_page(body, config) != reference::reference_rewrite_wiki_page(body, config))
    {
        return "wiki page";
    }
    // The gate's last pass, on the page as it came and as the rewrite serves it.
    for (const std::string& page : {body, reference::reference_rewrite_game_page(body, PATHS[0], rewriter)})
    {
        if (proxy::links::add_lazy_loading(page, config) != reference::reference_add_lazy_loading(page, config))
        {
            return "lazy loading";
        }
    }
    return {};
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RewriteEquivalence, every_fixture_rewrites_as_the_reference_does)
{
    const std::filesystem::path root = test_support::fixture_path("");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        if (!entry.is_regular_file())
        {
            continue;
        }
        ++files;
        const std::string body = read_file(entry.path());
        for (const auto& rewriter : {default_rewriter(), tangled_rewriter()})
        {
            EXPECT_EQ(compare(body, *rewriter), "") << entry.path();
        }
    }
    EXPECT_GT(files, 20U);
}

TEST(RewriteEquivalence, the_game_worlds_pages_rewrite_as_the_reference_does)
{
    namespace gw = test_support::game_world;
    gw::GameWorld world;
    world.add_character({.nick = "Лесник", .password = "pw", .cell = {75, 45}, .effects = {{12, "Сила", "+5", 600}}});
    world.edit([](gw::WorldState& state) { state.characters[0].session = "live1"; });
    httplib::Client client("127.0.0.1", world.port());
    const httplib::Headers cookie = {{"Cookie", "ZadurAruv=live1"}};
    for (const std::string target :
         {"/",
          "/main.php",
          "/main.php?im=0",
          "/ch/but.php",
          "/modules/api/info.cgi?playerid=1000&info=1&hmu=1&effects=1&slots=1"})
    {
        const auto reply = client.Get(target, cookie);
        ASSERT_TRUE(reply) << target;
        EXPECT_FALSE(reply->body.empty()) << target;
        for (const auto& rewriter : {default_rewriter(), tangled_rewriter()})
        {
            EXPECT_EQ(compare(reply->body, *rewriter), "") << target;
        }
    }
}

// The texts the passes look for and write, and the markup around them.
std::vector<std::string> pieces(const proxy::rewrite::PageRewriter& rewriter)
{
    std::vector<std::string> out = {
        "<head>",
        "</head>",
        "<html>",
        "<input ",
        "<INPUT>",
        "<input/",
        "<!DOCTYPE html>",
        "src=",
        "href=",
        "action='",
        "background=\"",
        "=",
        "\"",
        "'",
        "/",
        "//",
        "(",
        "\\",
        "<",
        ">",
        " ",
        "name=code size=4",
        "maxlength=2",
        "?r=",
        "ch.php",
        "<img ",
        "<IMG\n",
        " loading=x",
        "/__img"};
    for (const auto& step : rewriter.game_page->steps())
    {
        out.push_back(step.text);
        out.push_back(step.replacement);
    }
    for (const auto& step : rewriter.links->wiki_page->steps())
    {
        out.push_back(step.text);
        out.push_back(step.replacement);
    }
    std::erase(out, std::string());
    return out;
}

TEST(RewriteEquivalence, random_pages_of_the_rules_texts_rewrite_as_the_reference_does)
{
    std::mt19937 random(20261219);
    for (const auto& rewriter : {default_rewriter(), tangled_rewriter()})
    {
        const std::vector<std::string> parts = pieces(*rewriter);
        std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_int_distribution<int> length(0, 60);
        for (int round = 0; round < 2500; ++round)
        {
            std::string body;
            const int count = length(random);
            for (int i = 0; i < count; ++i)
            {
                // Mostly whole texts, sometimes a cut one or a stray byte.
                const int roll = byte(random);
                if (roll < 180)
                {
                    body += parts[pick(random)];
                }
                else if (roll < 220)
                {
                    const std::string& part = parts[pick(random)];
                    body += part.substr(0, part.size() / 2 + 1);
                }
                else
                {
                    body += static_cast<char>(byte(random));
                }
            }
            const std::string difference = compare(body, *rewriter);
            ASSERT_EQ(difference, "") << "round " << round << ": " << body;
        }
    }
}

// The base reference and the shims go where the head tag and the doctype
// end after the passes: a head tag at the start or far into the page, one
// whose attributes the passes lengthen, one that never closes, doctypes
// closed and not, and pages that the passes leave as they are.
TEST(RewriteEquivalence, pages_with_their_head_tag_anywhere_rewrite_as_the_reference_does)
{
    const std::string rows = "<a href=\"/main.php\"><input name=a></a>";
    const auto filler = [](std::size_t size) {
        return std::string(size, 'z');
    };
    std::string many_rows;
    while (many_rows.size() < 100000)
    {
        many_rows += rows;
    }

    struct Case
    {
        const char* name;
        std::string body;
    };

    const Case cases[] = {
        {"head first", "<head><title>t</title></head><body>" + rows + "</body>"},
        {"doctype and head", "<!DOCTYPE html>\n<html><HEAD>" + rows + "</HEAD></html>"},
        {"head with a rewritten attribute", "<html><head profile=\"/p\" id='h'>" + rows + "</head></html>"},
        {"head tag closed by a newline", "<head\n>" + rows},
        {"head tag that never closes", rows + "<head " + rows},
        {"a header element before the head", "<header>" + rows + "</header><head>" + rows},
        {"doctype without its close", "<!doctype html <head>" + rows},
        {"doctype that closes with the head tag", "<!doctype <head>>" + rows},
        {"nothing for the passes to change", "<!DOCTYPE html><html><head><title>t</title></head></html>"},
        {"nothing to change, no head", "<html><body>plain</body></html>"},
        {"a closing head only", rows + "</head>" + rows},
        {"head just inside the first 16 KB", filler(16 * 1024 - 8) + "<head>" + rows},
        {"head at 16 KB", filler(16 * 1024) + "<head>" + rows},
        {"head far into the page", filler(40000) + "<head>" + rows},
        {"a long page after an early head", "<head>" + many_rows},
    };
    for (const auto& rewriter : {default_rewriter(), tangled_rewriter()})
    {
        for (const auto& c : cases)
        {
            EXPECT_EQ(compare(c.body, *rewriter), "") << c.name;
        }
    }
}

} // namespace

} // namespace rewrite_equivalence_test
