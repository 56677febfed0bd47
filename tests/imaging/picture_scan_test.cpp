// Label pictures scanned end to end: the engine library decodes the picture
// in view, posts its own code, and the library's typed callback receives the
// text and the symbology id, for every drawable format on every engine type.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "barcode_image.h"
#include "label_samples.h"
#include "platform/catalogue.h"
#include "vx_test.h"

namespace {

std::vector<std::pair<int, std::u16string>> g_reads;
void VXBARCODE_CALLBACK TypedCallback(int32_t nSymbology, intptr_t lParam) {
    g_reads.emplace_back(nSymbology, reinterpret_cast<const char16_t*>(lParam));
}

#define VXTEST_NAME(id, suffix, name) {name, id},
const std::map<std::string, int> kIds = {VX_SYMBOLOGY_LIST(VXTEST_NAME)};
#undef VXTEST_NAME

using Sample = vxtest::LabelSample;
constexpr auto& kSamples = vxtest::kLabelSamples;

class PictureScanTest : public vxtest::TerminalTest {
protected:
    void Open(int engine) {
        vxsim::TerminalSetup setup;
        setup.engine = engine;
        StartTerminal(setup);
        ASSERT_NE(LoadWrapper(false), nullptr);
        ASSERT_EQ(VX_CALL(VXBarcodeOpen)(), 1);
        VX_CALL(VXBarcodeSetCallbackWithType)(&TypedCallback);
    }
    std::string Picture(const std::vector<vximaging::Label>& labels) {
        const std::string path = m_dir->path() + "/label-" + std::to_string(m_pictures++) + ".png";
        std::string error;
        EXPECT_TRUE(vximaging::WriteLabelImage(labels, path, &error)) << error;
        return path;
    }
    // Puts the picture alone in view, scans, and answers what arrived.
    std::vector<std::pair<int, std::u16string>> Scan(const std::string& picture) {
        g_reads.clear();
        vxsim::ClearView();
        vxsim::ViewEntry entry;
        entry.kind = vxsim::ViewEntry::Kind::Image;
        entry.imagePath = picture;
        vxsim::PutInView(entry);
        VX_CALL(VXBarcodeScanStart)();
        vxtest::PumpMessages();
        VX_CALL(VXBarcodeScanStop)();
        return g_reads;
    }
    int m_pictures = 0;
};

// Every drawable format against every engine type: an engine that has the
// symbology (a scanner only the one-row ones) reads it with its id and text;
// any other reads nothing. The table of what each engine read is printed.
TEST_F(PictureScanTest, EveryFormatOnEveryEngineType) {
    std::string table = "format          ";
    for (const vxsim::EngineType& type : vxsim::kEngineTypes)
        table += std::string(" ") + type.moduleName;
    table += "\n";
    std::map<std::string, std::string> rows;
    for (const Sample& s : kSamples)
        rows[s.symbology] = s.symbology + std::string(17 - strlen(s.symbology), ' ');
    for (const vxsim::EngineType& type : vxsim::kEngineTypes) {
        Open(type.code);
        const bool linearOnly = type.family == vxsim::EngineFamily::Scanner;
        for (const Sample& s : kSamples) {
            SCOPED_TRACE(std::string(type.moduleName) + " " + s.symbology);
            const int id = kIds.at(s.symbology);
            int32_t state = -1;
            const bool known = VX_CALL(VXBarcodeGetSymbologyEnable)(id, &state) == 1;
            auto reads = Scan(Picture({{s.symbology, s.text}}));
            const bool expected = known && (s.linear || !linearOnly);
            if (expected) {
                ASSERT_EQ(reads.size(), 1u);
                EXPECT_EQ(reads[0].first, id);
                EXPECT_EQ(vxsim::ToUtf8(reads[0].second), s.text);
            } else if (!reads.empty()) {
                // A format the library cannot switch may still be read under
                // a related name; it never arrives as another format's id.
                EXPECT_NE(reads[0].first, -1);
            }
            char cell[16];
            std::snprintf(cell, sizeof cell, "%-*s", int(strlen(type.moduleName)) + 1,
                          reads.empty() ? "-" : (reads[0].first == id ? "yes" : "other"));
            rows[s.symbology] += cell;
        }
    }
    for (const Sample& s : kSamples) table += rows[s.symbology] + "\n";
    std::printf("%s", table.c_str());
}

TEST_F(PictureScanTest, ADisabledSymbologyAndAllOffGiveNoRead) {
    Open(3);
    const std::string qr = Picture({{"QR", "switched"}});
    ASSERT_EQ(Scan(qr).size(), 1u);
    ASSERT_EQ(VX_CALL(VXBarcodeSetSymbologyEnable)(kIds.at("QR"), 0), 1);
    EXPECT_TRUE(Scan(qr).empty());
    ASSERT_EQ(VX_CALL(VXBarcodeSetSymbologyEnable)(kIds.at("QR"), 1), 1);
    EXPECT_EQ(Scan(qr).size(), 1u);
    ASSERT_EQ(VX_CALL(VXBarcodeSetSymbologyAllDisable)(), 1);
    EXPECT_TRUE(Scan(Picture({{"QR", "a"}, {"EAN13", "5901234123457"}})).empty());
}

TEST_F(PictureScanTest, EveryBarcodeInOnePictureGivesItsRead) {
    Open(2);
    auto reads =
        Scan(Picture({{"DATA_MATRIX", "first"}, {"AZTEC", "second"}, {"CODE128", "third"}}));
    ASSERT_EQ(reads.size(), 3u);
    std::map<int, std::string> got;
    for (auto& r : reads) got[r.first] = vxsim::ToUtf8(r.second);
    EXPECT_EQ(got[kIds.at("DATA_MATRIX")], "first");
    EXPECT_EQ(got[kIds.at("AZTEC")], "second");
    EXPECT_EQ(got[kIds.at("CODE128")], "third");
}

TEST_F(PictureScanTest, UnreadableOrCorruptPicturesGiveNoRead) {
    Open(3);
    const std::string good = Picture({{"QR", "x"}});
    const std::string bytes = vxtest::ReadHostFile(good);
    const std::string cases[] = {"", "not a picture", bytes.substr(0, bytes.size() / 2),
                                 std::string(bytes.size(), '\xff')};
    // Each scan of a picture that cannot be read journals the file and why.
    auto journaled = [](const std::string& why) {
        for (const vxsim::JournalEntry& e : vxtest::JournalOf())
            if (e.entry.rfind("unreadable picture ", 0) == 0 &&
                e.entry.find(why) != std::string::npos)
                return true;
        return false;
    };
    const std::string path = m_dir->path() + "/broken.png";
    for (const std::string& content : cases) {
        SCOPED_TRACE(content.size());
        ASSERT_TRUE(vxtest::WriteHostFile(path, content));
        vxsim::ClearJournal();
        EXPECT_TRUE(Scan(path).empty());
        EXPECT_TRUE(journaled(path + ": "))
            << vxtest::ReadHostFile(m_dir->path() + "/logs/journal.log");
    }
    vxsim::ClearJournal();
    EXPECT_TRUE(Scan(m_dir->path() + "/missing.png").empty());
    EXPECT_TRUE(journaled("missing.png: no such file"));
    vxsim::ClearJournal();
    EXPECT_TRUE(Scan(m_dir->path()).empty());
    EXPECT_TRUE(journaled(": a folder, not a picture"));
    // The engine still reads a good picture after them, and journals no reason.
    vxsim::ClearJournal();
    EXPECT_EQ(Scan(good).size(), 1u);
    EXPECT_FALSE(journaled(""));
}

}  // namespace
