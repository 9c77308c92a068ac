// Moving the SupportRequest to and from initialisation files, one section per operation: the
// SettingsFile at start, at each new request and at exit, the RequestFile when a request is built
// or a previous one is read, and the LaunchFile another program starts us with.
//
// `file` names the file to use; empty means the request's SettingsFile. Each operation reads the
// file once and, for a save, replaces it once. A missing file or key gives the reset value.
// Loading and saving a section go through one list of its keys, so the two always agree.
//
// Key order: a save writes its keys in a fixed order, which is the order they have in a newly
// created file; an existing key keeps its place. Sections the operation does not write stay as
// they are, so a RequestFile keeps the sections of earlier requests.
//
// Texts kept as text blocks (the problem description, the information-request description, the
// registration, How To and feedback comments) have their double quotation marks written as
// apostrophes. For the first three the record itself is changed too, so that what the user sees
// is what was saved; the How To and feedback comments keep their quotation marks in the record.
#pragma once

#include <string_view>

#include "core/request/support_request.h"
#include "core/settings/profile.h"

namespace vl {

// kReset gives a section its reset values (reading only what a reset reads); kRequest reads the
// section of a request.
enum class LoadFlag { kReset = 0, kRequest = 1 };

// [UserInfo]: all personal information; RequestType is read only with kRequest (default 0) and is
// 0 after a reset. The sent date is kept in no file and is left alone.
void LoadUserInfo(SupportRequest& request, std::string_view file, LoadFlag flag);
// [ReqInfo]: with kReset every field takes its reset value except SysMake, SysModel and
// SysSerialNumber, which are read; with kRequest every key is read. RepeatRequest and the product
// number are 0 either way. A command line holding "dqr" makes a reset read every key too.
void LoadReqInfo(SupportRequest& request, std::string_view file, LoadFlag flag,
                 std::string_view command_line = {});
// [Support Request]: symptom flags (from the Problems list, numbers outside 0 to 13 dropped),
// symptom lines (keys "0", "1", ... up to the first empty value) and the description.
void LoadProblemReport(SupportRequest& request, std::string_view file, LoadFlag flag);
// [Information Request]: topic flags (from its RequestType list, outside 0 to 9 dropped) and the
// description.
void LoadInformationRequest(SupportRequest& request, std::string_view file, LoadFlag flag);
// [Registration Request]: the answers (IncludeDiags 1 when missing) and the comment.
void LoadRegistrationRequest(SupportRequest& request, std::string_view file, LoadFlag flag);
// The How To comment from [How To Request] when RequestType is 1, otherwise the feedback comment
// from [Customer Feedback].
void LoadComment(SupportRequest& request, std::string_view file, LoadFlag flag);
// [SendMethod], every key.
void LoadSendMethod(SupportRequest& request, std::string_view file);
// [Settings], every key; DataType is then 0 and PrevCollectDescr and PrevCollectFilename empty,
// because they describe the request in hand, not the next one.
void LoadCollectSettings(SupportRequest& request, std::string_view file);
// [SystemSummary]: the 19 summary texts that have a key (the others are left as they are).
void LoadSystemSummary(SupportRequest& request, std::string_view file);
// [Vendlink] of the LaunchFile at `path` (taken as given, not looked for in the Windows
// directory). AttachFile1 to AttachFile5 are packed: the values present fill the attached files
// from the first onward.
void LoadLaunchFile(SupportRequest& request, const std::string& path);

// Each writes its section; a failure when the file could not be written. The three type
// saves and SaveComment write [ReqInfo] first, in the same write.
[[nodiscard]] Status SaveUserInfo(const SupportRequest& request, std::string_view file);
[[nodiscard]] Status SaveReqInfo(const SupportRequest& request, std::string_view file);
[[nodiscard]] Status SaveProblemReport(SupportRequest& request, std::string_view file);
[[nodiscard]] Status SaveInformationRequest(SupportRequest& request, std::string_view file);
[[nodiscard]] Status SaveRegistrationRequest(SupportRequest& request, std::string_view file);
[[nodiscard]] Status SaveComment(const SupportRequest& request, std::string_view file);
[[nodiscard]] Status SaveSendMethod(const SupportRequest& request, std::string_view file);
// [Settings] without Exclusion, which only SaveExclusion writes.
[[nodiscard]] Status SaveCollectSettings(const SupportRequest& request, std::string_view file);
[[nodiscard]] Status SaveExclusion(const SupportRequest& request, std::string_view file);
// [SystemSummary]: the user's fax number, then the 19 summary texts that have a key.
[[nodiscard]] Status SaveSystemSummary(const SupportRequest& request, std::string_view file);

// The same operations on a file already read, for code that moves several sections at once (one
// read, one write): Read* take their section from `ini`, Put* put it there without writing the
// file.
void ReadUserInfo(SupportRequest& request, const IniFile& ini, LoadFlag flag);
void ReadReqInfo(SupportRequest& request, const IniFile& ini, LoadFlag flag,
                 std::string_view command_line = {});
void ReadProblemReport(SupportRequest& request, const IniFile& ini, LoadFlag flag);
void ReadInformationRequest(SupportRequest& request, const IniFile& ini, LoadFlag flag);
void ReadRegistrationRequest(SupportRequest& request, const IniFile& ini, LoadFlag flag);
void ReadComment(SupportRequest& request, const IniFile& ini, LoadFlag flag);
void ReadSendMethod(SupportRequest& request, const IniFile& ini);
void ReadCollectSettings(SupportRequest& request, const IniFile& ini);
void PutUserInfo(const SupportRequest& request, IniFile& ini);
void PutReqInfo(const SupportRequest& request, IniFile& ini);
// As their saves: [ReqInfo] first, and quotation marks made apostrophes in the record.
void PutProblemReport(SupportRequest& request, IniFile& ini);
void PutInformationRequest(SupportRequest& request, IniFile& ini);
void PutRegistrationRequest(SupportRequest& request, IniFile& ini);
void PutComment(const SupportRequest& request, IniFile& ini);
void PutSendMethod(const SupportRequest& request, IniFile& ini);
void PutCollectSettings(const SupportRequest& request, IniFile& ini);
void PutExclusion(const SupportRequest& request, IniFile& ini);
void PutSystemSummary(const SupportRequest& request, IniFile& ini);

}  // namespace vl
