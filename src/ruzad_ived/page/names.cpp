/*
 * Brings game names to one comparable form and matches them by it. A name is lowered by a quick
 * byte pass when it holds just ASCII and basic Cyrillic letters, otherwise by ICU; normalize_name
 * then evens out white space and "ё", and names_match compares the results with a trailing stack
 * count dropped. lookup_by_name stands apart: it reads a list of strings from a JSON object and
 * compares its key exactly as written. No state is kept between calls.
 */
#include "ruzad_ived/page/names.hpp"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::names
{

namespace
{

namespace text = page::text;

} // namespace

namespace
{

// The lower case of ASCII and of the basic Cyrillic letters (U+0400 to
// U+045F, the two-byte forms led by D0 and D1), which the default mapping
// moves by a fixed step; none when the text holds anything else, which is
// then left to the full mapping.
std::optional<std::string> lower_case_of_basic_letters(std::string_view text)
{
    // Both cases of a letter in this range take the same number of bytes, so the output has the
    // input's size and is written by index.
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
        {
            out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            continue;
        }
        // A lead byte at the very end has no second byte to read, so a text cut inside a letter
        // also goes to the full mapping.
        if ((c != 0xD0 && c != 0xD1) || i + 1 == text.size())
        {
            return std::nullopt;
        }
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next < 0x80 || next > 0xBF || (c == 0xD1 && next > 0x9F))
        {
            return std::nullopt;
        }
        unsigned lead = c;
        unsigned trail = next;
        // "Ё" (D0 81) becomes D1 91, "Д" (D0 94) becomes D0 B4 and "Р" (D0 A0) becomes D1 80.
        // Letters that are already lower case enter no branch and keep both bytes.
        if (c == 0xD0 && next <= 0x8F)
        {
            // U+0400 to U+040F: U+0450 to U+045F.
            lead = 0xD1;
            trail = next + 0x10;
        }
        else if (c == 0xD0 && next <= 0x9F)
        {
            // U+0410 to U+041F: U+0430 to U+043F.
            trail = next + 0x20;
        }
        else if (c == 0xD0 && next <= 0xAF)
        {
            // U+0420 to U+042F: U+0440 to U+044F.
            lead = 0xD1;
            trail = next - 0x20;
        }
        out[i] = static_cast<char>(lead);
        out[i + 1] = static_cast<char>(trail);
        ++i;
    }
    return out;
}

} // namespace

std::string lower_case(std::string_view name)
{
    if (auto basic = lower_case_of_basic_letters(name))
    {
        return std::move(*basic);
    }
    std::string out;
    out.reserve(name.size());
    icu::StringByteSink<std::string> sink(&out);
    // ICU calls return at once when the status already holds a failure, so it has to be set before
    // the call.
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower(
        "",
        0,
        icu::StringPiece(name.data(), static_cast<int32_t>(name.size())),
        sink,
        nullptr,
        status);
    if (U_FAILURE(status))
    {
        return std::string(name);
    }
    return out;
}

namespace
{

// The normal form without a trailing " (+digits)".
std::string_view without_stack_count(std::string_view form)
{
    form = text::trim_end(form);
    if (form.empty() || form.back() != ')')
    {
        return form;
    }
    const std::string_view body = form.substr(0, form.size() - 1);
    // The blank belongs to the mark, so a form that is just "(+3)" stays whole. The last mark is
    // taken and one count at most is dropped: "x (+1) (+2)" becomes "x (+1)".
    const auto mark = body.rfind(" (+");
    if (mark == std::string_view::npos)
    {
        return form;
    }
    const std::string_view digits = body.substr(mark + 3);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    {
        return form;
    }
    return text::trim_end(body.substr(0, mark));
}

} // namespace

std::string normalize_name(std::string_view name)
{
    // Lowering comes first so that "Ё" is replaced along with "ё": "  Тёмный   ЛЕС " gives "темный
    // лес".
    const std::string lower = lower_case(name);
    std::string out;
    out.reserve(lower.size());
    for (const std::string_view piece : text::split_white_space(lower))
    {
        if (!out.empty())
        {
            out.push_back(' ');
        }
        std::size_t start = 0;
        for (auto at = piece.find("ё"); at != std::string_view::npos; at = piece.find("ё", start))
        {
            out.append(piece.substr(start, at - start));
            out.append("е");
            start = at + std::string_view("ё").size();
        }
        out.append(piece.substr(start));
    }
    return out;
}

bool names_match(std::string_view a, std::string_view b)
{
    const std::string left = normalize_name(a);
    const std::string right = normalize_name(b);
    if (left.empty() || right.empty())
    {
        return false;
    }
    // The count is dropped on both sides, so "меч (+3)" matches "меч" and also "меч (+5)".
    return left == right || without_stack_count(left) == without_stack_count(right);
}

bool any_name_matches(std::span<const std::string> first, std::span<const std::string> second)
{
    for (const std::string& a : first)
    {
        for (const std::string& b : second)
        {
            if (names_match(a, b))
            {
                return true;
            }
        }
    }
    return false;
}

std::optional<std::vector<std::string>> lookup_by_name(const nlohmann::json* object, std::string_view key)
{
    if (object == nullptr || !object->is_object())
    {
        return std::nullopt;
    }
    const auto member = object->find(key);
    if (member == object->end() || !member->is_array())
    {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    for (const auto& element : *member)
    {
        if (element.is_string())
        {
            texts.push_back(element.get<std::string>());
        }
    }
    // An array without strings gives an empty list, which a caller can tell from the absent result
    // above.
    return texts;
}

} // namespace ruzad_ived::page::names
