// files.hpp: how a file is replaced or created so that a crash or power failure never leaves
// a damaged or half-written file behind.
//
// Every replacement goes through a temporary file beside the target (the target's name with its
// extension replaced by "json.tmp": survey.json.tmp, prefs.json.tmp), which is flushed to the
// disk before it is renamed over the target; the folder is flushed after the rename. A reader
// therefore sees the whole old file or the whole new one, also after a power failure. A symbolic
// link planted at the temporary name is never followed: it is removed and the file created
// afresh. Writers are serialised across threads and processes by an advisory lock (flock) on
// the target's folder, held from the temporary file's creation until the rename is flushed.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace olvix::store {

// The temporary file of an atomic replacement of `path`: its extension replaced by "json.tmp"
// (appended when it has none).
std::filesystem::path temp_path(const std::filesystem::path& path);

// Replaces (or creates) `path` with `bytes` in one step, durably. Missing parent folders are
// created first (default permissions) and flushed too. On failure the old file is untouched;
// the temporary file may stay and is reused by the next write. A second writer in the same
// folder, in this process or another, waits for the first; a lock that cannot be taken is the
// write's error.
std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Copies `from` byte for byte into the new file `to`, which must not exist yet (an entry of
// any kind at `to`, a symbolic link included, is refused with EEXIST). A copy that fails
// half-way is removed. The copy is only on its way to the disk (its write-back is started):
// it must go through `flush_files` before any record that names it is written, or a power
// failure could leave a record naming an empty or missing file.
std::expected<void, std::error_code> copy_new_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes the files `names` of `folder` to the disk, then the folder itself, so that they and
// their entries survive a power failure. Many fresh copies flushed together cost little more
// than one: the write-back `copy_new_file` started has usually finished by then.
std::expected<void, std::error_code> flush_files(const std::filesystem::path& folder,
                                                 std::span<const std::string> names);

// `copy_new_file` followed by `flush_files` of the copy: on the disk when success is reported.
std::expected<void, std::error_code> copy_file_durable(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace olvix::store
