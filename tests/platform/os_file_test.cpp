/*
 * Exercises sOSFile and the free rename and remove functions on real files in a temporary folder.
 * The fixture gives each test its own folder, and files are prepared or read back with standard
 * streams and system calls, so that sOSFile is not checked only against itself. Open results are
 * compared as eOSFileOpen values, which tell a missing name, a taken name and other failures
 * apart. Several tests reuse one sOSFile object to show what state a close, a move or a failed
 * open leaves behind.
 */
#include "platform/os_file.h"

#include <gtest/gtest.h>

#include "tests/foundation/temp_folder.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class OSFileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running with an empty folder, where pathOf
    // would give names relative to the current directory.
    void SetUp() override { ASSERT_FALSE(folder.empty()); }

    std::string pathOf(const char* name) const { return (folder / name).string(); }
    std::string readAll(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempFolder temp;
    // Initialised from temp, so it must stay declared after it: members are built in declaration
    // order.
    fs::path folder = temp.path();
};

TEST_F(OSFileTest, OnlyRegularFilesOpenForReading) {
    const std::string fifo = pathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = pathOf("sock");
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the array, and the structure was zeroed, so the path stays
    // terminated at any length.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is enough to make the socket's node in the folder; nothing needs to listen or
    // connect.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::ofstream(pathOf("plain")) << "x";

    struct Case {
        std::string path;
        eOSFileOpen result;
    };
    // A name that exists but is not a regular file reports missing, just as an absent one does.
    // The embedded NUL is different: it reports failed, since a C string would silently end at
    // "plain".
    const Case cases[] = {
        {pathOf("plain"), eOSFileOpen::opened},
        {pathOf("absent"), eOSFileOpen::missing},
        {pathOf("plain/below"), eOSFileOpen::missing},
        {folder.string(), eOSFileOpen::missing},
        {fifo, eOSFileOpen::missing},  // and the open must not wait for a writer
        {socketPath, eOSFileOpen::missing},
        {"/dev/null", eOSFileOpen::missing},
        {std::string("plain\0x", 7), eOSFileOpen::failed},
        {"", eOSFileOpen::missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        sOSFile file;
        auto begun = std::chrono::steady_clock::now();
        EXPECT_EQ(file.openRead(c.path), c.result);
        // Opening a FIFO for reading normally blocks until a writer comes, so the time limit
        // catches a blocking open that would otherwise only look slow.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1));
        EXPECT_EQ(file.isOpen(), c.result == eOSFileOpen::opened);
    }
    ::close(listener);
}

TEST_F(OSFileTest, DescriptorsAreCloseOnExecAndBlocking) {
    std::ofstream(pathOf("plain")) << "x";
    sOSFile reader, writer;
    ASSERT_EQ(reader.openRead(pathOf("plain")), eOSFileOpen::opened);
    ASSERT_EQ(writer.openAppend(pathOf("plain")), eOSFileOpen::opened);
    for (const sOSFile* file : {&reader, &writer}) {
        EXPECT_TRUE(::fcntl(file->handle(), F_GETFD) & FD_CLOEXEC);
        // Non-blocking mode may serve during the open, but must not remain on the descriptor that
        // callers use.
        EXPECT_FALSE(::fcntl(file->handle(), F_GETFL) & O_NONBLOCK);
    }
}

TEST_F(OSFileTest, WriteTruncatesAppendAddsAndReadGetsItBack) {
    const std::string path = pathOf("data");
    {
        sOSFile file;
        ASSERT_EQ(file.openWrite(path), eOSFileOpen::opened);
        ASSERT_TRUE(file.writeAll("first version", 13));
        ASSERT_TRUE(file.close());
    }
    {
        sOSFile file;
        ASSERT_EQ(file.openWrite(path), eOSFileOpen::opened);
        // Shorter than the first text on purpose: without truncation the file would hold
        // "secondversion".
        ASSERT_TRUE(file.writeAll("second", 6));
        ASSERT_TRUE(file.sync());
    }  // the destructor closes
    {
        sOSFile file;
        ASSERT_EQ(file.openAppend(path), eOSFileOpen::opened);
        // A large block checks that writeAll carries through the whole count, and the append must
        // start after the 6 bytes already there.
        ASSERT_TRUE(file.writeAll(std::string(100000, 'z').data(), 100000));
        ASSERT_TRUE(file.close());
    }
    EXPECT_EQ(readAll(path), "second" + std::string(100000, 'z'));

    sOSFile file;
    ASSERT_EQ(file.openRead(path), eOSFileOpen::opened);
    std::string got(200000, '\0');
    EXPECT_EQ(file.read(got.data(), 6), 6);
    EXPECT_EQ(got.substr(0, 6), "second");
    // The 6 bytes read before moved the position, so of 100006 bytes 100000 remain, though 200000
    // are asked for. The next read gives 0, which means the end and not an error.
    EXPECT_EQ(file.read(got.data(), got.size()), 100000);  // stops at the end, not short
    EXPECT_EQ(file.read(got.data(), got.size()), 0);
}

TEST_F(OSFileTest, CreateRefusesATakenNameAndAppliesTheMode) {
    const std::string path = pathOf("new");
    // The umask belongs to the whole process, so it is fixed for a known result and put back
    // afterwards. With 022 the requested 0600 loses no bits.
    mode_t old = ::umask(022);
    sOSFile file;
    EXPECT_EQ(file.openCreate(path, 0600), eOSFileOpen::opened);
    EXPECT_TRUE(file.close());
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The same object is used again after its close, and the two failed creations must leave it
    // closed.
    EXPECT_EQ(file.openCreate(path, 0600), eOSFileOpen::exists);
    EXPECT_EQ(file.openCreate(pathOf("absent/new"), 0600), eOSFileOpen::missing);
    EXPECT_FALSE(file.isOpen());
}

TEST_F(OSFileTest, InfoDescribesTheOpenFile) {
    const std::string path = pathOf("info");
    std::ofstream(path) << std::string(12345, 'q');
    // Access and modification time get the same value, with a nanosecond part that a store of
    // whole seconds would lose.
    struct timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);

    sOSFile file;
    ASSERT_EQ(file.openRead(path), eOSFileOpen::opened);
    sOSFileInfo info;
    ASSERT_TRUE(file.info(info));
    EXPECT_EQ(info.size, 12345u);
    EXPECT_EQ(info.modifiedSeconds, 1700000000);
    EXPECT_EQ(info.modifiedNanoseconds, 123456789);
    EXPECT_EQ(info.inode, st.st_ino);
    EXPECT_EQ(info.device, st.st_dev);
    EXPECT_TRUE(info.regular);
    EXPECT_FALSE(info.directory);

    sOSFile closed;
    // info still holds the values of the open file, so a size of 0 shows that a failed call clears
    // the result rather than leaving old data in it.
    EXPECT_FALSE(closed.info(info));
    EXPECT_EQ(info.size, 0u);
}

TEST_F(OSFileTest, FailuresAreReported) {
    sOSFile full;
    // /dev/full accepts an open but fails each write for lack of space. The check is skipped where
    // the device cannot be opened.
    if (full.openWrite("/dev/full") == eOSFileOpen::opened) {
        EXPECT_FALSE(full.writeAll("x", 1));
    }

    sOSFile none;
    char byte;
    EXPECT_EQ(none.read(&byte, 1), -1);
    EXPECT_FALSE(none.writeAll("x", 1));
    EXPECT_FALSE(none.sync());
    // Closing a file that was never opened counts as success, unlike reading, writing or syncing
    // it.
    EXPECT_TRUE(none.close());

    sOSFile reader;
    std::ofstream(pathOf("ro")) << "x";
    ASSERT_EQ(reader.openRead(pathOf("ro")), eOSFileOpen::opened);
    EXPECT_FALSE(reader.writeAll("x", 1));
    // The object still has "ro" open here. A failed open does not keep the earlier file:
    // afterwards nothing is open.
    EXPECT_EQ(reader.openWrite(folder.string()), eOSFileOpen::failed);  // EISDIR
    EXPECT_FALSE(reader.isOpen());
}

TEST_F(OSFileTest, MovedFilesKeepOneOwner) {
    std::ofstream(pathOf("plain")) << "abc";
    sOSFile first;
    ASSERT_EQ(first.openRead(pathOf("plain")), eOSFileOpen::opened);
    int fd = first.handle();
    // Both the move constructor and the move assignment hand over the same descriptor number
    // instead of duplicating it, and a moved-from object reports that it is closed.
    sOSFile second(std::move(first));
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(second.handle(), fd);
    sOSFile third;
    third = std::move(second);
    EXPECT_EQ(third.handle(), fd);
    char got[3];
    EXPECT_EQ(third.read(got, 3), 3);
    EXPECT_TRUE(third.close());
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed exactly once
}

TEST_F(OSFileTest, RenameReplacesAndRemoveDeletes) {
    const std::string temporary = pathOf("file.tmp"), target = pathOf("file");
    std::ofstream(target) << "old";
    std::ofstream(temporary) << "new";
    EXPECT_TRUE(osRenameFile(temporary, target));
    EXPECT_EQ(readAll(target), "new");
    EXPECT_FALSE(fs::exists(temporary));
    // The first rename consumed the temporary name, so a second one has no source and must fail
    // without harming the target.
    EXPECT_FALSE(osRenameFile(temporary, target));
    EXPECT_FALSE(osRenameFile(target, std::string("x\0y", 3)));
    EXPECT_FALSE(osRenameFile("", target));

    EXPECT_TRUE(osRemoveFile(target));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(osRemoveFile(target));
    EXPECT_FALSE(osRemoveFile(folder.string()));  // not a file
    EXPECT_FALSE(osRemoveFile(std::string("x\0y", 3)));
}

}  // namespace
