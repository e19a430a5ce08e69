#pragma once
// The difficulty ladder: picks the row of the table that belongs to the level being played
// and announces every change of row. The rows and the milestones (levels at which the next
// row begins, ascending) are scene data; without both there is no current row.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/MonoSingleton.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "level/DifficultData.h"
#include "level/DifficultyTable.h"

namespace chimney {

class DifficultManager final : public MonoSingleton<DifficultManager> {
    HEARTH_COMPONENT(DifficultManager)

public:
    static inline hearth::StaticEvent<const DifficultData&> OnDifficultChanged;

    // The current row; null until a first row has been chosen.
    const DifficultData* Data() const { return _data ? &*_data : nullptr; }
    int32_t Index() const { return _index; }

    // Row index of a level for a non-empty list of milestones: the number of milestones less
    // than or equal to the level when they ascend (a level equal to a milestone already belongs
    // to the next row).
    static int32_t RowIndex(int32_t level, const std::vector<int32_t>& milestones);

    // Sets the ladder (scene data). Normally done before the manager initialises; once it has,
    // the row is chosen again for the level being played.
    void SetTable(std::vector<DifficultData> datas, std::vector<int32_t> milestones);
    void SetTable(const DifficultyTable& table) { SetTable(table.Rows, table.Milestones); }
    const std::vector<DifficultData>& Datas() const { return _datas; }
    const std::vector<int32_t>& Milestones() const { return _milestones; }

    void DeclareFields(hearth::FieldList& f) override {
        MonoSingleton::DeclareFields(f);
        f("_datas", _datas)("_milestones", _milestones);
    }

protected:
    void InitCore() override;

private:
    void Evaluate(int32_t level);

    std::vector<DifficultData> _datas;
    std::vector<int32_t> _milestones;
    std::optional<DifficultData> _data;
    int32_t _index = 0;
};

}  // namespace chimney
