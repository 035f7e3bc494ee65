#include "common/secret_wipe.hpp"

#include <array>
#include <new>
#include <utility>

#include <sodium.h>

namespace common::secret_wipe
{

void wipe_bytes(void* data, std::size_t size)
{
    if (data != nullptr && size > 0)
    {
        sodium_memzero(data, size);
    }
}

void wipe_stack()
{
    std::array<char, STACK_WIPE_BYTES> area;
    wipe_bytes(area.data(), area.size());
}

void wipe_string(std::string& text)
{
    text.resize(text.capacity());
    wipe_bytes(text.data(), text.size());
    text.clear();
}

namespace
{

template <class Json>
void wipe_json_values(Json& value)
{
    // A walk of its own, so depth costs no stack.
    std::vector<Json*> pending{&value};
    while (!pending.empty())
    {
        Json* next = pending.back();
        pending.pop_back();
        if (next->is_string())
        {
            auto& text = next->template get_ref<std::string&>();
            wipe_bytes(text.data(), text.size());
        }
        else if (next->is_object())
        {
            for (auto& [key, member] : next->items())
            {
                // The map is released right after; its order no longer matters.
                auto& stored = const_cast<std::string&>(key);
                wipe_bytes(stored.data(), stored.size());
                pending.push_back(&member);
            }
        }
        else if (next->is_array())
        {
            for (auto& member : *next)
            {
                pending.push_back(&member);
            }
        }
    }
}

} // namespace

void wipe_json(nlohmann::json& value)
{
    wipe_json_values(value);
}

void wipe_json(nlohmann::ordered_json& value)
{
    wipe_json_values(value);
}

WipedString to_wiped_text(nlohmann::ordered_json& value)
{
    // Written straight into the text by a serializer in wiped memory: no
    // stream, and no frame of it on the stack to wipe after.
    WipedString text;
    append_wiped_text(text, value);
    wipe_json(value);
    return text;
}

void append_wiped_text(WipedString& out, const nlohmann::ordered_json& value)
{
    // The serializer keeps the last characters of each string and number in
    // buffers of its own object, which is why that object lives in wiped
    // memory rather than on the stack.
    using Serializer = nlohmann::detail::serializer<nlohmann::ordered_json>;
    WipingAllocator<Serializer> memory;
    Serializer* serializer = memory.allocate(1);

    struct Release
    {
        WipingAllocator<Serializer>& memory;
        Serializer* serializer;
        bool built = false;

        ~Release()
        {
            if (built)
            {
                serializer->~Serializer();
            }
            memory.deallocate(serializer, 1);
        }
    } release{memory, serializer};

    new (serializer) Serializer(nlohmann::detail::output_adapter<char, WipedString>(out), ' ');
    release.built = true;
    serializer->dump(value, false, false, 0);
}

} // namespace common::secret_wipe
