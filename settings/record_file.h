// A settings record from a file: the 336 bytes of TConfiguration as the
// Windows saver stores them (a registry value exported to a file, for one).
// quindle3d's --record and quindle-grow's --record read through this.
//
// Kept apart from the rest of settings/ (a library of its own,
// q3d_record_file): it is the one piece that touches files, and a settings
// page in a browser has none.
#pragma once

#include <string>

#include "settings/config_record.h"

namespace quindle {

// Replaces record with the file's image, filler and Reserved bytes
// included, when the file is a regular file of exactly ConfigurationSize
// bytes. Anything else is false with a one-line message in error (without
// the program's name) and record untouched:
//   "cannot read the settings record PATH: REASON"   no such file, no right to it, ...
//   "PATH is a folder, not a settings record"
//   "PATH is not a regular file, so not a settings record"   a FIFO, a device, a socket
//   "PATH: a settings record is 336 bytes, this file has N" (or "more")
// A FIFO or a device is never read from, and its open never waits (for a
// FIFO's writer, or a device's carrier); no more than one byte beyond a
// record is ever read.
bool ReadRecordFile(const std::string& path, TConfiguration& record, std::string& error);

}  // namespace quindle
