#include "rozuz_ovezoz/proxy/script_block.hpp"

#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/proxy/injected.hpp"

namespace rozuz_ovezoz::proxy::script_block
{

std::string script_block(std::initializer_list<std::string_view> pieces)
{
    std::string block = "<script>";
    block.append(common::cp1251::encode(injected::OVERLAY_NORM_JS));
    for (const std::string_view piece : pieces)
    {
        block.append(common::cp1251::encode(piece));
    }
    block.append("</script>");
    return block;
}

std::string escape_script_json(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
    {
        const char c = text[pos];
        if (c == '<')
        {
            out.append("\\u003c");
            ++pos;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x80)
        {
            out.push_back(c);
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const char32_t code_point = common::utf8::next(text, pos);
        if (common::cp1251::encode_code_point(code_point))
        {
            out.append(text.substr(start, pos - start));
            continue;
        }
        // The page's code page lacks it: a JSON escape keeps the value itself,
        // where the page encoding would leave a character reference as text.
        const auto unit = [&out](unsigned value) {
            out.append(fmt::format("\\u{:04x}", value));
        };
        if (code_point > 0xFFFF)
        {
            const unsigned rest = static_cast<unsigned>(code_point) - 0x10000;
            unit(0xD800 + (rest >> 10));
            unit(0xDC00 + (rest & 0x3FF));
        }
        else
        {
            unit(static_cast<unsigned>(code_point));
        }
    }
    return out;
}

std::string json_value_text(const nlohmann::json& value)
{
    try
    {
        return escape_script_json(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
    }
    catch (const nlohmann::json::exception&)
    {
        return "[]";
    }
}

std::string json_string_list(const std::vector<std::string>& texts)
{
    return json_value_text(nlohmann::json(texts));
}

std::vector<std::string> read_setting_string_list(
    settings::PlayerSettings& player,
    std::string_view section,
    std::string_view key)
{
    std::vector<std::string> texts;
    const auto value = settings::read_player_setting(player, section, key);
    if (!value || !value->is_array())
    {
        return texts;
    }
    for (const auto& element : *value)
    {
        if (element.is_string())
        {
            texts.push_back(element.get<std::string>());
        }
    }
    return texts;
}

} // namespace rozuz_ovezoz::proxy::script_block
