/*
 * Runs the practice tool as a separate process and judges it by its exit status, its output and
 * the files it leaves. Tests start it through Tool, except the terminal test, which needs a
 * pseudo-terminal in place of files. What the tool made is then checked by logging in through the
 * client library, by its own list command or by SQL on the table files. The tests expect status 0
 * for success, 1 for a job that was refused and 2 for a bad command line.
 */
#include "AdsClient.h"
#include "EngineTestSupport.h"
#include "Files.h"
#include "Sqlite.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace engine_test;
using test_support::ReadFile;

namespace {

struct Result {
    // Stays -1 for a tool that was ended by a signal; 127 means it could not be started.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the practice tool with `input` on its standard input.
Result Tool(const TempFolder& scratch, std::vector<std::string> args, const std::string& input = "") {
    // Files and not pipes carry the streams: the tool cannot block on a full pipe while the parent
    // waits for its end. The three names are used again by the next call with the same folder.
    const fs::path in = scratch.Path() / "stdin", out = scratch.Path() / "stdout",
                   err = scratch.Path() / "stderr";
    // The unnamed stream is closed at the end of this statement, so the input is complete before
    // the fork.
    std::ofstream(in) << input;
    args.insert(args.begin(), DORVINA_PRACTICE);
    const pid_t pid = fork();
    if (pid == 0) {
        // O_TRUNC removes the output of an earlier call, which could otherwise show behind a
        // shorter one.
        const int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                  e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        // execv wants an array of char pointers ending in a null one. They point into `args`,
        // which must not change from here on.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit skips the exit handlers and stream buffers copied from
        // the test process, which the parent will run and flush itself.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

// Gives the first column of the first row, so it suits queries that return one row, such as
// count(*) or max(n).
std::int64_t Count(const fs::path& file, const std::string& sql) {
    engine::Database db(file, engine::Database::Mode::ReadOnly);
    auto s = db.Prepare(sql);
    s.Step();
    return s.ColumnInt(0);
}

TEST(PracticeTool, CreatesADictionaryWhoseUsersCanLogIn) {
    TempFolder scratch;
    const fs::path practice = scratch.Path() / "Practice";
    // The line end is no part of the password: the login below goes without it.
    std::ofstream(scratch.Path() / "pw") << "front desk 1\n";
    // Each --password-file belongs to the user or reader named before it. The "-" takes the
    // reader's password from standard input, here "read only".
    const Result r = Tool(scratch,
                          {"create", practice.string(), "--dictionary", "--user", "user", "--password-file",
                           (scratch.Path() / "pw").string(), "--reader", "audit", "--password-file", "-"},
                          "read only\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(practice / "OHAPP.ADT") && fs::exists(practice / "MWCAS.ADT"));
    EXPECT_EQ(ReadFile(practice / "mwddf.add").find("front desk 1"), std::string::npos); // only a hash
    const ADSHANDLE user = Connect((practice / "mwddf.add").string(), "user", "front desk 1");
    const ADSHANDLE users = OpenOk(user, "OHAPP.ADT");
    ADSHANDLE audit = 0;
    ASSERT_EQ(AdsConnect60((practice / "mwddf.add").c_str(), 0, "audit", "read only", 0, &audit), AE_SUCCESS);
    const ADSHANDLE audits = OpenOk(audit, "MWCAS");
    // The lock calls below need a record to stand on, and the new tables hold none. The rows are
    // added after the opening, and AdsGotoTop then moves each table to its row.
    Sql(practice / "MWCAS.ADT", "INSERT INTO MWCAS VALUES (1, 'A', 0, '')");
    Sql(practice / "OHAPP.ADT", "INSERT INTO OHAPP (\"Chart Number\") VALUES ('A')");
    AdsGotoTop(users);
    AdsGotoTop(audits);
    EXPECT_EQ(AdsLockRecord(users, 0), AE_SUCCESS) << LastError();
    // A reader may log in and open a table, but the lock that would precede a change is refused.
    EXPECT_EQ(AdsLockRecord(audits, 0), AE_NO_RIGHTS);
    AdsDisconnect(user);
    AdsDisconnect(audit);

    // A second create must leave an existing practice alone, even when it is asked for without a
    // dictionary.
    const Result again = Tool(scratch, {"create", practice.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already holds OHAPP.ADT"), std::string::npos) << again.err;
}

// Each case is wrong in its arguments and must end with status 2 and a message that names the
// trouble.
TEST(PracticeTool, RefusesBadCommandLines) {
    TempFolder scratch;
    const std::string folder = (scratch.Path() / "P").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } const cases[] = {
        {{}, "No command given."},
        {{"create"}, "create needs a FOLDER."},
        {{"create", folder, "--dictionary", "--user", "u", "--password", "x"},
         "never taken from the command line"},
        {{"create", folder, "--dictionary", "--user", "u"}, "The user u has no --password-file."},
        {{"create", folder, "--user", "u", "--password-file", "-"}, "add --dictionary"},
        {{"demo", folder, "--appointments", "10"}, "demo needs --appointments N and --seed S."},
        {{"demo", folder, "--appointments", "ten", "--seed", "1"}, "not \"ten\""},
        {{"list", folder, "patients"}, "list needs FOLDER"},
        {{"frobnicate", folder}, "Unknown command \"frobnicate\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The input gives the case with "--password-file -" a usable password, so the missing
        // --dictionary is what it fails on.
        const Result r = Tool(scratch, c.args, "pw\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The cases share this folder, so its absence shows that no refused command had begun to
    // create anything.
    EXPECT_FALSE(fs::exists(folder));
    const Result help = Tool(scratch, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("dorvina-practice demo FOLDER"), std::string::npos);
}

// The password is the first line without its line end, "\r\n" or "\n". Blanks at either end are
// kept, and a missing line end does no harm. An empty line and a NUL byte are refused; the NUL
// case gives its length of 11, as a plain literal would stop after "nul".
TEST(PracticeTool, TakesThePasswordLineAsItStandsOrRefusesIt) {
    TempFolder scratch;
    struct Case {
        std::string file; // the password file's bytes
        std::string password;
        std::string error; // "" when the dictionary is made
    } const cases[] = {
        {" blanks at both ends \r\nsecond line\n", " blanks at both ends ", ""},
        {"no line end", "no line end", ""},
        {"\n", "", "holds no password."},
        {"", "", "holds no password."},
        {std::string("nul\0inside\n", 11), "", "holds a NUL byte."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password + c.error);
        // A new folder for each case, P1 to P5, because create refuses one that already holds
        // tables.
        const fs::path practice = scratch.Path() / ("P" + std::to_string(++n));
        std::ofstream(scratch.Path() / "pw", std::ios::binary) << c.file;
        const Result r = Tool(scratch, {"create", practice.string(), "--dictionary", "--user", "user",
                                        "--password-file", (scratch.Path() / "pw").string()});
        if (!c.error.empty()) {
            // The command line is in order here and the file's content is not, hence 1 and not 2.
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(practice / "mwddf.add"));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        ADSHANDLE connection = 0;
        EXPECT_EQ(
            AdsConnect60((practice / "mwddf.add").c_str(), 0, "user", c.password.c_str(), 0, &connection),
            AE_SUCCESS)
            << LastError();
        AdsDisconnect(connection);
    }
}

// "--password-file -" on a terminal: the tool asks, with echo off, and gives the terminal back
// as it was.
TEST(PracticeTool, APasswordTypedAtATerminalIsNotEchoed) {
    TempFolder scratch;
    const fs::path practice = scratch.Path() / "P";
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    // The other side cannot be opened until access has been granted and the lock taken off, so
    // both come before the fork.
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    std::vector<std::string> args = {DORVINA_PRACTICE, "create", practice.string(), "--dictionary",
                                     "--user",         "user",   "--password-file", "-"};
    const pid_t pid = fork();
    if (pid == 0) {
        ::setsid();
        // Opened after setsid and without O_NOCTTY, so on Linux it becomes the controlling
        // terminal of the new session, as for a tool started from a shell.
        const int slave = ::open(terminal.c_str(), O_RDWR);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Everything the terminal shows, until `wanted` has come or the tool has ended.
    std::string shown;
    const auto readUntil = [&](const std::string& wanted) {
        char buffer[256];
        pollfd ready{master, POLLIN, 0};
        // The search covers all that has been shown so far, because one read may end in the middle
        // of `wanted`. A tool silent for 30 seconds ends the loop, and the expectations after it
        // then fail.
        while (shown.find(wanted) == std::string::npos && ::poll(&ready, 1, 30000) > 0) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0)
                break; // EIO: the tool has ended
            shown.append(buffer, static_cast<std::size_t>(got));
        }
    };
    // The typing must wait for the prompt. Bytes sent while echo is still on would be shown by the
    // terminal, and the test would fail for the wrong reason.
    readUntil("Password for the user user: ");
    ASSERT_NE(shown.find("Password for the user user: "), std::string::npos) << shown;
    // The blank before the line end belongs to the password, as the login at the end shows.
    const std::string typed = "typed at the terminal \n";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // Reading on to the closing message also collects an echo, if there was one, for the check
    // below.
    readUntil("with its data dictionary.");
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_EQ(shown.find("typed at"), std::string::npos) << shown;
    termios after{};
    // Both sides of a pseudo-terminal share one set of settings on Linux, so the master shows what
    // the tool left behind.
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo was not turned back on";
    ::close(master);
    ADSHANDLE connection = 0;
    EXPECT_EQ(
        AdsConnect60((practice / "mwddf.add").c_str(), 0, "user", "typed at the terminal ", 0, &connection),
        AE_SUCCESS)
        << LastError();
    AdsDisconnect(connection);
}

// The good file covers field names in another letter case, Y listed as T, leading blanks, doubled
// quotes and empty values. In the bad files a good record 3 may stand before the faulty one, and
// it must not stay in the table.
TEST(PracticeTool, ImportsCsvWholeOrNotAtAll) {
    TempFolder scratch;
    const fs::path practice = scratch.Path() / "P";
    ASSERT_EQ(Tool(scratch, {"create", practice.string()}).status, 0);
    std::ofstream(scratch.Path() / "cases.csv") << "Case Number,chart number,Cash Case,Description\r\n"
                                                   "1,\"  7\",Y,\"Smith, \"\"Jr\"\"\"\r\n"
                                                   "2,AB,,\r\n";
    const Result ok =
        Tool(scratch, {"import", practice.string(), "--cases", (scratch.Path() / "cases.csv").string()});
    ASSERT_EQ(ok.status, 0) << ok.err;
    const Result listed = Tool(scratch, {"list", practice.string(), "cases"});
    EXPECT_EQ(listed.out, "Case Number,Chart Number,Cash Case,Description\n"
                          "1,\"  7\",T,\"Smith, \"\"Jr\"\"\"\n"
                          "2,AB,,\n");
    struct Bad {
        std::string csv;
        std::string message;
    } const bad[] = {
        {"Case Number,Colour\n3,red\n", "names the field \"Colour\""},
        {"Case Number,Cash Case\n3,Y\n4,maybe\n", "Line 3 of"},
        {"Case Number,Cash Case\n3,Y\n4\n", "has 1 values for 2 fields"},
        {"Case Number\n3\nfour\n", "is no number for the field \"Case Number\""},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.message);
        std::ofstream(scratch.Path() / "bad.csv") << b.csv;
        const Result r =
            Tool(scratch, {"import", practice.string(), "--cases", (scratch.Path() / "bad.csv").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
        // Still the two cases of the first import, so the good rows ahead of a bad one were not
        // kept.
        EXPECT_EQ(Count(practice / "MWCAS.ADT", "SELECT count(*) FROM MWCAS"), 2);
    }
}

TEST(PracticeTool, DemoDataIsRepeatableAndHoldsTheAwkwardCases) {
    TempFolder scratch;
    // Makes a practice in a folder of its own and returns its listing, so runs are compared by
    // their records and not by the bytes of their files.
    const auto demo = [&](const std::string& name, const std::string& seed) {
        const Result r = Tool(scratch, {"demo", (scratch.Path() / name).string(), "--appointments", "5000",
                                        "--seed", seed, "--patients", "800"});
        EXPECT_EQ(r.status, 0) << r.err;
        return Tool(scratch, {"list", (scratch.Path() / name).string()}).out;
    };
    const std::string first = demo("a", "11");
    EXPECT_EQ(demo("b", "11"), first);
    EXPECT_NE(demo("c", "12"), first);
    const fs::path appointments = scratch.Path() / "a" / "OHAPP.ADT",
                   cases = scratch.Path() / "a" / "MWCAS.ADT";
    EXPECT_EQ(Count(appointments, "SELECT count(*) FROM OHAPP"), 5000);
    // Appointments with a chart but no usable case number: NULL counts as 0, and 0 and negative
    // numbers are below 1. A NULL chart is left out too, since its comparison with '' is not true.
    const auto needing =
        Count(appointments, "SELECT count(*) FROM OHAPP WHERE trim(\"Chart Number\") <> '' AND "
                            "coalesce(\"Case Number\", 0) < 1");
    // With the next line this allows 301 to 799 of the 5000 appointments, about 6 to 16 in a
    // hundred.
    EXPECT_GT(needing, 300);
    EXPECT_LT(needing, 800);
    // The count above lumps the unusable case numbers together; here NULL and, in the next line,
    // negative ones must each occur.
    EXPECT_GT(Count(appointments, "SELECT count(*) FROM OHAPP WHERE \"Case Number\" IS NULL"), 0);
    EXPECT_GT(Count(appointments, "SELECT count(*) FROM OHAPP WHERE \"Case Number\" < 0"), 0);
    EXPECT_GT(
        Count(appointments, "SELECT count(*) FROM OHAPP WHERE coalesce(trim(\"Chart Number\"), '') = ''"), 0);
    // Looks for charts with several cases and no case whose cash flag is 0: the smallest flag is
    // then 1. GROUP BY 1 means the first column, the chart number.
    EXPECT_GT(Count(cases, "SELECT count(*) FROM (SELECT \"Chart Number\" FROM MWCAS GROUP BY 1 "
                           "HAVING min(\"Cash Case\") = 1 AND count(*) > 1)"),
              0);
    // The inner query counts the cases of each chart and the outer one takes the largest count, so
    // no chart may have more than five.
    EXPECT_LE(Count(cases, "SELECT max(n) FROM (SELECT count(*) AS n FROM MWCAS GROUP BY \"Chart Number\")"),
              5);
    EXPECT_LT(Count(cases, "SELECT count(DISTINCT \"Chart Number\") FROM MWCAS"),
              800); // charts without cases
}

} // namespace
