#include "app/GameScene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AnimationShowcase.h"
#include "app/GameCharacters.h"
#include "app/StreetBackdrop.h"
#include "app/DeviceLinkBot.h"
#include "app/GameScreens.h"
#include "app/LoadingScreen.h"
#include "app/ModelExtras.h"
#include "app/ServicesScreens.h"
#include "app/WinterLook.h"
#include "audio/GameSounds.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/anim/Animator.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Model.h"
#include "engine/render/Outline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "app/SignInScreens.h"
#include "game/AutoPlayer.h"
#include "game/GameDefine.h"
#include "game/GroundGenerators.h"
#include "game/House.h"
#include "game/MainGameManager.h"
#include "game/Particles.h"
#include "game/Reindeer.h"
#include "game/Santa.h"
#include "game/TouchChecker.h"
#include "platform/gameservices/DesktopGameServices.h"
#include "platform/gameservices/GameServices.h"
#include "services/Items.h"
#include "services/LocalizeManager.h"
#include "toolbox/ext/TransformExtension.h"
#include "toolbox/motion/IKHelpers.h"
#include "toolbox/pointer/TransparentRaycaster.h"
#include "ui/CameraRigs.h"

namespace chimney::app {

using namespace hearth;

namespace {

// Where things stand: houses on the street at y = -20, the sleigh above them.
constexpr float HOUSE_BASE = -20.0f;
constexpr float SLEIGH_Y = 0.0f;
// A gift comes down to the roofs about 42 units ahead of where it was thrown, so the sleigh
// starts well before the first houses (which begin past x = 15).
constexpr float SLEIGH_START_X = -40.0f;
// The tutorial's demonstration throw leaves the hand at x = -14 (the sleigh has run 26 units
// from its start by then) and comes down to the tutorial house's chimney top at about x = 31:
// the house's left edge goes 8.6 units before that (its chimney stands 2.6 right of its
// 12-unit middle).
constexpr float TUTORIAL_HOUSE_X = 22.4f;
constexpr float TEAM_SCALE = 1.35f;
constexpr int HOUSE_TEMPLATES = 5;
constexpr float GIFT_BODY = 0.7f;  // the solid box of a gift, inside its 0.8 trigger

// ---- templates from the generated models ---------------------------------------------------

// Reads what modelgen wrote into a node's extras: its layer, tag and box collider.
// The first object of that name below `object`, depth first, or `object` itself when it has
// the name.
SceneObject* FindNamed(SceneObject* object, std::string_view name) {
    if (!object) return nullptr;
    if (object->GetName() == name) return object;
    Transform* found = TransformExtension::FindDeepChildDepthFirst(*object->GetTransform(), name);
    return found ? found->GetSceneObject() : nullptr;
}

class Templates {
public:
    Templates(std::filesystem::path folder, StartAssets* preloaded) : _folder(std::move(folder)), _preloaded(preloaded) {}
    // The model's template with its extras applied; null (and logged by the loader) when the
    // file is missing or damaged.
    SceneObject* Get(const std::string& name) {
        auto it = _loaded.find(name);
        if (it != _loaded.end()) return it->second;
        SceneObject* t = _preloaded ? _preloaded->TakeModel(name) : nullptr;
        if (!t) t = LoadModel((_folder / (name + ".glb")).string());
        if (t) ApplyModelExtras(*t);
        _loaded[name] = t;
        return t;
    }

private:
    std::filesystem::path _folder;
    StartAssets* _preloaded;
    std::map<std::string, SceneObject*> _loaded;
};

House* MakeHouseTemplate(Templates& models, int index) {
    SceneObject* t = models.Get("House" + std::to_string(index));
    if (!t) return nullptr;
    SceneObject* mesh = FindNamed(t, "Mesh");
    auto* outline = t->AddComponent<Outline>();
    outline->SetOutlineWidth(4.0f);  // about 3 px along box edges at 720 lines
    House* house = t->AddComponent<House>();
    house->SetOutline(outline);
    house->SetColors(Color(1, 1, 1, 1), Color(0.235f, 1.0f, 0.431f, 1), Color(1.0f, 0.231f, 0.231f, 1));
    if (mesh) house->SetHouseRenderer(mesh->GetComponent<MeshRenderer>());
    std::vector<SceneObject*> chimneys;
    for (Transform* c : TransformExtension::GetDeepChildsWithPrefix(*t->GetTransform(), "Chimney"))
        chimneys.push_back(c->GetSceneObject());
    std::sort(chimneys.begin(), chimneys.end(),
              [](SceneObject* a, SceneObject* b) { return a->GetTransform()->Position().x < b->GetTransform()->Position().x; });
    for (SceneObject* c : chimneys) house->AddChimney(c);
    return house;
}

// ---- effects -------------------------------------------------------------------------------

// Full strength, then fading out over the second half of a particle's life. (A pair of colours
// would pick a random alpha per particle instead of fading each one.)
Gradient FadeOut() { return Gradient({{Color(1, 1, 1), 0}, {Color(1, 1, 1), 1}}, {{1, 0}, {0.85f, 0.5f}, {0, 1}}); }

ParticleSystem* AddSystem(SceneObject* object, bool additive) {
    auto* system = object->AddComponent<ParticleSystem>();
    auto* renderer = object->AddComponent<ParticleSystemRenderer>();
    renderer->SetSharedMaterial(ParticleSystemRenderer::DefaultMaterial(additive));
    return system;
}

// Sparkles that trail a moving object: emitted by distance, in world space.
ParticleSystem* AddSparkle(SceneObject* parent, const Vector3& at, float perUnit, float size) {
    SceneObject* o = SceneObject::CreateTemplate("Sparkle");
    o->GetTransform()->SetParent(parent->GetTransform(), false);
    o->GetTransform()->SetLocalPosition(at);
    ParticleSystem* p = AddSystem(o, true);
    p->main.startLifetime = MinMaxCurve::Between(0.4f, 0.9f);
    p->main.startSpeed = MinMaxCurve::Between(0.2f, 1.0f);
    p->main.startSize = MinMaxCurve::Between(size * 0.5f, size);
    p->main.startColor = MinMaxGradient::Between(Color(1.0f, 0.92f, 0.55f, 1), Color(0.75f, 0.9f, 1.0f, 1));
    p->main.simulationSpace = ParticleSimulationSpace::World;
    p->main.maxParticles = 200;
    p->emission.rateOverTime = 4.0f;
    p->emission.rateOverDistance = perUnit;
    p->shape.shape = ParticleShapeType::Sphere;
    p->shape.radius = 0.3f;
    p->colorOverLifetime.enabled = true;
    p->colorOverLifetime.color = FadeOut();
    p->sizeOverLifetime.enabled = true;
    return p;
}

// A firework: a rocket that rises and bursts into sparks with a coloured crackle.
ParticleObject* MakeFireworkTemplate(const std::string& name, const Color& a, const Color& b) {
    SceneObject* root = SceneObject::CreateTemplate(name);
    ParticleSystem* rocket = AddSystem(root, true);
    rocket->main.looping = false;
    rocket->main.duration = 0.2f;
    rocket->main.startLifetime = MinMaxCurve::Between(0.9f, 1.2f);
    rocket->main.startSpeed = MinMaxCurve::Between(15.0f, 19.0f);
    rocket->main.startSize = 0.5f;
    rocket->main.startColor = Color(1, 0.9f, 0.7f, 1);
    rocket->main.gravityModifier = 0.8f;
    rocket->main.simulationSpace = ParticleSimulationSpace::World;
    rocket->emission.rateOverTime = 0.0f;
    rocket->emission.bursts.push_back(ParticleBurst{0, 1.0f, 1, 0.01f, 1});
    rocket->shape.shape = ParticleShapeType::Cone;
    rocket->shape.angle = 8;
    rocket->shape.rotation = Vector3(-90, 0, 0);
    rocket->trails.enabled = true;
    rocket->trails.lifetime = 0.25f;

    SceneObject* sparksObject = SceneObject::CreateTemplate("Sparks");
    sparksObject->GetTransform()->SetParent(root->GetTransform(), false);
    ParticleSystem* sparks = AddSystem(sparksObject, true);
    sparks->main.looping = false;
    sparks->main.startLifetime = MinMaxCurve::Between(1.0f, 1.8f);
    sparks->main.startSpeed = MinMaxCurve::Between(7.0f, 12.0f);
    sparks->main.startSize = MinMaxCurve::Between(1.4f, 2.2f);  // seen from about 100 units away
    sparks->main.startColor = MinMaxGradient::Between(a, b);
    sparks->main.gravityModifier = 0.35f;
    sparks->main.simulationSpace = ParticleSimulationSpace::World;
    sparks->main.maxParticles = 400;
    sparks->emission.rateOverTime = 0.0f;
    sparks->emission.bursts.push_back(ParticleBurst{0, MinMaxCurve::Between(70, 110), 1, 0.01f, 1});
    sparks->shape.shape = ParticleShapeType::Sphere;
    sparks->shape.radius = 0.2f;
    // Only the drag slows them: the module's speed limit (1 unit a second by default) would
    // hold every spark at the spot its rocket died.
    sparks->limitVelocityOverLifetime.enabled = true;
    sparks->limitVelocityOverLifetime.limit = 1000.0f;
    sparks->limitVelocityOverLifetime.drag = 0.8f;
    sparks->colorOverLifetime.enabled = true;
    sparks->colorOverLifetime.color = FadeOut();
    sparks->sizeOverLifetime.enabled = true;

    SceneObject* crackleObject = SceneObject::CreateTemplate("Crackle");
    crackleObject->GetTransform()->SetParent(root->GetTransform(), false);
    ParticleSystem* crackle = AddSystem(crackleObject, true);
    crackle->main.looping = false;
    crackle->main.startLifetime = MinMaxCurve::Between(0.2f, 0.45f);
    crackle->main.startSpeed = MinMaxCurve::Between(0.2f, 1.2f);
    crackle->main.startSize = MinMaxCurve::Between(0.5f, 0.8f);
    crackle->main.startColor = Color(1, 1, 0.9f, 1);
    crackle->main.simulationSpace = ParticleSimulationSpace::World;
    crackle->main.maxParticles = 600;
    crackle->emission.rateOverTime = 0.0f;
    crackle->emission.bursts.push_back(ParticleBurst{0, 3.0f, 1, 0.01f, 1});

    rocket->subEmitters.enabled = true;
    rocket->subEmitters.subEmitters.push_back(SubEmitter{sparks, SubEmitterType::Death, InheritNothing, 1});
    sparks->subEmitters.enabled = true;
    sparks->subEmitters.subEmitters.push_back(SubEmitter{crackle, SubEmitterType::Death, InheritColor, 0.5f});

    auto* object = root->AddComponent<ParticleObject>();
    object->SetCheckInterval(0.5f);
    return object;
}

// A puff of snow and stars out of a served chimney.
ParticleObject* MakePuffTemplate() {
    SceneObject* root = SceneObject::CreateTemplate("ChimneyPuff");
    ParticleSystem* snow = AddSystem(root, false);
    snow->main.looping = false;
    snow->main.duration = 0.3f;
    snow->main.startLifetime = MinMaxCurve::Between(0.6f, 1.1f);
    snow->main.startSpeed = MinMaxCurve::Between(2.0f, 5.0f);
    snow->main.startSize = MinMaxCurve::Between(0.5f, 1.0f);
    snow->main.startColor = Color(0.93f, 0.95f, 1.0f, 0.9f);
    snow->main.gravityModifier = -0.1f;
    snow->main.simulationSpace = ParticleSimulationSpace::World;
    snow->emission.rateOverTime = 0.0f;
    snow->emission.bursts.push_back(ParticleBurst{0, 24.0f, 1, 0.01f, 1});
    snow->shape.shape = ParticleShapeType::Cone;
    snow->shape.angle = 30;
    snow->shape.rotation = Vector3(-90, 0, 0);
    snow->colorOverLifetime.enabled = true;
    snow->colorOverLifetime.color = FadeOut();
    SceneObject* starsObject = SceneObject::CreateTemplate("Stars");
    starsObject->GetTransform()->SetParent(root->GetTransform(), false);
    ParticleSystem* stars = AddSystem(starsObject, true);
    stars->main.looping = false;
    stars->main.duration = 0.3f;
    stars->main.startLifetime = MinMaxCurve::Between(0.5f, 0.9f);
    stars->main.startSpeed = MinMaxCurve::Between(3.0f, 6.0f);
    stars->main.startSize = MinMaxCurve::Between(0.25f, 0.45f);
    stars->main.startColor = MinMaxGradient::Between(Color(1.0f, 0.85f, 0.35f, 1), Color(0.24f, 1.0f, 0.43f, 1));
    stars->main.simulationSpace = ParticleSimulationSpace::World;
    stars->emission.rateOverTime = 0.0f;
    stars->emission.bursts.push_back(ParticleBurst{0, 14.0f, 1, 0.01f, 1});
    stars->shape.shape = ParticleShapeType::Hemisphere;
    stars->shape.radius = 0.4f;
    stars->colorOverLifetime.enabled = true;
    stars->colorOverLifetime.color = FadeOut();
    return root->AddComponent<ParticleObject>();
}

// Puffs out of the chimney of every house served.
class ChimneyPuffs final : public Behaviour {
    HEARTH_COMPONENT(ChimneyPuffs)

public:
    Ref<ParticleObject> puff;

protected:
    void OnEnabled() override { House::OnReceiveGift.Add(this, &ChimneyPuffs::HandleReceiveGift); }
    void OnDisabled() override { House::OnReceiveGift.Remove(this, &ChimneyPuffs::HandleReceiveGift); }

private:
    void HandleReceiveGift(House* house) {
        ParticleObject* prefab = puff.Get();
        ParticleManager* manager = ParticleManager::Instance();
        Transform* chimney = house ? house->LastChimneyTransform() : nullptr;
        if (!prefab || !manager || !chimney) return;
        Vector3 top = chimney->Position();
        if (auto* c = chimney->GetSceneObject()->GetComponent<Collider>()) top.y = c->GetBounds().Max().y;
        manager->Spawn(prefab, top, IdentityRotation(), 1.0f);
    }
};

// ---- the arc -------------------------------------------------------------------------------

// One dash of the aiming arc, painted once: along u a dash over the first 55 % with soft ends,
// across v a bright core a third of the line wide in a warm glow that fades to nothing at both
// edges (so the texture may wrap). The line's width carries the glow; its colours tint it.
MaterialPtr MakeArcMaterial() {
    constexpr int W = 64, H = 32;
    auto texture = std::make_shared<Texture2D>(W, H, true, false);
    texture->SetWrapMode(TextureWrapMode::Repeat);
    texture->SetFilterMode(FilterMode::Trilinear);
    auto smooth = [](float a, float b, float x) {
        const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    const Color glow(1.0f, 0.86f, 0.55f, 1.0f);
    std::vector<Color> pixels(static_cast<size_t>(W * H));
    for (int y = 0; y < H; ++y) {
        const float across = std::abs((static_cast<float>(y) + 0.5f) / H - 0.5f) * 2;  // 0 centre, 1 edge
        const float core = 1 - smooth(0.22f, 0.36f, across);
        const float halo = std::max(0.0f, std::exp(-3.5f * across * across) - std::exp(-3.5f)) / (1 - std::exp(-3.5f));
        for (int x = 0; x < W; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / W;
            const float dash = smooth(0.0f, 0.08f, u) * (1 - smooth(0.47f, 0.55f, u));
            const float soft = 0.35f + 0.65f * smooth(-0.1f, 0.12f, u) * (1 - smooth(0.4f, 0.7f, u));
            Color c = Color::Lerp(glow, Color(1, 1, 1, 1), core);
            c.a = std::max(core * dash, halo * soft * 0.7f);
            pixels[static_cast<size_t>(y * W + x)] = c;
        }
    }
    texture->SetPixels(pixels);
    texture->Apply();
    auto material = std::make_shared<Material>(Shader::Find("Lines/Default"));
    material->SetMainTexture(texture);
    return material;
}

// Keeps the reindeer's look target on the chimney of the next house still waiting for its gift,
// ahead of the reindeer's head; none when there is no such house in sight.
class NextHouseLook final : public Behaviour {
    HEARTH_COMPONENT(NextHouseLook)

public:
    Ref<HouseGenerator> Houses;
    Ref<IKLookAtForward> Look;
    Ref<Transform> Head, Target;

protected:
    void OnLateUpdate() override {
        IKLookAtForward* look = Look.Get();
        Transform* head = Head.Get();
        Transform* target = Target.Get();
        HouseGenerator* houses = Houses.Get();
        if (!look || !head || !target || !houses) return;
        const float from = head->Position().x + 4.0f;  // one right under the nose is passed
        const House* next = nullptr;
        for (const auto& ref : houses->Houses()) {
            const House* house = ref.Get();
            if (!house || house->IsReceiveGift()) continue;
            const float x = house->GetTransform()->Position().x;
            if (x > from && (!next || x < next->GetTransform()->Position().x)) next = house;
        }
        if (!next) {
            look->SetTarget(nullptr);
            return;
        }
        Vector3 at = next->GetTransform()->Position();
        for (const auto& chimney : next->Chimneys())
            if (const SceneObject* c = chimney.Get()) {
                at = c->GetTransform()->Position();
                break;
            }
        target->SetPosition(at);
        look->SetTarget(target);
    }
};

}  // namespace

void AddGameWorld(const std::filesystem::path& assetsDir, const GamePlayOptions& options, const GameSounds& sounds,
                  StartAssets* preloaded) {
    GameDefine::RegisterLayers();
    Physics::IgnoreLayerCollision(GameDefine::LAYER_GIFT(), GameDefine::LAYER_GIFT());
    Physics::IgnoreLayerCollision(GameDefine::LAYER_GIFT(), GameDefine::LAYER_GROUND(), false);
    // The street's gravity: a gift thrown at 25 units a second along 60 degrees comes down on
    // the roofs about 42 units ahead in under 3.5 s. A revive sets the sleigh 60 units back,
    // less the distance it may pass a chimney (up to 13 at the top speed), so the missed house
    // is then 47 to 60 units ahead: within reach once the sleigh has closed in.
    Physics::SetGravity(Vector3(0, -14.0f, 0));

    ApplyWinterNight();
    Camera* camera = CreateMainCamera();
    CreateMoonlight();

    Templates models(assetsDir / "models", preloaded);

    // The sleigh team: the reindeer pulls, Santa rides and throws.
    SceneObject* team = SceneObject::Create("Sleigh Team");
    team->SetActive(false);
    team->GetTransform()->SetPosition(Vector3(SLEIGH_START_X, SLEIGH_Y, 0));
    // The skinned reindeer runs its own animator (its "Speed" blend tree and triggers); the
    // Reindeer component on the team drives it.
    SceneObject* deer = CreateSkinnedReindeer();
    deer->GetTransform()->SetParent(team->GetTransform(), false);
    deer->GetTransform()->SetLocalPosition(Vector3(6.0f, 0, 0));
    deer->GetTransform()->SetLocalScale(Vector3(TEAM_SCALE));
    auto* reindeer = team->AddComponent<Reindeer>();
    if (SceneObject* sleighModel = models.Get("Sleigh")) {
        SceneObject* sleigh = Instantiate(*sleighModel, team->GetTransform(), false);
        sleigh->AddComponent<ItemTint>()->_materialName = "SleighRed";  // the colour bought in the shop
        sleigh->GetTransform()->SetLocalScale(Vector3(TEAM_SCALE));
    }
    reindeer->SetSparkle(AddSparkle(team, Vector3(-2.0f, 0.6f, 0), 3.0f, 0.35f)->GetSceneObject());

    SceneObject* santaObject = nullptr;
    SantaClaus* santa = nullptr;
    if (SceneObject* santaModel = models.Get("Santa")) {
        santaObject = Instantiate(*santaModel, team->GetTransform(), false);
        santaObject->GetTransform()->SetLocalPosition(Vector3(-0.9f, 1.25f, 0) * TEAM_SCALE);
        santaObject->GetTransform()->SetLocalScale(Vector3(TEAM_SCALE));
        auto* animator = santaObject->AddComponent<Animator>();
        animator->SetController(MakeSantaController("Santa"));
        santa = santaObject->AddComponent<SantaClaus>();
    }

    // The arc: a dashed glowing line in world space, from the hand down to where the gift comes
    // down on a roof or in the snow (up to 88 units of flight), its dashes flowing away from Santa.
    SceneObject* arcObject = SceneObject::Create("Arc");
    auto* line = arcObject->AddComponent<LineRenderer>();
    line->SetUseWorldSpace(true);
    line->SetWidth(1.3f, 0.9f);
    line->SetColors(Color(1, 1, 1, 1), Color(1, 0.95f, 0.8f, 0.75f));
    line->SetSharedMaterial(MakeArcMaterial());
    auto* arc = arcObject->AddComponent<TrajectorySimulationSimple>();
    arc->SetSegments(44, 2.0f);
    arc->SetDashes(2.4f, 3.0f);
    // It ends where a gift comes down on a roof or in the snow.
    arc->SetStopLayers((1u << GameDefine::LAYER_HOUSE()) | (1u << GameDefine::LAYER_GROUND()), GIFT_BODY * 0.5f);

    SceneObject* touchObject = SceneObject::Create("Touch");
    auto* touch = touchObject->AddComponent<TouchChecker>();

    // Gifts: boxes of mass 1 with a solid body that lands on roofs and snow, a trigger a little
    // larger around it for the chimneys, and a sparkle trail.
    std::vector<Gift*> gifts;
    for (int i = 0; i < 3; ++i) {
        SceneObject* t = models.Get("Gift" + std::to_string(i));
        if (!t) continue;
        SceneObject* root = t->GetTransform()->ChildCount() > 0 ? t : t;
        if (Transform* node = TransformExtension::FindDeepChildDepthFirst(*t->GetTransform(), "Gift" + std::to_string(i)))
            node->GetSceneObject()->SetLayer(GameDefine::LAYER_GIFT());
        root->SetLayer(GameDefine::LAYER_GIFT());
        auto* body = root->AddComponent<Rigidbody>();
        body->SetMass(Gift::MASS);
        body->SetDrag(0);
        body->SetAngularDrag(0.05f);
        root->AddComponent<BoxCollider>()->SetSize(Vector3(GIFT_BODY));
        auto* gift = root->AddComponent<Gift>();
        gift->SetSparkle(AddSparkle(root, Vector3(0), 4.0f, 0.3f));
        gift->SetSuccessClip(sounds.Find(GameSounds::SUCCESS));
        gifts.push_back(gift);
    }
    if (santa) {
        santa->SetTouchChecker(touch);
        for (Gift* g : gifts) santa->AddGiftPrefab(g);
        santa->SetGiftContainer(FindNamed(santaObject, "Hand"));
        santa->SetTrajectory(arc);
        santa->SetThrowClip(sounds.Find(GameSounds::THROW));
    }

    // The street.
    SceneObject* street = SceneObject::Create("Street");
    auto* houses = street->AddComponent<HouseGenerator>();
    houses->SetReindeer(reindeer);
    for (int i = 0; i < HOUSE_TEMPLATES; ++i)
        if (House* h = MakeHouseTemplate(models, i)) houses->AddPrefab(h);

    SceneObject* sceneryObject = SceneObject::Create("Scenery");
    auto* scenery = sceneryObject->AddComponent<EnvironmentGenerator>();
    scenery->SetTarget(team->GetTransform());
    scenery->SetHouseGenerator(houses);
    scenery->SetDistances(3.0f, 9.0f);
    for (const char* name : {"Pine", "Lamp", "Snowman", "Fence", "Pine"})
        if (SceneObject* t = models.Get(name)) scenery->AddPrefab(t);

    SceneObject* groundContainer = SceneObject::Create("Ground");
    SceneObject* groundObject = SceneObject::Create("Ground Strip");
    auto* ground = groundObject->AddComponent<DistanceBaseGenerator2D>();
    ground->SetInitOnAwake(false);
    ground->SetTarget(team->GetTransform());
    ground->SetContainer(groundContainer->GetTransform());
    ground->SetDistances(10.0f, 10.0f);
    ground->SetHeightRange(HOUSE_BASE, HOUSE_BASE);
    ground->SetWindow(140.0f, 60.0f);
    // The ground is the lowest thing of the street and flat: it takes shadows but casts none
    // anyone could see, so it stays out of the shadow map (it would cover most of it).
    for (const char* name : {"Ground0", "Ground1"})
        if (SceneObject* t = models.Get(name)) {
            for (Renderer* r : t->GetComponentsInChildren<Renderer>(true)) r->SetShadowCasting(ShadowCastingMode::Off);
            ground->AddPrefab(t);
        }

    // A far ridge of pines in the fog behind the street. Every run starts again from the same
    // place and no level runs past x = 900, so the ridge is laid out once.
    if (SceneObject* pine = models.Get("Pine")) {
        SceneObject* ridge = SceneObject::Create("Pine Ridge");
        for (float x = SLEIGH_START_X - 80.0f; x < 900.0f; x += Random::Range(5.0f, 9.0f)) {
            const bool near = Random::Value() < 0.35f;
            SceneObject* tree = Instantiate(*pine, ridge->GetTransform(), false);
            tree->GetTransform()->SetPosition(Vector3(x, HOUSE_BASE, near ? Random::Range(16.0f, 26.0f) : Random::Range(45.0f, 80.0f)));
            tree->GetTransform()->SetEulerAngles(Vector3(0, Random::Range(0.0f, 360.0f), 0));
            tree->GetTransform()->SetLocalScale(Vector3(near ? Random::Range(1.0f, 1.6f) : Random::Range(1.4f, 2.4f)));
        }
    }

    // Effects.
    ParticleManager* particles = ParticleManager::Instance();
    SceneObject* fireworksObject = SceneObject::Create("Fireworks");
    auto* fireworks = fireworksObject->AddComponent<ParticleSpawner>();
    fireworks->SetPlayOnAwake(false);
    fireworks->SetTarget(team->GetTransform(), true, false, false);
    // Launched above the roofs across the whole view, so most of them burst in the sky beside
    // and above the complete panel rather than behind it.
    fireworks->SetPositionRange(Vector3(-25, 6, 10), Vector3(95, 14, 22));
    fireworks->SetIntervalRange(0.25f, 0.55f);
    fireworks->SetScaleRange(0.9f, 1.3f);
    fireworks->AddPrefab(MakeFireworkTemplate("FireworkGold", Color(1.0f, 0.82f, 0.3f, 1), Color(1.0f, 0.55f, 0.2f, 1)),
                         sounds.Find(GameSounds::FIREWORK_BURST));
    fireworks->AddPrefab(MakeFireworkTemplate("FireworkGreen", Color(0.24f, 1.0f, 0.43f, 1), Color(0.7f, 1.0f, 0.6f, 1)),
                         sounds.Find(GameSounds::FIREWORK_CRACKLE));
    fireworks->AddPrefab(MakeFireworkTemplate("FireworkBlue", Color(0.45f, 0.7f, 1.0f, 1), Color(0.9f, 0.5f, 1.0f, 1)),
                         sounds.Find(GameSounds::FIREWORK_BURST));
    // The reindeer looks ahead at the next house waiting for its gift (its head turns in the
    // animator's IK pass).
    if (Transform* head = deer->GetTransform()->Find("Hips/Neck/Head")) {
        auto* look = deer->AddComponent<IKLookAtForward>();
        look->_weightSpeed = 1.5f;
        look->_lookAtLerpRatio = 0.05f;
        auto* next = deer->AddComponent<NextHouseLook>();
        next->Houses = houses;
        next->Look = look;
        next->Head = head;
        next->Target = SceneObject::Create("Reindeer Look Target")->GetTransform();
    }
    auto* puffs = SceneObject::Create("Chimney Puffs")->AddComponent<ChimneyPuffs>();
    puffs->puff = MakePuffTemplate();
    (void)particles;

    // The camera follows the sleigh; the snow follows the camera. Snow is only ever seen:
    // a run that draws nothing leaves out its thousands of flakes.
    // The sleigh a fifth of the way across a 16:9 screen and half way up, with the whole arc in
    // view: it climbs about 17 units above the hand and comes down on the roofs about 42 units
    // ahead, with the next chimneys round it. Narrower screens (4:3, portrait) keep that stretch
    // of street across their width; the fog steps back with the camera.
    auto* follow = camera->GetSceneObject()->AddComponent<AutoCameraFitArea>();
    follow->_target = team->GetTransform();
    follow->_offset = Vector3(31.0f, 13.5f, -80.0f);
    follow->_areaMin = Vector2(-8.0f, -3.0f);
    follow->_areaMax = Vector2(62.0f, 22.0f);
    follow->onFitted = [](float extraDistance) { FollowCameraDistance(extraDistance); };
    // Whatever house stands between the camera and Santa turns see-through while it does.
    if (santaObject) {
        auto* see = camera->GetSceneObject()->AddComponent<TransparentRaycaster>();
        see->SetTargetTransform(santaObject->GetTransform());
        see->_centerOffset = Vector3(0, 1.0f, 0);
        see->_radius = 1.2f;
        see->_height = 2.0f;
        see->_layerMask = 1u << GameDefine::LAYER_HOUSE();
    }
    if (options.weather) {
        CreateSnow(camera->GetTransform());
        CreateStreetBackdrop(*camera);  // hills, a tree line and snow drifting by in parallax
    }

    // The screens and the director.
    GameScreens screens = BuildGameScreens(assetsDir);
    AttachSignIn(screens);  // the leaderboard and the cloud sync on the home screen
    AttachPlayerServices(screens);  // coins, shop, daily reward, sharing, the language choice
    MainGameManager::SetTextFilter(&LocalizeManager::Translate);
    auto* director = SceneObject::Create("MainGameManager")->AddComponent<MainGameManager>();
    MainGameManager::Scene scene;
    scene.groundGenerator = ground;
    scene.houseGenerator = houses;
    scene.environmentGenerator = scenery;
    scene.reindeer = reindeer;
    scene.santaClaus = santa;
    scene.fireworkSpawner = fireworks;
    scene.completeClip = sounds.Find(GameSounds::LEVEL_COMPLETE);
    scene.houseMissingGiftClip = sounds.Find(GameSounds::MISSED);
    scene.levelProgressBar = screens.levelProgressBar;
    scene.descriptionText = screens.descriptionText;
    scene.tutorialHand = screens.tutorialHand;
    scene.scoreText = screens.scoreText;
    scene.homePanel = screens.homePanel;
    scene.playPanel = screens.playPanel;
    scene.pausePanel = screens.pausePanel;
    scene.completePanel = screens.completePanel;
    scene.gameOver0Panel = screens.gameOver0Panel;
    scene.gameOver1Panel = screens.gameOver1Panel;
    director->SetScene(scene);
    director->SetTutorialHouseX(TUTORIAL_HOUSE_X);
    team->SetActive(true);

    if (options.autoplay) {
        auto* bot = SceneObject::Create("AutoPlayer")->AddComponent<AutoPlayer>();
        AutoPlayer::Setup setup;
        setup.santa = santa;
        setup.reindeer = reindeer;
        setup.houses = houses;
        setup.levels = options.levels;
        setup.acceptRevive = options.acceptRevive;
        setup.throwGifts = options.throwGifts;
        setup.missFirstHouse = options.missFirstHouse;
        setup.aimByArc = options.aimByArc;
        setup.loseAtEnd = options.loseAtEnd;
        setup.arcLine = line;
        // The services' requests still waiting for an answer (the last score report, the
        // saved game's upload): the bot lets them finish before it quits.
        setup.pendingWork = [] {
            auto* desktop = dynamic_cast<DesktopGameServices*>(&GameServices::Get());
            return desktop ? desktop->PendingCount() : 0;
        };
        setup.verifying = [] { return GameServices::Get().LastRunProof().Status == RunProofStatus::Verifying; };
        // A point in the middle of the street's half of the screen, clear of the buttons.
        setup.touchPoint = Vector2(static_cast<float>(Screen::Width()) * 0.5f, static_cast<float>(Screen::Height()) * 0.45f);
        setup.findButton = [](const std::string& name, Vector2& centre) { return FindActiveButton(name, centre); };
        bot->Configure(setup);
    }
    if (!options.autoplayLink.empty())
        SceneObject::Create("DeviceLinkBot")->AddComponent<DeviceLinkBot>()->Configure(options.autoplayLink);
}

}  // namespace chimney::app
