/*
 * Registers enabled lights with the render system, and unregisters only if one exists.
 */
#include "engine/render/Light.h"

#include "engine/render/RenderSystem.h"

namespace hearth {

void Light::OnEnabled() { RenderSystem::Get().Register(this); }
void Light::OnDisabled() {
    if (RenderSystem* r = RenderSystem::Instance()) r->Unregister(this);
}

}  // namespace hearth
