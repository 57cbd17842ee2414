// Every caption of every button and toggle the app builds must read against the face it sits
// on: at least 4.5:1 in relative luminance, taken from the colours as the renderer draws them
// (the label's colour, the face's tint times the generated look under the caption), at rest
// and held down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/cell.h"
#include "board/score_popups.h"
#include "board/table.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/gl/pixels.h"
#include "platform/gl/sprite_art.h"
#include "tests/board/game_scene_fixture.h"

namespace {

struct Rgb {
    float r, g, b;
};

float Linear(float c) {
    c = std::clamp(c, 0.f, 1.f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float Luminance(Rgb c) { return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b); }

float Contrast(Rgb a, Rgb b) {
    const float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Rgb Scaled(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }

// The colour a face shows at its middle: its tint times the generated look there (a plain
// rectangle of the tint without a look).
Rgb FaceColour(const engine::Image& image) {
    Rgb look{1.f, 1.f, 1.f};
    if (image.sprite) {
        platform::gl::Pixels px;
        platform::gl::RasterizeSprite(image.sprite->name, 64, 64, px);
        const std::uint8_t* p = px.At(32, 32);
        const float a = static_cast<float>(p[3]) / 255.f;
        if (a > 0.f) look = {p[0] / 255.f / a, p[1] / 255.f / a, p[2] / 255.f / a};  // the art is premultiplied
    }
    return {image.color.r * look.r, image.color.g * look.g, image.color.b * look.b};
}

// A look whose middle is see-through (an outlined button) is no face: the caption reads on what
// shows through it.
bool SeeThroughMiddle(const engine::Image& image) {
    if (!image.sprite) return false;
    platform::gl::Pixels px;
    platform::gl::RasterizeSprite(image.sprite->name, 64, 64, px);
    return px.At(32, 32)[3] == 0;
}

// The face a label is drawn on: the nearest image on its own object (drawn before it) or above
// it, outlines left out; for a caption without a face of its own (a text button), the nearest thing drawn before it
// beside one of its parents: the card the control lies on.
const engine::Image* FaceUnder(const engine::TextLabel& label) {
    for (const engine::Object* o = &label.GetObject(); o; o = o->Parent()) {
        const engine::Image* found = nullptr;
        for (const auto& c : o->Components()) {
            if (c.get() == &label) break;  // drawn after the label: not under it
            if (const auto* image = dynamic_cast<const engine::Image*>(c.get()); image && !SeeThroughMiddle(*image))
                found = image;
        }
        if (found) return found;
    }
    for (const engine::Object* o = &label.GetObject(); o->Parent(); o = o->Parent()) {
        const auto& siblings = o->Parent()->Children();
        for (auto it = std::find(siblings.begin(), siblings.end(), o); it != siblings.begin();) {
            --it;
            const auto* image = (*it)->GetComponent<engine::Image>();
            if (!image || !(*it)->ActiveSelf() || SeeThroughMiddle(*image)) continue;
            const engine::Vec3 at = label.GetObject().Position(), centre = (*it)->Position();
            if (std::abs(at.x - centre.x) <= image->size.x / 2 && std::abs(at.y - centre.y) <= image->size.y / 2)
                return image;
        }
    }
    return nullptr;
}

// The labels of a control's own tree; a control inside it is walked on its own.
void LabelsOf(const engine::Object& o, const engine::Object& control, std::vector<const engine::TextLabel*>& out) {
    if (&o != &control && o.GetComponent<engine::UiControl>()) return;
    for (const auto& c : o.Components())
        if (const auto* label = dynamic_cast<const engine::TextLabel*>(c.get())) out.push_back(label);
    for (const engine::Object* child : o.Children()) LabelsOf(*child, control, out);
}

std::string PathOf(const engine::Object& o) {
    std::string path = o.Name();
    for (const engine::Object* p = o.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
    return path;
}

TEST(LabelContrast, MeasuresAsTheAccessibilityGuidelinesDo) {
    struct Case {
        const char* what;
        Rgb text, face;
        float expected;
    };
    const Case cases[] = {
        {"white on black", {1.f, 1.f, 1.f}, {0.f, 0.f, 0.f}, 21.f},
        {"white on white", {1.f, 1.f, 1.f}, {1.f, 1.f, 1.f}, 1.f},
        {"white on the old yellow buttons", {1.f, 1.f, 1.f}, {0.98f, 0.72f, 0.2f}, 1.76f},
        {"white on the old green switch", {1.f, 1.f, 1.f}, {0.3f, 0.8f, 0.4f}, 2.07f},
        {"mid grey on white, either way round", {0.5f, 0.5f, 0.5f}, {1.f, 1.f, 1.f}, 3.98f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Contrast(c.text, c.face), c.expected, 0.01f) << c.what;
        EXPECT_NEAR(Contrast(c.face, c.text), c.expected, 0.01f) << c.what;
    }
}

class ShippedLabelContrast : public GameSceneTest {};

TEST_F(ShippedLabelContrast, EveryButtonAndToggleCaptionReadsOnItsOwnFace) {
    constexpr float kMinimum = 4.5f;
    constexpr float kPressedTint = 0.85f;  // the renderer darkens a held control, caption and face alike
    h.StepSeconds(0.5f);

    std::vector<engine::UiControl*> controls;
    h.GetEngine().FindObjectsOfType(controls, true);
    std::set<std::string> captions;
    for (const engine::UiControl* control : controls) {
        const bool button = dynamic_cast<const engine::Button*>(control) != nullptr;
        const auto* toggle = dynamic_cast<const engine::Toggle*>(control);
        if (!button && !toggle) continue;
        const engine::Object& o = control->GetObject();
        std::vector<const engine::TextLabel*> labels;
        LabelsOf(o, o, labels);
        for (const engine::TextLabel* label : labels) {
            const std::string where = PathOf(label->GetObject()) + " \"" + label->text + "\"";
            captions.insert(label->text);
            const engine::Image* face = FaceUnder(*label);
            ASSERT_NE(face, nullptr) << where << ": a caption with no face under it";
            EXPECT_FLOAT_EQ(label->color.a, 1.f) << where;
            const Rgb text{label->color.r, label->color.g, label->color.b};
            // A see-through face is taken over the darkest and the lightest thing behind it.
            const Rgb face0 = FaceColour(*face);
            const float a = face->color.a;
            std::vector<std::pair<std::string, Rgb>> fills = {{"", face0}};
            if (a < 1.f)
                fills = {{" over black", Scaled(face0, a)},
                         {" over white", {face0.r * a + 1.f - a, face0.g * a + 1.f - a, face0.b * a + 1.f - a}}};
            std::vector<std::pair<std::string, float>> looks;
            for (const auto& [over, fill] : fills) {
                looks.push_back({"at rest" + over, Contrast(text, fill)});
                looks.push_back({"held" + over, Contrast(Scaled(text, kPressedTint), Scaled(fill, kPressedTint))});
                // An unlit toggle darkens its face but not its caption.
                if (toggle && toggle->offDim < 1.f)
                    looks.push_back({"off" + over, Contrast(text, Scaled(fill, toggle->offDim))});
            }
            const Rgb fill = fills.front().second;
            for (const auto& [state, ratio] : looks) {
                std::ostringstream colours;
                colours << " text (" << text.r << ", " << text.g << ", " << text.b << ") on (" << fill.r << ", "
                        << fill.g << ", " << fill.b << ")";
                EXPECT_GE(ratio, kMinimum) << where << " " << state << ":" << colours.str();
            }
        }
    }
    // The walk reaches the settings, every panel, the popups, the picker and the service sheets.
    for (const char* caption : {"ON", "OFF", "RATE US", "HOW TO PLAY", "GOT IT", "RESUME", "USE", "LATER", "SUBMIT"})
        EXPECT_TRUE(captions.count(caption)) << "no button captioned \"" << caption << "\" was walked";
}

// The "+N" of a merge rises over the board's cream cells and their dice. Its white text is
// outlined all round in a dark ink: the text's every edge meets the outline, and the outline
// meets the cell, each at 4.5:1 at least, from the lightest cell colour to the darkest.
TEST_F(ShippedLabelContrast, TheMergePointsReadOnTheCreamCells) {
    constexpr float kMinimum = 4.5f;
    std::vector<ScorePopups*> found;
    h.GetEngine().FindObjectsOfType(found, true);
    ASSERT_EQ(found.size(), 1u);
    const ScorePopups& popups = *found.front();
    ASSERT_GT(popups.PoolSize(), 0u);
    ASSERT_FALSE(table->cells().empty());
    const Rgb text{popups.color.r, popups.color.g, popups.color.b};
    const engine::Color ink = popups.shadowColor;
    for (const engine::Color& cell : table->cells().front()->colors) {
        const Rgb under{cell.r, cell.g, cell.b};
        // The outline as drawn: its ink over the cell at its own alpha.
        const Rgb outline{ink.r * ink.a + under.r * (1.f - ink.a), ink.g * ink.a + under.g * (1.f - ink.a),
                          ink.b * ink.a + under.b * (1.f - ink.a)};
        EXPECT_GE(Contrast(text, outline), kMinimum) << "the points against their outline";
        EXPECT_GE(Contrast(outline, under), kMinimum)
            << "the outline against the cell (" << cell.r << ", " << cell.g << ", " << cell.b << ")";
        // Without the outline the points would not read there: that is why it is drawn.
        EXPECT_LT(Contrast(text, under), kMinimum);
    }
    // All round: on every side of the text some dark copy stands out beyond its edge, so no
    // edge of a glyph meets the cream directly (a single drop shadow leaves two sides bare).
    for (std::size_t i = 0; i < popups.PoolSize(); ++i) {
        bool left = false, right = false, up = false, down = false;
        for (std::size_t c = 0; c < ScorePopups::kOutlineCopies; ++c) {
            const engine::TextLabel* copy = popups.Outline(i, c);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->fontSize, popups.Member(i)->fontSize);
            const engine::Vec3 at = copy->GetObject().LocalPosition();
            left |= at.x <= -3.f;
            right |= at.x >= 3.f;
            down |= at.y <= -3.f;
            up |= at.y >= 3.f;
        }
        EXPECT_TRUE(left && right && up && down) << "points label " << i << " is outlined on some sides only";
    }
}

}  // namespace
