/*
 * Reads the transfer and gift calls of a page into forms, and finds the form of what is left after
 * part of a stack was sent. A page scan locates each call by name, splits its arguments and maps
 * them by position, dropping calls that don't fit. Finding the rest compares a used form with
 * forms read from a later page, by content and remaining count.
 */
#include "ruzad_ived/plugins/inventory/transfer.hpp"

#include <algorithm>
#include <limits>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::inventory::transfer
{

namespace
{

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An optional '+' and digits, fitting 32 bits.
std::optional<std::uint32_t> read_max(std::string_view text)
{
    if (text.starts_with('+'))
    {
        text.remove_prefix(1);
    }
    // Checked after the sign is gone, so "+5" reads as 5 while "+" alone, "-5" and "++5" are
    // refused.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    {
        return std::nullopt;
    }
    const auto value = ruzad_ived::page::text::parse_decimal(text, std::numeric_limits<std::uint32_t>::max());
    return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

std::optional<TransferForm> form_of(const std::vector<std::string>& a, bool gift)
{
    // Guards the fixed indexes below, which go up to 8.
    if (a.size() != TRANSFER_ARGS)
    {
        return std::nullopt;
    }
    const auto max = read_max(a[8]);
    const bool digits = !a[0].empty() && std::ranges::all_of(a[0], [](char c) { return c >= '0' && c <= '9'; });
    if (!max || *max == 0 || !digits || a[0] == "0")
    {
        return std::nullopt;
    }
    TransferForm form;
    form.uid = a[0];
    form.max = *max;
    form.gift = gift;
    form.value = a[4];
    // Uid, value and maximum sit at 0, 4 and 8 in both layouts. A transfer has its price at 1,
    // which moves the name, code and later fields one place on; a gift has wid at 7 instead.
    if (gift)
    {
        form.name = a[1];
        form.code = a[2];
        form.wmas = a[3];
        form.wcs = a[5];
        form.wms = a[6];
        form.wid = a[7];
    }
    else
    {
        form.transfer_price = a[1];
        form.name = a[2];
        form.code = a[3];
        form.wmas = a[5];
        form.wcs = a[6];
        form.wms = a[7];
    }
    if (form.name.empty())
    {
        return std::nullopt;
    }
    return form;
}

} // namespace

// Expects text that starts just after the opening bracket: "1, 'a,b', +3)" gives "1", "a,b" and
// "+3". Whatever follows the last argument is ignored, and a closing bracket is not required.
std::optional<std::vector<std::string>> parse_call_arguments(std::string_view text)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && blank(text[i]))
        {
            ++i;
        }
    };
    skip();
    if (i < text.size() && text[i] == ')')
    {
        return args;
    }
    while (i < text.size())
    {
        if (text[i] == '\'')
        {
            std::string arg;
            ++i;
            bool closed = false;
            while (i < text.size())
            {
                const char c = text[i++];
                if (c == '\\' && i < text.size())
                {
                    // The backslash is dropped and the next character kept as it is, so an escaped
                    // quote does not end the argument.
                    arg.push_back(text[i++]);
                }
                else if (c == '\'')
                {
                    closed = true;
                    break;
                }
                else
                {
                    arg.push_back(c);
                }
            }
            if (!closed)
            {
                return std::nullopt;
            }
            args.push_back(std::move(arg));
        }
        else
        {
            const auto end = text.find_first_of(",)", i);
            const std::string_view raw =
                text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
            args.emplace_back(ruzad_ived::page::text::trim(raw));
            i = end == std::string_view::npos ? text.size() : end;
        }
        skip();
        if (i < text.size() && text[i] == ',')
        {
            ++i;
            skip();
            continue;
        }
        break;
    }
    return args;
}

std::vector<TransferForm> parse_transfer_forms(std::string_view page, bool gifts)
{
    const std::string_view needle = gifts ? "presentform(" : "transferform(";
    std::vector<TransferForm> out;
    for (auto at = page.find(needle); at != std::string_view::npos; at = page.find(needle, at + needle.size()))
    {
        const auto args = parse_call_arguments(page.substr(at + needle.size()));
        if (!args)
        {
            // An unclosed quote has consumed the page to its end; forms gathered so far are still
            // returned.
            break;
        }
        if (auto form = form_of(*args, gifts))
        {
            out.push_back(std::move(*form));
        }
    }
    return out;
}

std::optional<TransferForm> refind_transfer_form(
    const TransferForm& used,
    const std::vector<TransferForm>& after,
    std::uint32_t sent)
{
    // Nothing remains to find, and the subtraction below cannot wrap.
    if (used.max <= sent)
    {
        return std::nullopt;
    }
    // The same uid with an unchanged maximum means the stack has not shrunk.
    if (std::ranges::any_of(after, [&](const TransferForm& f) { return f.uid == used.uid && f.max == used.max; }))
    {
        return std::nullopt;
    }
    const std::uint32_t rest = used.max - sent;
    std::optional<TransferForm> found;
    for (const TransferForm& f : after)
    {
        // The uid is left out because the rest may carry another one. With a maximum of 10 and 3
        // sent, the match must offer 7.
        if (f.gift == used.gift && f.name == used.name && f.wcs == used.wcs && f.wms == used.wms &&
            f.value == used.value && f.max == rest)
        {
            // Two equal candidates can't be told apart, so neither is chosen.
            if (found)
            {
                return std::nullopt;
            }
            found = f;
        }
    }
    return found;
}

} // namespace ruzad_ived::plugins::inventory::transfer
