#pragma once
// A scene object: name, active flag, place in the hierarchy, a 2D transform and components.
// Objects are owned by their scene and destroyed at the end of the frame in which Destroy
// was asked for; hold them through Ref<Object> when a reference may outlive them.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"

namespace engine {

class Component;
class Scene;
class Engine;

class Object final : public Tracked {
public:
    Object(Engine& engine, Scene* scene, std::string name);
    ~Object() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int layer = 0;

    // Active flags: ActiveSelf is this object's own flag, ActiveInHierarchy also needs
    // every ancestor active. Changing it runs the enable and disable hooks of the subtree.
    // ActiveInHierarchy is kept up to date for the subtree on every change of a flag or a
    // parent (the frame asks it for every component, several times a frame).
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Object* Parent() const { return parent_; }
    const std::vector<Object*>& Children() const { return children_; }
    // keepWorld: keep the world position (and rotation) instead of the local values.
    void SetParent(Object* parent, bool keepWorld = false);
    Object* FindChild(std::string_view name) const;

    // Transform. Rotation is Euler angles in degrees; the world math is 2D (about z).
    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) { localPosition_ = p; }
    Vec3 LocalEuler() const { return localEuler_; }
    void SetLocalEuler(Vec3 e) { localEuler_ = e; }
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) { localScale_ = s; }

    Vec3 Position() const;  // world
    void SetPosition(Vec3 world);
    float WorldRotation() const;  // world rotation about z in degrees
    void SetWorldRotation(float degrees);
    Vec2 LossyScale() const;
    Vec2 TransformPoint(Vec2 local) const;
    Vec2 InverseTransformPoint(Vec2 world) const;
    // This object's world matrix from its parent's (none: at the root), in the layout and
    // arithmetic every world position here uses: x' = m0 x + m2 y + m4, y' = m1 x + m3 y + m5.
    // The renderer carries the parents' matrices down the tree with it.
    void ComposeAffine(const float* parent, float m[6]) const;

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        Attach(std::move(owned));
        return ref;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Object* child : children_)
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Object* child : children_) child->GetComponentsInChildren(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    Scene* OwnerScene() const { return scene_; }
    Engine& OwnerEngine() const { return engine_; }
    bool PendingDestroy() const { return pendingDestroy_; }

private:
    friend class Engine;
    friend class Scene;
    void Attach(std::unique_ptr<Component> component);
    void PropagateActive(bool nowActive);
    void RefreshActiveInHierarchy();  // this object and its subtree, from the parent's state
    void SetSceneRecursive(Scene* scene);
    void Affine(float m[6]) const;  // world matrix: x' = m0 x + m2 y + m4, y' = m1 x + m3 y + m5

    Engine& engine_;
    Scene* scene_;
    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    Vec3 localPosition_{};
    Vec3 localEuler_{};
    Vec3 localScale_ = Vec3::One();
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine
