// Draws the web game's home-screen icons: the top dice (the seven, the game's namesake) on the
// game's background colour, full bleed so the same image also serves as a maskable icon (the
// launcher may cut it to a circle: the dice stays inside the central safe zone).
//   usage: heptad_icon --out DIR [--sizes 192,512]
// Writes DIR/icon-<size>.png for each size. Exits 2 on bad arguments, 1 when a file cannot be
// written.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <zlib.h>

#include "platform/gl/pixels.h"
#include "platform/gl/sprite_art.h"

namespace {

using platform::gl::Pixels;

// The camera's clear colour (0.1, 0.1, 0.12): the page, the manifest and the icon all match it,
// so the splash screen, the letterbox bars and the icon read as one surface.
constexpr std::uint8_t kBackground[3] = {26, 26, 31};
// The dice's side as a share of the icon's. A maskable icon may be cut to a circle of 80 % of
// the side; a square of 0.54 has its corners at 0.38 from the centre, inside that circle.
constexpr float kDiceShare = 0.54f;
// Sizes above this are a typo, not an icon (and would allocate gigabytes).
constexpr int kMaxSize = 4096;

// Straight RGBA: the background is opaque, so composing the premultiplied sprite over it gives
// alpha 255 everywhere and the colour needs no un-premultiplying.
Pixels DrawIcon(int size) {
    Pixels icon;
    icon.Resize(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint8_t* px = icon.At(x, y);
            px[0] = kBackground[0];
            px[1] = kBackground[1];
            px[2] = kBackground[2];
            px[3] = 255;
        }
    const int side = std::max(1, static_cast<int>(static_cast<float>(size) * kDiceShare + 0.5f));
    Pixels dice;
    platform::gl::RasterizeSprite("dice 7", side, side, dice);
    const int at = (size - side) / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::uint8_t* s = dice.At(x, y);
            std::uint8_t* d = icon.At(at + x, at + y);
            const int keep = 255 - s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>(std::min(255, s[c] + (d[c] * keep + 127) / 255));
        }
    return icon;
}

// --- Indexed PNG --------------------------------------------------------------------------
// The icons are opaque with a few hundred colours at most (flat faces, anti-aliased edges), so
// a palette with one byte a pixel is far smaller than RGBA. The rarest colours (edge pixels)
// are folded into their nearest neighbour, the least visible merge first: down to 256 entries
// whatever it costs, and further while no pixel moves more than kMaxChannelError levels in any
// channel (no one sees that on an anti-aliased edge; the 512 icon keeps 60 of its 370 colours
// and its file is a quarter smaller than with 256). The flat colours keep their exact values.
constexpr int kMaxChannelError = 4;

using Rgb = std::array<std::uint8_t, 3>;

// Squared distance weighted by how strongly the eye sees each channel (green most, blue least).
int Distance(const Rgb& a, const Rgb& b) {
    const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

struct Cluster {
    Rgb colour{};  // the colour every member is drawn with: the most common member's
    long count = 0;
    std::vector<std::pair<Rgb, long>> members;
};

// The error added by drawing `from`'s members with `into`'s colour.
long MergeCost(const Cluster& into, const Cluster& from) {
    long cost = 0;
    for (const auto& [c, n] : from.members) cost += n * (Distance(c, into.colour) - Distance(c, from.colour));
    return cost;
}

// How far the merge moves `from`'s members in the channel that moves most.
int MergeChannelError(const Cluster& into, const Cluster& from) {
    int worst = 0;
    for (const auto& member : from.members)
        for (int c = 0; c < 3; ++c)
            worst = std::max(
                worst, std::abs(member.first[static_cast<std::size_t>(c)] - into.colour[static_cast<std::size_t>(c)]));
    return worst;
}

struct Indexed {
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> index;  // one entry a pixel, rows from the top
};

Indexed Quantise(const Pixels& image, std::size_t maxColours, int maxChannelError) {
    std::map<Rgb, long> counts;
    const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = image.rgba.data() + i * 4;
        ++counts[Rgb{p[0], p[1], p[2]}];
    }
    std::vector<Cluster> clusters;
    clusters.reserve(counts.size());
    for (const auto& [c, n] : counts) clusters.push_back(Cluster{c, n, {{c, n}}});
    // Greedy: merge the pair whose merge is least visible, the smaller into the larger.
    while (clusters.size() > 1) {
        long best = std::numeric_limits<long>::max();
        std::size_t into = 0, from = 1;
        for (std::size_t a = 0; a < clusters.size(); ++a)
            for (std::size_t b = a + 1; b < clusters.size(); ++b) {
                const bool aBigger = clusters[a].count >= clusters[b].count;
                const std::size_t i = aBigger ? a : b, f = aBigger ? b : a;
                const long cost = MergeCost(clusters[i], clusters[f]);
                if (cost < best) best = cost, into = i, from = f;
            }
        if (clusters.size() <= maxColours && MergeChannelError(clusters[into], clusters[from]) > maxChannelError) break;
        Cluster& target = clusters[into];
        target.count += clusters[from].count;
        target.members.insert(target.members.end(), clusters[from].members.begin(), clusters[from].members.end());
        clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(from));
    }
    // Commonest first: the background is entry 0.
    std::stable_sort(clusters.begin(), clusters.end(),
                     [](const Cluster& a, const Cluster& b) { return a.count > b.count; });
    Indexed out;
    std::map<Rgb, std::uint8_t> entry;
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        out.palette.push_back(clusters[k].colour);
        for (const auto& member : clusters[k].members) entry[member.first] = static_cast<std::uint8_t>(k);
    }
    out.index.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = image.rgba.data() + i * 4;
        out.index[i] = entry[Rgb{p[0], p[1], p[2]}];
    }
    return out;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char type[5], const std::vector<std::uint8_t>& body) {
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    PutU32(out, static_cast<std::uint32_t>(crc));
}

// The rows with one PNG filter applied to every row (one byte a pixel, so "left" is the previous
// index).
std::vector<std::uint8_t> FilterRows(const Indexed& image, int width, int height, int filter) {
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(height) * static_cast<std::size_t>(width + 1));
    const auto at = [&](int x, int y) -> int {
        if (x < 0 || y < 0) return 0;
        return image.index[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    };
    for (int y = 0; y < height; ++y) {
        raw.push_back(static_cast<std::uint8_t>(filter));
        for (int x = 0; x < width; ++x) {
            const int v = at(x, y), a = at(x - 1, y), b = at(x, y - 1);
            const int predicted = filter == 1 ? a : filter == 2 ? b : 0;
            raw.push_back(static_cast<std::uint8_t>(v - predicted));
        }
    }
    return raw;
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw, int strategy) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, strategy) != Z_OK) return {};
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(raw.size())));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return {};
    return out;
}

// An 8-bit palette PNG of the opaque image, the smallest of a few filter and deflate choices.
// `colours` gets the palette's size.
bool WriteIndexedPng(const std::string& path, const Pixels& image, std::size_t& colours) {
    const Indexed indexed = Quantise(image, 256, kMaxChannelError);
    colours = indexed.palette.size();
    std::vector<std::uint8_t> idat;
    for (const int filter : {0, 1, 2})
        for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED}) {
            std::vector<std::uint8_t> packed =
                Deflate(FilterRows(indexed, image.width, image.height, filter), strategy);
            if (!packed.empty() && (idat.empty() || packed.size() < idat.size())) idat = std::move(packed);
        }
    if (idat.empty()) return false;

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(image.width));
    PutU32(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter choice, not interlaced
    PutChunk(png, "IHDR", header);
    std::vector<std::uint8_t> palette;
    for (const Rgb& c : indexed.palette) palette.insert(palette.end(), c.begin(), c.end());
    PutChunk(png, "PLTE", palette);
    PutChunk(png, "IDAT", idat);
    PutChunk(png, "IEND", {});

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    file.close();
    return static_cast<bool>(file);
}

bool ParseSizes(std::string_view text, std::vector<int>& sizes) {
    sizes.clear();
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        int value = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (ec != std::errc{} || end != item.data() + item.size() || value < 16 || value > kMaxSize) return false;
        sizes.push_back(value);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (text.empty()) return false;  // a trailing comma
    }
    return !sizes.empty();
}

int Usage(const char* why) {
    std::fprintf(stderr, "heptad_icon: %s\nusage: heptad_icon --out DIR [--sizes 192,512]\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    std::vector<int> sizes{192, 512};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--out" || arg == "--sizes") && i + 1 >= argc) return Usage("a value is missing after an option");
        if (arg == "--out") {
            out = argv[++i];
        } else if (arg == "--sizes") {
            if (!ParseSizes(argv[++i], sizes)) return Usage("--sizes takes a comma-separated list of 16 to 4096");
        } else if (arg == "--help" || arg == "-h") {
            std::printf("usage: heptad_icon --out DIR [--sizes 192,512]\n");
            return 0;
        } else {
            return Usage((std::string("unknown argument ") + std::string(arg)).c_str());
        }
    }
    if (out.empty()) return Usage("--out DIR is required");

    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    for (const int size : sizes) {
        const std::filesystem::path file = out / ("icon-" + std::to_string(size) + ".png");
        std::size_t colours = 0;
        if (!WriteIndexedPng(file.string(), DrawIcon(size), colours)) {
            std::fprintf(stderr, "heptad_icon: cannot write %s\n", file.string().c_str());
            return 1;
        }
        std::printf("heptad_icon: wrote %s (%zu colours)\n", file.string().c_str(), colours);
    }
    return 0;
}
