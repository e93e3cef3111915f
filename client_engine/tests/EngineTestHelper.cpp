// A second process for the engine's tests. "lock FOLDER TABLE RECORD" locks a record,
// prints "locked" and waits to be killed; "write FOLDER TABLE COUNT" writes "Case Number"
// of records 1..COUNT to 1000 + the record number, one commit each, printing each number
// once its commit has returned.

#include "AdsClient.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

int Check(UNSIGNED32 rc, const char* what) {
    if (rc != AE_SUCCESS) {
        UNSIGNED32 code = 0;
        char text[512];
        UNSIGNED16 length = sizeof text;
        AdsGetLastError(&code, text, &length);
        std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(length), text);
        std::exit(1);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const std::string mode = argv[1];
    ADSHANDLE connection = 0;
    ADSHANDLE table = 0;
    Check(AdsConnect60(argv[2], 0, "", "", 0, &connection), "connect");
    const std::string path = std::string(argv[2]) + "/" + argv[3];
    Check(AdsOpenTable(connection, path.c_str(), nullptr, ADS_ADT, ADS_ANSI, ADS_PROPRIETARY_LOCKING,
                       ADS_CHECKRIGHTS, ADS_SHARED, &table),
          "open");
    const long number = std::strtol(argv[4], nullptr, 10);
    if (mode == "lock") {
        Check(AdsLockRecord(table, static_cast<UNSIGNED32>(number)), "lock");
        std::printf("locked\n");
        std::fflush(stdout);
        while (true)
            pause();
    }
    if (mode == "write") {
        for (long record = 1; record <= number; ++record) {
            Check(AdsGotoRecord(table, static_cast<UNSIGNED32>(record)), "goto");
            Check(AdsLockRecord(table, 0), "lock");
            Check(AdsSetLong(table, "Case Number", static_cast<SIGNED32>(1000 + record)), "set");
            Check(AdsWriteRecord(table), "write");
            Check(AdsUnlockRecord(table, 0), "unlock");
            std::printf("%ld\n", record);
            std::fflush(stdout);
        }
        return 0;
    }
    return 2;
}
