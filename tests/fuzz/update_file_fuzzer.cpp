// Update files: any bytes through the piece reader, the line count and the line parser, then
// applied as the update file of one table (the first byte chooses which). A file the update step
// keeps must have changed nothing; a file it applies must leave every sort key the lower case of
// its name. Messages are not expected.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/vendordb/lower_case.h"
#include "core/vendordb/table.h"
#include "core/vendordb/update_file.h"
#include "core/vendordb/updates.h"
#include "core/vendordb/vendor_database.h"

namespace {

class AbortingPrompter : public vl::Prompter {
 public:
  vl::PromptAnswer Show(const vl::Prompt& prompt) override {
    std::fprintf(stderr, "unexpected message: %s\n", prompt.text.c_str());
    std::abort();
  }
};

std::FILE* Open(const uint8_t* data, size_t size) {
  if (size == 0) return std::tmpfile();
  return ::fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

void CheckReading(const uint8_t* data, size_t size) {
  std::FILE* f = Open(data, size);
  if (!f) return;
  const int64_t lines = vl::CountUpdateLines(f);
  if (lines < 1 || lines > static_cast<int64_t>(size) + 1) std::abort();
  std::rewind(f);
  vl::PieceReader reader(f);
  std::string piece;
  std::vector<vl::UpdateValue> values;
  int64_t pieces = 0;
  while (!reader.eof()) {
    reader.Read(vl::kUpdateApplyPiece, piece);
    ++pieces;
    if (piece.size() > vl::kUpdateApplyPiece) std::abort();
    if (piece.find('\n') != std::string::npos && piece.find('\n') != piece.size() - 1) std::abort();
    for (const char* types : {"NAAN", "NNAAAAAANNNA", "AAANND", "ADNN", "NNNNAAAA"}) {
      if (vl::ParseUpdateLine(piece, types, values) != vl::UpdateLine::kRow) continue;
      if (values.size() != std::string_view(types).size()) std::abort();
      for (const vl::UpdateValue& v : values)
        if (v.text.find('"') != std::string_view::npos ||
            (!v.text.empty() && (v.text.data() < piece.data() ||
                                 v.text.data() + v.text.size() > piece.data() + piece.size())))
          std::abort();
    }
  }
  // Larger pieces never need more reads than the count's.
  if (pieces > lines) std::abort();
  std::fclose(f);
}

struct Scratch {
  Scratch() : db(prompter) {
    const char* base = vl::DirectoryExists("/dev/shm") ? "/dev/shm" : "/tmp";
    dir = std::string(base) + "/vendlink-update-fuzz-" + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(dir);
    if (!vl::MakeDirectories(dir + "Update").ok()) std::abort();
    vl::OpenOptions options;
    options.main_dir = dir;
    options.update_dir = dir + "Update/";
    if (!db.Open(options).ok() || !db.IsOpen()) std::abort();
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  AbortingPrompter prompter;
  vl::VendorDatabase db;
  std::string dir;
};

int64_t Rows(vl::VendorDatabase& db, int table) {
  int64_t n = 0;
  if (db.table(table).Count(n) != SQLITE_OK) std::abort();
  return n;
}

void CheckApplying(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (size == 0) return;
  const int table = data[0] % vl::kTableCount;
  const std::string name(vl::TableDefinition(table).name);
  const std::string file = scratch.dir + "Update/" + name + ".txt";
  if (!vl::WriteFileAtomically(file, std::string(reinterpret_cast<const char*>(data) + 1, size - 1))
           .ok())
    return;
  // A file the check refuses is still a case: what follows looks at what it left.
  (void)vl::CheckForUpdates(scratch.db, scratch.dir + "Update/", nullptr, nullptr);
  vl::db::Table& t = scratch.db.table(table);
  if (vl::FileExists(file)) {
    if (Rows(scratch.db, table) != 0) std::abort();  // kept, so nothing may have changed
    std::remove(file.c_str());
    return;
  }
  const int sort = t.def().secondary;
  const int named = table == vl::kVendors ? 2 : table == vl::kProducts ? 3 : 0;
  if (named) {
    t.ForEach(0, false, [&](const vl::db::Row& row) {
      if (row.record.GetText(sort) != vl::Cp1252Lower(row.record.GetText(named))) std::abort();
      return true;
    });
  }
  // The next input starts from an empty table.
  if (scratch.db.engine().Execute("DELETE FROM \"" + name + "\"") != SQLITE_OK) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckReading(data, size);
  CheckApplying(data, size);
  return 0;
}
