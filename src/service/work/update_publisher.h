// Publishing updates: the files of a new version go to the state's updates/ folder and the
// signed UPDATES.VER (core/transmission/update_signature.h) is made again from every version
// published, in the form the program reads:
//
//   [Versions]  Begin, End: the first and last version offered
//   [n]         Begin=1, End=the number of files of version n, File1 ... Filek: the file names,
//               "+" in front of a file whose content is appended on installation
//   [Filepaths] NAME=destination directory, relative to the program's Main directory
//   [Hashes], [Signature]
#pragma once

#include <string>
#include <vector>

#include "core/transmission/session_crypto.h"
#include "service/storage/storage.h"

namespace vl::service {

struct PublishItem {
  std::string source;       // path of the file to publish
  std::string destination;  // directory on the installation, relative to Main
  bool append = false;
};

// One "FILE=DESTDIR" argument, "+FILE=DESTDIR" for a file to append. False with `error` for a
// name or a destination that cannot be used (absolute, "..", no name).
bool ParsePublishArgument(const std::string& argument, PublishItem& item, std::string& error);

bool PublishUpdate(Storage& state, const SigningKey& key, int version,
                   const std::vector<PublishItem>& items, std::string& error);

// UPDATES.VER for what the state holds, signed.
bool WriteUpdateList(Storage& state, const SigningKey& key, std::string& error);

}  // namespace vl::service
