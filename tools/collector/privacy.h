// What a collection below the advanced level may show of names that tell who the user is or which
// machine this is. The Minimum and Default levels (and Custom, which runs at the Default level)
// are what a user sends without thinking: they carry no login name, host name, volume label,
// serial number or hardware address. The advanced level carries what a vendor may need, as it
// stands (collected.h: ProbeContext::TakesPrivate).
//
// Paths keep the parts that are the system's own directories and end in "*" where a name of the
// user's begins: "/media/alice/HOLIDAY" is "/media/*", "/home/alice" is "/home/*", "/" and
// "/boot/efi" stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace vl::collector {

// The path with every part from the first one that is not a standard system directory replaced
// by "*". An empty or relative path gives "*" (nothing in it can be told apart from a user's name).
std::string PublicPath(std::string_view path);

// The device a mounted file system lives on, as the kernel names it ("/dev/sda1", "/dev/dm-0"):
// never a path that carries a label, a UUID or a volume group's name
// (/dev/disk/by-label/HOLIDAY, /dev/mapper/host_name-root). `target` is where it is mounted;
// empty when no kernel name can be told.
std::string PublicDevice(const std::string& source, const std::string& target);

// A network interface's name, less the hardware address that some names are made of ("enx" or
// "wlx" and 12 hexadecimal digits become "enx*", "wlx*").
std::string PublicInterfaceName(std::string_view name);

// The text with every hardware address in it ("aa:bb:cc:dd:ee:ff", also with "-" or "_") replaced
// by "*".
std::string WithoutHardwareAddresses(std::string_view text);

}  // namespace vl::collector
