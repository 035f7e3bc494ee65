#include "ruzad_ived/profile_import/profile_import.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "ruzad_ived/profile_import/brannik/brannik.hpp"
#include "ruzad_ived/profile_import/corvane.hpp"

namespace ruzad_ived::profile_import
{

namespace
{

using nlohmann::json;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool ends_name(char c)
{
    return is_space(c) || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'' || c == '<';
}

void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80)
    {
        out.push_back(static_cast<char>(code));
    }
    else if (code < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else if (code < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The character of one reference's name (between "&" and ";"), or none.
std::optional<std::string> resolve_reference(std::string_view name)
{
    if (name == "amp")
    {
        return "&";
    }
    if (name == "lt")
    {
        return "<";
    }
    if (name == "gt")
    {
        return ">";
    }
    if (name == "quot")
    {
        return "\"";
    }
    if (name == "apos")
    {
        return "'";
    }
    if (name.size() < 2 || name[0] != '#')
    {
        return std::nullopt;
    }
    std::string_view digits = name.substr(1);
    int base = 10;
    if (digits[0] == 'x')
    {
        digits.remove_prefix(1);
        base = 16;
    }
    if (digits.empty() || digits.size() > 8)
    {
        return std::nullopt;
    }
    std::uint32_t code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
    if (error != std::errc{} || end != digits.data() + digits.size())
    {
        return std::nullopt;
    }
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (!allowed)
    {
        return std::nullopt;
    }
    std::string out;
    append_utf8(out, code);
    return out;
}

// Text with its references resolved; an unknown one stays as written. In
// strict mode an unknown reference fails the whole text.
std::optional<std::string> resolve_text(std::string_view raw, bool strict)
{
    std::string out;
    out.reserve(raw.size());
    std::size_t at = 0;
    while (at < raw.size())
    {
        const std::size_t amp = raw.find('&', at);
        if (amp == std::string_view::npos)
        {
            out.append(raw.substr(at));
            break;
        }
        out.append(raw.substr(at, amp - at));
        // A reference's name holds no blank, "&" or "<": the scan stops there,
        // so a text of many lone ampersands is still read in one pass.
        std::size_t semi = amp + 1;
        while (semi < raw.size() && raw[semi] != ';' && raw[semi] != '&' && raw[semi] != '<' && !is_space(raw[semi]))
        {
            ++semi;
        }
        if (semi >= raw.size() || raw[semi] != ';')
        {
            if (strict)
            {
                return std::nullopt;
            }
            out.push_back('&');
            at = amp + 1;
            continue;
        }
        const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
        if (auto resolved = resolve_reference(name))
        {
            out.append(*resolved);
        }
        else
        {
            if (strict)
            {
                return std::nullopt;
            }
            out.append(raw.substr(amp, semi - amp + 1));
        }
        at = semi + 1;
    }
    return out;
}

class TreeReader
{
public:
    explicit TreeReader(std::string_view text)
        : text_(text)
    {}

    std::expected<XmlElement, std::string> read()
    {
        while (at_ < text_.size())
        {
            if (text_[at_] != '<')
            {
                const std::size_t next = std::min(text_.find('<', at_), text_.size());
                if (!stack_.empty())
                {
                    stack_.back().text.append(*resolve_text(text_.substr(at_, next - at_), false));
                }
                at_ = next;
                continue;
            }
            if (auto fault = markup(); !fault.empty())
            {
                return std::unexpected(std::move(fault));
            }
        }
        if (!stack_.empty())
        {
            return std::unexpected(
                fmt::format("некорректный XML: файл обрывается, не закрыт тег <{}>", stack_.back().name));
        }
        if (!root_)
        {
            return std::unexpected(std::string(NO_ROOT_TEXT));
        }
        return std::move(*root_);
    }

private:
    static std::string fault(std::string_view what)
    {
        return "некорректный XML: " + std::string(what);
    }

    // Skips up to and past `end`; a fault when it never comes.
    std::string skip_past(std::string_view end, std::string_view what)
    {
        const std::size_t found = text_.find(end, at_);
        if (found == std::string_view::npos)
        {
            return fault(fmt::format("не закрыт {}", what));
        }
        at_ = found + end.size();
        return {};
    }

    std::string markup()
    {
        const std::string_view rest = text_.substr(at_);
        if (rest.starts_with("<!--"))
        {
            at_ += 4;
            return skip_past("-->", "комментарий");
        }
        if (rest.starts_with("<![CDATA["))
        {
            at_ += 9;
            return skip_past("]]>", "раздел CDATA");
        }
        if (rest.starts_with("<?"))
        {
            at_ += 2;
            return skip_past("?>", "блок <?…?>");
        }
        if (rest.starts_with("<!"))
        {
            return declaration();
        }
        if (rest.starts_with("</"))
        {
            return closing();
        }
        return opening();
    }

    // A document-type declaration, its internal subset included.
    std::string declaration()
    {
        std::size_t depth = 0;
        char quote = 0;
        for (std::size_t i = at_ + 2; i < text_.size(); ++i)
        {
            const char c = text_[i];
            if (quote != 0)
            {
                quote = c == quote ? 0 : quote;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '[')
            {
                ++depth;
            }
            else if (c == ']' && depth > 0)
            {
                --depth;
            }
            else if (c == '>' && depth == 0)
            {
                at_ = i + 1;
                return {};
            }
        }
        return fault("не закрыто объявление <!…>");
    }

    std::string_view name_at()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && !ends_name(text_[at_]))
        {
            ++at_;
        }
        return text_.substr(start, at_ - start);
    }

    void skip_space()
    {
        while (at_ < text_.size() && is_space(text_[at_]))
        {
            ++at_;
        }
    }

    std::string closing()
    {
        at_ += 2;
        const std::string_view name = name_at();
        skip_space();
        if (at_ >= text_.size() || text_[at_] != '>')
        {
            return at_ >= text_.size() && !stack_.empty()
                       ? fmt::format("некорректный XML: файл обрывается, не закрыт тег <{}>", stack_.back().name)
                       : fault("закрывающий тег не завершён");
        }
        ++at_;
        if (stack_.empty())
        {
            return std::string(STRAY_CLOSE_TEXT);
        }
        if (name != stack_.back().name)
        {
            return fault(fmt::format("тег </{}> закрывает открытый тег <{}>", name, stack_.back().name));
        }
        close_top();
        return {};
    }

    void close_top()
    {
        XmlElement done = std::move(stack_.back());
        stack_.pop_back();
        done.text = std::string(common::utf8::trim_white_space(done.text));
        if (!stack_.empty())
        {
            stack_.back().children.push_back(std::move(done));
        }
        else
        {
            root_.emplace(std::move(done));
        }
    }

    std::string opening()
    {
        ++at_;
        const std::string_view name = name_at();
        if (name.empty())
        {
            return fault("пустое имя тега");
        }
        XmlElement element{std::string(name)};
        while (true)
        {
            skip_space();
            if (at_ >= text_.size())
            {
                if (!stack_.empty())
                {
                    return fmt::format("некорректный XML: файл обрывается, не закрыт тег <{}>", stack_.back().name);
                }
                return fault(fmt::format("не завершён тег <{}>", name));
            }
            const char c = text_[at_];
            if (c == '>')
            {
                ++at_;
                stack_.push_back(std::move(element));
                return {};
            }
            if (c == '/')
            {
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '>')
                {
                    at_ += 2;
                    stack_.push_back(std::move(element));
                    close_top();
                    return {};
                }
                ++at_;
                continue;
            }
            if (c == '<')
            {
                return fault(fmt::format("не завершён тег <{}>", name));
            }
            attribute(element);
        }
    }

    // One attribute; a malformed one is passed over.
    void attribute(XmlElement& element)
    {
        const std::string_view key = name_at();
        if (key.empty())
        {
            ++at_;
            return;
        }
        skip_space();
        if (at_ >= text_.size() || text_[at_] != '=')
        {
            return;
        }
        ++at_;
        skip_space();
        if (at_ >= text_.size())
        {
            return;
        }
        const char quote = text_[at_];
        if (quote != '"' && quote != '\'')
        {
            name_at();
            return;
        }
        const std::size_t end = text_.find(quote, at_ + 1);
        if (end == std::string_view::npos)
        {
            at_ = text_.size();
            return;
        }
        const std::string_view raw = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        if (raw.find('<') != std::string_view::npos || element.attributes.contains(key))
        {
            return;
        }
        auto value = resolve_text(raw, true);
        element.attributes.emplace(std::string(key), value ? std::move(*value) : std::string(raw));
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<XmlElement> stack_;
    std::optional<XmlElement> root_;
};

std::optional<std::int64_t> read_signed(std::string_view text)
{
    if (text.empty())
    {
        return std::nullopt;
    }
    bool negative = false;
    if (text[0] == '+' || text[0] == '-')
    {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc{} || end != text.data() + text.size())
    {
        return std::nullopt;
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative)
    {
        if (magnitude > max + 1)
        {
            return std::nullopt;
        }
        return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > max)
    {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

template <class T>
std::optional<T> read_unsigned(std::string_view text)
{
    if (text.starts_with('+'))
    {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    {
        return std::nullopt;
    }
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
    {
        return std::nullopt;
    }
    return value;
}

} // namespace

XmlElement::~XmlElement()
{
    if (children.empty())
    {
        return;
    }
    std::vector<XmlElement> pending = std::move(children);
    while (!pending.empty())
    {
        XmlElement last = std::move(pending.back());
        pending.pop_back();
        for (XmlElement& child : last.children)
        {
            pending.push_back(std::move(child));
        }
        last.children.clear();
    }
}

std::expected<XmlElement, std::string> read_profile_tree(std::string_view text)
{
    if (text.size() >= 3 && text.starts_with("\xEF\xBB\xBF"))
    {
        text.remove_prefix(3);
    }
    return TreeReader(text).read();
}

std::expected<ProfileImport, std::string> import_profile(
    std::string_view text,
    std::int64_t now_ms,
    const TileLabels& tile_labels,
    std::span<const GameEndpoint> endpoints)
{
    if (text.size() > PROFILE_TEXT_LIMIT)
    {
        return std::unexpected(std::string(TOO_LONG_TEXT));
    }
    auto root = read_profile_tree(text);
    if (!root)
    {
        return std::unexpected(std::move(root.error()));
    }
    ImportContext context;
    std::expected<ImportedCharacter, std::string> character;
    if (root->name == "Profile")
    {
        character = corvane::import_corvane_profile(root->children, context, now_ms, tile_labels, endpoints);
    }
    else if (root->name == "profile")
    {
        character = brannik::import_brannik_profile(root->children, context, now_ms, tile_labels);
    }
    else
    {
        return std::unexpected(fmt::format("это не профиль Corvane или Brannik: корневой элемент <{}>", root->name));
    }
    if (!character)
    {
        return std::unexpected(std::move(character.error()));
    }
    return ProfileImport{
        .character = std::move(*character),
        .plugins = std::move(context.plugins),
        .warnings = std::move(context.warnings)};
}

const XmlElement* find_element(Elements elements, std::string_view name)
{
    const auto found = std::ranges::find_if(elements, [name](const XmlElement& e) { return e.name == name; });
    return found == elements.end() ? nullptr : &*found;
}

std::vector<DrinkSetId> drink_set_ids(const XmlElement& sets)
{
    std::vector<DrinkSetId> out;
    for (const XmlElement& set : sets.children)
    {
        if (set.name == "DrinkSet")
        {
            out.push_back(DrinkSetId{.id = fmt::format("cvset{}", out.size() + 1), .set = &set});
        }
    }
    return out;
}

std::optional<std::string_view> attr_text(const XmlElement& element, std::string_view name)
{
    const auto found = element.attributes.find(name);
    if (found == element.attributes.end() || found->second.empty())
    {
        return std::nullopt;
    }
    return std::string_view(found->second);
}

std::optional<std::int64_t> read_int(std::string_view text)
{
    return read_signed(common::utf8::trim_white_space(text));
}

std::optional<bool> read_bool(std::string_view text)
{
    const std::string_view trimmed = common::utf8::trim_white_space(text);
    const auto equals = [trimmed](std::string_view word) {
        return trimmed.size() == word.size() && std::ranges::equal(trimmed, word, [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
               });
    };
    if (equals("true"))
    {
        return true;
    }
    if (equals("false"))
    {
        return false;
    }
    return std::nullopt;
}

std::optional<std::int64_t> attr_int(const XmlElement& element, std::string_view name)
{
    const auto text = attr_text(element, name);
    return text ? read_int(*text) : std::nullopt;
}

std::optional<bool> attr_bool(const XmlElement& element, std::string_view name)
{
    const auto text = attr_text(element, name);
    return text ? read_bool(*text) : std::nullopt;
}

std::optional<std::uint32_t> read_u32(std::string_view text)
{
    return read_unsigned<std::uint32_t>(text);
}

std::optional<std::uint16_t> read_u16(std::string_view text)
{
    return read_unsigned<std::uint16_t>(text);
}

std::string trim(std::string_view text)
{
    return std::string(common::utf8::trim_white_space(text));
}

std::vector<std::string> split_list(std::optional<std::string_view> text, char separator)
{
    std::vector<std::string> out;
    if (!text)
    {
        return out;
    }
    std::string_view rest = *text;
    while (true)
    {
        const std::size_t cut = rest.find(separator);
        const std::string_view piece = common::utf8::trim_white_space(rest.substr(0, cut));
        if (!piece.empty())
        {
            out.emplace_back(piece);
        }
        if (cut == std::string_view::npos)
        {
            break;
        }
        rest.remove_prefix(cut + 1);
    }
    return out;
}

void merge_section(ImportContext& context, std::string_view name, json value)
{
    if (value.is_object() && value.empty())
    {
        return;
    }
    const auto found = context.plugins.find(std::string(name));
    if (found != context.plugins.end() && found->second.is_object() && value.is_object())
    {
        for (auto& [key, member] : value.items())
        {
            found->second[key] = std::move(member);
        }
        return;
    }
    context.plugins[std::string(name)] = std::move(value);
}

} // namespace ruzad_ived::profile_import
