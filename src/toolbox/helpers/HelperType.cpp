#include "toolbox/helpers/HelperType.h"

#include <algorithm>

#include "engine/Format.h"
#include "engine/Log.h"

namespace chimney::TypeRegistry {
namespace {

std::deque<TypeRecord>& Table() {
    static std::deque<TypeRecord> table;
    return table;
}

}  // namespace

const std::deque<TypeRecord>& Types() { return Table(); }

bool Add(std::string_view name, std::type_index type, void (*throwPointer)()) {
    std::deque<TypeRecord>& table = Table();
    if (!throwPointer) return false;
    if (std::any_of(table.begin(), table.end(), [&](const TypeRecord& r) { return r.type == type; })) {
        hearth::Log::Warning(hearth::Format("TypeRegistry: {0} is registered already", name));
        return false;
    }
    table.push_back(TypeRecord{std::string(name), type, throwPointer});
    return true;
}

}  // namespace chimney::TypeRegistry
