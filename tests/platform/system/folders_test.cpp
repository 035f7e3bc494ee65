/*
 * Sets environment variables and checks the data, config and log folders that resolve() builds
 * from them, first from one home folder and then from the three XDG bases.
 */
#include "platform/system/folders.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace platform_folders_test
{

namespace
{

TEST(Folders, keldmark_home_holds_everything)
{
    ::setenv("KELDMARK_HOME", "/tmp/kh", 1);
    auto folders = platform::system::folders::resolve();
    ::unsetenv("KELDMARK_HOME");
    EXPECT_EQ(folders.data, "/tmp/kh/data");
    EXPECT_EQ(folders.config, "/tmp/kh/config");
    EXPECT_EQ(folders.logs, "/tmp/kh/logs");
}

TEST(Folders, xdg_folders_carry_the_application_identifier)
{
    ::unsetenv("KELDMARK_HOME");
    ::setenv("XDG_DATA_HOME", "/x/data", 1);
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    ::setenv("XDG_STATE_HOME", "/x/state", 1);
    auto folders = platform::system::folders::resolve();
    EXPECT_EQ(folders.data, "/x/data/com.vantolpe.keldmark");
    EXPECT_EQ(folders.config, "/x/config/com.vantolpe.keldmark");
    // The state base gets a further logs folder below the identifier, while data and config end at
    // the identifier.
    EXPECT_EQ(folders.logs, "/x/state/com.vantolpe.keldmark/logs");
}

} // namespace

} // namespace platform_folders_test
