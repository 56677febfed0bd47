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

const FormatInfo* FindWritable(const std::string& symbology) {
    for (const FormatInfo& info : Formats())
        if (info.writable && info.symbologies.front() == symbology) return &info;
    return nullptr;
}

void SetError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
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
        ZXing::ImageView view(gray.data(), int(image.width), int(image.height),
                              ZXing::ImageFormat::Lum);
        ZXing::DecodeHints hints;
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        // A Codabar read keeps its start and stop characters, as printed.
        hints.setReturnCodabarStartEnd(true);
        for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
            if (!result.isValid()) continue;
            const FormatInfo* info = FindFormat(result.format());
            DecodedBarcode barcode;
            barcode.format = ZXing::ToString(result.format());
            if (info) {
                barcode.symbologies = info->symbologies;
                barcode.linear = info->linear;
            }
            barcode.text = vxsim::ToUtf16(result.text());
            found.push_back(std::move(barcode));
        }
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
            ZXing::MultiFormatWriter writer(info->format);
            writer.setMargin(0);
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
