#pragma once
// Owns one open file descriptor of the operating system and closes it when it goes.

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {} // a negative fd (a failed open) owns nothing
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int Get() const noexcept { return fd_; }
    bool IsOpen() const noexcept { return fd_ >= 0; }
    // Closes it now and gives close's result (0, or -1 with errno set), where a late failure
    // of a write shows; the destructor's close cannot report one.
    int Close() noexcept;
    // Gives the descriptor up without closing it.
    int Release() noexcept;

private:
    int fd_ = -1;
};
