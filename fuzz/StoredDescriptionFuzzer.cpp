// libFuzzer entry for the reader of stored window descriptions: any text either builds the
// root's components or raises Exception; an escaping exception of another type, a crash, a leak
// or a hang is a finding. The root publishes two component fields and two handlers, and its
// components take properties of every value kind, references and events, so that every part of
// the reader can be reached.

#include "Component.h"
#include "Exception.h"
#include "StoredDescription.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using TNotify = TNotifyEvent;

class TPart : public TComponent {
public:
    using TComponent::TComponent;
    void ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) override {
        if (name == "Caption" || name == "Font.Name")
            text = value.AsString(name);
        else if (name == "Left" || name == "Top")
            number = value.AsInteger(name);
        else if (name == "Visible")
            flag = value.AsBoolean(name);
        else if (name == "Align")
            text = value.AsIdentifier(name);
        else if (name == "Icons")
            count = value.items.size();
        else if (name == "Partner")
            reader.Reference(name, value, [this](TComponent* component) { partner = component; });
        else if (name == "OnClick")
            onClick = reader.Method<TNotify>(name, value);
        else
            TComponent::ReadProperty(reader, name, value);
    }

    std::string text;
    std::int64_t number = 0;
    bool flag = false;
    std::size_t count = 0;
    TComponent* partner = nullptr;
    TNotify onClick;
};

class TRoot : public TPart, public TPublished {
public:
    TRoot() : TPart(nullptr) {}
    std::vector<TPublishedField> PublishedFields() override {
        return {
            {"Button1", "TPart", [](TComponent* owner) { return new TPart(owner); },
             [this](TComponent* c) {
                 one = static_cast<TPart*>(c);
             }},
            {"Button2", "TPart", [](TComponent* owner) { return new TPart(owner); },
             [this](TComponent* c) {
                 two = static_cast<TPart*>(c);
             }},
        };
    }
    std::vector<TPublishedMethod> PublishedMethods() override {
        return {{"Button1Click", TNotify([](TObject*) {})}, {"Other", std::function<void(int)>()}};
    }
    TPart* one = nullptr;
    TPart* two = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TRoot root;
    try {
        TReader::ReadRoot("TFORM1", text, root, root);
    } catch (const Exception&) {
    }
    return 0;
}
