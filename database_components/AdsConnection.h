#pragma once
// TAdsConnection: one connection of the client library, to a data dictionary or to a
// folder of free tables, made when its first table opens (or when IsConnected is set)
// and ended when it is destroyed or IsConnected is cleared. The tables bound to it are
// not owned by it; it closes them before it disconnects.

#include "Component.h"
#include "Secret.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TAdsTable;

enum class TAdsServerType { stADS_REMOTE, stADS_LOCAL, stADS_AIS };
using TAdsServerTypes = std::set<TAdsServerType>;

enum class TAdsCompressionTypes {
    ccAdsCompressionNotSet,
    ccAdsCompressInternet,
    ccAdsCompressAlways,
    ccAdsCompressNever
};

class TAdsConnection : public TComponent {
public:
    explicit TAdsConnection(TComponent* owner);
    ~TAdsConnection() override;

    const std::string& ConnectPath() const { return connectPath_; }
    // Keeps the text as given and sets the dictionary flag: a dictionary connection
    // exactly when the upper-cased path contains ".ADD". Fails while connected.
    void SetConnectPath(std::string path);
    bool IsDictionaryConn() const { return dictionary_; }

    bool IsConnected() const { return handle_ != 0; }
    void SetIsConnected(bool connected);
    void Connect();
    void Disconnect();

    const TAdsServerTypes& AdsServerTypes() const { return serverTypes_; }
    void SetAdsServerTypes(TAdsServerTypes types) { serverTypes_ = std::move(types); }
    // No login dialog exists here: the flag is kept and a login always uses Username and Password.
    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool prompt) { loginPrompt_ = prompt; }
    const std::string& Username() const { return username_; }
    void SetUsername(std::string name) { username_ = std::move(name); }
    // The dictionary login's password, held in guarded memory only until it is needed: the
    // first attempt to connect, made or refused, wipes it, so that afterwards Password()
    // reads empty (nothing connects again). Destruction wipes it too.
    const TSecret& Password() const { return password_; }
    void SetPassword(TSecret password) { password_ = std::move(password); }
    void SetPassword(std::string_view password) { password_ = TSecret(password); }
    // Kept for the stored description; the local engine takes no compression option.
    TAdsCompressionTypes Compression() const { return compression_; }
    void SetCompression(TAdsCompressionTypes compression) { compression_ = compression; }

    // The client library's handle, 0 while not connected.
    std::uint64_t ConnectionHandle() const { return handle_; }

    // The folder free tables are sought in, derived from the connect path: the path
    // without a trailing dictionary file name ("X.ADD") and without a trailing separator.
    std::string TableFolder() const;

    void ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) override;
    void Loaded() override;

private:
    friend class TAdsTable;
    void Bind(TAdsTable* table);
    void Unbind(TAdsTable* table);
    void AskDefaultIndexes();

    std::string connectPath_;
    bool dictionary_ = false;
    std::uint64_t handle_ = 0;
    TAdsServerTypes serverTypes_;
    bool loginPrompt_ = true;
    std::string username_;
    TSecret password_; // sent on a dictionary login only; never part of a message
    TAdsCompressionTypes compression_ = TAdsCompressionTypes::ccAdsCompressionNotSet;
    bool connectWhenLoaded_ = false;
    std::vector<TAdsTable*> tables_;
};

// The table folder of a connect path (see TAdsConnection::TableFolder).
std::string AdsTableFolder(const std::string& connectPath);
