#include "toolbox/ext/TransformExtension.h"

#include <deque>
#include <limits>

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace chimney::TransformExtension {
namespace {

using hearth::Transform;

bool Usable(const Transform* t) { return t && !t->IsDestroyed() && t->GetSceneObject() && !t->GetSceneObject()->IsDestroyed(); }

const std::string& NameOf(const Transform& t) { return t.GetSceneObject()->GetName(); }

template <typename Keep>
std::vector<Transform*> ChildrenWhere(const Transform& transform, Keep keep) {
    std::vector<Transform*> out;
    for (Transform* child : transform.Children())
        if (Usable(child) && keep(NameOf(*child))) out.push_back(child);
    return out;
}

Transform* DepthFirst(const Transform& transform, std::string_view name) {
    const std::vector<Transform*> children = transform.Children();
    for (Transform* child : children) {
        if (!Usable(child)) continue;
        if (NameOf(*child) == name) return child;
        if (Transform* found = DepthFirst(*child, name)) return found;
    }
    return nullptr;
}

void DeepPrefixed(const Transform& transform, std::string_view text, std::vector<Transform*>& out) {
    const std::vector<Transform*> children = transform.Children();
    for (Transform* child : children) {
        if (!Usable(child)) continue;
        if (std::string_view(NameOf(*child)).starts_with(text)) out.push_back(child);
        DeepPrefixed(*child, text, out);
    }
}

}  // namespace

std::vector<Transform*> GetChilds(const Transform& transform) {
    return ChildrenWhere(transform, [](const std::string&) { return true; });
}

std::vector<Transform*> GetChildsWithPrefix(const Transform& transform, std::string_view text) {
    return ChildrenWhere(transform, [text](const std::string& n) { return std::string_view(n).starts_with(text); });
}

std::vector<Transform*> GetChildsWithPostfix(const Transform& transform, std::string_view text) {
    return ChildrenWhere(transform, [text](const std::string& n) { return std::string_view(n).ends_with(text); });
}

std::vector<Transform*> GetChildsWithContain(const Transform& transform, std::string_view text) {
    return ChildrenWhere(transform,
                         [text](const std::string& n) { return std::string_view(n).find(text) != std::string_view::npos; });
}

Transform* FindDeepChildBreadthFirst(Transform& transform, std::string_view name) {
    std::deque<Transform*> queue{&transform};
    while (!queue.empty()) {
        Transform* t = queue.front();
        queue.pop_front();
        if (!Usable(t)) continue;
        if (NameOf(*t) == name) return t;
        for (Transform* child : t->Children()) queue.push_back(child);
    }
    return nullptr;
}

Transform* FindDeepChildDepthFirst(const Transform& transform, std::string_view name) {
    return DepthFirst(transform, name);
}

std::vector<Transform*> GetDeepChildsWithPrefix(const Transform& transform, std::string_view text) {
    std::vector<Transform*> out;
    DeepPrefixed(transform, text, out);
    return out;
}

void MoveChilds(Transform& transform, Transform& newParent) {
    const std::vector<Transform*> children = transform.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Usable(*it)) (*it)->SetParent(&newParent, true);
}

void DestroyChilds(Transform& transform) {
    const std::vector<Transform*> children = transform.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Usable(*it)) hearth::Destroy((*it)->GetSceneObject());
}

void CenterOnChilds(Transform& transform) {
    const std::vector<Transform*> children = GetChilds(transform);
    if (children.empty()) {
        transform.SetPosition(hearth::Vector3(0));
        return;
    }
    hearth::Vector3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (Transform* child : children) {
        lo = glm::min(lo, child->Position());
        hi = glm::max(hi, child->Position());
    }
    for (Transform* child : children) child->SetParent(nullptr, true);
    transform.SetPosition((lo + hi) * 0.5f);
    for (Transform* child : children)
        if (Usable(child)) child->SetParent(&transform, true);
}

std::string GetPath(const Transform& transform) {
    std::vector<const Transform*> chain;
    for (const Transform* t = &transform; t; t = t->GetParent()) chain.push_back(t);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += '/';
        path += NameOf(**it);
    }
    return path;
}

}  // namespace chimney::TransformExtension
