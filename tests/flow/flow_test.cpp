// The whole flow as an application lives it: open, callback, scan key, the
// engine's read at the callback, release, close.
#include <string>
#include <vector>

#include "keys_support.h"

namespace keystest {
namespace {

struct Read {
    int symbology;
    std::u16string text;
};
std::vector<Read> g_reads;

void VXBARCODE_CALLBACK PlainCallback(intptr_t lParam) {
    g_reads.push_back({-2, reinterpret_cast<const char16_t*>(lParam)});
}
void VXBARCODE_CALLBACK TypedCallback(int32_t symbology, intptr_t lParam) {
    g_reads.push_back({symbology, reinterpret_cast<const char16_t*>(lParam)});
}

class FlowTest : public KeysTest {
protected:
    void SetUp() override { g_reads.clear(); }

    // Open on a supported terminal with 0xD0 as scan key and a code page
    // option on it.
    void OpenWithScanKey() {
        Boot(kCE6VX5);
        ASSERT_TRUE(vxtest::WriteRegDword(kCodePageKey, u"CodePage", 1252));
        ASSERT_EQ(Open(), 1);
        ASSERT_NE(MsgWindow(), nullptr);
    }
    void AssignKey() {
        SetVX3({1, 0, 0, 0});
        VX3_KEYOPTIONS options = {};
        options.stKeyOption[0] = {932, VX_KEY_OPTION_CODEPAGE};
        EXPECT_EQ(VX_CALL(VXBarcodeSetVX3Keyoptions)(options), 1);
    }
    static DWORD CodePage() {
        DWORD value = 0;
        EXPECT_TRUE(vxtest::ReadRegDword(kCodePageKey, u"CodePage", &value));
        return value;
    }

    // Press, read, release, close; the reads as the callback got them.
    void ScanOnceAndClose() {
        AssignKey();
        vxsim::ViewEntry barcode;
        barcode.kind = vxsim::ViewEntry::Kind::Symbology;
        barcode.symbology = "EAN13";
        barcode.text = u"4006381333931";
        vxsim::PutInView(barcode);
        vxsim::ClearJournal();

        Press(0xD0);
        EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), 1u);
        EXPECT_EQ(CodePage(), 932u);
        ASSERT_EQ(g_reads.size(), 1u);
        EXPECT_EQ(g_reads[0].text, u"4006381333931");

        Release(0xD0);
        EXPECT_EQ(vxtest::JournalOf("QZImagerScanStop").size(), 1u);
        EXPECT_EQ(CodePage(), 1252u);

        EXPECT_EQ(Close(), 1);
        EXPECT_EQ(vxtest::JournalOf("QZImagerClose").size(), 1u);
        EXPECT_TRUE(vxsim::HotKeys().empty());
        EXPECT_EQ(MsgWindow(), nullptr);
        EXPECT_FALSE(ClassRegistered());
        // Nothing reacts to the key any more.
        EXPECT_FALSE(vxsim::PressKey(0xD0));
        vxtest::PumpMessages();
        EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), 1u);
    }
};

TEST_F(FlowTest, PlainCallbackGetsTheReadText) {
    OpenWithScanKey();
    EXPECT_EQ(VX_CALL(VXBarcodeSetCallback)(PlainCallback), -1);
    ScanOnceAndClose();
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0].symbology, -2);  // the plain callback has no symbology
}

TEST_F(FlowTest, TypedCallbackGetsSymbologyAndText) {
    OpenWithScanKey();
    EXPECT_EQ(VX_CALL(VXBarcodeSetCallbackWithType)(TypedCallback), -1);
    ScanOnceAndClose();
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0].symbology, VX_SYM_EAN13);
}

TEST_F(FlowTest, CloseWhileAKeyIsHeldClearsTheScanningState) {
    OpenWithScanKey();
    AssignKey();
    Press(0xD0);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), 1u);
    EXPECT_EQ(Close(), 1);

    ASSERT_EQ(Open(), 1);
    AssignKey();
    vxsim::ClearConsole();
    Press(0xD0);
    EXPECT_EQ(vxtest::JournalOf("QZImagerScanStart").size(), 2u);
    EXPECT_EQ(Count(Console(), "g_bOnScanning == true\r\n"), 0);
}

TEST_F(FlowTest, ReadsReachTheCallbackWithoutAKeyAndWithNoCallbackNothingIsCalled) {
    OpenWithScanKey();
    vxsim::ViewEntry barcode;
    barcode.kind = vxsim::ViewEntry::Kind::Symbology;
    barcode.symbology = "QR";
    barcode.text = u"hello";
    vxsim::PutInView(barcode);
    // No callback set yet: the read is dropped.
    VX_CALL(VXBarcodeSetWindow)(MsgWindow());
    VX_CALL(VXBarcodeScanStart)();
    vxtest::PumpMessages();
    EXPECT_TRUE(g_reads.empty());

    VX_CALL(VXBarcodeSetCallbackWithType)(TypedCallback);
    VX_CALL(VXBarcodeScanStart)();
    vxtest::PumpMessages();
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0].symbology, VX_SYM_QR);
    EXPECT_EQ(g_reads[0].text, u"hello");
}

// The engine is detected afresh for each read: when it can no longer be told,
// the typed callback still gets the read, with symbology 0.
TEST_F(FlowTest, TypedCallbackGetsSymbologyZeroWhenNoEngineIsDetected) {
    // Told by the board's switch, not by Module.inf (whose answer is kept).
    vxsim::TerminalSetup setup;
    setup.os = kCE6VX5.os;
    setup.identity = kCE6VX5.identity;
    setup.engine = kCE6VX5.engine;
    setup.detection = vxsim::Detection::Switch;
    StartTerminal(setup);
    ASSERT_NE(LoadWrapper(), nullptr);
    ASSERT_EQ(Open(), 1);
    VX_CALL(VXBarcodeSetCallbackWithType)(TypedCallback);
    ASSERT_TRUE(vxtest::WriteRegDword(u"VOXA\\DIPSW", u"Scanner", 7));
    int32_t type = 0;
    VX_CALL(VXBarcodeGetBarcodeModuleType)(&type);
    ASSERT_EQ(type, -1);
    static const char16_t kText[] = u"4006381333931";
    PostMessageW(MsgWindow(), WM_QZSCANNER_READBARCODE, 1, reinterpret_cast<LPARAM>(kText));
    vxtest::PumpMessages();
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0].symbology, 0);
    EXPECT_EQ(g_reads[0].text, kText);
}

}  // namespace
}  // namespace keystest
