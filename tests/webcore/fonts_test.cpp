// Baked text faces: what the web build ships instead of TrueType files. A damaged face or
// font file must leave text undrawn with a log line, never crash or half-fill the atlas.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>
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

// Taken from the renderer's own default options, so these tests bake the same font file a renderer
// left at its defaults would name.
const std::string kRegular = platform::gl::RendererOptions{}.fontPath;

class BakedFace : public ::testing::Test {
protected:
    // A skip or a failed ASSERT here also keeps the test body from running, so each BakedFace test
    // may index and cut face_ without checking that it holds anything.
    void SetUp() override {
        if (!std::filesystem::exists(kRegular)) GTEST_SKIP() << kRegular << " is not installed (fonts-dejavu-core)";
        face_ = FontAtlas::Bake(kRegular, 24.f);
        ASSERT_FALSE(face_.empty());
    }
    // The regular font baked at 24 pixels. googletest builds a new fixture for each test; tests
    // that need damaged bytes change a copy.
    std::vector<unsigned char> face_;
};

// Loads one font twice, from its file and from a face registered under a path that does not exist,
// into two equal, empty atlases. Metrics, kerning and finally the whole image are compared, so the
// two routes must also place their glyphs in the same order.
TEST_F(BakedFace, ProvidedFaceStandsInForTheFontFile) {
    Atlas fromFile(1024), fromFace(1024);
    FontAtlas direct, provided;
    ASSERT_TRUE(direct.Load(kRegular, fromFile, 24.f));

    const std::string missing = "/nonexistent/heptad/font.ttf";
    // The registration is static: it is keyed by the path string and seen by FontAtlas objects
    // that had no part in it. It outlasts this block, which is why the test withdraws it further
    // down.
    FontAtlas::ProvideBaked(missing, face_);
    // The size asked is 48 while the face was baked at 24. The distance fields are already made,
    // so the request cannot change them and BakedPixels must answer 24.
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

    // An empty face withdraws the registration. The path then counts as an ordinary font file
    // again, and since no such file exists the load must fail.
    FontAtlas::ProvideBaked(missing, {});
    LogCapture log;
    FontAtlas withdrawn;
    EXPECT_FALSE(withdrawn.Load(missing, fromFace));
    EXPECT_TRUE(log.Contains("cannot read the font"));
}

// Each case breaks a good face in one way and loads it into a fresh atlas. Some of the damage sits
// at the very end, behind all the glyphs, yet the atlas must stay unchanged, so a loader has to
// check the whole face before it places the first glyph.
TEST_F(BakedFace, DamagedFacesAreRefusedWithoutTouchingTheAtlas) {
    std::vector<std::pair<const char*, std::vector<unsigned char>>> cases;
    auto cut = [&](std::size_t n) {
        return std::vector<unsigned char>(face_.begin(), face_.begin() + static_cast<std::ptrdiff_t>(n));
    };
    cases.emplace_back("empty", std::vector<unsigned char>{});
    // 16 bytes are the magic (4) and the three floats (12), so the cut falls exactly where the
    // first glyph would begin.
    cases.emplace_back("header only", cut(16));
    cases.emplace_back("cut in the glyphs", cut(face_.size() / 2));
    cases.emplace_back("cut in the kerning", cut(face_.size() - 3));
    // One byte too many is damage as well: the contents must account for the size of the face
    // exactly.
    auto trailing = face_;
    trailing.push_back(0);
    cases.emplace_back("trailing bytes", trailing);
    auto magic = face_;
    magic[0] = 'X';
    cases.emplace_back("wrong magic", magic);
    auto huge = face_;
    // The first glyph's width (after magic, three floats and advance, xoff, yoff).
    huge[4 + 12 + 4 + 4] = 0xff;
    // The width takes bytes 24 and 25: 4 of magic, 12 of floats, 4 of advance, then 4 for xoff and
    // yoff together. Both become 0xff, so the result is the same in either byte order.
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
        // The name handed to LoadBaked must appear in the message, and one refusal gives one line,
        // not one for each bad field.
        EXPECT_EQ(log.Count("'test face' is damaged"), 1);
    }
}

TEST_F(BakedFace, ALetterOutsideTheFontIsDrawnAsAQuestionMarkAndSaidOnce) {
    Atlas atlas(1024);
    FontAtlas font;
    ASSERT_TRUE(font.LoadBaked(face_, atlas));
    LogCapture log;
    // Get answers a reference, so equal addresses show that the missing letter shares the question
    // mark's own entry rather than a copy of it. Three lookups check that the complaint is not
    // repeated.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(&font.Get(0x2715), &font.Get('?'));  // the multiplication x
    EXPECT_EQ(log.Count("lacks the letter U+2715"), 1);
    EXPECT_EQ(&font.Get('x'), &font.Get('x'));
    // The count still includes the line about U+2715, so 1 means that looking up 'x' added
    // nothing.
    EXPECT_EQ(log.Count("lacks"), 1) << "letters of the font say nothing";
}

// Texels of a loaded face's letters that lie inside their outlines.
long Ink(const FontAtlas& font, const Atlas& atlas) {
    long ink = 0;
    for (std::uint32_t cp = FontAtlas::kFirst; cp <= FontAtlas::kLast; ++cp) {
        // A glyph with an empty region, as a space may have, adds nothing because the loops below
        // do not run. Alpha holds the distance field, and only values from kEdge up count, which
        // leaves out the falloff around the outline.
        const auto& r = font.Get(cp).region;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) ink += atlas.Image().At(x, y)[3] >= FontAtlas::kEdge ? 1 : 0;
    }
    return ink;
}

// The web build's bold draws the regular's letters made thicker, with the bold's own metrics:
// the same text lays out as wide as with the real bold, and holds about as much ink.
TEST_F(BakedFace, ABoldBorrowingTheRegularsLettersKeepsItsOwnMetricsAndWeight) {
    const std::string boldPath = platform::gl::RendererOptions{}.boldFontPath;
    if (!std::filesystem::exists(boldPath)) GTEST_SKIP() << boldPath << " is not installed";
    const auto borrowing = FontAtlas::BakeBorrowing(boldPath, face_);
    ASSERT_FALSE(borrowing.empty());
    // With a regular face of 50,000 bytes, for example, the borrowing one must stay below 5,000,
    // which copied distance fields would not allow.
    EXPECT_LT(borrowing.size() * 10, face_.size()) << "a borrowing face carries no distance fields";

    Atlas realAtlas(1024), regularAtlas(1024), borrowedAtlas(1024);
    FontAtlas real, regular, borrowed;
    ASSERT_TRUE(real.Load(boldPath, realAtlas, 24.f));
    ASSERT_TRUE(regular.LoadBaked(face_, regularAtlas, "regular"));
    // The base has to be passed again at load time, because the borrowing face holds only metrics
    // and kerning of its own and takes the letter shapes from the regular.
    ASSERT_TRUE(borrowed.LoadBaked(borrowing, borrowedAtlas, "bold", face_));
    EXPECT_EQ(borrowed.Ascent(), real.Ascent());
    for (std::uint32_t cp : {'A', 'W', 'i', '7', ' '}) {
        SCOPED_TRACE(static_cast<char>(cp));
        EXPECT_EQ(borrowed.Get(cp).advance, real.Get(cp).advance);
        EXPECT_EQ(borrowed.Get(cp).region.w, regular.Get(cp).region.w) << "the regular's letter";
    }
    EXPECT_EQ(borrowed.Kern('A', 'V'), real.Kern('A', 'V'));
    // With thin = 1000 and bold = 1400 texels, the made bold must exceed 1200 and lie less than
    // 100 from 1400, so 1301 to 1499 passes. The limits scale with the gap between the real faces,
    // so the real bold must hold clearly more ink than the regular.
    const long thin = Ink(regular, regularAtlas), bold = Ink(real, realAtlas), made = Ink(borrowed, borrowedAtlas);
    EXPECT_GT(made, thin + (bold - thin) / 2) << "thicker than the regular";
    EXPECT_LT(std::labs(made - bold), (bold - thin) / 4) << "about the bold's weight";

    // Without its base, or with a damaged one, it is refused like any damaged face.
    const std::vector<unsigned char> cutBase(face_.begin(),
                                             face_.begin() + static_cast<std::ptrdiff_t>(face_.size() / 2));
    const struct {
        const char* name;
        // These are views, not copies: borrowing, cutBase and face_ must stay alive and unchanged
        // while the table is in use.
        std::span<const unsigned char> face, base;
    } refused[] = {
        {"no base", borrowing, {}},
        {"damaged base", borrowing, cutBase},
        {"cut", std::span<const unsigned char>(borrowing).first(borrowing.size() - 1), face_},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Atlas atlas(1024);
        FontAtlas font;
        LogCapture log;
        EXPECT_FALSE(font.LoadBaked(c.face, atlas, "test bold", c.base));
        EXPECT_FALSE(atlas.Dirty());
        EXPECT_EQ(log.Count("'test bold' is damaged"), 1);
    }
    LogCapture log;
    // Baking needs a sound base too, and reports a bad one by an empty result and a log line.
    EXPECT_TRUE(FontAtlas::BakeBorrowing(boldPath, cutBase).empty());
    EXPECT_TRUE(log.Contains("damaged"));
}

TEST(FontPack, FacesComeBackAndDamageIsReported) {
    // The empty face in the middle must keep its place, or later faces would shift to the wrong
    // index. 300 does not fit in one byte, so the length's second byte is exercised as well.
    const std::vector<std::vector<unsigned char>> faces{{1, 2, 3}, {}, std::vector<unsigned char>(300, 7)};
    const auto file = platform::web::PackFaces(faces);
    const auto back = platform::web::UnpackFaces(file);
    // Fatal on purpose, since the loop below indexes back by the positions of faces.
    ASSERT_EQ(back.size(), faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i)
        EXPECT_EQ(std::vector<unsigned char>(back[i].begin(), back[i].end()), faces[i]);

    // The layout behind these cases is the magic HPF1, then for each face a four-byte length,
    // lowest byte first, and its bytes. The last case guards the bounds check itself: position 8
    // plus 0xffffffff wraps to 7 in 32-bit arithmetic and would seem to fit.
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
