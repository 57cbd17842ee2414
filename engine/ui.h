#pragma once
// Screen-space UI widgets. UI objects live under an object with a Canvas; their positions and
// sizes are in canvas units (the 1080 x 1920 reference frame, origin at the screen centre,
// y up). Controls take the pointer before the world does; among overlapping controls the one
// drawn last (higher canvas order, then later in the tree) wins.
#include <memory>
#include <string>

#include "engine/assets.h"
#include "engine/callback_list.h"
#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class Canvas final : public Component {
public:
    int sortingOrder = 0;
    const Canvas* AsCanvas() const override { return this; }
};

// One alpha value (and input switch) for an element and all its children.
class CanvasGroup final : public Component {
public:
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Keeps a piece of the interface against the top or the bottom edge of the screen (inside its
// safe area). Its object's position is laid out for the 9:16 reference frame; on a taller
// screen the object moves out by the extra margin, less what the safe area takes, and never
// in past its 9:16 place. Put it on a container whose own position nothing animates.
class CanvasAnchor final : public Component {
public:
    enum class Edge { Top, Bottom };
    Edge edge = Edge::Top;

    // How far the object sits from its 9:16 place now (canvas units, up positive).
    float Shift() const { return shift_; }

protected:
    void Start() override;
    void LateUpdate() override;

private:
    void Apply();
    Vec3 design_{};
    float shift_ = 0.f;
};

// Product of the group alphas from the object up to its canvas.
float EffectiveAlpha(const Object& object);
// False when some group above the object blocks input.
bool AcceptsInput(const Object& object);

// A rectangle that takes the pointer. Alone it only swallows presses (an overlay's backdrop).
class UiControl : public Component {
public:
    UiControl* AsUiControl() final { return this; }
    Vec2 size{100.f, 100.f};
    bool raycastTarget = true;
    bool interactable = true;
    // A click that makes the control act (a button, a toggle) gives the app's press feedback
    // (Engine::SetUiClickFeedback). Off for a control that gives a feedback of its own.
    bool clickFeedback = true;

    bool Hit(Vec2 canvasPoint) const;
    virtual void OnUiPress() {}
    virtual void OnUiClick() {}

    // Drags. A press that travels the input's pixelDragThreshold from where it went down
    // becomes a drag: a control that takes drags then gets the begin, every move and the end,
    // and the release does not click it. A plain button does not take drags: it clicks when
    // the finger lets go over it, or anywhere while the press has not travelled that far (a
    // tap that wobbled off the edge still clicks).
    virtual bool TakesDrag() const { return false; }
    virtual void OnUiBeginDrag(Vec2 /*canvasPoint*/) {}
    virtual void OnUiDrag(Vec2 /*canvasPoint*/) {}
    virtual void OnUiEndDrag(Vec2 /*canvasPoint*/) {}

    // Held down: the pointer that pressed it is still down and over it, and it is interactable
    // (the renderer shows it pressed). Sliding off clears it, sliding back sets it again, as a
    // release there would click.
    bool IsPressed() const { return pressed_; }

protected:
    // What a control that acts on a click calls first (see clickFeedback).
    void GiveClickFeedback();

private:
    friend class Engine;
    bool pressed_ = false;
};

class Button final : public UiControl {
public:
    CallbackList onClick;
    void OnUiClick() override;
};

class Toggle final : public UiControl {
public:
    bool IsOn() const { return isOn_; }
    void SetIsOn(bool on);  // raises onValueChanged when it changes
    void SetIsOnWithoutNotify(bool on) { isOn_ = on; }
    Event<bool> onValueChanged;
    // How its look (the image on its object) shows the state: 1 keeps the look and rings it
    // while on; below 1 darkens the look by that factor while off (a row of stars).
    float offDim = 1.f;
    void OnUiClick() override;

private:
    bool isOn_ = false;
};

enum class TextAlign { Left, Center, Right };

class TextLabel final : public Component {
public:
    std::string text;
    Color color = Color::White();
    float fontSize = 48.f;  // canvas units
    TextAlign align = TextAlign::Center;
    Vec2 size{400.f, 100.f};
};

enum class FillMethod { None, Horizontal, Vertical, Radial };

class Image final : public Component {
public:
    const Sprite* sprite = nullptr;
    Color color = Color::White();
    Vec2 size{100.f, 100.f};
    FillMethod fill = FillMethod::None;
    float fillAmount = 1.f;  // 0 to 1

    // Sets the fill kept within 0 and 1 (a ratio of meter points may run past the end).
    void SetFillAmount(float amount);
    // The fill as drawn: within 0 and 1 whatever was written to the field.
    float FillAmount() const;
};

class RawImage final : public Component {
public:
    std::shared_ptr<Texture> texture;
    Color color = Color::White();
    Vec2 size{100.f, 100.f};
};

}  // namespace engine
