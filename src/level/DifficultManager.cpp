/*
 * Turns a level number into a row of the difficulty table and raises OnDifficultChanged when the
 * row index differs from the last one. After initialisation the progress level event drives
 * Evaluate; SetTable can replace the data before or after that.
 */
#include "level/DifficultManager.h"

#include "level/LevelManager.h"

namespace chimney {

// With milestones 3, 6 and 10, level 2 gives 0, level 6 gives 2 and level 12 gives 3.
int32_t DifficultManager::RowIndex(int32_t level, const std::vector<int32_t>& milestones) {
    const auto n = static_cast<int32_t>(milestones.size());
    if (level < milestones[0]) return 0;
    if (level >= milestones[n - 1]) return n;
    if (n < 2) return 1;
    for (int32_t i = 0; i < n - 1; ++i) {
        if (milestones[i] <= level && level < milestones[i + 1]) return i + 1;
    }
    return n;
}

void DifficultManager::InitCore() {
    // No row has index -1, so the next successful evaluation announces its row even if it is row
    // 0.
    _index = -1;
    LevelManager* levels = LevelManager::Instance();
    if (levels) Evaluate(levels->HighestLevel());
    LevelManager::OnProgressLevelChanged.Add(this, &DifficultManager::Evaluate);
}

void DifficultManager::SetTable(std::vector<DifficultData> datas, std::vector<int32_t> milestones) {
    _datas = std::move(datas);
    _milestones = std::move(milestones);
    if (!IsInitialized()) return;
    _index = -1;
    if (LevelManager* levels = LevelManager::Instance()) Evaluate(levels->ProgressLevel());
}

void DifficultManager::Evaluate(int32_t level) {
    if (_datas.empty() || _milestones.empty()) return;
    int32_t index = RowIndex(level, _milestones);
    const auto last = static_cast<int32_t>(_datas.size()) - 1;
    // Levels beyond the table share its last row: with three rows, index 3 becomes 2.
    if (index > last) index = last;
    if (index == _index) return;
    _index = index;
    _data = _datas[static_cast<std::size_t>(index)];
    OnDifficultChanged.Raise(*_data);
}

}  // namespace chimney
