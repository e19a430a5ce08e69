#pragma once
// Scenes: named sets of root objects. A scene is built by a registered builder; a single load
// destroys every object not marked to survive loads, then builds the target.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hearth {

class SceneObject;
class AsyncOperation;
class ScenePreparation;

class Scene {
public:
    const std::string& Name() const { return _name; }
    const std::vector<SceneObject*>& Roots() const { return _roots; }
    // Loaded scenes are searched and run hooks; the template holder is not loaded.
    bool IsLoaded() const { return _loaded; }

private:
    friend class World;
    std::string _name;
    std::vector<SceneObject*> _roots;
    bool _loaded = true;
};

class SceneManager {
public:
    using Builder = std::function<void()>;
    // Registers (or replaces) the builder that creates a scene's objects.
    static void Register(std::string name, Builder builder);
    static bool IsRegistered(std::string_view name);
    // Loads a scene in place of the active one. Called inside a frame, the load happens at the
    // end of that frame; called between frames, at once. An unknown name logs an error and
    // changes nothing; returns false then.
    // A pending background load is cancelled; a scene with a preparer is prepared at once.
    static bool LoadScene(std::string_view name);
    // Loads a scene in the background (see SceneLoading.h): its preparation runs on worker
    // threads and in slices of later frames, then the scene is built once activation is
    // allowed. An unknown name logs an error, changes nothing and returns null.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
    // What a scene reads and decodes before it is built (models, sounds, tables).
    using Preparer = std::function<void(ScenePreparation&)>;
    static void RegisterPreparer(std::string name, Preparer preparer);
    static const std::string& ActiveSceneName();
};

// Marks an object's hierarchy (its root) to survive scene loads.
void DontDestroyOnLoad(SceneObject* object);

}  // namespace hearth
