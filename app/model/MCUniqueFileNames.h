#pragma once

#include <QString>

#include <functional>

// The search for a free file name shared by everything that must not overwrite: "name.ext",
// then "name 2.ext", "name 3.ext", … A leading dot (a hidden name) starts no extension.

// How many numbered names are tried after the name itself.
inline constexpr int kMCMaximumUniqueNameAttempts = 10000;

// `path`, else the first numbered candidate `accept` takes; a null string when none is.
QString MCFirstAcceptedFileName(const QString &path, const std::function<bool(const QString &)> &accept);

// The first of those names nothing has yet, not even a dangling link; a failure to look
// (permissions, loops) counts as taken. A null string for an empty path or when all are taken.
QString MCUniqueFileURLForURL(const QString &path);
