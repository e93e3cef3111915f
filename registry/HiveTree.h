#pragma once
// The per-user hive as a tree: the keys under HKEY_CURRENT_USER with their values, in the
// order they were made. Names are compared without regard to ASCII letter case; children and
// values are found through a hash of the case-folded name, so that a key of many subkeys or
// values costs no more per lookup than a small one.
//
// Value data is held as the registry holds it: the text types (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) as UTF-16LE code units with their NUL terminators, everything else as
// raw bytes. A key lies at most kMaxKeyDepth levels below the root: Hive::Create refuses
// to go deeper, so every walk over the tree is bounded.

#include "ERegistryException.h"
#include "Text.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace registry {

enum class KeyAccess { Full, Read, None };

// How deep a key may lie below HKEY_CURRENT_USER: the registry's own limit.
constexpr std::size_t kMaxKeyDepth = 512;
// How many keys a hive may hold. A user's whole hive holds some hundred thousand; the bound
// keeps a file of long chains of new keys, two bytes a key, from building a tree of
// gigabytes within the file size cap.
constexpr std::size_t kMaxHiveKeys = std::size_t{1} << 21;

struct Value {
    std::string name; // "" is the key's default value, "@" in the file
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;

    bool operator==(const Value&) const = default;
};

class Key;
const std::string& NameOf(const Value& value);
const std::string& NameOf(const Key& key);

// A hash of `name` that ignores ASCII letter case. Bytes above 0x7F all hash alike, so that
// names equal under SameText (runtime/Text.h) hash alike whatever it makes of those bytes.
std::size_t FoldedHash(std::string_view name) noexcept;

// A name with its FoldedHash, the key of a NamedList's index: the hash is computed once, and
// names of different hashes are told apart without reading them.
struct HashedName {
    explicit HashedName(std::string_view text) : name(text), hash(FoldedHash(text)) {}
    std::string_view name;
    std::size_t hash;

    bool operator==(const HashedName& other) const {
        return hash == other.hash && SameText(name, other.name);
    }
};
struct HashOfName {
    std::size_t operator()(const HashedName& name) const noexcept { return name.hash; }
};

// Items in the order they were added, each found by its name: by a scan while there are
// few, through a hash index once there are more. Items never move in memory, so the index
// can refer to their names; an item's name must not change while it is in the list.
template <typename Item> class NamedList {
public:
    NamedList() = default;
    NamedList(const NamedList& other) : items_(other.items_) { Reindex(); }
    NamedList& operator=(const NamedList& other) {
        if (this != &other) {
            items_ = other.items_;
            Reindex();
        }
        return *this;
    }
    NamedList(NamedList&&) noexcept = default;
    NamedList& operator=(NamedList&&) noexcept = default;
    ~NamedList() = default;

    const std::list<Item>& Items() const { return items_; }

    Item* Find(std::string_view name) {
        if (index_) {
            auto found = index_->find(HashedName(name));
            return found == index_->end() ? nullptr : &*found->second;
        }
        for (Item& item : items_)
            if (SameText(NameOf(item), name))
                return &item;
        return nullptr;
    }
    const Item* Find(std::string_view name) const { return const_cast<NamedList*>(this)->Find(name); }

    // Adds `item` at the end; no item of its name may be in the list.
    Item& Append(Item item) {
        items_.push_back(std::move(item));
        auto last = std::prev(items_.end());
        if (index_)
            index_->emplace(HashedName(NameOf(*last)), last);
        else if (items_.size() > kScanned)
            Reindex();
        return *last;
    }

    bool Remove(std::string_view name) {
        if (index_) {
            auto found = index_->find(HashedName(name));
            if (found == index_->end())
                return false;
            auto item = found->second;
            index_->erase(found);
            items_.erase(item);
            return true;
        }
        for (auto item = items_.begin(); item != items_.end(); ++item)
            if (SameText(NameOf(*item), name)) {
                items_.erase(item);
                return true;
            }
        return false;
    }

    void Clear() {
        index_.reset();
        items_.clear();
    }

    // Moves every item to the end of `into` without copying it; this list is left empty.
    void MoveAllTo(std::list<Item>& into) {
        index_.reset();
        into.splice(into.end(), items_);
    }

private:
    static constexpr std::size_t kScanned = 8; // lists up to this size are scanned, not indexed

    using Index = std::unordered_map<HashedName, typename std::list<Item>::iterator, HashOfName>;

    void Reindex() {
        index_.reset();
        if (items_.size() <= kScanned)
            return;
        auto index = std::make_unique<Index>(items_.size());
        for (auto item = items_.begin(); item != items_.end(); ++item)
            index->emplace(HashedName(NameOf(*item)), item);
        index_ = std::move(index);
    }

    std::list<Item> items_;
    std::unique_ptr<Index> index_; // only for lists of more than kScanned items
};

class Key {
public:
    Key() = default; // the root: no name
    Key(const Key&) = default;
    Key& operator=(const Key&) = default;
    Key(Key&&) noexcept = default;
    Key& operator=(Key&&) noexcept = default;
    ~Key();

    const std::string& Name() const { return name_; }
    KeyAccess Access() const { return access_; }
    void SetAccess(KeyAccess access) { access_ = access; }

    const std::list<Value>& Values() const { return values_.Items(); } // in file order
    const std::list<Key>& Subkeys() const { return subkeys_.Items(); } // in file order

    Key* FindSubkey(std::string_view subkeyName) { return subkeys_.Find(subkeyName); }
    const Key* FindSubkey(std::string_view subkeyName) const { return subkeys_.Find(subkeyName); }
    const Value* FindValue(std::string_view valueName) const { return values_.Find(valueName); }
    // Sets the value of that name, replacing one that exists (which keeps its place and spelling).
    void SetValue(Value value);
    bool DeleteValue(std::string_view valueName) { return values_.Remove(valueName); }
    void ClearValues() { values_.Clear(); }

    bool operator==(const Key& other) const;

private:
    friend class Hive; // the only one to add and remove subkeys, so that it can bound the depth

    explicit Key(std::string name) : name_(std::move(name)) {}

    std::string name_;
    KeyAccess access_ = KeyAccess::Full;
    NamedList<Value> values_;
    NamedList<Key> subkeys_;
};

inline const std::string& NameOf(const Value& value) {
    return value.name;
}
inline const std::string& NameOf(const Key& key) {
    return key.Name();
}

// A key path relative to the root, one name a component.
using KeyPath = std::vector<std::string>;

// Splits "Software\Medisoft" into its names; "" is the root. Throws ERegistryException
// for an empty component ("A\\B", a leading "\").
KeyPath SplitKeyPath(std::string_view path);
// "HKEY_CURRENT_USER\Software\Medisoft" for {"Software", "Medisoft"}.
std::string FullKeyName(const KeyPath& path);
// The text of the failure for a key `depth` levels deep, past kMaxKeyDepth.
std::string KeyTooDeepText(std::size_t depth);
// The text of the failure for a key past kMaxHiveKeys.
std::string TooManyKeysText();

class Hive {
public:
    Key& Root() { return root_; }
    const Key& Root() const { return root_; }

    Key* Find(const KeyPath& path);
    const Key* Find(const KeyPath& path) const;
    // The key at path, created with every missing key on the way. Throws ERegistryException,
    // creating nothing, for a path of more than kMaxKeyDepth names (KeyTooDeepText) or when
    // the hive would hold more than kMaxHiveKeys keys (TooManyKeysText).
    Key& Create(const KeyPath& path);
    // Removes the key and everything under it; false when it is missing. The root stays.
    bool Delete(const KeyPath& path);
    // How many keys the hive holds, the root not counted.
    std::size_t KeyCount() const { return keys_; }

    bool operator==(const Hive& other) const { return root_ == other.root_; }

private:
    Key root_;
    std::size_t keys_ = 0;
};

} // namespace registry
