// SPDX-License-Identifier: MIT
#pragma once

// The engine's code page (engine/code_page.h) for Qt's texts: QString in, the code page's bytes
// out, and back.

#include "engine/code_page.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>

namespace core {

// Converts between Qt's text and the bytes of one character set. Text the character set
// cannot hold (a lone surrogate too), and bytes that are not valid in it, fail with
// InvalidArgument: nothing is ever replaced by '?'.
class CodePage
{
  public:
    explicit CodePage(const QByteArray &name);
    CodePage(const CodePage &) = delete;
    CodePage &operator=(const CodePage &) = delete;

    bool isUtf8() const { return m_page.isUtf8(); }
    // Whether every ASCII character is written as its own byte.
    bool isAsciiCompatible() const { return m_page.isAsciiCompatible(); }

    QByteArray encode(QStringView text) const;
    QString decode(QByteArrayView bytes) const;

    // The length of the longest start of bytes that holds whole characters only and is at most
    // maxLength long. A character that does not fit whole is left out.
    qsizetype wholeCharacterPrefix(QByteArrayView bytes, qsizetype maxLength) const;

    // The engine's page this one converts with.
    const engine::CodePage &page() const { return m_page; }

    // The character set of the locale, as engine::CodePage::system() takes it.
    static const CodePage &system();
    static QByteArray systemName();

  private:
    explicit CodePage(const engine::CodePage &page) : m_page(page) {}

    std::unique_ptr<engine::CodePage> m_own;
    const engine::CodePage &m_page;
};

} // namespace core
