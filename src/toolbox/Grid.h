#pragma once
// Grid<T>: a rectangular grid of cells addressed by (row, column), stored row by row.
// Dimension 0 is the rows, dimension 1 the columns; both are 32-bit counts.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace chimney {

template <typename T>
class Grid {
public:
    Grid() = default;
    // A grid of rows × columns cells, each a copy of fill. Negative counts are refused.
    Grid(int32_t rows, int32_t columns, const T& fill = T{}) { Resize(rows, columns, fill); }

    // Gives the grid the new size; every cell becomes a copy of fill.
    void Resize(int32_t rows, int32_t columns, const T& fill = T{}) {
        if (rows < 0 || columns < 0) throw std::invalid_argument("Grid: negative size");
        _rows = rows;
        _columns = columns;
        _cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), fill);
    }

    // Gives the grid the new size for a caller that writes every cell next: the storage is kept
    // and the cells already in it keep what they held (cells beyond it start as T{}).
    void Reshape(int32_t rows, int32_t columns) {
        if (rows < 0 || columns < 0) throw std::invalid_argument("Grid: negative size");
        _rows = rows;
        _columns = columns;
        _cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    }

    int32_t Rows() const { return _rows; }
    int32_t Columns() const { return _columns; }
    size_t Size() const { return _cells.size(); }
    bool Contains(int32_t row, int32_t column) const {
        return row >= 0 && row < _rows && column >= 0 && column < _columns;
    }
    size_t IndexOf(int32_t row, int32_t column) const {
        return static_cast<size_t>(row) * static_cast<size_t>(_columns) + static_cast<size_t>(column);
    }

    T& operator()(int32_t row, int32_t column) { return _cells[IndexOf(row, column)]; }
    const T& operator()(int32_t row, int32_t column) const { return _cells[IndexOf(row, column)]; }
    T& At(size_t index) { return _cells[index]; }
    const T& At(size_t index) const { return _cells[index]; }

    T* Data() { return _cells.data(); }
    const T* Data() const { return _cells.data(); }

private:
    int32_t _rows = 0;
    int32_t _columns = 0;
    std::vector<T> _cells;
};

}  // namespace chimney
