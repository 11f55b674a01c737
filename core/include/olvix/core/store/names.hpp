// names.hpp: which file names the store writes under, and which names from outside it accepts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "olvix/core/store/error.hpp"

namespace olvix::store {

// A file name fit for any file system: each of / \ : * ? " < > | and each control character
// (U+0000..U+001F, U+007F..U+009F) becomes "_", then Unicode white space and then dots are
// trimmed from both ends; nothing left gives "file". A leading tab therefore stays as "_".
// Never empty, never "." or "..", never begins with a dot, never holds "/" or NUL.
std::string safe_name(std::string_view name);

// The `safe_name` of `name`, or when the folder already has an entry of that name (any kind;
// a path counts as present when its metadata can be read, links followed), the first free
// one of stem-2.ext, stem-3.ext, ... ("a.b.c" gives "a.b-2.c", "README" gives "README-2").
// The name is only chosen, not reserved.
std::string free_name(const std::filesystem::path& folder, std::string_view name);

// True when `name` joined to a folder stays inside it: not empty, not "." or "..", and
// holding neither "/" nor NUL. Names read back from a stored survey are tested with it.
bool is_plain_name(std::string_view name);

// The photo-name rule: no "/", no backslash, no NUL (C file calls would cut the path there),
// and no leading dot; the empty name passes and names the photos folder itself.
// Refusal: `invalid` "Неверное имя снимка.".
Result<void> check_photo_name(std::string_view name);

// True when the path's metadata can be read, links followed; every failure counts as absent.
bool is_present(const std::filesystem::path& path);

}  // namespace olvix::store
