/*
 * Reduces names to a common form so that spellings differing in case, spacing or the letter "ё"
 * compare equal. Lower-casing comes first, then blanks and letters are unified, and a trailing
 * stack count is set aside only during comparison. A separate lookup reads a list of strings from
 * a json object by exact key.
 */
#include "ruzad_ived/names.hpp"

#include <nlohmann/json.hpp>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::names
{

namespace
{

namespace text = page::text;

} // namespace

// Plain ASCII names skip ICU. Others use the root locale, so the result doesn't depend on the
// system language, and come back unchanged if ICU reports an error.
std::string lower_case(std::string_view name)
{
    bool ascii = true;
    for (const char c : name)
    {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    std::string out;
    if (ascii)
    {
        out.reserve(name.size());
        for (const char c : name)
        {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
        return out;
    }
    out.reserve(name.size());
    icu::StringByteSink<std::string> sink(&out);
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
    // " (+" is three characters long, so "зелье (+3)" leaves "3" as digits and yields "зелье".
    // With "(+)" or "(+3a)" the name stays whole.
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
        // The capital letter needs no case of its own because lower-casing has already run.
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

// "Меч (+2)" matches both "меч" and "меч (+5)". Blank names match nothing, not even each other.
bool names_match(std::string_view a, std::string_view b)
{
    const std::string left = normalize_name(a);
    const std::string right = normalize_name(b);
    if (left.empty() || right.empty())
    {
        return false;
    }
    return left == right || without_stack_count(left) == without_stack_count(right);
}

// None means there is no such list; an empty result means the list held no strings, as other
// elements are skipped.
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
    return texts;
}

} // namespace ruzad_ived::names
