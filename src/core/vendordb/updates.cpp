#include "core/vendordb/updates.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/vendordb/lower_case.h"
#include "core/vendordb/update_file.h"
#include "core/vendordb/vendor_database.h"

namespace vl {
namespace {

// Above this many lines a file has the vendors or products sort index dropped and rebuilt.
constexpr int64_t kRebuildIndexAbove = 100;

std::string UpdateFileName(int index) {
  return std::string(TableDefinition(index).name) + ".txt";
}

// An update file for reading, or nullptr: only a regular file, opened without blocking, since the
// Update directory takes what a transfer leaves there.
std::FILE* OpenUpdateFile(const std::string& path) {
  RegularFile file(path);
  if (!file.ok()) return nullptr;
  std::FILE* f = ::fdopen(file.fd(), "rb");
  if (f) file.Release();
  return f;
}

// The name field whose lower case is the table's sort key (its secondary index), or 0.
int SortedNameField(int index) {
  return index == kVendors ? field::kVendorName : index == kProducts ? field::kProductName : 0;
}

// The fields a line of the table's file holds, in order: the sort keys are not in the files.
std::vector<int> FileFields(int index) {
  const db::TableDef& def = TableDefinition(index);
  std::vector<int> fields;
  for (int k = 1; k <= def.field_count(); ++k)
    if (!SortedNameField(index) || k != def.secondary) fields.push_back(k);
  return fields;
}

class ProgressLine {
 public:
  ProgressLine(UpdateProgress* progress, Pump* pump, int64_t total)
      : progress_(progress), pump_(pump), total_(total) {}

  void CountLine() {
    ++done_;
    if (Show(static_cast<int>(std::min<int64_t>(100, done_ * 100 / total_))) && pump_) {
      pump_->DispatchPending(25);
      stopping_ = stopping_ || pump_->Stopping();
    }
  }
  void Finish() { Show(100); }
  // The program is ending: the file being applied is rolled back and kept, with those after it.
  bool stopping() const { return stopping_; }

 private:
  // Only a new whole-number percentage is painted.
  bool Show(int percent) {
    if (percent == shown_) return false;
    if (progress_ && shown_ < 0) progress_->ShowProgressLine();
    shown_ = percent;
    if (progress_) progress_->SetPercent(percent);
    return true;
  }

  UpdateProgress* progress_;
  Pump* pump_;
  int64_t total_;
  int64_t done_ = 0;
  int shown_ = -1;
  bool stopping_ = false;
};

struct WaitingFile {
  int table;
  std::string path;
  int64_t lines;
};

// Every line of the file into the open table; false at the first damaged line or refused row.
bool ApplyLines(db::Table& table, int index, std::FILE* file, ProgressLine& progress) {
  const db::TableDef& def = table.def();
  const std::vector<int> fields = FileFields(index);
  std::string types;
  for (int k : fields) {
    std::string type;
    table.FieldType(k, type);
    types += type.empty() ? '?' : type[0];  // the parser knows "A" and "N"
  }
  const int name_field = SortedNameField(index);
  const bool text_key = def.fields[0].kind == db::FieldKind::kAlpha;

  PieceReader reader(file);
  db::Record record(def);
  std::vector<UpdateValue> values;
  std::string piece;
  while (!reader.eof()) {
    if (reader.error()) return false;
    reader.Read(kUpdateApplyPiece, piece);  // the read that meets the end gives an empty line
    progress.CountLine();
    if (progress.stopping()) return false;
    const UpdateLine parsed = ParseUpdateLine(piece, types, values);
    if (parsed == UpdateLine::kEmpty) continue;
    if (parsed != UpdateLine::kRow) return false;
    record.Clear();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (types[i] == 'A')
        record.PutText(fields[i], values[i].text);
      else
        record.PutNumber(fields[i], values[i].number);
    }
    // The key always follows the name beside it; a blank name gives a blank key.
    if (name_field) record.PutText(def.secondary, Cp1252Lower(record.GetText(name_field)));
    // Tables keyed by a text (sent) and the unkeyed user table only ever add rows.
    const db::Error rc = text_key ? table.Append(record) : table.AppendOrReplace(record);
    if (rc != SQLITE_OK) return false;
  }
  return !reader.error();
}

Status ApplyFile(VendorDatabase& db, const WaitingFile& file, ProgressLine& progress) {
  auto failed = [&](db::Error rc) {
    return MakeError(rc == SQLITE_OK ? SQLITE_ERROR : rc, file.path + " could not be applied.");
  };
  db::Engine& engine = db.engine();
  db::Table& table = db.table(file.table);
  const db::TableDef& def = table.def();
  const bool large = file.lines > kRebuildIndexAbove;

  table.Close();
  db::Error rc = engine.Begin();
  if (rc == SQLITE_OK) rc = table.Open();
  if (rc != SQLITE_OK) {
    engine.Rollback();
    table.Close();  // closed for the rest of the run
    db.ShowError("CheckForUpdates", rc, "Could not open table.");
    return failed(rc);
  }
  // Rebuilt in one pass below. Should the drop fail, the index is kept current row by row: slower,
  // and as correct, so the result changes nothing.
  if (large && (file.table == kVendors || file.table == kProducts))
    static_cast<void>(engine.DropIndex(def, def.secondary));

  std::FILE* f = OpenUpdateFile(file.path);
  bool applied = f && ApplyLines(table, file.table, f, progress);
  if (f) std::fclose(f);
  // warrdesc keeps its index throughout; rebuilding it finds it in place.
  if (applied && large) {
    rc = db.CreateTableKeys(file.table);
    applied = rc == SQLITE_OK;
  }
  if (applied) {
    rc = engine.Commit();
    applied = rc == SQLITE_OK;
  }
  if (!applied) {
    engine.Rollback();  // also brings a dropped index back
    // Left for the next start, as the program ends: no failure.
    if (progress.stopping()) return Ok();
    return failed(rc);
  }
  std::remove(file.path.c_str());
  return Ok();
}

}  // namespace

Status CheckForUpdates(VendorDatabase& db, const std::string& update_dir, UpdateProgress* progress,
                       Pump* pump) {
  Status outcome = Ok();
  if (progress) progress->BeginWait();
  std::vector<WaitingFile> files;
  int64_t total = 0;
  for (int i = 0; i < kTableCount; ++i) {
    std::string path = JoinPath(update_dir, UpdateFileName(i));
    std::FILE* f = OpenUpdateFile(path);
    if (!f) continue;
    const int64_t lines = CountUpdateLines(f);
    std::fclose(f);
    files.push_back({i, std::move(path), lines});
    total += lines;
  }
  if (total > 0) {
    ProgressLine line(progress, pump, total);
    for (const WaitingFile& file : files) {
      outcome &= ApplyFile(db, file, line);
      if (line.stopping()) break;
    }
    if (!line.stopping()) line.Finish();
  }
  if (progress) progress->EndWait();
  return outcome;
}

std::string SampleDataDirectory() {
  return SharedDataDirectory() + "vendordb/";
}

int InstallSampleUpdates(VendorDatabase& db, const std::string& sample_dir,
                         const std::string& update_dir) {
  if (!db.IsOpen()) return 0;
  int64_t vendors = 0, products = 0;
  if (db.table(kVendors).Count(vendors) != SQLITE_OK ||
      db.table(kProducts).Count(products) != SQLITE_OK || vendors != 0 || products != 0)
    return 0;
  if (!MakeDirectories(update_dir)) return 0;
  int copied = 0;
  for (int i = 0; i < kTableCount; ++i) {
    const std::string from = JoinPath(sample_dir, UpdateFileName(i));
    const std::string to = JoinPath(update_dir, UpdateFileName(i));
    if (!FileExists(from) || FileExists(to)) continue;
    const Result<std::string> contents = ReadWholeFile(from);
    if (contents && WriteFileAtomically(to, *contents)) ++copied;
  }
  return copied;
}

}  // namespace vl
