// The collector run where a login, a volume label, a host name and a hardware address can be
// seen: in namespaces of its own (a user mapped to root, mounts, host name, network), with a
// memory file system planted at /media/<login>/<label> under a device path that carries the
// label, the host renamed, and an interface named after its address.
#pragma once

#include <string>
#include <vector>

namespace vl::test {

namespace planted_run {
inline constexpr char kLogin[] = "vlplantedlogin";
inline constexpr char kLabel[] = "VLHOLIDAY";
inline constexpr char kHost[] = "vlplantedhost";
inline constexpr char kAddress[] = "02:a1:b2:c3:d4:e5";
inline constexpr char kAddressName[] = "enx02a1b2c3d4e5";
}  // namespace planted_run

// Runs `program` with `args` (no shell), without a display, in an environment with `extra`
// added; → its exit status, −1 when it could not run.
int RunWithoutDisplay(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& extra = {});

// Whether a collector run with planted names can be made here: unshare(1) and /media or /mnt.
bool CanPlantNames();

// Runs `collector` with "/P:<windir>VENDLINK --no-window" and the names planted; `marks` is a
// path prefix for the files that say how far the set-up got. False when the system lets no
// namespaces be made (the caller skips); `status` is the collector's exit status and
// `address_planted` whether the network part could be set up.
bool RunWithPlantedNames(const std::string& collector, const std::string& windir,
                         const std::string& marks, int& status, bool& address_planted);

}  // namespace vl::test
