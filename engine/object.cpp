#include "engine/object.h"

#include <algorithm>
#include <cmath>

#include "engine/component.h"
#include "engine/engine.h"

namespace engine {

Object::Object(Engine& engine, Scene* scene, std::string name)
    : engine_(engine), scene_(scene), name_(std::move(name)) {}

Object::~Object() { MarkDead(); }

void Object::RefreshActiveInHierarchy() {
    const bool active = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    if (active == activeInHierarchy_) {
        // The subtree already agrees unless a child's own state is stale, which only a
        // change of this object can cause; nothing changed here, so nothing below did.
        return;
    }
    activeInHierarchy_ = active;
    for (Object* child : children_) child->RefreshActiveInHierarchy();
}

void Object::SetActive(bool active) {
    if (activeSelf_ == active) return;
    const bool parentActive = !parent_ || parent_->ActiveInHierarchy();
    activeSelf_ = active;
    // The whole subtree answers its new state before the first hook runs.
    RefreshActiveInHierarchy();
    if (parentActive) PropagateActive(active);
}

void Object::PropagateActive(bool nowActive) {
    // Hooks run for this object, then its children, like a depth-first walk of the tree.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (nowActive) {
            if (!c.awoken_) engine_.Awaken(c);
            engine_.EnableHooks(c);
        } else {
            engine_.DisableHooks(c);
            engine_.StopRoutines(c);
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Object* child = children_[i];
        if (child->activeSelf_) child->PropagateActive(nowActive);
    }
}

void Object::SetParent(Object* parent, bool keepWorld) {
    if (parent == parent_ || parent == this) return;
    const Vec3 worldPos = Position();
    const float worldRot = WorldRotation();
    const bool wasActive = ActiveInHierarchy();
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    RefreshActiveInHierarchy();
    // A child lives in its parent's scene: it survives a load with a surviving parent and
    // goes with a scene that is unloaded, never left behind pointing at a freed parent.
    if (parent_ && parent_->scene_ != scene_) engine_.MoveToScene(*this, parent_->scene_);
    if (keepWorld) {
        SetPosition(worldPos);
        SetWorldRotation(worldRot);
    }
    const bool nowActive = ActiveInHierarchy();
    if (wasActive != nowActive && activeSelf_) PropagateActive(nowActive);
}

Object* Object::FindChild(std::string_view name) const {
    for (Object* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

void Object::Affine(float m[6]) const {
    if (!parent_) {
        ComposeAffine(nullptr, m);
        return;
    }
    float p[6];
    parent_->Affine(p);
    ComposeAffine(p, m);
}

void Object::ComposeAffine(const float* parent, float m[6]) const {
    // Most objects are unrotated; skip the trigonometry for them (the drag path asks for
    // world positions of every cell on every frame).
    float cs = 1.f, sn = 0.f;
    if (localEuler_.z != 0.f) {
        const float rad = localEuler_.z * kDeg2Rad;
        cs = std::cos(rad);
        sn = std::sin(rad);
    }
    const float local[6] = {cs * localScale_.x, sn * localScale_.x, -sn * localScale_.y,
                            cs * localScale_.y, localPosition_.x,   localPosition_.y};
    if (!parent) {
        std::copy(local, local + 6, m);
        return;
    }
    const float* p = parent;
    m[0] = p[0] * local[0] + p[2] * local[1];
    m[1] = p[1] * local[0] + p[3] * local[1];
    m[2] = p[0] * local[2] + p[2] * local[3];
    m[3] = p[1] * local[2] + p[3] * local[3];
    m[4] = p[0] * local[4] + p[2] * local[5] + p[4];
    m[5] = p[1] * local[4] + p[3] * local[5] + p[5];
}

Vec3 Object::Position() const {
    float m[6];
    Affine(m);
    float z = 0.f;
    for (const Object* o = this; o; o = o->parent_) z += o->localPosition_.z;
    return {m[4], m[5], z};
}

void Object::SetPosition(Vec3 world) {
    float z = world.z;
    for (const Object* o = parent_; o; o = o->parent_) z -= o->localPosition_.z;
    if (!parent_) {
        localPosition_ = {world.x, world.y, z};
        return;
    }
    const Vec2 local = parent_->InverseTransformPoint(world.xy());
    localPosition_ = {local.x, local.y, z};
}

float Object::WorldRotation() const {
    float r = 0.f;
    for (const Object* o = this; o; o = o->parent_) r += o->localEuler_.z;
    return r;
}

void Object::SetWorldRotation(float degrees) {
    const float parentRot = parent_ ? parent_->WorldRotation() : 0.f;
    localEuler_.z = degrees - parentRot;
}

Vec2 Object::LossyScale() const {
    Vec2 s{1.f, 1.f};
    for (const Object* o = this; o; o = o->parent_) s = {s.x * o->localScale_.x, s.y * o->localScale_.y};
    return s;
}

Vec2 Object::TransformPoint(Vec2 local) const {
    float m[6];
    Affine(m);
    return {m[0] * local.x + m[2] * local.y + m[4], m[1] * local.x + m[3] * local.y + m[5]};
}

Vec2 Object::InverseTransformPoint(Vec2 world) const {
    float m[6];
    Affine(m);
    const float det = m[0] * m[3] - m[2] * m[1];
    if (std::fabs(det) < 1e-12f) return {0.f, 0.f};
    const float x = world.x - m[4], y = world.y - m[5];
    return {(m[3] * x - m[2] * y) / det, (-m[1] * x + m[0] * y) / det};
}

void Object::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.object_ = this;
    components_.push_back(std::move(component));
    engine_.Register(c);
}

void Object::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (Object* c : children_) c->SetSceneRecursive(scene);
}

}  // namespace engine
