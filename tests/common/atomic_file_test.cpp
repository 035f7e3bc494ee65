/*
 * Checks that write_file_atomic replaces a file whole or not at all, by writing a temporary beside
 * the target and renaming it over. The before_rename hook runs between these two steps, and tests
 * use it to read the temporary, note its name or kill the process there. A failure comes back as a
 * value with the step, the path and the system error, and the old target stays. Default temporary
 * names carry the process id and a rising number, so tests learn the number from a name they have
 * seen. The process id also lets remove_stale_temporaries tell what dead writers left behind.
 */
#include "common/atomic_file.hpp"

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/log.hpp"
#include "support/sandbox.hpp"

namespace atomic_file_test
{

namespace
{

namespace fs = std::filesystem;
using common::atomic_file::temporary_path;
using common::atomic_file::write_file_atomic;
using common::atomic_file::WriteOptions;

mode_t mode_of(const fs::path& path)
{
    struct stat st
    {};

    // EXPECT, because ASSERT cannot be used in a function that returns a value. If stat fails, st
    // is still zeroed and the mode comes out as 0.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Drops the file type and keeps the permission, set-id and sticky bits, so 0100644 becomes
    // 0644.
    return st.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The sequence number of a temporary name "<stem>.tmp.<pid>.<seq>".
std::uint64_t sequence_of(const fs::path& tmp)
{
    // extension() starts at the last dot: for "settings.tmp.4120.7" it is ".7", and substr(1)
    // leaves "7".
    return std::stoull(tmp.extension().string().substr(1));
}

TEST(TemporaryPath, replaces_the_extension_or_appends_one)
{
    struct Case
    {
        const char* target;
        long pid;
        std::uint64_t seq;
        const char* expected;
    };

    // Only the last extension is replaced, so "a.b.c" keeps "a.b". A leading dot starts no
    // extension, so ".hidden" stays whole. The last row has the largest 64-bit number, which must
    // print in full.
    const Case cases[] = {
        {"/d/settings.json", 4120, 0, "/d/settings.tmp.4120.0"},
        {"/d/tiles.bin", 4120, 1, "/d/tiles.tmp.4120.1"},
        {"/d/marker", 4120, 7, "/d/marker.tmp.4120.7"},
        {"/d/.hidden", 9, 3, "/d/.hidden.tmp.9.3"},
        {"/d/a.b.c", 9, 3, "/d/a.b.tmp.9.3"},
        {"relative.json", 1, 18446744073709551615ull, "relative.tmp.1.18446744073709551615"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(temporary_path(c.target, c.pid, c.seq), fs::path(c.expected)) << c.target;
    }
}

TEST(WriteFileAtomic, writes_through_a_temporary_named_after_the_process_and_a_rising_number)
{
    test_support::Sandbox box;
    const fs::path target = box.path("settings.json");
    std::vector<fs::path> seen;
    WriteOptions options{.before_rename = [&](const fs::path& tmp) {
        // Recorded first, so the size checked below is 1 during the first write and 2 during the
        // second.
        seen.push_back(tmp);
        // On disk and whole under its own name, the target not yet replaced.
        EXPECT_EQ(box.read(tmp.filename().string()), seen.size() == 1 ? "first" : "second");
    }};

    ASSERT_TRUE(write_file_atomic(target, "first", options));
    ASSERT_TRUE(write_file_atomic(target, "second", options));

    ASSERT_EQ(seen.size(), 2u);
    // Earlier writes in this process may have moved the number on, so only the step of one between
    // the two writes is checked, not where it starts.
    const std::uint64_t n = sequence_of(seen[0]);
    EXPECT_EQ(seen[0], box.path(fmt::format("settings.tmp.{}.{}", ::getpid(), n)));
    EXPECT_EQ(seen[1], box.path(fmt::format("settings.tmp.{}.{}", ::getpid(), n + 1)));
    EXPECT_EQ(box.read("settings.json"), "second");
    EXPECT_EQ(names_in(box.root()), std::vector<std::string>{"settings.json"});
}

TEST(WriteFileAtomic, writes_empty_content_and_creates_missing_folders)
{
    test_support::Sandbox box;
    box.write("old.json", "old");
    // Empty content is still content: the old file must end up empty, neither untouched nor
    // removed.
    ASSERT_TRUE(write_file_atomic(box.path("old.json"), ""));
    EXPECT_EQ(box.read("old.json"), "");
    EXPECT_TRUE(fs::exists(box.path("old.json")));

    const fs::path deep = box.path("a/b/c/new.json");
    ASSERT_TRUE(write_file_atomic(deep, "{}"));
    EXPECT_EQ(box.read("a/b/c/new.json"), "{}");
}

TEST(WriteFileAtomic, keeps_the_target_mode_and_makes_new_files_private)
{
    test_support::Sandbox box;
    // A wide umask must not widen, nor a narrow one narrow, the result.
    const mode_t saved = ::umask(0);
    // With the umask at 0 nothing masks the mode, so 0600 can come only from what the writer
    // itself asks for.
    ASSERT_TRUE(write_file_atomic(box.path("new.json"), "x"));
    ::umask(077);
    box.write("shared.json", "old");
    fs::permissions(box.path("shared.json"), fs::perms(0644));
    // Under umask 077 a file created with 0644 would come out as 0600, so passing the old mode at
    // creation is not enough to keep it.
    ASSERT_TRUE(write_file_atomic(box.path("shared.json"), "new"));
    box.write("private.json", "old");
    fs::permissions(box.path("private.json"), fs::perms(0600));
    ASSERT_TRUE(write_file_atomic(box.path("private.json"), "new"));
    ::umask(saved);

    EXPECT_EQ(mode_of(box.path("new.json")), 0600u);
    EXPECT_EQ(mode_of(box.path("shared.json")), 0644u);
    EXPECT_EQ(mode_of(box.path("private.json")), 0600u);
}

TEST(WriteFileAtomic, a_process_killed_before_the_rename_leaves_the_old_file_whole)
{
    test_support::Sandbox box;
    box.write("settings.json", "old content");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // SIGKILL cannot be caught, so none of the writer's own cleanup runs. The _exit below is
        // reached only if the hook never ran, and WIFSIGNALED then fails in the parent; it also
        // keeps the child from running the sandbox's destructor.
        WriteOptions options{.before_rename = [](const fs::path&) {
            ::raise(SIGKILL);
        }};
        (void)write_file_atomic(box.path("settings.json"), "new content", options);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    EXPECT_EQ(box.read("settings.json"), "old content");
    // The dead writer's temporary holds its whole content under its own name.
    const std::string prefix = fmt::format("settings.tmp.{}.", child);
    std::vector<std::string> names = names_in(box.root());
    // The names are sorted, and "settings.json" comes before "settings.tmp", so the temporary is
    // at index 1.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[1].starts_with(prefix)) << names[1];
    EXPECT_EQ(box.read(names[1]), "new content");
}

TEST(WriteFileAtomic, a_stale_temporary_is_neither_followed_nor_reused)
{
    test_support::Sandbox box;
    box.write("victim.txt", "untouched");
    // Plant links under the next names this process will use.
    std::vector<fs::path> seen;
    ASSERT_TRUE(write_file_atomic(box.path("probe.json"), "x", {.before_rename = [&](const fs::path& t) {
                                      seen.push_back(t);
                                  }}));
    // If the probe used number 5, the links take 6, 7 and 8, and the next write has to get past
    // names that already exist.
    const std::uint64_t next = sequence_of(seen[0]) + 1;
    for (std::uint64_t k = 0; k < 3; ++k)
    {
        fs::create_symlink(box.path("victim.txt"), temporary_path(box.path("data.json"), ::getpid(), next + k));
    }

    ASSERT_TRUE(write_file_atomic(box.path("data.json"), "data"));

    // Writing through a planted link would have changed this file, and renaming the link itself
    // would have left data.json a symlink to it.
    EXPECT_EQ(box.read("victim.txt"), "untouched");
    EXPECT_EQ(box.read("data.json"), "data");
    EXPECT_FALSE(fs::is_symlink(box.path("data.json")));
}

TEST(WriteFileAtomic, a_failed_rename_keeps_the_old_target_and_names_both_paths)
{
    test_support::Sandbox box;
    // A folder with content cannot be replaced by a file.
    box.write("target.json/inside", "kept");
    const fs::path target = box.path("target.json");
    fs::path tmp;

    auto written = write_file_atomic(target, "new", {.before_rename = [&](const fs::path& t) {
                                         // Kept so that the error text can be compared with the
                                         // real temporary name and its removal checked afterwards.
                                         tmp = t;
                                     }});

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().context, "rename " + tmp.string() + " -> " + target.string());
    EXPECT_EQ(written.error().error, std::errc::is_a_directory);
    EXPECT_EQ(
        written.error().text(),
        written.error().context + ": " + std::error_code(EISDIR, std::system_category()).message());
    EXPECT_EQ(box.read("target.json/inside"), "kept");
    // The rename is the last step, so by then the temporary was complete; it has to be removed on
    // this path too.
    EXPECT_FALSE(fs::exists(tmp));
}

TEST(WriteFileAtomic, reports_the_step_that_failed_and_leaves_no_temporary)
{
    test_support::Sandbox box;
    box.write("plain-file", "x");

    // The parent chain runs through a file.
    auto no_folder = write_file_atomic(box.path("plain-file/sub/out.json"), "x");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().context, "create dir " + box.path("plain-file/sub").string());
    EXPECT_EQ(no_folder.error().error, std::errc::not_a_directory);

    // A name of the longest length that fits, whose temporary name (with a
    // process id of any length) is too long.
    const fs::path long_target = box.path(std::string(250, 'a') + ".json");
    auto no_tmp = write_file_atomic(long_target, "x");
    ASSERT_FALSE(no_tmp);
    EXPECT_TRUE(no_tmp.error().context.starts_with("open tmp " + box.path(std::string(250, 'a') + ".tmp.").string()))
        << no_tmp.error().context;
    EXPECT_EQ(no_tmp.error().error, std::errc::filename_too_long);
    EXPECT_EQ(names_in(box.root()), std::vector<std::string>{"plain-file"});
}

TEST(WriteFileAtomic, a_failed_write_removes_the_temporary_and_keeps_the_target)
{
    test_support::Sandbox box;
    box.write("big.json", "old");
    // The child has its own copy of memory, so its result has to come back through a pipe.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Files may grow to 4 bytes in the child: the write itself fails.
        ::signal(SIGXFSZ, SIG_IGN);

        // Going over this limit raises SIGXFSZ, which ends a process by default; with the signal
        // ignored, the write fails with EFBIG. The first four of the ten bytes can still be
        // written, so a short write must not pass for success.
        struct rlimit limit
        {
            4, 4
        };

        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto written = write_file_atomic(box.path("big.json"), "0123456789");
        const std::string text = written ? std::string("written") : written.error().text();
        (void)!::write(pipe_fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buffer[512];
    // Reads until end of file, which comes only when all write ends are closed; the parent closed
    // its own above for that reason. The pipe is drained before waitpid, so the child cannot be
    // stuck on a full one.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    const std::string prefix = box.path(fmt::format("big.tmp.{}.", child)).string();
    EXPECT_TRUE(text.starts_with("write tmp " + prefix)) << text;
    EXPECT_TRUE(text.ends_with(": " + std::error_code(EFBIG, std::system_category()).message())) << text;
    EXPECT_EQ(box.read("big.json"), "old");
    EXPECT_EQ(names_in(box.root()), std::vector<std::string>{"big.json"});
}

TEST(WriteFileAtomic, writes_through_a_temporary_of_the_callers_naming_when_asked)
{
    test_support::Sandbox box;
    std::vector<fs::path> seen;
    int attempts = 0;
    // The first name is taken already: the writer asks again, never reusing it.
    box.write("vault.hold.taken", "someone else's");
    auto written = write_file_atomic(
        box.path("vault.hold"),
        "sealed",
        {.before_rename = [&](const fs::path& t) { seen.push_back(t); },
         .temporary_name =
             [&](const fs::path& target) {
                 // The first call answers ".taken", which exists, and the second ".fresh". The
                 // hook records only the name that was really written, so seen holds one entry.
                 return target.parent_path() / (target.filename().string() + (attempts++ == 0 ? ".taken" : ".fresh"));
             }});
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(seen, std::vector<fs::path>{box.path("vault.hold.fresh")});
    EXPECT_EQ(box.read("vault.hold"), "sealed");
    EXPECT_EQ(box.read("vault.hold.taken"), "someone else's");
    EXPECT_FALSE(fs::exists(box.path("vault.hold.fresh")));
}

} // namespace

namespace
{

TEST(StaleTemporaries, only_those_of_processes_gone_are_removed)
{
    test_support::Sandbox box;
    // Gives the id of a process that is certainly gone: it exits at once and is waited for below.
    // Without that wait it would remain as a zombie and still hold its id.
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = fmt::format("settings.tmp.{}.0", child);
    // This process is alive, so a temporary with its id may belong to a write still under way and
    // must stay.
    const std::string own = fmt::format("settings.tmp.{}.3", ::getpid());
    const std::string live = "settings.tmp.1.0"; // init never ends
    // The last two resemble temporaries but lack a part: "notes.tmp.x.1" has no number where the
    // process id goes, and "tmp.5.5" has no stem before "tmp".
    for (const auto& name :
         {dead, own, live, std::string("settings.json"), std::string("notes.tmp.x.1"), std::string("tmp.5.5")})
    {
        box.write(name, "x");
    }
    EXPECT_EQ(common::atomic_file::remove_stale_temporaries(box.root()), 1u);
    auto names = names_in(box.root());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"notes.tmp.x.1", own, live, "settings.json", "tmp.5.5"};
    // Where own falls relative to live depends on this process's id, so the expected list is
    // sorted at run time as well.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

} // namespace

} // namespace atomic_file_test
