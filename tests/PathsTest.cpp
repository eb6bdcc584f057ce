/*
 * Checks how a Mac's own paths turn into disk paths below a chosen root and back again for
 * messages, then the rules for the temporary folder and the app bundle. The tests of path() pass
 * the root as an argument, while shown() and shownIn() use the one set for the process by useMac,
 * which has to be cleared before the next test.
 */
#include "platform/Paths.hpp"

#include "Run.hpp"
#include "platform/Files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace hushmark;

TEST(Paths, MacPathsMapBelowTheRootOnly) {
    const fs::path root = "/tmp/Jo's Mac HD";
    const std::pair<const char*, const char*> table[] = {
        {"/usr/local/bin", "/tmp/Jo's Mac HD/usr/local/bin"},
        {"/Library/Managed Preferences/a b.plist", "/tmp/Jo's Mac HD/Library/Managed Preferences/a b.plist"},
        {"/", "/tmp/Jo's Mac HD"},
        {"/../../etc/passwd", "/tmp/Jo's Mac HD/etc/passwd"},
        {"/Users/jo/../../../x", "/tmp/Jo's Mac HD/x"},
        {"relative/path", "/tmp/Jo's Mac HD/relative/path"},
    };
    // Steps upward stop at the Mac's root instead of leaving it, so "/../../etc/passwd" ends at
    // etc/passwd below the root. A relative path starts from that root too.
    for (const auto& [mac, disk] : table) EXPECT_EQ(platform::path(root, mac), fs::path(disk)) << mac;
}

// Messages name the Mac's own paths: a disk path inside the Mac loses its root, one outside keeps it.
TEST(Paths, MessagesShowTheMacsOwnPaths) {
    const fs::path root = "/tmp/Jo's Mac HD";
    platform::useMac(root);
    const std::pair<fs::path, const char*> table[] = {
        {"/tmp/Jo's Mac HD/Library/LaunchDaemons", "/Library/LaunchDaemons"},
        {"/tmp/Jo's Mac HD/Users/jo/./.Trash", "/Users/jo/.Trash"},
        {"/tmp/Jo's Mac HD", "/"},
        {"/tmp/Jo's Mac HD's twin/x", "/tmp/Jo's Mac HD's twin/x"},
        {"/tmp/hushmark-501/profile.mobileconfig", "/tmp/hushmark-501/profile.mobileconfig"},
    };
    // The root must match as whole path components. The twin folder begins with the same
    // characters but is another folder, so it keeps its full path.
    for (const auto& [disk, shown] : table) EXPECT_EQ(platform::shown(disk), shown) << disk;
    // What a host program said names the same paths the same way.
    const std::pair<const char*, const char*> said[] = {
        {"/tmp/Jo's Mac HD/bin/mv: rename /tmp/Jo's Mac HD/Applications/a b.app to ./a b.app: Operation "
         "not permitted",
         "/bin/mv: rename /Applications/a b.app to ./a b.app: Operation not permitted"},
        {"mktemp: mkdtemp failed on /tmp/Jo's Mac HD/Users/jo/.Trash/Hushmark.XXXXXX: No space left",
         "mktemp: mkdtemp failed on /Users/jo/.Trash/Hushmark.XXXXXX: No space left"},
        {"cd /tmp/Jo's Mac HD", "cd /"},
        {"/tmp/Jo's Mac HD's twin/x and /tmp/hushmark-501/y",
         "/tmp/Jo's Mac HD's twin/x and /tmp/hushmark-501/y"},
    };
    // In running text the root can occur more than once, and each occurrence is replaced. At the
    // end of the text it becomes "/".
    for (const auto& [text, shown] : said) EXPECT_EQ(platform::shownIn(text), shown) << text;
    platform::useMac(std::nullopt);
    EXPECT_EQ(platform::shown("/tmp/Jo's Mac HD/Library"), "/tmp/Jo's Mac HD/Library")
        << "no Mac, no mapping";
    EXPECT_EQ(platform::shownIn("mv: /tmp/Jo's Mac HD/Library"), "mv: /tmp/Jo's Mac HD/Library");
}

TEST(Paths, WithoutAMacNothingCanLandOnTheHost) {
    const fs::path mapped = platform::path(std::nullopt, "/Users/jo/Library/Preferences/x.plist");
    // /dev/null is a device and not a folder, so nothing can be created below it, and both
    // attempts that follow have to fail.
    EXPECT_EQ(mapped.string().rfind("/dev/null/", 0), 0u) << mapped;
    std::error_code error;
    EXPECT_FALSE(fs::create_directories(mapped.parent_path(), error));
    EXPECT_TRUE(error);
    EXPECT_NE(platform::writeFileAtomically(mapped, "x"), "");
}

TEST(Paths, TemporaryFolderRule) {
    testing_support::TempFolder system("tmp");
    // A given TMPDIR is returned as it is, without being created or checked.
    EXPECT_EQ(platform::temporaryFolder("/given/by/TMPDIR", system.path()), fs::path("/given/by/TMPDIR"));

    const fs::path own = system.path() / ("hushmark-" + std::to_string(::getuid()));
    auto made = platform::temporaryFolder(nullptr, system.path());
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, own);
    struct stat info {};
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    // The mask drops the file type but keeps the special bits, so the mode must be 0700 and
    // nothing more.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(platform::temporaryFolder("", system.path()), own) << "an empty TMPDIR counts as unset";

    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    EXPECT_FALSE(platform::temporaryFolder(nullptr, system.path())) << "a folder others can read is not used";

    // The real folder has to go first, because the link takes its name.
    fs::remove(own);
    fs::create_directory(system.path() / "elsewhere");
    fs::create_directory_symlink(system.path() / "elsewhere", own);
    EXPECT_FALSE(platform::temporaryFolder(nullptr, system.path())) << "a planted link is not followed";
}

TEST(Paths, BundleRule) {
    EXPECT_EQ(platform::bundleOf("/Applications/Hush Mark's.app/Contents/MacOS/Hushmark"),
              fs::path("/Applications/Hush Mark's.app"));
    // Each path breaks the pattern of name.app/Contents/MacOS/file in its own place: no bundle,
    // Resources for MacOS, .apps for .app, no Contents, and no app folder in front.
    for (const char* outside : {"/usr/local/bin/hushmark", "/Applications/X.app/Contents/Resources/hushmark",
                                "/Applications/X.apps/Contents/MacOS/hushmark", "/X.app/MacOS/hushmark",
                                "/Contents/MacOS/hushmark"})
        EXPECT_FALSE(platform::bundleOf(outside)) << outside;
}

TEST(Paths, TheRunningExecutableIsKnown) {
    EXPECT_TRUE(fs::exists(platform::executablePath()));
    // The test program lies in no .app, so the folder that holds it stands in for the bundle.
    EXPECT_EQ(platform::mainBundle(), platform::executablePath().parent_path());
}
