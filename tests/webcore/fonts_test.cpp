// Baked text faces: what the web build ships instead of TrueType files. A damaged face or
// font file must leave text undrawn with a log line, never crash or half-fill the atlas.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/log.h"
#include "platform/gl/atlas.h"
#include "platform/gl/font_atlas.h"
#include "platform/gl/renderer.h"
#include "platform/web/shared/font_pack.h"

namespace {

using engine::LogCapture;
using platform::gl::Atlas;
using platform::gl::FontAtlas;

const std::string kRegular = platform::gl::RendererOptions{}.fontPath;

class BakedFace : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kRegular)) GTEST_SKIP() << kRegular << " is not installed (fonts-dejavu-core)";
        face_ = FontAtlas::Bake(kRegular, 24.f);
        ASSERT_FALSE(face_.empty());
    }
    std::vector<unsigned char> face_;
};

TEST_F(BakedFace, ProvidedFaceStandsInForTheFontFile) {
    Atlas fromFile(1024), fromFace(1024);
    FontAtlas direct, provided;
    ASSERT_TRUE(direct.Load(kRegular, fromFile, 24.f));

    const std::string missing = "/nonexistent/heptad/font.ttf";
    FontAtlas::ProvideBaked(missing, face_);
    ASSERT_TRUE(provided.Load(missing, fromFace, 48.f)) << "the baked size wins over the one asked";
    EXPECT_EQ(provided.BakedPixels(), 24.f);
    EXPECT_EQ(provided.Ascent(), direct.Ascent());
    EXPECT_EQ(provided.Descent(), direct.Descent());
    for (std::uint32_t cp : {'A', 'g', '7', ' ', '?'}) {
        SCOPED_TRACE(static_cast<char>(cp));
        EXPECT_EQ(provided.Get(cp).advance, direct.Get(cp).advance);
        EXPECT_EQ(provided.Get(cp).xoff, direct.Get(cp).xoff);
        EXPECT_EQ(provided.Get(cp).region.w, direct.Get(cp).region.w);
    }
    EXPECT_EQ(provided.Kern('A', 'V'), direct.Kern('A', 'V'));
    EXPECT_NE(direct.Kern('A', 'V'), 0.f) << "DejaVu kerns this pair; the baked face must keep it";
    EXPECT_EQ(fromFace.Image().rgba, fromFile.Image().rgba) << "the same distance fields in the same places";

    FontAtlas::ProvideBaked(missing, {});
    LogCapture log;
    FontAtlas withdrawn;
    EXPECT_FALSE(withdrawn.Load(missing, fromFace));
    EXPECT_TRUE(log.Contains("cannot read the font"));
}

TEST_F(BakedFace, DamagedFacesAreRefusedWithoutTouchingTheAtlas) {
    std::vector<std::pair<const char*, std::vector<unsigned char>>> cases;
    auto cut = [&](std::size_t n) { return std::vector<unsigned char>(face_.begin(), face_.begin() + static_cast<std::ptrdiff_t>(n)); };
    cases.emplace_back("empty", std::vector<unsigned char>{});
    cases.emplace_back("header only", cut(16));
    cases.emplace_back("cut in the glyphs", cut(face_.size() / 2));
    cases.emplace_back("cut in the kerning", cut(face_.size() - 3));
    auto trailing = face_;
    trailing.push_back(0);
    cases.emplace_back("trailing bytes", trailing);
    auto magic = face_;
    magic[0] = 'X';
    cases.emplace_back("wrong magic", magic);
    auto huge = face_;
    // The first glyph's width (after magic, three floats and advance, xoff, yoff).
    huge[4 + 12 + 4 + 4] = 0xff;
    huge[4 + 12 + 4 + 5] = 0xff;
    cases.emplace_back("a glyph wider than any atlas", huge);

    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Atlas atlas(1024);
        FontAtlas font;
        LogCapture log;
        EXPECT_FALSE(font.LoadBaked(bytes, atlas, "test face"));
        EXPECT_FALSE(font.Loaded());
        EXPECT_FALSE(atlas.Dirty()) << "nothing was added";
        EXPECT_EQ(log.Count("'test face' is damaged"), 1);
    }
}

TEST(FontPack, FacesComeBackAndDamageIsReported) {
    const std::vector<std::vector<unsigned char>> faces{{1, 2, 3}, {}, std::vector<unsigned char>(300, 7)};
    const auto file = platform::web::PackFaces(faces);
    const auto back = platform::web::UnpackFaces(file);
    ASSERT_EQ(back.size(), faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i)
        EXPECT_EQ(std::vector<unsigned char>(back[i].begin(), back[i].end()), faces[i]);

    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } damaged[] = {
        {"no magic", {}},
        {"wrong magic", {'H', 'P', 'F', '2', 0, 0, 0, 0}},
        {"cut in a length", {'H', 'P', 'F', '1', 3, 0}},
        {"length past the end", {'H', 'P', 'F', '1', 5, 0, 0, 0, 1, 2}},
        {"length near 4 GB", {'H', 'P', 'F', '1', 0xff, 0xff, 0xff, 0xff, 1}},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        LogCapture log;
        EXPECT_TRUE(platform::web::UnpackFaces(d.bytes).empty());
        EXPECT_EQ(log.Count("damaged"), 1);
    }
}

}  // namespace
