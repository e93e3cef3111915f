#pragma once
// TObject is the common base for event senders; TComponent adds a name and ownership:
// a component owns the components created with it as owner and destroys them, newest
// first, when it is destroyed.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TReader;
struct TStoredValue;

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// An event that only says who raised it (a click, a show, a change of data).
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    TComponent* Owner() const { return owner_; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    // Owned component of that name, letters compared without regard to case; nullptr if none.
    TComponent* FindComponent(std::string_view name) const;

    // Applies one property of the stored description ("Caption", "Font.Name", "OnClick"...).
    // Throws Exception for a property the class does not have or a value it cannot take.
    virtual void ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value);

    // Called once every component of the stored description exists and all references
    // between them are resolved.
    virtual void Loaded() {}

private:
    void InsertComponent(TComponent* component) { components_.push_back(component); }
    void RemoveComponent(TComponent* component);

    std::string name_;
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_; // owned
};
