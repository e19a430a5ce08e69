#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "toolbox/helpers/HelperType.h"

using namespace chimney;

namespace {

struct Record {
    virtual ~Record() = default;
};
struct Progress : Record {};
struct LevelProgress : Progress {};
struct Unrelated {};
struct Hidden : private Record {};
struct Both : Progress, Unrelated {};

CHIMNEY_REGISTER_TYPE(Progress);
CHIMNEY_REGISTER_TYPE(Unrelated);
CHIMNEY_REGISTER_TYPE(LevelProgress);
CHIMNEY_REGISTER_TYPE(Hidden);

std::vector<std::string> Names(const std::vector<const TypeRecord*>& records) {
    std::vector<std::string> out;
    for (const TypeRecord* r : records) out.push_back(r->name);
    return out;
}

TEST_F(EngineTest, TypeLookupFindsTheRegisteredClassesOfAKindInRegistrationOrder) {
    TypeRegistry::Register<Both>("Both");  // at run time, after the ones of the program's start
    EXPECT_EQ(Names(Helper::GetAssignableOfType<Record>()), (std::vector<std::string>{"Progress", "LevelProgress", "Both"}))
        << "the base itself is not registered; a private base does not count";
    EXPECT_EQ(Names(Helper::GetAssignableOfType<Progress>()), (std::vector<std::string>{"Progress", "LevelProgress", "Both"}));
    EXPECT_EQ(Names(Helper::GetAssignableOfType<const Unrelated>()), (std::vector<std::string>{"Unrelated", "Both"}));
    EXPECT_TRUE(Helper::GetAssignableOfType<int>().empty());

    EXPECT_FALSE(TypeRegistry::Register<Progress>("Again")) << "a class is listed once";
    EXPECT_TRUE(Logs().Contains(hearth::LogLevel::Warning, "TypeRegistry: Again is registered already"));
    EXPECT_EQ(Helper::GetAssignableOfType<LevelProgress>().size(), 1u);
}

}  // namespace
