/*
 * Passes a dataset's changes on to the links that follow it. The dataset calls RecordChanged or
 * ActiveChanged on its data sources, each source calls the same on its links, and a master link
 * turns that into its callbacks. SetDataSource and SetDataSet undo the old registration before
 * making the new one, so a follower is listed only where its own pointer leads.
 */
#include "DataSource.h"

#include "DataSet.h"
#include "DatabaseError.h"
#include "StoredDescription.h"

#include <algorithm>

TDataLink::~TDataLink() {
    SetDataSource(nullptr);
}

// Unlike TDataSource::SetDataSet, this sends no ActiveChanged to the link.
void TDataLink::SetDataSource(TDataSource* dataSource) {
    if (dataSource_ == dataSource)
        return;
    if (dataSource_)
        std::erase(dataSource_->links_, this);
    dataSource_ = dataSource;
    if (dataSource_)
        dataSource_->links_.push_back(this);
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    const TDataSet* dataSet = DataSet();
    return dataSet && dataSet->Active();
}

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    // Comes before the links are detached, so that they still hear, through ActiveChanged, that
    // their dataset is gone.
    SetDataSet(nullptr);
    for (TDataLink* link : links_)
        link->dataSource_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet_ == dataSet)
        return;
    if (dataSet_)
        dataSet_->RemoveDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->AddDataSource(this);
    ActiveChanged();
}

void TDataSource::RecordChanged(TField* field) {
    // A copy: a link may detach itself while it follows the change.
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links)
        link->RecordChanged(field);
}

void TDataSource::ActiveChanged() {
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links)
        link->ActiveChanged();
}

void TDataSource::ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) {
    if (name == "DataSet") {
        reader.Reference(name, value, [this, name = std::string(name)](TComponent* target) {
            auto* dataSet = dynamic_cast<TDataSet*>(target);
            if (!dataSet)
                throw Exception(Name() + "." + name + ": " + target->Name() + " is not a dataset");
            SetDataSet(dataSet);
        });
    } else if (name == "Left" || name == "Top") {
        value.AsInteger(name); // designer position only
    } else {
        TComponent::ReadProperty(reader, name, value);
    }
}

// The field is ignored: a change to one that is not in FieldNames runs the callback too.
void TMasterDataLink::RecordChanged(TField*) {
    if (OnMasterChange && Active())
        OnMasterChange();
}

void TMasterDataLink::ActiveChanged() {
    // Active asks for the state as it is now, so the dataset must set its state before notifying.
    if (Active()) {
        if (OnMasterChange)
            OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}
