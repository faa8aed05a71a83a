// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

// A one-line label that keeps its whole text but, when the text does not fit, shows it with its
// middle left out ("…"); its tooltip shows the whole text, and under it the tooltip set on it.
class ElidedLabel : public QLabel
{
    Q_OBJECT
  public:
    using QLabel::QLabel;

    // Whether the text is shown shortened.
    bool isElided() const;
    // The text as it is drawn: whole, or with its middle left out.
    QString shownText() const;
    // What the tooltip shows: the whole text, then the label's own tooltip, if it has one.
    QString toolTipText() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

  private:
    QRect textArea() const;
};
