#include "ruzad_ived/page/util.hpp"

#include <vector>

#include <nlohmann/json.hpp>

#include "common/cp1251.hpp"
#include "common/secret_wipe.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::util
{

namespace
{

bool kept_byte(unsigned char b) noexcept
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' || b == '.' ||
           b == '_';
}

} // namespace

std::string url_encode_cp1251(std::string_view value, std::optional<char32_t> space)
{
    static constexpr std::string_view HEX = "0123456789ABCDEF";
    // The value may be a password: the encoded bytes are wiped once used.
    std::string bytes = common::cp1251::encode(value);
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes)
    {
        const auto b = static_cast<unsigned char>(c);
        if (kept_byte(b))
        {
            out.push_back(c);
        }
        else if (b == ' ' && space)
        {
            common::utf8::append(out, *space);
        }
        else
        {
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 0x0F]);
        }
    }
    common::secret_wipe::wipe_string(bytes);
    return out;
}

std::optional<std::uint64_t> json_is_unsigned_int(const nlohmann::json& value)
{
    if (value.is_number_unsigned())
    {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer())
    {
        const auto n = value.get<std::int64_t>();
        return n >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(n)) : std::nullopt;
    }
    if (!value.is_string())
    {
        return std::nullopt;
    }
    std::string_view digits = page::text::trim(value.get_ref<const std::string&>());
    if (digits.starts_with('+'))
    {
        digits.remove_prefix(1);
    }
    return page::text::parse_decimal(digits, UINT64_MAX);
}

std::string field_or_dash(std::string_view text, std::size_t index)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i)
    {
        const auto at = text.find('@', start);
        if (at == std::string_view::npos)
        {
            return "—";
        }
        start = at + 1;
    }
    const auto end = text.find('@', start);
    return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::optional<std::string> keep_last_lines(std::string_view text, std::size_t n)
{
    if (n == 0)
    {
        return std::nullopt;
    }
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const auto end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && line.ends_with('\r'))
        {
            line.remove_suffix(1);
        }
        if (!page::text::is_blank(line))
        {
            lines.push_back(line);
        }
        if (end == std::string_view::npos)
        {
            break;
        }
        start = end + 1;
    }
    if (lines.size() <= n)
    {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = lines.size() - n; i < lines.size(); ++i)
    {
        out.append(lines[i]);
        out.push_back('\n');
    }
    return out;
}

} // namespace ruzad_ived::page::util
