/*
 * Pins the content security policy built in two steps: sources_for turns the front end's and the
 * game content's origins into source names, and release_policy or development_policy puts them
 * into directives. Expected values are compared in order, so moving a source or directive fails
 * here even where a browser would see no difference.
 */
#include "app/window/csp.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace csp_test
{

namespace
{

using namespace keldmark_lib;
using Sources = std::vector<std::string>;

TEST(ContentPolicy, release_policy_in_the_window)
{
    const auto policy = window::csp::release_policy(
        window::csp::sources_for({.front_end = "vivovir://localhost", .content = "vivovir://game.localhost"}));
    EXPECT_EQ(
        policy.header(),
        "base-uri 'self'; connect-src 'self' ipc: http://ipc.localhost vivovir: http://vivovir.localhost; "
        "default-src 'self'; font-src 'self' data:; frame-src vivovir: http://vivovir.localhost; "
        "img-src 'self' data: blob: vivovir: http://vivovir.localhost; media-src 'self'; object-src 'none'; "
        "script-src 'self'; style-src 'self' 'unsafe-inline'");
}

TEST(ContentPolicy, names_the_loopback_hosts_ports_as_the_two_http_origins)
{
    const auto policy = window::csp::release_policy(
        window::csp::sources_for({.front_end = "http://127.0.0.1:4000", .content = "http://127.0.0.1:4001"}));
    EXPECT_EQ(*policy.sources("frame-src"), (Sources{"vivovir:", "http://127.0.0.1:4001"}));
    EXPECT_EQ(
        *policy.sources("connect-src"),
        (Sources{"'self'", "ipc:", "http://127.0.0.1:4000", "vivovir:", "http://127.0.0.1:4001"}));
}

TEST(ContentPolicy, development_policy_differs_only_by_the_dev_server_socket)
{
    const auto sources = window::csp::sources_for({});
    const auto release = window::csp::release_policy(sources);
    const auto development = window::csp::development_policy(sources);
    // Equal sizes are asserted first because the loop uses one index for both lists.
    ASSERT_EQ(release.directives.size(), 10U);
    ASSERT_EQ(development.directives.size(), 10U);
    for (std::size_t i = 0; i < release.directives.size(); ++i)
    {
        // The other nine directives have to match in name, sources and position; connect-src is
        // compared in full below, with the socket right after 'self'.
        if (release.directives[i].first != "connect-src")
        {
            EXPECT_EQ(release.directives[i], development.directives[i]);
        }
    }
    EXPECT_EQ(
        *development.sources("connect-src"),
        (Sources{
            "'self'",
            "ws://localhost:1420",
            "ipc:",
            "http://ipc.localhost",
            "vivovir:",
            "http://vivovir.localhost"}));
}

TEST(ContentPolicy, adds_script_hashes_to_script_src_only)
{
    const auto policy = window::csp::release_policy(window::csp::sources_for({}));
    const std::string_view hashes[] = {"'sha256-a'", "'sha256-b'"};
    // The match runs from the separator before script-src to the name of the next directive, so
    // the hashes have to follow 'self' in the order given, with nothing after them.
    EXPECT_THAT(policy.header(hashes), testing::HasSubstr("; script-src 'self' 'sha256-a' 'sha256-b'; style-src"));
}

} // namespace

} // namespace csp_test
