// Decoding with ZXing-C++ over images loaded by libpng, and label drawing
// with ZXing's writer.
#define ZX_USE_UTF8 1
#include "barcode_image.h"

#include <png.h>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>

#include "platform/control.h"

namespace vximaging {
namespace {

struct FormatInfo {
    ZXing::BarcodeFormat format;
    std::vector<std::string> symbologies;
    bool linear;
    bool writable;
    int width;  // drawing size of one label, in pixels before the quiet zone
    int height;
};

const std::vector<FormatInfo>& Formats() {
    using F = ZXing::BarcodeFormat;
    static const std::vector<FormatInfo> formats = {
        {F::Aztec, {"AZTEC"}, false, true, 200, 200},
        {F::Codabar, {"CODABAR"}, true, true, 300, 100},
        {F::Code39, {"CODE39"}, true, true, 400, 100},
        {F::Code93, {"CODE93"}, true, true, 400, 100},
        {F::Code128, {"CODE128", "GS1_128", "EAN128"}, true, true, 400, 100},
        {F::DataBar,
         {"GS1_DATABAR14", "RSS14", "GS1_DATABAR_OMNIDIRECTIONAL", "RSS"},
         true,
         false,
         0,
         0},
        {F::DataBarExpanded, {"GS1_DATABAR_EXPANDED", "RSSEXPANDED"}, true, false, 0, 0},
        {F::DataMatrix, {"DATA_MATRIX"}, false, true, 200, 200},
        {F::EAN8, {"EAN8"}, true, true, 300, 100},
        {F::EAN13, {"EAN13"}, true, true, 300, 100},
        {F::ITF, {"INTERLEAVED2OF5"}, true, true, 400, 100},
        {F::MaxiCode, {"MAXICODE"}, false, false, 0, 0},
        {F::PDF417, {"PDF417"}, false, true, 400, 150},
        {F::QRCode, {"QR"}, false, true, 200, 200},
        {F::UPCA, {"UPCA"}, true, true, 300, 100},
        {F::UPCE, {"UPCE0"}, true, true, 300, 100},
        {F::MicroQRCode, {"MICRO_QR"}, false, false, 0, 0},
    };
    return formats;
}

const FormatInfo* FindFormat(ZXing::BarcodeFormat format) {
    for (const FormatInfo& info : Formats())
        if (info.format == format) return &info;
    return nullptr;
}

// The text a drawn code can carry: QR, Aztec and PDF417 any text (as UTF-8,
// announced by an ECI), Data Matrix Latin-1 (its upper shift; the writer has
// no ECI for it), the one-row codes ASCII at most (their own rules then apply).
enum class TextRange { Any, Latin1, Ascii };

TextRange RangeOf(ZXing::BarcodeFormat format) {
    using F = ZXing::BarcodeFormat;
    if (format == F::QRCode || format == F::Aztec || format == F::PDF417) return TextRange::Any;
    return format == F::DataMatrix ? TextRange::Latin1 : TextRange::Ascii;
}

// Empty when the symbology can carry the text, else why not.
std::string TextRefusal(const std::string& symbology, ZXing::BarcodeFormat format,
                        const std::string& text) {
    const TextRange range = RangeOf(format);
    if (range == TextRange::Any) return "";
    const char32_t limit = range == TextRange::Latin1 ? 0xFF : 0x7F;
    const std::u16string wide = vxsim::ToUtf16(text);
    for (size_t i = 0; i < wide.size(); ++i) {
        const bool pair = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size();
        if (wide[i] <= limit) continue;
        return symbology + " cannot carry '" + vxsim::ToUtf8(wide.substr(i, pair ? 2 : 1)) +
               "': it holds " + (range == TextRange::Latin1 ? "Latin-1" : "ASCII") +
               " text only (QR, AZTEC and PDF417 hold any text)";
    }
    return "";
}

const FormatInfo* FindWritable(const std::string& symbology) {
    for (const FormatInfo& info : Formats())
        if (info.writable && info.symbologies.front() == symbology) return &info;
    return nullptr;
}

void SetError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

struct Box {
    int left, top, right, bottom;  // pixels, right and bottom excluded
};

// The islands of ink on a page: dark pixels gathered on a grid of cells,
// cells within a quiet gap of each other joined. Each island is one code (or
// a few close together); the decoder reads some symbologies (Data Matrix,
// Aztec) only once per picture, or not at all beside other codes, so every
// island is decoded again on its own.
std::vector<Box> InkIslands(const std::vector<uint8_t>& gray, int width, int height) {
    constexpr int kCell = 4;  // pixels a side
    constexpr int kGap = 4;   // cells: a white band narrower than 16 pixels joins
    const int cols = (width + kCell - 1) / kCell, rows = (height + kCell - 1) / kCell;
    std::vector<uint8_t> ink(size_t(cols) * rows, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (gray[size_t(y) * width + x] < 128) ink[size_t(y / kCell) * cols + x / kCell] = 1;
    std::vector<int> island(ink.size(), -1);
    std::vector<Box> boxes;
    std::vector<int> stack;
    for (int start = 0; start < int(ink.size()); ++start) {
        if (!ink[start] || island[start] >= 0) continue;
        const int id = int(boxes.size());
        Box box{start % cols, start / cols, start % cols + 1, start / cols + 1};
        island[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            const int cx = cell % cols, cy = cell / cols;
            box = {std::min(box.left, cx), std::min(box.top, cy), std::max(box.right, cx + 1),
                   std::max(box.bottom, cy + 1)};
            for (int y = std::max(0, cy - kGap); y <= std::min(rows - 1, cy + kGap); ++y)
                for (int x = std::max(0, cx - kGap); x <= std::min(cols - 1, cx + kGap); ++x) {
                    const int next = y * cols + x;
                    if (ink[next] && island[next] < 0) {
                        island[next] = id;
                        stack.push_back(next);
                    }
                }
        }
        boxes.push_back(box);
    }
    for (Box& b : boxes)
        b = {b.left * kCell, b.top * kCell, std::min(width, b.right * kCell),
             std::min(height, b.bottom * kCell)};
    return boxes;
}

struct Found {
    DecodedBarcode barcode;
    int x, y;    // the centre of the code on the page
    int island;  // the island holding the centre, -1 none
};

// Decodes a page or an island (placed at offsetX, offsetY on the page) and
// adds the codes not found before: the same format and text in the same
// island is one code, found on the page and again on its own.
void Collect(const std::vector<uint8_t>& pixels, int width, int height, int offsetX, int offsetY,
             const std::vector<Box>& islands, std::vector<Found>* found) {
    ZXing::ImageView view(pixels.data(), width, height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // A Codabar read keeps its start and stop characters, as printed.
    hints.setReturnCodabarStartEnd(true);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid()) continue;
        const ZXing::Position& p = result.position();
        const int x = offsetX + (p[0].x + p[1].x + p[2].x + p[3].x) / 4;
        const int y = offsetY + (p[0].y + p[1].y + p[2].y + p[3].y) / 4;
        DecodedBarcode barcode;
        barcode.format = ZXing::ToString(result.format());
        if (const FormatInfo* info = FindFormat(result.format())) {
            barcode.symbologies = info->symbologies;
            barcode.linear = info->linear;
        }
        barcode.text = vxsim::ToUtf16(result.text());
        int island = -1;
        for (size_t i = 0; i < islands.size() && island < 0; ++i)
            if (x >= islands[i].left && x < islands[i].right && y >= islands[i].top &&
                y < islands[i].bottom)
                island = int(i);
        bool seen = false;
        for (const Found& f : *found)
            seen = seen || (f.island == island && f.barcode.format == barcode.format &&
                            f.barcode.text == barcode.text);
        if (!seen) found->push_back({std::move(barcode), x, y, island});
    }
}

// Every code on the page: the whole page, then each island of ink on its own
// with a white margin; in reading order.
std::vector<DecodedBarcode> DecodeGray(const std::vector<uint8_t>& gray, int width, int height) {
    std::vector<Found> found;
    const std::vector<Box> islands = InkIslands(gray, width, height);
    Collect(gray, width, height, 0, 0, islands, &found);
    if (islands.size() > 1) {
        constexpr int kMargin = 16;
        for (const Box& b : islands) {
            const int w = b.right - b.left + 2 * kMargin, h = b.bottom - b.top + 2 * kMargin;
            if (w < 2 * kMargin + 8 || h < 2 * kMargin + 8) continue;  // specks
            std::vector<uint8_t> crop(size_t(w) * h, 0xFF);
            for (int y = b.top; y < b.bottom; ++y)
                std::copy(gray.begin() + size_t(y) * width + b.left,
                          gray.begin() + size_t(y) * width + b.right,
                          crop.begin() + size_t(y - b.top + kMargin) * w + kMargin);
            Collect(crop, w, h, b.left - kMargin, b.top - kMargin, islands, &found);
        }
    }
    // Reading order: rows of islands whose heights overlap, top to bottom,
    // each left to right.
    std::vector<std::pair<int, int>> rows;  // top, bottom
    for (const Box& b : islands) rows.push_back({b.top, b.bottom});
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& r : rows) {
        if (!merged.empty() && r.first < merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    auto rowOf = [&](int y) {
        int row = 0;
        while (row < int(merged.size()) && y >= merged[row].second) ++row;
        return row;
    };
    std::stable_sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
        const int ra = rowOf(a.y), rb = rowOf(b.y);
        return ra != rb ? ra < rb : a.x < b.x;
    });
    std::vector<DecodedBarcode> barcodes;
    for (Found& f : found) barcodes.push_back(std::move(f.barcode));
    return barcodes;
}

}  // namespace

std::vector<DecodedBarcode> DecodeImageFile(const std::string& path, std::string* error) {
    std::vector<DecodedBarcode> found;
    // libpng opens a folder and then fails to read it; say what it is.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        SetError(error, path + ": a folder, not a picture");
        return found;
    }
    if (!std::filesystem::exists(path, ec)) {
        SetError(error, path + ": no such file");
        return found;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        SetError(error, path + ": not a readable PNG image (" + image.message + ")");
        png_image_free(&image);
        return found;
    }
    image.format = PNG_FORMAT_GRAY;
    // Huge dimensions in a corrupt header must not become a huge allocation.
    const uint64_t pixels = uint64_t(image.width) * image.height;
    if (image.width == 0 || image.height == 0 || pixels > (uint64_t(1) << 26)) {
        SetError(error, path + ": image size out of range");
        png_image_free(&image);
        return found;
    }
    std::vector<uint8_t> gray(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr)) {
        SetError(error, path + ": corrupt PNG image (" + image.message + ")");
        png_image_free(&image);
        return found;
    }
    try {
        found = DecodeGray(gray, int(image.width), int(image.height));
    } catch (const std::exception& e) {
        SetError(error, path + ": decoding failed (" + e.what() + ")");
        found.clear();
    }
    return found;
}

std::vector<std::string> WritableSymbologies() {
    std::vector<std::string> names;
    for (const FormatInfo& info : Formats())
        if (info.writable) names.push_back(info.symbologies.front());
    return names;
}

bool WriteLabelImage(const std::vector<Label>& labels, const std::string& path,
                     std::string* error) {
    if (labels.empty()) {
        SetError(error, "no label to draw");
        return false;
    }
    const int quiet = 40;
    std::vector<ZXing::Matrix<uint8_t>> drawn;
    try {
        for (const Label& label : labels) {
            const FormatInfo* info = FindWritable(label.symbology);
            if (!info) {
                SetError(error, "cannot draw symbology '" + label.symbology + "'");
                return false;
            }
            const std::string refusal = TextRefusal(label.symbology, info->format, label.text);
            if (!refusal.empty()) {
                SetError(error, refusal);
                return false;
            }
            ZXing::MultiFormatWriter writer(info->format);
            writer.setMargin(0);
            if (RangeOf(info->format) == TextRange::Any)
                writer.setEncoding(ZXing::CharacterSet::UTF8);
            ZXing::BitMatrix bits = writer.encode(label.text, info->width, info->height);
            drawn.push_back(ZXing::ToMatrix<uint8_t>(bits));
        }
    } catch (const std::exception& e) {
        SetError(error, "cannot draw '" + labels[drawn.size()].text + "' as " +
                            labels[drawn.size()].symbology + ": " + e.what());
        return false;
    }
    int width = 0, height = quiet;
    for (const auto& m : drawn) {
        width = std::max(width, m.width());
        height += m.height() + quiet;
    }
    width += 2 * quiet;
    std::vector<uint8_t> page(size_t(width) * height, 0xFF);
    int top = quiet;
    for (const auto& m : drawn) {
        for (int y = 0; y < m.height(); ++y)
            for (int x = 0; x < m.width(); ++x)
                page[size_t(top + y) * width + quiet + x] = m.get(x, y);
        top += m.height() + quiet;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_GRAY;
    if (!png_image_write_to_file(&image, path.c_str(), 0, page.data(), 0, nullptr)) {
        SetError(error, path + ": cannot write the image (" + image.message + ")");
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace vximaging
