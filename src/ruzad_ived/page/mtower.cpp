/*
 * Reads the tower's JSON replies: an envelope, the offer inside it, the outcome of a purchase and
 * a separate time-left reply. `parse_mtower_envelope` checks the text's limits, then parses it
 * with a builder that refuses repeated known keys and notes where the outer members begin, so that
 * later shape errors can name a line and column. `parse_mtower_offer` decodes the bytes, goes
 * through that envelope, reads the offer's texts and turns them into numbers last.
 * `check_purchase_reply` takes an envelope that is already parsed.
 */
#include "ruzad_ived/page/mtower.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "common/json_limits.hpp"
#include "common/record_reader.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"

namespace ruzad_ived::page::mtower
{

namespace
{

using nlohmann::json;

// The order matters: an index here is also the member's position when the envelope comes as an
// array.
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

    // Copies share the counter behind `read`, so it must outlive them and it shows the last step
    // made through one of them.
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

// nlohmann's own document builder, watching the outer object's keys (and
// those of its "ba" object): a repeated one stops the read.
class EnvelopeBuilder : public nlohmann::detail::json_sax_dom_parser<json>
{
    using Base = nlohmann::detail::json_sax_dom_parser<json>;

public:
    // The `false` turns off nlohmann's throwing on parse errors; they arrive in `parse_error`
    // instead.
    EnvelopeBuilder(json& root, const std::size_t* read)
        : Base(root, false)
        , root_(root)
        , read_(read)
    {}

    // Looks at `root_` before the base class adds the new object. In the array form a size of 1
    // therefore means that element 0 is stored and the object starting now is element 1.
    bool start_object(std::size_t size)
    {
        // The outer value's member "ba", or its element 1 in the array form.
        const bool ba = depth_ == 1 && (root_.is_object() ? key_ == "ba" : root_.size() == 1);
        watched_.push_back({depth_ == 0 || ba, {}});
        ++depth_;
        return Base::start_object(size);
    }

    bool end_object()
    {
        watched_.pop_back();
        --depth_;
        return Base::end_object();
    }

    bool start_array(std::size_t size)
    {
        // Arrays have no keys to watch, but they need an entry of their own so that `end_array`
        // pops the right one and `depth_` counts them as well.
        watched_.push_back({false, {}});
        ++depth_;
        return Base::start_array(size);
    }

    bool end_array()
    {
        watched_.pop_back();
        --depth_;
        return Base::end_array();
    }

    // Returning false ends the parse. In the outer object the four envelope names are watched, and
    // inside "ba" just "mtower"; another name may repeat, and its last value stays. {"r": 1, "r":
    // 2} is refused, {"x": 1, "x": 2} is not.
    bool key(json::string_t& name)
    {
        auto& [watch, seen] = watched_.back();
        if (watch &&
            (depth_ == 1 ? std::ranges::find(ENVELOPE_KEYS, name) != std::end(ENVELOPE_KEYS) : name == "mtower"))
        {
            if (std::ranges::find(seen, name) != seen.end())
            {
                error = fmt::format("duplicate field `{}`", name);
                error_at = *read_;
                return false;
            }
            seen.push_back(name);
        }
        // `key_` lets `start_object` recognise the "ba" member when its object opens. The offset
        // stored lies just past the name's closing quote, because the reader has consumed the
        // whole name by the time it calls this.
        if (depth_ == 1)
        {
            key_ = name;
            starts.emplace_back(name, *read_);
        }
        return Base::key(name);
    }

    // Keeps the message and position before handing on to the base class, which returns false with
    // throwing turned off.
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& failure)
    {
        error = failure.what();
        error_at = position;
        return Base::parse_error(position, token, failure);
    }

    std::optional<std::string> error;
    std::size_t error_at = 0;
    // Where each outer member begins.
    std::vector<std::pair<std::string, std::size_t>> starts;

private:
    // The caller's value, still being filled during the parse; the builder looks at it to tell the
    // object form from the array form.
    json& root_;
    const std::size_t* read_;
    // The number of open containers, equal to the size of `watched_`; the start and end methods
    // must change both together.
    std::size_t depth_ = 0;
    std::string key_;
    // Per open container: whether its keys are watched, and those seen.
    std::vector<std::pair<bool, std::vector<std::string>>> watched_;
};

// Adds a place to errors found after the parse. `starts` is a reference into the builder, so a
// reader must not outlive it.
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

// A null gives a success without text, while a number or another type is an error that names
// `what`.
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

// {"mtower": "x"} and ["x"] give the same result. An empty object or array leaves the text unset,
// and other members of the object are ignored; a longer array is refused.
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

// One entry that is no string refuses the whole list.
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
    // The value of "r" is kept and copied as it is: a deep nest stops here.
    if (auto checked = common::json_limits::check_json_text(text, MAX_ENVELOPE_BYTES); !checked)
    {
        return std::unexpected(EnvelopeError{std::move(checked.error())});
    }
    // Shared by the iterators, which write it, and the builder, which reads it during the parse;
    // it has to outlive them.
    std::size_t read = 0;
    json root;
    EnvelopeBuilder builder(root, &read);
    const char* begin = text.data();
    bool ok = false;
    // Parse errors come through `builder.error`; the catch turns an exception the library still
    // throws into the same error type.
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
    // Looked at before `ok`, which is false in these cases too and would replace the exact message
    // with the general one.
    if (builder.error)
    {
        // nlohmann's own messages name their place already.
        if (builder.error->starts_with("duplicate"))
        {
            return std::unexpected(
                EnvelopeError{fmt::format("{} at {}", *builder.error, place(text, builder.error_at))});
        }
        return std::unexpected(EnvelopeError{*builder.error});
    }
    if (!ok)
    {
        return std::unexpected(EnvelopeError{"malformed JSON"});
    }

    const Reader reader{text, builder.starts};
    if (!root.is_object() && !root.is_array())
    {
        return std::unexpected(
            EnvelopeError{fmt::format("invalid type: expected an object or an array at {}", place(text, 0))});
    }
    if (root.is_array() && root.size() > 4)
    {
        return reader.fail(fmt::format("invalid length {}, expected at most 4 elements", root.size()), "4");
    }
    // Gives a pointer into `root`, or null when the member is missing. Both forms use the same
    // index: [1, [], ["SUCCESS"]] sets `r`, `ba` and `ar` and leaves `error` at its default.
    const auto member = [&](std::size_t index) -> const json* {
        if (root.is_array())
        {
            return index < root.size() ? &root[index] : nullptr;
        }
        const auto found = root.find(ENVELOPE_KEYS[index]);
        return found == root.end() ? nullptr : &*found;
    };
    // The name under which `fail` looks up the member's start; for the array form it is the index
    // as text.
    const auto name = [&](std::size_t index) {
        return root.is_array() ? std::to_string(index) : std::string(ENVELOPE_KEYS[index]);
    };

    Envelope envelope;
    if (const json* r = member(0))
    {
        envelope.r = *r;
    }
    // A missing "ba" keeps the default, but a null one is an error, unlike a null "error", which
    // counts as no text. "ar" follows the same rule as "ba".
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

// Fails only when `ajax_reply_error` does. After that, a missing or misshapen part leaves its
// field at the default, and a reply that is no object gives an empty record.
std::expected<TimeLeftReply, ajax::AjaxReplyError> parse_time_left_reply(std::string_view bytes)
{
    auto value = ajax::ajax_reply_error(bytes);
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
            if (const auto number = util::json_is_unsigned_int(*left))
            {
                // Past the field's range the wait saturates rather than reading as its low bits.
                reply.time_left = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(*number, std::numeric_limits<std::uint32_t>::max()));
            }
        }
    }
    if (const auto m = value->find("m"); m != value->end() && m->is_array())
    {
        // Takes the first entry that still has text after trimming: ["", " hi "] gives "hi".
        // Entries without a text form count as empty, and later ones are not looked at.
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
        reply.fields = ajax::json_object_to_map(*a).value_or(std::unordered_map<std::string, std::string>{});
    }
    return reply;
}

namespace
{

namespace rr = common::record_reader;

constexpr std::string_view TOWER_FIELDS[] = {"vcode", "type", "effects"};
constexpr std::string_view EFFECT_FIELDS[] = {"price"};

std::unexpected<MtowerOfferError> json_failure(std::string message)
{
    return std::unexpected(MtowerOfferError(CastleReplyError{CastleReplyError::Json{std::move(message)}}));
}

rr::Result<std::string> read_price(const json& value)
{
    auto record = rr::Record::open(value, EFFECT_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // A failure is held in the record and comes out of `finish`, so the text returned here must
    // not be used before that.
    std::string price = record->required("price", rr::read_text);
    return record->finish(std::move(price));
}

// Passing T's largest value as the limit makes the cast lossless. For an 8-bit T, "+7" gives 7,
// while "256", "-1" and an empty text give nothing.
template <class T>
std::optional<T> offer_number(std::string_view text)
{
    const auto value = json_fields::parse_plus_decimal(text, std::numeric_limits<T>::max());
    return value ? std::optional(static_cast<T>(*value)) : std::nullopt;
}

} // namespace

// The last branch speaks of an effect price for whatever type is left, so a further kind of error
// needs its own branch ahead of it.
std::string CastleReplyError::text() const
{
    return std::visit(
        [](const auto& detail) -> std::string {
            using D = std::decay_t<decltype(detail)>;
            if constexpr (std::is_same_v<D, Json>)
            {
                return "castle ajax is not valid JSON: " + detail.message;
            }
            else if constexpr (std::is_same_v<D, TowerType>)
            {
                return fmt::format("mtower tower type `{}` is not a number", detail.text);
            }
            else if constexpr (std::is_same_v<D, EffectId>)
            {
                return fmt::format("mtower effect id `{}` is not a number", detail.text);
            }
            else
            {
                return fmt::format("mtower effect price `{}` is not a number", detail.text);
            }
        },
        kind);
}

std::expected<MtowerOffer, MtowerOfferError> parse_mtower_offer(std::string_view bytes)
{
    const std::string text = page::text::decode_cp1251(bytes);
    auto envelope = parse_mtower_envelope(text);
    if (!envelope)
    {
        return json_failure(std::move(envelope.error().message));
    }
    // Without an object in "r" there is no offer to read; the server's error text goes along, or
    // an empty text when it sent none.
    if (!envelope->r.is_object())
    {
        return std::unexpected(MtowerOfferError(NoOffer{envelope->error.value_or("")}));
    }
    // The envelope keeps the last of a repeated member inside the offer; the
    // strict reading names it.
    if (auto strict = rr::parse_strict(page::text::trim(text));
        !strict && strict.error().message.starts_with("duplicate field"))
    {
        // Other failures of the strict reading are passed over, since the envelope reader has
        // accepted the text by now.
        return json_failure(std::move(strict.error().message));
    }
    auto record = rr::Record::open(envelope->r, TOWER_FIELDS);
    if (!record)
    {
        return json_failure(std::move(record.error().message));
    }
    std::string vcode = record->required("vcode", rr::read_text);
    std::string type = record->required("type", rr::read_text);
    // Without this member the offer has an empty list of effects. `read_any` leaves the type open,
    // which is why the shape is checked separately below.
    const json effects = record->or_default("effects", rr::read_any, json::object());
    if (record->failed())
    {
        // `finish` is called for its error; the 0 is a placeholder, because the record is known to
        // have failed.
        return json_failure(std::move(record->finish(0).error().message));
    }
    if (!effects.is_object())
    {
        return json_failure(rr::invalid_type(effects, "a map").message);
    }
    // Every entry must read before any number is looked at.
    std::vector<std::pair<std::string, std::string>> prices;
    // With {"1": {"price": "x"}, "2": 5} the failure is about the shape of entry 2, not about "x"
    // being no number.
    for (const auto& [id, entry] : effects.items())
    {
        auto price = read_price(entry);
        if (!price)
        {
            return json_failure(std::move(price.error().message));
        }
        prices.emplace_back(id, std::move(*price));
    }
    // The type must fit in 8 bits, 0 to 255. It is converted before the effects, so its error
    // comes ahead of theirs.
    const auto tower_type = offer_number<std::uint8_t>(type);
    if (!tower_type)
    {
        return std::unexpected(MtowerOfferError(CastleReplyError{CastleReplyError::TowerType{type}}));
    }
    MtowerOffer offer{.vcode = std::move(vcode), .effects = {}, .tower_type = *tower_type};
    for (const auto& [id_text, price_text] : prices)
    {
        const auto id = offer_number<std::uint32_t>(id_text);
        if (!id)
        {
            return std::unexpected(MtowerOfferError(CastleReplyError{CastleReplyError::EffectId{id_text}}));
        }
        const auto price = offer_number<std::uint32_t>(price_text);
        if (!price)
        {
            return std::unexpected(MtowerOfferError(CastleReplyError{CastleReplyError::EffectPrice{price_text}}));
        }
        offer.effects.emplace_back(*id, *price);
    }
    // The JSON object yields its keys in text order, "10" before "9"; the sort makes that 9, 10.
    // "+7" and "7" are different keys with the same number: both stay, in the order they were
    // read.
    std::ranges::stable_sort(offer.effects, {}, &std::pair<std::uint32_t, std::uint32_t>::first);
    return offer;
}

// A non-empty error text wins even when "ar" reports success; an empty one counts as no error.
std::expected<std::string, std::string> check_purchase_reply(const Envelope& envelope)
{
    if (envelope.error && !envelope.error->empty())
    {
        return std::unexpected("сервер вернул ошибку «" + *envelope.error + "»");
    }
    // ["SUCCESS", "text"] returns "text" and ["SUCCESS"] an empty string. The word must match
    // exactly and come first; an empty list falls through to the failure below.
    if (!envelope.ar.empty() && envelope.ar.front() == "SUCCESS")
    {
        return envelope.ar.size() > 1 ? envelope.ar[1] : std::string();
    }
    return std::unexpected(
        std::string("сервер не подтвердил покупку (возможно, устарел код доступа) — проверьте NV и активные эффекты"));
}

} // namespace ruzad_ived::page::mtower
