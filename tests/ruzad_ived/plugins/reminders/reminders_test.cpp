/*
 * Checks how reminders are read from a JSON section, added to a list with a size limit and written
 * back. The read helper hands parsed literal text to parse_reminders, so each reading test begins
 * with the text a section would hold. The list tests build items that differ mainly in id and
 * added time, the two fields that replacement and eviction turn on. The last test closes the loop
 * by passing the written form back through the reading path.
 */
#include "ruzad_ived/plugins/reminders/reminders.hpp"

#include <gtest/gtest.h>

namespace reminders_test
{

namespace
{

namespace r = ruzad_ived::plugins::reminders;
using nlohmann::json;

// Malformed text throws in json::parse before the reader is reached, so the inputs have to be
// valid JSON, even if of the wrong shape.
r::RemindersConfig read(const std::string& section)
{
    auto value = json::parse(section);
    return r::parse_reminders(&value);
}

r::Reminder reminder(std::string id, std::uint64_t added_at)
{
    return r::Reminder{std::move(id), r::ReminderKind::Custom, "t", 1000, 0, added_at};
}

TEST(Reminders, the_default_section_gives_no_items_and_ten_minutes)
{
    EXPECT_EQ(read(R"({"auctionLeadMinutes": 10, "items": []})"), (r::RemindersConfig{{}, 10}));
    // A null pointer, a list in place of the object and an items value that is no list all end in
    // the defaults.
    EXPECT_EQ(r::parse_reminders(nullptr), (r::RemindersConfig{{}, 10}));
    EXPECT_EQ(read(R"([1])"), (r::RemindersConfig{{}, 10}));
    EXPECT_EQ(read(R"({"items": {"id": "x"}})"), (r::RemindersConfig{{}, 10}));
}

TEST(Reminders, bring_the_auction_lead_into_one_to_sixty)
{
    struct Case
    {
        const char* value;
        std::uint32_t lead;
    };

    // Fractions are dropped, so 2.7 gives 2, and the result stays within 1 to 60. A negative
    // number or a non-number gives the default 10, not the nearest bound. -0.0 is not below zero
    // and so ends at 1, and the largest 64-bit number ends at 60 instead of wrapping.
    const Case cases[] = {
        {"0", 1},
        {"0.9", 1},
        {"2.7", 2},
        {"60.5", 60},
        {"1000", 60},
        {"-5", 10},
        {"\"15\"", 10},
        {"-0.0", 1},
        {"null", 10},
        {"18446744073709551615", 60},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(read(std::string(R"({"auctionLeadMinutes": )") + c.value + "}").auction_lead_minutes, c.lead)
            << c.value;
    }
}

TEST(Reminders, read_entries_and_skip_those_that_do_not_read)
{
    // An entry is an object or a list in the order id, kind, text, at, leadMinutes, addedAt. A bad
    // one drops out alone: d has a null lead, where leaving the key out would give 0, and the lead
    // of g is one past 32 bits. The numbers of i fit, but it has a seventh element; l keeps its
    // place despite an unknown key.
    auto config = read(R"({"items": [
        {"id": "a", "kind": "auction", "text": "Лот", "at": 100},
        {"id": "b", "kind": "effect", "text": "x"},
        {"id": "c", "kind": "Auction", "text": "x", "at": 1},
        {"id": "d", "kind": "event", "text": "x", "at": 1, "leadMinutes": null},
        {"id": "e", "kind": "event", "text": "x", "at": -1},
        {"id": "f", "kind": "event", "text": "x", "at": 1.5},
        {"id": "g", "kind": "event", "text": "x", "at": 1, "leadMinutes": 4294967296},
        {"id": "h", "kind": "event", "text": "x", "at": "1"},
        ["i", "custom", "свой", 18446744073709551615, 4294967295, 7, "extra"],
        ["j", "custom", "свой", 5, 3, 9],
        ["k", "event", "x", 5],
        {"id": "l", "kind": "effect", "text": "x", "at": 2, "leadMinutes": 5, "addedAt": 3, "more": true},
        "m"
    ]})");
    ASSERT_EQ(config.items.size(), 4u);
    EXPECT_EQ(config.items[0], (r::Reminder{"a", r::ReminderKind::Auction, "Лот", 100, 0, 0}));
    EXPECT_EQ(config.items[1], (r::Reminder{"j", r::ReminderKind::Custom, "свой", 5, 3, 9}));
    EXPECT_EQ(config.items[2], (r::Reminder{"k", r::ReminderKind::Event, "x", 5, 0, 0}));
    EXPECT_EQ(config.items[3], (r::Reminder{"l", r::ReminderKind::Effect, "x", 2, 5, 3}));
}

TEST(Reminders, adding_an_existing_id_replaces_it_in_place)
{
    std::vector<r::Reminder> list{reminder("a", 1), reminder("b", 2), reminder("c", 3)};
    auto changed = reminder("b", 2);
    changed.at = 5000;
    r::add_reminder(list, changed);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1], changed);

    auto before = list;
    r::add_reminder(list, changed);
    EXPECT_EQ(list, before);
}

TEST(Reminders, adding_to_a_full_list_evicts_the_lowest_added_at)
{
    std::vector<r::Reminder> list;
    for (int i = 0; i < 50; ++i)
    {
        // 7 and 50 share no factor, so the added times are 100 to 149 in mixed order without
        // repeats, and exactly one is lowest.
        list.push_back(reminder("r" + std::to_string(i), 100 + static_cast<std::uint64_t>((i * 7) % 50)));
    }
    // Entry 0 has addedAt 100, the lowest.
    r::add_reminder(list, reminder("new", 1));
    // The new item has the lowest added time of all and still stays: the one to evict is picked
    // from those already there.
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(list.front().id, "r1");
    EXPECT_EQ(list.back().id, "new");

    // y and z tie for the lowest added time and the earlier one goes, which moves z up to index 1.
    std::vector<r::Reminder> ties{reminder("x", 5), reminder("y", 1), reminder("z", 1)};
    for (int i = 0; i < 47; ++i)
    {
        ties.push_back(reminder("t" + std::to_string(i), 10));
    }
    r::add_reminder(ties, reminder("new", 0));
    ASSERT_EQ(ties.size(), 50u);
    EXPECT_EQ(ties[0].id, "x");
    EXPECT_EQ(ties[1].id, "z");

    // One call brings an overfull list down to 50. The added times fall from 52 to 1, so o51, o50
    // and o49 go, and the 49 left plus the new item make 50.
    std::vector<r::Reminder> over;
    for (int i = 0; i < 52; ++i)
    {
        over.push_back(reminder("o" + std::to_string(i), 52 - static_cast<std::uint64_t>(i)));
    }
    r::add_reminder(over, reminder("new", 100));
    ASSERT_EQ(over.size(), 50u);
    EXPECT_EQ(over[48].id, "o48");
    EXPECT_EQ(over.back().id, "new");

    std::vector<r::Reminder> short_list{reminder("a", 1)};
    r::add_reminder(short_list, reminder("b", 0));
    EXPECT_EQ(short_list.size(), 2u);
}

TEST(Reminders, are_written_with_exactly_the_six_keys)
{
    auto written = r::reminder_to_json(r::Reminder{"a", r::ReminderKind::Event, "t", 1, 2, 3});
    // The whole text is compared, so key order counts as well as key names, and that order is not
    // alphabetical.
    EXPECT_EQ(written.dump(), R"({"id":"a","kind":"event","text":"t","at":1,"leadMinutes":2,"addedAt":3})");
    auto back = read(R"({"items": [)" + written.dump() + "]}");
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0], (r::Reminder{"a", r::ReminderKind::Event, "t", 1, 2, 3}));
}

} // namespace

} // namespace reminders_test
