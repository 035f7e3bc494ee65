/*
 * Pins the results and exact error texts of the proxy settings helpers: port parsing, credential
 * decoding and encoding, endpoint validation and the printable endpoint text. Where a test has a
 * table, each row goes through one helper, which must first hold a value or an error before that
 * is compared. Error texts are compared whole, so a change of wording in the helpers fails here.
 * The tests share no state and can run in any order.
 */
#include "ruzad_ived/settings/proxy.hpp"

#include <gtest/gtest.h>

namespace proxy_test
{

namespace
{

namespace p = ruzad_ived::settings::proxy;

// Range errors, stray signs and blank text share this one message, so the text does not tell which
// rule failed.
constexpr const char* PORT_ERROR = "proxy port must be a number in 1..=65535";

TEST(ProxyPort, accepts_decimal_ports_from_one_to_65535)
{
    struct Case
    {
        const char* text;
        std::uint16_t port;
    };

    // One leading plus, leading zeros and surrounding white space, the no-break space included,
    // are accepted. The long row of zeros shows that the value counts and not the number of
    // digits.
    const Case cases[] = {
        {"1", 1},
        {"+8080", 8080},
        {"00080", 80},
        {"65535", 65535},
        {"  443 ", 443},
        {"\u00a0+1080\t", 1080},
        {"0000000000000000000001", 1},
    };
    for (const auto& c : cases)
    {
        auto port = p::parse_proxy_port(c.text);
        // The message is evaluated only when the assertion fails, so error() is not called on a
        // port that parsed.
        ASSERT_TRUE(port) << c.text << ": " << port.error();
        EXPECT_EQ(*port, c.port) << c.text;
    }
}

TEST(ProxyPort, refuses_everything_else_with_one_text)
{
    // 0 and 65536 lie just outside the range, and the long run of nines must be refused and not
    // wrap into it. The last entry is a digit outside ASCII.
    for (const char* text : {"0", "65536", "-1", "80a", "+", "-", "", "  ", "++80", "8 0", "99999999999999999999", "٣"})
    {
        auto port = p::parse_proxy_port(text);
        ASSERT_FALSE(port) << text;
        EXPECT_EQ(port.error(), PORT_ERROR) << text;
    }
}

TEST(ProxyCredential, decodes_percent_escapes_into_utf8)
{
    struct Case
    {
        const char* text;
        const char* decoded;
    };

    // Hex digits of either case count, and the bytes D0 B0 join into one Cyrillic letter. A plus
    // stays a plus, and the percent sign that comes out of %25 is not decoded again.
    const Case cases[] = {
        {"p%2Fss", "p/ss"},
        {"%d0%b0", "а"},
        {"%D0%B0", "а"},
        {"a+b", "a+b"},
        {"plain", "plain"},
        {"", ""},
        {"%25", "%"},
    };
    for (const auto& c : cases)
    {
        auto decoded = p::percent_decode_credential(c.text);
        ASSERT_TRUE(decoded) << c.text << ": " << decoded.error();
        EXPECT_EQ(*decoded, c.decoded) << c.text;
    }
}

TEST(ProxyCredential, refuses_bad_escapes_and_bytes_that_are_not_utf8)
{
    struct Case
    {
        const char* text;
        const char* error;
    };

    // The first four rows break the escape syntax; the others decode to bytes that are not UTF-8.
    // ED A0 80 would be the surrogate U+D800, and the last row is a raw byte with no escape.
    const Case cases[] = {
        {"%4", "bad percent-escape in proxy credentials"},
        {"%zz", "bad percent-escape in proxy credentials"},
        {"abc%", "bad percent-escape in proxy credentials"},
        {"%g1", "bad percent-escape in proxy credentials"},
        {"%FF", "proxy credentials are not valid UTF-8"},
        {"%d0", "proxy credentials are not valid UTF-8"},
        {"%ED%A0%80", "proxy credentials are not valid UTF-8"},
        {"\xff", "proxy credentials are not valid UTF-8"},
    };
    for (const auto& c : cases)
    {
        auto decoded = p::percent_decode_credential(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error(), c.error) << c.text;
    }
}

TEST(ProxyEndpoint, trims_the_host_and_refuses_hosts_with_separators)
{
    auto ok = p::validate_proxy_endpoint(p::ProxyScheme::Socks5, "  proxy.example  ", 1080, "user", "pw");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, (p::ProxyEndpoint{p::ProxyScheme::Socks5, "proxy.example", 1080, "user", "pw"}));

    struct Case
    {
        const char* host;
        const char* error;
    };

    // The error quotes the host after trimming and masks everything up to the last @, so
    // "user:pa@ss@host" becomes "***@host". A bare IPv6 address such as ::1 is refused for its
    // colons.
    const Case cases[] = {
        {"", "proxy host is empty"},
        {" \u00a0\t", "proxy host is empty"},
        {"a b", "proxy host has invalid characters: a b"},
        {" a/b ", "proxy host has invalid characters: a/b"},
        {"::1", "proxy host has invalid characters: ::1"},
        {"host:80", "proxy host has invalid characters: host:80"},
        {"u@host", "proxy host has invalid characters: ***@host"},
        {"user:pa@ss@host", "proxy host has invalid characters: ***@host"},
        {"h#x", "proxy host has invalid characters: h#x"},
        {"h?x", "proxy host has invalid characters: h?x"},
        {"h\rx", "proxy host has invalid characters: h\rx"},
    };
    for (const auto& c : cases)
    {
        auto result = p::validate_proxy_endpoint(p::ProxyScheme::Http, c.host, 80, "user", "secret-pw");
        ASSERT_FALSE(result) << c.host;
        EXPECT_EQ(result.error(), c.error) << c.host;
    }
}

TEST(ProxyEndpoint, keeps_a_password_only_beside_a_username)
{
    struct Case
    {
        std::optional<std::string> username;
        std::optional<std::string> password;
        std::optional<std::string> kept_username;
        std::optional<std::string> kept_password;
    };

    // An empty username counts as none and takes the password with it, while an empty password
    // beside a username is kept as an empty string.
    const Case cases[] = {
        {"", "pw", std::nullopt, std::nullopt},
        {std::nullopt, "pw", std::nullopt, std::nullopt},
        {"user", "", "user", ""},
        {"user", std::nullopt, "user", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
    {
        auto result = p::validate_proxy_endpoint(p::ProxyScheme::Https, "h", 8443, c.username, c.password);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->username, c.kept_username);
        EXPECT_EQ(result->password, c.kept_password);
    }
}

TEST(ProxyUserinfo, encodes_every_byte_but_the_unreserved_ones)
{
    EXPECT_EQ(p::percent_encode_userinfo("a b/c"), "a%20b%2Fc");
    // Encoding works on bytes, so this one letter becomes two escapes, with hex digits in upper
    // case.
    EXPECT_EQ(p::percent_encode_userinfo("é"), "%C3%A9");
    EXPECT_EQ(p::percent_encode_userinfo("A-z_0.9~"), "A-z_0.9~");
    EXPECT_EQ(p::percent_encode_userinfo("p@ss:%+"), "p%40ss%3A%25%2B");
    EXPECT_EQ(p::percent_decode_credential(p::percent_encode_userinfo("пароль: 1%")).value(), "пароль: 1%");
}

TEST(ProxyEndpointText, names_scheme_host_and_port_but_never_credentials)
{
    p::ProxyConfig config{
        .enabled = true,
        .scheme = p::ProxyScheme::Socks5,
        .host = " 10.0.0.2 ",
        .port = 1080,
        .username = "login-name",
        .password = "pass-word",
    };
    // The host is trimmed here too, though the config holds it with blanks, and the exact match
    // rules out any trace of the credentials.
    EXPECT_EQ(p::proxy_endpoint_text(config), "socks5://10.0.0.2:1080");
    for (auto [scheme, text] : {
             std::pair{p::ProxyScheme::Socks5h, "socks5h"},
             std::pair{p::ProxyScheme::Http, "http"},
             std::pair{p::ProxyScheme::Https, "https"},
         })
    {
        config.scheme = scheme;
        EXPECT_EQ(p::proxy_endpoint_text(config), std::string(text) + "://10.0.0.2:1080");
    }
}

} // namespace

} // namespace proxy_test
