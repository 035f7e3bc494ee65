/*
 * Checks how looked-up addresses are ordered for a proxy, and how a resolver built around a lookup
 * function reports what it did. The resolver tests inject a lambda with a fixed answer or error,
 * then compare both the returned value and the log records captured under LOG_TARGET. The last
 * test calls the system lookup itself.
 */
#include "rozuz_ovezoz/http/socks_dns.hpp"

#include <gtest/gtest.h>

#include "common/log.hpp"

namespace rozuz_ovezoz::http::socks_dns::socks_dns_test
{
namespace
{

TEST(SocksDns, ipv4_addresses_go_first_and_keep_their_order)
{
    EXPECT_EQ(
        ipv4_first({"::1", "10.0.0.2", "fe80::1", "10.0.0.1"}),
        (std::vector<std::string>{"10.0.0.2", "10.0.0.1", "::1", "fe80::1"}));
    EXPECT_EQ(ipv4_first({}), std::vector<std::string>{});
}

TEST(SocksDns, an_ipv6_first_answer_is_reordered_and_logged_once)
{
    common::log::ScopedCapture capture;
    SocksDnsResolver resolver([](const std::string&) {
        return std::expected<std::vector<std::string>, std::string>(
            std::vector<std::string>{"2001:db8::1", "192.0.2.7"});
    });
    auto addresses = resolver.resolve("game.test");
    ASSERT_TRUE(addresses) << addresses.error();
    EXPECT_EQ(addresses->front(), "192.0.2.7");
    // Only the resolver's own records: anything else in the process may log meanwhile.
    const std::vector<common::log::Record> expected{
        {common::log::Level::Debug,
         std::string(LOG_TARGET),
         "socks5 dns: game.test answered IPv6 first; sending the proxy 192.0.2.7"}};
    EXPECT_EQ(capture.sink().records_for(LOG_TARGET), expected);
}

TEST(SocksDns, an_ipv4_first_answer_logs_nothing_and_errors_pass_through)
{
    // One capture spans both resolvers, so the final emptiness check covers the failed lookup as
    // well as the successful one.
    common::log::ScopedCapture capture;
    SocksDnsResolver ok([](const std::string&) {
        return std::expected<std::vector<std::string>, std::string>(std::vector<std::string>{"192.0.2.7", "::1"});
    });
    EXPECT_TRUE(ok.resolve("a"));
    SocksDnsResolver failing([](const std::string&) {
        return std::expected<std::vector<std::string>, std::string>(std::unexpected("Name or service not known"));
    });
    auto failed = failing.resolve("b");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Name or service not known");
    EXPECT_TRUE(capture.sink().records_for(LOG_TARGET).empty());
}

TEST(SocksDns, the_system_resolver_answers_loopback_names)
{
    // A numeric address keeps the expected answer independent of the machine's hosts file.
    auto addresses = system_lookup("127.0.0.1");
    ASSERT_TRUE(addresses) << addresses.error();
    EXPECT_EQ(addresses->front(), "127.0.0.1");
}

} // namespace
} // namespace rozuz_ovezoz::http::socks_dns::socks_dns_test
