/*
 * Wraps the client library's calls so that a test can use their results as plain values. The
 * wrappers that return a value expect success and report a failure without ending the test, so the
 * caller goes on with whatever the variable then holds. Open and LastError hand back what the
 * library says, for tests that expect a failure. LastError has to be read before another library
 * call can replace the error.
 */
#pragma once
// Shared pieces of the engine's tests: connections and tables through the client library, the
// last error, and the temporary folder and SQL on a file of the tests' support library.

#include "AdsClient.h"
#include "Practice.h"
#include "Sql.h"
#include "TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace engine_test {

using test_support::Sql;
using test_support::TempFolder;

inline std::string LastError() {
    UNSIGNED32 code = 0;
    // The length goes in as the buffer's size and comes back as the text's length, which sets the
    // end of the string.
    char text[1024];
    UNSIGNED16 length = sizeof text;
    AdsGetLastError(&code, text, &length);
    return std::to_string(code) + " " + std::string(text, length);
}

// Without a user and password this suits a plain folder; a dictionary is given with both.
inline ADSHANDLE Connect(const std::string& path, const char* user = "", const char* password = "") {
    ADSHANDLE connection = 0;
    EXPECT_EQ(AdsConnect60(path.c_str(), 0, user, password, 0, &connection), AE_SUCCESS) << LastError();
    return connection;
}

inline UNSIGNED32 Open(ADSHANDLE connection, const std::string& name, ADSHANDLE* table) {
    return AdsOpenTable(connection, name.c_str(), nullptr, ADS_DEFAULT, ADS_ANSI, ADS_PROPRIETARY_LOCKING,
                        ADS_CHECKRIGHTS, ADS_SHARED, table);
}

inline ADSHANDLE OpenOk(ADSHANDLE connection, const std::string& name) {
    ADSHANDLE table = 0;
    EXPECT_EQ(Open(connection, name, &table), AE_SUCCESS) << LastError();
    return table;
}

inline std::int32_t Long(ADSHANDLE table, const char* field) {
    // A start value unlikely in test data, so that a field left unread stands out.
    SIGNED32 value = -999;
    EXPECT_EQ(AdsGetLong(table, field, &value), AE_SUCCESS) << LastError();
    return value;
}

inline std::string Text(ADSHANDLE table, const char* field) {
    char buffer[256];
    UNSIGNED32 length = sizeof buffer;
    EXPECT_EQ(AdsGetString(table, field, buffer, &length), AE_SUCCESS) << LastError();
    return std::string(buffer, length);
}

inline bool Bof(ADSHANDLE handle) {
    // Neither 0 nor 1, so a flag the call did not set reads as true.
    UNSIGNED16 flag = 2;
    EXPECT_EQ(AdsAtBOF(handle, &flag), AE_SUCCESS);
    return flag != 0;
}

inline bool Eof(ADSHANDLE handle) {
    UNSIGNED16 flag = 2;
    EXPECT_EQ(AdsAtEOF(handle, &flag), AE_SUCCESS);
    return flag != 0;
}

inline UNSIGNED32 RecordNumber(ADSHANDLE table) {
    UNSIGNED32 record = 12345;
    EXPECT_EQ(AdsGetRecordNum(table, &record), AE_SUCCESS);
    return record;
}

} // namespace engine_test
