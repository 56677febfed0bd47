// The log file "\Nand\WrapperLog.txt" as the library's log-file build writes
// it during an open: its records, how each message opens it (read from the
// relay), a log held open by another writer; the diagnostic twin and the
// delivered library write none.
#include <string>
#include <vector>

#include "vx_test.h"

using namespace std::string_literals;

namespace {

const char16_t kLogPath[] = u"\\Nand\\WrapperLog.txt";
const std::u16string kPrefix = u"[VX_WRAPPER]";

// The log's records: its UTF-16LE text cut at every prefix; false when the
// file does not start with one (a mark or a header would not).
bool Records(std::vector<std::u16string>* records) {
    const std::string bytes = vxtest::ReadHostFile(vxsim::HostPath(kLogPath));
    if (bytes.size() % 2) return false;
    std::u16string text;
    for (size_t i = 0; i < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (text.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    records->clear();
    for (size_t at = 0; at < text.size();) {
        size_t next = text.find(kPrefix, at + kPrefix.size());
        if (next == std::u16string::npos) next = text.size();
        records->push_back(text.substr(at + kPrefix.size(), next - at - kPrefix.size()));
        at = next;
    }
    return true;
}

class LogFileTest : public vxtest::TerminalTest {
protected:
    void Boot(const char16_t* library) {
        vxsim::TerminalSetup setup;
        setup.profile.relay = vxsim::RelayMode::Modules;
        StartTerminal(setup);
        m_hWrapper = LoadLibraryW(library);
        ASSERT_NE(m_hWrapper, nullptr);
    }
    int Open() { return VX_CALL(VXBarcodeOpen)(); }
};

// Each message is one record, prefix then text, no mark, no separator; the
// first message creates the file, every later one opens it and seeks its end.
TEST_F(LogFileTest, RecordsOfAnOpenAndHowEachMessageOpensTheFile) {
    Boot(u"VX_BarcodeWrapper_logfile.dll");
    // The load's own messages made it; the open's start afresh.
    ASSERT_TRUE(vxtest::HostFileExists(vxsim::HostPath(kLogPath)));
    ASSERT_TRUE(DeleteFileW(kLogPath));
    vxsim::ClearRelay();
    ASSERT_EQ(Open(), 1);
    std::vector<std::u16string> records;
    ASSERT_TRUE(Records(&records));
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0].compare(0, 8, u"OPEN : ["), 0) << vxsim::ToUtf8(records[0]);
    EXPECT_EQ(records[1], u"[VXBarcodeOpen] entry\r\n");
    EXPECT_EQ(records.back(), u"[VXBarcodeOpen] exit\r\n");
    // File output only: no diagnostic line on the console.
    EXPECT_EQ(vxsim::ConsoleText().find(u"[WRAPPER]"), std::u16string::npos);

    const std::vector<std::string> calls =
        vxtest::RelayCalls({"CreateFileW", "SetFilePointer", "WriteFile", "CloseHandle"});
    ASSERT_GE(calls.size(), 11u);
    auto starts = [](const std::string& call, const std::string& with) {
        return call.compare(0, with.size(), with) == 0;
    };
    const std::string open =
        "CreateFileW(\"Nand\\WrapperLog.txt\", GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL) = ";
    // The first message: the open fails, the file is made and written from its start.
    EXPECT_EQ(calls[0], open + "0xFFFFFFFFFFFFFFFF err=2");
    EXPECT_TRUE(starts(calls[1], "CreateFileW(\"Nand\\WrapperLog.txt\", GENERIC_READ|GENERIC_WRITE, "
                                 "0, NULL, CREATE_NEW, 0, NULL) = 0x"))
        << calls[1];
    EXPECT_TRUE(starts(calls[2], "WriteFile(")) << calls[2];
    EXPECT_NE(calls[2].find(", 24, ->24, NULL) = TRUE"), std::string::npos) << calls[2];
    EXPECT_TRUE(starts(calls[3], "WriteFile(")) << calls[3];
    EXPECT_TRUE(starts(calls[4], "CloseHandle(")) << calls[4];
    // The next: opened as it is, its end sought, two writes, closed.
    EXPECT_TRUE(starts(calls[5], open + "0x")) << calls[5];
    EXPECT_TRUE(starts(calls[6], "SetFilePointer(")) << calls[6];
    EXPECT_NE(calls[6].find(", 0, NULL, FILE_END) = "), std::string::npos) << calls[6];
    EXPECT_TRUE(starts(calls[7], "WriteFile(")) << calls[7];
    EXPECT_TRUE(starts(calls[8], "WriteFile(")) << calls[8];
    EXPECT_TRUE(starts(calls[9], "CloseHandle(")) << calls[9];
}

// A log another writer holds open (no sharing) loses the messages meanwhile
// and keeps what it held; the open itself goes on.
TEST_F(LogFileTest, LogHeldOpenLosesTheMessagesAndKeepsItsContent) {
    Boot(u"VX_BarcodeWrapper_logfile.dll");
    const std::string before = "x\0"s;
    ASSERT_TRUE(vxtest::WriteHostFile(vxsim::HostPath(kLogPath), before));
    HANDLE held = CreateFileW(kLogPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    vxsim::ClearRelay();
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(vxtest::ReadHostFile(vxsim::HostPath(kLogPath)), before);
    EXPECT_TRUE(vxtest::RelayCalls({"WriteFile"}).empty());
    CloseHandle(held);
}

// The builds a user loads keep the image free of the log file.
TEST_F(LogFileTest, DiagnosticTwinAndDeliveredLibraryWriteNoLog) {
    for (const char16_t* library : {u"VX_BarcodeWrapper_diag.dll", u"VX_BarcodeWrapper.dll"}) {
        SCOPED_TRACE(vxsim::ToUtf8(library));
        Boot(library);
        EXPECT_EQ(Open(), 1);
        EXPECT_FALSE(vxtest::HostFileExists(vxsim::HostPath(kLogPath)));
        EXPECT_TRUE(vxtest::RelayCalls({"CreateFileW", "WriteFile"}).empty());
        UnloadWrapper();
    }
}

}  // namespace
