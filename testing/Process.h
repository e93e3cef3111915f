#pragma once
// Child processes for the tests: a program run with pipes to its standard input and output,
// and a piece of the test run in a forked child, as an unprivileged user when the test runs as
// root.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// This process's environment, one "NAME=value" an entry.
std::vector<std::string> CurrentEnvironment();

// A program whose standard input and output are pipes to this process; its standard error goes
// to `errorLog` when one is given, else here.
class Child {
public:
    Child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
          const std::vector<std::string>& env = CurrentEnvironment(),
          const std::filesystem::path& errorLog = {});
    ~Child(); // kills a child still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line the child printed, without its line break; nullopt at the end of its output.
    std::optional<std::string> ReadLine();
    // Closes the child's standard input: the end of its input tells it to stop.
    void CloseInput();
    // True while the child has not ended (it is reaped when it has).
    bool Running();
    // SIGKILL, then reaps it.
    void Kill();
    // Waits for the end; the wait status (as waitpid gives it).
    int Wait();

private:
    int pid_ = -1;
    int status_ = 0;
    FILE* out_ = nullptr;
    int in_ = -1;
};

enum class Privileges {
    Kept,
    Dropped, // run as root, the child becomes the user nobody (uid and gid 65534) first
};

// Runs `work` in a forked child and gives the text it returned, or a text beginning with
// "child:" when the child could not drop its privileges, `work` threw, no answer came within
// `limit` (the child is then killed) or the child did not end normally.
std::string InChild(const std::function<std::string()>& work, Privileges privileges = Privileges::Kept,
                    std::chrono::seconds limit = std::chrono::seconds(60));

} // namespace test_support
