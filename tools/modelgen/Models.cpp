#include "Models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Shapes.h"

namespace modelgen {

namespace {

using nlohmann::json;

constexpr float PI = 3.14159265358979f;

// Quaternion (x, y, z, w) of a rotation about z by the given degrees.
std::array<float, 4> AboutZ(float degrees) {
    // Degrees to half the angle in radians, as a quaternion needs: 40 degrees give h = 0.349 and
    // the rotation (0, 0, 0.342, 0.940).
    float h = degrees * PI / 360.0f;
    return {0, 0, std::sin(h), std::cos(h)};
}

// The size is given as full edge lengths, in the space of the node that carries it. WriteGlb
// copies extras as they are, so unlike positions these numbers keep the engine's z sign. The
// nested braces become a JSON object because each item is a pair that starts with a string; the
// bare triples become arrays.
json BoxCollider(Vec3 center, Vec3 size, bool trigger) {
    return {{"shape", "box"}, {"center", {center.x, center.y, center.z}}, {"size", {size.x, size.y, size.z}}, {"trigger", trigger}};
}

// The shared palette of the winter night (sRGB hex, written linear).
struct Colors {
    static constexpr const char* SNOW = "#EEF3FF";
    static constexpr const char* SNOW_SHADE = "#C9D6F2";
    static constexpr const char* WINDOW = "#FFC56B";
    static constexpr const char* WINDOW_FRAME = "#F4EEE2";
    static constexpr const char* CHIMNEY_HOLE = "#141014";
    static constexpr const char* DOOR = "#5B3A1E";
    static constexpr const char* GOLD = "#D9A93A";
    static constexpr const char* WOOD = "#7A4E2D";
    static constexpr const char* DARK_WOOD = "#4A2E1A";
};

// Adds a new material on every call, even for a name or colour used before, so call it once per
// model and reuse the number.
int Mat(Document& doc, const char* name, const char* hex, float roughness = 0.85f) {
    Material m;
    m.name = name;
    m.baseColor = Hex(hex);
    m.roughness = roughness;
    return doc.AddMaterial(m);
}

// The strength multiplies the colour after its conversion to linear, so the three channels keep
// their ratio and the hue does not shift.
int Glow(Document& doc, const char* name, const char* hex, float strength) {
    Material m;
    m.name = name;
    m.baseColor = Hex(hex);
    Rgba e = Hex(hex);
    m.emissive = {e.r * strength, e.g * strength, e.b * strength, 1};
    m.roughness = 0.6f;
    return doc.AddMaterial(m);
}

// Gold trim, runners, bell, buckle and lamp iron all take their shine from the two constants here,
// so a change shows on several models.
int Metal(Document& doc, const char* name, const char* hex) {
    Material m;
    m.name = name;
    m.baseColor = Hex(hex);
    m.metallic = 0.8f;
    m.roughness = 0.35f;
    return doc.AddMaterial(m);
}

// Stores the mesh and a node that shows it, but does not link the node. The caller has to pass the
// result to AddChild or AddRoot, otherwise the node is in the file but not in the scene. Extras
// left at null are not written.
int MeshNode(Document& doc, const std::string& name, Vec3 at, Mesh mesh, json extras = nullptr) {
    Node node;
    node.name = name;
    node.translation = at;
    node.mesh = doc.AddMesh(std::move(mesh));
    node.extras = std::move(extras);
    return doc.AddNode(std::move(node));
}

// A node without a mesh: a common parent for movable parts, or a marked spot such as the sleigh's
// seat or Santa's hand.
int EmptyNode(Document& doc, const std::string& name, Vec3 at, json extras = nullptr) {
    Node node;
    node.name = name;
    node.translation = at;
    node.extras = std::move(extras);
    return doc.AddNode(std::move(node));
}

// ---------------------------------------------------------------------------------------
// Houses

enum class Roof { Gable, Steep, Flat, Mansard };

// Width runs along x and depth along z, with the house centred on both. Columns must be at least
// 1, because the door's position is divided by it. The colour strings are held as plain pointers,
// so they must outlive the style; literals do.
struct HouseStyle {
    float width, wallHeight, depth;
    Roof roof;
    const char* wall;
    const char* roofColor;
    const char* trim;
    std::vector<float> chimneys;  // x offsets from the centre, left to right
    int floors, columns;
};

// Height of the roof's outer surface above the wall top at x (from the house's centre).
float RoofSurface(const HouseStyle& s, float roofHeight, float overhang, float x) {
    // The eaves are this far from the centre. It has to agree with the roof width in BuildHouse, W
    // + 2 * overhang, or chimneys float above the roof or sink into it.
    float half = s.width / 2 + overhang;
    switch (s.roof) {
        case Roof::Gable:
        // Falls in a straight line from the ridge to 0 at the eaves. House 0 has a roof height of
        // 3.24 and a half width of 5.1, so at x = -1.8 the surface is 3.24 * (1 - 1.8 / 5.1) =
        // 2.10.
        case Roof::Steep: return roofHeight * std::max(0.0f, 1.0f - std::fabs(x) / half);
        case Roof::Mansard: {
            // The flat top covers the same 0.55 of the width that BuildHouse gives the mansard
            // frustum; change both together. Beyond it the side slopes down to 0 at the eaves.
            // That slope is not clamped, so x must stay within them.
            float top = half * 0.55f;
            if (std::fabs(x) <= top) return roofHeight;
            return roofHeight * (half - std::fabs(x)) / (half - top);
        }
        case Roof::Flat: return roofHeight;
    }
    return 0;
}

// The walls, roof, windows, door and snow form one mesh, while each chimney is a node of its own
// with its own trigger. The index only goes into the file and root names; the look comes from the
// style.
Model BuildHouse(int index, const HouseStyle& s) {
    Model model;
    model.file = "House" + std::to_string(index) + ".glb";
    Document& doc = model.document;
    int wall = Mat(doc, "Wall", s.wall);
    int roof = Mat(doc, "Roof", s.roofColor);
    int trim = Mat(doc, "Trim", s.trim);
    int snow = Mat(doc, "Snow", Colors::SNOW, 0.95f);
    int window = Glow(doc, "Window", Colors::WINDOW, 2.2f);
    int frame = Mat(doc, "WindowFrame", Colors::WINDOW_FRAME);
    int door = Mat(doc, "Door", Colors::DOOR);
    int brick = Mat(doc, "Chimney", "#8E3B2E");
    int hole = Mat(doc, "ChimneyHole", Colors::CHIMNEY_HOLE, 1.0f);

    const float W = s.width, H = s.wallHeight, D = s.depth, front = -D / 2;
    const float overhang = 0.6f;
    // Pitched roofs grow with the house: a gable of width 9 is 3.24 high, a steep roof of width 11
    // is 6.05. Mansard and flat roofs have a fixed height.
    float roofHeight = s.roof == Roof::Steep ? W * 0.55f : s.roof == Roof::Gable ? W * 0.36f : s.roof == Roof::Mansard ? 2.6f : 0.7f;

    MeshBuilder b("HouseBody");
    // A box is placed by its centre, so half the height puts its bottom on y = 0.
    b.Box(wall, {{0, H / 2, 0}}, {W, H, D});
    // plinth and corner trims
    b.Box(trim, {{0, 0.3f, 0}}, {W + 0.2f, 0.6f, D + 0.2f});
    b.Box(trim, {{-W / 2, H / 2, front}}, {0.3f, H, 0.3f});
    b.Box(trim, {{W / 2, H / 2, front}}, {0.3f, H, 0.3f});
    switch (s.roof) {
        case Roof::Gable:
        case Roof::Steep:
            // The roof stands on the wall top. For House 0 the snow below starts 1.36 above the
            // walls and peaks at 3.38, just over the tiles' ridge at 3.24.
            b.Gable(roof, {{0, H, 0}}, W + 2 * overhang, roofHeight, D + 0.8f);
            // snow over the upper part of both slopes, a little proud of the tiles
            b.Gable(snow, {{0, H + roofHeight * 0.42f, 0}}, (W + 2 * overhang) * 0.6f + 0.15f, roofHeight * 0.6f + 0.08f, D + 0.9f);
            break;
        case Roof::Mansard:
            // The last two factors shrink the top in x and z. The snow slab uses the same 0.55 and
            // 0.8, so it covers the flat top exactly, and half its thickness lifts it to rest
            // there.
            b.Frustum(roof, {{0, H + roofHeight / 2, 0}}, {W + 2 * overhang, roofHeight, D + 0.8f}, 0.55f, 0.8f);
            b.Box(snow, {{0, H + roofHeight + 0.15f, 0}}, {(W + 2 * overhang) * 0.55f, 0.3f, (D + 0.8f) * 0.8f});
            break;
        case Roof::Flat:
            b.Box(roof, {{0, H + roofHeight / 2, 0}}, {W + 2 * overhang, roofHeight, D + 0.8f});
            b.Box(snow, {{0, H + roofHeight + 0.2f, 0}}, {W + 2 * overhang - 0.3f, 0.4f, D + 0.5f});
            break;
    }
    // windows: warm panes in white frames, on every floor; the ground floor keeps the middle for the door
    float floorHeight = H / static_cast<float>(s.floors);
    // the door takes the middle column (or, with an even count, the one right of the middle)
    const int doorColumn = s.columns / 2;
    // The middle of the door's column. With width 9 and 2 columns the door is in column 1, at -4.5
    // + 9 * 1.5 / 2 = 2.25; with 3 columns it is at 0.
    const float doorX = -W / 2 + W * (static_cast<float>(doorColumn) + 0.5f) / static_cast<float>(s.columns);
    for (int f = 0; f < s.floors; ++f) {
        // Windows are centred a little above the middle of their storey: with storeys 3 high, at
        // 1.74 and 4.74.
        float y = floorHeight * (static_cast<float>(f) + 0.58f);
        for (int c = 0; c < s.columns; ++c) {
            // The same formula as for doorX, so the window skipped on the ground floor is exactly
            // the one the door would cover.
            float x = -W / 2 + W * (static_cast<float>(c) + 0.5f) / static_cast<float>(s.columns);
            if (f == 0 && c == doorColumn) continue;
            // Frame and pane are flat, so each layer lies 0.02 nearer to the viewer than the one
            // behind it. At equal depth they would flicker through each other. The smaller pane
            // leaves a border of 0.15 all round.
            b.QuadFront(frame, {{x, y, front - 0.02f}}, 1.5f, 1.8f);
            b.QuadFront(window, {{x, y, front - 0.04f}}, 1.2f, 1.5f);
            b.Box(frame, {{x, y - 0.95f, front - 0.12f}}, {1.7f, 0.16f, 0.3f});  // sill
            // The sill's top is 0.08 above its centre, at y - 0.87, which is also where this layer
            // of snow begins.
            b.Box(snow, {{x, y - 0.82f, front - 0.14f}}, {1.6f, 0.1f, 0.26f});
        }
    }
    // Same layering as the windows. The fanlight is nearest of the three and lies within the
    // door's upper end, from 2.05 to 2.35.
    b.QuadFront(frame, {{doorX, 1.25f, front - 0.02f}}, 1.6f, 2.6f);
    b.QuadFront(door, {{doorX, 1.2f, front - 0.04f}}, 1.3f, 2.3f);
    b.QuadFront(window, {{doorX, 2.2f, front - 0.05f}}, 0.6f, 0.3f);  // fanlight
    // a snowbank along the front
    b.Ellipsoid(snow, {{-W * 0.3f, 0.1f, front - 0.6f}}, {W * 0.18f, 0.45f, 0.7f}, 4, 10);
    b.Ellipsoid(snow, {{W * 0.32f, 0.1f, front - 0.5f}}, {W * 0.14f, 0.35f, 0.6f}, 4, 10);

    int root = EmptyNode(doc, "House" + std::to_string(index), {0, 0, 0});
    // One solid box stands in for walls and roof, without the overhang. For House 0 it reaches
    // from y = 0.32 to 8.92, a little below the ridge at 9.24, so the narrow peak has no
    // collision.
    int body = MeshNode(doc, "Mesh", {0, 0, 0}, b.Take(),
                        {{"role", "mesh"}, {"layer", "House"},
                         {"collider", BoxCollider({0, (H + roofHeight) / 2, 0}, {W, H + roofHeight * 0.8f, D}, false)}});
    doc.AddChild(root, body);

    for (size_t i = 0; i < s.chimneys.size(); ++i) {
        float cx = s.chimneys[i];
        float surface = RoofSurface(s, roofHeight, overhang, cx);
        // Chimneys rise 1.9 above the roof at their own x, so one near the eaves stands lower than
        // one near the ridge.
        float top = surface + 1.9f;  // above the wall top
        // The node is placed 0.2 below the wall top, and the extra 0.2 makes up for that. For
        // House 0 the surface is 2.10, the top 4.00 and the shaft 4.20 long, from y = 5.8 to 10.0.
        float height = top + 0.2f;   // down into the roof
        MeshBuilder c("Chimney");
        c.Box(brick, {{0, height / 2, 0}}, {1.5f, height, 1.5f});
        c.Box(brick, {{0, height + 0.15f, 0}}, {1.8f, 0.3f, 1.8f});  // cap
        // The opening is a thin dark plate, not a real hole. It sticks out 0.03 above the cap,
        // which ends at height + 0.3, and so stays visible.
        c.Box(hole, {{0, height + 0.31f, 0}}, {1.2f, 0.04f, 1.2f});   // the dark opening
        c.Box(snow, {{0.55f, height + 0.36f, 0}}, {0.7f, 0.12f, 1.7f});
        c.Box(snow, {{-0.7f, height + 0.34f, 0.3f}}, {0.4f, 0.08f, 1.0f});
        // The trigger surrounds the opening, from 0.25 below the shaft's end to 0.65 above it. It
        // is centred on the chimney node, so it moves with the chimney.
        json extras = {{"role", "chimney"}, {"layer", "House"}, {"tag", "Chimney"},
                       {"collider", BoxCollider({0, height + 0.2f, 0}, {1.4f, 0.9f, 1.4f}, true)}};
        int chimney = MeshNode(doc, "Chimney" + std::to_string(i), {cx, H - 0.2f, 0}, c.Take(), extras);
        doc.AddChild(root, chimney);
    }
    doc.AddRoot(root);
    return model;
}

// ---------------------------------------------------------------------------------------
// The reindeer, facing +x. Legs hang from their hips so a rotation about z swings them.

Model BuildReindeer() {
    Model model;
    model.file = "Reindeer.glb";
    Document& doc = model.document;
    int fur = Mat(doc, "Fur", "#8B5A2B");
    int belly = Mat(doc, "Belly", "#C79A66");
    int dark = Mat(doc, "Hoof", "#2B1B10");
    int antler = Mat(doc, "Antler", "#E2CFA3");
    int nose = Glow(doc, "Nose", "#FF2A1F", 1.6f);
    int eye = Mat(doc, "Eye", "#101010", 0.3f);
    int collar = Mat(doc, "Collar", "#B3202A");
    int bell = Metal(doc, "Bell", Colors::GOLD);

    // Body, tail, neck and legs hang from this root, the head from the neck and the ears from the
    // head, so turning the neck carries head and ears along. Each moving part is modelled around
    // its joint as the origin; shifting a mesh without its node's translation would move the joint
    // off the part.
    int root = EmptyNode(doc, "Reindeer", {0, 0, 0});

    MeshBuilder body("ReindeerBody");
    body.Ellipsoid(fur, {{0, 1.45f, 0}}, {1.1f, 0.55f, 0.5f}, 6, 12);
    body.Ellipsoid(belly, {{0.05f, 1.25f, 0}}, {0.85f, 0.35f, 0.42f}, 5, 10);
    body.Box(collar, {{0.85f, 1.75f, 0}, 0, -35}, {0.22f, 0.7f, 0.72f});
    body.Ellipsoid(bell, {{1.05f, 1.42f, -0.3f}}, {0.12f, 0.12f, 0.12f}, 4, 8);
    int bodyNode = MeshNode(doc, "Body", {0, 0, 0}, body.Take(), {{"role", "body"}});
    doc.AddChild(root, bodyNode);

    MeshBuilder tail("ReindeerTail");
    tail.Ellipsoid(belly, {{-0.12f, 0.05f, 0}}, {0.2f, 0.14f, 0.14f}, 4, 8);
    // The mesh extends backwards from its origin, so the tail wags from where it meets the body.
    int tailNode = MeshNode(doc, "Tail", {-1.05f, 1.6f, 0}, tail.Take(), {{"role", "tail"}});
    doc.AddChild(root, tailNode);

    // neck pivots at the shoulders; the head sits at its end
    MeshBuilder neck("ReindeerNeck");
    neck.Frustum(fur, {{0.2f, 0.4f, 0}, 0, -30}, {0.5f, 0.9f, 0.45f}, 0.75f, 0.8f);
    int neckNode = MeshNode(doc, "Neck", {0.8f, 1.6f, 0}, neck.Take(), {{"role", "neck"}});
    doc.AddChild(root, neckNode);

    MeshBuilder head("ReindeerHead");
    head.Ellipsoid(fur, {{0, 0, 0}}, {0.42f, 0.3f, 0.3f}, 5, 10);
    head.Ellipsoid(belly, {{0.38f, -0.08f, 0}}, {0.26f, 0.18f, 0.2f}, 4, 8);
    head.Ellipsoid(nose, {{0.62f, -0.04f, 0}}, {0.11f, 0.11f, 0.11f}, 4, 8);
    head.Ellipsoid(eye, {{0.18f, 0.1f, -0.26f}}, {0.06f, 0.07f, 0.04f}, 3, 6);
    head.Ellipsoid(eye, {{0.18f, 0.1f, 0.26f}}, {0.06f, 0.07f, 0.04f}, 3, 6);
    // Runs once for each side, with z mirrored; the x, height and tilt values are shared, so the
    // antlers stay symmetrical.
    for (float side : {-1.0f, 1.0f}) {
        // antlers: a beam and three tines on each side
        head.Cylinder(antler, {{-0.05f, 0.45f, side * 0.16f}, 0, -12}, 0.045f, 0.55f, 5);
        head.Cylinder(antler, {{-0.15f, 0.72f, side * 0.2f}, 0, 50}, 0.04f, 0.4f, 5);
        head.Cylinder(antler, {{0.05f, 0.66f, side * 0.2f}, 0, -40}, 0.035f, 0.3f, 5);
        head.Cylinder(antler, {{-0.3f, 0.88f, side * 0.22f}, 0, 20}, 0.035f, 0.28f, 5);
    }
    // The offset is relative to the neck: with the neck at (0.8, 1.6) the head rests at (1.35,
    // 2.4) in the model.
    int headNode = MeshNode(doc, "Head", {0.55f, 0.8f, 0}, head.Take(), {{"role", "head"}});
    doc.AddChild(neckNode, headNode);

    for (float side : {-1.0f, 1.0f}) {
        MeshBuilder ear("ReindeerEar");
        ear.Ellipsoid(fur, {{0, 0.14f, 0}}, {0.07f, 0.16f, 0.04f}, 3, 6);
        // Filled in by hand because MeshNode takes no rotation. The ear's base is near the origin,
        // so the 40 degree tilt turns it about its root.
        Node earNode;
        earNode.name = side < 0 ? "EarL" : "EarR";
        earNode.translation = {-0.12f, 0.2f, side * 0.24f};
        earNode.rotation = AboutZ(40);
        earNode.mesh = doc.AddMesh(ear.Take());
        earNode.extras = {{"role", "ear"}};
        doc.AddChild(headNode, doc.AddNode(std::move(earNode)));
    }

    struct Leg {
        const char* name;
        float x, z;
    };
    // The hips are at y = 1.15 and the leg is modelled downwards from 0. Upper and lower leg
    // overlap by 0.1, so no gap opens between them, and the hoof ends at -1.12, which leaves it
    // 0.03 above y = 0.
    for (Leg leg : {Leg{"LegFL", 0.7f, -0.28f}, Leg{"LegFR", 0.7f, 0.28f}, Leg{"LegBL", -0.7f, -0.28f}, Leg{"LegBR", -0.7f, 0.28f}}) {
        MeshBuilder m("ReindeerLeg");
        m.Cylinder(fur, {{0, -0.3f, 0}}, 0.13f, 0.6f, 6);
        m.Cylinder(fur, {{0, -0.75f, 0}}, 0.09f, 0.5f, 6);
        m.Cylinder(dark, {{0.02f, -1.05f, 0}}, 0.11f, 0.14f, 6);
        int node = MeshNode(doc, leg.name, {leg.x, 1.15f, leg.z}, m.Take(), {{"role", "leg"}});
        doc.AddChild(root, node);
    }
    doc.AddRoot(root);
    return model;
}

// ---------------------------------------------------------------------------------------
// The sleigh, facing +x: a red body with gold trim on curled runners.

Model BuildSleigh() {
    Model model;
    model.file = "Sleigh.glb";
    Document& doc = model.document;
    int red = Mat(doc, "SleighRed", "#B81E2D", 0.5f);
    int gold = Metal(doc, "SleighGold", Colors::GOLD);
    int wood = Mat(doc, "SleighWood", Colors::WOOD);
    int seat = Mat(doc, "Seat", "#5A1420", 0.7f);
    int runner = Metal(doc, "Runner", "#C9CED8");
    int rein = Mat(doc, "Rein", "#3A2414");
    int sack = Mat(doc, "Sack", "#8C6A43");

    // Everything visible on the sleigh, reins included, is one mesh, since no part of it moves on
    // its own.
    MeshBuilder b("SleighBody");
    b.Box(red, {{0, 0.95f, 0}}, {2.6f, 0.9f, 1.5f});
    b.Frustum(red, {{1.55f, 1.25f, 0}, 0, -20}, {0.6f, 1.3f, 1.5f}, 0.7f, 1.0f);  // the curled front
    b.Box(red, {{-1.2f, 1.55f, 0}}, {0.3f, 1.1f, 1.5f});                           // the back rest
    // The trim strips sit on the viewer's side, where the body ends at z = -0.75. Their centre at
    // -0.76 lets them stand out by 0.03 while their back stays inside the body.
    b.Box(gold, {{0, 1.42f, -0.76f}}, {2.7f, 0.1f, 0.04f});
    b.Box(gold, {{0, 0.52f, -0.76f}}, {2.7f, 0.1f, 0.04f});
    b.Box(gold, {{-1.2f, 2.12f, 0}}, {0.36f, 0.1f, 1.56f});
    b.Ellipsoid(gold, {{1.85f, 1.95f, -0.76f}}, {0.12f, 0.12f, 0.06f}, 4, 8);
    b.Ellipsoid(gold, {{1.85f, 1.95f, 0.76f}}, {0.12f, 0.12f, 0.06f}, 4, 8);
    b.Box(seat, {{-0.7f, 1.45f, 0}}, {0.9f, 0.15f, 1.35f});
    b.Ellipsoid(sack, {{-0.95f, 1.75f, 0.35f}}, {0.45f, 0.5f, 0.4f}, 5, 10);
    // The struts reach from 0.12 to 0.54, so they start inside the runner (0.08 to 0.16) and end
    // inside the body, whose underside is at 0.5. Moving any of the three heights may open a gap.
    for (float z : {-0.62f, 0.62f}) {
        b.Box(runner, {{0, 0.12f, z}}, {3.0f, 0.08f, 0.12f});
        b.Box(runner, {{1.65f, 0.35f, z}, 0, 55}, {0.6f, 0.08f, 0.12f});
        b.Ellipsoid(runner, {{1.85f, 0.62f, z}}, {0.14f, 0.14f, 0.06f}, 4, 8);
        b.Box(wood, {{-0.8f, 0.33f, z}}, {0.1f, 0.42f, 0.1f});
        b.Box(wood, {{0.8f, 0.33f, z}}, {0.1f, 0.42f, 0.1f});
        // reins forward to the reindeer's collar
        b.Box(rein, {{3.1f, 1.55f, z * 0.7f}, 0, 8}, {2.7f, 0.05f, 0.05f});
    }
    // The root itself carries the mesh here. The empty Seat node marks a place just above the
    // cushion and follows the sleigh as its child.
    int root = MeshNode(doc, "Sleigh", {0, 0, 0}, b.Take(), {{"role", "sleigh"}});
    doc.AddChild(root, EmptyNode(doc, "Seat", {-0.6f, 1.5f, 0}, {{"role", "seat"}}));
    doc.AddRoot(root);
    return model;
}

// ---------------------------------------------------------------------------------------
// Santa, seated, facing +x; his right arm swings about z from the shoulder and ends in the hand.

Model BuildSanta() {
    Model model;
    model.file = "Santa.glb";
    Document& doc = model.document;
    int red = Mat(doc, "Suit", "#D0202E", 0.7f);
    int fur = Mat(doc, "Fur", "#F8F8F4", 0.95f);
    int skin = Mat(doc, "Skin", "#F2C49B", 0.7f);
    int belt = Mat(doc, "Belt", "#1A1A1A", 0.4f);
    int buckle = Metal(doc, "Buckle", Colors::GOLD);
    int eye = Mat(doc, "Eye", "#101010", 0.3f);
    int cheek = Mat(doc, "Cheek", "#E88A8A", 0.7f);
    int glove = Mat(doc, "Glove", "#1C1C1C", 0.6f);

    // Body, head and both arms are separate children, so each can be turned without touching the
    // others.
    int root = EmptyNode(doc, "Santa", {0, 0, 0});
    MeshBuilder body("SantaBody");
    body.Ellipsoid(red, {{0, 0.75f, 0}}, {0.62f, 0.75f, 0.6f}, 6, 12);
    body.Cylinder(belt, {{0, 0.62f, 0}}, 0.6f, 0.16f, 12);
    body.Box(buckle, {{0.56f, 0.62f, 0}}, {0.1f, 0.2f, 0.24f});
    body.Box(fur, {{0.45f, 0.95f, 0}}, {0.22f, 0.7f, 0.1f});
    body.Cylinder(fur, {{0, 1.42f, 0}}, 0.42f, 0.14f, 12);
    int bodyNode = MeshNode(doc, "Body", {0, 0, 0}, body.Take(), {{"role", "body"}});
    doc.AddChild(root, bodyNode);

    // The head is modelled around the centre of the skull, which is therefore the point it turns
    // about.
    MeshBuilder head("SantaHead");
    head.Ellipsoid(skin, {{0, 0, 0}}, {0.33f, 0.33f, 0.33f}, 6, 12);
    head.Ellipsoid(fur, {{0.16f, -0.22f, 0}}, {0.28f, 0.32f, 0.3f}, 5, 10);  // beard
    head.Ellipsoid(fur, {{0.3f, -0.02f, 0}}, {0.1f, 0.06f, 0.2f}, 3, 8);      // moustache
    head.Ellipsoid(skin, {{0.34f, 0.04f, 0}}, {0.08f, 0.07f, 0.07f}, 3, 6);   // nose
    head.Ellipsoid(cheek, {{0.24f, 0.02f, -0.2f}}, {0.06f, 0.05f, 0.05f}, 3, 6);
    head.Ellipsoid(cheek, {{0.24f, 0.02f, 0.2f}}, {0.06f, 0.05f, 0.05f}, 3, 6);
    head.Ellipsoid(eye, {{0.28f, 0.12f, -0.12f}}, {0.035f, 0.045f, 0.03f}, 3, 6);
    head.Ellipsoid(eye, {{0.28f, 0.12f, 0.12f}}, {0.035f, 0.045f, 0.03f}, 3, 6);
    head.Cylinder(fur, {{0, 0.24f, 0}}, 0.36f, 0.14f, 12);                   // hat brim
    head.Cone(red, {{-0.05f, 0.3f, 0}, 0, 18}, 0.32f, 0.6f, 10);              // hat
    head.Ellipsoid(fur, {{-0.28f, 0.82f, 0}}, {0.1f, 0.1f, 0.1f}, 4, 8);     // pompom
    int headNode = MeshNode(doc, "Head", {0.05f, 1.75f, 0}, head.Take(), {{"role", "head"}});
    doc.AddChild(root, headNode);

    // Both arms use the same shapes, hanging down from the shoulder at the origin; they differ in
    // side, resting angle and the extra hand node.
    for (bool right : {false, true}) {
        MeshBuilder arm(right ? "SantaArmR" : "SantaArmL");
        arm.Cylinder(red, {{0, -0.3f, 0}}, 0.14f, 0.6f, 8);
        arm.Cylinder(fur, {{0, -0.62f, 0}}, 0.16f, 0.1f, 8);
        arm.Ellipsoid(glove, {{0, -0.75f, 0}}, {0.13f, 0.13f, 0.13f}, 4, 8);
        float z = right ? 0.62f : -0.62f;
        Node node;
        node.name = right ? "ArmR" : "ArmL";
        node.translation = {0, 1.3f, z};
        // A positive angle swings the hanging arm forwards, to +x. At 20 degrees a point 0.85 down
        // the arm ends up at x = 0.29, y = 0.50.
        node.rotation = AboutZ(right ? 20.0f : 35.0f);
        node.mesh = doc.AddMesh(arm.Take());
        node.extras = {{"role", "arm"}};
        // The arm must be stored first, because its number is needed as the parent of the hand.
        int armNode = doc.AddNode(std::move(node));
        doc.AddChild(root, armNode);
        // The hand lies just inside the tip of the glove, which ends at -0.88. As a child of the
        // arm it follows the swing, so whatever is placed there moves with it.
        if (right) doc.AddChild(armNode, EmptyNode(doc, "Hand", {0, -0.85f, 0}, {{"role", "hand"}}));
    }
    doc.AddRoot(root);
    return model;
}

// ---------------------------------------------------------------------------------------
// Gifts: wrapped boxes with a ribbon cross and a bow, a trigger volume around them.

Model BuildGift(int index, const char* paper, const char* ribbon) {
    Model model;
    model.file = "Gift" + std::to_string(index) + ".glb";
    Document& doc = model.document;
    int p = Mat(doc, "Paper", paper, 0.6f);
    int r = Mat(doc, "Ribbon", ribbon, 0.4f);
    // The gift is centred on its origin and does not stand on y = 0, so it turns about its middle.
    const float s = 0.8f;
    MeshBuilder b("Gift");
    b.Box(p, {{0, 0, 0}}, {s, s, s});
    // The ribbon bands are 0.02 larger than the box and so stand out by 0.01 on each side; with
    // equal sizes the faces would coincide and flicker.
    b.Box(r, {{0, 0, 0}}, {s + 0.02f, s + 0.02f, 0.16f});
    b.Box(r, {{0, 0, 0}}, {0.16f, s + 0.02f, s + 0.02f});
    b.Ellipsoid(r, {{-0.12f, s / 2 + 0.08f, 0}, 0, 30}, {0.16f, 0.09f, 0.08f}, 3, 8);
    b.Ellipsoid(r, {{0.12f, s / 2 + 0.08f, 0}, 0, -30}, {0.16f, 0.09f, 0.08f}, 3, 8);
    // The trigger matches the paper box exactly; the bow on top lies outside it.
    json extras = {{"role", "gift"}, {"layer", "Gift"}, {"collider", BoxCollider({0, 0, 0}, {s, s, s}, true)}};
    int root = MeshNode(doc, "Gift" + std::to_string(index), {0, 0, 0}, b.Take(), extras);
    doc.AddRoot(root);
    return model;
}

// ---------------------------------------------------------------------------------------
// Scenery, about four units wide, standing on y = 0.

Model BuildPine() {
    Model model;
    model.file = "Pine.glb";
    Document& doc = model.document;
    int trunk = Mat(doc, "Trunk", Colors::DARK_WOOD);
    int needles = Mat(doc, "Needles", "#1F4D3A");
    int snow = Mat(doc, "Snow", Colors::SNOW, 0.95f);
    MeshBuilder b("Pine");
    b.Cylinder(trunk, {{0, 0.6f, 0}}, 0.25f, 1.2f, 7);
    // Each tier starts at 0.55 of the height of the one below, so the cones overlap. Tiers are
    // 2.3, 2.0, 1.7 and 1.4 high and start at 1.0, 2.27, 3.37 and 4.3, which puts the tip at 5.7.
    float y = 1.0f, radius = 1.9f;
    for (int tier = 0; tier < 4; ++tier) {
        float h = 2.3f - 0.3f * static_cast<float>(tier);
        b.Cone(needles, {{0, y, 0}}, radius, h, 9);
        // At 0.55 of its height a cone has 0.45 of its base radius left. The factor 0.47 keeps the
        // snow just outside the needles, and 0.46 of the height takes it just past their tip.
        b.Cone(snow, {{0, y + h * 0.55f, 0}}, radius * 0.47f, h * 0.46f, 9);
        y += h * 0.55f;
        radius *= 0.74f;
    }
    doc.AddRoot(MeshNode(doc, "Pine", {0, 0, 0}, b.Take(), {{"role", "scenery"}}));
    return model;
}

Model BuildLamp() {
    Model model;
    model.file = "Lamp.glb";
    Document& doc = model.document;
    int iron = Metal(doc, "Iron", "#23262E");
    int light = Glow(doc, "LampLight", "#FFD58A", 3.0f);
    int snow = Mat(doc, "Snow", Colors::SNOW, 0.95f);
    MeshBuilder b("Lamp");
    b.Cylinder(iron, {{0, 0.2f, 0}}, 0.3f, 0.4f, 8);
    // The post reaches from 0.3 to 4.9: its foot is hidden in the base and its head ends where the
    // lamp box begins.
    b.Cylinder(iron, {{0, 2.6f, 0}}, 0.09f, 4.6f, 6);
    b.Box(light, {{0, 5.2f, 0}}, {0.5f, 0.6f, 0.5f});
    b.Frustum(iron, {{0, 5.62f, 0}}, {0.8f, 0.25f, 0.8f}, 0.3f, 0.3f);
    b.Box(iron, {{0, 4.85f, 0}}, {0.62f, 0.08f, 0.62f});
    b.Box(snow, {{0, 5.78f, 0}}, {0.32f, 0.1f, 0.32f});
    // The light entry repeats the glowing box's colour and centre as data; if the box is moved or
    // recoloured, change them here as well.
    doc.AddRoot(MeshNode(doc, "Lamp", {0, 0, 0}, b.Take(), {{"role", "scenery"}, {"light", {{"color", "#FFD58A"}, {"at", {0, 5.2f, 0}}}}}));
    return model;
}

Model BuildSnowman() {
    Model model;
    model.file = "Snowman.glb";
    Document& doc = model.document;
    int snow = Mat(doc, "Snow", Colors::SNOW, 0.95f);
    int coal = Mat(doc, "Coal", "#15151A", 0.5f);
    int carrot = Mat(doc, "Carrot", "#F07A1A", 0.6f);
    int scarf = Mat(doc, "Scarf", "#2E6FD0", 0.8f);
    MeshBuilder b("Snowman");
    // The three balls overlap, so no gaps show between them, and the lowest goes 0.05 below the
    // ground.
    b.Ellipsoid(snow, {{0, 0.8f, 0}}, {0.95f, 0.85f, 0.95f}, 7, 14);
    b.Ellipsoid(snow, {{0, 2.1f, 0}}, {0.68f, 0.62f, 0.68f}, 7, 14);
    b.Ellipsoid(snow, {{0, 3.05f, 0}}, {0.48f, 0.46f, 0.48f}, 6, 12);
    b.Cylinder(scarf, {{0, 2.65f, 0}}, 0.5f, 0.22f, 12);
    b.Box(scarf, {{0.25f, 2.3f, -0.45f}, 0, 12}, {0.22f, 0.6f, 0.08f});
    // Nose, eyes and buttons have negative z and so face the viewer, unlike the sleigh team, which
    // faces +x.
    b.Cone(carrot, {{0, 3.05f, -0.42f}, 0, 0, -90}, 0.08f, 0.45f, 6);
    for (float x : {-0.17f, 0.17f}) b.Ellipsoid(coal, {{x, 3.2f, -0.42f}}, {0.06f, 0.06f, 0.04f}, 3, 6);
    for (float y : {1.9f, 2.15f, 2.4f}) b.Ellipsoid(coal, {{0, y, -0.66f}}, {0.07f, 0.07f, 0.04f}, 3, 6);
    b.Cylinder(coal, {{0, 3.5f, 0}}, 0.5f, 0.06f, 12);
    b.Cylinder(coal, {{0, 3.78f, 0}}, 0.32f, 0.55f, 12);
    doc.AddRoot(MeshNode(doc, "Snowman", {0, 0, 0}, b.Take(), {{"role", "scenery"}}));
    return model;
}

// ---------------------------------------------------------------------------------------
// Fractured models: the same shapes cut into pieces, each piece a node of its own (placed at
// its middle, with a box collider around it in its extras), for blowing apart.

// "Piece_07": the pieces of a fractured model in the order they were cut.
std::string PieceName(int index) { return (index < 10 ? "Piece_0" : "Piece_") + std::to_string(index); }

json PieceExtras(Vec3 size) { return {{"role", "piece"}, {"collider", BoxCollider({0, 0, 0}, size, false)}}; }

// A gift box cut into 3 × 3 × 3 blocks (the ribbon crossing the middle ones) and its bow.
Model BuildGiftFractured() {
    Model model;
    model.file = "GiftFractured.glb";
    Document& doc = model.document;
    int paper = Mat(doc, "Paper", "#C8202E", 0.6f);
    int ribbon = Mat(doc, "Ribbon", Colors::GOLD, 0.4f);
    const float s = 0.8f, cell = s / 3;
    Node root;
    root.name = "GiftFractured";
    int n = 0;
    for (int ix = 0; ix < 3; ++ix)
        for (int iy = 0; iy < 3; ++iy)
            for (int iz = 0; iz < 3; ++iz) {
                MeshBuilder b("GiftPiece");
                b.Box(ix == 1 || iz == 1 ? ribbon : paper, {{0, 0, 0}}, {cell, cell, cell});
                const Vec3 at{(static_cast<float>(ix) - 1) * cell, (static_cast<float>(iy) - 1) * cell + s / 2,
                              (static_cast<float>(iz) - 1) * cell};
                root.children.push_back(MeshNode(doc, PieceName(n++), at, b.Take(), PieceExtras({cell, cell, cell})));
            }
    MeshBuilder bow("GiftBow");
    bow.Ellipsoid(ribbon, {{-0.12f, 0, 0}, 0, 30}, {0.16f, 0.09f, 0.08f}, 3, 8);
    bow.Ellipsoid(ribbon, {{0.12f, 0, 0}, 0, -30}, {0.16f, 0.09f, 0.08f}, 3, 8);
    root.children.push_back(MeshNode(doc, PieceName(n++), {0, s + 0.08f, 0}, bow.Take(), PieceExtras({0.5f, 0.18f, 0.2f})));
    doc.AddRoot(doc.AddNode(std::move(root)));
    return model;
}

// The snowman cut into pieces: the bottom ball in eight, the middle in four, the head in two
// (eyes, buttons and the carrot on the pieces they sit on), the scarf and the hat.
Model BuildSnowmanFractured() {
    Model model;
    model.file = "SnowmanFractured.glb";
    Document& doc = model.document;
    int snow = Mat(doc, "Snow", Colors::SNOW, 0.95f);
    int coal = Mat(doc, "Coal", "#15151A", 0.5f);
    int carrot = Mat(doc, "Carrot", "#F07A1A", 0.6f);
    int scarf = Mat(doc, "Scarf", "#2E6FD0", 0.8f);
    Node root;
    root.name = "SnowmanFractured";
    int n = 0;
    auto add = [&](MeshBuilder& b, Vec3 at, Vec3 size) {
        root.children.push_back(MeshNode(doc, PieceName(n++), at, b.Take(), PieceExtras(size)));
    };
    struct Ball {
        Vec3 centre, radii;
        int latitudes, longitudes;
    };
    const Ball balls[] = {{{0, 0.8f, 0}, {0.95f, 0.85f, 0.95f}, 2, 4},
                          {{0, 2.1f, 0}, {0.68f, 0.62f, 0.68f}, 1, 4},
                          {{0, 3.05f, 0}, {0.48f, 0.46f, 0.48f}, 1, 2}};
    for (const Ball& ball : balls) {
        const float dLat = 180.0f / static_cast<float>(ball.latitudes);
        const float dLon = 360.0f / static_cast<float>(ball.longitudes);
        for (int la = 0; la < ball.latitudes; ++la)
            for (int lo = 0; lo < ball.longitudes; ++lo) {
                const float phi0 = -90 + dLat * static_cast<float>(la), phi1 = phi0 + dLat;
                // Quarters centred on the front (-z, 270 degrees) and the sides.
                const float theta0 = 225 + dLon * static_cast<float>(lo) - (ball.longitudes == 2 ? 135.0f : 0.0f);
                const float theta1 = theta0 + dLon;
                const float phiMid = (phi0 + phi1) * 0.5f * PI / 180, thetaMid = (theta0 + theta1) * 0.5f * PI / 180;
                const float reach = ball.latitudes == 1 && ball.longitudes == 2 ? 0.3f : 0.5f;
                Vec3 dir{std::cos(phiMid) * std::cos(thetaMid), std::sin(phiMid), std::cos(phiMid) * std::sin(thetaMid)};
                const Vec3 at = ball.centre + Vec3{dir.x * ball.radii.x, dir.y * ball.radii.y, dir.z * ball.radii.z} * reach;
                MeshBuilder b("SnowmanPiece");
                b.EllipsoidPart(snow, {ball.centre - at}, ball.radii, phi0, phi1, theta0, theta1,
                                std::max(2, 8 / ball.latitudes), std::max(3, 14 / ball.longitudes));
                const bool front = std::sin(thetaMid) < -0.9f;  // the quarter facing the viewer
                if (&ball == &balls[1] && front)
                    for (float y : {1.9f, 2.15f, 2.4f}) b.Ellipsoid(coal, {Vec3{0, y, -0.66f} - at}, {0.07f, 0.07f, 0.04f}, 3, 6);
                if (&ball == &balls[2]) {
                    const float side = std::cos(thetaMid) < 0 ? -0.17f : 0.17f;
                    b.Ellipsoid(coal, {Vec3{side, 3.2f, -0.42f} - at}, {0.06f, 0.06f, 0.04f}, 3, 6);
                }
                const Vec3 size{ball.radii.x * (ball.longitudes == 2 ? 1.0f : 0.75f), ball.radii.y * (ball.latitudes == 2 ? 0.9f : 1.6f),
                                ball.radii.z * 0.75f};
                add(b, at, size);
            }
    }
    MeshBuilder nose("Carrot");
    nose.Cone(carrot, {{0, 0, 0}, 0, 0, -90}, 0.08f, 0.45f, 6);
    add(nose, {0, 3.05f, -0.42f}, {0.16f, 0.16f, 0.3f});
    MeshBuilder wrap("Scarf");
    wrap.Cylinder(scarf, {{0, 0, 0}}, 0.5f, 0.22f, 12);
    wrap.Box(scarf, {{0.25f, -0.35f, -0.45f}, 0, 12}, {0.22f, 0.6f, 0.08f});
    add(wrap, {0, 2.65f, 0}, {0.9f, 0.22f, 0.9f});
    MeshBuilder hat("Hat");
    hat.Cylinder(coal, {{0, -0.28f, 0}}, 0.5f, 0.06f, 12);
    hat.Cylinder(coal, {{0, 0, 0}}, 0.32f, 0.55f, 12);
    add(hat, {0, 3.78f, 0}, {0.64f, 0.55f, 0.64f});
    doc.AddRoot(doc.AddNode(std::move(root)));
    return model;
}

Model BuildFence() {
    Model model;
    model.file = "Fence.glb";
    Document& doc = model.document;
    int wood = Mat(doc, "FenceWood", "#6E4A2E");
    int snow = Mat(doc, "Snow", Colors::SNOW, 0.95f);
    MeshBuilder b("Fence");
    for (int i = 0; i < 5; ++i) {
        // Five posts from -1.8 to 1.8. The rails are 3.9 long and so end just beyond the outer
        // faces of the end posts, at 1.89.
        float x = -1.8f + 0.9f * static_cast<float>(i);
        b.Box(wood, {{x, 0.65f, 0}}, {0.18f, 1.3f, 0.18f});
        // The snow cap begins at 1.30, exactly the top of the post.
        b.Frustum(snow, {{x, 1.36f, 0}}, {0.22f, 0.12f, 0.22f}, 0.7f, 0.7f);
    }
    for (float y : {0.45f, 0.95f}) {
        // The rails are shifted towards the viewer, so they run across the front of the posts and
        // dip into them by 0.02.
        b.Box(wood, {{0, y, -0.1f}}, {3.9f, 0.14f, 0.06f});
        b.Box(snow, {{0, y + 0.09f, -0.1f}}, {3.8f, 0.05f, 0.08f});
    }
    doc.AddRoot(MeshNode(doc, "Fence", {0, 0, 0}, b.Take(), {{"role", "scenery"}}));
    return model;
}

// ---------------------------------------------------------------------------------------
// Ground pieces: snow slabs ten units wide, their top at y = 0, reaching back behind the houses
// and forward under the camera: a screen taller than 16:9 (the camera steps back and sees
// further down) shows snow in front of the street, not the night below it.

Model BuildGround(int index) {
    Model model;
    model.file = "Ground" + std::to_string(index) + ".glb";
    Document& doc = model.document;
    int snow = Mat(doc, "GroundSnow", Colors::SNOW, 0.95f);
    int shade = Mat(doc, "GroundShade", Colors::SNOW_SHADE, 0.95f);
    int path = Mat(doc, "Path", "#AFC0E0", 0.9f);
    MeshBuilder b("Ground");
    b.Box(snow, {{0, -1.0f, 4.0f}}, {10.0f, 2.0f, 40.0f});
    b.Box(snow, {{0, -1.0f, -258.0f}}, {10.0f, 2.0f, 484.0f});  // the apron, z -500 to -16
    b.Box(path, {{0, 0.01f, -9.5f}}, {10.0f, 0.02f, 3.0f});  // a trodden path in front of the houses
    if (index == 1) {
        b.Ellipsoid(shade, {{-2.5f, 0, -13.0f}}, {1.6f, 0.45f, 0.9f}, 4, 10);
        b.Ellipsoid(snow, {{2.8f, 0, -14.0f}}, {1.2f, 0.35f, 0.7f}, 4, 10);
    } else {
        b.Ellipsoid(shade, {{1.0f, 0, -13.5f}}, {2.2f, 0.4f, 1.0f}, 4, 10);
    }
    json extras = {{"role", "ground"}, {"layer", "Ground"}, {"collider", BoxCollider({0, -1.0f, 4.0f}, {10.0f, 2.0f, 40.0f}, false)}};
    doc.AddRoot(MeshNode(doc, "Ground" + std::to_string(index), {0, 0, 0}, b.Take(), extras));
    return model;
}

}  // namespace

std::vector<Model> BuildAllModels() {
    std::vector<Model> models;
    // Five houses of different widths and roofs; the tutorial uses the fifth.
    const HouseStyle houses[] = {
        {9.0f, 6.0f, 6.0f, Roof::Gable, "#A8483A", "#3B2F3A", "#EDE3D0", {-1.8f}, 2, 2},
        {11.0f, 7.0f, 6.5f, Roof::Steep, "#E3D3AE", "#2F4F5F", "#7A4E2D", {2.2f}, 2, 3},
        {13.0f, 8.5f, 7.0f, Roof::Flat, "#5A6B8C", "#3B4252", "#EEF3FF", {-3.8f, 3.6f}, 3, 3},
        {15.0f, 6.5f, 7.0f, Roof::Mansard, "#3E7C7A", "#5B2C2C", "#F0E6D2", {-4.0f, 3.2f}, 2, 4},
        {12.0f, 6.5f, 6.5f, Roof::Gable, "#8C5A3C", "#6B2A2A", "#F3EBDD", {2.6f}, 2, 3},
    };
    for (int i = 0; i < 5; ++i) models.push_back(BuildHouse(i, houses[i]));
    models.push_back(BuildReindeer());
    models.push_back(BuildSleigh());
    models.push_back(BuildSanta());
    models.push_back(BuildGift(0, "#C8202E", Colors::GOLD));
    models.push_back(BuildGift(1, "#1F8A4C", "#D0202E"));
    models.push_back(BuildGift(2, "#2A5CC8", "#F4F4F4"));
    models.push_back(BuildPine());
    models.push_back(BuildLamp());
    models.push_back(BuildSnowman());
    models.push_back(BuildGiftFractured());
    models.push_back(BuildSnowmanFractured());
    models.push_back(BuildFence());
    models.push_back(BuildGround(0));
    models.push_back(BuildGround(1));
    return models;
}

}  // namespace modelgen
