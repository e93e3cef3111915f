#include "AdsConnection.h"

#include "AdsClient.h"
#include "AdsError.h"
#include "AdsTable.h"
#include "StoredDescription.h"
#include "Text.h"

#include <algorithm>

namespace {

constexpr std::size_t kConnectPathLimit = 254;
constexpr std::size_t kLoginLimit = 260;

} // namespace

std::string AdsTableFolder(const std::string& connectPath) {
    std::string folder = connectPath;
    const std::size_t n = folder.size();
    if (n > 4 && folder[n - 4] == '.' && SameText(std::string_view(folder).substr(n - 3), "ADD")) {
        // The file name starts after the last separator of either kind: the normal form of a
        // host path joins "mwddf.add" with a "\" whatever separates its folders.
        if (const std::size_t separator = folder.find_last_of("/\\"); separator != std::string::npos)
            folder.erase(separator);
        else
            folder = ".\\";
    }
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

TAdsConnection::TAdsConnection(TComponent* owner) : TComponent(owner) {}

TAdsConnection::~TAdsConnection() {
    try {
        Disconnect();
    } catch (...) {
        // A follower's failure while the tables close cannot be reported from a destructor.
    }
    for (TAdsTable* table : tables_)
        table->connection_ = nullptr;
}

void TAdsConnection::SetConnectPath(std::string path) {
    if (IsConnected())
        throw AdsConnectionError(
            "The TAdsConnection.ConnectPath may not be changed when IsConnected is TRUE");
    dictionary_ = UpperCase(path).find(".ADD") != std::string::npos;
    connectPath_ = std::move(path);
}

std::string TAdsConnection::TableFolder() const {
    return AdsTableFolder(connectPath_);
}

void TAdsConnection::SetIsConnected(bool connected) {
    if (connected)
        Connect();
    else
        Disconnect();
}

void TAdsConnection::Connect() {
    if (IsConnected())
        return;
    UNSIGNED16 types = 0;
    for (TAdsServerType type : serverTypes_)
        switch (type) {
        case TAdsServerType::stADS_REMOTE:
            types |= ADS_REMOTE_SERVER;
            break;
        case TAdsServerType::stADS_LOCAL:
            types |= ADS_LOCAL_SERVER;
            break;
        case TAdsServerType::stADS_AIS:
            types |= ADS_AIS_SERVER;
            break;
        }
    const std::string path = connectPath_.substr(0, kConnectPathLimit);
    // A folder connection logs in as nobody; only a dictionary takes the login. The password
    // is cut where it lies, so that no copy of it is made, and wiped once the call is over:
    // the connection is then made for good or refused, and nothing tries again.
    const std::string user = dictionary_ ? username_.substr(0, kLoginLimit) : std::string();
    password_.Truncate(kLoginLimit);
    ADSHANDLE handle = 0;
    const UNSIGNED32 rc =
        AdsConnect60(path.c_str(), types, user.c_str(), dictionary_ ? password_.CStr() : "", 0, &handle);
    password_.Clear();
    if (rc != AE_SUCCESS)
        ads_detail::Raise(rc, nullptr);
    handle_ = handle;
    if (dictionary_)
        AskDefaultIndexes();
}

// A default index found here is recorded on the table and not used: the appointment
// table is read in record order and the case table orders itself by its index fields.
void TAdsConnection::AskDefaultIndexes() {
    for (TAdsTable* table : tables_) {
        char buffer[512] = {};
        UNSIGNED16 length = sizeof buffer;
        // A table the dictionary does not hold (or a folder that only looks like a
        // dictionary) has no default index; that is no failure of the connection.
        if (AdsDDGetTableProperty(handle_, table->TableName().c_str(), ADS_DD_TABLE_DEFAULT_INDEX, buffer,
                                  &length) == AE_SUCCESS)
            table->dictionaryDefaultIndex_ =
                std::string(buffer, std::min<std::size_t>(length, sizeof buffer - 1));
        else
            table->dictionaryDefaultIndex_.clear();
    }
}

void TAdsConnection::Disconnect() {
    if (!IsConnected())
        return;
    for (TAdsTable* table : tables_)
        table->Close();
    AdsDisconnect(handle_);
    handle_ = 0;
}

void TAdsConnection::Bind(TAdsTable* table) {
    if (std::find(tables_.begin(), tables_.end(), table) == tables_.end())
        tables_.push_back(table);
}

void TAdsConnection::Unbind(TAdsTable* table) {
    std::erase(tables_, table);
}

void TAdsConnection::ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) {
    if (name == "IsConnected") {
        connectWhenLoaded_ = value.AsBoolean(name);
    } else if (name == "AdsServerTypes") {
        if (value.kind != TStoredValue::Kind::Set)
            throw Exception("AdsServerTypes takes a set");
        TAdsServerTypes types;
        for (const std::string& item : value.items) {
            if (item == "stADS_REMOTE")
                types.insert(TAdsServerType::stADS_REMOTE);
            else if (item == "stADS_LOCAL")
                types.insert(TAdsServerType::stADS_LOCAL);
            else if (item == "stADS_AIS")
                types.insert(TAdsServerType::stADS_AIS);
            else
                throw Exception("AdsServerTypes has no member " + item);
        }
        serverTypes_ = std::move(types);
    } else if (name == "LoginPrompt") {
        loginPrompt_ = value.AsBoolean(name);
    } else if (name == "Username") {
        username_ = value.AsString(name);
    } else if (name == "Password") {
        password_ = TSecret(value.AsString(name));
    } else if (name == "Compression") {
        const std::string& id = value.AsIdentifier(name);
        if (id == "ccAdsCompressionNotSet")
            compression_ = TAdsCompressionTypes::ccAdsCompressionNotSet;
        else if (id == "ccAdsCompressInternet")
            compression_ = TAdsCompressionTypes::ccAdsCompressInternet;
        else if (id == "ccAdsCompressAlways")
            compression_ = TAdsCompressionTypes::ccAdsCompressAlways;
        else if (id == "ccAdsCompressNever")
            compression_ = TAdsCompressionTypes::ccAdsCompressNever;
        else
            throw Exception("Compression has no value " + id);
    } else if (name == "Left" || name == "Top") {
        value.AsInteger(name); // designer position only
    } else {
        TComponent::ReadProperty(reader, name, value);
    }
}

void TAdsConnection::Loaded() {
    if (connectWhenLoaded_)
        Connect();
}
