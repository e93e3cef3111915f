#pragma once
// TSecret: a secret text (a password) in memory of its own that is locked in RAM, left out of
// core dumps and fenced by guard pages, and wiped when the text is cleared, cut, replaced or
// destroyed. It is never copied: a copy of a secret is made only on purpose, with Copy().

#include <cstddef>
#include <string_view>

class TSecret {
public:
    TSecret() = default; // empty, holding no memory
    // A secret of the given text. Raises Exception when no guarded memory can be had.
    explicit TSecret(std::string_view text);
    // An empty secret with room for `capacity` bytes, to be filled through Data().
    static TSecret WithCapacity(std::size_t capacity);
    ~TSecret();

    TSecret(TSecret&& other) noexcept;
    TSecret& operator=(TSecret&& other) noexcept;
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;

    TSecret Copy() const { return TSecret(View()); }

    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    std::size_t Capacity() const { return capacity_; }
    // The text, followed by a NUL; "" when the secret holds no memory.
    const char* CStr() const { return data_ ? data_ : ""; }
    std::string_view View() const { return {CStr(), size_}; }
    // The writable bytes (Capacity() of them, and a NUL after them); null without memory.
    char* Data() { return data_; }

    // Sets the size to `size` (at most Capacity()), wiping every byte after it.
    void Resize(std::size_t size);
    // Keeps the first `size` bytes and wipes the rest.
    void Truncate(std::size_t size) {
        if (size < size_)
            Resize(size);
    }
    // Wipes the text and gives back its memory.
    void Clear() noexcept;

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};
