/*
 * Turns an HTML fragment into plain text in one pass from left to right, copying what lies between
 * tags and replacing line-break tags with newlines.
 */
#include "ruzad_ived/plugins/gathering/gathering.hpp"

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::gathering
{

std::string strip_html_tags(std::string_view fragment)
{
    std::string out;
    out.reserve(fragment.size());
    std::size_t pos = 0;
    while (pos < fragment.size())
    {
        const auto open = fragment.find('<', pos);
        if (open == std::string_view::npos)
        {
            out.append(fragment.substr(pos));
            break;
        }
        out.append(fragment.substr(pos, open - pos));
        const auto close = fragment.find('>', open + 1);
        if (close == std::string_view::npos)
        {
            // A '<' with no '>' after it counts as text, so "a < b" comes back unchanged.
            out.append(fragment.substr(open));
            break;
        }
        std::string_view tag = page::text::trim(fragment.substr(open + 1, close - open - 1));
        // Slashes go before the second trim, so the inside of "<br />" shrinks from "br /" over
        // "br " to "br".
        while (tag.ends_with('/'))
        {
            tag.remove_suffix(1);
        }
        tag = page::text::trim(tag);
        if (tag.size() == 2 && (tag[0] == 'b' || tag[0] == 'B') && (tag[1] == 'r' || tag[1] == 'R'))
        {
            out.push_back('\n');
        }
        pos = close + 1;
    }
    return out;
}

} // namespace ruzad_ived::plugins::gathering
