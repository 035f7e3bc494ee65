#pragma once

// A record kept beside an engine record that cannot take another member
// without rebuilding the whole engine: one `T` per owner, made on first use
// and dropped once its owner is gone. A stand-in until the owner's next
// change takes the member itself.
//
// Thread: any; the table has its own lock, the record its own.

#include <map>
#include <memory>
#include <mutex>

namespace rozuz_ovezoz::side_record
{

template <class T, class Owner>
[[nodiscard]] std::shared_ptr<T> beside(const std::shared_ptr<Owner>& owner)
{
    static std::mutex lock;
    static std::map<std::weak_ptr<Owner>, std::shared_ptr<T>, std::owner_less<std::weak_ptr<Owner>>> table;
    const std::lock_guard held(lock);
    std::erase_if(table, [](const auto& entry) { return entry.first.expired(); });
    auto& record = table[owner];
    if (!record)
    {
        record = std::make_shared<T>();
    }
    return record;
}

} // namespace rozuz_ovezoz::side_record
