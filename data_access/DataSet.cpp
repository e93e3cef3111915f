#include "DataSet.h"

#include "DataSource.h"
#include "DatabaseError.h"
#include "Text.h"

#include <algorithm>

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
    // The subclass has closed its cursor already; only the followers are left to detach.
    for (TDataSource* dataSource : dataSources_)
        dataSource->dataSet_ = nullptr;
}

void TDataSet::RemoveDataSource(TDataSource* dataSource) {
    std::erase(dataSources_, dataSource);
}

void TDataSet::DataChanged(TField* field) {
    const std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* dataSource : sources)
        dataSource->RecordChanged(field);
}

void TDataSet::ActiveChanged() {
    const std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* dataSource : sources)
        dataSource->ActiveChanged();
}

void TDataSet::Fail(std::string_view message) const {
    throw EDatabaseError(ComponentMessage(this, message));
}

void TDataSet::CheckActive() const {
    if (!Active())
        Fail("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckEditing() const {
    if (state_ != TDataSetState::dsEdit)
        Fail("Dataset not in edit or insert mode");
}

void TDataSet::SetActive(bool active) {
    if (active == Active())
        return;
    if (active)
        DoOpen();
    else
        DoClose();
}

void TDataSet::Resync() {
    placeFirst_ = false;
    MoveFirst();
}

// Bof, Eof and IsEmpty look at the cursor, so the owed move comes first; the dataset is
// never truly const, only these observers are.
void TDataSet::Place() const {
    if (!placeFirst_)
        return;
    auto* self = const_cast<TDataSet*>(this);
    self->placeFirst_ = false;
    self->MoveFirst();
}

bool TDataSet::Bof() const {
    Place();
    return bof_;
}

bool TDataSet::Eof() const {
    Place();
    return eof_;
}

bool TDataSet::IsEmpty() const {
    Place();
    return !hasRecord_;
}

void TDataSet::DoOpen() {
    placeFirst_ = false;
    std::vector<FieldDef> defs = InternalOpen();
    fields_.clear();
    for (FieldDef& def : defs)
        fields_.push_back(std::make_unique<TField>(*this, std::move(def.name), def.type, def.size));
    state_ = TDataSetState::dsBrowse;
    // A failure of the first read leaves the dataset open with no current record.
    try {
        MoveFirst();
    } catch (...) {
        ActiveChanged();
        throw;
    }
    ActiveChanged();
}

void TDataSet::DoClose() {
    InternalClose(); // drops a pending change and the lock with it
    placeFirst_ = false;
    fields_.clear();
    state_ = TDataSetState::dsInactive;
    hasRecord_ = false;
    bof_ = eof_ = true;
    ActiveChanged();
}

bool TDataSet::Accepts() {
    if (!filtered_ || !onFilterRecord_)
        return true;
    bool accept = true;
    onFilterRecord_(this, accept);
    return accept;
}

// Reads on from a record the cursor has just reached (`onRecord`) in `direction` until
// one passes the filter; each record read is asked once.
bool TDataSet::Scan(bool onRecord, int direction) {
    while (onRecord) {
        hasRecord_ = true;
        if (Accepts())
            return true;
        onRecord = direction > 0 ? CursorNext() : CursorPrior();
    }
    hasRecord_ = false;
    return false;
}

void TDataSet::LeaveNoRecord() {
    CursorClear();
    hasRecord_ = false;
    bof_ = eof_ = true;
}

void TDataSet::MoveFirst() {
    Moving([&] {
        if (Scan(CursorFirst(), +1)) {
            bof_ = true;
            eof_ = false;
        } else {
            LeaveNoRecord();
        }
    });
}

void TDataSet::First() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit)
        Post();
    placeFirst_ = false; // this move is the one owed
    MoveFirst();
    DataChanged();
}

void TDataSet::Last() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit)
        Post();
    placeFirst_ = false; // where the owed move would stand changes nothing of the last record
    Moving([&] {
        if (Scan(CursorLast(), -1)) {
            bof_ = false;
            eof_ = true;
        } else {
            LeaveNoRecord();
        }
    });
    DataChanged();
}

void TDataSet::Next() {
    Step(+1);
}

void TDataSet::Prior() {
    Step(-1);
}

// One record on in `direction` through the filter. At the end (or the beginning) in that
// direction nothing is read; when no record passes, the record we stood on stays current.
void TDataSet::Step(int direction) {
    CheckActive();
    if (state_ == TDataSetState::dsEdit)
        Post();
    Place();
    bool& atLimit = direction > 0 ? eof_ : bof_;
    if (atLimit)
        return;
    const std::uint64_t current = CursorBookmark();
    bof_ = eof_ = false;
    Moving([&] {
        if (!Scan(direction > 0 ? CursorNext() : CursorPrior(), direction)) {
            if (CursorGoto(current)) {
                hasRecord_ = true;
                atLimit = true;
            } else {
                LeaveNoRecord(); // deleted by another user meanwhile
            }
        }
    });
    DataChanged();
}

int TDataSet::RecordCount() {
    CheckActive();
    Place();
    return InternalRecordCount();
}

TField* TDataSet::FindField(std::string_view fieldName) const {
    // Callers mostly spell the name as the table does: that is found without folding case.
    // No table holds two names that differ only in case, so either pass finds the same field.
    for (const auto& field : fields_)
        if (field->FieldName() == fieldName)
            return field.get();
    for (const auto& field : fields_)
        if (SameText(field->FieldName(), fieldName))
            return field.get();
    return nullptr;
}

TField* TDataSet::FieldByName(std::string_view fieldName) const {
    TField* field = FindField(fieldName);
    if (!field)
        Fail("Field '" + std::string(fieldName) + "' not found");
    return field;
}

void TDataSet::Edit() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit)
        return;
    Place();
    if (!hasRecord_)
        Fail("Cannot edit: the dataset has no current record");
    InternalEdit();
    // The record as read again is judged once more; the edit concerns it whatever the
    // answer, since the caller chose this record and nothing may put another in its place.
    try {
        Accepts();
    } catch (...) {
        InternalCancel(); // a refused release goes on in place of the filter's failure
        throw;
    }
    state_ = TDataSetState::dsEdit;
    DataChanged();
}

void TDataSet::Post() {
    CheckEditing();
    InternalPost();
    state_ = TDataSetState::dsBrowse;
    RefreshThroughFilter();
}

// After a post: the posted record when it still passes, else the first passing record
// after it, else the last passing record of the table, else none.
void TDataSet::RefreshThroughFilter() {
    Moving([&] {
        bool found = false;
        if (CursorRefresh()) {
            hasRecord_ = true;
            found = Accepts();
        }
        found = found || Scan(CursorNext(), +1) || Scan(CursorLast(), -1);
        if (found) {
            hasRecord_ = true;
            bof_ = eof_ = false;
        } else {
            LeaveNoRecord();
        }
    });
    DataChanged();
}

void TDataSet::Cancel() {
    if (state_ != TDataSetState::dsEdit)
        return;
    InternalCancel();
    state_ = TDataSetState::dsBrowse;
    Moving([&] { hasRecord_ = CursorRefresh(); });
    DataChanged();
}

void TDataSet::SetFiltered(bool filtered) {
    if (filtered_ == filtered)
        return;
    filtered_ = filtered;
    if (state_ == TDataSetState::dsBrowse) {
        placeFirst_ = false;
        MoveFirst();
        DataChanged();
    }
}

Variant TDataSet::GetFieldValue(const TField& field, bool nullAsDefault) {
    Place();
    if (!hasRecord_)
        return Variant();
    return nullAsDefault ? CursorFieldValueOrDefault(field) : CursorFieldValue(field);
}

bool TDataSet::GetFieldIsNull(const TField& field) {
    Place();
    return !hasRecord_ || CursorFieldIsNull(field);
}

void TDataSet::SetFieldValue(const TField& field, const Variant& value) {
    CheckEditing();
    CursorSetFieldValue(field, value);
    DataChanged(const_cast<TField*>(&field));
}
