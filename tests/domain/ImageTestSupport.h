/*
 * Builds small test pictures, moves them to and from files and command-line codec tools, and
 * measures how far two sets of samples differ. fill_scene writes a repeatable picture into an
 * image that a holder owns, pixels_of strips its stride padding, and make_ppm puts a header before
 * the result so that a tool can read it. On the way back run_capture or read_file delivers the
 * bytes, parse_pnm checks and unpacks them, and psnr compares them with pixels_of by index, since
 * both are tightly packed rows.
 */
#pragma once
// Helpers of the image tests: an owning image holder, synthetic pictures, fixture files, PNM
// parsing, the command-line codec tools and PSNR.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "domain/Image.h"
#include "domain/ImageFunc.h"

namespace imgtest {

// An image that is finished when the holder goes.
struct Image {
    QV_Image img;
    // A first init without a size gives the destructor an initialised struct to finish even if
    // reset is not called.
    Image() { qv_image_init_real(&img, nullptr, 0, nullptr, 1); }
    Image(int width, int height, QV_ImageColorModel model) : Image() { reset(width, height, model); }
    ~Image() { qv_image_finish(&img); }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    // The channel count comes from the model, so size and model cannot disagree.
    QV_Status reset(int width, int height, QV_ImageColorModel model) {
        QV_ImageSize size;
        qv_image_size_init(&size, width, height, qv_colormodel_num_channels(model));
        return qv_image_init_real(&img, &size, model, nullptr, 0);
    }
    // Lets a holder go straight into the C calls as &holder; the address of the holder itself
    // takes std::addressof.
    QV_Image *operator&() { return &img; }
    QV_Image *operator->() { return &img; }
};

// A deterministic picture with gradients and edges: channel c of pixel (x, y).
inline unsigned char scene_value(int x, int y, int c) {
    const int v = c == 0 ? x * 5 + y : c == 1 ? y * 4 + 40 : (x * y) / 3 + 90;
    // Tiles of 9 by 7 pixels, with every fourth diagonal inverted, give hard edges: channel 0 of
    // (10, 0) is 50, while (2, 3) lies in tile 0 and turns 13 into 242.
    return static_cast<unsigned char>(((x / 9 + y / 7) % 4 == 0) ? 255 - (v & 0xFF) : v & 0xFF);
}

// Fills a packed image with the scene (every channel it has).
inline void fill_scene(QV_Image *img) {
    for (int y = 0; y < img->size.height; ++y)
        for (int x = 0; x < img->size.width; ++x)
            for (int c = 0; c < img->size.nchannels; ++c)
                qv_image_pixel(img, x, y)[c] = scene_value(x, y, c);
}

// Rows of a packed image without the stride padding.
inline std::vector<unsigned char> pixels_of(const QV_Image *img) {
    std::vector<unsigned char> out;
    const int row = img->size.width * img->size.nchannels;
    for (int y = 0; y < img->size.height; ++y) {
        const unsigned char *p = qv_image_row_begin_const(img, y);
        out.insert(out.end(), p, p + row);
    }
    return out;
}

inline std::string fixture(const std::string &name) {
    const char *root = std::getenv("QV_TEST_FIXTURES");
    return std::string(root != nullptr ? root : "tests/fixtures") + "/jpeg/" + name;
}

inline std::vector<unsigned char> read_file(const std::string &path) {
    std::vector<unsigned char> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    unsigned char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

inline bool write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed after a short write too, and because buffered
    // data may fail only when it is flushed there.
    return std::fclose(f) == 0 && ok;
}

inline std::string temp_path(const std::string &name) {
    return ::testing::TempDir() + "qv_image_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + name;
}

// Runs a shell command and collects its standard output; false when it fails.
inline bool run_capture(const std::string &command, std::vector<unsigned char> *out) {
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    unsigned char chunk[4096];
    size_t n;
    out->clear();
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out->insert(out->end(), chunk, chunk + n);
    // A non-zero exit status fails the call, but out still holds what was read before it.
    return pclose(pipe) == 0;
}

inline bool have_tool(const char *name) {
    std::vector<unsigned char> ignored;
    return run_capture(std::string("command -v ") + name + " >/dev/null 2>&1", &ignored);
}

struct Pnm {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> pixels;
};

// Binary PPM (P6) or PGM (P5) with maxval 255.
inline bool parse_pnm(const std::vector<unsigned char> &bytes, Pnm *pnm) {
    size_t pos = 0;
    // Skips white space and # comments up to the line end; the white space after the token stays
    // unread, which is why one more step follows the maxval.
    auto token = [&]() {
        std::string t;
        while (pos < bytes.size() && (std::isspace(bytes[pos]) || bytes[pos] == '#')) {
            if (bytes[pos] == '#')
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            else
                ++pos;
        }
        while (pos < bytes.size() && !std::isspace(bytes[pos])) t += static_cast<char>(bytes[pos++]);
        return t;
    };
    const std::string magic = token();
    if (magic != "P5" && magic != "P6") return false;
    pnm->channels = magic == "P6" ? 3 : 1;
    pnm->width = std::atoi(token().c_str());
    pnm->height = std::atoi(token().c_str());
    if (token() != "255") return false;
    ++pos;  // the single white space before the samples
    const size_t count = static_cast<size_t>(pnm->width) * pnm->height * pnm->channels;
    // The length must match exactly: a 2 by 2 P6 needs 12 bytes after the header, and one byte
    // more or less is refused.
    if (pos + count != bytes.size()) return false;
    pnm->pixels.assign(bytes.begin() + static_cast<long>(pos), bytes.end());
    return true;
}

inline std::vector<unsigned char> make_ppm(const QV_Image *rgb) {
    const std::string header = "P6\n" + std::to_string(rgb->size.width) + " " + std::to_string(rgb->size.height) +
                               "\n255\n";
    std::vector<unsigned char> out(header.begin(), header.end());
    const std::vector<unsigned char> px = pixels_of(rgb);
    out.insert(out.end(), px.begin(), px.end());
    return out;
}

inline double psnr(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    // Zero is the worst score, so a size mismatch fails a test that asks for a positive minimum.
    if (a.size() != b.size() || a.empty()) return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    // Identical data would divide by zero, so a finite 99 is returned for it. For scale, a
    // difference of 1 in every sample gives about 48.1 dB.
    if (sum == 0.0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

}  // namespace imgtest
