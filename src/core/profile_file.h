// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

namespace core {

// Profile files, byte for byte in the code page.
//
// Reading: section and key names match ignoring ASCII case; blanks around names, "=" and values
// are ignored; a value in matching double or single quotes comes back without them; the first
// matching section and the first matching key in it win; a line without "=" is not a key.
// At most size - 1 bytes are delivered, never half a character, followed by a NUL; the default
// when the file, the section or the key does not exist. Returns the number of bytes delivered.
// Whose files are read: by default only the user's own (a file planted by another user in a
// shared folder is not taken for the program's settings); Any for a file the user named.
enum class ProfileOwner { Own, Any };

qsizetype getPrivateProfileString(QByteArrayView section, QByteArrayView key,
                                  QByteArrayView defaultValue, char *buffer, qsizetype size,
                                  const QByteArray &file, ProfileOwner owner = ProfileOwner::Own);

// The whole value of a key, read by the same rules, with no buffer to cut it; quoted says that it
// stood in matching quotes in the file (what stood between them is the value, blanks and all).
// None when the file, the section or the key does not exist, or the file may not be read.
struct ProfileValue
{
    QByteArray value;
    bool quoted = false;
};
std::optional<ProfileValue> readProfileValue(QByteArrayView section, QByteArrayView key,
                                             const QByteArray &file,
                                             ProfileOwner owner = ProfileOwner::Own);

// Writing keeps every other line and byte, replaces an existing value in place, appends a new
// key at the end of its section and a new section at the end of the file, with CR LF line ends.
// The file is replaced as a whole by a new one written beside it, so a crash leaves the old or
// the new file. Returns zero when the value was not stored: the file could not be written, or a
// name or the value holds CR, LF or NUL, or a name cannot be written as one.
int writePrivateProfileString(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                              const QByteArray &file);

// One key of a section and its value.
struct ProfileEntry
{
    QByteArray key;
    QByteArray value;
};

// Writes several keys of one section as one write: each is stored as writePrivateProfileString
// would store it, one after the other (a key given twice keeps the last value), and the file is
// replaced once, so that a crash leaves all the old values or all the new ones. Returns zero,
// and changes nothing, when any of them cannot be stored; an empty list changes nothing and
// returns 1.
int writePrivateProfileStrings(QByteArrayView section, const QList<ProfileEntry> &entries,
                               const QByteArray &file);

} // namespace core
