// The vendor service's state directory: the files the records name, whatever holds the records
// (storage.h). Each file is written whole before the record that names it.
//
//   service.key       the service's Ed25519 key (core/transmission/session_crypto.h), 0600
//   service-key.pub   its public key as the program ships it (64 hexadecimal digits)
//   service.db        the records, when SQLite holds them (sqlite_storage.h)
//   packages/CONF     each request package received, under its confirmation number; a package
//                     on its way in is written through to packages/.incoming-RANDOM
//   replies/N.rpl     each reply file posted, N its number in the records
//   updates/NAME      each published update file, and the signed UPDATES.VER
//   partial/KEY       an upload a session left unfinished (session/partial_uploads.h)
//
// Every file and directory the service makes is private (0600, 0700).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/platform/result.h"

namespace vl::service {

// Each error's code is the errno of the cause. Makes the state directory and its folders
// (private) where missing; the message names the folder ("cannot make PATH: reason").
[[nodiscard]] Status PrepareStateDirectory(const std::string& directory);

// Private directory (0700), made with its parents when missing; the message is the system's
// reason.
[[nodiscard]] Status MakePrivateDirectory(const std::string& path);
// Writes a new private file (0600) atomically; the message is the system's reason.
[[nodiscard]] Status WritePrivateFile(const std::string& path, std::span<const uint8_t> bytes);

// ASCII letters upper-cased: names the program compares regardless of case.
std::string UpperAscii(std::string s);

}  // namespace vl::service
