#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>

#include <functional>

#include "image_support.h"
#include "platform/files.h"
#include "platform/posix/dos_names.h"
#include "platform/posix/links.h"

namespace {

enum NameUse { NAME_EXISTING, NAME_TO_CREATE };

// Where a run finds path: its folder opened, then the image opened
// (NAME_EXISTING) or the palette file's spelling found (NAME_TO_CREATE).
// Answers the folder's inode and the spelling in it, or "" when not found.
std::string resolved(const std::string &path, NameUse use) {
    const int folder = open_dos_folder(path.c_str());
    if (folder < 0) return "";
    const char *name = dos_file_part(path.c_str());
    char found[256];
    bool ok = false;
    if (use == NAME_TO_CREATE) {
        ok = find_dos_spelling(folder, name, nullptr, found, sizeof found);
    } else if (const int fd = open_dos_file(folder, name, found, sizeof found); fd >= 0) {
        ok = true;
        close(fd);
    }
    struct stat info;
    ok = fstat(folder, &info) == 0 && ok;
    close(folder);
    return ok ? std::to_string(info.st_ino) + "/" + found : "";
}

// The same for a path as it is on disk.
std::string on_disk(const std::string &path) {
    const size_t slash = path.rfind('/');
    struct stat info;
    if (stat(path.substr(0, slash).c_str(), &info) != 0) return "no folder";
    return std::to_string(info.st_ino) + path.substr(slash);
}

std::vector<std::string> folder_entries(const std::string &path) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *e = readdir(dir))
            if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.'))
                names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DosNames, ComponentsMatchRegardlessOfCaseExactFirst) {
    TempFolder folder;
    mkdir(folder.file("Pics").c_str(), 0755);
    write_file(folder.file("Pics/Rose.pcx"), {1});
    write_file(folder.file("Pics/iRIS.pal"), {1});
    write_file(folder.file("lily.PCX"), {1});
    write_file(folder.file("LILY.PCX"), {1});
    write_file(folder.file("lily.pcx"), {1});
    write_file(folder.file("Tulip.PCX"), {1});
    write_file(folder.file("TULIP.pcx"), {1});
    write_file(folder.file("DAISY.PCX"), {1});
    write_file(folder.file("DAISY.PAL"), {1});
    mkdir(folder.file("s.pcx").c_str(), 0755);
    mkdir(folder.file("S.PCX").c_str(), 0755);
    write_file(folder.file("S.pcx"), {1});
    mkdir(folder.file("locked.pcx").c_str(), 0755);
    struct {
        const char *in;
        NameUse use;
        const char *out; // nullptr: not found
    } cases[] = {
        {"pics/rose.PCX", NAME_EXISTING, "Pics/Rose.pcx"},
        {"PICS\\ROSE.PCX", NAME_EXISTING, "Pics/Rose.pcx"},
        {"lily.PCX", NAME_EXISTING, "lily.PCX"},   // exact spelling wins
        {"Lily.Pcx", NAME_EXISTING, "lily.pcx"},   // then the name in lower case
        {"tulip.Pcx", NAME_EXISTING, "TULIP.pcx"}, // else the first in byte order
        {"daisy.PCX", NAME_EXISTING, "DAISY.PCX"}, // upper case before that
        {"Daisy.pal", NAME_TO_CREATE, "DAISY.PAL"},
        {"s.pcx", NAME_EXISTING, "S.pcx"}, // a folder does not hide the image
        {"S.PCX", NAME_EXISTING, "S.pcx"},
        {"locked.pcx", NAME_EXISTING, nullptr}, // nor counts as one
        {"nothere.PCX", NAME_EXISTING, nullptr},
        {"nothere.PAL", NAME_TO_CREATE, "nothere.PAL"},
        {"PICS/ROSE.PAL", NAME_TO_CREATE, "Pics/ROSE.PAL"},
        {"PICS/ROSE.PCX", NAME_TO_CREATE, "Pics/Rose.pcx"}, // capitalised, or as the image
        {"PICS/IRIS.PAL", NAME_TO_CREATE, "Pics/IRIS.PAL"}, // the folder is not read for it
        {"LILY.pcx", NAME_TO_CREATE, "lily.pcx"},
        {"nodir/x.PAL", NAME_TO_CREATE, nullptr},
        {"pics/../lily.pcx", NAME_EXISTING, "Pics/../lily.pcx"},
    };
    for (const auto &c : cases) {
        const std::string found = resolved(folder.file(c.in), c.use);
        EXPECT_EQ(found, c.out ? on_disk(folder.file(c.out)) : "") << c.in;
    }
}

// Of several other spellings the first in byte order is taken, whatever
// order the folder lists them in: every three of them, made in an order
// that is neither byte order nor its reverse (middle, first, last), so that
// neither the first listed nor the last listed would pass in every folder.
TEST(DosNames, OfOtherSpellingsTheFirstInByteOrderIsTaken) {
    const char *spellings[] = {"TULIp.pcx", "TULip.pcx", "TuLIP.pcx", "Tulip.PCX", "tULIP.PCX"};
    ASSERT_TRUE(std::is_sorted(std::begin(spellings), std::end(spellings),
                               [](const char *a, const char *b) { return strcmp(a, b) < 0; }));
    const int count = static_cast<int>(std::size(spellings));
    for (int first = 0; first < count; ++first)
        for (int middle = first + 1; middle < count; ++middle)
            for (int last = middle + 1; last < count; ++last) {
                TempFolder folder;
                for (int made : {middle, first, last})
                    write_file(folder.file(spellings[made]), {1});
                EXPECT_EQ(resolved(folder.file("tulip.Pcx"), NAME_EXISTING),
                          on_disk(folder.file(spellings[first])))
                    << spellings[middle] << ", " << spellings[first] << ", " << spellings[last];
            }
}

TEST(DosFiles, ExistenceMeansARegularReadableFile) {
    TempFolder folder;
    mkdir(folder.file("dir.PCX").c_str(), 0755);
    write_file(folder.file("file.pcx"), {1, 2, 3});
    EXPECT_LT(dos_open_read(folder.file("DIR.PCX").c_str()), 0);
    const int handle = dos_open_read(folder.file("FILE.PCX").c_str());
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos_file_size(handle), 3);
    dos_close(handle);
    const std::string fifo = folder.file("fifo.pcx");
    mkfifo(fifo.c_str(), 0644);
    EXPECT_LT(dos_open_read(fifo.c_str()), 0); // and does not block
}

TEST(DosFiles, TextStreamReplacesTheFileWhoseNameMatches) {
    TempFolder folder;
    write_file(folder.file("Rose.pal"), {'o', 'l', 'd'});
    chmod(folder.file("Rose.pal").c_str(), 0640);
    DosStream *stream = stream_open_text(folder.file("ROSE.PAL").c_str(), nullptr);
    ASSERT_NE(stream, nullptr);
    stream_write_text(stream, "a\nb\n");
    ASSERT_EQ(stream_close(stream), 0);
    EXPECT_EQ(folder_entries(folder.path), std::vector<std::string>{"Rose.pal"});
    EXPECT_EQ(read_file(folder.file("Rose.pal")), "a\r\nb\r\n");
    struct stat info;
    stat(folder.file("Rose.pal").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// The spellings found without reading the folder: as written, in lower
// case, with the stem as the image's on disk (from its stamp) or capitalised and the
// extension in any of three cases. Others are not looked for.
TEST(DosFiles, TextStreamFindsTheUsualSpellings) {
    struct {
        const char *image; // resolved first, as a run does
        const char *old_file;
        bool replaced;
    } cases[] = {
        {"rose.pcx", "ROSE.PAL", true},      {"rose.pcx", "rose.pal", true},
        {"rose.pcx", "Rose.pal", true},      {"rose.pcx", "Rose.PAL", true},
        {"rose.pcx", "Rose.Pal", true},      {"Rose.PCX", "Rose.pal", true},
        {"SunSet.pcx", "SunSet.pal", true},  {"SunSet.pcx", "SunSet.PAL", true},
        {"SunSet.pcx", "SunSet.Pal", true},  {"SunSet.pcx", "Sunset.pal", true},
        {"sunset.pcx", "SunSet.pal", false}, {"rose.pcx", "rOSE.pal", false},
        {"rose.pcx", "ROSE.pAL", false},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        std::string stem(c.image, strchr(c.image, '.'));
        for (char &ch : stem)
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        write_file(folder.file(c.image), {1});
        DosStream *image = stream_open(folder.file(stem + ".PCX").c_str());
        ASSERT_NE(image, nullptr) << c.image;
        FileStamp stamp;
        ASSERT_TRUE(stream_stamp(image, &stamp)) << c.image;
        stream_close(image);
        write_file(folder.file(c.old_file), {'o', 'l', 'd'});
        DosStream *stream = stream_open_text(folder.file(stem + ".PAL").c_str(), &stamp);
        ASSERT_NE(stream, nullptr) << c.old_file;
        stream_write_text(stream, "new\n");
        ASSERT_EQ(stream_close(stream), 0) << c.old_file;
        EXPECT_EQ(read_file(folder.file(c.old_file)), c.replaced ? "new\r\n" : "old") << c.old_file;
        std::vector<std::string> want{c.old_file, c.image};
        if (!c.replaced) want.push_back(stem + ".PAL");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(folder_entries(folder.path), want) << c.old_file;
    }
}

TEST(DosFiles, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempFolder folder;
    // A folder in the way cannot be replaced by a file, even by root.
    mkdir(folder.file("BUSY.PAL").c_str(), 0755);
    write_file(folder.file("BUSY.PAL/keep"), {'k'});
    // It is refused before anything is made beside it.
    EXPECT_EQ(stream_open_text(folder.file("BUSY.PAL").c_str(), nullptr), nullptr);
    EXPECT_EQ(folder_entries(folder.path), std::vector<std::string>{"BUSY.PAL"});
    EXPECT_EQ(read_file(folder.file("BUSY.PAL/keep")), "k");
    // A file that turns into a folder while it is written.
    DosStream *stream = stream_open_text(folder.file("LATE.PAL").c_str(), nullptr);
    ASSERT_NE(stream, nullptr);
    stream_write_text(stream, "new\n");
    mkdir(folder.file("LATE.PAL").c_str(), 0755);
    EXPECT_NE(stream_close(stream), 0);
    EXPECT_EQ(folder_entries(folder.path), (std::vector<std::string>{"BUSY.PAL", "LATE.PAL"}));
    // A folder that does not exist.
    EXPECT_EQ(stream_open_text(folder.file("none/X.PAL").c_str(), nullptr), nullptr);
}

// A signal that another part of the process handles (a fuzzer's timer, a
// host's own SIGUSR1) does not end the run: the file being written stays.
volatile sig_atomic_t handled_by_owner;
void owner_handler(int) {
    handled_by_owner = handled_by_owner + 1;
}

TEST(DosFiles, ASignalWithAHandlerOfItsOwnLeavesTheWriteAlone) {
    TempFolder folder;
    struct sigaction owner = {};
    owner.sa_handler = owner_handler;
    sigemptyset(&owner.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &owner, nullptr), 0);
    ASSERT_EQ(sigaction(SIGALRM, &owner, nullptr), 0);
    DosStream *stream = stream_open_text(folder.file("KEEP.PAL").c_str(), nullptr);
    ASSERT_NE(stream, nullptr);
    stream_write_text(stream, "kept\n");
    raise(SIGUSR1);
    raise(SIGALRM);
    EXPECT_EQ(handled_by_owner, 2) << "the owner's handler still gets its signals";
    ASSERT_EQ(stream_close(stream), 0);
    EXPECT_EQ(read_file(folder.file("KEEP.PAL")), "kept\r\n");
    struct sigaction now;
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, owner_handler);
}

TEST(DosFiles, ReadStreamBytesAndSeekFromTheEnd) {
    TempFolder folder;
    std::vector<uint8_t> bytes(300000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    write_file(folder.file("big.pcx"), bytes);
    DosStream *stream = stream_open(folder.file("big.pcx").c_str());
    ASSERT_NE(stream, nullptr);
    size_t n = 0;
    bool same = true;
    for (int c; (c = stream_getc(stream)) >= 0; ++n)
        same = same && c == bytes[n];
    EXPECT_TRUE(same);
    EXPECT_EQ(n, bytes.size());
    EXPECT_EQ(stream_getc(stream), -1);
    ASSERT_EQ(stream_seek_end(stream, -768), 0);
    uint8_t tail[800];
    EXPECT_EQ(stream_read(stream, tail, sizeof tail), 768u);
    EXPECT_EQ(tail[767], bytes.back());
    EXPECT_EQ(stream_seek_end(stream, -400000), -1);
    stream_close(stream);
}

// Where a link in a folder leads, by the protected_symlinks rule: a shared
// sticky folder (mode 1777) and a plain one, each holding links of the
// runner's and of another user's (uid 65534), to a file and to a folder.
TEST(Links, FollowedOnlyWhereTheProtectedSymlinksRuleWould) {
    if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
    TempFolder folder;
    for (const char *dir : {"shared", "plain", "store"})
        mkdir(folder.file(dir).c_str(), 0755);
    chmod(folder.file("shared").c_str(), 01777);
    write_file(folder.file("store/p.pal"), {'p'});
    const auto link = [&](const char *text, const std::string &name, bool others) {
        ASSERT_EQ(symlink(text, folder.file(name).c_str()), 0) << name;
        if (others) {
            ASSERT_EQ(lchown(folder.file(name).c_str(), 65534, 65534), 0) << name;
        }
    };
    for (const std::string dir : {"shared/", "plain/"})
        for (const bool others : {false, true}) {
            const std::string owner = others ? "others" : "mine";
            link("../store", dir + owner + "-folder", others);
            link("../store/p.pal", dir + owner + "-file", others);
        }
    link("loop", "plain/loop", false);
    link("nowhere.pal", "plain/dangling", false);
    struct {
        const char *path; // from the scratch folder
        int error;        // 0: it leads to store/p.pal (or, dangling, to plain/nowhere.pal)
    } cases[] = {
        {"shared/mine-file", 0},         {"shared/others-file", EACCES},
        {"shared/mine-folder/p.pal", 0}, {"shared/others-folder/p.pal", EACCES},
        {"plain/others-file", 0},        {"plain/others-folder/p.pal", 0},
        {"plain/loop", ELOOP},           {"plain/mine-folder/", EISDIR},
        {"plain/mine-file/x", ENOTDIR},  {"plain/dangling", 0},
    };
    const int at = open(folder.path.c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(at, 0);
    for (const auto &c : cases) {
        Place place;
        errno = 0;
        const bool found = find_place(at, c.path, &place);
        EXPECT_EQ(found, c.error == 0) << c.path;
        if (!found) {
            EXPECT_EQ(errno, c.error) << c.path;
            continue;
        }
        struct stat info;
        fstat(place.folder, &info);
        const bool dangling = strcmp(c.path, "plain/dangling") == 0;
        EXPECT_EQ(on_disk(folder.file(dangling ? "plain/nowhere.pal" : "store/p.pal")),
                  std::to_string(info.st_ino) + "/" + place.name)
            << c.path;
        EXPECT_EQ(place.exists, !dangling) << c.path;
        EXPECT_EQ(place.links, 1) << c.path;
        close(place.folder);
    }
    close(at);
}

// Runs prepare, then body in a child process where the system call number
// fails with error (only for the descriptor prepare answered, unless -1);
// answers what body answered, by a pipe.
std::string in_child(const std::function<int()> &prepare, long number, int error,
                     const std::function<std::string()> &body) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        const int fd = prepare();
        const uint8_t other = fd >= 0 ? 1 : 0; // another descriptor is let through
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(fd), 0, other),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(error)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
        if (error == 0 || (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0)) {
            const std::string answer = body();
            // (writev: the filter may hold write back)
            iovec piece = {const_cast<char *>(answer.data()), answer.size()};
            if (writev(out[1], &piece, 1) < 0) _exit(2);
        }
        _exit(0);
    }
    close(out[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    waitpid(child, nullptr, 0);
    return answer;
}

// The reason a write or a read failed, as the system gave it for the step
// that failed, and nothing where nothing failed.
TEST(FileFailure, TheSystemsReasonOfTheStepThatFailed) {
    TempFolder folder;
    chmod(folder.path.c_str(), 0755);
    mkdir(folder.file("closed").c_str(), 0555);
    write_file(folder.file("ROSE.PAL"), {'o', 'l', 'd'});
    write_file(folder.file("rose.pcx"), std::vector<uint8_t>(1000, 7));
    const std::string palette = folder.file("ROSE.PAL"), image = folder.file("rose.pcx");
    const auto nothing = [] { return -1; };
    const auto write_palette = [](const std::string &path) {
        DosStream *stream = stream_open_text(path.c_str(), nullptr);
        if (!stream) return std::string("refused: ") + file_failure_reason();
        stream_write_text(stream, "new\n");
        const int closed = stream_close(stream);
        return std::to_string(closed) + " " + file_failure_reason();
    };
    DosStream *reading = nullptr;
    const auto open_image = [&] {
        reading = stream_open(image.c_str());
        return reading ? reading->handle : -1;
    };
    struct {
        const char *what;
        std::function<int()> prepare;
        long number;
        int error;
        std::function<std::string()> body;
        const char *answer;
    } cases[] = {
        {"a folder the user may not write", nothing, SYS_getpid, 0,
         [&] {
             // Root passes a folder's mode: the write is a user's.
             if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                 return std::string("root");
             return write_palette(folder.file("closed/ROSE.PAL"));
         },
         "-1 Permission denied"},
        {"a full disk", nothing, SYS_write, ENOSPC, [&] { return write_palette(palette); },
         "-1 No space left on device"},
        {"a read error", open_image, SYS_read, EIO,
         [&] {
             while (stream_getc(reading) >= 0) {
             }
             return std::string(reading->failed ? "failed " : "") + file_failure_reason();
         },
         "failed Input/output error"},
        {"nothing failed", nothing, SYS_getpid, 0, [&] { return write_palette(palette); }, "0 "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(in_child(c.prepare, c.number, c.error, c.body), c.answer) << c.what;
    EXPECT_EQ(read_file(palette), "new\r\n") << "only the last case wrote";
}

} // namespace
