#pragma once
// glTF animations and skins on top of the model loader (engine/render/Model.h): the clips
// of a file, bound by path to the template LoadModel makes of the same file (so an Animator
// on the model's root object plays them), and skinned meshes drawn over their joints.
// Like the loader, glTF's right-handed data comes out in the engine's left-handed space
// (z negated).
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"

namespace hearth {

class SceneObject;

// Every animation of the file as a clip (named as in the file, "Animation<i>" otherwise),
// looping. A missing or damaged file logs an error naming it and gives none; a channel that
// cannot be read is skipped with a warning, the rest of its clip kept.
std::vector<AnimationClipPtr> LoadModelAnimations(const std::string& path);
std::vector<AnimationClipPtr> LoadModelAnimationsFromMemory(const unsigned char* data, size_t size,
                                                            const std::string& name);

// Gives each node of a loaded model whose mesh has bone weights a SkinnedMeshRenderer over
// its joints in place of its MeshRenderer (same materials). Returns how many were skinned.
int SkinModel(SceneObject& modelRoot);

}  // namespace hearth
