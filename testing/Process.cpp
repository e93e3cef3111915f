/*
 * Runs child processes in two ways. Child spawns a program with a pipe to its input and one from
 * its output, and holds its process id until Running, Kill or Wait reaps it; pid_ then becomes -1,
 * so later calls neither signal nor wait for an id the system may have reused. InChild forks the
 * test itself, runs a function in the copy and reads the resulting text from a pipe until end of
 * file or a deadline.
 */
#include "Process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    return env;
}

Child::Child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& env, const std::filesystem::path& errorLog) {
    int output[2], input[2];
    // Close-on-exec keeps the original pipe ends out of the program; only the copies made by dup2
    // below survive. Otherwise the child would hold the write end of its own input and never see
    // it end.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    if (!errorLog.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The pointers reach into the strings of `all`, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    std::vector<char*> envp;
    for (auto& entry : envCopy)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The child's ends are closed here too: while this process held output[1], ReadLine could
    // never reach the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(input[0]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        ::close(output[0]);
        ::close(input[1]);
        throw std::runtime_error("posix_spawn " + program.string() + ": " + std::strerror(rc));
    }
    pid_ = pid;
    out_ = ::fdopen(output[0], "r");
    in_ = input[1];
}

Child::~Child() {
    if (pid_ > 0)
        Kill();
    CloseInput();
    if (out_)
        std::fclose(out_);
}

// Blocks until a line break or the end. Output "a\n\nb" gives "a", "", "b" and then nullopt: an
// empty line is not the end, and a last line without a break still counts.
std::optional<std::string> Child::ReadLine() {
    std::string line;
    for (int c; (c = std::fgetc(out_)) != EOF;) {
        if (c == '\n')
            return line;
        line += static_cast<char>(c);
    }
    if (line.empty())
        return std::nullopt;
    return line;
}

void Child::CloseInput() {
    if (in_ >= 0)
        ::close(in_);
    in_ = -1;
}

bool Child::Running() {
    if (pid_ <= 0)
        return false;
    // With WNOHANG, waitpid gives 0 while the child runs. Once it has ended, status_ keeps the
    // result for a later Wait.
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void Child::Kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
}

int Child::Wait() {
    if (pid_ > 0) {
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    return status_;
}

std::string InChild(const std::function<std::string()>& work, Privileges privileges,
                    std::chrono::seconds limit) {
    const bool drop = privileges == Privileges::Dropped && ::geteuid() == 0;
    int out[2];
    if (::pipe(out) != 0)
        return "child: no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        std::string result;
        // The order matters: after setuid the process may no longer change its groups.
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            result = "child: cannot leave root";
        } else {
            try {
                result = work();
            } catch (const std::exception& error) {
                result = std::string("child: ") + error.what();
            }
        }
        // A pipe may take only part of a long text, so the rest is offered again. _exit then ends
        // the copy without running the test's exit handlers or flushing its inherited stdio
        // buffers.
        for (std::size_t put = 0; put < result.size();) {
            const ssize_t n = ::write(out[1], result.data() + put, result.size() - put);
            if (n <= 0)
                break;
            put += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return "child: no fork";
    }
    std::string result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool answered = true;
    char buffer[4096];
    for (;;) {
        // The time left is worked out anew on each pass, so `limit` covers the whole answer, not
        // each piece, and an interrupted poll does not extend it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{out[0], POLLIN, 0};
        const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0) {
            ::kill(pid, SIGKILL);
            answered = false;
            break;
        }
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    // A killed child is reaped as well, so that no zombie stays behind.
    const bool reaped = ::waitpid(pid, &status, 0) == pid;
    if (!answered)
        return "child: no answer within " + std::to_string(limit.count()) + " s";
    if (!reaped || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child: did not finish";
    return result;
}

} // namespace test_support
