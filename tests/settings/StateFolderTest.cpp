#include "StateFolder.h"

#include "LogCapture.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace precivox {
namespace {

namespace fs = std::filesystem;

TEST(StateFolder, TheServiceFolderWinsOverTheUsersOwn) {
    struct Case {
        StateFolder::Environment environment;
        fs::path expected;
    } cases[] = {
        {{"/var/lib/precivox", "/home/maria/.state", "/home/maria"}, "/var/lib/precivox"},
        {{"/var/lib/precivox:/var/lib/other", std::nullopt, "/home/maria"}, "/var/lib/precivox"},
        {{std::nullopt, "/home/maria/.state", "/home/maria"}, "/home/maria/.state/precivox"},
        {{std::nullopt, std::nullopt, "/home/maria"}, "/home/maria/.local/state/precivox"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StateFolder(c.environment).path(), c.expected) << c.expected;
}

TEST(StateFolder, IsMadeOnlyWhenFirstNeededAndKeptToItsOwner) {
    TempFolder home;
    StateFolder folder({std::nullopt, std::nullopt, home.path().string()});
    EXPECT_FALSE(fs::exists(folder.path()));

    ASSERT_EQ(folder.ready(), folder.path());
    struct stat made {};
    ASSERT_EQ(stat(folder.path().c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u);
}

TEST(StateFolder, ThatCannotBeMadeIsOneLineNamingIt) {
    TempFolder home;
    // A file where the folder would go: even root cannot make it.
    const fs::path taken = home.write("state", "");
    StateFolder folder({taken.string(), std::nullopt, home.path().string()});
    test::LogCapture log;

    EXPECT_EQ(folder.ready(), std::nullopt);
    EXPECT_EQ(folder.ready(), std::nullopt);
    const std::string expected = "state folder " + taken.string() +
                                 " cannot be used (not a folder): nothing is kept there\n";
    EXPECT_EQ(log.text(), expected);
}

} // namespace
} // namespace precivox
