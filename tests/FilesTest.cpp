#include "platform/Files.hpp"

#include "Run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using hushmark::platform::FinalLink;
using hushmark::platform::readFile;
using hushmark::platform::readLimit;

TEST(Files, ReadsOnlyRegularFilesAndRefusesTheRestAtOnce) {
    testing_support::TempFolder folder("read");
    const fs::path fifo = folder.path() / "agent.plist";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketFile = folder.path() / "socket";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketFile.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 1), 0);

    const struct {
        fs::path file;
        const char* problem;
    } cases[] = {
        {fifo, "it isn't a regular file"},        // would wait for a writer for ever if opened blocking
        {"/dev/zero", "it isn't a regular file"}, // would never end
        {"/dev/null", "it isn't a regular file"}, {folder.path(), "it is a folder"},
        {socketFile, "it isn't a regular file"},  {folder.path() / "missing", "no such file or directory"},
    };
    for (const auto& [file, expected] : cases) {
        std::string problem;
        EXPECT_FALSE(readFile(file, FinalLink::follow, &problem)) << file;
        EXPECT_EQ(problem, expected) << file;
    }
    ::close(listening);
}

TEST(Files, ReadsUpToTheLimitAndNoFurther) {
    testing_support::TempFolder folder("limit");
    const fs::path file = folder.path() / "large";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::ftruncate(fd, readLimit), 0); // sparse: no disk space used
    auto bytes = readFile(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(static_cast<std::int64_t>(bytes->size()), readLimit);
    ASSERT_EQ(::ftruncate(fd, readLimit + 1), 0);
    ::close(fd);
    std::string problem;
    EXPECT_FALSE(readFile(file, FinalLink::follow, &problem));
    EXPECT_EQ(problem, "it is larger than 64 MiB");
}

TEST(Files, RefusesAFinalLinkOnlyWhenAsked) {
    testing_support::TempFolder folder("link");
    const fs::path target = folder.path() / "elsewhere";
    ASSERT_EQ(hushmark::platform::writeFileAtomically(target, "secret"), "");
    const fs::path link = folder.path() / "journal.json";
    fs::create_symlink(target, link);
    EXPECT_EQ(readFile(link), std::optional<std::string>("secret"));
    std::string problem;
    EXPECT_FALSE(readFile(link, FinalLink::refuse, &problem));
    EXPECT_EQ(problem, "it is a symbolic link");
    // A link further up the path is not the file's own name, and is followed.
    fs::create_directory_symlink(folder.path(), folder.path() / "up");
    EXPECT_EQ(readFile(folder.path() / "up" / "elsewhere", FinalLink::refuse),
              std::optional<std::string>("secret"));
}
