/*
 * Runs another executable to its end and gathers its output, exit status, peak memory and printed
 * figures. RunChild forks with a pipe for each output stream, drains both until they close, and
 * only then reaps the child. A failing child is still returned as a result; CheckChild turns it
 * into a Failure.
 */
#include "Children.h"

#include "FileDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

fs::path SelfDir() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

namespace {

// The two ends of a new pipe, closed on exec.
struct Pipe {
    FileDescriptor read, write;
};

Pipe NewPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw Failure("pipe: " + std::string(std::strerror(errno)));
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

} // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    Pipe out = NewPipe();
    Pipe err = NewPipe();
    const pid_t pid = fork();
    if (pid < 0)
        throw Failure("fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        // The duplicates do not inherit close-on-exec, so descriptors 1 and 2 survive execv while
        // the original pipe ends close.
        dup2(out.write.Get(), 1);
        dup2(err.write.Get(), 2);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv searches no PATH, so argv[0] must be a path, and it returns only on failure.
        execv(args[0], args.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        // _exit skips the exit handlers and stdio buffers copied from the parent, which could
        // otherwise print the parent's pending output twice.
        _exit(127);
    }
    // While the parent held a write end, the read below would never see end of file and the loop
    // would not finish.
    out.write.Close();
    err.write.Close();
    ChildResult result;
    FileDescriptor* const reads[2] = {&out.read, &err.read};
    pollfd fds[2] = {{out.read.Get(), POLLIN, 0}, {err.read.Get(), POLLIN, 0}};
    int open = 2;
    // Both pipes are drained together: a child blocked on a full error pipe would never finish
    // while the parent waited on its output.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw Failure("poll: " + std::string(std::strerror(errno)));
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                reads[i]->Close();
                // poll ignores negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    rusage usage{};
    if (wait4(pid, &result.status, 0, &usage) != pid)
        throw Failure("wait4: " + std::string(std::strerror(errno)));
    result.maxrssKb = usage.ru_maxrss;
    std::istringstream lines(result.out);
    std::string key;
    double value = 0;
    // Parsing stops at the first pair whose second word is not a number; "run 1.5" stores 1.5
    // under "run", and a repeated key keeps its last value.
    while (lines >> key >> value)
        result.values[key] = value;
    return result;
}

void CheckChild(const ChildResult& r, const std::string& what) {
    // The message shows the raw wait status, so exit code 1 appears as 256.
    if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0)
        throw Failure(what + " failed (status " + std::to_string(r.status) + "): " + r.err + r.out);
}

} // namespace bench
