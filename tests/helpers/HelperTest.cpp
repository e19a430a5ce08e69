#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/Application.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "support/EngineFixture.h"
#include "toolbox/helpers/Helper.h"

using namespace chimney;

namespace {

TEST(Helper, NormalizeAngleTable) {
    struct Case {
        float in;
        bool positive;
        float want;
    } cases[] = {{540, false, 180}, {-190, false, 170}, {-90, true, 270}, {-180, false, -180}, {180, false, 180},
                 {720, true, 0},    {-540, false, -180}, {359, false, -1}, {NAN, false, 0},    {INFINITY, true, 0}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Helper::NormalizeAngle(c.in, c.positive), c.want) << c.in;
    EXPECT_EQ(Helper::NormalizeAngle(hearth::Vector3(540, -190, 10)), hearth::Vector3(180, 170, 10));
}

TEST(Helper, FittingRotatingAndDigests) {
    EXPECT_FLOAT_EQ(Helper::ScaleToFitSize(200, 100, 100, 0), 0.5f);
    EXPECT_FLOAT_EQ(Helper::ScaleToFitSize(200, 100, 100, 25), 0.25f);
    EXPECT_EQ(Helper::ScaleToFitSize(200, 100, 0, -1), std::numeric_limits<float>::max());
    EXPECT_EQ(Helper::ScaleToFitSize(0, 0, 10, 10), std::numeric_limits<float>::max());  // no division by zero

    const hearth::Vector3 p = Helper::RotatePointAroundPivot({2, 0, 0}, {1, 0, 0}, hearth::Vector3(0, 90, 0));
    EXPECT_NEAR(p.x, 1, 1e-5f);
    EXPECT_NEAR(std::abs(p.z), 1, 1e-5f);

    EXPECT_EQ(Helper::GetMD5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Helper::GetMD5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Helper, LayerMasksAndUnixTime) {
    const uint32_t only = HelperLayerMask::OnlyInclude({0, 5});
    EXPECT_TRUE(HelperLayerMask::Contain(only, 5));
    EXPECT_FALSE(HelperLayerMask::Contain(only, 4));
    EXPECT_FALSE(HelperLayerMask::Contain(HelperLayerMask::EverythingExclude({5}), 5));
    EXPECT_TRUE(HelperLayerMask::Contain(HelperLayerMask::EverythingExclude({5}), 31));
    EXPECT_TRUE(HelperLayerMask::Contain(HelperLayerMask::MakeMask({37}), 5));  // modulo 32
    EXPECT_TRUE(HelperLayerMask::Contain(HelperLayerMask::MakeMask({-1}), 31));

    EXPECT_EQ(HelperDateTime::ToUnixDateTime(86400).time_since_epoch().count(), 86400);
    EXPECT_GT(HelperDateTime::GetUnixTimestamp(), 1.7e9);
}

TEST(Helper, RandomDrawsStayInTheirSets) {
    hearth::Random::InitState(7);
    const int ignore[] = {1, 3};
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        const int n = HelperRandom::IgnoreNumber(0, 5, ignore);
        EXPECT_TRUE(n == 0 || n == 2 || n == 4) << n;
        seen.insert(n);
        const float f = HelperRandom::Float(0, 1, 2, 3);
        EXPECT_TRUE((f >= 0 && f <= 1) || (f >= 2 && f <= 3)) << f;
    }
    EXPECT_EQ(seen.size(), 3u);
    const std::vector<int> drawn = HelperRandom::ListIgnoreNumber(0, 6, 4, ignore);
    EXPECT_EQ(std::set<int>(drawn.begin(), drawn.end()), (std::set<int>{0, 2, 4, 5}));
}

enum class Gapped { Low = -3, Zero = 0, Same = 0, Five = 5, Top = 127 };
enum class Small : uint8_t { A = 1, B = 200, C = 255 };
enum class Empty {};
enum class Far : int16_t { Near = 2, Away = 1000 };

}  // namespace
template <>
struct chimney::EnumRange<Far> {
    static constexpr int MIN = 0;
    static constexpr int MAX = 1000;
};
template <>
struct chimney::EnumRange<Small> {
    static constexpr int MIN = 0;
    static constexpr int MAX = 255;
};
namespace {

TEST(Helper, EnumMembersAndDrawsTakeOnlyMembers) {
    static_assert(ENUM_MEMBERS<Gapped>.size() == 4, "an alias counts once");
    EXPECT_EQ(std::vector<Gapped>(EnumMembers<Gapped>().begin(), EnumMembers<Gapped>().end()),
              (std::vector<Gapped>{Gapped::Low, Gapped::Zero, Gapped::Five, Gapped::Top}));
    EXPECT_EQ(std::vector<Small>(EnumMembers<Small>().begin(), EnumMembers<Small>().end()),
              (std::vector<Small>{Small::A, Small::B, Small::C}))
        << "an unsigned underlying type up to its largest value";
    EXPECT_EQ(EnumMembers<Far>().size(), 2u) << "a range widened for the enumeration";
    EXPECT_TRUE(EnumMembers<Empty>().empty());

    hearth::Random::InitState(11);
    std::set<Gapped> seen;
    for (int i = 0; i < 400; ++i) {
        const Gapped g = HelperRandom::Enum<Gapped>();
        EXPECT_TRUE(g == Gapped::Low || g == Gapped::Zero || g == Gapped::Five || g == Gapped::Top) << static_cast<int>(g);
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(HelperRandom::Enum<Empty>(), Empty{}) << "no members: the default value";
}

TEST_F(EngineTest, RandomDrawsWithTooFewCandidatesSayIt) {
    const int all[] = {0, 1};
    EXPECT_EQ(HelperRandom::IgnoreNumber(0, 2, all), 0);
    EXPECT_EQ(HelperRandom::ListIgnoreNumber(0, 3, 2, all), std::vector<int>{2});
    EXPECT_EQ(Logs().Count(hearth::LogLevel::Error), 2);
}

TEST_F(EngineTest, ScreenMetricsBySize) {
    struct Case {
        int w, h;
        float dpi;
        HelperScreen::Aspect aspect;
        bool tablet;
    } cases[] = {
        {1920, 1080, 400, {16, 9}, false},  // a 5.5-inch phone
        {2400, 1080, 393, {2, 1}, false},   // 6.7 inches but 20:9
        {1024, 768, 132, {4, 3}, true},
        {1920, 1200, 323, {16, 10}, true},  // 7 inches, 16:10
        {1080, 1920, 96, {16, 9}, true},    // portrait counts by its longer side
        {0, 0, 96, {4, 3}, false},          // a minimised window
    };
    for (const Case& c : cases) {
        hearth::Screen::SetSize(c.w, c.h);
        hearth::Screen::SetDpi(c.dpi);
        EXPECT_EQ(HelperScreen::GetAspectVector2(), c.aspect) << c.w << "x" << c.h;
        EXPECT_EQ(HelperScreen::IsTablet(), c.tablet) << c.w << "x" << c.h;
    }
}

TEST_F(EngineTest, WaitUntilTimeOutGivesUpAfterItsTime) {
    WaitUntilTimeOut never([] { return false; }, 2.0f);
    int frames = 0;
    while (never.KeepWaiting() && frames < 1000) {
        Step(0.1f);
        ++frames;
    }
    EXPECT_NEAR(frames, 20, 1);
    EXPECT_TRUE(never.TimedOut());

    bool ready = false;
    WaitUntilTimeOut untimed([&] { return ready; });
    EXPECT_TRUE(untimed.KeepWaiting());
    ready = true;
    EXPECT_FALSE(untimed.KeepWaiting());
    EXPECT_FALSE(untimed.TimedOut());
}

}  // namespace

#include "engine/render/Material.h"
#include "toolbox/helpers/HelperMaterial.h"

namespace {

TEST(Helper, StandardShaderModes) {
    hearth::Material material;
    chimney::Helper::ChangeStandardShaderMode(material, 2);
    EXPECT_EQ(material.GetTag("RenderType"), "Fade");
    EXPECT_EQ(material.GetInt("_SrcBlend"), 5);
    EXPECT_EQ(material.GetInt("_DstBlend"), 10);
    EXPECT_EQ(material.GetInt("_ZWrite"), 0);
    EXPECT_TRUE(material.IsKeywordEnabled("_ALPHABLEND_ON"));
    EXPECT_EQ(material.GetRenderQueue(), 3000);
    chimney::Helper::ChangeStandardShaderMode(material, 0);
    EXPECT_EQ(material.GetTag("RenderType"), "Opaque");
    EXPECT_FALSE(material.IsKeywordEnabled("_ALPHABLEND_ON"));
    EXPECT_EQ(material.RawRenderQueue(), -1);
    chimney::Helper::ChangeStandardShaderMode(material, 7);  // unknown: unchanged
    EXPECT_EQ(material.GetTag("RenderType"), "Opaque");
    static_assert(chimney::ShaderPropertyURP::BASE_MAP_ID == hearth::Material::ID_MAIN_TEX);
}

}  // namespace

#include "engine/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "toolbox/helpers/HelperRandomRay.h"

namespace {

TEST_F(EngineTest, RandomPointsOnWhatTheCameraSees) {
    hearth::Screen::SetSize(640, 360);
    hearth::SceneObject* eye = hearth::SceneObject::Create("eye");
    auto* camera = eye->AddComponent<hearth::Camera>();
    eye->GetTransform()->SetPosition(hearth::Vector3(0, 0, -10));
    hearth::SceneObject* wall = hearth::SceneObject::Create("wall");
    wall->SetTag("Wall");
    wall->GetTransform()->SetPosition(hearth::Vector3(0, 0, 5));
    wall->GetTransform()->SetLocalScale(hearth::Vector3(100, 100, 1));
    wall->AddComponent<hearth::BoxCollider>();
    Step();

    const hearth::Rect middle{0.4f, 0.4f, 0.2f, 0.2f};
    hearth::Vector3 at(-1);
    ASSERT_TRUE(HelperRandom::ViewPortToWorld(*camera, middle, at, ~0u));
    EXPECT_NEAR(at.z, 4.5f, 1e-3f);  // the wall's near face
    const std::string tags[] = {"Other", "Wall"};
    EXPECT_TRUE(HelperRandom::ViewPortToWorld(*camera, middle, at, ~0u, std::span<const std::string>(tags)));

    hearth::Vector3 kept(7);
    EXPECT_FALSE(HelperRandom::ViewPortToWorld(*camera, middle, kept, ~0u, "Roof"));
    EXPECT_FALSE(HelperRandom::ViewPortToWorld(*camera, middle, kept, ~0u, 0));
    EXPECT_FALSE(HelperRandom::ViewPortToWorld(*camera, middle, kept, 0u));  // no layer in the mask
    EXPECT_EQ(kept, hearth::Vector3(7));
}

}  // namespace
