/*
 * Implements the key tree's operations: splitting a path into names, walking those names from the
 * root, and adding or removing keys. Hive keeps a running count of its keys, which Create raises
 * and Delete lowers by the size of the removed subtree, so the limit can be checked without
 * walking the tree. Both limits are checked before the first key is added, so a refused path
 * leaves the tree as it was.
 */
#include "HiveTree.h"

namespace registry {

std::size_t FoldedHash(std::string_view name) noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // Folds to upper case, so "Run" and "RUN" both hash as "RUN".
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<unsigned char>(byte - 0x20);
        else if (byte > 0x7F)
            byte = 0x80;
        hash = (hash ^ byte) * 0x100000001b3ull;
    }
    return static_cast<std::size_t>(hash);
}

Key::~Key() {
    // The subtree is taken apart level by level: no depth of it can exhaust the stack.
    std::list<Key> pending;
    subkeys_.MoveAllTo(pending);
    while (!pending.empty()) {
        // The front key's children are moved out before it is popped, so its own destructor finds
        // no subkeys and does not recurse.
        pending.front().subkeys_.MoveAllTo(pending);
        pending.pop_front();
    }
}

void Key::SetValue(Value value) {
    if (Value* existing = values_.Find(value.name)) {
        // The name is left alone because the list's index may hold a view of it.
        existing->type = value.type;
        existing->data = std::move(value.data);
    } else {
        values_.Append(std::move(value));
    }
}

bool Key::operator==(const Key& other) const {
    // Names are compared exactly here, and the lists in order, so keys that differ only in letter
    // case or in the order of their children are unequal.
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
        // A trailing backslash fails here too: for "A\" the second start is 2, the end of the
        // text, which gives an empty name.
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

std::string TooManyKeysText() {
    return "the hive holds more than the " + std::to_string(kMaxHiveKeys) + " keys a registry file may hold";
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
    std::size_t depth = 0;
    for (; depth < path.size(); ++depth) {
        Key* next = key->FindSubkey(path[depth]);
        if (!next)
            break;
        key = next;
    }
    // Only the missing names count: a path of 5 names with 3 found needs room for 2. Subtracting
    // from the limit avoids a sum that could overflow.
    if (path.size() - depth > kMaxHiveKeys - keys_)
        throw ERegistryException(TooManyKeysText());
    for (; depth < path.size(); ++depth) {
        key = &key->subkeys_.Append(Key(path[depth]));
        ++keys_;
    }
    return *key;
}

bool Hive::Delete(const KeyPath& path) {
    if (path.empty())
        return false;
    Key* parent = &root_;
    for (std::size_t i = 0; i + 1 < path.size() && parent; ++i)
        parent = parent->FindSubkey(path[i]);
    const Key* gone = parent ? parent->FindSubkey(path.back()) : nullptr;
    if (!gone)
        return false;
    // The subtree is counted before Remove destroys it, with a list of pending keys instead of
    // recursion.
    std::size_t removed = 0;
    std::vector<const Key*> pending = {gone};
    while (!pending.empty()) {
        const Key* key = pending.back();
        pending.pop_back();
        ++removed;
        for (const Key& subkey : key->Subkeys())
            pending.push_back(&subkey);
    }
    parent->subkeys_.Remove(path.back());
    keys_ -= removed;
    return true;
}

} // namespace registry
