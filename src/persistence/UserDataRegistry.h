#pragma once

#include "persistence/IUserData.h"

#include <array>
#include <memory>
#include <string_view>

namespace chimney {

// The registration table of the player records: one row per record class, in the fixed order
// that is also the order of the export text. The record manager makes one live record of
// every bound row. The records of this folder are bound here; a record class of another
// module binds its own row (LevelUserData does so when its module is linked in), so the
// table stays one list while the modules keep pointing one way.
class UserDataRegistry {
public:
    using Factory = std::unique_ptr<IUserData> (*)();

    struct Row {
        std::string_view Name;
        Factory Create = nullptr;
    };
    static constexpr std::size_t ROW_COUNT = 8;

    // The rows in registration order; a row whose class is not linked in has no factory.
    static const std::array<Row, ROW_COUNT>& Rows();
    // The row of `name`, or null.
    static const Row* Find(std::string_view name);

    // Binds the row named `name` to its factory; false (and nothing changes) for a name that
    // has no row. Binding a row again replaces its factory.
    static bool Bind(std::string_view name, Factory factory);
    template <typename T>
    static bool Bind() {
        return Bind(T::TYPE_NAME, []() -> std::unique_ptr<IUserData> { return std::make_unique<T>(); });
    }
};

} // namespace chimney
