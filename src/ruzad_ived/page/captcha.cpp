/*
 * Decides from a page's kind and its raw bytes whether the captcha modifier applies. Chat and
 * unknown pages leave early with an empty set. A battle page is checked first for a code in its
 * "fexp" array, then goes through the same marker search as the other kinds.
 */
#include "ruzad_ived/page/captcha.hpp"

#include <array>

#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page
{

Modifiers parse_captcha(std::string_view bytes, const PageKind& kind)
{
    Modifiers modifiers;
    if (kind.variant == PageKind::Variant::Chat || kind.variant == PageKind::Variant::Unknown)
    {
        return modifiers;
    }
    if (kind.variant == PageKind::Variant::Battle)
    {
        const auto fexp = json_fields::find_js_value(text::decode_cp1251(bytes), "fexp", '[', ']');
        // Index 4 is the fifth element, so an array of four is passed over.
        if (fexp && fexp->is_array() && fexp->size() >= 5)
        {
            if (const auto code = json_fields::string_view_of(json_fields::element(*fexp, 4)); code && !code->empty())
            {
                modifiers.insert(Modifier::Captcha);
            }
        }
    }
    // ASCII markers: the raw windows-1251 bytes need no decoding.
    constexpr std::array<std::string_view, 2> MARKERS = {"CAPCODE", "/modules/code/code.php"};
    for (const std::string_view marker : MARKERS)
    {
        // Not the string search: "/" starts half the page's words.
        if (text::find_text(bytes, marker) != std::string_view::npos)
        {
            // The set absorbs a repeated insert, so a battle page that matches both ways still
            // holds one entry.
            modifiers.insert(Modifier::Captcha);
            break;
        }
    }
    return modifiers;
}

} // namespace ruzad_ived::page
