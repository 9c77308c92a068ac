/*
 * Moves a support request between its record in memory and the sections of an INI file. Each bound
 * section has one Bind function that names its keys; Read runs it with a SectionReader over a
 * fresh record, Put with a SectionWriter over an open IniFile. The Read and Put functions for a
 * section work on an IniFile the caller holds, so several sections can share one load and one
 * save, while the Load and Save functions open a file by name around them. The comment functions
 * pick their section by user.request_type, so the user info has to be in place before them. The
 * launch file is read key by key, without a Bind function.
 */
#include "core/request/request_sections.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>

namespace vl {
namespace {

// The SummaryStrings written to [SystemSummary], in the order of its keys.
constexpr std::array<int, key::kSummaryKeys.size()> kSummaryKeyIndex = {
    kSummaryCpu,       kSummaryNpu,        kSummaryBus,        kSummaryMemory,  kSummaryBios,
    kSummaryBiosMaker, kSummaryHardDrive1, kSummaryHardDrive2, kSummaryFloppy1, kSummaryFloppy2,
    kSummaryComPorts,  kSummaryLptPorts,   kSummaryMouse,      kSummarySound,   kSummaryMonitor,
    kSummaryVideo,     kSummaryCdRom,      kSummaryModem,      kSummaryNetwork};

// Longest text of the problem code list that is parsed; what follows is ignored.
constexpr size_t kProbCodeLimit = 255;

// An empty file name stands for the request's own settings_file, which is how callers of the Load
// and Save functions reach the user's settings without naming them.
IniFile Open(const SupportRequest& request, std::string_view file) {
  return IniFile::Load(ProfilePath(file.empty() ? std::string_view(request.settings_file) : file));
}

// When a key of a section's list is read and written.
enum class Use {
  kAlways,       // read by every load, written by every save
  kRequestOnly,  // read only when a request is read (kRequest), written by every save
  kWriteOnly,    // written, never read back: it describes the request in hand
  kReadOnly,     // read, written by another operation
};

// The binding lists below are walked by a SectionReader to load a section and by a SectionWriter
// to save it: one list per section, in the order of writing, so that loading and saving agree.

class SectionReader {
 public:
  // Keeps a reference to the IniFile and a view of the section name, so both must outlive the
  // reader.
  SectionReader(const IniFile& ini, std::string_view section, LoadFlag flag)
      : ini_(ini), section_(section), flag_(flag) {}

  // As in the other single-value readers, a key that is missing, or not read under this flag,
  // leaves the value untouched. The default already in the record then stands.
  void Text(std::string_view key, std::string& value, Use use) {
    if (auto v = Get(key, use)) value = *v;
  }
  // A text that is no confirmation number leaves none.
  void Text(std::string_view key, std::optional<ConfirmationNumber>& value, Use use) {
    if (auto v = Get(key, use)) value = ConfirmationNumber::Parse(*v);
  }
  void Number(std::string_view key, int16_t& value, Use use) {
    if (auto v = Get(key, use)) value = ProfileNumberOf(*v);
  }
  // A domain value kept as its profile number.
  template <typename E>
  requires std::is_enum_v<E>
  void Number(std::string_view key, E& value, Use use) {
    if (auto v = Get(key, use)) value = FromStoredNumber<E>(ProfileNumberOf(*v));
  }
  void Long(std::string_view key, int32_t& value, Use use) {
    if (auto v = Get(key, use)) value = ProfileLongOf(*v);
  }
  void Block(std::string_view key, std::string& value, Use use) {
    if (auto v = Get(key, use)) value = DecodeProfileBlock(*v);
  }
  // The flags named by a number list; numbers outside the flags are dropped.
  template <size_t N>
  void Flags(std::string_view key, std::array<bool, N>& flags, Use use) {
    auto v = Get(key, use);
    if (!v) return;
    // Flags are only set here, never cleared, so the array must come in all false, as it does from
    // Read. With N = 8, the numbers 1, 3 and 9 set flags 1 and 3.
    for (int n : ParseNumberList(*v))
      if (n >= 0 && n < static_cast<int>(N)) flags[static_cast<size_t>(n)] = true;
  }
  // Numbered keys "0", "1", ... up to the first empty value, at most `count` of them, each cut to
  // `limit` characters.
  void Lines(std::vector<std::string>& lines, int count, size_t limit, Use use) {
    // Lines are appended, so the vector must be empty beforehand. A gap ends the list: with "0"
    // and "1" filled and "2" empty, a text under "3" is not read.
    for (int n = 0; n < count; ++n) {
      auto v = Get(std::to_string(n), use);
      if (!v || v->empty()) break;
      lines.push_back(v->substr(0, limit));
    }
  }
  // The order of keys matters only when writing; a read has nothing to do here.
  void KeyOrder(std::initializer_list<std::string_view>) {}

 private:
  // The one place where Use decides about reading. A kWriteOnly key, or a kRequestOnly key under
  // another flag than kRequest, looks just like a key missing from the file, so the callers need
  // no test of their own.
  std::optional<std::string> Get(std::string_view key, Use use) const {
    const bool reads = use == Use::kAlways || use == Use::kReadOnly ||
                       (use == Use::kRequestOnly && flag_ == LoadFlag::kRequest);
    return reads ? ini_.Get(section_, key) : std::nullopt;
  }

  const IniFile& ini_;
  std::string_view section_;
  LoadFlag flag_;
};

class SectionWriter {
 public:
  // Changes go into the IniFile in memory; nothing reaches the disk until its owner calls Save.
  SectionWriter(IniFile& ini, std::string_view section) : ini_(ini), section_(section) {}

  void Text(std::string_view key, const std::string& value, Use use) { Put(key, value, use); }
  void Text(std::string_view key, const std::optional<ConfirmationNumber>& value, Use use) {
    Put(key, std::string(TextOf(value)), use);
  }
  void Number(std::string_view key, int16_t value, Use use) {
    Put(key, std::to_string(value), use);
  }
  template <typename E>
  requires std::is_enum_v<E>
  void Number(std::string_view key, E value, Use use) { Number(key, StoredNumber(value), use); }
  void Long(std::string_view key, int32_t value, Use use) { Put(key, std::to_string(value), use); }
  void Block(std::string_view key, const std::string& text, Use use) {
    Put(key, EncodeProfileBlock(text), use);
  }
  template <size_t N>
  void Flags(std::string_view key, const std::array<bool, N>& flags, Use use) {
    // The list holds the positions of the set flags in rising order: flags 0 and 2 set give the
    // numbers 0 and 2. The key is written even when no flag is set, which replaces the list of an
    // earlier save.
    std::vector<int> set;
    for (size_t i = 0; i < N; ++i)
      if (flags[i]) set.push_back(static_cast<int>(i));
    Put(key, FormatNumberList(set), use);
  }
  // The lines under "0", "1", ..., then the next number with an empty value, which ends the list
  // for a reader.
  void Lines(const std::vector<std::string>& lines, int, size_t, Use use) {
    // The count and the limit bind only a read; a save writes each line whole.
    size_t n = 0;
    for (; n < lines.size(); ++n)
      Put(std::to_string(n), lines[n], use);
    // Without this end mark, lines of a longer earlier list would come back. After five lines are
    // replaced by two, keys "3" and "4" still hold old text, but the empty "2" stops the reader
    // before them.
    Put(std::to_string(n), "", use);
  }
  // Keys written empty first, so that a new section has them in this order whatever follows.
  void KeyOrder(std::initializer_list<std::string_view> keys) {
    // This also empties keys that already have a value, so each key named here must be written
    // again by the same Bind function.
    for (std::string_view key : keys)
      ini_.Set(section_, key, "");
  }

 private:
  void Put(std::string_view key, std::string_view value, Use use) {
    // Every other Use is written, kRequestOnly included. A kReadOnly key keeps whatever value the
    // file has, whatever the record holds.
    if (use != Use::kReadOnly) ini_.Set(section_, key, value);
  }

  IniFile& ini_;
  std::string_view section_;
};

// The lists take the section's record as non-const (to load it) or const (to save it).

template <typename Info, typename Io>
void BindUserInfo(Info& u, Io& io) {
  io.Text(key::kFirstName, u.first_name, Use::kAlways);
  io.Text(key::kLastName, u.last_name, Use::kAlways);
  io.Text(key::kCompany, u.company, Use::kAlways);
  io.Text(key::kCountry, u.country, Use::kAlways);
  io.Text(key::kEmail, u.email, Use::kAlways);
  io.Text(key::kFax, u.fax, Use::kAlways);
  io.Text(key::kCity, u.city, Use::kAlways);
  io.Text(key::kAddress1, u.address_1, Use::kAlways);
  io.Text(key::kAddress2, u.address_2, Use::kAlways);
  io.Text(key::kPhone, u.phone, Use::kAlways);
  io.Text(key::kState, u.state, Use::kAlways);
  io.Text(key::kZipCode, u.zip_code, Use::kAlways);
  io.Text(key::kConfirmation, u.confirmation, Use::kAlways);
  // The type of the request last built: only a RequestFile tells it.
  io.Number(key::kRequestType, u.request_type, Use::kRequestOnly);
  io.Number(key::kPrefContact, u.pref_contact, Use::kAlways);
  io.Number(key::kRegisterUser, u.register_user, Use::kAlways);
  io.Number(key::kCanUseInfo, u.can_use_info, Use::kAlways);
}

// Under a flag other than kRequest only the three computer fields come from the file. The vendor,
// product, priority and file names go back to their defaults, so a new request does not inherit
// those of the last one.
template <typename Info, typename Io>
void BindReqInfo(Info& q, Io& io) {
  io.Long(key::kVendorCode, q.vendor_code, Use::kRequestOnly);
  io.Text(key::kVendor, q.vendor, Use::kRequestOnly);
  io.Text(key::kVendorEmail, q.email, Use::kRequestOnly);
  io.Text(key::kAttention, q.attention, Use::kRequestOnly);
  io.Text(key::kProduct, q.product, Use::kRequestOnly);
  io.Text(key::kVersion, q.version, Use::kRequestOnly);
  io.Text(key::kSerialNumber, q.serial_number, Use::kRequestOnly);
  // The user's computer: kept in the SettingsFile, read at every reset.
  io.Text(key::kSysMake, q.sys_make, Use::kAlways);
  io.Text(key::kSysModel, q.sys_model, Use::kAlways);
  io.Text(key::kSysSerialNumber, q.sys_serial_number, Use::kAlways);
  io.Number(key::kPriority, q.priority, Use::kRequestOnly);
  io.Number(key::kSupportStatusIdx, q.support_status_idx, Use::kRequestOnly);
  io.Text(key::kSupportStatus, q.support_status, Use::kRequestOnly);
  io.Number(key::kIsCollectAttached, q.is_collect_attached, Use::kRequestOnly);
  // Set only by repeating a previous request in this run.
  io.Number(key::kRepeatRequest, q.repeat_request, Use::kWriteOnly);
  // The record's array sets the number of turns, so kUserFile needs at least as many keys as
  // user_files has entries; the same holds for kVendorFile below.
  for (size_t i = 0; i < q.user_files.size(); ++i)
    io.Text(key::kUserFile[i], q.user_files[i], Use::kRequestOnly);
  for (size_t i = 0; i < q.vendor_files.size(); ++i)
    io.Text(key::kVendorFile[i], q.vendor_files[i], Use::kRequestOnly);
}

template <typename Report, typename Io>
void BindProblemReport(Report& p, Io& io) {
  io.Lines(p.symptom_lines, kSymptomCount, kSymptomLineLimit, Use::kRequestOnly);
  io.Flags(key::kProblems, p.symptoms, Use::kRequestOnly);
  io.Block(key::kDescription, p.description, Use::kRequestOnly);
}

template <typename Info, typename Io>
void BindInformationRequest(Info& info, Io& io) {
  // The section shows the description first although the topics are written first. Both keys are
  // emptied here and filled by the two calls that follow.
  io.KeyOrder({key::kDescription, key::kRequestType});
  // The key has the same name as the request type in [UserInfo], but in this section it holds a
  // list of topic numbers.
  io.Flags(key::kRequestType, info.topics, Use::kRequestOnly);
  io.Block(key::kDescription, info.description, Use::kRequestOnly);
}

template <typename Registration, typename Io>
void BindRegistrationRequest(Registration& g, Io& io) {
  io.Number(key::kTypeofBusiness, g.type_of_business, Use::kRequestOnly);
  io.Number(key::kYourOccupation, g.your_occupation, Use::kRequestOnly);
  io.Number(key::kPCsSupported, g.pcs_supported, Use::kRequestOnly);
  io.Number(key::kWhereHeard, g.where_heard, Use::kRequestOnly);
  io.Number(key::kWherePurchased, g.where_purchased, Use::kRequestOnly);
  io.Number(key::kMultiUser, g.multi_user, Use::kRequestOnly);
  io.Number(key::kResellerInfo, g.reseller_info, Use::kRequestOnly);
  io.Number(key::kInvestorInfo, g.investor_info, Use::kRequestOnly);
  io.Number(key::kIncludeDiags, g.include_diags, Use::kRequestOnly);
  io.Block(key::kComment, g.comment, Use::kRequestOnly);
}

template <typename Comment, typename Io>
void BindComment(Comment& comment, Io& io) {
  io.Block(key::kComment, comment, Use::kRequestOnly);
}

template <typename Settings, typename Io>
void BindSendMethod(Settings& s, Io& io) {
  io.Number(key::kSendMethod, s.send_method, Use::kAlways);
  io.Text(key::kIPAddress, s.ip_address, Use::kAlways);
  io.Text(key::kFTPDir, s.ftp_dir, Use::kAlways);
  io.Text(key::kSendDir, s.send_dir, Use::kAlways);
  io.Text(key::kReplyDir, s.reply_dir, Use::kAlways);
  // A changed ca_file does not reach the file through PutSendMethod; the entry in the file stays
  // as it is.
  io.Text(key::kCAFile, s.ca_file, Use::kReadOnly);
}

template <typename Settings, typename Io>
void BindCollectSettings(Settings& c, Io& io) {
  io.Text(key::kExclusion, c.exclusion, Use::kReadOnly);  // SaveExclusion writes it
  io.Text(key::kDescription, c.description, Use::kAlways);
  io.Number(key::kVesa, c.vesa, Use::kAlways);
  io.Number(key::kCache, c.cache, Use::kAlways);
  io.Number(key::kIntellMode, c.intell_mode, Use::kAlways);
  // These three describe the request in hand; a new request starts without them.
  io.Number(key::kDataType, c.data_type, Use::kWriteOnly);
  io.Text(key::kPrevCollectDescr, c.prev_collect_descr, Use::kWriteOnly);
  io.Text(key::kPrevCollectFilename, c.prev_collect_filename, Use::kWriteOnly);
  io.Number(key::kCollectTimeOut, c.collect_time_out, Use::kAlways);
  io.Number(key::kCollectStatus, c.collect_status, Use::kAlways);
  io.Number(key::kCacheSize, c.cache_size, Use::kAlways);
  io.Number(key::kCollectType, c.collect_type, Use::kAlways);
  io.Number(key::kMethod, c.method, Use::kAlways);
}

// The user's fax number goes along for the vendor; read back, it would overwrite the user's own.
template <typename Request, typename Io>
void BindSystemSummary(Request& r, Io& io) {
  io.Text(key::kFax, r.user.fax, Use::kWriteOnly);
  // Key i belongs to summary entry kSummaryKeyIndex[i], so the two tables must stay in step. A key
  // added to kSummaryKeys without an index still compiles: the array fills the gap with 0, and the
  // key would share entry 0.
  for (size_t i = 0; i < key::kSummaryKeys.size(); ++i)
    io.Text(key::kSummaryKeys[i], r.summary[static_cast<size_t>(kSummaryKeyIndex[i])],
            Use::kAlways);
}

// A load starts from the reset values (the record's defaults) and takes what the file gives.
template <typename Record, typename Bind>
Record Read(const IniFile& ini, std::string_view section, LoadFlag flag, Bind bind) {
  // The fresh record is more than a convenience: SectionReader leaves values alone when a key is
  // missing, and its Flags and Lines only add. Reading into a used record would mix two requests.
  Record record{};
  SectionReader reader(ini, section, flag);
  bind(record, reader);
  return record;
}

// One function serves all record types: the const record makes the Bind function see const fields,
// which the SectionWriter takes and the SectionReader would not.
template <typename Record, typename Bind>
void Put(IniFile& ini, std::string_view section, const Record& record, Bind bind) {
  SectionWriter writer(ini, section);
  bind(record, writer);
}

// Texts that are saved as text blocks change in the record too for some sections.
void QuotesToApostrophes(std::string& text) {
  std::replace(text.begin(), text.end(), '"', '\'');
}

// A How To request has its own section; any other type falls to the feedback section. CommentOf
// makes the same choice for the field, and the two must change together, or a comment would be
// saved under the wrong heading.
std::string_view CommentSection(const SupportRequest& request) {
  return request.user.request_type == RequestType::kHowTo ? key::kHowToRequest
                                                          : key::kCustomerFeedback;
}

// Returns the field itself, so that ReadComment can assign to it; the const overload serves the
// saving side.
std::string& CommentOf(SupportRequest& request) {
  return request.user.request_type == RequestType::kHowTo ? request.how_to_comment
                                                          : request.feedback_comment;
}

const std::string& CommentOf(const SupportRequest& request) {
  return request.user.request_type == RequestType::kHowTo ? request.how_to_comment
                                                          : request.feedback_comment;
}

// Saves into the file named by `file`: read once, the sections put, replaced once.
template <typename PutSections>
Status SaveInto(const SupportRequest& request, std::string_view file, PutSections put) {
  // The file is loaded before the sections are put so that the sections and keys not touched by
  // this save are written back with it. The Status returned is that of Save alone.
  IniFile ini = Open(request, file);
  put(ini);
  return ini.Save();
}

}  // namespace

void ReadUserInfo(SupportRequest& request, const IniFile& ini, LoadFlag flag) {
  // sent_date has no key in BindUserInfo, so replacing the whole record would lose it. It is moved
  // out first and put back afterwards.
  std::string sent_date = std::move(request.user.sent_date);
  request.user =
      Read<PersonalInfo>(ini, key::kUserInfo, flag, [](auto& u, auto& io) { BindUserInfo(u, io); });
  request.user.sent_date = std::move(sent_date);
}

// This writes the request type along with the user's data. The Put functions of the type sections
// do not, so a file meant to be read back as a request needs this call too.
void PutUserInfo(const SupportRequest& request, IniFile& ini) {
  Put(ini, key::kUserInfo, request.user, [](auto& u, auto& io) { BindUserInfo(u, io); });
}

void PutReqInfo(const SupportRequest& request, IniFile& ini) {
  Put(ini, key::kReqInfo, request.req, [](auto& q, auto& io) { BindReqInfo(q, io); });
}

void ReadReqInfo(SupportRequest& request, const IniFile& ini, LoadFlag flag,
                 std::string_view command_line) {
  // With "dqr" anywhere in the command line, a reset becomes a full read, and the vendor, product
  // and file names are taken from the file after all. The match is case-sensitive and also
  // succeeds inside a longer word.
  if (command_line.find("dqr") != std::string_view::npos) flag = LoadFlag::kRequest;
  request.req =
      Read<RequestInfo>(ini, key::kReqInfo, flag, [](auto& q, auto& io) { BindReqInfo(q, io); });
}

void ReadProblemReport(SupportRequest& request, const IniFile& ini, LoadFlag flag) {
  request.problem = Read<ProblemReport>(ini, key::kSupportRequest, flag,
                                        [](auto& p, auto& io) { BindProblemReport(p, io); });
  // The flag is not stored in the file. It follows from the kind of load alone: true after a
  // request is read, even if that request had no description, and false after a reset.
  request.problem.description_changed = flag == LoadFlag::kRequest;
}

void ReadInformationRequest(SupportRequest& request, const IniFile& ini, LoadFlag flag) {
  request.information =
      Read<InformationRequest>(ini, key::kInformationRequest, flag,
                               [](auto& info, auto& io) { BindInformationRequest(info, io); });
}

void ReadRegistrationRequest(SupportRequest& request, const IniFile& ini, LoadFlag flag) {
  request.registration =
      Read<RegistrationRequest>(ini, key::kRegistrationRequest, flag,
                                [](auto& g, auto& io) { BindRegistrationRequest(g, io); });
}

void ReadComment(SupportRequest& request, const IniFile& ini, LoadFlag flag) {
  // The type must be set before this call, since it selects both the section and the field. Only
  // that one comment is replaced; under a flag other than kRequest it becomes empty, and the
  // comment of the other kind stays.
  CommentOf(request) = Read<std::string>(ini, CommentSection(request), flag,
                                         [](auto& c, auto& io) { BindComment(c, io); });
}

void ReadSendMethod(SupportRequest& request, const IniFile& ini) {
  // The flag makes no difference to this section, because its list has no kRequestOnly key.
  request.send = Read<SendMethodSettings>(ini, key::kSendMethodSection, LoadFlag::kRequest,
                                          [](auto& s, auto& io) { BindSendMethod(s, io); });
}

void PutSendMethod(const SupportRequest& request, IniFile& ini) {
  Put(ini, key::kSendMethodSection, request.send, [](auto& s, auto& io) { BindSendMethod(s, io); });
}

void ReadCollectSettings(SupportRequest& request, const IniFile& ini) {
  // The whole record is replaced. The data type and the previous collection's description and file
  // name are kWriteOnly, so they return to their defaults here even if the file has them; a caller
  // that still needs them must keep them itself.
  request.collect = Read<CollectSettings>(ini, key::kSettings, LoadFlag::kRequest,
                                          [](auto& c, auto& io) { BindCollectSettings(c, io); });
}

void PutCollectSettings(const SupportRequest& request, IniFile& ini) {
  Put(ini, key::kSettings, request.collect, [](auto& c, auto& io) { BindCollectSettings(c, io); });
}

void LoadUserInfo(SupportRequest& request, std::string_view file, LoadFlag flag) {
  ReadUserInfo(request, Open(request, file), flag);
}

Status SaveUserInfo(const SupportRequest& request, std::string_view file) {
  return SaveInto(request, file, [&](IniFile& ini) { PutUserInfo(request, ini); });
}

void LoadReqInfo(SupportRequest& request, std::string_view file, LoadFlag flag,
                 std::string_view command_line) {
  ReadReqInfo(request, Open(request, file), flag, command_line);
}

Status SaveReqInfo(const SupportRequest& request, std::string_view file) {
  return SaveInto(request, file, [&](IniFile& ini) { PutReqInfo(request, ini); });
}

// A reset of a type section reads nothing, so it leaves the file unread.
void LoadProblemReport(SupportRequest& request, std::string_view file, LoadFlag flag) {
  // The shortcut holds because each key in BindProblemReport is kRequestOnly. A kAlways key added
  // there would be missed on a reset, as the empty IniFile has no value for it. The other type
  // sections depend on the same rule.
  ReadProblemReport(request, flag == LoadFlag::kRequest ? Open(request, file) : IniFile(), flag);
}

void PutProblemReport(SupportRequest& request, IniFile& ini) {
  // The record itself changes, not just the written copy, which is why this function takes a
  // request it can modify. After a save the description in memory has apostrophes too, even if
  // writing the file fails.
  QuotesToApostrophes(request.problem.description);
  // Each type's Put writes [ReqInfo] as well, so a caller need not put it separately.
  PutReqInfo(request, ini);
  Put(ini, key::kSupportRequest, request.problem,
      [](auto& p, auto& io) { BindProblemReport(p, io); });
}

Status SaveProblemReport(SupportRequest& request, std::string_view file) {
  return SaveInto(request, file, [&](IniFile& ini) { PutProblemReport(request, ini); });
}

void LoadInformationRequest(SupportRequest& request, std::string_view file, LoadFlag flag) {
  ReadInformationRequest(request, flag == LoadFlag::kRequest ? Open(request, file) : IniFile(),
                         flag);
}

void PutInformationRequest(SupportRequest& request, IniFile& ini) {
  // As with a Problem Report, the description in the record loses its quotation marks for good.
  QuotesToApostrophes(request.information.description);
  PutReqInfo(request, ini);
  Put(ini, key::kInformationRequest, request.information,
      [](auto& info, auto& io) { BindInformationRequest(info, io); });
}

Status SaveInformationRequest(SupportRequest& request, std::string_view file) {
  return SaveInto(request, file, [&](IniFile& ini) { PutInformationRequest(request, ini); });
}

void LoadRegistrationRequest(SupportRequest& request, std::string_view file, LoadFlag flag) {
  // On a reset the empty IniFile gives each answer and the comment their default values.
  ReadRegistrationRequest(request, flag == LoadFlag::kRequest ? Open(request, file) : IniFile(),
                          flag);
}

void PutRegistrationRequest(SupportRequest& request, IniFile& ini) {
  // Runs before the section is put, so that the comment in memory and the one in the file have the
  // same apostrophes.
  QuotesToApostrophes(request.registration.comment);
  PutReqInfo(request, ini);
  Put(ini, key::kRegistrationRequest, request.registration,
      [](auto& g, auto& io) { BindRegistrationRequest(g, io); });
}

Status SaveRegistrationRequest(SupportRequest& request, std::string_view file) {
  return SaveInto(request, file, [&](IniFile& ini) { PutRegistrationRequest(request, ini); });
}

void LoadComment(SupportRequest& request, std::string_view file, LoadFlag flag) {
  ReadComment(request, flag == LoadFlag::kRequest ? Open(request, file) : IniFile(), flag);
}

// Only the written copy has apostrophes for quotation marks (the text block makes them).
void PutComment(const SupportRequest& request, IniFile& ini) {
  PutReqInfo(request, ini);
  // Section and text both follow user.request_type, so a save writes one comment and leaves a
  // section of the other kind in the file as it was.
  Put(ini, CommentSection(request), CommentOf(request),
      [](auto& c, auto& io) { BindComment(c, io); });
}

Status SaveComment(const SupportRequest& request, std::string_view file) {
  return SaveInto(request, file, [&](IniFile& ini) { PutComment(request, ini); });
}

void LoadSendMethod(SupportRequest& request, std::string_view file) {
  ReadSendMethod(request, Open(request, file));
}

Status SaveSendMethod(const SupportRequest& request, std::string_view file) {
  return SaveInto(request, file, [&](IniFile& ini) { PutSendMethod(request, ini); });
}

void LoadCollectSettings(SupportRequest& request, std::string_view file) {
  ReadCollectSettings(request, Open(request, file));
}

Status SaveCollectSettings(const SupportRequest& request, std::string_view file) {
  return SaveInto(request, file, [&](IniFile& ini) { PutCollectSettings(request, ini); });
}

void PutExclusion(const SupportRequest& request, IniFile& ini) {
  // The only place here that writes this key, since BindCollectSettings merely reads it.
  // PutCollectSettings alone therefore leaves an older exclusion in the file, and a caller that
  // wants both must call both. The rest of [Settings] is not touched.
  ini.Set(key::kSettings, key::kExclusion, request.collect.exclusion);
}

Status SaveExclusion(const SupportRequest& request, std::string_view file) {
  return SaveInto(request, file, [&](IniFile& ini) { PutExclusion(request, ini); });
}

void PutSystemSummary(const SupportRequest& request, IniFile& ini) {
  // The writer is used directly because this section draws on two parts of the request, the user's
  // fax number and the summary, and not on one record that Put could take.
  SectionWriter writer(ini, key::kSystemSummary);
  BindSystemSummary(request, writer);
}

Status SaveSystemSummary(const SupportRequest& request, std::string_view file) {
  return SaveInto(request, file, [&](IniFile& ini) { PutSystemSummary(request, ini); });
}

void LoadSystemSummary(SupportRequest& request, std::string_view file) {
  // This load does not go through Read, so the entries are cleared by hand; otherwise a key
  // missing from the file would leave the previous text standing. Entries outside the table are
  // left alone.
  for (int index : kSummaryKeyIndex)
    request.summary[static_cast<size_t>(index)].clear();
  const IniFile ini = Open(request, file);
  SectionReader reader(ini, key::kSystemSummary, LoadFlag::kRequest);
  // The fax number in the section is kWriteOnly, so request.user.fax comes through this load
  // unchanged.
  BindSystemSummary(request, reader);
}

void LoadLaunchFile(SupportRequest& request, const std::string& path) {
  // The path is used as given: unlike in Open, an empty one does not fall back to the settings
  // file.
  IniFile ini = IniFile::Load(path);
  // A missing key and an empty one both give an empty text, and a longer value is cut to its limit
  // without notice.
  auto cut = [&](std::string_view key, size_t limit) {
    return ini.Get(key::kVendlink, key).value_or(std::string()).substr(0, limit);
  };
  LaunchData l;
  l.product_name = cut(key::kProdName, kLaunchProductLimit);
  l.version = cut(key::kProdVer, kLaunchVersionLimit);
  l.serial_number = cut(key::kProdSN, kLaunchSerialLimit);
  l.message = cut(key::kMessage, kLaunchMessageLimit);
  // Names are packed to the front. If the keys numbered 1 and 3 have a name and 2 is empty, the
  // names land in entries 0 and 1. The index stays within the array because it moves at most once
  // per digit.
  size_t next = 0;
  for (int digit = 1; digit <= static_cast<int>(l.attached_files.size()); ++digit) {
    std::string name = cut(std::string(key::kAttachFile) + std::to_string(digit), kPathLimit);
    if (!name.empty()) l.attached_files[next++] = std::move(name);
  }
  l.problem_codes = ParseNumberList(cut(key::kProbCode, kProbCodeLimit));
  // The launch data is replaced as a whole, so nothing of an earlier launch file remains in fields
  // this one leaves out.
  request.launch = std::move(l);
}

}  // namespace vl
