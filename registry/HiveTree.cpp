#include "HiveTree.h"

#include "Text.h"

namespace registry {

std::size_t FoldedNameHash::operator()(std::string_view name) const noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<unsigned char>(byte - 0x20);
        else if (byte > 0x7F)
            byte = 0x80;
        hash = (hash ^ byte) * 0x100000001b3ull;
    }
    return static_cast<std::size_t>(hash);
}

bool SameName::operator()(std::string_view a, std::string_view b) const {
    return SameText(a, b);
}

Key::~Key() {
    // The subtree is taken apart level by level: no depth of it can exhaust the stack.
    std::list<Key> pending;
    subkeys_.MoveAllTo(pending);
    while (!pending.empty()) {
        pending.front().subkeys_.MoveAllTo(pending);
        pending.pop_front();
    }
}

void Key::SetValue(Value value) {
    if (Value* existing = values_.Find(value.name)) {
        existing->type = value.type;
        existing->data = std::move(value.data);
    } else {
        values_.Append(std::move(value));
    }
}

bool Key::operator==(const Key& other) const {
    return name_ == other.name_ && access_ == other.access_ && Values() == other.Values() &&
           Subkeys() == other.Subkeys();
}

KeyPath SplitKeyPath(std::string_view path) {
    KeyPath names;
    if (path.empty())
        return names;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (name.empty())
            throw ERegistryException("the key path '" + std::string(path) + "' has an empty key name");
        names.emplace_back(name);
        if (end == std::string_view::npos)
            return names;
        start = end + 1;
    }
}

std::string FullKeyName(const KeyPath& path) {
    std::string name = "HKEY_CURRENT_USER";
    for (const auto& component : path) {
        name += '\\';
        name += component;
    }
    return name;
}

std::string KeyTooDeepText(std::size_t depth) {
    return "the key is " + std::to_string(depth) +
           " levels below HKEY_CURRENT_USER; a registry key may be at most " + std::to_string(kMaxKeyDepth) +
           " levels deep";
}

Key* Hive::Find(const KeyPath& path) {
    Key* key = &root_;
    for (const auto& name : path) {
        key = key->FindSubkey(name);
        if (!key)
            return nullptr;
    }
    return key;
}

const Key* Hive::Find(const KeyPath& path) const {
    return const_cast<Hive*>(this)->Find(path);
}

Key& Hive::Create(const KeyPath& path) {
    if (path.size() > kMaxKeyDepth)
        throw ERegistryException(KeyTooDeepText(path.size()));
    Key* key = &root_;
    for (const auto& name : path) {
        Key* next = key->FindSubkey(name);
        key = next ? next : &key->subkeys_.Append(Key(name));
    }
    return *key;
}

bool Hive::Delete(const KeyPath& path) {
    if (path.empty())
        return false;
    Key* parent = &root_;
    for (std::size_t i = 0; i + 1 < path.size() && parent; ++i)
        parent = parent->FindSubkey(path[i]);
    return parent && parent->subkeys_.Remove(path.back());
}

} // namespace registry
