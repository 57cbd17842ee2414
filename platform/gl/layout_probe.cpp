/*
 * Walks the active and the persistent scene and lists, with no GL call of its own, a box in view
 * pixels for what would be drawn. A Prober makes one pass: it gathers sprites, bursts and canvas
 * roots, sorts them, then visits them in drawing order. Each part of the pass first sets the
 * coordinate space and canvas order that Rect, the common end of the visitors, reads when it
 * appends an item. DescribeLayoutJson writes the resulting list as text by hand. The walk, the
 * sorting and the order of the parts mirror Renderer::Draw, so a change to either has to be made
 * in both.
 */
#include "platform/gl/layout_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/gl/view_space.h"

namespace platform::gl {
namespace {

// Starts inside out, minimum above maximum, so the first Add sets all four sides without a special
// case. Without a point the width would come out hugely negative; Rect adds four corners before it
// reads the box.
struct Box {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    void Add(engine::Vec2 p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
};

// Climbs the parents and puts each name in front. Nothing here makes the result unique: two
// siblings with one name share a path.
std::string PathOf(const engine::Object& o) {
    std::string path = o.Name();
    for (const engine::Object* p = o.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
    return path;
}

// Good for one Run, which moves the collected items out. It keeps references to the engine and the
// viewport, so both must outlive it.
class Prober {
public:
    Prober(engine::Engine& e, const Viewport& vp, const LabelFonts* fonts) : e_(e), vp_(vp), fonts_(fonts) {}

    std::vector<LaidOutItem> Run() {
        struct WorldEntry {
            int layer, order;
            // Position in the walk. It breaks ties between equal layer and order, which std::sort
            // would otherwise leave in an unspecified order.
            std::size_t sequence;
            const engine::Component* component;
        };
        std::vector<WorldEntry> entries;
        std::vector<std::pair<int, const engine::Object*>> canvases;
        // The same walk as the renderer's: canvases end the world's walk of their subtree.
        auto collect = [&](auto&& self, const engine::Object& o) -> void {
            if (!o.ActiveSelf() || o.PendingDestroy()) return;
            // Only an enabled canvas cuts its subtree off. Under a disabled one the walk goes on,
            // and its sprites and bursts count as part of the world.
            if (const auto* canvas = o.GetComponent<engine::Canvas>(); canvas && canvas->Enabled()) {
                canvases.emplace_back(canvas->sortingOrder, &o);
                return;
            }
            for (const auto& c : o.Components()) {
                if (!c->Enabled()) continue;
                // entries.size() is the index the new entry is about to take, so it rises in walk
                // order. Bursts get layer 1 << 20, the same value as the renderer's
                // kParticleLayer, which sorts them behind sprites on lower layers.
                if (const auto* sr = dynamic_cast<const engine::SpriteRenderer*>(c.get()); sr && sr->sprite)
                    entries.push_back({sr->sortingLayer, sr->sortingOrder, entries.size(), sr});
                else if (const auto* fx = dynamic_cast<const engine::ParticleEffect*>(c.get()); fx && fx->IsPlaying())
                    entries.push_back({1 << 20, 0, entries.size(), fx});
            }
            for (const engine::Object* child : o.Children()) self(self, *child);
        };
        // There may be no active scene, hence the null test. Just the objects without a parent
        // start a walk, since the recursion reaches the rest.
        for (engine::Scene* scene : {e_.ActiveScene(), &e_.PersistentScene()}) {
            if (!scene) continue;
            for (const auto& o : scene->Objects())
                if (!o->Parent()) collect(collect, *o);
        }
        std::sort(entries.begin(), entries.end(), [](const WorldEntry& a, const WorldEntry& b) {
            if (a.layer != b.layer) return a.layer < b.layer;
            if (a.order != b.order) return a.order < b.order;
            return a.sequence < b.sequence;
        });
        // Stable, so canvases with the same order stay in the sequence in which the walk met them.
        std::stable_sort(canvases.begin(), canvases.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The renderer's order: sprites over the interface (from kOverUiSortingLayer up) come
        // between the game's own canvases (order 0 and below) and the ones above them.
        auto world = [&](bool overUi) {
            space_ = WorldSpace(e_, vp_);
            order_ = kWorldOrder;
            canvas_ = false;
            for (const WorldEntry& w : entries) {
                const auto* sr = dynamic_cast<const engine::SpriteRenderer*>(w.component);
                // For a burst the bracket is false whatever its layer, so bursts belong to the
                // first world pass and just sprites can land in the second.
                if ((sr && w.layer >= engine::kOverUiSortingLayer) != overUi) continue;
                if (sr)
                    Sprite(*sr, 1.f);
                else
                    Particles(static_cast<const engine::ParticleEffect&>(*w.component), 1.f);
            }
        };
        auto canvasesOf = [&](bool above) {
            space_ = CanvasSpace(e_, vp_);
            canvas_ = true;
            for (const auto& [order, root] : canvases) {
                // Order 0 counts as below: a canvas of order 0 is listed in the first canvas pass,
                // one of order 1 in the second.
                if ((order > 0) != above) continue;
                order_ = order;
                CanvasTree(*root, 1.f);
            }
        };
        // The sequence of these four calls is the order of the returned list. Each call sets
        // space_, canvas_ and order_ again, because the one before left them for the other kind of
        // space.
        world(false);
        canvasesOf(false);
        world(true);
        canvasesOf(true);
        // items_ is a member, so without std::move the return would copy the whole list.
        return std::move(items_);
    }

private:
    // Alpha is handed down as a product: a group at 0.5 inside a group at 0.5 lists its content at
    // 0.25. Unlike the renderer's walk, this one does not stop at zero alpha, so faded-out items
    // still appear.
    void CanvasTree(const engine::Object& o, float alpha) {
        if (!o.ActiveSelf() || o.PendingDestroy()) return;
        if (const auto* group = o.GetComponent<engine::CanvasGroup>(); group && group->Enabled()) alpha *= group->alpha;
        for (const auto& c : o.Components()) {
            if (!c->Enabled()) continue;
            if (const auto* image = dynamic_cast<const engine::Image*>(c.get())) {
                Image(*image, alpha);
            } else if (const auto* raw = dynamic_cast<const engine::RawImage*>(c.get())) {
                const engine::Texture* tex = raw->texture.get();
                if (tex && tex->width > 0 && tex->height > 0)
                    Rect(o, "raw", {-raw->size.x * 0.5f, -raw->size.y * 0.5f, raw->size.x * 0.5f, raw->size.y * 0.5f},
                         alpha * raw->color.a);
            } else if (const auto* label = dynamic_cast<const engine::TextLabel*>(c.get())) {
                Label(*label, alpha);
            } else if (const auto* fx = dynamic_cast<const engine::ParticleEffect*>(c.get()); fx && fx->IsPlaying()) {
                Particles(*fx, alpha);
            } else if (const auto* sr = dynamic_cast<const engine::SpriteRenderer*>(c.get()); sr && sr->sprite) {
                Sprite(*sr, alpha);
            } else if (const auto* control = dynamic_cast<const engine::UiControl*>(c.get())) {
                const char* kind = dynamic_cast<const engine::Button*>(control)   ? "button"
                                   : dynamic_cast<const engine::Toggle*>(control) ? "toggle"
                                                                                  : "control";
                // The reference points into items_ and holds until the next Rect call may move the
                // vector, so the pressed flag is set at once.
                LaidOutItem& item = Rect(
                    o, kind,
                    {-control->size.x * 0.5f, -control->size.y * 0.5f, control->size.x * 0.5f, control->size.y * 0.5f},
                    alpha);
                item.pressed = control->IsPressed();
            }
        }
        for (const engine::Object* child : o.Children()) CanvasTree(*child, alpha);
    }

    void Image(const engine::Image& image, float alpha) {
        const float hw = image.size.x * 0.5f, hh = image.size.y * 0.5f;
        const float f = image.FillAmount();
        LocalRect r{-hw, -hh, hw, hh};
        if (image.fill != engine::FillMethod::None && f < 1.f) {
            if (f <= 0.f) return;  // nothing of it is drawn
            // The box shrinks with the filled part. At width 200 and a fill of 0.25 the right side
            // becomes -100 + 2 * 100 * 0.25 = -50, the left quarter. Fill methods other than these
            // two keep the full rectangle.
            if (image.fill == engine::FillMethod::Horizontal) r.x1 = -hw + 2.f * hw * f;
            if (image.fill == engine::FillMethod::Vertical) r.y1 = -hh + 2.f * hh * f;
        }
        Rect(image.GetObject(), "image", r, alpha * image.color.a);
    }

    void Label(const engine::TextLabel& label, float alpha) {
        // An empty text gives no item. With a font the layout rectangle is replaced by the extent
        // of the text block; without one the rectangle stands.
        if (label.text.empty()) return;
        LocalRect r{-label.size.x * 0.5f, -label.size.y * 0.5f, label.size.x * 0.5f, label.size.y * 0.5f};
        if (fonts_)
            if (const FontAtlas* font = LabelFont(fonts_->Regular(), fonts_->Bold(), label.fontSize)) {
                r = TextBlock(*font, label);
                if (r.x1 <= r.x0) return;  // blanks only: no ink
            }
        Rect(label.GetObject(), "label", r, alpha * label.color.a).text = label.text;
    }

    void Sprite(const engine::SpriteRenderer& sr, float alpha) {
        // The component's own size counts when both sides are positive; a zero on either side
        // falls back to the size of the sprite.
        engine::Vec2 size = (sr.size.x > 0.f && sr.size.y > 0.f) ? sr.size : sr.sprite->size;
        engine::Vec2 shift{};
        float scale = 1.f;
        // Fills shift and scale when the object has a pose. The scale goes into the rectangle
        // here, while Rect adds the shift after the object's transform, so the object's rotation
        // and scale do not alter it.
        if (AnimatedPose(e_, sr.GetObject(), shift, scale)) size = size * scale;
        LaidOutItem& item =
            Rect(sr.GetObject(), "sprite", {-size.x * 0.5f, -size.y * 0.5f, size.x * 0.5f, size.y * 0.5f},
                 alpha * sr.color.a, shift);
        if (const auto* animator = sr.GetObject().GetComponent<engine::Animator>(); animator && animator->Enabled())
            item.state = animator->CurrentState();
    }

    void Particles(const engine::ParticleEffect& fx, float alpha) {
        // Progress from 0 to 1. The floor of 0.01 keeps a zero duration from dividing by zero, and
        // a burst at the end of its time gives no item.
        const float t = std::clamp(fx.Elapsed() / std::max(fx.duration, 0.01f), 0.f, 1.f);
        if (t >= 1.f) return;
        const float reach = ParticleReach(fx, canvas_);
        // The fade matches DrawParticles: halfway through, a burst with colour alpha 1 is listed
        // at 0.5.
        Rect(fx.GetObject(), "particles", {-reach, -reach, reach, reach}, alpha * fx.color.a * (1.f - t));
    }

    // Transforms all four corners, not two, because a rotated rectangle can have its extremes at
    // any of them: a square of side 100 turned by 45 degrees needs a box about 141 wide. The
    // returned item is valid until the next call.
    LaidOutItem& Rect(const engine::Object& o, const char* kind, const LocalRect& r, float alpha,
                      engine::Vec2 shift = {}) {
        Box box;
        for (const engine::Vec2 corner :
             {engine::Vec2{r.x0, r.y0}, engine::Vec2{r.x1, r.y0}, engine::Vec2{r.x0, r.y1}, engine::Vec2{r.x1, r.y1}})
            box.Add(ClipToView(space_.ToClip(o.TransformPoint(corner) + shift), vp_));
        LaidOutItem& item = items_.emplace_back();
        item.path = PathOf(o);
        item.kind = kind;
        item.x = box.x0;
        item.y = box.y0;
        item.w = box.x1 - box.x0;
        item.h = box.y1 - box.y0;
        item.alpha = std::clamp(alpha, 0.f, 1.f);
        item.canvasOrder = order_;
        return item;
    }

    engine::Engine& e_;
    const Viewport& vp_;
    const LabelFonts* fonts_;
    SpaceMapping space_;
    int order_ = kWorldOrder;
    bool canvas_ = false;
    std::vector<LaidOutItem> items_;
};

// Writes a quoted JSON string. Bytes from 0x80 up pass through as they are, so UTF-8 text stays
// UTF-8.
void AppendEscaped(std::string& out, const std::string& s) {
    out += '"';
    for (const char ch : s) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall into the
        // branch for control characters below 0x20; the cast prevents that.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
}

// NaN fails the isfinite test too and is written as 0.00, since neither has a JSON form.
void AppendNumber(std::string& out, float v) {
    if (!std::isfinite(v)) v = 0.f;  // JSON has no infinities
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    out += buf;
}

}  // namespace

// Both loads run before the results are combined; writing them straight into the || would skip the
// bold font whenever the regular one loads. One font is enough for success.
bool LabelFonts::Load(const RendererOptions& options) {
    const bool regular = regular_.Load(options.fontPath, atlas_);
    const bool bold = bold_.Load(options.boldFontPath, atlas_);
    return regular || bold;
}

std::vector<LaidOutItem> DescribeLayout(const engine::Engine& e, const Viewport& vp, const LabelFonts* fonts) {
    // The probe only reads; the engine's lookups are non-const because they cache the camera.
    return Prober(const_cast<engine::Engine&>(e), vp, fonts).Run();
}

std::string DescribeLayoutJson(const engine::Engine& e, const Viewport& vp, const LabelFonts* fonts) {
    auto& engine = const_cast<engine::Engine&>(e);
    std::string out = "{\"frame\":" + std::to_string(engine.Time().frameCount) + ",\"scene\":";
    AppendEscaped(out, engine.ActiveScene() ? engine.ActiveScene()->Name() : std::string());
    // With a framebuffer 1000 high and a view of height 700 at y = 100 from the bottom, 1000 - 100
    // - 700 leaves 200 rows above the view.
    const int top = vp.framebufferHeight - vp.y - vp.height;  // GL counts from the bottom
    out += ",\"view\":{\"x\":" + std::to_string(vp.x) + ",\"y\":" + std::to_string(top) +
           ",\"width\":" + std::to_string(vp.width) + ",\"height\":" + std::to_string(vp.height) + "},\"items\":[";
    bool first = true;
    for (const LaidOutItem& item : DescribeLayout(e, vp, fonts)) {
        if (!first) out += ',';
        first = false;
        out += "{\"path\":";
        AppendEscaped(out, item.path);
        out += ",\"kind\":";
        AppendEscaped(out, item.kind);
        if (item.kind == "label") {
            out += ",\"text\":";
            AppendEscaped(out, item.text);
        }
        const std::pair<const char*, float> numbers[] = {
            {"x", item.x}, {"y", item.y}, {"w", item.w}, {"h", item.h}, {"alpha", item.alpha}};
        for (const auto& [name, value] : numbers) {
            out += ",\"";
            out += name;
            out += "\":";
            AppendNumber(out, value);
        }
        out += ",\"canvasOrder\":" +
               (item.canvasOrder == kWorldOrder ? std::string("null") : std::to_string(item.canvasOrder));
        // Pressed and state are written just when set, so a reader has to take a missing key as
        // false or empty.
        if (item.pressed) out += ",\"pressed\":true";
        if (!item.state.empty()) {
            out += ",\"state\":";
            AppendEscaped(out, item.state);
        }
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace platform::gl
