#pragma once
// A fixture that points the per-user configuration folder (XDG_CONFIG_HOME) at a fresh
// temporary folder for the test's life, so that the hive file is the test's own.

#include "Hive.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

class TempConfig : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvina-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved_ = old;
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }

    void TearDown() override {
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored; // a leftover temporary folder is no test failure
        for (const auto& folder : {folder_, HiveFile().parent_path()})
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path HiveFile() const { return folder_ / "dorvina" / "registry.reg"; }

    static void WriteFile(const std::filesystem::path& file, std::string_view text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    static std::string ReadFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void WriteHive(std::string_view text) const { WriteFile(HiveFile(), text); }
    std::string ReadHive() const { return ReadFile(HiveFile()); }

    // Runs `work` in a child process that permission bits bind: run as root, the child drops to
    // the unprivileged user nobody (uid and gid 65534) first, for which the test's folder is made
    // readable. Gives what `work` returned, or a text beginning with "child:" when it failed.
    std::string WithoutPrivileges(const std::function<std::string()>& work) const {
        const bool root = ::geteuid() == 0;
        if (root)
            std::filesystem::permissions(
                folder_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                             std::filesystem::perms::others_exec);
        int out[2];
        if (::pipe(out) != 0)
            return "child: no pipe";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            std::string result;
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                result = "child: cannot leave root";
            } else {
                try {
                    result = work();
                } catch (const std::exception& error) {
                    result = std::string("child: ") + error.what();
                }
            }
            for (std::size_t put = 0; put < result.size();) {
                const ssize_t n = ::write(out[1], result.data() + put, result.size() - put);
                if (n <= 0)
                    break;
                put += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(out[1]);
        std::string result;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            result.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "child: did not finish";
        return result;
    }

private:
    std::filesystem::path folder_;
    std::optional<std::string> saved_;
};
