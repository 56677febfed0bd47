// Barcode pictures: every symbology the writer draws decodes back to its text
// and symbology, several labels in one picture, and broken files.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>

#include "barcode_image.h"
#include "label_samples.h"
#include "vx_test.h"

namespace {

using Sample = vxtest::LabelSample;
// A reference keeps the array type, so std::size and range loops work on the shared table without
// a copy.
constexpr auto& kSamples = vxtest::kLabelSamples;

// Reads a PNG as 8-bit gray, one byte a pixel and rows without padding, so pixel (x, y) is at y *
// width + x. When the file cannot be opened as a PNG it returns false and leaves the outputs
// untouched.
bool ReadGray(const std::string& path, std::vector<uint8_t>* pixels, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set between the two libpng calls: beginning the read fills in the file's own format, and
    // this replaces it with the one wanted. The buffer size on the next line depends on it.
    image.format = PNG_FORMAT_GRAY;
    pixels->resize(PNG_IMAGE_SIZE(image));
    *width = int(image.width);
    *height = int(image.height);
    return png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
}

// The counterpart of ReadGray. The pixels must hold at least width * height bytes, since a row
// stride of 0 tells libpng that the rows are packed.
bool WriteGray(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_GRAY;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

TEST(BarcodeImage, EveryWritableSymbologyDecodesToItsTextAndName) {
    vxtest::TempDir dir("img");
    // Ties the samples to the writer: a symbology added to the writer without a sample fails here
    // and does not go untested.
    ASSERT_EQ(vximaging::WritableSymbologies().size(), std::size(kSamples));
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.symbology);
        // Each sample overwrites the same file, so a picture is decoded before the next is drawn.
        const std::string path = dir.path() + "/label.png";
        std::string error;
        ASSERT_TRUE(vximaging::WriteLabelImage({{s.symbology, s.text}}, path, &error)) << error;
        auto found = vximaging::DecodeImageFile(path, &error);
        ASSERT_EQ(found.size(), 1u) << error;
        ASSERT_FALSE(found[0].symbologies.empty());
        // The decoder may give several names for one code; the one it was drawn with has to come
        // first.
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
    // Sorted because order is not the point here; the next test checks it.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
}

// Every code a picture holds is read on its own, in reading order: all the
// samples drawn on one label, and codes drawn apart then pasted side by side
// on one canvas (the decoder alone reads a Data Matrix or an Aztec code only
// once a picture, and not at all beside other codes).
TEST(BarcodeImage, EveryCodeOfAPictureIsRead) {
    vxtest::TempDir dir("img");
    std::vector<vximaging::Label> labels;
    for (const Sample& s : kSamples) labels.push_back({s.symbology, s.text});
    const std::string all = dir.path() + "/all.png";
    ASSERT_TRUE(vximaging::WriteLabelImage(labels, all));
    std::string error;
    auto found = vximaging::DecodeImageFile(all, &error);
    // Guards the loop below, which pairs found[i] with kSamples[i] and so also proves that codes
    // come back in the order they were drawn.
    ASSERT_EQ(found.size(), std::size(kSamples)) << error;
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(kSamples[i].symbology);
        EXPECT_EQ(found[i].symbologies.front(), kSamples[i].symbology);
        EXPECT_EQ(vxsim::ToUtf8(found[i].text), kSamples[i].text);
    }

    // Two pictures drawn apart, pasted left and right with a 20-pixel gap.
    const std::string a = dir.path() + "/a.png", b = dir.path() + "/b.png";
    ASSERT_TRUE(vximaging::WriteLabelImage({{"DATA_MATRIX", "left"}}, a));
    ASSERT_TRUE(vximaging::WriteLabelImage({{"AZTEC", "right"}}, b));
    std::vector<uint8_t> left, right;
    int lw = 0, lh = 0, rw = 0, rh = 0;
    ASSERT_TRUE(ReadGray(a, &left, &lw, &lh));
    ASSERT_TRUE(ReadGray(b, &right, &rw, &rh));
    // Two quiet zones of 40 would put 80 pixels between the codes; sliding the right picture 60 to
    // the left leaves 20. Pictures 200 and 180 wide give a canvas of 320, with the right one
    // starting at column 140.
    const int width = lw + rw - 60, height = std::max(lh, rh);  // quiet zones of 40 overlap
    // Starts all white, so the rows below the shorter picture stay blank. The cast makes the
    // product a size_t.
    std::vector<uint8_t> canvas(size_t(width) * height, 0xFF);
    for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x) canvas[size_t(y) * width + x] = left[size_t(y) * lw + x];
    // The right picture is combined with AND: white (0xFF) keeps what is there and black (0) wins.
    // Its white margin covers the last 20 columns of the left code, which plain assignment would
    // erase.
    for (int y = 0; y < rh; ++y)
        for (int x = 0; x < rw; ++x)
            canvas[size_t(y) * width + lw - 60 + x] &= right[size_t(y) * rw + x];
    const std::string pasted = dir.path() + "/pasted.png";
    ASSERT_TRUE(WriteGray(pasted, canvas, width, height));
    found = vximaging::DecodeImageFile(pasted, &error);
    ASSERT_EQ(found.size(), 2u) << error;
    // The format name is the decoder's own spelling, "DataMatrix", not the writer's "DATA_MATRIX".
    // The left code must come first.
    EXPECT_EQ(found[0].format + " " + vxsim::ToUtf8(found[0].text), "DataMatrix left");
    EXPECT_EQ(found[1].format + " " + vxsim::ToUtf8(found[1].text), "Aztec right");
}

// Label text is UTF-8: the symbologies that carry any text draw it as such,
// Data Matrix Latin-1; what a symbology cannot carry is refused by name.
TEST(BarcodeImage, LabelTextIsUtf8WhereTheSymbologyCarriesIt) {
    vxtest::TempDir dir("img");
    // The cases sit on the limits of the character sets. U+00E9 fits Latin-1, which ends at
    // U+00FF, but not ASCII, which ends at U+007F, so Data Matrix draws it and Code 128 refuses
    // it. The euro sign, U+20AC, is past both.
    const struct {
        const char* symbology;
        const char* text;
        const char* refusal;  // nullptr: drawn and read back
    } cases[] = {
        {"QR", "caf\u00e9 \u20ac", nullptr},
        {"AZTEC", "Gr\u00fc\u00dfe \U0001F600", nullptr},
        {"PDF417", "\u20ac", nullptr},
        {"DATA_MATRIX", "caf\u00e9", nullptr},
        {"DATA_MATRIX", "\u20ac", "DATA_MATRIX cannot carry '\u20ac': it holds Latin-1"},
        {"CODE128", "caf\u00e9", "CODE128 cannot carry '\u00e9': it holds ASCII"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbology) + " " + c.text);
        const std::string path = dir.path() + "/utf8.png";
        std::string error;
        const bool drawn = vximaging::WriteLabelImage({{c.symbology, c.text}}, path, &error);
        if (c.refusal) {
            EXPECT_FALSE(drawn);
            // Searching backwards from position 0 can match only at the start, so the message must
            // begin with the refusal but may go on after it.
            EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << error;
            continue;
        }
        ASSERT_TRUE(drawn) << error;
        auto found = vximaging::DecodeImageFile(path, &error);
        ASSERT_EQ(found.size(), 1u) << error;
        // Compared as UTF-8 bytes, so an accent lost or changed on the way through the picture
        // shows up.
        EXPECT_EQ(vxsim::ToUtf8(found[0].text), c.text);
    }
}

TEST(BarcodeImage, BrokenFilesGiveNothingAndSayWhy) {
    vxtest::TempDir dir("img");
    const std::string good = dir.path() + "/good.png";
    ASSERT_TRUE(vximaging::WriteLabelImage({{"QR", "x"}}, good));
    // The bytes of a good picture, cut short below. The first 33 are the 8-byte PNG signature and
    // the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4 checksum): the size is declared but no
    // pixels follow.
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
        // Declared inside the loop, so a message left by an earlier case cannot pass for this
        // one's.
        std::string error;
        EXPECT_TRUE(vximaging::DecodeImageFile(path, &error).empty());
        EXPECT_FALSE(error.empty());
    }
    // A file that does not exist must be reported in the same way as a damaged one.
    std::string error;
    EXPECT_TRUE(vximaging::DecodeImageFile(dir.path() + "/missing.png", &error).empty());
    EXPECT_FALSE(error.empty());
}

// Three kinds of refusal: a symbology the writer does not know, which the message must name, a
// text the symbology cannot hold, and an empty list of labels.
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
