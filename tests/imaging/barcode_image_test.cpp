// Barcode pictures: every symbology the writer draws decodes back to its text
// and symbology, several labels in one picture, and broken files.
#include <gtest/gtest.h>

#include <fstream>

#include "barcode_image.h"
#include "label_samples.h"
#include "vx_test.h"

namespace {

using Sample = vxtest::LabelSample;
constexpr auto& kSamples = vxtest::kLabelSamples;

TEST(BarcodeImage, EveryWritableSymbologyDecodesToItsTextAndName) {
    vxtest::TempDir dir("img");
    ASSERT_EQ(vximaging::WritableSymbologies().size(), std::size(kSamples));
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.symbology);
        const std::string path = dir.path() + "/label.png";
        std::string error;
        ASSERT_TRUE(vximaging::WriteLabelImage({{s.symbology, s.text}}, path, &error)) << error;
        auto found = vximaging::DecodeImageFile(path, &error);
        ASSERT_EQ(found.size(), 1u) << error;
        ASSERT_FALSE(found[0].symbologies.empty());
        EXPECT_EQ(found[0].symbologies.front(), s.symbology);
        EXPECT_EQ(vxsim::ToUtf8(found[0].text), s.text);
        EXPECT_EQ(found[0].linear, s.linear);
    }
}

TEST(BarcodeImage, TwoLabelsInOnePictureGiveTwoBarcodes) {
    vxtest::TempDir dir("img");
    const std::string path = dir.path() + "/two.png";
    ASSERT_TRUE(vximaging::WriteLabelImage({{"QR", "first"}, {"CODE128", "second"}}, path));
    auto found = vximaging::DecodeImageFile(path);
    ASSERT_EQ(found.size(), 2u);
    std::vector<std::string> texts = {vxsim::ToUtf8(found[0].text), vxsim::ToUtf8(found[1].text)};
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
}

TEST(BarcodeImage, BrokenFilesGiveNothingAndSayWhy) {
    vxtest::TempDir dir("img");
    const std::string good = dir.path() + "/good.png";
    ASSERT_TRUE(vximaging::WriteLabelImage({{"QR", "x"}}, good));
    std::string bytes = vxtest::ReadHostFile(good);
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"text", "not a picture"},
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"header only", bytes.substr(0, 33)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path() + "/broken.png";
        ASSERT_TRUE(vxtest::WriteHostFile(path, c.content));
        std::string error;
        EXPECT_TRUE(vximaging::DecodeImageFile(path, &error).empty());
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_TRUE(vximaging::DecodeImageFile(dir.path() + "/missing.png", &error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(BarcodeImage, WriterRefusesWhatItCannotDraw) {
    vxtest::TempDir dir("img");
    std::string error;
    EXPECT_FALSE(vximaging::WriteLabelImage({{"MAXICODE", "x"}}, dir.path() + "/a.png", &error));
    EXPECT_NE(error.find("MAXICODE"), std::string::npos);
    EXPECT_FALSE(
        vximaging::WriteLabelImage({{"EAN13", "not digits"}}, dir.path() + "/b.png", &error));
    EXPECT_FALSE(vximaging::WriteLabelImage({}, dir.path() + "/c.png", &error));
}

}  // namespace
