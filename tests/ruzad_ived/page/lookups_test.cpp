#include "ruzad_ived/page/lookups.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lookups_test
{

namespace
{

namespace page = ruzad_ived::page;

TEST(ObjectAction, looks_the_exact_name_up)
{
    const page::ActionMap actions = {{"addRequest", "r1"}, {"applyEffect", ""}};
    EXPECT_EQ(page::object_action(actions, "addRequest"), "r1");
    EXPECT_EQ(page::object_action(actions, "applyEffect"), "");
    EXPECT_EQ(page::object_action(actions, "addrequest"), std::nullopt);
    EXPECT_EQ(page::object_action({}, "addRequest"), std::nullopt);
}

} // namespace

} // namespace lookups_test
