/*
 * Turns JSON text, or an already parsed sorted value, into an order-keeping value without a name
 * search over all earlier members. For text, `parse` hands a `Builder` to nlohmann's event parser;
 * each event puts its value straight into the slot where it belongs. A stack of open containers
 * gives the current parent, and `key` must run before a member's value so that the slot is known.
 * `from_value` needs no events and copies the tree recursively.
 */
#include "common/ordered_read.hpp"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace common::ordered_read
{

namespace
{

using nlohmann::ordered_json;
using Members = ordered_json::object_t::Container;

// Objects up to this many members find a repeated name by looking through
// them; a larger one keeps an index of its names.
constexpr std::size_t INDEX_FROM = 16;

// A container whose closing event has not come yet. `value` points into the tree under the
// builder's root and owns nothing.
struct Open
{
    ordered_json* value;
    // Each member name's place, once the object is large.
    std::unordered_map<std::string, std::size_t> places;
};

// Builds the value from parser events; members are appended in place, never
// looked up among all those before them.
class Builder
{
public:
    bool null()
    {
        return add(ordered_json(nullptr));
    }

    bool boolean(bool value)
    {
        return add(ordered_json(value));
    }

    bool number_integer(ordered_json::number_integer_t value)
    {
        return add(ordered_json(value));
    }

    bool number_unsigned(ordered_json::number_unsigned_t value)
    {
        return add(ordered_json(value));
    }

    bool number_float(ordered_json::number_float_t value, const ordered_json::string_t&)
    {
        return add(ordered_json(value));
    }

    bool string(ordered_json::string_t& value)
    {
        return add(ordered_json(std::move(value)));
    }

    bool binary(ordered_json::binary_t& value)
    {
        return add(ordered_json::binary(std::move(value)));
    }

    bool start_object(std::size_t)
    {
        // The empty object is placed in its parent first and then filled there, so closing it only
        // pops the stack and moves no finished subtree.
        open_.push_back(Open{.value = add_slot(ordered_json::object()), .places = {}});
        return true;
    }

    // Settles where the next value goes. For {"a":1,"b":2,"a":3} the third call points back at the
    // first slot, so 3 overwrites 1 and the order stays a, b.
    bool key(ordered_json::string_t& name)
    {
        Open& open = open_.back();
        Members& members = open.value->get_ref<ordered_json::object_t&>();
        if (members.size() < INDEX_FROM)
        {
            for (auto& member : members)
            {
                if (member.first == name)
                {
                    member_ = &member.second;
                    return true;
                }
            }
        }
        else
        {
            // The index is built once, when a name arrives with 16 members already present. From
            // then on each appended name must enter it too, or a later repeat of that name would
            // be appended as a second member.
            if (open.places.empty())
            {
                for (std::size_t i = 0; i < members.size(); ++i)
                {
                    open.places.emplace(members[i].first, i);
                }
            }
            // The current size is the position the new member will get from the append below. The
            // name is copied here, as that append still needs it.
            const auto [place, added] = open.places.try_emplace(name, members.size());
            if (!added)
            {
                member_ = &members[place->second].second;
                return true;
            }
        }
        // Null holds the place until the value's event. Appending may move the whole member list,
        // so the slot's address is taken only afterwards.
        members.emplace_back(std::move(name), nullptr);
        member_ = &members.back().second;
        return true;
    }

    bool end_object()
    {
        open_.pop_back();
        return true;
    }

    bool start_array(std::size_t)
    {
        open_.push_back(Open{.value = add_slot(ordered_json::array()), .places = {}});
        return true;
    }

    bool end_array()
    {
        open_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        // Returning false stops the parser, and `parse` then answers with none; the message and
        // position are dropped.
        return false;
    }

    ordered_json take_root()
    {
        return std::move(root_);
    }

private:
    bool add(ordered_json value)
    {
        (void)add_slot(std::move(value));
        return true;
    }

    // Where the value went: the root, the open array's end or the member
    // whose name came last. A slot stays put while its value is open, since
    // nothing is added beside it before it closes.
    ordered_json* add_slot(ordered_json value)
    {
        // An empty stack means this is the outermost value, be it a scalar or a container.
        if (open_.empty())
        {
            root_ = std::move(value);
            return &root_;
        }
        // The parent is an array or an object, since only those are ever pushed. Array items need
        // no name; for an object the slot was chosen by the last `key`.
        ordered_json& open = *open_.back().value;
        if (open.is_array())
        {
            auto& items = open.get_ref<ordered_json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    ordered_json root_;
    std::vector<Open> open_;
    ordered_json* member_ = nullptr;
};

} // namespace

// Uses one call level per level of nesting, so the value's depth bounds the stack use. Members
// come out in the order the source iterates them, and scalars keep their exact kind, signed and
// unsigned integers included.
nlohmann::ordered_json from_value(const nlohmann::json& value)
{
    if (value.is_object())
    {
        ordered_json out = ordered_json::object();
        Members& members = out.get_ref<ordered_json::object_t&>();
        members.reserve(value.size());
        // The source's names are unique: appended, never looked up.
        for (const auto& [name, member] : value.items())
        {
            members.emplace_back(name, from_value(member));
        }
        return out;
    }
    if (value.is_array())
    {
        ordered_json out = ordered_json::array();
        auto& items = out.get_ref<ordered_json::array_t&>();
        items.reserve(value.size());
        for (const auto& item : value)
        {
            items.push_back(from_value(item));
        }
        return out;
    }
    switch (value.type())
    {
        case nlohmann::json::value_t::null:
            return nullptr;
        case nlohmann::json::value_t::boolean:
            return value.get<bool>();
        case nlohmann::json::value_t::number_integer:
            return value.get<nlohmann::json::number_integer_t>();
        case nlohmann::json::value_t::number_unsigned:
            return value.get<nlohmann::json::number_unsigned_t>();
        case nlohmann::json::value_t::number_float:
            return value.get<nlohmann::json::number_float_t>();
        case nlohmann::json::value_t::string:
            return value.get_ref<const std::string&>();
        case nlohmann::json::value_t::binary:
            return ordered_json::binary(value.get_binary());
        default:
            // Only a discarded value gets here, and it stays discarded instead of turning into
            // null.
            return ordered_json(nlohmann::json::value_t::discarded);
    }
}

std::optional<nlohmann::ordered_json> parse(std::string_view text)
{
    // nlohmann's reader ends its input at a NUL, whatever follows.
    if (text.find('\0') != std::string_view::npos)
    {
        return std::nullopt;
    }
    Builder builder;
    bool ok = false;
    try
    {
        // The first flag demands that the text ends after one value, so "1 2" fails; the second
        // leaves comments as errors.
        ok = ordered_json::sax_parse(text, &builder, ordered_json::input_format_t::json, true, false);
    }
    catch (const ordered_json::exception&)
    {
        return std::nullopt;
    }
    if (!ok)
    {
        return std::nullopt;
    }
    return builder.take_root();
}

} // namespace common::ordered_read
