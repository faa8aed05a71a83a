#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace core {

// Profile files, byte for byte in the code page.
//
// Reading: section and key names match ignoring ASCII case; blanks around names, "=" and values
// are ignored; a value in matching double or single quotes comes back without them; the first
// matching section and the first matching key in it win; a line without "=" is not a key.
// At most size - 1 bytes are delivered, never half a character, followed by a NUL; the default
// when the file, the section or the key does not exist. Returns the number of bytes delivered.
qsizetype getPrivateProfileString(QByteArrayView section, QByteArrayView key,
                                  QByteArrayView defaultValue, char *buffer, qsizetype size,
                                  const QByteArray &file);

// Writing keeps every other line and byte, replaces an existing value in place, appends a new
// key at the end of its section and a new section at the end of the file, with CR LF line ends.
// The file is replaced as a whole by a new one written beside it, so a crash leaves the old or
// the new file. Returns zero when the value was not stored: the file could not be written, or a
// name or the value holds CR, LF or NUL, or a name cannot be written as one.
int writePrivateProfileString(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                              const QByteArray &file);

} // namespace core
