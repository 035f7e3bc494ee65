// The page classifier and the captcha reader. The first line is the URL the
// page came from, the rest its bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/captcha.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace page = ruzad_ived::page;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view url =
        newline == std::string_view::npos ? std::string_view("main.php") : input.substr(0, newline);
    const std::string_view bytes = newline == std::string_view::npos ? input : input.substr(newline + 1);
    const std::string text = page::text::decode_cp1251(bytes);
    const page::PageKind kind = page::classify_page(url, text);
    (void)page::parse_captcha(bytes, kind);
    return 0;
}
