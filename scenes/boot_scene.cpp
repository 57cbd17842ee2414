#include "scenes/boot_scene.h"

#include "engine/camera.h"
#include "engine/object.h"
#include "services/bridge_controller.h"
#include "shell/loadscene.h"

namespace scenes {

void BuildBootScene(engine::Engine& e) {
    engine::Object& cameraObj = e.CreateObject("Main Camera");
    cameraObj.SetLocalPosition({0.f, 0.f, -10.f});
    cameraObj.AddComponent<engine::Camera>();

    // The bridge marks its own object to survive loads; a copy brought back by a later visit
    // to this scene destroys itself.
    e.CreateObject("BridgeController").AddComponent<Korvan::Bridge::BridgeController>();

    e.CreateObject("Loadscene").AddComponent<Loadscene>();
}

}  // namespace scenes
