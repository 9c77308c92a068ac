// The key table: every fixed text that names a section, a key or a file, and a few messages and
// defaults. Other code takes these names from here and never spells them again. The entries stand
// in the table's own order; kKeyTable lists them all, in that order, for code that needs to walk
// them (and so that a name removed here cannot be forgotten there).
#pragma once

#include <array>
#include <string_view>

namespace vl::key {

using K = std::string_view;

// Messages.
inline constexpr K kDirectoryError = "Directory Error";
inline constexpr K kUnableToCreateTempDirs = "Unable to create temporary directories";

// Request type names: the sections of the RequestFile that hold each type's answers.
inline constexpr K kInformationRequest = "Information Request";
inline constexpr K kRegistrationRequest = "Registration Request";
inline constexpr K kHowToRequest = "How To Request";
inline constexpr K kCustomerFeedback = "Customer Feedback";
inline constexpr K kSupportRequest = "Support Request";

// Section names.
inline constexpr K kUserInfo = "UserInfo";
inline constexpr K kReqInfo = "ReqInfo";
inline constexpr K kSettings = "Settings";
inline constexpr K kDirectories = "Directories";
inline constexpr K kSystemSummary = "SystemSummary";
inline constexpr K kSendMethodSection = "SendMethod";
inline constexpr K kVersions = "Versions";
inline constexpr K kVendlink = "Vendlink";  // the LaunchFile's section
inline constexpr K kLastCheck = "Last Check";
inline constexpr K kWizardSection = "Wizard";

// Text keys of the request sections.
inline constexpr K kComment = "Comment";
inline constexpr K kDescription = "Description";
inline constexpr K kProblems = "Problems";

// Collector and DOS program sections.
inline constexpr K kDosApplications = "DOS Applications";
inline constexpr K kCollect = "Collect";
inline constexpr K kWindowsSection = "Windows";
inline constexpr K kSystemSection = "System";
inline constexpr K kConfigurationFiles = "Configuration Files";

// The file list of a reply.
inline constexpr K kFilepaths = "Filepaths";
inline constexpr K kBegin = "Begin";
inline constexpr K kEnd = "End";
inline constexpr K kFile = "File";

// Registration answers.
inline constexpr K kTypeofBusiness = "TypeofBusiness";
inline constexpr K kYourOccupation = "YourOccupation";
inline constexpr K kPCsSupported = "PCsSupported";
inline constexpr K kWherePurchased = "WherePurchased";
inline constexpr K kWhereHeard = "WhereHeard";
inline constexpr K kMultiUser = "MultiUser";
inline constexpr K kResellerInfo = "ResellerInfo";
inline constexpr K kInvestorInfo = "InvestorInfo";
inline constexpr K kIncludeDiags = "IncludeDiags";

// Files the user attaches and files the vendor asks for.
inline constexpr std::array<K, 5> kUserFile = {"UserFile1", "UserFile2", "UserFile3", "UserFile4",
                                               "UserFile5"};
inline constexpr std::array<K, 5> kVendorFile = {"VendorFile1", "VendorFile2", "VendorFile3",
                                                 "VendorFile4", "VendorFile5"};

// [UserInfo] keys.
inline constexpr K kFirstName = "FirstName";
inline constexpr K kLastName = "LastName";
inline constexpr K kCompany = "Company";
inline constexpr K kCountry = "Country";
inline constexpr K kEmail = "Email";
inline constexpr K kFax = "Fax";
inline constexpr K kCity = "City";
inline constexpr K kAddress1 = "Address_1";
inline constexpr K kAddress2 = "Address_2";
inline constexpr K kPhone = "Phone";
inline constexpr K kState = "State";
inline constexpr K kZipCode = "ZipCode";
inline constexpr K kConfirmation = "Confirmation";
inline constexpr K kRequestType = "RequestType";
inline constexpr K kPrefContact = "PrefContact";
inline constexpr K kRegisterUser = "RegisterUser";
inline constexpr K kCanUseInfo = "CanUseInfo";

// [ReqInfo] keys.
inline constexpr K kVendorCode = "VendorCode";
inline constexpr K kVendor = "Vendor";
inline constexpr K kVendorEmail = "Email";
inline constexpr K kAttention = "Attention";
inline constexpr K kProduct = "Product";
inline constexpr K kVersion = "Version";
inline constexpr K kSerialNumber = "SerialNumber";
inline constexpr K kSysMake = "SysMake";
inline constexpr K kSysModel = "SysModel";
inline constexpr K kSysSerialNumber = "SysSerialNumber";
inline constexpr K kPriority = "Priority";
inline constexpr K kSupportStatusIdx = "SupportStatusIdx";
inline constexpr K kSupportStatus = "SupportStatus";
inline constexpr K kIsCollectAttached = "IsCollectAttached";
inline constexpr K kRepeatRequest = "RepeatRequest";

// [SendMethod] keys.
inline constexpr K kSendMethod = "SendMethod";
inline constexpr K kIPAddress = "IPAddress";
inline constexpr K kFTPDir = "FTPDir";
inline constexpr K kSendDir = "SendDir";
inline constexpr K kReplyDir = "ReplyDir";
// The authorities the Internet link trusts for the vendor service's certificate, when not the
// system's: a PEM file the vendor gives (set by hand; never written by the program).
inline constexpr K kCAFile = "CAFile";

// [Settings] keys.
inline constexpr K kExclusion = "Exclusion";
inline constexpr K kVesa = "Vesa";
inline constexpr K kCache = "Cache";
inline constexpr K kIntellMode = "IntellMode";
inline constexpr K kDataType = "DataType";
inline constexpr K kPrevCollectDescr = "PrevCollectDescr";
inline constexpr K kPrevCollectFilename = "PrevCollectFilename";
inline constexpr K kCollectTimeOut = "CollectTimeOut";
inline constexpr K kCollectStatus = "CollectStatus";
inline constexpr K kCacheSize = "CacheSize";
inline constexpr K kCollectType = "CollectType";
inline constexpr K kMethod = "Method";

// [Client] of CLIENT.INI: the section and its keys.
inline constexpr K kClient = "Client";
inline constexpr K kDial = "Dial";
inline constexpr K kCallWait = "CallWait";
inline constexpr K kExternal = "External";
inline constexpr K kIntlPrefix = "IntlPrefix";
inline constexpr K kPort = "Port";
inline constexpr K kTransferFile = "Transfer File";
inline constexpr K kExitCode = "ExitCode";
inline constexpr K kText = "Text";
inline constexpr K kBaud = "Baud";
inline constexpr K kDialType = "DialType";
inline constexpr K kInit = "Init";

// [SystemSummary] keys, in the order the summary is written.
inline constexpr std::array<K, 19> kSummaryKeys = {
    "CPU",        "NPU",       "Bus",     "Memory",   "BIOS",     "BiosMfr", "HardDrive1",
    "HardDrive2", "Floppy1",   "Floppy2", "ComPorts", "LPTPorts", "Mouse",   "SoundCard",
    "Monitor",    "VideoType", "CDRom",   "Modem",    "Network"};

// LaunchFile keys ([Vendlink]); AttachFile is followed by a digit 1 to 5.
inline constexpr K kProdName = "ProdName";
inline constexpr K kProdVer = "ProdVer";
inline constexpr K kProdSN = "ProdSN";
inline constexpr K kProbCode = "ProbCode";
inline constexpr K kAttachFile = "AttachFile";
inline constexpr K kMessage = "Message";

// [Directories] keys, and the default folder names that go with them.
inline constexpr K kMain = "Main";
inline constexpr K kProgram = "Program";
inline constexpr K kData = "Data";
inline constexpr K kDataFolder = "Data";
inline constexpr K kPifFolder = "PIF";
inline constexpr K kReply = "Reply";
inline constexpr K kTemp = "Temp";
inline constexpr K kUpdate = "Update";
inline constexpr K kPifFiles = "PIF Files";

// Keys of the collector's settings file.
inline constexpr K kCollectExclusion = "Exclusion";
inline constexpr K kFileName = "FileName";
inline constexpr K kParent = "Parent";
inline constexpr K kLevel = "Level";
inline constexpr K kWindowsLoad = "Windows Load";
inline constexpr K kLastUsed = "Last Used";
inline constexpr K kRestart = "Restart";
inline constexpr K kMemoryTest = "Memory Test";
inline constexpr K kSuccess = "Success";

// [Versions] and [Last Check] keys. Refused: the size and digest of the last update list that
// was refused, so that it is not fetched from again.
inline constexpr K kDbase = "Dbase";
inline constexpr K kRefused = "Refused";
inline constexpr K kDate = "Date";
inline constexpr K kTime = "Time";

// [Wizard] keys: the wizard window's size.
inline constexpr K kWidth = "Width";
inline constexpr K kHeight = "Height";

// File names.
inline constexpr K kClientIni = "CLIENT.INI";
inline constexpr K kWqxdataExe = "WQXDATA.EXE";
inline constexpr K kWqxdataIni = "WQXDATA.INI";
inline constexpr K kQxdataExe = "QXDATA.EXE";
inline constexpr K kQxdata = "QXDATA";
inline constexpr K kQxdataPif = "QXDATA.PIF";
inline constexpr K kReplyPif = "REPLY.PIF";
inline constexpr K kDosappIni = "DOSAPP.INI";
inline constexpr K kVendlinkBase = "VENDLINK";
inline constexpr K kQmdataExe = "QMDATA.EXE";
inline constexpr K kQxdata32Vxd = "QXDATA32.VXD";
inline constexpr K kClient16Dll = "CLIENT16.DLL";
inline constexpr K kVendorsDb = "VENDORS.DB";
inline constexpr K kUpdatesVer = "UPDATES.VER";

// Dialing defaults. The service number is a reserved fictional number until a vendor service
// publishes its own; it can be changed on the modem options page and is kept in CLIENT.INI.
inline constexpr K kDefaultServiceNumber = "1-800-555-0199";
inline constexpr K kComPrefix = "COM";
inline constexpr K kNoComPort = "COM0";
inline constexpr K kDefaultInit = "";

// The default window placement of the DOS collector in DOSAPP.INI.
inline constexpr K kDosWindowPlacement = "1 8 12 648 328 22 0 1 65535 65535 65535 65535";

inline constexpr K kHideIntlWarn = "HideIntlWarn";

// Names the program derives from its base name and the platform, kept here with the rest.
inline constexpr K kSettingsFileName = "VENDLINK.INI";
inline constexpr K kRequestFileName = "VENDLINK.REQ";
inline constexpr K kWorkingDiagnosticFile = "VENDLINK.QX_";
inline constexpr K kWinIni = "WIN.INI";
inline constexpr K kTempFolder = "TEMP";

// Every entry above, in the table's order.
inline constexpr auto kKeyTable = std::to_array<K>({
    kDirectoryError,
    kUnableToCreateTempDirs,
    kInformationRequest,
    kRegistrationRequest,
    kHowToRequest,
    kCustomerFeedback,
    kSupportRequest,
    kUserInfo,
    kReqInfo,
    kSettings,
    kDirectories,
    kSystemSummary,
    kSendMethodSection,
    kVersions,
    kVendlink,
    kLastCheck,
    kWizardSection,
    kComment,
    kDescription,
    kProblems,
    kDosApplications,
    kCollect,
    kWindowsSection,
    kSystemSection,
    kConfigurationFiles,
    kFilepaths,
    kBegin,
    kEnd,
    kFile,
    kTypeofBusiness,
    kYourOccupation,
    kPCsSupported,
    kWherePurchased,
    kWhereHeard,
    kMultiUser,
    kResellerInfo,
    kInvestorInfo,
    kIncludeDiags,
    kUserFile[0],
    kUserFile[1],
    kUserFile[2],
    kUserFile[3],
    kUserFile[4],
    kVendorFile[0],
    kVendorFile[1],
    kVendorFile[2],
    kVendorFile[3],
    kVendorFile[4],
    kFirstName,
    kLastName,
    kCompany,
    kCountry,
    kEmail,
    kFax,
    kCity,
    kAddress1,
    kAddress2,
    kPhone,
    kState,
    kZipCode,
    kConfirmation,
    kRequestType,
    kPrefContact,
    kRegisterUser,
    kCanUseInfo,
    kVendorCode,
    kVendor,
    kVendorEmail,
    kAttention,
    kProduct,
    kVersion,
    kSerialNumber,
    kSysMake,
    kSysModel,
    kSysSerialNumber,
    kPriority,
    kSupportStatusIdx,
    kSupportStatus,
    kIsCollectAttached,
    kRepeatRequest,
    kSendMethod,
    kIPAddress,
    kFTPDir,
    kSendDir,
    kReplyDir,
    kCAFile,
    kExclusion,
    kVesa,
    kCache,
    kIntellMode,
    kDataType,
    kPrevCollectDescr,
    kPrevCollectFilename,
    kCollectTimeOut,
    kCollectStatus,
    kCacheSize,
    kCollectType,
    kMethod,
    kClient,
    kDial,
    kCallWait,
    kExternal,
    kIntlPrefix,
    kPort,
    kTransferFile,
    kExitCode,
    kText,
    kBaud,
    kDialType,
    kInit,
    kSummaryKeys[0],
    kSummaryKeys[1],
    kSummaryKeys[2],
    kSummaryKeys[3],
    kSummaryKeys[4],
    kSummaryKeys[5],
    kSummaryKeys[6],
    kSummaryKeys[7],
    kSummaryKeys[8],
    kSummaryKeys[9],
    kSummaryKeys[10],
    kSummaryKeys[11],
    kSummaryKeys[12],
    kSummaryKeys[13],
    kSummaryKeys[14],
    kSummaryKeys[15],
    kSummaryKeys[16],
    kSummaryKeys[17],
    kSummaryKeys[18],
    kProdName,
    kProdVer,
    kProdSN,
    kProbCode,
    kAttachFile,
    kMessage,
    kMain,
    kProgram,
    kData,
    kDataFolder,
    kPifFolder,
    kReply,
    kTemp,
    kUpdate,
    kPifFiles,
    kCollectExclusion,
    kFileName,
    kParent,
    kLevel,
    kWindowsLoad,
    kLastUsed,
    kRestart,
    kMemoryTest,
    kSuccess,
    kDbase,
    kRefused,
    kDate,
    kTime,
    kWidth,
    kHeight,
    kClientIni,
    kWqxdataExe,
    kWqxdataIni,
    kQxdataExe,
    kQxdata,
    kQxdataPif,
    kReplyPif,
    kDosappIni,
    kVendlinkBase,
    kQmdataExe,
    kQxdata32Vxd,
    kClient16Dll,
    kVendorsDb,
    kUpdatesVer,
    kDefaultServiceNumber,
    kComPrefix,
    kNoComPort,
    kDefaultInit,
    kDosWindowPlacement,
    kHideIntlWarn,
});

}  // namespace vl::key
