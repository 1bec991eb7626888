#pragma once

#include <cstdint>
#include <vector>

// How many rows each line of a wrapped text takes, for a text of any number of lines. Lines
// not yet laid out have an estimate made per block of lines from the block's units; a line laid
// out is recorded exactly and the estimate of its block shrinks by what it covered. Only lines
// whose rows are recorded cost memory, so a listing of one-row lines costs a few bytes per block.
// A line longer than kChunkUnits is wrapped in chunks of about that many units, each on its own;
// its record keeps the rows of every chunk, laid out or estimated.
class TMemoRows final {
 public:
  // What the rows are counted over: the text's lines and their lengths.
  class TSource {
   public:
    virtual ~TSource() = default;
    virtual std::int64_t LineCount() const = 0;
    virtual std::int64_t LineLength(std::int64_t Line) const = 0;
    // Units of lines [First, Last), the breaks between them not counted.
    virtual std::int64_t UnitsOf(std::int64_t First, std::int64_t Last) const = 0;
  };

  static constexpr std::int64_t kChunkUnits = 4096;
  static constexpr std::int64_t kBlockLines = 512;

  explicit TMemoRows(const TSource& Source);

  // Forgets every record: the text or the row width has changed.
  void Reset(std::int64_t UnitsPerRow);
  std::int64_t UnitsPerRow() const { return FUnitsPerRow; }
  // Lines [First, First + Removed) have given way to Added lines, which are not laid out.
  void LinesChanged(std::int64_t First, std::int64_t Removed, std::int64_t Added);

  static std::int64_t ChunkCount(std::int64_t Units) {
    return Units <= kChunkUnits ? 1 : (Units + kChunkUnits - 1) / kChunkUnits;
  }
  std::int64_t Rows(std::int64_t Line) const;
  bool Exact(std::int64_t Line) const;
  // Rows of one chunk of a line: exact once recorded, else estimated.
  std::int64_t ChunkRows(std::int64_t Line, std::int64_t Chunk) const;
  // True when the line's rows, and so the total, changed.
  bool SetChunkRows(std::int64_t Line, std::int64_t Chunk, std::int64_t Rows);

  std::int64_t TotalRows() const;
  // Rows of the lines before Line; LineCount() gives TotalRows().
  std::int64_t RowsBefore(std::int64_t Line) const;
  struct TPlace {
    std::int64_t Line;
    std::int64_t Row;  // within the line
  };
  // The line that holds Row, clamped to the text.
  TPlace LineAtRow(std::int64_t Row) const;

  // Bytes held, for tests and benchmarks.
  std::size_t Bytes() const;

 private:
  struct TRecord {
    std::int32_t Offset;  // within its block
    std::int64_t Units;   // the line's length when recorded
    std::int64_t Rows;
    // Per chunk, the rows laid out, or a negative estimate; only for a line of many chunks.
    std::vector<std::int32_t> Chunks;
  };
  struct TBlock {
    std::int64_t Lines = 0;
    std::int64_t Units = 0;
    std::int64_t RecordedUnits = 0;
    std::int64_t RecordedRows = 0;
    std::vector<TRecord> Records;  // by offset
  };

  std::int64_t Estimate(std::int64_t Lines, std::int64_t Units) const;
  std::int64_t BlockRows(const TBlock& Block) const;
  // Rows of the unrecorded lines of a block before its Index-th unrecorded line.
  std::int64_t UnrecordedRowsBefore(const TBlock& Block, std::int64_t Index) const;
  std::size_t BlockOf(std::int64_t Line) const;
  const TRecord* Find(std::int64_t Line) const;
  TRecord& Record(std::int64_t Line);
  void Dirty(std::size_t Block) const;
  // Takes room for the sums of Blocks blocks, so that reading them takes no memory.
  void ReserveSums(std::size_t Blocks);
  void Sums() const;

  const TSource& FSource;
  std::int64_t FUnitsPerRow = 80;
  std::vector<TBlock> FBlocks;
  // Lines and rows before each block, good up to FSumsGood.
  mutable std::vector<std::int64_t> FFirstLine;
  mutable std::vector<std::int64_t> FFirstRow;
  mutable std::size_t FSumsGood = 0;
};
