#include "core/request/request_sections.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include "core/settings/profile.h"

namespace vl {
namespace {

// The SummaryStrings written to [SystemSummary], in the order of its keys.
constexpr std::array<int, key::kSummaryKeys.size()> kSummaryKeyIndex = {
    kSummaryCpu,       kSummaryNpu,        kSummaryBus,        kSummaryMemory,  kSummaryBios,
    kSummaryBiosMaker, kSummaryHardDrive1, kSummaryHardDrive2, kSummaryFloppy1, kSummaryFloppy2,
    kSummaryComPorts,  kSummaryLptPorts,   kSummaryMouse,      kSummarySound,   kSummaryMonitor,
    kSummaryVideo,     kSummaryCdRom,      kSummaryModem,      kSummaryNetwork};

constexpr size_t kProbCodeLimit = 255;

IniFile Open(const SupportRequest& request, std::string_view file) {
  return IniFile::Load(ProfilePath(file.empty() ? std::string_view(request.settings_file) : file));
}

// Reads the keys of one section of a loaded file.
class Reader {
 public:
  Reader(const IniFile& ini, std::string_view section) : ini_(ini), section_(section) {}

  std::string Text(std::string_view key, std::string_view default_value = {}) const {
    auto value = ini_.Get(section_, key);
    return value ? *value : std::string(default_value);
  }
  std::string Cut(std::string_view key, size_t limit) const { return Text(key).substr(0, limit); }
  int16_t Number(std::string_view key, int16_t default_value) const {
    auto value = ini_.Get(section_, key);
    return value ? ProfileNumberOf(*value) : default_value;
  }
  // VendorCode goes beyond 16 bits (user-added vendors are numbered from 45360) and may be
  // negative, so it is read as a signed 32-bit number, as it was written.
  int32_t Long(std::string_view key) const { return GetProfileLong(section_, key, ini_.path()); }
  std::string Block(std::string_view key) const { return DecodeProfileBlock(Text(key)); }
  // The flags named by a number list; numbers outside the flags are skipped.
  template <size_t N>
  std::array<bool, N> Flags(std::string_view key) const {
    std::array<bool, N> flags{};
    for (int n : ParseNumberList(Text(key)))
      if (n >= 0 && n < static_cast<int>(N)) flags[static_cast<size_t>(n)] = true;
    return flags;
  }

 private:
  const IniFile& ini_;
  std::string_view section_;
};

// Writes the keys of one section of a loaded file.
class Writer {
 public:
  Writer(IniFile& ini, std::string_view section) : ini_(ini), section_(section) {}

  void Text(std::string_view key, std::string_view value) { ini_.Set(section_, key, value); }
  void Number(std::string_view key, int64_t value) { Text(key, std::to_string(value)); }
  void Block(std::string_view key, std::string_view text) { Text(key, EncodeProfileBlock(text)); }
  template <size_t N>
  void Flags(std::string_view key, const std::array<bool, N>& flags) {
    std::vector<int> set;
    for (size_t i = 0; i < N; ++i)
      if (flags[i]) set.push_back(static_cast<int>(i));
    Text(key, FormatNumberList(set));
  }

 private:
  IniFile& ini_;
  std::string_view section_;
};

// Texts that are saved as text blocks change in the record too for some sections.
void QuotesToApostrophes(std::string& text) {
  std::replace(text.begin(), text.end(), '"', '\'');
}

std::string_view CommentSection(const SupportRequest& request) {
  return request.user.request_type == kRequestHowTo ? key::kHowToRequest : key::kCustomerFeedback;
}

void PutReqInfo(IniFile& ini, const SupportRequest& request) {
  const RequestInfo& q = request.req;
  Writer w(ini, key::kReqInfo);
  w.Number(key::kVendorCode, q.vendor_code);
  w.Text(key::kVendor, q.vendor);
  w.Text(key::kVendorEmail, q.email);
  w.Text(key::kAttention, q.attention);
  w.Text(key::kProduct, q.product);
  w.Text(key::kVersion, q.version);
  w.Text(key::kSerialNumber, q.serial_number);
  w.Text(key::kSysMake, q.sys_make);
  w.Text(key::kSysModel, q.sys_model);
  w.Text(key::kSysSerialNumber, q.sys_serial_number);
  w.Number(key::kPriority, q.priority);
  w.Number(key::kSupportStatusIdx, q.support_status_idx);
  w.Text(key::kSupportStatus, q.support_status);
  w.Number(key::kIsCollectAttached, q.is_collect_attached);
  w.Number(key::kRepeatRequest, q.repeat_request);
  for (size_t i = 0; i < q.user_files.size(); ++i)
    w.Text(key::kUserFile[i], q.user_files[i]);
  for (size_t i = 0; i < q.vendor_files.size(); ++i)
    w.Text(key::kVendorFile[i], q.vendor_files[i]);
}

// [ReqInfo] first, then the type's own section, in one write.
template <typename PutSection>
bool SaveWithReqInfo(const SupportRequest& request, std::string_view file, PutSection put) {
  IniFile ini = Open(request, file);
  PutReqInfo(ini, request);
  put(ini);
  return ini.Save();
}

}  // namespace

void LoadUserInfo(SupportRequest& request, std::string_view file, LoadFlag flag) {
  IniFile ini = Open(request, file);
  Reader r(ini, key::kUserInfo);
  PersonalInfo& u = request.user;
  u.first_name = r.Text(key::kFirstName);
  u.last_name = r.Text(key::kLastName);
  u.company = r.Text(key::kCompany);
  u.address_1 = r.Text(key::kAddress1);
  u.address_2 = r.Text(key::kAddress2);
  u.city = r.Text(key::kCity);
  u.state = r.Text(key::kState);
  u.zip_code = r.Text(key::kZipCode);
  u.country = r.Text(key::kCountry);
  u.phone = r.Text(key::kPhone);
  u.fax = r.Text(key::kFax);
  u.email = r.Text(key::kEmail);
  u.confirmation = r.Text(key::kConfirmation);
  u.request_type = flag == LoadFlag::kRequest ? r.Number(key::kRequestType, kRequestProblemReport)
                                              : kRequestProblemReport;
  u.pref_contact = r.Number(key::kPrefContact, 0);
  u.register_user = r.Number(key::kRegisterUser, 1);
  u.can_use_info = r.Number(key::kCanUseInfo, 0);
}

bool SaveUserInfo(const SupportRequest& request, std::string_view file) {
  IniFile ini = Open(request, file);
  const PersonalInfo& u = request.user;
  Writer w(ini, key::kUserInfo);
  w.Text(key::kFirstName, u.first_name);
  w.Text(key::kLastName, u.last_name);
  w.Text(key::kCompany, u.company);
  w.Text(key::kCountry, u.country);
  w.Text(key::kEmail, u.email);
  w.Text(key::kFax, u.fax);
  w.Text(key::kCity, u.city);
  w.Text(key::kAddress1, u.address_1);
  w.Text(key::kAddress2, u.address_2);
  w.Text(key::kPhone, u.phone);
  w.Text(key::kState, u.state);
  w.Text(key::kZipCode, u.zip_code);
  w.Text(key::kConfirmation, u.confirmation);
  w.Number(key::kRequestType, u.request_type);
  w.Number(key::kPrefContact, u.pref_contact);
  w.Number(key::kRegisterUser, u.register_user);
  w.Number(key::kCanUseInfo, u.can_use_info);
  return ini.Save();
}

void LoadReqInfo(SupportRequest& request, std::string_view file, LoadFlag flag,
                 std::string_view command_line) {
  IniFile ini = Open(request, file);
  Reader r(ini, key::kReqInfo);
  RequestInfo q;
  q.sys_make = r.Text(key::kSysMake);
  q.sys_model = r.Text(key::kSysModel);
  q.sys_serial_number = r.Text(key::kSysSerialNumber);
  if (flag == LoadFlag::kRequest || command_line.find("dqr") != std::string_view::npos) {
    q.vendor_code = r.Long(key::kVendorCode);
    q.vendor = r.Text(key::kVendor);
    q.email = r.Text(key::kVendorEmail);
    q.attention = r.Text(key::kAttention);
    q.product = r.Text(key::kProduct);
    q.version = r.Text(key::kVersion);
    q.serial_number = r.Text(key::kSerialNumber);
    q.priority = r.Number(key::kPriority, q.priority);
    q.support_status_idx = r.Number(key::kSupportStatusIdx, 0);
    q.support_status = r.Text(key::kSupportStatus);
    q.is_collect_attached = r.Number(key::kIsCollectAttached, 0);
    for (size_t i = 0; i < q.user_files.size(); ++i)
      q.user_files[i] = r.Text(key::kUserFile[i]);
    for (size_t i = 0; i < q.vendor_files.size(); ++i)
      q.vendor_files[i] = r.Text(key::kVendorFile[i]);
  }
  request.req = std::move(q);
}

bool SaveReqInfo(const SupportRequest& request, std::string_view file) {
  return SaveWithReqInfo(request, file, [](IniFile&) {});
}

void LoadProblemReport(SupportRequest& request, std::string_view file, LoadFlag flag) {
  ProblemReport p;
  if (flag == LoadFlag::kRequest) {
    IniFile ini = Open(request, file);
    Reader r(ini, key::kSupportRequest);
    // There are only as many lines as symptoms; more keys than that are not ours.
    for (int n = 0; n < kSymptomCount; ++n) {
      std::string line = r.Cut(std::to_string(n), kSymptomLineLimit);
      if (line.empty()) break;
      p.symptom_lines.push_back(std::move(line));
    }
    p.symptoms = r.Flags<kSymptomCount>(key::kProblems);
    p.description = r.Block(key::kDescription);
    p.description_changed = true;
  }
  request.problem = std::move(p);
}

bool SaveProblemReport(SupportRequest& request, std::string_view file) {
  QuotesToApostrophes(request.problem.description);
  const ProblemReport& p = request.problem;
  return SaveWithReqInfo(request, file, [&](IniFile& ini) {
    Writer w(ini, key::kSupportRequest);
    int n = 0;
    for (const auto& line : p.symptom_lines)
      w.Text(std::to_string(n++), line);
    w.Text(std::to_string(n), "");  // ends the list for a reader
    w.Flags(key::kProblems, p.symptoms);
    w.Block(key::kDescription, p.description);
  });
}

void LoadInformationRequest(SupportRequest& request, std::string_view file, LoadFlag flag) {
  InformationRequest info;
  if (flag == LoadFlag::kRequest) {
    IniFile ini = Open(request, file);
    Reader r(ini, key::kInformationRequest);
    info.topics = r.Flags<kInformationTopicCount>(key::kRequestType);
    info.description = r.Block(key::kDescription);
  }
  request.information = std::move(info);
}

bool SaveInformationRequest(SupportRequest& request, std::string_view file) {
  QuotesToApostrophes(request.information.description);
  const InformationRequest& info = request.information;
  return SaveWithReqInfo(request, file, [&](IniFile& ini) {
    Writer w(ini, key::kInformationRequest);
    // Both keys first, so that a new section has Description before RequestType.
    w.Text(key::kDescription, "");
    w.Text(key::kRequestType, "");
    w.Flags(key::kRequestType, info.topics);
    w.Block(key::kDescription, info.description);
  });
}

void LoadRegistrationRequest(SupportRequest& request, std::string_view file, LoadFlag flag) {
  RegistrationRequest g;
  if (flag == LoadFlag::kRequest) {
    IniFile ini = Open(request, file);
    Reader r(ini, key::kRegistrationRequest);
    g.type_of_business = r.Number(key::kTypeofBusiness, 0);
    g.your_occupation = r.Number(key::kYourOccupation, 0);
    g.pcs_supported = r.Number(key::kPCsSupported, 0);
    g.where_heard = r.Number(key::kWhereHeard, 0);
    g.where_purchased = r.Number(key::kWherePurchased, 0);
    g.multi_user = r.Number(key::kMultiUser, 0);
    g.reseller_info = r.Number(key::kResellerInfo, 0);
    g.investor_info = r.Number(key::kInvestorInfo, 0);
    g.include_diags = r.Number(key::kIncludeDiags, 1);
    g.comment = r.Block(key::kComment);
  }
  request.registration = std::move(g);
}

bool SaveRegistrationRequest(SupportRequest& request, std::string_view file) {
  QuotesToApostrophes(request.registration.comment);
  const RegistrationRequest& g = request.registration;
  return SaveWithReqInfo(request, file, [&](IniFile& ini) {
    Writer w(ini, key::kRegistrationRequest);
    w.Number(key::kTypeofBusiness, g.type_of_business);
    w.Number(key::kYourOccupation, g.your_occupation);
    w.Number(key::kPCsSupported, g.pcs_supported);
    w.Number(key::kWhereHeard, g.where_heard);
    w.Number(key::kWherePurchased, g.where_purchased);
    w.Number(key::kMultiUser, g.multi_user);
    w.Number(key::kResellerInfo, g.reseller_info);
    w.Number(key::kInvestorInfo, g.investor_info);
    w.Number(key::kIncludeDiags, g.include_diags);
    w.Block(key::kComment, g.comment);
  });
}

void LoadComment(SupportRequest& request, std::string_view file, LoadFlag flag) {
  std::string& comment = request.user.request_type == kRequestHowTo ? request.how_to_comment
                                                                    : request.feedback_comment;
  comment.clear();
  if (flag == LoadFlag::kRequest) {
    IniFile ini = Open(request, file);
    comment = Reader(ini, CommentSection(request)).Block(key::kComment);
  }
}

bool SaveComment(const SupportRequest& request, std::string_view file) {
  const std::string& comment = request.user.request_type == kRequestHowTo
                                   ? request.how_to_comment
                                   : request.feedback_comment;
  return SaveWithReqInfo(request, file, [&](IniFile& ini) {
    Writer(ini, CommentSection(request)).Block(key::kComment, comment);
  });
}

void LoadSendMethod(SupportRequest& request, std::string_view file) {
  IniFile ini = Open(request, file);
  Reader r(ini, key::kSendMethodSection);
  SendMethodSettings& s = request.send;
  s.send_method = r.Number(key::kSendMethod, 0);
  s.ip_address = r.Text(key::kIPAddress);
  s.ftp_dir = r.Text(key::kFTPDir);
  s.send_dir = r.Text(key::kSendDir);
  s.reply_dir = r.Text(key::kReplyDir);
}

bool SaveSendMethod(const SupportRequest& request, std::string_view file) {
  IniFile ini = Open(request, file);
  const SendMethodSettings& s = request.send;
  Writer w(ini, key::kSendMethodSection);
  w.Number(key::kSendMethod, s.send_method);
  w.Text(key::kIPAddress, s.ip_address);
  w.Text(key::kFTPDir, s.ftp_dir);
  w.Text(key::kSendDir, s.send_dir);
  w.Text(key::kReplyDir, s.reply_dir);
  return ini.Save();
}

void LoadCollectSettings(SupportRequest& request, std::string_view file) {
  IniFile ini = Open(request, file);
  Reader r(ini, key::kSettings);
  CollectSettings c;
  c.exclusion = r.Text(key::kExclusion, kDefaultExclusion);
  c.description = r.Text(key::kDescription);
  c.vesa = r.Number(key::kVesa, c.vesa);
  c.cache = r.Number(key::kCache, c.cache);
  c.intell_mode = r.Number(key::kIntellMode, c.intell_mode);
  c.collect_time_out = r.Number(key::kCollectTimeOut, c.collect_time_out);
  c.collect_status = r.Number(key::kCollectStatus, c.collect_status);
  c.cache_size = r.Number(key::kCacheSize, c.cache_size);
  c.collect_type = r.Number(key::kCollectType, c.collect_type);
  c.method = r.Number(key::kMethod, c.method);
  request.collect = std::move(c);
}

bool SaveCollectSettings(const SupportRequest& request, std::string_view file) {
  IniFile ini = Open(request, file);
  const CollectSettings& c = request.collect;
  Writer w(ini, key::kSettings);
  w.Text(key::kDescription, c.description);
  w.Number(key::kVesa, c.vesa);
  w.Number(key::kCache, c.cache);
  w.Number(key::kIntellMode, c.intell_mode);
  w.Number(key::kDataType, c.data_type);
  w.Text(key::kPrevCollectDescr, c.prev_collect_descr);
  w.Text(key::kPrevCollectFilename, c.prev_collect_filename);
  w.Number(key::kCollectTimeOut, c.collect_time_out);
  w.Number(key::kCollectStatus, c.collect_status);
  w.Number(key::kCacheSize, c.cache_size);
  w.Number(key::kCollectType, c.collect_type);
  w.Number(key::kMethod, c.method);
  return ini.Save();
}

bool SaveExclusion(const SupportRequest& request, std::string_view file) {
  IniFile ini = Open(request, file);
  Writer(ini, key::kSettings).Text(key::kExclusion, request.collect.exclusion);
  return ini.Save();
}

bool SaveSystemSummary(const SupportRequest& request, std::string_view file) {
  IniFile ini = Open(request, file);
  Writer w(ini, key::kSystemSummary);
  w.Text(key::kFax, request.user.fax);
  for (size_t i = 0; i < key::kSummaryKeys.size(); ++i)
    w.Text(key::kSummaryKeys[i], request.summary[static_cast<size_t>(kSummaryKeyIndex[i])]);
  return ini.Save();
}

void LoadSystemSummary(SupportRequest& request, std::string_view file) {
  IniFile ini = Open(request, file);
  Reader r(ini, key::kSystemSummary);
  for (size_t i = 0; i < key::kSummaryKeys.size(); ++i)
    request.summary[static_cast<size_t>(kSummaryKeyIndex[i])] = r.Text(key::kSummaryKeys[i]);
}

void LoadLaunchFile(SupportRequest& request, const std::string& path) {
  IniFile ini = IniFile::Load(path);
  Reader r(ini, key::kVendlink);
  LaunchData l;
  l.product_name = r.Cut(key::kProdName, kLaunchProductLimit);
  l.version = r.Cut(key::kProdVer, kLaunchVersionLimit);
  l.serial_number = r.Cut(key::kProdSN, kLaunchSerialLimit);
  l.message = r.Cut(key::kMessage, kLaunchMessageLimit);
  size_t next = 0;
  for (int digit = 1; digit <= static_cast<int>(l.attached_files.size()); ++digit) {
    std::string name = r.Cut(std::string(key::kAttachFile) + std::to_string(digit), kPathLimit);
    if (!name.empty()) l.attached_files[next++] = std::move(name);
  }
  for (int code : ParseNumberList(r.Cut(key::kProbCode, kProbCodeLimit)))
    if (code >= std::numeric_limits<int16_t>::min() && code <= std::numeric_limits<int16_t>::max())
      l.problem_codes.push_back(static_cast<int16_t>(code));
  request.launch = std::move(l);
}

}  // namespace vl
