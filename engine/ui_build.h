#pragma once
// Small steps for building interface objects in code: a child at a local position, and the
// label, image and button components with the fields a layout sets. Each returns what it made,
// so a caller can set the rarer fields (alignment, fill, listeners) on the result.
#include <string>
#include <utility>

#include "engine/engine.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ui.h"

namespace engine {

inline Object& AddChild(Engine& e, std::string name, Object& parent, Vec3 at = {}) {
    Object& o = e.CreateObject(std::move(name), &parent);
    o.SetLocalPosition(at);
    return o;
}

inline TextLabel& AddLabel(Object& o, const std::string& text, float fontSize, Vec2 size,
                           Color colour = Color::White()) {
    auto& label = o.AddComponent<TextLabel>();
    label.text = text;
    label.fontSize = fontSize;
    label.size = size;
    label.color = colour;
    return label;
}

// No sprite draws a plain rectangle of the colour (a backdrop).
inline Image& AddImage(Object& o, const Sprite* sprite, Vec2 size, Color colour = Color::White()) {
    auto& image = o.AddComponent<Image>();
    image.sprite = sprite;
    image.size = size;
    image.color = colour;
    return image;
}

inline Button& AddButton(Object& o, Vec2 size) {
    auto& button = o.AddComponent<Button>();
    button.size = size;
    return button;
}

}  // namespace engine
