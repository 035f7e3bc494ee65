// A Set-Cookie line from the game and the saved cookie file: the first line
// is read as the one, the whole input as the other.

#include "rozuz_ovezoz/proxy_state/cookies.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace cookies = rozuz_ovezoz::proxy_state::cookies;
    namespace jar = rozuz_ovezoz::proxy_state::cookie_jar;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view line = input.substr(0, input.find('\n'));
    if (const auto cookie = cookies::parse_set_cookie(line))
    {
        (void)cookies::format_set_cookie(*cookie);
        (void)cookies::lifetime_text(*cookie);
    }
    (void)cookies::parse_cookie_date(line);
    (void)cookies::parse_utc(line);
    std::istringstream file{std::string(input)};
    if (const auto store = jar::load_cookie_file(file, 1'700'000'000))
    {
        (void)jar::serialize_cookies(store->all());
    }
    return 0;
}
