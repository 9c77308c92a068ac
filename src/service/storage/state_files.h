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

namespace vl::service {

// Makes the state directory and its folders (private) where missing. False with `error`.
[[nodiscard]] bool PrepareStateDirectory(const std::string& directory, std::string& error);

// Private directory (0700), made with its parents when missing.
[[nodiscard]] bool MakePrivateDirectory(const std::string& path);
// Writes a new private file (0600) atomically.
[[nodiscard]] bool WritePrivateFile(const std::string& path, std::span<const uint8_t> bytes,
                                    std::string& error);

// ASCII letters upper-cased: names the program compares regardless of case.
std::string UpperAscii(std::string s);

}  // namespace vl::service
