/*
 * Builds one support request whose parts all carry known identifiers, and takes it as far as a
 * privacy review. The DiagnosticFile is written first, section by section; the request then points
 * to it, gets a summary read back from it, and is packed in preview together with its letter. Each
 * stage calls the one before it, so a test can enter at the file, the request or the finished
 * review. The values come from the `planted` constants, so that what is planted and what is
 * searched for stay the same.
 */
#include "support/planted_identifiers.h"

#include <vector>

#include "core/diagnostics/container_writer.h"
#include "core/letters/request_letter.h"
#include "core/platform/atomic_file.h"
#include "core/platform/bytes.h"
#include "core/platform/paths.h"
#include "core/request/request_package.h"
#include "core/summary/diagnostic_records.h"
#include "core/summary/record_set.h"
#include "core/summary/summary.h"
#include "core/summary/table_section.h"
#include "support/diagnostic_file.h"
#include "support/test_person.h"

namespace vl::test {
namespace {

using namespace records;
using Bytes = std::vector<uint8_t>;

// Copies the characters alone, with no terminator and no length check: `offset` plus the text's
// length must stay within the record. The records are zero-filled when made, so the bytes after a
// text are already 0.
void PutText(Bytes& record, size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), record.begin() + static_cast<long>(offset));
}

// The view borrows the string's memory. A temporary such as `system.Serialize()` lives until the
// end of the full call expression, which is long enough for a write made within it.
std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

// Built at the first call and shared afterwards. A new planted constant must be added here too, or
// a search for leftovers will not look for it. `kVendorFile` is not in the list: it is the path of
// a requested file.
const std::vector<std::string>& PlantedValues() {
  using namespace planted;
  static const std::vector<std::string> values = {
      kLogin,     kHome, kHost,  kLabel, kDiskSerial,    kMonitorSerial, kMac,
      kMacDigits, kIp,   kEmail, kPhone, kProductSerial, kSystemSerial,  kAttachmentSerial};
  return values;
}

bool MakePlantedDiagnosticFile(const std::string& path) {
  using namespace planted;
  const FixedClock clock(CollectionMoment());
  ContainerWriter file = ContainerWriter::New(path);
  bool ok = true;
  // Once a write fails, `ok` stays false and the later calls write nothing, so the steps below
  // need no checks of their own.
  auto section = [&](int type, std::span<const uint8_t> bytes) {
    ok = ok && file.WriteSection(type, bytes, clock);
  };

  Bytes description(kDescriptionRecordSize, 0);
  PutText(description, 0, "Printer trouble");
  PutU16(description, description::kSource, 1);
  section(kDescription, description);

  Bytes machine(RecordSize(kMachine), 0);
  PutU16(machine, machine::kClass, 2);
  PutText(machine, machine::kMakerText, "Northwind");
  PutText(machine, machine::kProductText, "Desk 7");
  section(kMachine, machine);

  Bytes processor(RecordSize(kProcessor), 0);
  PutText(processor, processor::kArchitecture, "x86_64");
  section(kProcessor, processor);

  Bytes disk(RecordSize(kFirstDisk), 0);
  PutU16(disk, disk::kPresent, 1);
  PutU32(disk, disk::kSize, 512000000);
  PutText(disk, disk::kName, "sda");
  PutText(disk, disk::kModel, "WDC WD5000AAKX");
  PutText(disk, disk::kSerial, kDiskSerial);
  section(kFirstDisk, disk);

  Bytes video(RecordSize(kFirstVideo), 0);
  PutU16(video, video::kAdapter, 14);
  PutText(video, video::kName, "UHD Graphics 620");
  PutText(video, video::kMonitorName, "DELL U2415");
  PutText(video, video::kMonitorSerial, kMonitorSerial);
  section(kFirstVideo, video);

  Bytes network(RecordSize(kNetwork), 0);
  PutU16(network, network::kAdapters, 1);
  // Gives "enx02a1b2c3d4e5". Without colons a search for `kMac` does not match it, which is why
  // `kMacDigits` is a planted value as well.
  PutText(network, network::kEntries + network::kEntryName, std::string("enx") + kMacDigits);
  PutText(network, network::kEntries + network::kEntryDriver, "r8152");
  PutU16(network, network::kIndex, 6);
  section(kNetwork, network);

  // A record the program carries without knowing its layout.
  Bytes detail(kDetailSize, 0);
  PutU16(detail, 0, 3);
  // The text becomes "/home/vlplantlogin/.cache/session", which holds both `kHome` and, inside it,
  // `kLogin`.
  PutText(detail, 40, std::string(kHome) + "/.cache/session");
  section(5, detail);

  TableBuilder system = TableBuilder::KeyValue("system");
  system.Add("distribution", "Debian GNU/Linux 12 (bookworm)");
  system.Add("kernel", "6.1.0-25-amd64");
  system.Add("desktop", "GNOME");
  section(table::kSystem, AsBytes(system.Serialize()));

  TableBuilder machine_table = TableBuilder::KeyValue("machine");
  machine_table.Add("vendor", "Northwind");
  // Puts the host name inside a longer value, "Desk 7 (vlplanthost)", so finding it takes a search
  // within the text and not a comparison of whole fields.
  machine_table.Add("product", std::string("Desk 7 (") + kHost + ")");
  section(table::kMachine, AsBytes(machine_table.Serialize()));

  TableBuilder disks("disks");
  // The second argument is true only for the columns that hold identifiers: the serial number here
  // and the hardware address in the network table.
  disks.Column("name").Column("type").Column("size_bytes").Column("model").Column("serial", true);
  disks.Row({"sda", "disk", "512110190592", "WDC WD5000AAKX", kDiskSerial});
  disks.Row({"sda1", "part", "536870912", "", ""});
  section(table::kDisks, AsBytes(disks.Serialize()));

  TableBuilder mounts("mounts");
  mounts.Column("device").Column("mount").Column("filesystem").Column("size_bytes");
  mounts.Row({"/dev/sda2", "/", "ext4", "498000000000"});
  // The mount point reads "/media/vlplantlogin/VLPLANTLABEL": two planted values in one path,
  // while the root mount above carries none.
  mounts.Row({"/dev/sdb1", std::string("/media/") + kLogin + "/" + kLabel, "vfat", "31000000000"});
  section(table::kMounts, AsBytes(mounts.Serialize()));

  TableBuilder interfaces("network");
  interfaces.Column("name").Column("kind").Column("driver").Column("state").Column("mac", true);
  interfaces.Row({std::string("enx") + kMacDigits, "ethernet", "r8152", "up", kMac});
  section(table::kNetwork, AsBytes(interfaces.Serialize()));

  TableBuilder modules("modules");
  modules.Column("name").Column("size").Column("users");
  modules.Row({"r8152", "94208", "0"});
  modules.Row({"snd_hda_intel", "61440", "3"});
  section(table::kModules, AsBytes(modules.Serialize()));

  // Free text with no columns or record layout: the two addresses can be found only by their form
  // or their value.
  const std::string vendor_file = std::string("# printer spool settings\nhost_address=") + kIp +
                                  "\nhardware=" + kMac + "\nqueue=lp0\n";
  section(kFirstVendorFileSection, AsBytes(vendor_file));
  // The file is committed only when every section was written; after a failure `Commit` is not
  // called.
  return ok && file.Commit();
}

SupportRequest PlantedRequest(const std::string& diagnostics, const std::string& attachment_dir) {
  using namespace planted;
  SupportRequest r;
  r.user = TestPerson();
  r.user.email = kEmail;
  r.user.phone = kPhone;
  r.user.request_type = RequestType::kProblemReport;
  r.req.vendor_code = 100;
  r.req.vendor = "Northwind Peripherals";
  r.req.email = "support@northwind.example";
  r.req.product = "LaserPro 4";
  r.req.version = "1.2";
  r.req.serial_number = kProductSerial;
  r.req.sys_make = "Northwind";
  r.req.sys_model = "Desk 7";
  r.req.sys_serial_number = kSystemSerial;
  r.req.support_status = "Gold Line";
  // The first of the five slots, matching `kFirstVendorFileSection`, under which the file's
  // contents are stored.
  r.req.vendor_files = {std::string(kVendorFile), "", "", "", ""};
  r.problem.symptoms[0] = true;
  r.problem.symptom_lines = {"Paper jams"};
  r.problem.description = "Every second page comes out blank since the driver update.";
  r.collect.data_type = DataType::kCollect;
  r.package_path = diagnostics;
  // The file name is appended as it stands, so the directory must end in '/'. An empty one gives a
  // request without attachments.
  if (!attachment_dir.empty()) {
    const std::string attachment = attachment_dir + "printer.log";
    static_cast<void>(WriteFileAtomically(
        attachment, std::string("job 17 sent from ") + kHost + " by " + kEmail +
                        "\nprinter serial " + kAttachmentSerial + " reported paper out\n"));
    r.req.user_files[0] = attachment;
  }
  return r;
}

// The order matters: the folders must exist before the DiagnosticFile is written into Data, and
// the file before the summary can be read from it. When the records cannot be loaded, the summary
// stays as `PlantedRequest` left it.
SupportRequest PlantedRequestIn(const std::string& dir) {
  const std::string data = dir + "Data/", temp = dir + "Temp/";
  static_cast<void>(MakeDirectories(data));
  static_cast<void>(MakeDirectories(temp));
  const std::string diagnostics = data + "VENDLINK.QX_";
  MakePlantedDiagnosticFile(diagnostics);
  SupportRequest r = PlantedRequest(diagnostics, dir);
  r.dirs.data = data;
  r.dirs.temp = temp;
  r.request_file = dir + "VENDLINK.REQ";
  DiagnosticRecordSet records;
  if (records.LoadRecordSet(diagnostics)) BuildSummary(records, r.summary);
  return r;
}

// The letter is composed before the preview because it is itself part of the package. A preview
// that fails gives an empty review, which a test should tell apart from a review that found
// nothing.
PackageReview PlantedReview(const std::string& dir) {
  SupportRequest r = PlantedRequestIn(dir);
  const std::string letter = ComposeLetter(r, MakeLetterContext(r, nullptr, false));
  PackageContents contents;
  if (!PreviewRequestPackage(r, "Paper jams", letter, contents)) return {};
  // Only the host name is handed over as known. It occurs in the machine table and in the attached
  // log.
  const std::vector<Identifier> known = {{IdentifierKind::kHostName, planted::kHost}};
  return ReviewPackage(contents, known);
}

}  // namespace vl::test
