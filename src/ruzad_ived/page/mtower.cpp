#include "ruzad_ived/page/mtower.hpp"

#include <cstddef>
#include <iterator>

#include <fmt/format.h>

#include "ruzad_ived/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/util.hpp"

namespace ruzad_ived::page::mtower
{

namespace
{

using nlohmann::json;

constexpr std::string_view ENVELOPE_KEYS[] = {"r", "ba", "ar", "error"};

// Walks the text for the JSON reader and leaves, in `*read`, how far it got,
// so that an event can name its place.
class CountingIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, const char* begin, std::size_t* read)
        : at_(at)
        , begin_(begin)
        , read_(read)
    {}

    reference operator*() const
    {
        return *at_;
    }

    CountingIterator& operator++()
    {
        ++at_;
        *read_ = static_cast<std::size_t>(at_ - begin_);
        return *this;
    }

    CountingIterator operator++(int)
    {
        CountingIterator before = *this;
        ++*this;
        return before;
    }

    friend bool operator==(const CountingIterator& a, const CountingIterator& b)
    {
        return a.at_ == b.at_;
    }

private:
    const char* at_;
    const char* begin_;
    std::size_t* read_;
};

std::string place(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i)
    {
        if (text[i] == '\n')
        {
            ++line;
            column = 1;
        }
        else
        {
            ++column;
        }
    }
    return fmt::format("line {} column {}", line, column);
}

// Builds the document and notes where each member (or element) of the outer
// value starts; a repeated envelope key, or a repeated "mtower" inside the
// "ba" object, stops the read.
class EnvelopeBuilder
{
public:
    EnvelopeBuilder(const std::size_t* read)
        : read_(read)
    {}

    bool null()
    {
        return add(json(nullptr));
    }

    bool boolean(bool value)
    {
        return add(json(value));
    }

    bool number_integer(json::number_integer_t value)
    {
        return add(json(value));
    }

    bool number_unsigned(json::number_unsigned_t value)
    {
        return add(json(value));
    }

    bool number_float(json::number_float_t value, const json::string_t&)
    {
        return add(json(value));
    }

    bool string(json::string_t& value)
    {
        return add(json(std::move(value)));
    }

    bool binary(json::binary_t&)
    {
        return add(json());
    }

    bool start_object(std::size_t)
    {
        json* added = add_container(json::object());
        stack_.push_back(added);
        return true;
    }

    bool key(json::string_t& name)
    {
        const bool outer = stack_.size() == 1;
        const bool in_ba = stack_.size() == 2 && ba_open_;
        const bool watched =
            (outer && std::ranges::find(ENVELOPE_KEYS, name) != std::end(ENVELOPE_KEYS)) || (in_ba && name == "mtower");
        if (watched && stack_.back()->contains(name))
        {
            duplicate_ = fmt::format("duplicate field `{}`", name);
            duplicate_at_ = *read_;
            return false;
        }
        key_ = std::move(name);
        return true;
    }

    bool end_object()
    {
        return close();
    }

    bool start_array(std::size_t)
    {
        json* added = add_container(json::array());
        stack_.push_back(added);
        return true;
    }

    bool end_array()
    {
        return close();
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& failure)
    {
        syntax_ = failure.what();
        syntax_at_ = position;
        return false;
    }

    json root;
    std::optional<std::string> duplicate_;
    std::size_t duplicate_at_ = 0;
    std::optional<std::string> syntax_;
    std::size_t syntax_at_ = 0;
    // Where each outer member (by name) or element (by index) begins.
    std::vector<std::pair<std::string, std::size_t>> starts;

private:
    bool close()
    {
        if (stack_.size() == 2)
        {
            ba_open_ = false;
        }
        stack_.pop_back();
        return true;
    }

    void note_start()
    {
        if (stack_.size() == 1)
        {
            const std::string name = stack_.back()->is_array() ? std::to_string(stack_.back()->size()) : key_;
            starts.emplace_back(name, *read_);
        }
    }

    bool add(json value)
    {
        (void)slot(std::move(value));
        return true;
    }

    json* add_container(json value)
    {
        const bool is_object = value.is_object();
        const bool ba =
            stack_.size() == 1 && is_object && (stack_.back()->is_object() ? key_ == "ba" : stack_.back()->size() == 1);
        json* added = slot(std::move(value));
        ba_open_ = ba_open_ || ba;
        return added;
    }

    json* slot(json value)
    {
        if (stack_.empty())
        {
            root = std::move(value);
            return &root;
        }
        note_start();
        json& parent = *stack_.back();
        if (parent.is_array())
        {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& member = parent[key_];
        member = std::move(value);
        return &member;
    }

    const std::size_t* read_;
    std::vector<json*> stack_;
    std::string key_;
    bool ba_open_ = false;
};

struct Reader
{
    std::string_view text;
    const std::vector<std::pair<std::string, std::size_t>>& starts;

    std::unexpected<EnvelopeError> fail(std::string_view what, std::string_view member) const
    {
        std::size_t at = 0;
        for (const auto& [name, start] : starts)
        {
            if (name == member)
            {
                at = start;
            }
        }
        return std::unexpected(EnvelopeError{fmt::format("{} at {}", what, place(text, at))});
    }
};

std::expected<std::optional<std::string>, std::string> optional_text(const json& value, std::string_view what)
{
    if (value.is_null())
    {
        return std::nullopt;
    }
    if (!value.is_string())
    {
        return std::unexpected(fmt::format("invalid type for `{}`: expected a string or null", what));
    }
    return value.get<std::string>();
}

std::expected<Ba, std::string> read_ba(const json& value)
{
    if (value.is_object())
    {
        const auto member = value.find("mtower");
        if (member == value.end())
        {
            return Ba{};
        }
        auto mtower = optional_text(*member, "mtower");
        if (!mtower)
        {
            return std::unexpected(mtower.error());
        }
        return Ba{std::move(*mtower)};
    }
    if (value.is_array())
    {
        if (value.empty())
        {
            return Ba{};
        }
        if (value.size() > 1)
        {
            return std::unexpected(fmt::format("invalid length {} for `ba`: expected at most 1 element", value.size()));
        }
        auto mtower = optional_text(value[0], "mtower");
        if (!mtower)
        {
            return std::unexpected(mtower.error());
        }
        return Ba{std::move(*mtower)};
    }
    return std::unexpected(std::string("invalid type for `ba`: expected an object or an array"));
}

std::expected<std::vector<std::string>, std::string> read_ar(const json& value)
{
    if (!value.is_array())
    {
        return std::unexpected(std::string("invalid type for `ar`: expected an array of strings"));
    }
    std::vector<std::string> texts;
    for (const auto& entry : value)
    {
        if (!entry.is_string())
        {
            return std::unexpected(std::string("invalid type in `ar`: expected a string"));
        }
        texts.push_back(entry.get<std::string>());
    }
    return texts;
}

} // namespace

std::expected<Envelope, EnvelopeError> parse_mtower_envelope(std::string_view text)
{
    std::size_t read = 0;
    EnvelopeBuilder builder(&read);
    const char* begin = text.data();
    bool ok = false;
    try
    {
        ok = json::sax_parse(
            CountingIterator(begin, begin, &read),
            CountingIterator(begin + text.size(), begin, &read),
            &builder);
    }
    catch (const json::exception& failure)
    {
        return std::unexpected(EnvelopeError{failure.what()});
    }
    if (builder.duplicate_)
    {
        return std::unexpected(
            EnvelopeError{fmt::format("{} at {}", *builder.duplicate_, place(text, builder.duplicate_at_))});
    }
    if (builder.syntax_)
    {
        return std::unexpected(EnvelopeError{*builder.syntax_});
    }
    if (!ok)
    {
        return std::unexpected(EnvelopeError{"malformed JSON"});
    }

    const Reader reader{text, builder.starts};
    const json& root = builder.root;
    if (!root.is_object() && !root.is_array())
    {
        return std::unexpected(
            EnvelopeError{fmt::format("invalid type: expected an object or an array at {}", place(text, 0))});
    }
    if (root.is_array() && root.size() > 4)
    {
        return reader.fail(fmt::format("invalid length {}, expected at most 4 elements", root.size()), "4");
    }
    const auto member = [&](std::size_t index) -> const json* {
        if (root.is_array())
        {
            return index < root.size() ? &root[index] : nullptr;
        }
        const auto found = root.find(ENVELOPE_KEYS[index]);
        return found == root.end() ? nullptr : &*found;
    };
    const auto name = [&](std::size_t index) {
        return root.is_array() ? std::to_string(index) : std::string(ENVELOPE_KEYS[index]);
    };

    Envelope envelope;
    if (const json* r = member(0))
    {
        envelope.r = *r;
    }
    if (const json* ba = member(1))
    {
        auto read_value = read_ba(*ba);
        if (!read_value)
        {
            return reader.fail(read_value.error(), name(1));
        }
        envelope.ba = std::move(*read_value);
    }
    if (const json* ar = member(2))
    {
        auto read_value = read_ar(*ar);
        if (!read_value)
        {
            return reader.fail(read_value.error(), name(2));
        }
        envelope.ar = std::move(*read_value);
    }
    if (const json* error = member(3))
    {
        auto read_value = optional_text(*error, "error");
        if (!read_value)
        {
            return reader.fail(read_value.error(), name(3));
        }
        envelope.error = std::move(*read_value);
    }
    return envelope;
}

std::expected<TimeLeftReply, plugins::ajax::AjaxReplyError> parse_time_left_reply(std::string_view bytes)
{
    auto value = plugins::ajax::ajax_reply_error(bytes);
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    TimeLeftReply reply;
    if (!value->is_object())
    {
        return reply;
    }
    if (const auto s = value->find("s"); s != value->end() && s->is_object())
    {
        if (const auto left = s->find("timeLeft"); left != s->end())
        {
            if (const auto number = plugins::util::json_is_unsigned_int(*left))
            {
                // The game's own width: the low 32 bits.
                reply.time_left = static_cast<std::uint32_t>(*number);
            }
        }
    }
    if (const auto m = value->find("m"); m != value->end() && m->is_array())
    {
        for (const auto& entry : *m)
        {
            const std::string message = std::string(text::trim(jsglobals::js_value_to_text(entry).value_or("")));
            if (!message.empty())
            {
                reply.message = message;
                break;
            }
        }
    }
    if (const auto a = value->find("a"); a != value->end() && a->is_object())
    {
        reply.fields = plugins::ajax::json_object_to_map(*a).value_or(std::unordered_map<std::string, std::string>{});
    }
    return reply;
}

} // namespace ruzad_ived::page::mtower
