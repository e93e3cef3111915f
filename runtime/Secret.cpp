/*
 * Manages the guarded buffer behind a secret. Allocate obtains it zeroed, with one byte beyond the
 * capacity for the NUL; Resize wipes what lies past the new size, and Clear wipes and frees it. A
 * move hands the buffer over and leaves the source empty, so one object alone frees it.
 */
#include "Secret.h"

#include "Exception.h"

#include <cstring>
#include <sodium.h>
#include <utility>

namespace {

// sodium_malloc locks the pages (mlock) and marks them to be left out of core dumps
// (MADV_DONTDUMP); sodium_free wipes them before it gives them back.
char* Allocate(std::size_t capacity) {
    static const bool ready = sodium_init() >= 0; // once, before the first allocation
    if (!ready)
        throw Exception("The memory for a password could not be prepared.");
    auto* data = static_cast<char*>(sodium_malloc(capacity + 1));
    if (!data)
        throw Exception("There was not enough memory for a password.");
    // sodium_malloc does not return zeroed memory, and the NUL after the text depends on this.
    sodium_memzero(data, capacity + 1);
    return data;
}

} // namespace

TSecret::TSecret(std::string_view text) {
    if (text.empty())
        return;
    data_ = Allocate(text.size());
    capacity_ = size_ = text.size();
    std::memcpy(data_, text.data(), text.size());
}

// The size stays 0 while bytes are written through Data(); Resize must then set it.
TSecret TSecret::WithCapacity(std::size_t capacity) {
    TSecret secret;
    secret.data_ = Allocate(capacity);
    secret.capacity_ = capacity;
    return secret;
}

TSecret::~TSecret() {
    Clear();
}

TSecret::TSecret(TSecret&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TSecret& TSecret::operator=(TSecret&& other) noexcept {
    if (this != &other) {
        Clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void TSecret::Resize(std::size_t size) {
    if (size > capacity_)
        throw Exception("A password cannot grow beyond the memory kept for it.");
    if (!data_)
        return;
    // With capacity 8 and size 3 this wipes 6 bytes from index 3, the closing NUL included.
    sodium_memzero(data_ + size, capacity_ + 1 - size);
    size_ = size;
}

void TSecret::Clear() noexcept {
    if (!data_)
        return;
    sodium_memzero(data_, capacity_ + 1);
    sodium_free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}
