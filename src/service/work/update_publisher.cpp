/*
 * Checks update files, stores them in the state and builds the signed list that offers them.
 * Parsing settles one item's name and destination; publishing checks the whole batch against what
 * is already published, then stores contents, rows and list in that order. The list is made from
 * what the state holds, not from the batch, so it can also be rebuilt on its own.
 */
#include "service/work/update_publisher.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "core/names/plain_name.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/sending/update_list.h"
#include "core/transmission/update_signature.h"
#include "service/storage/state_files.h"
#include "service/storage/storage.h"

namespace vl::service {
namespace {

// The root "/" given here only serves to get a verdict: an empty result means the destination was
// refused.
bool UsableDestination(const std::string& d) {
  // The rule the program installs by, so that nothing is published that every client refuses.
  return !d.empty() && d.size() <= 200 && !ConfinedDestination("/", d).empty();
}

}  // namespace

bool ParsePublishArgument(const std::string& argument, PublishItem& item, std::string& error) {
  item = {};
  // Split at the last "=", so the path may hold one: "a=b/X.DLL=Drivers" gives the source
  // "a=b/X.DLL" and the destination "Drivers".
  auto eq = argument.rfind('=');
  if (eq == std::string::npos || eq == 0) {
    error = "\"" + argument + "\": give FILE=DESTDIR";
    return false;
  }
  item.source = argument.substr(0, eq);
  item.destination = argument.substr(eq + 1);
  if (!item.source.empty() && item.source.front() == '+') {
    item.append = true;
    item.source.erase(0, 1);
  }
  const std::string name = BaseName(item.source);
  // The name becomes a value and a key in UPDATES.VER, where "=", ";" and "[" could be misread and
  // a leading "+" marks an appended file. "++X" loses one plus above and is refused here for the
  // other.
  if (!IsPlainName(name) || name.front() == '+' || name == "UPDATES.VER" ||
      name.find('=') != std::string::npos || name.find(';') != std::string::npos ||
      name.find('[') != std::string::npos) {
    error = "\"" + name + "\" cannot be the name of an update file";
    return false;
  }
  if (!UsableDestination(item.destination)) {
    error = "\"" + item.destination +
            "\" cannot be a destination: give a directory below the program's Main directory";
    return false;
  }
  return true;
}

bool WriteUpdateList(Storage& state, const SigningKey& key, std::string& error) {
  const std::vector<UpdateRow> rows = state.ListUpdates();
  std::string list;
  auto line = [&](const std::string& k, const std::string& v) { list += k + "=" + v + "\r\n"; };
  // Sorted by version, so the first and last keys give Begin and End. The pointers lead into rows,
  // which must stay unchanged while the maps are used.
  std::map<int, std::vector<const UpdateRow*>> versions;
  for (const UpdateRow& r : rows)
    versions[r.version].push_back(&r);
  list += "[Versions]\r\n";
  line("Begin", versions.empty() ? "0" : std::to_string(versions.begin()->first));
  line("End", versions.empty() ? "0" : std::to_string(versions.rbegin()->first));
  std::map<std::string, const UpdateRow*> latest;  // by name, upper-cased
  for (const auto& [version, files] : versions) {
    list += "[" + std::to_string(version) + "]\r\n";
    line("Begin", "1");
    line("End", std::to_string(files.size()));
    int k = 0;
    for (const UpdateRow* r : files) {
      line("File" + std::to_string(++k), (r->append ? "+" : "") + r->name);
      // Versions come in rising order, so the last assignment wins: a file in versions 3 and 5
      // keeps the destination given with 5.
      latest[UpperAscii(r->name)] = r;
    }
  }
  list += "[Filepaths]\r\n";
  for (const auto& [upper, r] : latest)
    line(r->name, r->destination);
  list += "[Hashes]\r\n";
  for (const auto& [upper, r] : latest) {
    // A negative size means the content cannot be had; an empty file has size 0 and is still
    // hashed.
    const int64_t size = state.BlobSize(BlobKind::kUpdate, r->name);
    std::vector<uint8_t> content(size > 0 ? static_cast<size_t>(size) : 0);
    if (size < 0 || !state.ReadBlob(BlobKind::kUpdate, r->name, 0, content)) {
      error = "cannot read the published file " + r->name;
      return false;
    }
    line(r->name, UpdateFileHash(content));
  }
  // Signed last, when all the sections above are in the text.
  std::string signed_list = SignUpdateList(list, key);
  if (state.PutUpdateBlob(
          "UPDATES.VER", {reinterpret_cast<const uint8_t*>(signed_list.data()), signed_list.size()},
          error))
    return true;
  error = "cannot write UPDATES.VER: " + error;
  return false;
}

bool PublishUpdate(Storage& state, const SigningKey& key, int version,
                   const std::vector<PublishItem>& items, std::string& error) {
  if (version < 1 || version > 32767) {
    error = "the version must be a number from 1 to 32767";
    return false;
  }
  if (items.empty()) {
    error = "give at least one FILE=DESTDIR";
    return false;
  }
  const std::vector<UpdateRow> published = state.ListUpdates();
  int last = 0;
  std::set<std::string> appended;
  // Names once appended may not return in any form, while a plain file may be replaced by a later
  // plain one. Upper-casing makes names that differ only in case count as one.
  for (const UpdateRow& r : published) {
    last = std::max(last, r.version);
    if (r.append) appended.insert(UpperAscii(r.name));
  }
  // With 3 as the last version, 3 is refused and 7 accepted: numbers may be skipped.
  if (version <= last) {
    error = "version " + std::to_string(version) + " is not above the last one published (" +
            std::to_string(last) + ")";
    return false;
  }
  std::vector<UpdateRow> rows;
  std::vector<std::string> contents;
  std::set<std::string> names;
  for (const PublishItem& item : items) {
    UpdateRow r;
    r.version = version;
    r.position = static_cast<int>(rows.size()) + 1;
    r.name = BaseName(item.source);
    r.append = item.append;
    r.destination = item.destination;
    if (!names.insert(UpperAscii(r.name)).second) {
      error = r.name + " is given twice";
      return false;
    }
    // An installation fetches a file by its name alone: an appended file of an earlier version
    // replaced by a new content would be appended twice, the second time with the wrong bytes.
    if (appended.contains(UpperAscii(r.name)) ||
        (item.append && std::any_of(published.begin(), published.end(), [&](const UpdateRow& p) {
           return UpperAscii(p.name) == UpperAscii(r.name);
         }))) {
      error = r.name + " was published before: a file to append needs a new name in each version";
      return false;
    }
    Result<std::string> read = ReadWholeFile(item.source);
    if (!read) {
      error = "cannot read " + item.source;
      return false;
    }
    std::string& content = *read;
    if (item.append && content.size() >= 65536) {
      error = r.name + " is too large to append (it must stay below 64 KB)";
      return false;
    }
    r.size = static_cast<int64_t>(content.size());
    rows.push_back(r);
    contents.push_back(std::move(content));
  }
  // Nothing is written until every item has passed its checks and been read, so a bad last file
  // leaves the state as it was. contents[i] belongs to rows[i].
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!state.PutUpdateBlob(
            rows[i].name,
            {reinterpret_cast<const uint8_t*>(contents[i].data()), contents[i].size()}, error)) {
      error = "cannot write " + rows[i].name + ": " + error;
      return false;
    }
  }
  // The rows follow the contents and the list follows the rows, because WriteUpdateList reads the
  // rows back and hashes the stored content of each name.
  if (!state.AddUpdates(rows, error)) return false;
  return WriteUpdateList(state, key, error);
}

}  // namespace vl::service
