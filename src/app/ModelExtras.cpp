#include "app/ModelExtras.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/render/Model.h"

namespace chimney::app {

using namespace hearth;

std::optional<Vector3> ExtrasVector(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->size() != 3) return std::nullopt;
    float v[3];
    for (size_t i = 0; i < 3; ++i) {
        const nlohmann::json& n = (*it)[i];
        if (!n.is_number()) return std::nullopt;
        v[i] = n.get<float>();
        if (!std::isfinite(v[i])) return std::nullopt;
    }
    return Vector3(v[0], v[1], v[2]);
}

namespace {

void ApplyOne(SceneObject& object, const nlohmann::json& extras) {
    if (auto layer = extras.find("layer"); layer != extras.end() && layer->is_string()) {
        int index = Layers::NameToLayer(layer->get<std::string>());
        if (index >= 0) object.SetLayer(index);
    }
    if (auto tag = extras.find("tag"); tag != extras.end() && tag->is_string()) object.SetTag(tag->get<std::string>());
    auto c = extras.find("collider");
    if (c == extras.end() || !c->is_object()) return;
    auto shape = c->find("shape");
    if (shape == c->end() || !shape->is_string() || shape->get<std::string>() != "box") return;
    const auto center = ExtrasVector(*c, "center");
    const auto size = ExtrasVector(*c, "size");
    if ((c->contains("center") && !center) || (c->contains("size") && !size))
        Log::Warning("Model node " + object.GetName() + ": its box collider's centre or size is not three numbers; the default is used");
    auto* box = object.AddComponent<BoxCollider>();
    box->SetCenter(center.value_or(Vector3(0)));
    box->SetSize(size.value_or(Vector3(1)));
    auto trigger = c->find("trigger");
    box->SetTrigger(trigger != c->end() && trigger->is_boolean() && trigger->get<bool>());
}

}  // namespace

void ApplyModelExtras(SceneObject& object) {
    if (auto* node = object.GetComponent<ModelNode>(); node && !node->Extras().empty()) {
        auto extras = nlohmann::json::parse(node->Extras(), nullptr, false);
        if (extras.is_object()) ApplyOne(object, extras);
        else Log::Warning("Model node " + object.GetName() + ": its extras are not a JSON object; ignored");
    }
    for (Transform* child : object.GetTransform()->Children()) ApplyModelExtras(*child->GetSceneObject());
}

}  // namespace chimney::app
