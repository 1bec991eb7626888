/*
 * Maps lines to rows and back without measuring every line. Lines are grouped in blocks; a line
 * whose rows were set has a record, and the other lines of its block share an estimate made from
 * their units. SetChunkRows brings in measured rows, Dirty marks the sums after that block as
 * stale, and the next query renews them through Sums. LinesChanged has to be called once the
 * source already holds the new text, as it checks the line count and reads the units from there.
 */
#include "memo_rows.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  // Rounds up for a of 0 or more and b above 0: 10 units at 4 a row take 3 rows.
  return (a + b - 1) / b;
}

// Rows of the unrecorded lines before the J-th of Count, when they share Total rows.
std::int64_t Share(std::int64_t J, std::int64_t Count, std::int64_t Total) {
  // Rounding down a running total keeps the sum exact: 3 lines sharing 10 rows start at 0, 3 and 6
  // and end at 10, so they take 3, 3 and 4.
  return Count == 0 ? 0 : J * Total / Count;
}

}  // namespace

TMemoRows::TMemoRows(const TSource& Source) : FSource(Source) {
  // The source is read here already, so it must be ready to give its lines before this object is
  // made.
  Reset(FUnitsPerRow);
}

void TMemoRows::Reset(std::int64_t UnitsPerRow) {
  // The new blocks are made beside the old ones: a failure leaves the index as it was.
  const std::int64_t unitsPerRow = std::max<std::int64_t>(1, UnitsPerRow);
  const std::int64_t lines = FSource.LineCount();
  std::vector<TBlock> blocks;
  blocks.reserve(static_cast<std::size_t>(CeilDiv(lines, kBlockLines)));
  for (std::int64_t first = 0; first < lines; first += kBlockLines) {
    TBlock block;
    block.Lines = std::min(kBlockLines, lines - first);
    block.Units = FSource.UnitsOf(first, first + block.Lines);
    blocks.push_back(std::move(block));
  }
  // Comes before the swap, as it is the last step that can run out of memory. The new blocks have
  // no records, so every row count is an estimate again.
  ReserveSums(blocks.size());
  FBlocks.swap(blocks);
  FUnitsPerRow = unitsPerRow;
  FSumsGood = 0;
}

// Sums has one entry more than there are blocks, the last being the total. Both vectors are
// allocated before either is swapped in, so they grow together, and testing the capacity of one is
// enough. With this room taken, the resize in Sums needs no memory during a query.
void TMemoRows::ReserveSums(std::size_t Blocks) {
  if (FFirstLine.capacity() < Blocks + 1) {
    std::vector<std::int64_t> line;
    std::vector<std::int64_t> row;
    line.reserve(Blocks + 1);
    row.reserve(Blocks + 1);
    line.assign(FFirstLine.begin(), FFirstLine.end());
    row.assign(FFirstRow.begin(), FFirstRow.end());
    FFirstLine.swap(line);
    FFirstRow.swap(row);
  }
}

std::int64_t TMemoRows::Estimate(std::int64_t Lines, std::int64_t Units) const {
  // No line takes less than one row: at 80 units a row, 10 lines of 300 units in all give 10 rows,
  // and 10 lines of 2000 units give 25.
  return Lines == 0 ? 0 : std::max(Lines, CeilDiv(Units, FUnitsPerRow));
}

std::int64_t TMemoRows::BlockRows(const TBlock& Block) const {
  const auto unrecorded = Block.Lines - static_cast<std::int64_t>(Block.Records.size());
  return Block.RecordedRows + Estimate(unrecorded, Block.Units - Block.RecordedUnits);
}

// Index counts only the block's lines without a record, so callers first take off the recorded
// lines that come before.
std::int64_t TMemoRows::UnrecordedRowsBefore(const TBlock& Block, std::int64_t Index) const {
  const auto unrecorded = Block.Lines - static_cast<std::int64_t>(Block.Records.size());
  return Share(Index, unrecorded, Estimate(unrecorded, Block.Units - Block.RecordedUnits));
}

void TMemoRows::Dirty(std::size_t Block) const {
  // Entry i sums the blocks before i, so a change in Block leaves entries 0 to Block good, which
  // is Block + 1 of them.
  FSumsGood = std::min(FSumsGood, Block + 1);
}

void TMemoRows::Sums() const {
  const std::size_t n = FBlocks.size();
  if (FSumsGood == n + 1 && FFirstLine.size() == n + 1) {
    return;
  }
  FFirstLine.resize(n + 1);
  FFirstRow.resize(n + 1);
  // Starts at the first stale entry, or at 1, because entry 0 is fixed at 0 and each later entry
  // builds on the one before it.
  std::size_t i = std::max<std::size_t>(1, std::min(FSumsGood, n + 1));
  FFirstLine[0] = FFirstRow[0] = 0;
  for (; i <= n; ++i) {
    FFirstLine[i] = FFirstLine[i - 1] + FBlocks[i - 1].Lines;
    FFirstRow[i] = FFirstRow[i - 1] + BlockRows(FBlocks[i - 1]);
  }
  FSumsGood = n + 1;
}

std::size_t TMemoRows::BlockOf(std::int64_t Line) const {
  Sums();
  const auto it = std::upper_bound(FFirstLine.begin(), FFirstLine.end() - 1, Line);
  return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, it - FFirstLine.begin() - 1));
}

const TMemoRows::TRecord* TMemoRows::Find(std::int64_t Line) const {
  if (FBlocks.empty()) {
    return nullptr;
  }
  const std::size_t b = BlockOf(Line);
  const auto offset = static_cast<std::int32_t>(Line - FFirstLine[b]);
  const auto& records = FBlocks[b].Records;
  // Needs the records in order of Offset, which Record and LinesChanged keep. The pointer returned
  // points into the block and holds until its records change.
  const auto it = std::lower_bound(records.begin(), records.end(), offset,
                                   [](const TRecord& r, std::int32_t o) { return r.Offset < o; });
  return it != records.end() && it->Offset == offset ? &*it : nullptr;
}

std::int64_t TMemoRows::Rows(std::int64_t Line) const {
  if (const TRecord* record = Find(Line)) {
    return record->Rows;
  }
  // A line without a record gets its part of the block's shared estimate, so that the rows of all
  // lines add up to TotalRows.
  return RowsBefore(Line + 1) - RowsBefore(Line);
}

bool TMemoRows::Exact(std::int64_t Line) const {
  const TRecord* record = Find(Line);
  // A negative chunk is still an estimate, so one of them makes the line inexact. A record without
  // chunks passes, as its single row count stands in Rows.
  return record && std::all_of(record->Chunks.begin(), record->Chunks.end(),
                               [](std::int32_t rows) { return rows >= 0; });
}

std::int64_t TMemoRows::ChunkRows(std::int64_t Line, std::int64_t Chunk) const {
  const TRecord* record = Find(Line);
  if (record && record->Chunks.empty()) {
    return record->Rows;
  }
  if (record) {
    // The sign only marks an estimate; the size is the row count either way.
    return std::abs(record->Chunks[static_cast<std::size_t>(Chunk)]);
  }
  const std::int64_t length = FSource.LineLength(Line);
  if (ChunkCount(length) == 1) {
    return Rows(Line);
  }
  // The last chunk may be shorter than kChunkUnits and is estimated from the units it really has.
  const std::int64_t units = std::min(kChunkUnits, length - Chunk * kChunkUnits);
  return std::max<std::int64_t>(1, CeilDiv(units, FUnitsPerRow));
}

// Finds the line's record or makes one, moving the line from the block's shared estimate to its
// recorded sums. The reference is good only until another record goes into the same block.
TMemoRows::TRecord& TMemoRows::Record(std::int64_t Line) {
  const std::size_t b = BlockOf(Line);
  TBlock& block = FBlocks[b];
  const auto offset = static_cast<std::int32_t>(Line - FFirstLine[b]);
  auto it = std::lower_bound(block.Records.begin(), block.Records.end(), offset,
                             [](const TRecord& r, std::int32_t o) { return r.Offset < o; });
  if (it != block.Records.end() && it->Offset == offset) {
    return *it;
  }
  TRecord record{offset, FSource.LineLength(Line), 0, {}};
  const std::int64_t chunks = ChunkCount(record.Units);
  if (chunks > 1) {
    record.Chunks.resize(static_cast<std::size_t>(chunks));
    for (std::int64_t c = 0; c < chunks; ++c) {
      const std::int64_t units = std::min(kChunkUnits, record.Units - c * kChunkUnits);
      const auto rows =
          static_cast<std::int32_t>(std::max<std::int64_t>(1, CeilDiv(units, FUnitsPerRow)));
      // Stored negative until SetChunkRows puts a measured count in its place; Rows adds up the
      // positive values.
      record.Chunks[static_cast<std::size_t>(c)] = -rows;
      record.Rows += rows;
    }
  } else {
    record.Rows = 1;
  }
  const std::int64_t units = record.Units;
  const std::int64_t rows = record.Rows;
  TRecord& inserted = *block.Records.insert(it, std::move(record));
  block.RecordedUnits += units;
  block.RecordedRows += rows;
  Dirty(b);
  return inserted;
}

bool TMemoRows::SetChunkRows(std::int64_t Line, std::int64_t Chunk, std::int64_t Rows) {
  // Read before Record is called, because making the record can already change the line's rows. If
  // the line was estimated at 2 rows, its new record starts at 1 and 2 are measured, change is 1,
  // yet the result is false because the line still has 2.
  const std::int64_t before = RowsBefore(Line + 1) - RowsBefore(Line);
  TRecord& record = Record(Line);
  const std::size_t b = BlockOf(Line);
  std::int64_t change = 0;
  if (record.Chunks.empty()) {
    change = Rows - record.Rows;
  } else {
    std::int32_t& rows = record.Chunks[static_cast<std::size_t>(Chunk)];
    change = Rows - std::abs(rows);
    rows = static_cast<std::int32_t>(Rows);
  }
  record.Rows += change;
  // The record and its block must take the same change, or BlockRows would no longer agree with
  // its records.
  FBlocks[b].RecordedRows += change;
  if (change != 0) {
    Dirty(b);
  }
  return record.Rows != before;
}

std::int64_t TMemoRows::TotalRows() const {
  Sums();
  return FFirstRow.back();
}

std::int64_t TMemoRows::RowsBefore(std::int64_t Line) const {
  Sums();
  if (Line >= FFirstLine.back()) {
    return FFirstRow.back();
  }
  if (Line <= 0) {
    return 0;
  }
  const std::size_t b = BlockOf(Line);
  const TBlock& block = FBlocks[b];
  const std::int64_t offset = Line - FFirstLine[b];
  std::int64_t rows = FFirstRow[b];
  std::int64_t recorded = 0;
  for (const TRecord& record : block.Records) {
    if (record.Offset >= offset) {
      break;
    }
    rows += record.Rows;
    ++recorded;
  }
  // Takes the recorded lines off the offset: for offset 5 with records at 1 and 3, three lines
  // without a record come before.
  return rows + UnrecordedRowsBefore(block, offset - recorded);
}

TMemoRows::TPlace TMemoRows::LineAtRow(std::int64_t Row) const {
  Sums();
  const std::int64_t total = FFirstRow.back();
  if (FBlocks.empty()) {
    return {0, 0};
  }
  // A row past the end gives the last row of the last line.
  if (Row >= total) {
    const std::int64_t last = FFirstLine.back() - 1;
    return {last, std::max<std::int64_t>(0, Rows(last) - 1)};
  }
  Row = std::max<std::int64_t>(0, Row);
  const auto it = std::upper_bound(FFirstRow.begin(), FFirstRow.end() - 1, Row);
  std::size_t b = static_cast<std::size_t>(it - FFirstRow.begin() - 1);
  while (b + 1 < FBlocks.size() && FFirstRow[b + 1] <= Row) {
    ++b;  // skips blocks of no rows
  }
  const TBlock& block = FBlocks[b];
  const auto unrecorded = block.Lines - static_cast<std::int64_t>(block.Records.size());
  const std::int64_t shared = Estimate(unrecorded, block.Units - block.RecordedUnits);
  std::int64_t local = Row - FFirstRow[b];
  std::int64_t index = 0;  // unrecorded lines passed
  std::int64_t offset = 0;
  // Looks for the row in the stretch of unrecorded lines from offset up to runEnd. If it is not
  // there, local, index and offset move past the stretch, so the calls must follow the order of
  // the records.
  const auto inRun = [&](std::int64_t runEnd) -> std::optional<TPlace> {
    const std::int64_t count = runEnd - offset;
    const std::int64_t before = Share(index, unrecorded, shared);
    const std::int64_t after = Share(index + count, unrecorded, shared);
    if (local < after - before) {
      const std::int64_t target = local + before;
      std::int64_t j = std::clamp<std::int64_t>(
          target * unrecorded / std::max<std::int64_t>(1, shared), index, index + count - 1);
      while (j + 1 < index + count && Share(j + 1, unrecorded, shared) <= target) {
        ++j;
      }
      while (j > index && Share(j, unrecorded, shared) > target) {
        --j;
      }
      return TPlace{FFirstLine[b] + offset + (j - index), target - Share(j, unrecorded, shared)};
    }
    local -= after - before;
    index += count;
    offset = runEnd;
    return std::nullopt;
  };
  for (const TRecord& record : block.Records) {
    if (auto place = inRun(record.Offset)) {
      return *place;
    }
    if (local < record.Rows) {
      return {FFirstLine[b] + record.Offset, local};
    }
    local -= record.Rows;
    offset = record.Offset + 1;
  }
  if (auto place = inRun(block.Lines)) {
    return *place;
  }
  return {FFirstLine[b] + block.Lines - 1, 0};
}

void TMemoRows::LinesChanged(std::int64_t First, std::int64_t Removed, std::int64_t Added) {
  Sums();
  const std::int64_t oldLines = FFirstLine.back();
  const std::int64_t newLines = FSource.LineCount();
  // If the change does not fit the line counts before and after it, no record can be matched to a
  // line, so the index starts afresh.
  if (FBlocks.empty() || oldLines - Removed + Added != newLines || First < 0 ||
      First + Removed > oldLines) {
    Reset(FUnitsPerRow);
    return;
  }
  const std::size_t firstBlock = BlockOf(std::min(First, oldLines - 1));
  const std::size_t lastBlock =
      BlockOf(std::clamp(First + std::max<std::int64_t>(Removed, 1) - 1, First, oldLines - 1));
  const std::int64_t start = FFirstLine[firstBlock];
  const std::int64_t end = FFirstLine[lastBlock + 1];
  // Every block is made, with room for the records it keeps, before a record moves: a failure
  // leaves the index as it was.
  const std::int64_t count = end - start + Added - Removed;
  const std::int64_t pieces = std::max<std::int64_t>(1, CeilDiv(count, kBlockLines));
  std::vector<TBlock> blocks(static_cast<std::size_t>(count > 0 ? pieces : 0));
  std::int64_t line = start;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    TBlock& block = blocks[i];
    // Differences of running quotients spread the lines evenly and lose none: 10 lines in 3 pieces
    // make 3, 3 and 4.
    block.Lines = count * static_cast<std::int64_t>(i + 1) / pieces -
                  count * static_cast<std::int64_t>(i) / pieces;
    block.Units = FSource.UnitsOf(line, line + block.Lines);
    line += block.Lines;
  }
  // Each kept record's line after the change, or -1 for one of the lines removed.
  const auto newLine = [&](std::size_t b, const TRecord& record) -> std::int64_t {
    const std::int64_t at = FFirstLine[b] + record.Offset;
    return at < First ? at : at >= First + Removed ? at + Added - Removed : -1;
  };
  // Kept lines stay in their order, so the target block only ever moves forward. It runs twice
  // with the same result: first to count the records for each new block, then to move them.
  const auto forEachKept = [&](auto Each) {
    std::size_t i = 0;
    std::int64_t blockEnd = blocks.empty() ? start : start + blocks[0].Lines;
    for (std::size_t b = firstBlock; b <= lastBlock; ++b) {
      for (TRecord& record : FBlocks[b].Records) {
        const std::int64_t at = newLine(b, record);
        if (at < 0) {
          continue;
        }
        while (at >= blockEnd) {
          blockEnd += blocks[++i].Lines;
        }
        Each(blocks[i], at - (blockEnd - blocks[i].Lines), record);
      }
    }
  };
  std::vector<std::size_t> keptIn(blocks.size());
  forEachKept([&](TBlock& block, std::int64_t, TRecord&) {
    ++keptIn[static_cast<std::size_t>(&block - blocks.data())];
  });
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    blocks[i].Records.reserve(keptIn[i]);
  }
  const std::size_t size = FBlocks.size() - (lastBlock + 1 - firstBlock) + blocks.size();
  // The last memory is taken here; the second pass rewrites the old records, so there is no way
  // back after it.
  FBlocks.reserve(size);
  ReserveSums(size);
  forEachKept([](TBlock& block, std::int64_t offset, TRecord& record) {
    record.Offset = static_cast<std::int32_t>(offset);
    block.RecordedUnits += record.Units;
    block.RecordedRows += record.Rows;
    block.Records.push_back(std::move(record));
  });
  const auto at = FBlocks.begin() + static_cast<std::ptrdiff_t>(firstBlock);
  FBlocks.erase(at, FBlocks.begin() + static_cast<std::ptrdiff_t>(lastBlock + 1));
  FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(firstBlock),
                 std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
  // The blocks before firstBlock are untouched, so their sums stay good; the later ones are
  // shifted and get summed again.
  Dirty(firstBlock);
}

std::size_t TMemoRows::Bytes() const {
  std::size_t bytes = FBlocks.capacity() * sizeof(TBlock) +
                      (FFirstLine.capacity() + FFirstRow.capacity()) * sizeof(std::int64_t);
  for (const TBlock& block : FBlocks) {
    bytes += block.Records.capacity() * sizeof(TRecord);
    for (const TRecord& record : block.Records) {
      bytes += record.Chunks.capacity() * sizeof(std::int32_t);
    }
  }
  return bytes;
}
