// The dictionary login of the real Form1's show handler: the login file is read only for a
// dictionary connection, and once the connection is made no copy of the password is left
// anywhere in the process's memory.

#include "Files.h"
#include "RepairTestSupport.h"
#include "Vesmark.h"

#include <QProcess>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace repair_testing;

namespace {

namespace fs = std::filesystem;

class FormShowLogin : public RepairTest {
protected:
    // Runs the show handler as the window's show does; the message of its failure, or "".
    static std::string Show() {
        try {
            Form1->FormShow(Form1);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "";
    }
};

void WriteText(const fs::path& file, const std::string& text, fs::perms perms) {
    fs::remove(file);
    test_support::WriteFile(file, text);
    fs::permissions(file, perms);
}

constexpr auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

} // namespace

TEST_F(FormShowLogin, OnlyADictionaryConnectionReadsTheLoginFile) {
    const fs::path login = DictionaryLoginFile();
    const auto file = [login](std::string text, fs::perms perms) {
        return [login, text, perms] {
            WriteText(login, text, perms);
        };
    };
    const auto fifo = [login] {
        ASSERT_EQ(::mkfifo(login.c_str(), 0600), 0);
    };
    const std::string othersMayRead = "The configuration file " + login.string() +
                                      " may be read or changed by other users than its owner; allow only its "
                                      "owner (chmod 600)";
    const std::string badLine =
        "The configuration file " + login.string() + " has a line 1 that is not Username=... or Password=...";
    enum class Kind { Folder, Dictionary, AddInFolderName };
    struct Case {
        const char* what;
        Kind kind;
        std::function<void()> makeLogin;
        std::string error; // "" when both tables open
    } const cases[] = {
        {"folder, others may read", Kind::Folder, file("Password=pw\n", fs::perms::all), ""},
        {"folder, a bad line", Kind::Folder, file("Pasword=pw\n", kOwnerOnly), ""},
        {"folder, a FIFO", Kind::Folder, fifo, ""},
        {"folder, no file", Kind::Folder, [] {}, ""},
        {"dictionary, the right login", Kind::Dictionary, file("Username=user\nPassword=pw\n", kOwnerOnly),
         ""},
        {"dictionary, others may read", Kind::Dictionary, file("Password=pw\n", fs::perms::all),
         othersMayRead},
        {"dictionary, a bad line", Kind::Dictionary, file("Pasword=pw\n", kOwnerOnly), badLine},
        {"dictionary, a FIFO", Kind::Dictionary, fifo,
         "The configuration file " + login.string() + " is not a regular file"},
        {".ADD in a folder name, a bad line", Kind::AddInFolderName, file("Pasword=pw\n", kOwnerOnly),
         badLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Practice({{"A", 0}}, {{"A", 1, "F"}});
        fs::remove(home.PracticeFolder() / "mwddf.add");
        if (c.kind == Kind::Dictionary)
            test_support::WriteDictionary(home.PracticeFolder() / "mwddf.add", "user", "pw");
        const fs::path oddFolder = home.Root() / "D" / "DATA" / "OLD.ADDRESSES";
        fs::remove_all(oddFolder);
        if (c.kind == Kind::AddInFolderName) {
            fs::create_directories(oddFolder);
            test_support::WriteAppointments(oddFolder, {{"A", 0}});
            test_support::WriteCases(oddFolder, {{"A", 1, "F"}});
        }
        SetCurrentPractice(c.kind == Kind::AddInFolderName ? "D:\\DATA\\OLD.ADDRESSES" : kPracticeFolder);
        fs::remove(login);
        c.makeLogin();
        const auto type = fs::symlink_status(login).type();
        const std::string bytes = type == fs::file_type::regular ? test_support::ReadFile(login) : "";

        CreateProgram();
        EXPECT_EQ(Show(), c.error);
        const bool opened = c.error.empty();
        EXPECT_EQ(Form1->connMedisoft->IsConnected(), opened);
        EXPECT_EQ(Form1->tblOHAPP->Active(), opened);
        EXPECT_EQ(Form1->tblMWCAS->Active(), opened);
        EXPECT_EQ(Form1->connMedisoft->IsDictionaryConn(), c.kind != Kind::Folder);
        EXPECT_EQ(fs::symlink_status(login).type(), type);
        if (type == fs::file_type::regular) {
            EXPECT_EQ(test_support::ReadFile(login), bytes);
        }
        TearDown();
    }
}

namespace {

// A password that exists in this process only masked, byte by byte, so that a search of the
// process's memory finds no copy of it but those the program made. The search looks for each
// quarter of it, so that a copy in freed memory, whose first bytes the allocator has written
// over, is still found.
class MaskedPassword {
public:
    static constexpr std::size_t kLength = 240;
    static constexpr std::size_t kPart = 16; // 26^16 letters: no chance match in any memory
    static constexpr char kMask = 0x5A;

    MaskedPassword() {
        std::random_device random;
        std::uniform_int_distribution<int> letter('a', 'z');
        for (char& c : masked_)
            c = static_cast<char>(letter(random) ^ kMask);
    }
    // `lead`, the password and `tail` in guarded memory, for a write to a file.
    TSecret Text(std::string_view lead, std::string_view tail) const {
        TSecret text = TSecret::WithCapacity(lead.size() + kLength + tail.size());
        // One byte at a time: the compiler may not build the password in a temporary first.
        volatile char* at = text.Data();
        for (const char c : lead)
            *at++ = c;
        for (const char c : masked_)
            *at++ = static_cast<char>(c ^ kMask);
        for (const char c : tail)
            *at++ = c;
        text.Resize(text.Capacity());
        return text;
    }
    // How many quarters of the password lie in `bytes`, each counted wherever it lies.
    std::size_t CountIn(const char* bytes, std::size_t size) const {
        std::size_t found = 0;
        for (std::size_t part = 0; part < kLength; part += kPart) {
            const char first = static_cast<char>(masked_[part] ^ kMask);
            for (std::size_t left = size, offset = 0; left >= kPart;) {
                const auto* hit =
                    static_cast<const char*>(std::memchr(bytes + offset, first, left - kPart + 1));
                if (!hit)
                    break;
                std::size_t i = 1;
                while (i < kPart && static_cast<char>(hit[i] ^ kMask) == masked_[part + i])
                    ++i;
                found += i == kPart;
                const auto next = static_cast<std::size_t>(hit - bytes) + 1;
                left -= next - offset;
                offset = next;
            }
        }
        return found;
    }

private:
    std::array<char, kLength> masked_{};
};

// How many quarters of the password lie in the readable memory of this process: every mapping of
// /proc/self/maps read through /proc/self/mem, in overlapping pieces, but for the buffer the
// pieces are read into (a mapping of its own, gone afterwards).
std::size_t CopiesInMemory(const MaskedPassword& password) {
    constexpr std::size_t kPiece = 1 << 20;
    void* mapped = ::mmap(nullptr, kPiece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(mapped, MAP_FAILED);
    auto* piece = static_cast<char*>(mapped);
    const auto pieceFrom = reinterpret_cast<std::uintptr_t>(piece), pieceTo = pieceFrom + kPiece;
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(mem, 0);
    std::size_t found = 0;
    const auto search = [&](std::uintptr_t from, std::uintptr_t to) {
        for (std::uintptr_t at = from; at < to;) {
            const std::size_t want = std::min<std::uintptr_t>(kPiece, to - at);
            const ssize_t got = ::pread(mem, piece, want, static_cast<off_t>(at));
            if (got < static_cast<ssize_t>(MaskedPassword::kPart))
                break; // a file mapping beyond its file's end
            found += password.CountIn(piece, static_cast<std::size_t>(got));
            if (at + static_cast<std::uintptr_t>(got) >= to)
                break;
            at += static_cast<std::uintptr_t>(got) - (MaskedPassword::kPart - 1);
        }
    };
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::string perms;
        std::istringstream fields(line);
        // Skipped: what cannot be read, and reservations of address space far beyond any memory
        // in use (a sanitizer's shadow of terabytes).
        if (!(fields >> std::hex >> from >> dash >> to >> perms) || perms[0] != 'r' ||
            line.find("[vvar") != std::string::npos || line.find("[vsyscall]") != std::string::npos ||
            to - from > (std::uintptr_t{64} << 30))
            continue;
        search(from, std::min(to, std::max(from, pieceFrom)));
        search(std::max(from, std::min(to, pieceTo)), to);
    }
    ::close(mem);
    ::munmap(mapped, kPiece);
    return found;
}

void WriteSecret(const fs::path& file, const TSecret& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << file;
    EXPECT_EQ(::write(fd, text.CStr(), text.Size()), static_cast<ssize_t>(text.Size()));
    ::close(fd);
}

} // namespace

TEST_F(FormShowLogin, NoCopyOfThePasswordIsLeftInMemoryOnceConnected) {
    const MaskedPassword password;
    {
        // The practice tool makes the dictionary in a process of its own.
        const fs::path passwordFile = home.Root() / "password";
        WriteSecret(passwordFile, password.Text("", "\n"));
        QProcess tool;
        tool.start(DORVINA_PRACTICE_TOOL,
                   {"create", QString::fromStdString(home.PracticeFolder().string()), "--dictionary",
                    "--user", "user", "--password-file", QString::fromStdString(passwordFile.string())});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        fs::remove(passwordFile);
        WriteSecret(DictionaryLoginFile(), password.Text("Username=user\nPassword=", "\r\n"));
    }
    const std::size_t oneCopy = MaskedPassword::kLength / MaskedPassword::kPart;
    {
        const TSecret probe = password.Text("", "");
        ASSERT_EQ(CopiesInMemory(password), oneCopy) << "the search does not see guarded memory";
    }
    ASSERT_EQ(CopiesInMemory(password), 0u);
    {
        // Step by step, each looked at before later work can reuse freed memory: reading the
        // login file leaves the one copy that the login holds, and the connect none.
        TDictionaryLogin login = ReadDictionaryLogin();
        EXPECT_EQ(login.Password.Size(), MaskedPassword::kLength);
        EXPECT_EQ(CopiesInMemory(password), oneCopy);
        TAdsConnection connection(nullptr);
        connection.SetUsername(login.Username.value_or(""));
        connection.SetPassword(std::move(login.Password));
        connection.SetConnectPath(std::string(kPracticeFolder) + "\\mwddf.add");
        connection.Connect();
        EXPECT_TRUE(connection.IsConnected());
        EXPECT_EQ(CopiesInMemory(password), 0u);
    }

    CreateProgram();
    Form1->FormShow(Form1);
    ASSERT_TRUE(Form1->connMedisoft->IsConnected());
    ASSERT_TRUE(Form1->tblOHAPP->Active());
    ASSERT_TRUE(Form1->tblMWCAS->Active());
    EXPECT_TRUE(Form1->connMedisoft->Password().Empty());
    EXPECT_EQ(CopiesInMemory(password), 0u);
}
